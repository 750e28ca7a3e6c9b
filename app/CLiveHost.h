/*
 * Lets the live-video components reach the main window through ILiveHost. The calls fall into
 * three groups: targets and notices for the window's panels, stream events on their way to the
 * record search page or the recorder talk, and relay SDK requests. Apart from the window pointer
 * the object keeps one piece of state, the disk check behind StorageFolderPresent, so the other
 * methods depend on nothing from earlier calls to this object.
 */
#pragma once
// The main window as the live-video components see it: the target of the
// messages of the stream sessions and the device-control sink, and the
// recorder talk audio, the mediators over every video window, the active
// grid and the screen lock.
#include <memory>

#include "live/ILiveHost.h"

class CLumoraDlg;
class CStorageDisks;

class CLiveHost : public ILiveHost {
 public:
  // Stores the pointer and touches nothing of the window, so the host can be made before the
  // window's panels exist.
  explicit CLiveHost(CLumoraDlg* dlg);
  ~CLiveHost() override;

  void SetVssToExtScreen(int on) override;
  // Pass a null player to take the callback away again for this key, stream type and context.
  void RelkSetRealDataCallback(const char* key, int streamType, int context, void* player) override;
  void RelkInviteCloseDeviceVideo(intptr_t login, const char* key, int streamType, int context) override;
  void RelkInviteDeviceVideo(intptr_t login, const char* key, int streamType, int context) override;
  int RelkSetPtzDirection(intptr_t login, const char* key, int streamFlag, int channel, int a, int b, int c) override;
  int RelkSetPtzPreset(intptr_t login, const char* key, int streamFlag, int channel, const char* command) override;
  int RelkSetPtzAdvance(intptr_t login, const char* key, int streamFlag, int channel, int value) override;
  CMsgTarget* MainWnd() override;
  // Null while the panel does not exist; test the result before posting to it.
  CMsgTarget* PtzPanel() override;
  CMsgTarget* MaintenancePage() override;
  void ShowRemoteConfig(CVideoManagerDlg* mgr, const DevInfo& dev) override;
  bool IsPtzPanelVisible() override;
  std::string StorageFolder() override;
  // The folder is expected in GBK bytes, not UTF-8. The first call also creates the disk object,
  // so it does more work than later ones.
  bool StorageFolderPresent(const std::string& gbkFolder) override;
  void ClearPresetList() override;
  void RefreshDevStatus() override;
  void ResetNVRSpeak(int value) override;
  // The text comes by value, so the caller's string may go away once the call is made.
  void OnNVRSpeakParam(long mirtelId, std::string text) override;
  void OnNVRSpeakMediaData(long mirtelId, const unsigned char* data, long len, const unsigned char* frameInfo) override;
  int CheckTalkBusy() override;
  int CloseAllSound() override;
  void SetZoomModeAll(int mode) override;
  void SetActiveVideoMgr(CVideoManagerDlg* mgr) override;
  void SelectDevTreeItem(const DevInfo& dev) override;
  void SelectVssTreeItem(const _VSS_DEV_INFO& item) override;
  void ShowOnvifPresets(DevInfo* dev) override;
  void RefreshVssState() override;
  void FocusMainWindow() override;
  bool UnlockScreen() override;
  // png is the resource number of the button's new picture; the call does nothing when the toolbar
  // or the button is not there.
  void SetToolbarFace(ToolbarButton button, int png, int tipStringId) override;
  bool IsBroadcastOn() override;
  void ToolbarFullDispSwitch() override;
  void ToolbarStopAll() override;
  void OnScreenLocked() override;
  void RelkInvitePreset(intptr_t login, const char* key, int streamType, int channel) override;
  bool LoginThroughServer() override;
  void AlarmWndSwitchFullScreen() override;
  void MapWndSwitchFullScreen() override;
  void QueueRcvStatus(const char* devId, int channel, int slot, int p2pType) override;
  void FlushRcvStatus(const char* devId) override;
  CMsgTarget* RecordSearchPage() override;
  // Lets a caller learn whether the events below have a receiver, since they are dropped silently
  // without a page.
  bool HasRecordSearchPage() override;
  void OnDownloadByTimeProgress(long id, long value) override;
  void OnMediaDataRecv(long id, const unsigned char* data, long len, const unsigned char* frameInfo,
                       long flag) override;
  void OnMediaParamRecv(long id, std::string text, int kind) override;
  void OnDevReplayStop(long id, long status, long value) override;

 private:
  // Not owned, and used without a null test; it must stay valid until the host is uninstalled.
  CLumoraDlg* m_dlg;
  std::unique_ptr<CStorageDisks> m_disks;  // the manual-record folder's disk, made at its first use
};
