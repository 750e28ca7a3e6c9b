#pragma once
// The main window: a full-screen, borderless window that owns every panel,
// places them from the screen size, runs the deferred start-up on numbered
// timers, routes the messages of worker threads and closes in order.
#include <QWidget>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "app/MainLayout.h"
#include "app/Panels.h"
#include "devices/OnvifDevEntry.h"
#include "core/Records.h"
#include "sdk/findra/IFindraCtrl.h"
#include "sys/MsgTarget.h"
#include "sys/PreTranslate.h"

class CGdipButton;
class CResMsgDlg;
class CStartThread;
class QKeyEvent;

// One non-primary screen and its own video manager.
struct ExtScreenInfo {
  DWORD dwFlags = 0;
  QRect rcMonitor;
  QRect rcWork;
  int nPage = 0;
  CVideoManagerDlg* pVideoMgr = nullptr;
};

// Main window timer ids.
enum : UINT_PTR {
  ID_TIMER_INIT_DEVTREE = 200,
  ID_TIMER_ALARM_BLINK = 400,
  ID_TIMER_ALARM_BTN_BLINK = 500,
  ID_TIMER_MARQUEE = 600,
  ID_TIMER_EXIT = 800,
  ID_TIMER_DEFERRED_START = 900,
  ID_TIMER_VSS_LOGIN = 1002,
  ID_TIMER_REINVITE_REMOTE = 1003,
  ID_TIMER_UDP_LOGIN = 1004,
  ID_TIMER_START_WATCHDOG = 1005,
  ID_TIMER_AUTOADD = 1006,
  ID_TIMER_PLAY_DEFAULT_GROUP = 1007,
  ID_TIMER_CONNECT_REPORT = 1010,
  ID_TIMER_ARP_FLUSH = 1100,
};

class CLumoraDlg : public QWidget, public CMsgTarget, public IPreTranslate {
 public:
  explicit CLumoraDlg(QWidget* parent = nullptr);
  ~CLumoraDlg() override;

  // Creates the panels and starts everything; the window is then shown.
  BOOL OnInitDialog();
  void CreateActiveDlg();
  void DestroyActiveDlg();

  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnTimer(UINT_PTR id) override;
  PreTranslateResult PreTranslateMessage(QObject* receiver, QEvent* event) override;

  void OnBnClickedBtnPtz();
  void OnBnClickedBtnAlarm();
  void OnBnClickedBtnClose();
  // The close stages without the exit password (the session is ending).
  void CloseForSessionEnd();
  void ExitProgram();
  void OnClose();
  void SetMaximized(BOOL bMax);

  LRESULT OnRefreshDevStatusMsg(WPARAM, LPARAM);
  LRESULT OnRefreshDevTreeMsg(WPARAM, LPARAM);
  LRESULT OnOnvifDevStateMsg(WPARAM replaceUnknown, LPARAM payload);
  LRESULT OnStartThreadExit(WPARAM, LPARAM);
  int GetOnvifPresets(DevInfo* dev, std::list<std::string>& presets);
  static int GetLocalMac(char* out);

  // Services of later subsystems that this window offers its panels.
  void DispatchAlarm(DevInfo* dev, _DEV_ALARM_INFO* info);
  void RefreshDevStatus();
  void RefreshDevTree();
  DevInfo* GetSelWndDev();
  void SaveRemoteDevInfo();
  void LoadRemoteDevInfo(const char* parentIp, int parentPort, const char* myIp, const char* mac,
                         const char* devName);
  void CloseAllRelaySessions();
  void RunLanDiscovery();
  void PlayDefaultGroup();
  void OnHelp();
  void QueueAgedConnectReports();
  void BlinkPlatformAlarmIcons();
  bool MapPageOnExtScreen() const;
  LRESULT OnPendingMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void CloseBrowserMessageBoxes();
  void EndOnvifAlarmSubscriptions();
  void ReleaseDeviceControl();
  void StopPullClient();
  void DeleteStreamSessions();

  // LAN discovery and automatic add (timers 1006 and 1007).
  int CollectSearchedDevs();
  int FindOtherSubnetDevs();
  int AddSearchedDevs();

  // Device status events, ONVIF monitoring and NVR talk of the device management.
  LRESULT OnDevStatusResponse(WPARAM id, LPARAM type);
  LRESULT OnDevConnectStatus(WPARAM code, LPARAM devId);
  LRESULT OnNvrChannelCount(WPARAM id, LPARAM text);
  LRESULT OnNvrChannelState(WPARAM id, LPARAM text);
  int DelNvrChannels(const DevInfo& nvr, int n);
  BOOL IsDevInfoExist(const DevInfo& dev);
  int RemoveOnvifMonitor(const char* addr);
  void DelDevById(const char* devId);
  void OnvifStateLoop();
  int OnNVRSpeakParam(long mirtelId, const char* text);
  int OnNVRSpeakMediaData(long mirtelId, const BYTE* data, long length);
  int ResetNVRSpeak(int on);

  // The worker threads of the window; each runs until the window stops it.
  void ConnectReportThread();
  void OnvifStateThreadProc();
  void OnvifInfoThread();
  void VssReLoginThread();

  // Runs when the close flow has finished (ends the program's main loop).
  std::function<void()> m_fnOnClosed;

  // Panels and state, named as the panels reach them.
  CPageDlg* m_pPageDlg = nullptr;
  CVideoToolbarDlg* m_pVideoToolbarDlg = nullptr;
  CDeviceListDlg* m_pDeviceListDlg = nullptr;
  CPTZDlg* m_pPTZDlg = nullptr;
  CAlarmListDlg* m_pAlarmListDlg = nullptr;
  CVideoManagerDlg* m_pVideoManagerDlg = nullptr;
  CVideoManagerDlg* m_pActiveVideoMgr = nullptr;
  CLogToolDlg* m_pLogToolDlg = nullptr;
  CCfgManagerDlg* m_pCfgManagerDlg = nullptr;
  CSearchAlarmDlg* m_pSearchAlarmDlg = nullptr;
  CSearchRecDlg* m_pSearchRecDlg = nullptr;
  CResMsgDlg* m_pResMsgDlg = nullptr;
  CAlmActDlg* m_pAlmActDlg = nullptr;
  CTVWallManager* m_pTVWallManager = nullptr;
  CDrawTVwallDlg* m_pDrawTVwallDlg = nullptr;
  CMapManagerDlg* m_pMapManagerDlg = nullptr;
  CSysSettingDlg* m_pSysSettingDlg = nullptr;
  CRecSchemeManager* m_pRecSchemeManager = nullptr;
  CRecFileManager* m_pRecFileManager = nullptr;
  CPTZKeyboardCtrl* m_pPTZKeyboardCtrl = nullptr;
  CKavo2Login* m_pKavo2Login = nullptr;
  CUdpLogin* m_pUdpLogin = nullptr;
  CStartThread* m_pStartThread = nullptr;
  CAudioCodec* m_pAudioCodec = nullptr;
  CRemoteReplayMgr m_replayMgr;
  std::list<ExtScreenInfo> m_lstExtScreen;
  char m_szLocalMac[260] = {};

  CGdipButton* m_btnClose = nullptr;
  CGdipButton* m_btnMax = nullptr;
  CGdipButton* m_btnMin = nullptr;
  CGdipButton* m_btnSetting = nullptr;
  CGdipButton* m_btnPtz = nullptr;
  CGdipButton* m_btnAlarm = nullptr;

  int m_bMaximized = 1;
  int m_bAlarmListShown = 0;
  std::atomic<int> m_bExit{0};
  int m_bClosing = 0;
  int m_bAllRecording = 0;
  int m_bIpModified = 0;
  std::unique_ptr<IFindraCtrl> m_pLanSearchCtrl;  // the LAN search of the automatic add
  std::list<DevInfo> m_lstLanSearchDev;
  std::list<DevInfo> m_lstOtherSubnetDev;
  bool m_bSingleInstanceMarker = false;  // a second start may bring this window forward

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  MainLayout Layout() const;
  void PlaceLeftColumn();
  void EnumerateScreens();
  void StartWorkerThreads();
  void StopWorkerThreads();
  void BlinkAlarmIcons();
  void ReinviteRemoteVideos();
  void HandleDevAlarm(DevAlarmMessage* alarm);
  void HandleTalkParamChanged(WPARAM streamId);
  void SelectFirstPageByRights();
  CGdipButton* MakeFrameButton(int id, int png, int tipString);

  int m_nAlarmBtnToggle = 1;
  std::atomic<bool> m_bStopWorkers{false};
  std::thread m_connectReportThread, m_onvifStateThread, m_onvifInfoThread, m_vssReLoginThread;
};
