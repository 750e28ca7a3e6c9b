#include "devices/IDevicesHost.h"

#include <atomic>

namespace {
// Answers while no main window is installed (before it is built, while it
// is torn down, and in tests that install none): nothing is done, nothing
// is found.
class NoDevicesHost final : public IDevicesHost {
 public:
  CMsgTarget* MainTarget() override { return nullptr; }
  std::string LocalMac() override { return std::string(); }
  void RefreshDevStatus() override {}
  void RefreshDevTree() override {}
  void DispatchAlarm(DevInfo* /*dev*/, _DEV_ALARM_INFO* /*info*/) override {}
  void OnStopWatch(DevInfo* /*dev*/, BOOL /*refresh*/) override {}
  void ShowDevGroupInfo(const DevGroupInfo* /*group*/) override {}
  void ShowRecSchemeInfo(RecSchemeInfo* /*scheme*/) override {}
  void OnDevTreeSelDev(DevInfo* /*dev*/) override {}
  void OnDevTreeSelRemoteDev(_VSS_DEV_INFO* /*item*/) override {}
  void OnDropDevOnVideoWnd(QWidget* /*target*/, DevInfo* /*dev*/) override {}
  void OnDropDecoderOnTVWall(int /*x*/, int /*y*/, DevInfo* /*dev*/) override {}
  void OnDropCameraOnTVWall(int /*x*/, int /*y*/, DevInfo* /*dev*/) override {}
  void OnDropDevOnMap(int /*x*/, int /*y*/, DevInfo* /*dev*/) override {}
  void OpenWatchInCurWnd(DevInfo* /*dev*/) override {}
  int VideoMgrCount() override { return 0; }
  int VideoMgrWndCount(int /*mgr*/) override { return 0; }
  int SetMgrSpeakStatus(int /*mgr*/, const char* /*key*/, int /*value*/) override { return -1; }
  bool MgrTalkActive(int /*mgr*/) override { return false; }
  int AddWatch(int /*mgr*/, int /*wnd*/, DevInfo* /*dev*/) override { return -1; }
  void ClearAllWatches(int /*mgr*/) override {}
  int FindVideoWnd(int /*mgr*/, QWidget* /*w*/) override { return -1; }
  void SelectAndClearWnd(int /*mgr*/, int /*wnd*/) override {}
  bool StopVssWatchOf(const _VSS_DEV_INFO& /*item*/) override { return false; }
  void SetVssToExtScreen(int /*value*/) override {}
  void SetTalkButtonIdle() override {}
  bool TalkRequested(TalkWindow /*window*/) override { return false; }
  void SetTalkWindowStatus(TalkWindow /*window*/, const char* /*key*/, int /*value*/) override {}
  void ShowTalkWindowMessage(TalkWindow /*window*/, const QString& /*text*/) override {}
  void ShowMgrMessage(int /*mgr*/, const QString& /*text*/) override {}
  void MaintDeleteDevice(const char* /*address*/) override {}
  void MapDelDev(const char* /*devName*/) override {}
  void TVWallRemoveCamera(const char* /*devId*/) override {}
  void DisplayVssInfo(const std::string& /*text*/) override {}
  void SetSearchDevInfo(DevInfo* /*dev*/) override {}
  bool RecSearchOnExtScreen() override { return false; }
  bool ConfigOnExtScreen() override { return false; }
  std::vector<MapEntry> MapList() override { return {}; }
  std::vector<std::pair<std::string, std::string>> MapPlacedDevices() override { return {}; }
  std::string CurrentMap() override { return std::string(); }
  void ShowMap(const std::string& /*name*/) override {}
  void ReportDeviceState(const char* /*key*/, int /*channel*/, int /*state*/) override {}
  void NotifyUpdateDeviceList() override {}
  void InviteDeviceVideo(intptr_t /*loginId*/, const char* /*key*/, int /*stream*/, int /*channel*/) override {}
  void SelectDevByName(const char* /*name*/) override {}
  bool LoginThroughServer() override { return false; }
  DevInfo* WndDevInfo(int /*wnd*/) override { return nullptr; }
  int ReopenWatch(int /*wnd*/, DevInfo* /*dev*/) override { return -1; }
  bool DefaultSchemeReady() override { return false; }
  void AddDevToDefaultScheme(const DevInfo& /*dev*/) override {}
  void SelectDefaultScheme() override {}
  void MaintModifyDevName(const DevInfo& /*dev*/) override {}
  int TVWallRemoveDecoder(const DevInfo& /*dev*/, int /*remove*/) override { return 0; }
  void ShowPreviewPage() override {}
  void StartAutoAdd(UINT /*delayMs*/, bool /*withOnvif*/) override {}
  intptr_t RelkLogin(const char* /*ip*/, int /*port*/, const char* /*user*/, const char* /*digest*/,
                     int32_t* verdict) override {
    *verdict = -1;  // no server asked
    return 0;
  }
  int RelkInviteDeviceList(intptr_t /*login*/) override { return 0; }
  void RelkLoginOut(intptr_t /*login*/) override {}
  int CloudPostPhonePv() override { return -1; }
  int CloudGetDevInfo(const char* /*host*/, int /*port*/, const char* /*devId*/, const char* /*user*/,
                      const char* /*password*/, char* /*reply*/, unsigned* /*size*/) override {
    return -1;
  }
  int CloudSetDevName(const char* /*devId*/, const char* /*utf8Name*/, const char* /*user*/,
                      const char* /*password*/) override {
    return -1;
  }
};

std::atomic<IDevicesHost*> g_host{nullptr};

}  // namespace

IDevicesHost& DevicesHost() {
  static NoDevicesHost none;
  IDevicesHost* host = g_host.load();
  return host ? *host : none;
}

void SetDevicesHost(IDevicesHost* host) { g_host.store(host); }
