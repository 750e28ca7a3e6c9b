/*
 * Hands out the installed alarm host, or a do-nothing one while none is set, so callers always get
 * an object to call. Its window getters give null, which callers have to expect.
 */
#include "alarms/IAlarmHost.h"

namespace {
// Answers while no main window is installed: nothing is shown or reported.
class NoAlarmHost final : public IAlarmHost {
 public:
  CAlmActDlg* AlarmActionWindow() override { return nullptr; }
  CAlarmListDlg* AlarmListPane() override { return nullptr; }
  void FocusMainWindow() override {}
  bool MainWindowMinimized() override { return false; }
  std::string LocalMac() override { return std::string(); }
  void ReportAlarmInfo(const char* /*key*/, int /*channel*/, const _DEV_ALARM_INFO* /*block*/) override {}
  int CheckTalkBusy() override { return 0; }
  int CloseAllSound() override { return -1; }
  bool BroadcastRunning() override { return false; }
  void ShowMainMessage(const QString& /*text*/) override {}
  void ResetToolbarTalkFace() override {}
  void ResetToolbarSoundFace() override {}
};

NoAlarmHost g_none;
IAlarmHost* g_host = nullptr;
}  // namespace

IAlarmHost& AlarmHost() { return g_host ? *g_host : g_none; }
// The host is not owned: it must outlive its use here, and passing nullptr brings back the
// do-nothing host.
void SetAlarmHost(IAlarmHost* host) { g_host = host; }
