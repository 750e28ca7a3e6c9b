// The main window's timers: the deferred start-up rhythm, the blink timers
// and the periodic housekeeping.
#include <QProcess>
#include <QStringList>

#include <cstring>

#include <tinyxml.h>

#include "app/CLoginDlg.h"
#include "app/CLumoraDlg.h"
#include "app/CStartThread.h"
#include "app/StartupRules.h"
#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/WindowMessages.h"
#include "core/XmlConfig.h"
#include "haldenconfig/HaldenConfig.h"
#include "sys/NetScope.h"
#include "sys/TextCodec.h"
#include "ui/CGdipButton.h"
#include "ui/CResMsgDlg.h"

namespace {

// What the recording threads need to know of this window: the MAC text of
// the relay device keys and how the operator logged in.
RecordEnv RecordThreadsEnv(CLumoraDlg* dlg) {
  RecordEnv env;
  env.localMac = [dlg] { return std::string(dlg->m_szLocalMac); };
  env.loginServer = [] { return g_bLoginServer != 0; };
  env.tellOperator = [dlg](const QString& text) { dlg->QueueRecordNotice(text); };
  return env;
}

}  // namespace

void CLumoraDlg::OnTimer(UINT_PTR id) {
  switch (id) {
    case ID_TIMER_INIT_DEVTREE:
      KillTimer(id);
      CDevTree::GetInstance()->Init();
      // The tree in a turn of its own: with thousands of devices each of the
      // two holds the window a while, together they held it too long.
      SetTimer(ID_TIMER_SHOW_DEVTREE, 0);
      break;
    case ID_TIMER_SHOW_DEVTREE:
      KillTimer(id);
      m_pDeviceListDlg->OnBnClickedBtnOriginal();
      TellSharedDeviceNames();
      SetTimer(ID_TIMER_DEFERRED_START, 2000);
      break;
    case ID_TIMER_DEFERRED_START:
      KillTimer(id);
      m_pVideoManagerDlg->RecoverWatchStatus();
      if (g_nMonitorMode)
        for (ExtScreenInfo& ext : m_lstExtScreen)
          if (ext.pVideoMgr) ext.pVideoMgr->RecoverWatchStatus();
      m_pRecSchemeManager = new CRecSchemeManager(this, RecordThreadsEnv(this));
      m_pRecSchemeManager->StartThread();
      m_pRecFileManager = new CRecFileManager(this, RecordThreadsEnv(this));
      m_pRecFileManager->StartThread();
      SetTimer(ID_TIMER_ALARM_BLINK, 1000);
      break;
    case ID_TIMER_ALARM_BLINK: BlinkAlarmIcons(); break;
    case ID_TIMER_ALARM_BTN_BLINK:
      m_btnAlarm->SetCaptionColor(m_nAlarmBtnToggle == 1 ? RGB(255, 0, 0) : RGB(0, 0, 0));
      m_nAlarmBtnToggle = m_nAlarmBtnToggle == 1 ? 0 : 1;
      m_btnAlarm->update();
      break;
    case ID_TIMER_MARQUEE: OnMarqueeTimer(); break;
    case ID_TIMER_EXIT:
      KillTimer(id);
      ExitProgram();
      break;
    case ID_TIMER_VSS_LOGIN:
      KillTimer(id);
      if (m_pKavo2Login) {
        m_pKavo2Login->Stop();  // a running thread object is stopped before it is freed
        delete m_pKavo2Login;
      }
      m_pKavo2Login = new CKavo2Login;
      m_pKavo2Login->SetNotifyWnd(this);
      m_pKavo2Login->Start();
      break;
    case ID_TIMER_REINVITE_REMOTE:
      KillTimer(id);
      ReinviteRemoteVideos();
      break;
    case ID_TIMER_UDP_LOGIN:
      KillTimer(id);
      if (m_pUdpLogin) {
        m_pUdpLogin->StopThread();
        delete m_pUdpLogin;
      }
      StartUdpLogin();
      break;
    case ID_TIMER_START_WATCHDOG:
      KillTimer(id);
      if (!m_pStartThread) {
        WriteLog(6, "begin new thread to start watch.");
        m_pStartThread = new CStartThread(this);
        m_pStartThread->Start();
      }
      break;
    case ID_TIMER_AUTOADD:
      KillTimer(id);
      RunLanDiscovery();
      break;
    case ID_TIMER_PLAY_DEFAULT_GROUP:
      KillTimer(id);
      PlayDefaultGroup();
      break;
    case ID_TIMER_CONNECT_REPORT: QueueAgedConnectReports(); break;
    case ID_TIMER_ARP_FLUSH: {
      const std::vector<std::string> command = startup::ArpFlushCommand(kavo::MayAdministerNetwork(),
                                                                        kavo::NetScopeIsLoopback());
      if (command.empty()) break;
      QStringList args;
      for (size_t i = 1; i < command.size(); ++i) args << QString::fromStdString(command[i]);
      QProcess::startDetached(QString::fromStdString(command[0]), args);
      break;
    }
    default: break;
  }
}

// A blink lasts ten ticks and always ends in phase 0.
void CLumoraDlg::BlinkAlarmIcons() {
  const bool mapVisible = g_nCurPage == 5 || MapPageOnExtScreen();
  for (DevInfo& dev : g_lstDevInfo) {
    if (!dev.AlarmFlag) continue;
    if (dev.AlarmBlinkCount < 10) {
      dev.AlarmBlinkState = dev.AlarmBlinkState ? 0 : 1;
      m_pDeviceListDlg->SetDevIcon(dev.DevName, dev.AlarmBlinkState);
      if (mapVisible) m_pMapManagerDlg->SetMapDevAlarm(dev.DevName, dev.AlarmBlinkState);
      ++dev.AlarmBlinkCount;
    } else {
      dev.AlarmFlag = 0;
      dev.AlarmBlinkState = 0;
      m_pDeviceListDlg->SetDevIcon(dev.DevName, 0);
      if (mapVisible) m_pMapManagerDlg->SetMapDevAlarm(dev.DevName, 0);
      dev.AlarmBlinkCount = 0;
    }
  }
  BlinkPlatformAlarmIcons();
}

// A platform device's alarm blinks its tree item the same ten ticks.
void CLumoraDlg::BlinkPlatformAlarmIcons() {
  for (_VSS_NODE_INFO& server : g_lstVssNode) {
    if (!server.pDevList) continue;
    for (_VSS_DEV_INFO& entry : *server.pDevList) {
      if (!entry.nAlarmFlag) continue;
      const bool blinking = entry.nAlarmBlink >= 0 && entry.nAlarmBlink < 10;
      m_pDeviceListDlg->SetVssDevIcon(entry.item.szName, entry.item.szMac, blinking && entry.nAlarmBlink % 2 == 0);
      if (blinking) {
        ++entry.nAlarmBlink;
      } else {
        entry.nAlarmFlag = 0;
        entry.nAlarmBlink = 0;
      }
    }
  }
}

void CLumoraDlg::SetMaximized(BOOL bMax) {
  m_bMaximized = bMax ? 1 : 0;
  g_nMainWndHeight = bMax ? g_nScreenHeight : 768;
  const MainLayout l = Layout();
  if (bMax) setGeometry(0, 0, g_nScreenWidth, g_nScreenHeight);
  else setGeometry(x(), y(), 1024, 768);
  m_btnClose->setGeometry(l.btnClose);
  m_btnMax->setGeometry(l.btnMax);
  m_btnMin->setGeometry(l.btnMin);
  m_btnSetting->setGeometry(l.btnSetting);
  show();
  m_pPageDlg->ResizeBar(bMax);
  m_pVideoToolbarDlg->ResizeWindow(bMax);
  m_pCfgManagerDlg->ResizeDlg(bMax);
  m_pVideoManagerDlg->ResizeWindow(bMax);
  m_pSearchRecDlg->ResizeDlg(bMax);
  m_pSearchAlarmDlg->ResizeDlg(bMax);
  m_pTVWallManager->ResizeDlg(bMax);
  m_pMapManagerDlg->ResizeDlg(bMax);
  m_pAlarmListDlg->setGeometry(l.alarmList);
  if (m_btnPtz->isVisible()) PlaceLeftColumn();
  else m_pDeviceListDlg->setGeometry(l.DeviceListWithoutButtons());
  Halden_MoveWindow(bMax ? 0 : 1);
  update();
}

LRESULT CLumoraDlg::OnRefreshDevStatusMsg(WPARAM, LPARAM) {
  RefreshDevStatus();
  return 0;
}

void CLumoraDlg::QueueRecordNotice(const QString& text) {
  {
    std::lock_guard<std::mutex> lock(m_recordNoticeLock);
    m_recordNotices.push_back(text);
  }
  PostMessage(this, WM_RECORD_NOTICE, 0, 0);
}

LRESULT CLumoraDlg::OnRecordNoticeMsg(WPARAM, LPARAM) {
  std::vector<QString> notices;
  {
    std::lock_guard<std::mutex> lock(m_recordNoticeLock);
    notices.swap(m_recordNotices);
  }
  if (notices.empty()) return 0;
  for (const QString& text : notices) WriteLog(6, "CLumoraDlg: told the operator: %s", kavo::ToGbk(text).c_str());
  // The box lists each notice it is given while it shows, newest first:
  // what came together, and what came before the operator answered, reads
  // as one list.
  if (m_pResMsgDlg)
    for (const QString& text : notices) m_pResMsgDlg->ShowNotice(text);
  return 0;
}

LRESULT CLumoraDlg::OnRefreshDevTreeMsg(WPARAM, LPARAM) {
  RefreshDevTree();
  return 0;
}

// The entry travels as the message's owned payload; wParam says whether an
// unknown state (-1) may be replaced. A state found with one login is the
// state of the records holding that login: another entry of the same
// address may log in with another one.
LRESULT CLumoraDlg::OnOnvifDevStateMsg(WPARAM replaceUnknown, LPARAM payload) {
  auto* entry = MsgPayload<OnvifDevEntry>(payload);
  if (!entry) return -1;
  bool changed = false;
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (DevInfo& dev : g_lstDevInfo) {
      if (dev.OnvifDev != 1 || std::strcmp(dev.OnvifSerAddr, entry->addr) != 0) continue;
      const bool otherLogin = std::strcmp(dev.LoginName, entry->user) != 0 ||
                              std::strcmp(dev.LoginPsw, entry->password) != 0;
      if (entry->user[0] && otherLogin) continue;
      if (dev.Online != entry->state && (dev.Online != -1 || replaceUnknown == 1)) {
        dev.Online = entry->state;
        changed = true;
      }
    }
  }
  if (changed) RefreshDevStatus();
  return 0;
}
