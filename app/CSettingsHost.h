/*
 * Gives the configuration pages a narrow way into the main window through ISettingsHost, so that
 * they need not include the header of CLumoraDlg. The object holds one pointer and caches nothing,
 * so it can be made as soon as the dialog's address is known.
 */
#pragma once
// The main window as the configuration pages see it.
#include "settings/ISettingsHost.h"

class CLumoraDlg;

class CSettingsHost : public ISettingsHost {
 public:
  explicit CSettingsHost(CLumoraDlg* dlg) : m_dlg(dlg) {}

  void ShowCfgDevicePage() override;
  void ShowMainMessage(const QString& text) override;
  bool MainWndMaximized() override;
  bool MainWndExiting() override;
  void ShowCfgUserPage() override;
  void ShowCfgRecordPage() override;
  void ShowCfgRemoteCfgPage() override;
  void ShowCfgRemoteMaintPage() override;
  void RefreshUserTree() override;
  void RefreshRoleTree() override;
  void ShowUserInfo(const UserInfo* user) override;
  void ShowUserGroupInfo(const UserGroupInfo* group) override;
  void ShowRoleInfo(const RoleInfo* role) override;
  void SetMarqueeText(const std::string& gbkText) override;
  void SetAllRecOn(bool on) override;
  void SetScheduledRecFace(bool on) override;
  void ShowRecSchemeTree() override;
  void SetReplaySavePath(int flag, const std::string& gbkPath) override;
  void ApplyShowLastFrame() override;
  void ApplyMonitorMode() override;
  bool BroadcastRunning() override;
  void StopBroadcast() override;

 private:
  // Not owned and not checked for null by the methods, so it must point to a live dialog for as
  // long as a page may call in.
  CLumoraDlg* m_dlg;
};
