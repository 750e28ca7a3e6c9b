#pragma once
// What the device management asks of the rest of the program: the main
// window's forwarding methods, the pages it reaches through them, the relay
// platform and the cloud account requests. The application installs one
// implementation at start (SetDevicesHost); every method is pure, so a host
// that forgets one does not build. Until one is installed, and in tests that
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
  virtual CMsgTarget* MainTarget() = 0;
  virtual std::string LocalMac() = 0;  // m_szLocalMac

  // --- Forwarding methods.
  virtual void RefreshDevStatus() = 0;
  virtual void RefreshDevTree() = 0;
  virtual void DispatchAlarm(DevInfo* dev, _DEV_ALARM_INFO* info) = 0;
  virtual void OnStopWatch(DevInfo* dev, BOOL refresh) = 0;
  virtual void ShowDevGroupInfo(const DevGroupInfo* group) = 0;
  virtual void ShowRecSchemeInfo(RecSchemeInfo* scheme) = 0;
  virtual void OnDevTreeSelDev(DevInfo* dev) = 0;
  virtual void OnDevTreeSelRemoteDev(_VSS_DEV_INFO* item) = 0;
  virtual void OnDropDevOnVideoWnd(QWidget* target, DevInfo* dev) = 0;
  virtual void OnDropDecoderOnTVWall(int x, int y, DevInfo* dev) = 0;
  virtual void OnDropCameraOnTVWall(int x, int y, DevInfo* dev) = 0;
  virtual void OnDropDevOnMap(int x, int y, DevInfo* dev) = 0;
  virtual void OpenWatchInCurWnd(DevInfo* dev) = 0;

  // --- Video managers: 0 the main one, 1.. those of the extension screens
  // (only while the extension screens are in use).
  virtual int VideoMgrCount() = 0;
  virtual int VideoMgrWndCount(int mgr) = 0;
  // CVideoManagerDlg::SetSpeakStatus: 0 when a window shows the device of the key.
  virtual int SetMgrSpeakStatus(int mgr, const char* key, int value) = 0;
  virtual bool MgrTalkActive(int mgr) = 0;
  // AddWatch with the window-range check and the layout stream rule on; -100
  // when the window number is past the manager's windows.
  virtual int AddWatch(int mgr, int wnd, DevInfo* dev) = 0;
  // Empties every window of the manager (platform streams with a 5 ms pause each).
  virtual void ClearAllWatches(int mgr) = 0;
  // The window number (0..63) of the manager whose window is `w` or w's
  // grandparent; -1 when none.
  virtual int FindVideoWnd(int mgr, QWidget* w) = 0;
  // Selects the window and closes what it shows.
  virtual void SelectAndClearWnd(int mgr, int wnd) = 0;
  // Closes the first window of the main manager showing this platform item
  // (same MAC and name); true when one was closed.
  virtual bool StopVssWatchOf(const _VSS_DEV_INFO& item) = 0;
  virtual void SetVssToExtScreen(int value) = 0;
  virtual void SetTalkButtonIdle() = 0;  // the video toolbar's talk button gets its idle face

  // --- Talk confirmations of the alarm-linkage and e-map video windows.
  enum TalkWindow { kTalkAlarmLink = 1, kTalkMapVideo = 2 };
  // The window exists and its video window asked for talk.
  virtual bool TalkRequested(TalkWindow window) = 0;
  virtual void SetTalkWindowStatus(TalkWindow window, const char* key, int value) = 0;
  // The message box of that window, or (mgr >= 0) of a video manager.
  virtual void ShowTalkWindowMessage(TalkWindow window, const QString& text) = 0;
  virtual void ShowMgrMessage(int mgr, const QString& text) = 0;

  // --- Pages.
  virtual void MaintDeleteDevice(const char* address) = 0;   // CSettingMaintDlg::DeleteDevice
  virtual void MapDelDev(const char* devName) = 0;           // CMapDlg::DelMapDev
  virtual void TVWallRemoveCamera(const char* devId) = 0;    // CTVWallManager::RemoveCamera
  virtual void DisplayVssInfo(const std::string& text) = 0;  // CSettingDevInfoDlg::DisplayVssInfo
  virtual void SetSearchDevInfo(DevInfo* dev) = 0;           // CSearchRecDlg::SetSearchDevInfo
  virtual bool RecSearchOnExtScreen() = 0;
  virtual bool ConfigOnExtScreen() = 0;  // m_nMonitor of the configuration manager
  // The e-map view: its maps (name and parent name) in list order, the
  // device placements (device name and map name), its current map.
  struct MapEntry {
    std::string name, parent;
  };
  virtual std::vector<MapEntry> MapList() = 0;
  virtual std::vector<std::pair<std::string, std::string>> MapPlacedDevices() = 0;
  virtual std::string CurrentMap() = 0;
  virtual void ShowMap(const std::string& name) = 0;  // CMapDlg::ShowMap

  // --- Relay platform.
  virtual void ReportDeviceState(const char* key, int channel, int state) = 0;
  virtual void NotifyUpdateDeviceList() = 0;
  virtual void InviteDeviceVideo(intptr_t loginId, const char* key, int stream, int channel) = 0;

  // --- What the device settings page reaches besides.
  virtual void SelectDevByName(const char* name) = 0;  // CLumoraDlg::SelectDevByName
  // The login box chose a login server (the protocol combo offers "NAT").
  virtual bool LoginThroughServer() = 0;
  // The record copy window `wnd` of the main video manager shows; null when
  // it shows none.
  virtual DevInfo* WndDevInfo(int wnd) = 0;
  // Opens the device again in window `wnd` of the main video manager after a
  // modification: CVideoManagerDlg::AddWatch (wnd, dev, 1, 0, 0, 1, 0, 1).
  virtual int ReopenWatch(int wnd, DevInfo* dev) = 0;
  // The record-strategy page: its default strategy exists and is ready.
  virtual bool DefaultSchemeReady() = 0;
  virtual void AddDevToDefaultScheme(const DevInfo& dev) = 0;  // CSettingRecordDlg::AddDevToDefaultScheme
  virtual void SelectDefaultScheme() = 0;                      // CSettingRecordDlg::SelectDefaultScheme
  virtual void MaintModifyDevName(const DevInfo& dev) = 0;     // CSettingMaintDlg::ModifyDevName
  // CTVWallManager::RemoveDecoder: non-zero when a TV-wall monitor uses the decoder.
  virtual int TVWallRemoveDecoder(const DevInfo& dev, int remove) = 0;
  // The page tab bar shows the preview page; the main window's automatic LAN add starts.
  virtual void ShowPreviewPage() = 0;
  // The operator's one-key add: after `delayMs` the main window searches,
  // with the ONVIF search too when `withOnvif`, adds what it found and says
  // what came of it.
  virtual void StartAutoAdd(UINT delayMs, bool withOnvif) = 0;

  // --- Relay servers (the relay platform's SDK): the login id, 0 when
  // refused or unanswered; `verdict` says which (RelkLoginVerdict).
  virtual intptr_t RelkLogin(const char* ip, int port, const char* user, const char* digest, int32_t* verdict) = 0;
  virtual int RelkInviteDeviceList(intptr_t login) = 0;
  virtual void RelkLoginOut(intptr_t login) = 0;

  // --- Cloud account requests (blocking HTTP exchanges; any thread).
  virtual int CloudPostPhonePv() = 0;
  virtual int CloudGetDevInfo(const char* host, int port, const char* devId, const char* user, const char* password,
                              char* reply, unsigned* size) = 0;
  virtual int CloudSetDevName(const char* devId, const char* utf8Name, const char* user, const char* password) = 0;
};

// The installed host (a do-nothing one when none is installed).
IDevicesHost& DevicesHost();
// Installs a host (not owned); nullptr restores the do-nothing one.
void SetDevicesHost(IDevicesHost* host);
