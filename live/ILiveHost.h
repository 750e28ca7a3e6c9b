#pragma once
// What the live-video classes need of the main window and of the panels it
// owns. Panels reach each other only through the main window, and the main
// window sits above this library, so it installs a host that forwards these
// calls to itself. Every operation has a harmless default: without a host
// (unit tests, a panel not built yet) nothing is posted or shown.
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
  virtual CMsgTarget* MainWnd() { return nullptr; }
  virtual CMsgTarget* PtzPanel() { return nullptr; }
  virtual CMsgTarget* MaintenancePage() { return nullptr; }
  virtual CMsgTarget* RecordSearchPage() { return nullptr; }

  // --- main window
  virtual void RefreshDevStatus() {}
  // Mediators over every video window of the program; the defaults cover
  // the grids alone. -1 when a window talks / when no sound was open.
  virtual int CheckTalkBusy();
  virtual int CloseAllSound();
  virtual void SetZoomModeAll(int mode);
  virtual void SetActiveVideoMgr(CVideoManagerDlg* /*mgr*/) {}
  virtual void SelectDevTreeItem(const DevInfo& /*dev*/) {}
  virtual void SelectVssTreeItem(const _VSS_DEV_INFO& /*item*/) {}
  virtual void FocusMainWindow() {}
  virtual void ResetNVRSpeak(int /*value*/) {}
  // Talk-back parameters of a recorder; the host owns the text from here.
  virtual void OnNVRSpeakParam(long /*mirtelId*/, std::string /*text*/) {}
  virtual void OnNVRSpeakMediaData(long /*mirtelId*/, const unsigned char* /*data*/, long /*len*/,
                                   const unsigned char* /*frameInfo*/) {}
  // The login box in lock mode; true when the operator logged in again.
  virtual bool UnlockScreen() { return false; }
  // A video manager's screen lock was switched on.
  virtual void OnScreenLocked() {}
  // The program logs in through a login server (connect mode 2 needs a serial).
  virtual bool LoginThroughServer() { return false; }
  // A double click in the alarm-linkage / e-map video window.
  virtual void AlarmWndSwitchFullScreen() {}
  virtual void MapWndSwitchFullScreen() {}
  // Extension screens answer the next platform-video request.
  virtual void SetVssToExtScreen(int /*on*/) {}

  // --- PTZ panel
  virtual bool IsPtzPanelVisible() { return false; }
  virtual void ClearPresetList() {}
  // Reads the ONVIF presets of the device into the panel's preset page.
  virtual void ShowOnvifPresets(DevInfo* /*dev*/) {}

  // --- preview toolbar
  virtual void SetToolbarFace(ToolbarButton /*button*/, int /*png*/, int /*tipStringId*/) {}
  virtual bool IsBroadcastOn() { return false; }
  virtual void ToolbarFullDispSwitch() {}
  virtual void ToolbarStopAll() {}

  // --- storage page: the snapshot and manual-record folder; empty when unset
  virtual std::string StorageFolder() { return std::string(); }

  // --- record search page (direct handlers of the device control's data)
  virtual bool HasRecordSearchPage() { return false; }
  virtual void OnMediaDataRecv(long /*id*/, const unsigned char* /*data*/, long /*len*/,
                               const unsigned char* /*frameInfo*/, long /*flag*/) {}
  virtual void OnMediaParamRecv(long /*id*/, std::string /*text*/, int /*kind*/) {}
  virtual void OnDevReplayStop(long /*id*/, long /*status*/, long /*value*/) {}
  virtual void OnDownloadByTimeProgress(long /*id*/, long /*value*/) {}

  // --- remote configuration: the-configuration pop-up of `mgr` for a copy of `dev`.
  virtual void ShowRemoteConfig(CVideoManagerDlg* /*mgr*/, const DevInfo& /*dev*/) {}

  // --- relay platform (connection reports and the relay SDK)
  virtual void QueueRcvStatus(const char* /*devId*/, int /*channel*/, int /*slot*/, int /*p2pType*/) {}
  virtual void FlushRcvStatus(const char* /*devId*/) {}
  virtual void RelkSetRealDataCallback(const char* /*key*/, int /*streamType*/, int /*context*/,
                                       void* /*player*/) {}
  virtual void RelkInviteCloseDeviceVideo(intptr_t /*login*/, const char* /*key*/, int /*streamType*/,
                                          int /*context*/) {}
  virtual void RelkInviteDeviceVideo(intptr_t /*login*/, const char* /*key*/, int /*streamType*/,
                                     int /*context*/) {}
  virtual void RelkInvitePreset(intptr_t /*login*/, const char* /*key*/, int /*streamType*/, int /*channel*/) {}
  virtual int RelkSetPtzDirection(intptr_t /*login*/, const char* /*key*/, int /*streamFlag*/, int /*channel*/,
                                  int /*a*/, int /*b*/, int /*c*/) {
    return -1;
  }
  virtual int RelkSetPtzPreset(intptr_t /*login*/, const char* /*key*/, int /*streamFlag*/, int /*channel*/,
                               const char* /*command*/) {
    return -1;
  }
  virtual int RelkSetPtzAdvance(intptr_t /*login*/, const char* /*key*/, int /*streamFlag*/, int /*channel*/,
                                int /*value*/) {
    return -1;
  }
  virtual void RefreshVssState() {}
};

// The installed host; never null (a do-nothing host until one is set).
ILiveHost* LiveHost();
// nullptr restores the do-nothing host.
void SetLiveHost(ILiveHost* host);
