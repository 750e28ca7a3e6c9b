#include "live/ILiveHost.h"

#include "live/CVideoManagerDlg.h"
#include "live/CVideoWnd.h"

int GridsCheckTalkBusy() {
  for (CVideoManagerDlg* m : CVideoManagerDlg::Managers())
    if (m->m_bTalkOn) return -1;
  return 0;
}

int GridsCloseAllSound(ILiveHost& host) {
  int ret = -1;
  for (CVideoManagerDlg* m : CVideoManagerDlg::Managers())
    if (m->m_bSoundOn) {
      m->OnOpenSound();
      ret = 0;
    }
  host.SetToolbarFace(ToolbarButton::Sound, 176, 0);
  return ret;
}

void GridsSetZoomMode(int mode) {
  for (CVideoManagerDlg* m : CVideoManagerDlg::Managers()) m->SetZoomMode(mode);
}

namespace {
// Answers while no main window is installed: nothing is posted or shown;
// talk, sound and zoom cover the video grids alone.
class NoLiveHost final : public ILiveHost {
 public:
  CMsgTarget* MainWnd() override { return nullptr; }
  CMsgTarget* PtzPanel() override { return nullptr; }
  CMsgTarget* MaintenancePage() override { return nullptr; }
  CMsgTarget* RecordSearchPage() override { return nullptr; }
  void RefreshDevStatus() override {}
  void SetActiveVideoMgr(CVideoManagerDlg* /*mgr*/) override {}
  void SelectDevTreeItem(const DevInfo& /*dev*/) override {}
  void SelectVssTreeItem(const _VSS_DEV_INFO& /*item*/) override {}
  void FocusMainWindow() override {}
  void ResetNVRSpeak(int /*value*/) override {}
  void OnNVRSpeakParam(long /*mirtelId*/, std::string /*text*/) override {}
  void OnNVRSpeakMediaData(long /*mirtelId*/, const unsigned char* /*data*/, long /*len*/,
                           const unsigned char* /*frameInfo*/) override {}
  bool UnlockScreen() override { return false; }
  void OnScreenLocked() override {}
  bool LoginThroughServer() override { return false; }
  void AlarmWndSwitchFullScreen() override {}
  void MapWndSwitchFullScreen() override {}
  void SetVssToExtScreen(int /*on*/) override {}
  bool IsPtzPanelVisible() override { return false; }
  void ClearPresetList() override {}
  void ShowOnvifPresets(DevInfo* /*dev*/) override {}
  void SetToolbarFace(ToolbarButton /*button*/, int /*png*/, int /*tipStringId*/) override {}
  bool IsBroadcastOn() override { return false; }
  void ToolbarFullDispSwitch() override {}
  void ToolbarStopAll() override {}
  std::string StorageFolder() override { return std::string(); }
  bool StorageFolderPresent(const std::string& /*gbkFolder*/) override { return true; }
  bool HasRecordSearchPage() override { return false; }
  void OnMediaDataRecv(long /*id*/, const unsigned char* /*data*/, long /*len*/, const unsigned char* /*frameInfo*/,
                       long /*flag*/) override {}
  void OnMediaParamRecv(long /*id*/, std::string /*text*/, int /*kind*/) override {}
  void OnDevReplayStop(long /*id*/, long /*status*/, long /*value*/) override {}
  void OnDownloadByTimeProgress(long /*id*/, long /*value*/) override {}
  void ShowRemoteConfig(CVideoManagerDlg* /*mgr*/, const DevInfo& /*dev*/) override {}
  void QueueRcvStatus(const char* /*devId*/, int /*channel*/, int /*slot*/, int /*p2pType*/) override {}
  void FlushRcvStatus(const char* /*devId*/) override {}
  void RelkSetRealDataCallback(const char* /*key*/, int /*streamType*/, int /*context*/, void* /*player*/) override {}
  void RelkInviteCloseDeviceVideo(intptr_t /*login*/, const char* /*key*/, int /*streamType*/,
                                  int /*context*/) override {}
  void RelkInviteDeviceVideo(intptr_t /*login*/, const char* /*key*/, int /*streamType*/, int /*context*/) override {}
  void RelkInvitePreset(intptr_t /*login*/, const char* /*key*/, int /*streamType*/, int /*channel*/) override {}
  int RelkSetPtzDirection(intptr_t /*login*/, const char* /*key*/, int /*streamFlag*/, int /*channel*/, int /*a*/,
                          int /*b*/, int /*c*/) override {
    return -1;
  }
  int RelkSetPtzPreset(intptr_t /*login*/, const char* /*key*/, int /*streamFlag*/, int /*channel*/,
                       const char* /*command*/) override {
    return -1;
  }
  int RelkSetPtzAdvance(intptr_t /*login*/, const char* /*key*/, int /*streamFlag*/, int /*channel*/,
                        int /*value*/) override {
    return -1;
  }
  void RefreshVssState() override {}
  int CheckTalkBusy() override { return GridsCheckTalkBusy(); }
  int CloseAllSound() override { return GridsCloseAllSound(*this); }
  void SetZoomModeAll(int mode) override { GridsSetZoomMode(mode); }
};

NoLiveHost g_defaultHost;
ILiveHost* g_host = &g_defaultHost;
}  // namespace

ILiveHost* LiveHost() { return g_host; }
void SetLiveHost(ILiveHost* host) { g_host = host ? host : &g_defaultHost; }
