#include "settings/ISettingsHost.h"

#include "sys/StringTable.h"

namespace {
// Answers while no main window is installed: no page is switched, nothing
// is shown or applied.
class NoSettingsHost final : public ISettingsHost {
 public:
  void ShowCfgDevicePage() override {}
  void ShowCfgUserPage() override {}
  void ShowCfgRecordPage() override {}
  void ShowCfgRemoteCfgPage() override {}
  void ShowCfgRemoteMaintPage() override {}
  void RefreshUserTree() override {}
  void RefreshRoleTree() override {}
  void ShowUserInfo(const UserInfo* /*user*/) override {}
  void ShowUserGroupInfo(const UserGroupInfo* /*group*/) override {}
  void ShowRoleInfo(const RoleInfo* /*role*/) override {}
  void SetMarqueeText(const std::string& /*gbkText*/) override {}
  void SetAllRecOn(bool /*on*/) override {}
  void SetScheduledRecFace(bool /*on*/) override {}
  void SetReplaySavePath(int /*flag*/, const std::string& /*gbkPath*/) override {}
  void ShowRecSchemeTree() override {}
  void ApplyShowLastFrame() override {}
  void ApplyMonitorMode() override {}
  // False tells a caller there is no broadcast to stop.
  bool BroadcastRunning() override { return false; }
  void StopBroadcast() override {}
  void ShowMainMessage(const QString& /*text*/) override {}
  bool MainWndMaximized() override { return false; }
  bool MainWndExiting() override { return false; }
};

// Not owned: whoever installs a host must reset this with nullptr before destroying it, or later
// calls reach a dead object.
ISettingsHost* g_host = nullptr;  // user-interface thread only
}  // namespace

ISettingsHost& SettingsHost() {
  // Built on the first call and kept for the rest of the run.
  static NoSettingsHost none;
  return g_host ? *g_host : none;
}

void SetSettingsHost(ISettingsHost* host) { g_host = host; }

// Not virtual: it loads the string and goes through ShowMainMessage, so a host implements just one
// message box.
void ISettingsHost::ShowMessage(unsigned stringId) { ShowMainMessage(LoadString(stringId)); }
