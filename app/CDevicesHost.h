/*
 * Forms the bridge from the device management to the main window. InstallDevicesHost creates a
 * CDevicesHost for the window and registers it behind IDevicesHost, so callers can work without
 * the window's own type. The object keeps no state besides the window pointer: each answer is read
 * from the panels at the time of the call. Grids are addressed by a manager number and a window
 * number within that grid.
 */
#pragma once
// The main window as the device management sees it: every call of the
// device code on the rest of the program goes through here to the main
// window's panels and forwarding methods.
#include "devices/IDevicesHost.h"

class CLumoraDlg;
class CVideoManagerDlg;

// Installs the hosts through which the device management, the live-video
// components and the configuration pages reach `dlg` (null uninstalls them).
void InstallDevicesHost(CLumoraDlg* dlg);

class CDevicesHost : public IDevicesHost {
 public:
  explicit CDevicesHost(CLumoraDlg* dlg) : m_dlg(dlg) {}

  CMsgTarget* MainTarget() override;
  std::string LocalMac() override;
  void RefreshDevStatus() override;
  void RefreshDevTree() override;
  void DispatchAlarm(DevInfo* dev, _DEV_ALARM_INFO* info) override;
  void OnStopWatch(DevInfo* dev, BOOL refresh) override;
  void ShowDevGroupInfo(const DevGroupInfo* group) override;
  void ShowRecSchemeInfo(RecSchemeInfo* scheme) override;
  void OnDevTreeSelDev(DevInfo* dev) override;
  void OnDevTreeSelRemoteDev(_VSS_DEV_INFO* item) override;
  void OnDropDevOnVideoWnd(QWidget* target, DevInfo* dev) override;
  void OnDropDecoderOnTVWall(int x, int y, DevInfo* dev) override;
  void OnDropCameraOnTVWall(int x, int y, DevInfo* dev) override;
  void OnDropDevOnMap(int x, int y, DevInfo* dev) override;
  void OpenWatchInCurWnd(DevInfo* dev) override;
  // Valid mgr values run from 0 to VideoMgrCount() - 1. The count depends on the monitor mode and
  // the screen list, so do not keep a number across a change of either.
  int VideoMgrCount() override;
  int VideoMgrWndCount(int mgr) override;
  bool MgrTalkActive(int mgr) override;
  int SetMgrSpeakStatus(int mgr, const char* key, int value) override;
  int AddWatch(int mgr, int wnd, DevInfo* dev) override;
  // Gives -1 for a null widget, a missing manager or a widget that belongs to no window of the
  // grid.
  int FindVideoWnd(int mgr, QWidget* w) override;
  void SelectAndClearWnd(int mgr, int wnd) override;
  void ClearAllWatches(int mgr) override;
  // True when a window was showing the item and has been stopped.
  bool StopVssWatchOf(const _VSS_DEV_INFO& item) override;
  void SetVssToExtScreen(int value) override;
  void SetTalkButtonIdle() override;
  void ShowMgrMessage(int mgr, const QString& text) override;
  void MaintDeleteDevice(const char* address) override;
  void MapDelDev(const char* devName) override;
  void TVWallRemoveCamera(const char* devId) override;
  void DisplayVssInfo(const std::string& text) override;
  void SetSearchDevInfo(DevInfo* dev) override;
  bool RecSearchOnExtScreen() override;
  bool ConfigOnExtScreen() override;
  int TVWallRemoveDecoder(const DevInfo& dev, int remove) override;
  std::vector<MapEntry> MapList() override;
  std::vector<std::pair<std::string, std::string>> MapPlacedDevices() override;
  std::string CurrentMap() override;
  void ShowMap(const std::string& name) override;
  void ReportDeviceState(const char* key, int channel, int state) override;
  void NotifyUpdateDeviceList() override;
  void InviteDeviceVideo(intptr_t loginId, const char* key, int stream, int channel) override;
  void SelectDevByName(const char* name) override;
  bool LoginThroughServer() override;
  DevInfo* WndDevInfo(int wnd) override;
  int ReopenWatch(int wnd, DevInfo* dev) override;
  bool DefaultSchemeReady() override;
  void AddDevToDefaultScheme(const DevInfo& dev) override;
  void SelectDefaultScheme() override;
  void MaintModifyDevName(const DevInfo& dev) override;
  void ShowPreviewPage() override;
  void StartAutoAdd(UINT delayMs, bool withOnvif) override;
  // The result is the login value that the other relay calls take. verdict goes straight to the
  // SDK call and must stay valid until this method returns.
  intptr_t RelkLogin(const char* ip, int port, const char* user, const char* digest, int32_t* verdict) override;
  int RelkInviteDeviceList(intptr_t login) override;
  void RelkLoginOut(intptr_t login) override;
  int CloudPostPhonePv() override;
  // The talk methods address windows outside the numbered grids, which is why they take a
  // TalkWindow instead of a manager number.
  bool TalkRequested(TalkWindow window) override;
  void SetTalkWindowStatus(TalkWindow window, const char* key, int value) override;
  void ShowTalkWindowMessage(TalkWindow window, const QString& text) override;
  int CloudSetDevName(const char* devId, const char* utf8Name, const char* user, const char* password) override;
  int CloudGetDevInfo(const char* host, int port, const char* devId, const char* user, const char* password,
                      char* reply, unsigned* size) override;

 private:
  // Null for a number without a grid, so test the result before using it.
  CVideoManagerDlg* Mgr(int mgr);
  // Not owned and used without a null test, so the window must live as long as this host is
  // installed.
  CLumoraDlg* m_dlg;
};
