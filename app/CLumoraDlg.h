#pragma once
// The main window: a full-screen, borderless window that owns every panel,
// places them from the screen size, runs the deferred start-up on numbered
// timers, routes the messages of worker threads and closes in order.
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/MainLayout.h"
#include "app/Panels.h"
#include "core/Records.h"
#include "devices/OnvifDevEntry.h"
#include "live/VssDevInfo.h"
#include "platform/CRemoteReplayMgr.h"
#include "platform/ServedRecords.h"
#include "platform/ServedSearchWorker.h"
#include "platform/VssLogins.h"
#include "sdk/findra/IFindraCtrl.h"
#include "sdk/relk/Relk.h"
#include "sys/MsgTarget.h"
#include "sys/PreTranslate.h"

class CGdipButton;
class ScreenLockGate;
class CMarquee;
class CResMsgDlg;
class CStartThread;
class QKeyEvent;
class QMenu;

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
  ID_TIMER_SHOW_DEVTREE = 201,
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
  // The screen lock: input stops at the gate and the frame buttons are off
  // until the unlock box (Esc) accepts the password.
  void OnScreenLocked();
  void ShowOperatorNotices();
  bool IsScreenLocked() const;
  // Runs the unlock box; true (and the lock is gone) when it accepted.
  bool AskUnlock();

  LRESULT OnRefreshDevStatusMsg(WPARAM, LPARAM);
  // What the recording threads tell the operator (a disk missing or full,
  // recording resumed): queued from their thread, shown in the message box.
  void QueueRecordNotice(const QString& text);
  LRESULT OnRecordNoticeMsg(WPARAM, LPARAM);
  LRESULT OnRefreshDevTreeMsg(WPARAM, LPARAM);
  LRESULT OnOnvifDevStateMsg(WPARAM replaceUnknown, LPARAM payload);
  LRESULT OnStartThreadExit(WPARAM, LPARAM);
  static int GetLocalMac(char* out);

  // Page switches: the tab bar calls the six pages, the configuration
  // button bar the five configuration sub-pages.
  void ShowPreviewPage();
  void ShowRecordPage();
  void ShowAlarmPage();
  void ShowConfigPage();
  void ShowTVWallPage();
  void ShowEMapPage();
  void ShowCfgDevicePage();
  void ShowCfgUserPage();
  void ShowCfgRecordPage();
  void ShowCfgRemoteCfgPage();
  void ShowCfgRemoteMaintPage();
  // Movable pages 1..5 (numbered as g_nCurPage): on an extension screen, and which.
  bool PageOnExtScreen(int page) const;
  int PageMonitor(int page) const;

  // Forwarding methods: the panels reach each other only through these.
  void RefreshUserTree();
  void RefreshRoleTree();
  void ShowUserInfo(const UserInfo* user);
  void ShowUserGroupInfo(const UserGroupInfo* group);
  void ShowRoleInfo(const RoleInfo* role);
  // Any thread; off the user-interface thread it posts WM_REFRESH_DEVSTATUS.
  void RefreshDevStatus();
  void RefreshDevTree();
  void ShowRecSchemeTree();
  void ShowDevGroupInfo(const DevGroupInfo* group);
  void ShowRecSchemeInfo(RecSchemeInfo* scheme);
  void OnDevTreeSelDev(DevInfo* dev);
  void OnDevTreeSelRemoteDev(_VSS_DEV_INFO* item);
  void SelectDevByName(const std::string& name);
  void SelectDevTreeItem(const DevInfo* dev);
  void SelectGroupTreeItem(const _VSS_DEV_INFO* item);
  void OnDropDevOnVideoWnd(QWidget* target, DevInfo* dev);
  void OpenWatchInCurWnd(DevInfo* dev);
  void OnStopWatch(DevInfo* dev, BOOL bRefresh);
  void OnDropDecoderOnTVWall(int x, int y, DevInfo* dev);
  void OnDropCameraOnTVWall(int x, int y, DevInfo* dev);
  void OnDropDevOnMap(int x, int y, DevInfo* dev);
  // The returned record stays valid: only this thread removes records.
  int FindDevByName(const char* name, DevInfo** out);
  int GetSelWndDev(DevInfo** out);
  DevInfo* GetSelWndDev();
  void SendPtzCmd(const char* cmd);
  int GetSelWndPtzAddr();
  void SendKeyboardPtzData(const char* text);
  // A keyboard reader whose commands go to SendKeyboardPtzData.
  CPTZKeyboardCtrl* NewKeyboardCtrl();
  void DispatchAlarm(DevInfo* dev, _DEV_ALARM_INFO* info);
  void UpdateFullDisplayAll();
  void SetZoomModeAll(int mode);
  void ShowTVWallLayoutDlg();

  // The frame: buttons, settings menu and its commands, marquee, record
  // all, sound-wide operations and the extension-screen moves.
  void OnBnClickedBtnMax();
  void OnBnClickedBtnMin();
  void OnBnClickedBtnSetting();
  // The first popup of menu 210, owned by the caller.
  static QMenu* LoadSettingsMenu(QWidget* owner);
  void OnInitMenuPopup(QMenu* menu);
  // A menu command of the main window or of a child that routes it here.
  void OnCommand(UINT id);
  void OnAutoLogin();
  void OnBootAutoRun();
  void OnSysConfig();
  void OnAbout();
  void WinHelp();
  void OnMoveToScreen1();
  void OnMoveToScreen2();
  void OnMoveToScreen3();
  int CheckTalkBusy();
  int CloseAllSound();
  void OnDefaultRec();
  void SetMarqueeText(const QString& text);
  void RedrawMarquee();
  void OnMarqueeTimer();
  void MovePageToScreen(int screen);
  void RestorePageFromScreen(int page);
  // The extension screens follow g_nMonitorMode: on, each shows its video
  // manager; off, each manager is hidden and emptied and a page moved onto
  // the screen comes back.
  void ApplyMonitorMode();
  void ShowScreenVideoMgr(int screen);
  // How the manual is opened (the desktop's opener unless a test replaces
  // it); true when it was. Returns the previous opener.
  using ManualOpener = std::function<bool(const std::string& path)>;
  static ManualOpener SetManualOpener(ManualOpener opener);
  // The manual's candidate files for a language, in the order they are tried.
  static std::vector<std::string> ManualFiles(int language);

  // Services of later subsystems that this window offers its panels.
  void SaveRemoteDevInfo();
  void LoadRemoteDevInfo(const char* parentIp, int parentPort, const char* myIp, const char* mac, const char* devName);
  void CloseAllRelaySessions();
  void RunLanDiscovery();
  void PlayDefaultGroup();
  void OnHelp();
  void QueueAgedConnectReports();
  void BlinkPlatformAlarmIcons();
  bool MapPageOnExtScreen() const;

  // The relay platform (CLumoraDlgRelay.cpp).
  static bool IsRelayMessage(UINT msg);
  LRESULT OnRelayMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnRelkCheckUser(const char* user, const char* password);
  // Peers refused because a server this client is logged into serves a
  // chain: logged and shown on the forwarding page once until one is let in.
  void ShowChainRefusal(const _VSS_NODE_INFO* server);
  bool m_bChainRefusalShown = false;
  // A server refused this client's login for the chain behind it.
  LRESULT OnRelkLoginRefused(const char* ip, int port);
  LRESULT OnRelkReqDeviceList(LPARAM requestId);
  LRESULT OnRelkReqDeviceVideo(_RELK_VIDEO_REQ* request, LPARAM requestId);
  int StartRelayStream(DevInfo* dev, const _RELK_VIDEO_REQ& request, LPARAM requestId);
  LRESULT OnRelkReqCloseVideo(_RELK_KEY_REQ* request, int link);
  LRESULT OnVssLoginOk(_VSS_NODE_INFO* node, LPARAM done);
  LRESULT OnVssLoginFailed(_VSS_NODE_INFO* node);
  LRESULT OnRelkRspDeviceList(_RELK_DEVLIST_RSP* list, intptr_t login);
  void NotifyPeersOfListChange();
  // `refusal` is the server's reason when it refused the video (RelkVideoRefusal), else 0.
  LRESULT OnRelkRspDeviceVideo(_RELK_VIDEO_RSP* answer, LPARAM refusal = 0);
  static constexpr UINT kVideoLimitText = 1910;  // a remote video refused for the server's limit
  void TellVideoLimit(const _VSS_NODE_INFO& server, const _VSS_DEV_INFO& entry);
  LRESULT OnRelkVideoEnded(_RELK_VIDEO_END* notice);
  // The main screen's video manager and each extension screen's.
  std::vector<CVideoManagerDlg*> VideoManagers() const;
  LRESULT OnRelkLoginLost(intptr_t login);
  LRESULT OnRelkDeviceState(_RELK_KEY_REQ* block, int state);
  LRESULT OnRelkAlarmInfo(_RELK_KEY_REQ* key, _DEV_ALARM_INFO* info);
  LRESULT OnRelkRspPresetList(_RELK_PRESET_BLOCK* answer);
  // PTZ served to relay peers (CLumoraDlgServing.cpp).
  DevInfo* FindPeerCommandDevice(const char* key, int channel);
  LRESULT OnRelkReqPtzDirection(_RELK_PTZ_REQ* request);
  LRESULT OnRelkReqPresetList(_RELK_KEY_REQ* request);
  LRESULT OnRelkReqPtzPreset(_RELK_PRESET_BLOCK* request);
  LRESULT OnRelkReqPtzAdvance(_RELK_PTZ_REQ* request);
  void MakeImageCmdXml(DevInfo* dev, int code);
  // Local recordings served to relay peers (CLumoraDlgServing.cpp).
  static bool IsServingMessage(UINT msg);
  LRESULT OnServingMessage(UINT msg, WPARAM wParam, LPARAM lParam);  // -1: not one
  LRESULT OnRelkReqReplaySearch(_RELK_SEARCH_REQ* request, LPARAM requestId);
  bool SearchDevRecFile(const _RELK_SEARCH_REQ& request, LPARAM requestId,
                        const kavo::serving::SearchCriteria& criteria);
  LRESULT OnRelkReqReplaySearchByDate(_RELK_DATE_SEARCH_REQ* request, LPARAM requestId);
  LRESULT OnRelkReqReplayStart(_RELK_FILE_REQ* request, LPARAM sessionId);
  LRESULT OnRelkReqDloadStart(_RELK_FILE_REQ* request, LPARAM sessionId);
  LRESULT OnRelkReqReplayStartByDate(_RELK_DATE_REQ* request, LPARAM sessionId);
  LRESULT OnRelkReplayRequest(UINT msg, _RELK_REPLAY_CTRL* request, LPARAM sessionId);
  LRESULT OnRelkDayReplayRequest(UINT msg, _RELK_DATE_CTRL* request, LPARAM sessionId);
  void StopKavo2Watch(_VSS_DEV_INFO& entry);
  void ShowDevPageMessage(const QString& text);
  // The frames of a remote stream, on an SDK thread, into the stream's player.
  // The relay SDK's routing of a peer's request for another client's device
  // (SDK threads): the login of the first server that lists that client's
  // devices as its own, or 0; and whether a request may go on over a login.
  static intptr_t RelkGetUserIdCallback(const char* key, int stream, int channel, void* user);
  static int RelkForwardGuardCallback(intptr_t login, void* user);
  static int RelkRealData(int stream, int channel, int word3, int media, const BYTE* data, int length,
                          const _FRAME_INFO* info, void* user);
  // How often the re-login thread tries the servers that wait (tests shorten it).
  static inline int s_vssReLoginPeriodMs = 60000;
  int m_bVssToExtScreen = 0;
  void CloseBrowserMessageBoxes();
  void EndOnvifAlarmSubscriptions();
  void ReleaseDeviceControl();
  void StopPullClient();
  void DeleteStreamSessions();

  // LAN discovery and automatic add (timers 1006 and 1007).
  int CollectSearchedDevs();
  // The found devices of this subnet into `here`, the others into m_lstOtherSubnetDev.
  void SplitSearchedDevs(DevInfoList& here);
  // Adds those of `found` whose factory login the device takes; one line
  // per device in `outcomes` names what came of it, and the devices that
  // refused it or did not answer are named in `loginFailed` too.
  int AddSearchedDevs(const DevInfoList& found, QStringList* outcomes, QStringList* loginFailed);
  void AddSearchedOnvifCameras(const std::vector<std::string>& urls, QStringList* outcomes);
  void TellAutoAddOutcome(size_t recordsBefore, bool found, const QStringList& outcomes);
  // The first start's add says nothing unless found devices were left out
  // for their login: then once, naming them and the way to add them.
  void TellLoginFailures(const QStringList& loginFailed);

  // Device status events, ONVIF monitoring and NVR talk of the device management.
  LRESULT OnDevStatusMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnDevStatusResponse(WPARAM id, LPARAM type);
  LRESULT OnDevConnectStatus(WPARAM code, LPARAM devId);
  LRESULT OnNvrChannelCount(WPARAM id, LPARAM text);
  LRESULT OnNvrChannelState(WPARAM id, LPARAM text);
  int DelNvrChannels(const DevInfo& nvr, int n);
  BOOL IsDevInfoExist(const DevInfo& dev);
  int RemoveOnvifMonitor(const char* addr);
  void DelDevById(const char* devId);

  // The cloud login's alarm server (CLumoraDlgCloud.cpp).
  void StartUdpLogin();
  LRESULT OnUdpLoginState(WPARAM state, LPARAM serial);
  LRESULT OnUdpLoginAlarm(WPARAM kind, LPARAM notify);
  void AddNotifiedDevices(const char* devId);
  void ChangeNotifiedDevice(const char* devId, const std::string& text);
  void SetNotifiedDevOnline(const char* devId, int online);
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
  std::mutex m_recordNoticeLock;
  std::vector<QString> m_recordNotices;     // m_recordNoticeLock
  std::set<std::string> m_toldSharedNames;  // device names several devices share, told once each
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
  kavo::serving::ServedSearchWorker m_searchWorker;  // peers' local record searches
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
  int m_bAutoAddAsked = 0;                        // the operator's one-key add: the outcome is told
  int m_bAutoAddOnvif = 0;                        // the automatic add runs the ONVIF search too
  std::unique_ptr<IFindraCtrl> m_pLanSearchCtrl;  // the LAN search of the automatic add
  DevInfoList m_lstLanSearchDev;
  DevInfoList m_lstOtherSubnetDev;
  int m_bMinimized = 0;
  int m_bPageOnExtScreen = 0;  // a page was last moved onto an extension screen
  int m_bMarqueeRedraw = 0;
  int m_nMarqueeX = 0;  // right edge of the marquee text
  CMarquee* m_pMarquee = nullptr;
  int m_nPageStripRepaints = 0;          // repaints of the strip above the panels asked by page switches
  bool m_bSingleInstanceMarker = false;  // a second start may bring this window forward
  std::unique_ptr<ScreenLockGate> m_pLockGate;
  bool m_bUnlockAsked = false;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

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
  void EndFailedManualRecords();
  // Tells the operator, once a name, of device names that several devices
  // share (a list loaded that way: the adding and renaming refuse them).
  void TellSharedDeviceNames();
  void SelectFirstPageByRights();
  CGdipButton* MakeFrameButton(int id, int png, int tipString);
  // Page switching.
  bool EnterPage(int page);
  void InvalidatePageStrip();
  void HideMovablePagesExcept(int page);
  void HideCommonPanels(int page);
  void ShowPreviewLeftColumn();
  void ShowOtherLeftColumn(bool mapList);
  void SetToolbar(BOOL playback, BOOL layoutButtons);
  QRect PageAreaFromScreen() const;
  QRect PageAreaFromClient() const;
  QRect CfgAreaFromScreen() const;
  void PlaceCfgManager(const QRect& area);
  friend class CPtzHost;  // the PTZ panel steers the active manager's selected window
  CVideoManagerDlg* SelWndManager() const;
  // Extension screens.
  ExtScreenInfo* ExtScreen(int screen);
  int PageOfRClickTab() const;
  void MakePagePopup(QWidget* page, const QRect& rect);
  void MakePageChild(QWidget* page);
  void ArriveOnScreen(int page, int screen, bool fromVideoMgr);

  QPoint m_ptDragOffset;
  bool m_bDragging = false;

  int m_nAlarmBtnToggle = 1;
  std::atomic<bool> m_bStopWorkers{false};
  std::thread m_connectReportThread, m_onvifStateThread, m_onvifInfoThread, m_vssReLoginThread;
};
