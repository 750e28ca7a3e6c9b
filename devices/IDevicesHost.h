#pragma once
// What the device management asks of the rest of the program: the main
// window's forwarding methods, the pages it reaches through them, the relay
// platform and the cloud account requests. The application installs one
// implementation at start (SetDevicesHost); until then, and in tests that
// install none, every call does nothing and answers "not found".
//
// All calls are made on the user-interface thread, except MainTarget(),
// which worker threads read to post their messages, and the cloud requests.
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"
#include "live/VssDevInfo.h"
#include "sys/WinTypes.h"

class CMsgTarget;
class QWidget;

class IDevicesHost {
 public:
  virtual ~IDevicesHost() = default;

  // --- The main window.
  virtual CMsgTarget* MainTarget() { return nullptr; }
  virtual std::string LocalMac() { return std::string(); }  // m_szLocalMac

  // --- Forwarding methods.
  virtual void RefreshDevStatus() {}
  virtual void RefreshDevTree() {}
  virtual void DispatchAlarm(DevInfo* /*dev*/, _DEV_ALARM_INFO* /*info*/) {}
  virtual void OnStopWatch(DevInfo* /*dev*/, BOOL /*refresh*/) {}
  virtual void ShowDevGroupInfo(const DevGroupInfo* /*group*/) {}
  virtual void ShowRecSchemeInfo(RecSchemeInfo* /*scheme*/) {}
  virtual void OnDevTreeSelDev(DevInfo* /*dev*/) {}
  virtual void OnDevTreeSelRemoteDev(_VSS_DEV_INFO* /*item*/) {}
  virtual void OnDropDevOnVideoWnd(QWidget* /*target*/, DevInfo* /*dev*/) {}
  virtual void OnDropDecoderOnTVWall(int /*x*/, int /*y*/, DevInfo* /*dev*/) {}
  virtual void OnDropCameraOnTVWall(int /*x*/, int /*y*/, DevInfo* /*dev*/) {}
  virtual void OnDropDevOnMap(int /*x*/, int /*y*/, DevInfo* /*dev*/) {}
  virtual void OpenWatchInCurWnd(DevInfo* /*dev*/) {}

  // --- Video managers: 0 the main one, 1.. those of the extension screens
  // (only while the extension screens are in use).
  virtual int VideoMgrCount() { return 0; }
  virtual int VideoMgrWndCount(int /*mgr*/) { return 0; }
  // CVideoManagerDlg::SetSpeakStatus: 0 when a window shows the device of the key.
  virtual int SetMgrSpeakStatus(int /*mgr*/, const char* /*key*/, int /*value*/) { return -1; }
  virtual bool MgrTalkActive(int /*mgr*/) { return false; }
  // AddWatch with the window-range check and the layout stream rule on; -100
  // when the window number is past the manager's windows.
  virtual int AddWatch(int /*mgr*/, int /*wnd*/, DevInfo* /*dev*/) { return -1; }
  // Empties every window of the manager (platform streams with a 5 ms pause each).
  virtual void ClearAllWatches(int /*mgr*/) {}
  // The window number (0..63) of the manager whose window is `w` or w's
  // grandparent; -1 when none.
  virtual int FindVideoWnd(int /*mgr*/, QWidget* /*w*/) { return -1; }
  // Selects the window and closes what it shows.
  virtual void SelectAndClearWnd(int /*mgr*/, int /*wnd*/) {}
  // Closes the first window of the main manager showing this platform item
  // (same MAC and name); true when one was closed.
  virtual bool StopVssWatchOf(const _VSS_DEV_INFO& /*item*/) { return false; }
  virtual void SetVssToExtScreen(int /*value*/) {}
  virtual void SetTalkButtonIdle() {}  // the video toolbar's talk button gets its idle face

  // --- Talk confirmations of the alarm-linkage and e-map video windows.
  enum TalkWindow { kTalkAlarmLink = 1, kTalkMapVideo = 2 };
  // The window exists and its video window asked for talk.
  virtual bool TalkRequested(TalkWindow /*window*/) { return false; }
  virtual void SetTalkWindowStatus(TalkWindow /*window*/, const char* /*key*/, int /*value*/) {}
  // The message box of that window, or (mgr >= 0) of a video manager.
  virtual void ShowTalkWindowMessage(TalkWindow /*window*/, const QString& /*text*/) {}
  virtual void ShowMgrMessage(int /*mgr*/, const QString& /*text*/) {}

  // --- Pages.
  virtual void MaintDeleteDevice(const char* /*address*/) {}  // CSettingMaintDlg::DeleteDevice
  virtual void MapDelDev(const char* /*devName*/) {}          // CMapDlg::DelMapDev
  virtual void TVWallRemoveCamera(const char* /*devId*/) {}   // CTVWallManager::RemoveCamera
  virtual void DisplayVssInfo(const std::string& /*text*/) {} // CSettingDevInfoDlg::DisplayVssInfo
  virtual void SetSearchDevInfo(DevInfo* /*dev*/) {}          // CSearchRecDlg::SetSearchDevInfo
  virtual bool RecSearchOnExtScreen() { return false; }
  virtual bool ConfigOnExtScreen() { return false; }          // m_nMonitor of the configuration manager
  // The e-map view: its maps (name and parent name) in list order, the
  // device placements (device name and map name), its current map.
  struct MapEntry {
    std::string name, parent;
  };
  virtual std::vector<MapEntry> MapList() { return {}; }
  virtual std::vector<std::pair<std::string, std::string>> MapPlacedDevices() { return {}; }
  virtual std::string CurrentMap() { return std::string(); }
  virtual void ShowMap(const std::string& /*name*/) {}        // CMapDlg::ShowMap

  // --- Relay platform.
  virtual void ReportDeviceState(const char* /*key*/, int /*channel*/, int /*state*/) {}
  virtual void NotifyUpdateDeviceList() {}
  virtual void InviteDeviceVideo(intptr_t /*loginId*/, const char* /*key*/, int /*stream*/, int /*channel*/) {}

  // --- What the device settings page reaches besides.
  virtual void SelectDevByName(const char* /*name*/) {}  // CLumoraDlg::SelectDevByName
  // The login box chose a login server (the protocol combo offers "NAT").
  virtual bool LoginThroughServer() { return false; }
  // The record copy window `wnd` of the main video manager shows; null when
  // it shows none.
  virtual DevInfo* WndDevInfo(int /*wnd*/) { return nullptr; }
  // Opens the device again in window `wnd` of the main video manager after a
  // modification: CVideoManagerDlg::AddWatch (wnd, dev, 1, 0, 0, 1, 0, 1).
  virtual int ReopenWatch(int /*wnd*/, DevInfo* /*dev*/) { return -1; }
  // The record-strategy page: its default strategy exists and is ready.
  virtual bool DefaultSchemeReady() { return false; }
  virtual void AddDevToDefaultScheme(const DevInfo& /*dev*/) {}  // CSettingRecordDlg::AddDevToDefaultScheme
  virtual void SelectDefaultScheme() {}                          // CSettingRecordDlg::SelectDefaultScheme
  virtual void MaintModifyDevName(const DevInfo& /*dev*/) {}     // CSettingMaintDlg::ModifyDevName
  // CTVWallManager::RemoveDecoder: non-zero when a TV-wall monitor uses the decoder.
  virtual int TVWallRemoveDecoder(const DevInfo& /*dev*/, int /*remove*/) { return 0; }
  // The page tab bar shows the preview page; the main window's automatic LAN add starts.
  virtual void ShowPreviewPage() {}
  // The operator's one-key add: after `delayMs` the main window searches,
  // with the ONVIF search too when `withOnvif`, adds what it found and says
  // what came of it.
  virtual void StartAutoAdd(UINT delayMs, bool withOnvif) = 0;

  // --- Relay servers (the relay platform's SDK): 0 for a refused login.
  virtual intptr_t RelkLogin(const char* /*ip*/, int /*port*/, const char* /*user*/, const char* /*digest*/) {
    return 0;
  }
  virtual int RelkInviteDeviceList(intptr_t /*login*/) { return 0; }
  virtual void RelkLoginOut(intptr_t /*login*/) {}

  // --- Cloud account requests (blocking HTTP exchanges; any thread).
  virtual int CloudPostPhonePv() { return -1; }
  virtual int CloudGetDevInfo(const char* /*host*/, int /*port*/, const char* /*devId*/, const char* /*user*/,
                              const char* /*password*/, char* /*reply*/, unsigned* /*size*/) {
    return -1;
  }
  virtual int CloudSetDevName(const char* /*devId*/, const char* /*utf8Name*/, const char* /*user*/,
                              const char* /*password*/) {
    return -1;
  }
};

// The installed host (a do-nothing one when none is installed).
IDevicesHost& DevicesHost();
// Installs a host (not owned); nullptr restores the do-nothing one.
void SetDevicesHost(IDevicesHost* host);
