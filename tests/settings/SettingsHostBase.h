#pragma once
// The base of the configuration tests' hosts: no main window, nothing is
// switched, shown or applied. A test host overrides what its test watches;
// the calls left to a default are kept by name.
#include <QString>

#include <string>

#include "settings/ISettingsHost.h"
#include "tests/support/DefaultedCalls.h"

namespace kavo::test {

class SettingsHostBase : public ISettingsHost, public DefaultedCalls {
 public:
  void ShowCfgDevicePage() override { Defaulted("ShowCfgDevicePage"); }
  void ShowCfgUserPage() override { Defaulted("ShowCfgUserPage"); }
  void ShowCfgRecordPage() override { Defaulted("ShowCfgRecordPage"); }
  void ShowCfgRemoteCfgPage() override { Defaulted("ShowCfgRemoteCfgPage"); }
  void ShowCfgRemoteMaintPage() override { Defaulted("ShowCfgRemoteMaintPage"); }
  void RefreshUserTree() override { Defaulted("RefreshUserTree"); }
  void RefreshRoleTree() override { Defaulted("RefreshRoleTree"); }
  void ShowUserInfo(const UserInfo* /*user*/) override { Defaulted("ShowUserInfo"); }
  void ShowUserGroupInfo(const UserGroupInfo* /*group*/) override { Defaulted("ShowUserGroupInfo"); }
  void ShowRoleInfo(const RoleInfo* /*role*/) override { Defaulted("ShowRoleInfo"); }
  void SetMarqueeText(const std::string& /*gbkText*/) override { Defaulted("SetMarqueeText"); }
  void SetAllRecOn(bool /*on*/) override { Defaulted("SetAllRecOn"); }
  void SetScheduledRecFace(bool /*on*/) override { Defaulted("SetScheduledRecFace"); }
  void SetReplaySavePath(int /*flag*/, const std::string& /*gbkPath*/) override { Defaulted("SetReplaySavePath"); }
  void ShowRecSchemeTree() override { Defaulted("ShowRecSchemeTree"); }
  void ApplyShowLastFrame() override { Defaulted("ApplyShowLastFrame"); }
  void ApplyMonitorMode() override { Defaulted("ApplyMonitorMode"); }
  bool BroadcastRunning() override {
    Defaulted("BroadcastRunning");
    return false;
  }
  void StopBroadcast() override { Defaulted("StopBroadcast"); }
  void ShowMainMessage(const QString& /*text*/) override { Defaulted("ShowMainMessage"); }
  bool MainWndMaximized() override {
    Defaulted("MainWndMaximized");
    return false;
  }
  bool MainWndExiting() override {
    Defaulted("MainWndExiting");
    return false;
  }
};

}  // namespace kavo::test
