#pragma once
#include <QString>
// What the configuration pages ask of the rest of the program: the main
// window's page switches and forwarding methods, the live video settings
// that apply at once, and the calls into pages of subsystems that have not
// arrived yet. The application installs one implementation at start
// (SetSettingsHost); every method is pure, so a host that forgets one does
// not build. Until one is installed every call does nothing.
//
// All calls are made on the user-interface thread.
#include <QString>

#include <string>

#include "core/Records.h"

class ISettingsHost {
 public:
  virtual ~ISettingsHost() = default;

  // --- Sub-pages of the configuration manager, through the main window.
  virtual void ShowCfgDevicePage() = 0;
  virtual void ShowCfgUserPage() = 0;
  virtual void ShowCfgRecordPage() = 0;
  virtual void ShowCfgRemoteCfgPage() = 0;
  virtual void ShowCfgRemoteMaintPage() = 0;

  // --- The user page and its trees talk through the main window.
  virtual void RefreshUserTree() = 0;
  virtual void RefreshRoleTree() = 0;
  virtual void ShowUserInfo(const UserInfo* user) = 0;
  virtual void ShowUserGroupInfo(const UserGroupInfo* group) = 0;
  virtual void ShowRoleInfo(const RoleInfo* role) = 0;
  virtual void SetMarqueeText(const std::string& gbkText) = 0;

  // --- The record-all state: the main window's flag and the live toolbar's
  // record-all button follow it.
  virtual void SetAllRecOn(bool on) = 0;
  // Only the face of the toolbar's scheduled-record button (330 on, 331 off).
  virtual void SetScheduledRecFace(bool on) = 0;
  // The first two players of the record-search page take the manual-record
  // and snapshot folder (flag 1 for the English interface).
  virtual void SetReplaySavePath(int flag, const std::string& gbkPath) = 0;
  // The configuration manager's strategy list, rebuilt from g_lstRecSchemeInfo.
  virtual void ShowRecSchemeTree() = 0;

  // --- Live video settings of the system dialog, applied at once.
  virtual void ApplyShowLastFrame() = 0;  // every video manager
  virtual void ApplyMonitorMode() = 0;    // extension screens on or off

  // --- Audio broadcast: a running one is stopped when its device list changes.
  virtual bool BroadcastRunning() = 0;
  virtual void StopBroadcast() = 0;
  // String `stringId` in the main window's message box.
  void ShowMessage(unsigned stringId);

  // The main window's message box (type 2, OK only).
  virtual void ShowMainMessage(const QString& text) = 0;

  // --- The main window's state that hosted configuration windows follow.
  virtual bool MainWndMaximized() = 0;
  virtual bool MainWndExiting() = 0;  // the program is closing
};

// The installed host (a do-nothing one when none is installed).
ISettingsHost& SettingsHost();
// Installs a host (not owned); nullptr restores the do-nothing one.
void SetSettingsHost(ISettingsHost* host);
