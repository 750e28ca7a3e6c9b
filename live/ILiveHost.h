#pragma once
// What the live-video classes need of the main window and of the panels it
// owns. Panels reach each other only through the main window, and the main
// window sits above this library, so it installs a host that forwards these
// calls to itself. Every operation is pure: a host that forgets one does not
// build. Until a host is installed nothing is posted or shown.
#include <string>

#include "core/Records.h"

class CMsgTarget;
class CVideoManagerDlg;
struct _VSS_DEV_INFO;

// The preview toolbar's buttons whose faces follow the selected window.
enum class ToolbarButton { Talk, Sound, Record, Tour };

class ILiveHost {
 public:
  virtual ~ILiveHost() = default;

  // --- message targets; null when that window does not exist
  virtual CMsgTarget* MainWnd() = 0;
  virtual CMsgTarget* PtzPanel() = 0;
  virtual CMsgTarget* MaintenancePage() = 0;
  virtual CMsgTarget* RecordSearchPage() = 0;

  // --- main window
  virtual void RefreshDevStatus() = 0;
  // Mediators over every video window of the program (see the Grids*
  // functions for the grids alone). -1 when a window talks / when no sound
  // was open.
  virtual int CheckTalkBusy() = 0;
  virtual int CloseAllSound() = 0;
  virtual void SetZoomModeAll(int mode) = 0;
  virtual void SetActiveVideoMgr(CVideoManagerDlg* mgr) = 0;
  virtual void SelectDevTreeItem(const DevInfo& dev) = 0;
  virtual void SelectVssTreeItem(const _VSS_DEV_INFO& item) = 0;
  virtual void FocusMainWindow() = 0;
  virtual void ResetNVRSpeak(int value) = 0;
  // Talk-back parameters of a recorder; the host owns the text from here.
  virtual void OnNVRSpeakParam(long mirtelId, std::string text) = 0;
  virtual void OnNVRSpeakMediaData(long mirtelId, const unsigned char* data, long len,
                                   const unsigned char* frameInfo) = 0;
  // The login box in lock mode; true when the operator logged in again.
  virtual bool UnlockScreen() = 0;
  // A video manager's screen lock was switched on.
  virtual void OnScreenLocked() = 0;
  // The program logs in through a login server (connect mode 2 needs a serial).
  virtual bool LoginThroughServer() = 0;
  // A double click in the alarm-linkage / e-map video window.
  virtual void AlarmWndSwitchFullScreen() = 0;
  virtual void MapWndSwitchFullScreen() = 0;
  // Extension screens answer the next platform-video request.
  virtual void SetVssToExtScreen(int on) = 0;

  // --- PTZ panel
  virtual bool IsPtzPanelVisible() = 0;
  virtual void ClearPresetList() = 0;
  // Reads the ONVIF presets of the device into the panel's preset page.
  virtual void ShowOnvifPresets(DevInfo* dev) = 0;

  // --- preview toolbar
  virtual void SetToolbarFace(ToolbarButton button, int png, int tipStringId) = 0;
  virtual bool IsBroadcastOn() = 0;
  virtual void ToolbarFullDispSwitch() = 0;
  virtual void ToolbarStopAll() = 0;

  // --- storage page: the snapshot and manual-record folder; empty when unset
  virtual std::string StorageFolder() = 0;
  // False when recording into the folder (GBK) must not start: it is not
  // there, or its disk is not mounted and it lies below the empty mount
  // point (as the strategies' storage paths are judged).
  virtual bool StorageFolderPresent(const std::string& gbkFolder) = 0;

  // --- record search page (direct handlers of the device control's data)
  virtual bool HasRecordSearchPage() = 0;
  virtual void OnMediaDataRecv(long id, const unsigned char* data, long len, const unsigned char* frameInfo,
                               long flag) = 0;
  virtual void OnMediaParamRecv(long id, std::string text, int kind) = 0;
  virtual void OnDevReplayStop(long id, long status, long value) = 0;
  virtual void OnDownloadByTimeProgress(long id, long value) = 0;

  // --- remote configuration: the-configuration pop-up of `mgr` for a copy of `dev`.
  virtual void ShowRemoteConfig(CVideoManagerDlg* mgr, const DevInfo& dev) = 0;

  // --- relay platform (connection reports and the relay SDK)
  virtual void QueueRcvStatus(const char* devId, int channel, int slot, int p2pType) = 0;
  virtual void FlushRcvStatus(const char* devId) = 0;
  virtual void RelkSetRealDataCallback(const char* key, int streamType, int context, void* player) = 0;
  virtual void RelkInviteCloseDeviceVideo(intptr_t login, const char* key, int streamType, int context) = 0;
  virtual void RelkInviteDeviceVideo(intptr_t login, const char* key, int streamType, int context) = 0;
  virtual void RelkInvitePreset(intptr_t login, const char* key, int streamType, int channel) = 0;
  virtual int RelkSetPtzDirection(intptr_t login, const char* key, int streamFlag, int channel, int a, int b,
                                  int c) = 0;
  virtual int RelkSetPtzPreset(intptr_t login, const char* key, int streamFlag, int channel, const char* command) = 0;
  virtual int RelkSetPtzAdvance(intptr_t login, const char* key, int streamFlag, int channel, int value) = 0;
  virtual void RefreshVssState() = 0;
};

// The grids' share of the mediators: -1 when a grid talks; closes every
// grid's sound (-1 when none was open) and gives the host's toolbar its idle
// sound face; the zoom mode of every grid.
int GridsCheckTalkBusy();
int GridsCloseAllSound(ILiveHost& host);
void GridsSetZoomMode(int mode);

// The installed host; never null (a do-nothing host until one is set).
ILiveHost* LiveHost();
// nullptr restores the do-nothing host.
void SetLiveHost(ILiveHost* host);
