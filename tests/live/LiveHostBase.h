#pragma once
// The base of the live tests' hosts: no main window, no panels; talk, sound
// and zoom cover the video grids alone. A test host overrides what its test
// watches; the calls left to a default are kept by name.
#include <string>

#include "live/ILiveHost.h"
#include "tests/support/DefaultedCalls.h"

namespace kavo::test {

class LiveHostBase : public ILiveHost, public DefaultedCalls {
 public:
  CMsgTarget* MainWnd() override {
    Defaulted("MainWnd");
    return nullptr;
  }
  CMsgTarget* PtzPanel() override {
    Defaulted("PtzPanel");
    return nullptr;
  }
  CMsgTarget* MaintenancePage() override {
    Defaulted("MaintenancePage");
    return nullptr;
  }
  CMsgTarget* RecordSearchPage() override {
    Defaulted("RecordSearchPage");
    return nullptr;
  }
  void RefreshDevStatus() override { Defaulted("RefreshDevStatus"); }
  void SetActiveVideoMgr(CVideoManagerDlg* /*mgr*/) override { Defaulted("SetActiveVideoMgr"); }
  void SelectDevTreeItem(const DevInfo& /*dev*/) override { Defaulted("SelectDevTreeItem"); }
  void SelectVssTreeItem(const _VSS_DEV_INFO& /*item*/) override { Defaulted("SelectVssTreeItem"); }
  void FocusMainWindow() override { Defaulted("FocusMainWindow"); }
  void ResetNVRSpeak(int /*value*/) override { Defaulted("ResetNVRSpeak"); }
  void OnNVRSpeakParam(long /*mirtelId*/, std::string /*text*/) override { Defaulted("OnNVRSpeakParam"); }
  void OnNVRSpeakMediaData(long /*mirtelId*/, const unsigned char* /*data*/, long /*len*/,
                           const unsigned char* /*frameInfo*/) override {
    Defaulted("OnNVRSpeakMediaData");
  }
  bool UnlockScreen() override {
    Defaulted("UnlockScreen");
    return false;
  }
  void OnScreenLocked() override { Defaulted("OnScreenLocked"); }
  bool LoginThroughServer() override {
    Defaulted("LoginThroughServer");
    return false;
  }
  void AlarmWndSwitchFullScreen() override { Defaulted("AlarmWndSwitchFullScreen"); }
  void MapWndSwitchFullScreen() override { Defaulted("MapWndSwitchFullScreen"); }
  void SetVssToExtScreen(int /*on*/) override { Defaulted("SetVssToExtScreen"); }
  bool IsPtzPanelVisible() override {
    Defaulted("IsPtzPanelVisible");
    return false;
  }
  void ClearPresetList() override { Defaulted("ClearPresetList"); }
  void ShowOnvifPresets(DevInfo* /*dev*/) override { Defaulted("ShowOnvifPresets"); }
  void SetToolbarFace(ToolbarButton /*button*/, int /*png*/, int /*tipStringId*/) override {
    Defaulted("SetToolbarFace");
  }
  bool IsBroadcastOn() override {
    Defaulted("IsBroadcastOn");
    return false;
  }
  void ToolbarFullDispSwitch() override { Defaulted("ToolbarFullDispSwitch"); }
  void ToolbarStopAll() override { Defaulted("ToolbarStopAll"); }
  std::string StorageFolder() override {
    Defaulted("StorageFolder");
    return std::string();
  }
  bool StorageFolderPresent(const std::string& /*gbkFolder*/) override {
    Defaulted("StorageFolderPresent");
    return true;
  }
  bool HasRecordSearchPage() override {
    Defaulted("HasRecordSearchPage");
    return false;
  }
  void OnMediaDataRecv(long /*id*/, const unsigned char* /*data*/, long /*len*/, const unsigned char* /*frameInfo*/,
                       long /*flag*/) override {
    Defaulted("OnMediaDataRecv");
  }
  void OnMediaParamRecv(long /*id*/, std::string /*text*/, int /*kind*/) override { Defaulted("OnMediaParamRecv"); }
  void OnDevReplayStop(long /*id*/, long /*status*/, long /*value*/) override { Defaulted("OnDevReplayStop"); }
  void OnDownloadByTimeProgress(long /*id*/, long /*value*/) override { Defaulted("OnDownloadByTimeProgress"); }
  void ShowRemoteConfig(CVideoManagerDlg* /*mgr*/, const DevInfo& /*dev*/) override { Defaulted("ShowRemoteConfig"); }
  void QueueRcvStatus(const char* /*devId*/, int /*channel*/, int /*slot*/, int /*p2pType*/) override {
    Defaulted("QueueRcvStatus");
  }
  void FlushRcvStatus(const char* /*devId*/) override { Defaulted("FlushRcvStatus"); }
  void RelkSetRealDataCallback(const char* /*key*/, int /*streamType*/, int /*context*/, void* /*player*/) override {
    Defaulted("RelkSetRealDataCallback");
  }
  void RelkInviteCloseDeviceVideo(intptr_t /*login*/, const char* /*key*/, int /*streamType*/,
                                  int /*context*/) override {
    Defaulted("RelkInviteCloseDeviceVideo");
  }
  void RelkInviteDeviceVideo(intptr_t /*login*/, const char* /*key*/, int /*streamType*/, int /*context*/) override {
    Defaulted("RelkInviteDeviceVideo");
  }
  void RelkInvitePreset(intptr_t /*login*/, const char* /*key*/, int /*streamType*/, int /*channel*/) override {
    Defaulted("RelkInvitePreset");
  }
  int RelkSetPtzDirection(intptr_t /*login*/, const char* /*key*/, int /*streamFlag*/, int /*channel*/, int /*a*/,
                          int /*b*/, int /*c*/) override {
    Defaulted("RelkSetPtzDirection");
    return -1;
  }
  int RelkSetPtzPreset(intptr_t /*login*/, const char* /*key*/, int /*streamFlag*/, int /*channel*/,
                       const char* /*command*/) override {
    Defaulted("RelkSetPtzPreset");
    return -1;
  }
  int RelkSetPtzAdvance(intptr_t /*login*/, const char* /*key*/, int /*streamFlag*/, int /*channel*/,
                        int /*value*/) override {
    Defaulted("RelkSetPtzAdvance");
    return -1;
  }
  void RefreshVssState() override { Defaulted("RefreshVssState"); }

  int CheckTalkBusy() override { return GridsCheckTalkBusy(); }
  int CloseAllSound() override { return GridsCloseAllSound(*this); }
  void SetZoomModeAll(int mode) override { GridsSetZoomMode(mode); }
};

}  // namespace kavo::test
