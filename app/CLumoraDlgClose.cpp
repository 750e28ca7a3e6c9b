// The close flow: the close button stops the recording threads, 500 ms later
// the exit step ends the watchdog and posts WM_CLOSE, and WM_CLOSE releases
// the sessions, saves what the next start restores and destroys the panels.
#include <QCloseEvent>
#include <QThread>
#include <QTimer>

#include "app/CLoginDlg.h"
#include "app/CLumoraDlg.h"
#include "app/CStartThread.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/RecoverFile.h"
#include "core/Settings.h"
#include "core/WindowMessages.h"
#include "sys/PeerCall.h"
#include "ui/CGdipButton.h"
#include "ui/CResMsgDlg.h"

namespace {
constexpr int kAwaitRetryMs = 20;  // how often a close held by a wait looks again
}  // namespace

void CLumoraDlg::OnBnClickedBtnClose() {
  m_pAlarmListDlg->m_bAlarmLinkage = 0;
  m_pAlmActDlg->OnClose();
  m_pVideoToolbarDlg->ResetAlarmLinkButton();
  CloseBrowserMessageBoxes();
  m_bClosing = 1;

  if (g_nExitConfirm == 1) {
    CLoginDlg confirm(nullptr, TRUE, FALSE);
    if (confirm.RunModal() != CLoginDlg::IDOK) {
      m_bClosing = 0;
      return;
    }
  }
  // The scheduler's thread stops here; the object stays until the exit step
  // has stopped the recordings its switched-on strategies started. Each
  // stop returns once its thread has ended.
  if (m_pRecSchemeManager) {
    WriteLog(6, "CLumoraDlg::OnClose():Stop record thread.");
    m_pRecSchemeManager->StopThread();
  }
  if (m_pRecFileManager) {
    WriteLog(6, "CLumoraDlg::OnClose():Stop record file manager thread.");
    m_pRecFileManager->StopThread();
    delete m_pRecFileManager;
    m_pRecFileManager = nullptr;
  }
  // What is still due (the deferred start, the blinks, the relay and UDP
  // logins) would run into the teardown that the exit step begins.
  KillAllTimers();
  SetTimer(ID_TIMER_EXIT, 500);
}

void CLumoraDlg::CloseForSessionEnd() {
  if (m_bClosing) return;
  const int confirm = g_nExitConfirm;
  g_nExitConfirm = 0;
  OnBnClickedBtnClose();
  g_nExitConfirm = confirm;
}

void CLumoraDlg::ExitProgram() {
  for (RecSchemeInfo* scheme : g_lstRecSchemeInfo)
    if (scheme && scheme->OnOff == 1 && m_pRecSchemeManager)
      m_pRecSchemeManager->OnStopRecord(scheme, scheme->SchemeName, 0);
  delete m_pRecSchemeManager;
  m_pRecSchemeManager = nullptr;
  m_bAllRecording = 0;
  m_bExit = 1;
  WriteLog(1, "TerminProcessByName Watch.exe start...");
  CStartThread::EndWatchdog();
  WriteLog(1, "TerminProcessByName Watch.exe end...");
  QThread::msleep(200);
  m_bSingleInstanceMarker = false;
  PostMessage(this, WM_CLOSE);
}

// The window manager's close (and Alt+F4) only asks; the window closes when
// the exit step has run.
void CLumoraDlg::closeEvent(QCloseEvent* event) {
  if (m_bExit) event->accept();
  else event->ignore();
}

void CLumoraDlg::OnClose() {
  if (!m_bExit) return;
  EndOnvifAlarmSubscriptions();  // raises the stop: every exchange in flight ends now
  // The close came while a panel waits for a peer's answer (a relay server's
  // login on the device page): the answer returns into that panel, so the
  // panels go only once the wait, cut by the stop, has returned.
  if (kavo::AwaitingPeer()) {
    QTimer::singleShot(kAwaitRetryMs, this, [this] { OnClose(); });
    return;
  }
  SaveRemoteDevInfo();
  if (m_pSearchRecDlg) m_pSearchRecDlg->StopAllReplay();
  m_replayMgr.StopAll();
  m_searchWorker.Stop();
  m_pAlarmListDlg->StopSaver();  // writes the alarms still queued
  KillAllTimers();
  CloseAllRelaySessions();

  WriteLog(6, "CLumoraDlg::OnClose():save the surveillance status");
  m_pVideoManagerDlg->SaveWatchStatus();
  SaveRecoverInfo();
  m_pVideoManagerDlg->RemoveAllWatch();
  // Extension screens close their watches too, so no recording is left open.
  for (ExtScreenInfo& ext : m_lstExtScreen)
    if (ext.pVideoMgr) ext.pVideoMgr->RemoveAllWatch();

  for (const _VSS_NODE_INFO& node : g_lstVssNode) Relk_LoginOut(node.lLoginHandle);

  WriteLog(6, "CLumoraDlg::OnClose():Release all com control.");
  ReleaseDeviceControl();
  WriteLog(6, "CLumoraDlg::OnClose(): RTSP pull control stop all.");
  StopPullClient();
  // The worker threads walk the device list; they end before the stream
  // sessions they may reach are deleted.
  StopWorkerThreads();
  WriteLog(6, "CLumoraDlg::OnClose(): Delete pRtspEvent1 && pRtspEvent2");
  DeleteStreamSessions();
  Relk_StopRelk();
  if (g_nLoginType != 0 && m_pUdpLogin) {
    m_pUdpLogin->Logout();
    m_pUdpLogin->StopThread();
    delete m_pUdpLogin;
    m_pUdpLogin = nullptr;
  }
  if (m_pStartThread) {
    m_pStartThread->Stop();
    delete m_pStartThread;
    m_pStartThread = nullptr;
  }
  if (m_pKavo2Login) {
    m_pKavo2Login->Stop();
    delete m_pKavo2Login;
    m_pKavo2Login = nullptr;
  }
  DestroyActiveDlg();
  hide();
  if (m_fnOnClosed) m_fnOnClosed();
}

void CLumoraDlg::DestroyActiveDlg() {
  WriteLog(6, "CLumoraDlg::DestroyActiveDlg(): Begin destroy active dialog.");
  delete m_pPTZKeyboardCtrl;
  m_pPTZKeyboardCtrl = nullptr;
  auto destroy = [](auto*& panel) {
    delete panel;
    panel = nullptr;
  };
  destroy(m_pVideoManagerDlg);
  m_pActiveVideoMgr = nullptr;
  for (ExtScreenInfo& ext : m_lstExtScreen) destroy(ext.pVideoMgr);
  destroy(m_pPageDlg);
  destroy(m_pVideoToolbarDlg);
  destroy(m_pLogToolDlg);
  destroy(m_pDeviceListDlg);
  destroy(m_pPTZDlg);
  destroy(m_pAlarmListDlg);
  destroy(m_pSearchAlarmDlg);
  if (m_pSearchRecDlg) m_pSearchRecDlg->DestroyPlayers();
  destroy(m_pSearchRecDlg);
  destroy(m_pCfgManagerDlg);
  destroy(m_pResMsgDlg);
  destroy(m_pAlmActDlg);
  destroy(m_pTVWallManager);
  destroy(m_pMapManagerDlg);
  destroy(m_pDrawTVwallDlg);
  destroy(m_pSysSettingDlg);
  destroy(m_pAudioCodec);
  WriteLog(6, "CLumoraDlg::DestroyActiveDlg(): End destroy active dialog.");
}
