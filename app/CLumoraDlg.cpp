/*
 * Builds the main window and takes it down again. The constructor sets only window attributes;
 * OnInitDialog does the real work, listing the screens, starting the worker threads, creating the
 * panels, then setting the timers and the relay hooks. The panels are created once and afterwards
 * shown, hidden or moved, with positions that come from Layout. The destructor detaches the relay
 * hooks first, then joins the workers, and only then deletes the objects that Qt does not own.
 */
#include "app/CLumoraDlg.h"
#include "playback/CPlayBackWindows.h"
#include "ptz/PtzCommands.h"

#include "app/ScreenLockGate.h"

#include <QGuiApplication>
#include <QNetworkInterface>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/CDevicesHost.h"
#include "app/CSplashDlg.h"
#include "app/CStartThread.h"
#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/OperatorNotices.h"
#include "core/RecoverFile.h"
#include "core/Settings.h"
#include "live/CVideoWnd.h"
#include "sdk/vistel/Vistel.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "sys/ThreadAltStack.h"
#include "ui/CGdiManger.h"
#include "ui/CGdipButton.h"
#include "ui/CResMsgDlg.h"

CLumoraDlg::CLumoraDlg(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName("CLumoraDlg");
  setAttribute(Qt::WA_DeleteOnClose, false);
}

CLumoraDlg::~CLumoraDlg() {
  Relk_SetMsgWnd(nullptr);  // no relay message is meant for a later window at this address
  // Both callbacks were registered with this window as their context, so they are cleared while
  // the window is still whole.
  Relk_SetGetUserIdCallback(nullptr, nullptr);
  Relk_SetForwardGuardCallback(nullptr, nullptr);
  // The join comes before the deletes below, while the members still exist for the thread bodies.
  // A std::thread member that is still joinable when it is destroyed ends the program.
  StopWorkerThreads();
  // Owned thread objects that a close flow did not get to.
  if (m_pRecSchemeManager) m_pRecSchemeManager->StopThread();
  // Deleting a null pointer does nothing, so only the StopThread call needs the check.
  delete m_pRecSchemeManager;
  if (m_pRecFileManager) m_pRecFileManager->StopThread();
  delete m_pRecFileManager;
  delete m_pKavo2Login;
  delete m_pUdpLogin;
  // The watchdog timer can still fire after the close: its short thread is
  // waited for, never left running while the program ends.
  if (m_pStartThread) m_pStartThread->Stop();
  delete m_pStartThread;
  // The globals are cleared only if they still belong to this window; a later window that has put
  // itself there keeps them.
  if (g_pMainDlg == this) {
    InstallDevicesHost(nullptr);
    g_pMainDlg = nullptr;
  }
}

// Computed afresh on each call, so a change of m_bMaximized shows in the next result without any
// cache to refresh.
MainLayout CLumoraDlg::Layout() const {
  return MainLayout::Compute(g_nScreenWidth, g_nScreenHeight, g_nMainWndHeight, m_bMaximized != 0);
}

// Runs once, after construction and before the application shows the window and enters its main
// loop. The order of the steps matters, as noted at each.
BOOL CLumoraDlg::OnInitDialog() {
  g_pMainDlg = this;
  InstallDevicesHost(this);
  setGeometry(0, 0, g_nScreenWidth, g_nScreenHeight);
  // GetLocalMac leaves the buffer untouched when it finds no address, so the zeroing makes that
  // case read as an empty string.
  std::memset(m_szLocalMac, 0, sizeof m_szLocalMac);
  GetLocalMac(m_szLocalMac);

  // Must come before CreateActiveDlg, which makes one video manager for each screen listed here.
  EnumerateScreens();
  StartWorkerThreads();
  LoadRecoverInfo();
  CreateActiveDlg();

  if (g_nKbSwitch) {
    m_pPTZKeyboardCtrl = NewKeyboardCtrl();
    WriteLog(6, "CLumoraDlg::OnInitDialog(): Begin init PTZ keyboard");
    m_pPTZKeyboardCtrl->StartHandleKCMsg();
    std::string params;
    m_pPTZKeyboardCtrl->GetKeyboardParams(params);
    m_pPTZKeyboardCtrl->SetKeyboardControlParams(params);
    WriteLog(6, "CLumoraDlg::OnInitDialog(): End init PTZ keyboard");
  }

  m_pVideoManagerDlg->show();
  setWindowTitle(kavo::FromGbk(g_strTitle));

  SetTimer(ID_TIMER_INIT_DEVTREE, 500);
  if (!g_strDispInfo.empty()) SetTimer(ID_TIMER_MARQUEE, 200);
  if (g_pSplashDlg) g_pSplashDlg->hide();

  SelectFirstPageByRights();

  // The relay hooks are set only after the panels exist, so a message that arrives at once finds
  // them built.
  Relk_SetMsgWnd(this);
  Relk_SetGetUserIdCallback(&CLumoraDlg::RelkGetUserIdCallback, this);
  Relk_SetForwardGuardCallback(&CLumoraDlg::RelkForwardGuardCallback, this);
  m_pKavo2Login = nullptr;
  m_pUdpLogin = nullptr;

  // The login type picks the timers. Type 0 gets the VSS login after 3000 ms and, with an empty
  // device list, the auto-add after 1500 ms; any other type gets the UDP login after 5000 ms
  // instead. The remaining timers do not depend on it.
  if (g_nLoginType == 0) SetTimer(ID_TIMER_VSS_LOGIN, 3000);
  SetTimer(ID_TIMER_REINVITE_REMOTE, 5000);
  if (g_nLoginType != 0) SetTimer(ID_TIMER_UDP_LOGIN, 5000);
  SetTimer(ID_TIMER_START_WATCHDOG, 5000);
  SetTimer(ID_TIMER_ARP_FLUSH, 60000);
  // Until this is set, CLumoraApp::ActivateMainWindow returns at once, so a second start cannot
  // bring a half-built window to the front.
  m_bSingleInstanceMarker = true;
  if (g_lstDevInfo.empty() && g_nLoginType == 0) SetTimer(ID_TIMER_AUTOADD, 1500);
  SetTimer(ID_TIMER_CONNECT_REPORT, 1000);
  ShowOperatorNotices();
  return TRUE;
}

// What the data start found and the operator must know (a configuration
// file set aside, passwords this machine cannot decrypt), in one box.
void CLumoraDlg::ShowOperatorNotices() {
  // The message box is made in CreateActiveDlg; the null check covers a call before that. Several
  // notices become lines of one text, so the operator answers a single box.
  const std::vector<QString> notices = kavo::TakeOperatorNotices();
  if (notices.empty() || !m_pResMsgDlg) return;
  QStringList lines;
  for (const QString& n : notices) lines << n;
  m_pResMsgDlg->ShowMessage(lines.join('\n'), CResMsgDlg::kTypeInfo, 0);
}

// The first right held wins, in the order written. Without the preview right but with both record
// and alarm, the record page opens. With none of the four, no page button is pressed and the live
// view shown by OnInitDialog stays.
void CLumoraDlg::SelectFirstPageByRights() {
  if (g_nRightSurPTZ) m_pPageDlg->OnBnClickedBtnPreview();
  else if (g_nRightRecord) m_pPageDlg->OnBnClickedBtnRecord();
  else if (g_nRightAlarm) m_pPageDlg->OnBnClickedBtnAlarm();
  else if (g_nRightUserManager) m_pPageDlg->OnBnClickedBtnConfig();
}

// Every screen but the primary one becomes an extension screen, in the
// order the system lists them.
void CLumoraDlg::EnumerateScreens() {
  QScreen* primary = QGuiApplication::primaryScreen();
  for (QScreen* screen : QGuiApplication::screens()) {
    std::string name = screen->name().toStdString(), model = screen->model().toStdString();
    WriteLog(6, "DirectXEnumCallback: %s, %s", name.c_str(), model.c_str());
    if (screen == primary) continue;
    QRect mon = screen->geometry(), work = screen->availableGeometry();
    // QRect's right() and bottom() name the last pixel inside, so 1 is added to log the edge just
    // past it: a screen 1920 wide at 0 has right() 1919 and is logged as 1920.
    WriteLog(6,
             "DirectXEnumCallback: work.left=%d, work.top=%d,work.right=%d, work.bottom=%d;  monitor.left=%d,"
             "monitor.top=%d, monitor.right=%d, monitor.bottom=%d, dwFlags=%d",
             work.left(), work.top(), work.right() + 1, work.bottom() + 1, mon.left(), mon.top(), mon.right() + 1,
             mon.bottom() + 1, 0);
    ExtScreenInfo info;
    info.rcMonitor = mon;
    info.rcWork = work;
    // The list is added to and never cleared here, so a second run would list each extension
    // screen twice.
    m_lstExtScreen.push_back(info);
  }
}

// The button is a child of this window, which deletes it. A tipString of 0 means no tip; the
// caller sets the place and connects the click.
CGdipButton* CLumoraDlg::MakeFrameButton(int id, int png, int tipString) {
  auto* button = new CGdipButton(this);
  kavo::SetDlgCtrlID(button, id);
  button->LoadImageRes(png, "PNG");
  if (tipString) button->SetTipText(LoadString(tipString));
  return button;
}

// Most panels start hidden and wait for a page or button to show them. Those made with this window
// as parent go with it.
void CLumoraDlg::CreateActiveDlg() {
  WriteLog(6, "CLumoraDlg::CreateActiveDlg():Begin create active dialog...");
  const MainLayout l = Layout();

  m_pSysSettingDlg = new CSysSettingDlg(this);
  m_pSysSettingDlg->hide();
  m_pAlmActDlg = new CAlmActDlg(this);  // its owner: kept above the main window
  m_pAlmActDlg->hide();

  m_btnClose = MakeFrameButton(1064, 150, 255);
  m_btnMax = MakeFrameButton(1484, 368, 1510);
  m_btnMin = MakeFrameButton(1253, 152, 256);
  m_btnSetting = MakeFrameButton(1254, 151, 257);
  m_btnClose->setGeometry(l.btnClose);
  m_btnMax->setGeometry(l.btnMax);
  m_btnMin->setGeometry(l.btnMin);
  m_btnSetting->setGeometry(l.btnSetting);
  QObject::connect(m_btnClose, &QAbstractButton::clicked, this, [this] { OnBnClickedBtnClose(); });
  QObject::connect(m_btnMin, &QAbstractButton::clicked, this, [this] { OnBnClickedBtnMin(); });
  QObject::connect(m_btnMax, &QAbstractButton::clicked, this, [this] { OnBnClickedBtnMax(); });
  QObject::connect(m_btnSetting, &QAbstractButton::clicked, this, [this] { OnBnClickedBtnSetting(); });

  m_pPageDlg = new CPageDlg(this);
  m_pPageDlg->setGeometry(l.pageBar);
  m_pVideoToolbarDlg = new CVideoToolbarDlg(this, 0);
  m_pVideoToolbarDlg->setGeometry(l.videoToolbar);
  m_pLogToolDlg = new CLogToolDlg(this);
  m_pLogToolDlg->setGeometry(l.logToolbar);
  m_pLogToolDlg->hide();
  m_pDeviceListDlg = new CDeviceListDlg(this);

  m_btnPtz = new CGdipButton(this);
  kavo::SetDlgCtrlID(m_btnPtz, 1061);
  m_btnPtz->LoadImageRes(161, "PNG");
  m_btnPtz->SetCaption(LoadString(250));
  QObject::connect(m_btnPtz, &QAbstractButton::clicked, this, [this] { OnBnClickedBtnPtz(); });
  m_pPTZDlg = new CPTZDlg(this);
  m_pPTZDlg->hide();
  m_btnAlarm = new CGdipButton(this);
  kavo::SetDlgCtrlID(m_btnAlarm, 1062);
  m_btnAlarm->LoadImageRes(162, "PNG");
  m_btnAlarm->SetCaption(LoadString(251));
  QObject::connect(m_btnAlarm, &QAbstractButton::clicked, this, [this] { OnBnClickedBtnAlarm(); });
  m_pAlarmListDlg = new CAlarmListDlg(this);
  m_pAlarmListDlg->setGeometry(l.alarmList);
  m_pAlarmListDlg->OnInitDialog();
  m_pAlarmListDlg->hide();
  // PlaceLeftColumn uses the device list and both buttons without a null check, so it can run only
  // once all three are made.
  PlaceLeftColumn();

  m_pCfgManagerDlg = new CCfgManagerDlg(l.configArea, this);
  m_pCfgManagerDlg->hide();
  const QRect rv = l.videoArea;
  // The manager takes edges, not a width and height, hence the added 1: an area 800 wide at 200
  // has right() 999 and is passed as 1000.
  m_pVideoManagerDlg = new CVideoManagerDlg(rv.left(), rv.top(), rv.right() + 1, rv.bottom() + 1, this, 0);
  m_pVideoManagerDlg->hide();
  m_pActiveVideoMgr = m_pVideoManagerDlg;
  int screenNo = 1;
  // The loop goes by reference so that pVideoMgr is stored in the list itself. These managers get
  // no parent, are numbered from 1, and are created even when g_nMonitorMode is 0, which only
  // keeps them hidden.
  for (ExtScreenInfo& ext : m_lstExtScreen) {
    const QRect& m = ext.rcMonitor;
    ext.pVideoMgr = new CVideoManagerDlg(m.left(), m.top(), m.right() + 1, m.bottom() + 1, nullptr, 1);
    ext.pVideoMgr->m_nMonitorNum = screenNo++;
    ext.pVideoMgr->setVisible(g_nMonitorMode != 0);
  }

  m_pResMsgDlg = new CResMsgDlg(this);
  m_pSearchAlarmDlg = new CSearchAlarmDlg(rv, this);
  m_pSearchAlarmDlg->hide();
  m_pSearchRecDlg = new CSearchRecDlg(rv, this);
  m_pSearchRecDlg->SetPlaybackWindows(new CPlayBackWindows(m_pSearchRecDlg));
  m_pSearchRecDlg->hide();
  m_pTVWallManager = new CTVWallManager(rv, this);
  m_pTVWallManager->hide();
  m_pMapManagerDlg = new CMapManagerDlg(rv, this);
  m_pMapManagerDlg->hide();
  // Built on the grid view of the TV wall manager, so it has to follow it.
  m_pDrawTVwallDlg = new CDrawTVwallDlg(m_pTVWallManager->GridView(), this);
  m_pDrawTVwallDlg->hide();
  WriteLog(6, "CLumoraDlg::CreateActiveDlg():End create active dialog...");
}

// Must run after each change of m_bAlarmListShown. The alarm list itself keeps the place it got at
// creation; only the device list and the two buttons move.
void CLumoraDlg::PlaceLeftColumn() {
  const MainLayout::LeftColumn c = Layout().LeftColumnFor(m_bAlarmListShown != 0);
  m_pDeviceListDlg->setGeometry(c.deviceList);
  m_btnPtz->setGeometry(c.btnPtz);
  m_btnAlarm->setGeometry(c.btnAlarm);
}

// Needs room for 50 bytes in out. Returns 0 with the address written, or -1 with out unchanged.
int CLumoraDlg::GetLocalMac(char* out) {
  // A second instance on one computer (a chain of relays tried on one
  // machine) names its devices by an address of its own, given as
  // KAVO_LOCAL_MAC in the form the peers see ("0A-1B-2C-3D-4E-5F").
  if (const char* own = std::getenv("KAVO_LOCAL_MAC")) {
    // Upper-casing comes before the match, so "0a-1b-2c-3d-4e-5f" is accepted. A value in another
    // form, such as one with colons, is passed over and the interfaces are searched instead.
    const QString text = QString::fromLatin1(own).toUpper();
    if (QRegularExpression("^[0-9A-F]{2}(-[0-9A-F]{2}){5}$").match(text).hasMatch()) {
      std::snprintf(out, 50, "%s", text.toLatin1().constData());
      return 0;
    }
  }
  // The first interface with a hardware address, in interface order.
  for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
    if (iface.flags() & QNetworkInterface::IsLoopBack) continue;
    QString mac = iface.hardwareAddress();
    if (mac.isEmpty() || mac == "00:00:00:00:00:00") continue;
    // Gives the same form as the override: "00:1a:2b:3c:4d:5e" becomes "00-1A-2B-3C-4D-5E".
    std::string text = mac.toUpper().replace(':', '-').toStdString();
    std::strncpy(out, text.c_str(), 49);
    // strncpy writes no terminator when the text fills its whole count, so the last byte is set by
    // hand.
    out[49] = '\0';
    return 0;
  }
  return -1;
}

void CLumoraDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  CGdiManger gdi;
  gdi.DrawImageFile(GetProgramPath() + "Images/Maindlgbk.png", rect(), &painter);
}

void CLumoraDlg::OnBnClickedBtnPtz() {
  if (!g_nRightPTZ) {
    m_pResMsgDlg->ShowMessage(LoadString(284), 2, 0);
    return;
  }
  // Where the presets come from depends on the selected window: an ONVIF device is asked directly,
  // another device through a PTZ command, and a window with no device through its platform stream.
  // With neither device nor stream, the panel stays closed.
  DevInfo* dev = GetSelWndDev();
  if (dev && dev->OnvifDev == 1) {
    m_pPTZDlg->RefreshOnvifPresets(*dev, true);
  } else if (dev) {
    m_pVideoManagerDlg->PtzAction(ptz::kPresetListRequest);
  } else if (!m_pVideoManagerDlg->IsSelWndVssOpen()) {
    m_pResMsgDlg->ShowMessage(LoadString(1497), 2, 0);
    return;
  } else if (CVideoWnd* wnd = m_pVideoManagerDlg->Wnd(m_pVideoManagerDlg->m_nSelWnd)) {
    // If Wnd gives null, no presets are requested but the panel still opens.
    wnd->InvitePlatformPresets();
  }
  m_pPTZDlg->ShowPanel();
}

void CLumoraDlg::OnBnClickedBtnAlarm() {
  if (m_bAlarmListShown) {
    m_pAlarmListDlg->hide();
    m_bAlarmListShown = 0;
  } else {
    // The PTZ panel gives way to the alarm list, and closing the list does not bring it back.
    m_pPTZDlg->hide();
    m_pAlarmListDlg->show();
    m_bAlarmListShown = 1;
  }
  PlaceLeftColumn();
}

void CLumoraDlg::StartWorkerThreads() {
  // Cleared before any thread starts, or a restart would find the flag still set from the last
  // stop. StopWorkerThreads must come before a second start, since assigning to a joinable
  // std::thread ends the program.
  m_bStopWorkers = false;
  // Each worker gets an alternate signal stack, so its stack overflow is reported too.
  auto worker = [this](void (CLumoraDlg::*body)()) {
    // The inner lambda copies this and body because it outlives the call that made it. The window
    // must outlive the thread, which the join in the destructor ensures.
    return std::thread([this, body] {
      kavo::InstallThreadAltStack();
      (this->*body)();
    });
  };
  m_connectReportThread = worker(&CLumoraDlg::ConnectReportThread);
  m_onvifStateThread = worker(&CLumoraDlg::OnvifStateThreadProc);
  m_onvifInfoThread = worker(&CLumoraDlg::OnvifInfoThread);
  m_vssReLoginThread = worker(&CLumoraDlg::VssReLoginThread);
}

void CLumoraDlg::StopWorkerThreads() {
  // The flag is raised before the first join, so all four can wind down together. Each join blocks
  // the caller until that body returns; a repeated call finds nothing joinable and passes straight
  // through.
  m_bStopWorkers = true;
  for (std::thread* t : {&m_connectReportThread, &m_onvifStateThread, &m_onvifInfoThread, &m_vssReLoginThread})
    if (t->joinable()) t->join();
}

LRESULT CLumoraDlg::OnStartThreadExit(WPARAM, LPARAM) {
  if (m_pStartThread) {
    m_pStartThread->Stop();
    delete m_pStartThread;
    // Set to null so that a repeated message, or the destructor, does not touch the deleted
    // object.
    m_pStartThread = nullptr;
  }
  return 0;
}
