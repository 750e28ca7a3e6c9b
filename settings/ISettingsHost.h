#pragma once
#include <QString>
// What the configuration pages ask of the rest of the program: the main
// window's page switches and forwarding methods, the live video settings
// that apply at once, and the calls into pages of subsystems that have not
// arrived yet. The application installs one implementation at start
// (SetSettingsHost); until then, and in tests that install none, every call
// does nothing.
//
// All calls are made on the user-interface thread.
#include <QString>

#include <string>

#include "core/Records.h"

class ISettingsHost {
 public:
  virtual ~ISettingsHost() = default;

  // --- Sub-pages of the configuration manager, through the main window.
  virtual void ShowCfgDevicePage() {}
  virtual void ShowCfgUserPage() {}
  virtual void ShowCfgRecordPage() {}
  virtual void ShowCfgRemoteCfgPage() {}
  virtual void ShowCfgRemoteMaintPage() {}

  // --- The user page and its trees talk through the main window.
  virtual void RefreshUserTree() {}
  virtual void RefreshRoleTree() {}
  virtual void ShowUserInfo(const UserInfo* /*user*/) {}
  virtual void ShowUserGroupInfo(const UserGroupInfo* /*group*/) {}
  virtual void ShowRoleInfo(const RoleInfo* /*role*/) {}
  virtual void SetMarqueeText(const std::string& /*gbkText*/) {}

  // --- The record-all state: the main window's flag and the live toolbar's
  // record-all button follow it.
  virtual void SetAllRecOn(bool /*on*/) {}
  // Only the face of the toolbar's scheduled-record button (330 on, 331 off).
  virtual void SetScheduledRecFace(bool /*on*/) {}
  // The first two players of the record-search page take the manual-record
  // and snapshot folder (flag 1 for the English interface).
  virtual void SetReplaySavePath(int /*flag*/, const std::string& /*gbkPath*/) {}
  // The configuration manager's strategy list, rebuilt from g_lstRecSchemeInfo.
  virtual void ShowRecSchemeTree() {}

  // --- Live video settings of the system dialog, applied at once.
  virtual void ApplyShowLastFrame() {}    // every video manager
  virtual void ApplyMonitorMode() {}      // extension screens on or off

  // --- Audio broadcast: a running one is stopped when its device list changes.
  virtual bool BroadcastRunning() { return false; }
  virtual void StopBroadcast() {}
  // String `stringId` in the main window's message box.
  void ShowMessage(unsigned stringId);

  // The main window's message box (type 2, OK only).
  virtual void ShowMainMessage(const QString& /*text*/) {}

  // --- The main window's state that hosted configuration windows follow.
  virtual bool MainWndMaximized() { return false; }
  virtual bool MainWndExiting() { return false; }  // the program is closing
};

// The installed host (a do-nothing one when none is installed).
ISettingsHost& SettingsHost();
// Installs a host (not owned); nullptr restores the do-nothing one.
void SetSettingsHost(ISettingsHost* host);
