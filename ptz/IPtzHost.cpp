/*
 * Gives PTZ code one way to reach the main window, whether or not one is installed. PtzHost
 * returns the installed host or else a fallback that reports no panel and no selection, so callers
 * need no null check on the host itself.
 */
#include "ptz/IPtzHost.h"

#include "core/Log.h"

namespace {
// Answers while no main window is installed: no panel, no selected window;
// platform preset calls are only logged.
class NoPtzHost final : public IPtzHost {
 public:
  CPTZDlg* Panel() override { return nullptr; }
  CPTZKeyboardCtrl* KeyboardCtrl(bool /*create*/) override { return nullptr; }
  DevInfo* GetSelWndDev() override { return nullptr; }
  bool SelWndShowsPlatform() override { return false; }
  int SelWndPlatformChannel() override { return 0; }
  int GetSelWndPtzAddr() override { return 0; }
  void SendPtzCmd(const char* /*text*/) override {}
  void SetPtzDirection(int /*code*/, int /*pan*/, int /*tilt*/) override {}
  void SetPtzAdvance(int /*code*/) override {}
  std::vector<DevInfo*> FindReplyDevices(const PtzReplySource& /*source*/) override { return {}; }
  bool MainWindowClosing() override { return false; }
  // Logged rather than dropped silently, so a platform command that went nowhere leaves a trace.
  void SetPtzPreset(int channel, int operation, const std::string& text) override {
    WriteLog(6, "PTZ: platform preset call not sent (no main window), channel=%d, operation=%d, cmd=%s", channel,
             operation, text.c_str());
  }
  void RspInvitePreset(const DevInfo& dev, const std::string&) override {
    WriteLog(6, "PTZ: preset list of DevName=%s not passed to the relay platform (no main window)", dev.DevName);
  }
};

NoPtzHost g_none;
IPtzHost* g_host = nullptr;
}  // namespace

// Looked up on each call, so a reference kept across SetPtzHost would still name the earlier host.
IPtzHost& PtzHost() { return g_host ? *g_host : g_none; }
// The host is not owned: it must outlive its use here or be replaced first. Null brings the
// fallback back.
void SetPtzHost(IPtzHost* host) { g_host = host; }
