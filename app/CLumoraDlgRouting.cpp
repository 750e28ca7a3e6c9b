// How the main window routes input and the messages other threads post.
#include <QAbstractButton>
#include <QKeyEvent>

#include <cstring>

#include "app/CLoginDlg.h"
#include "app/CLumoraDlg.h"
#include "app/ScreenLockGate.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/WindowMessages.h"
#include "haldenconfig/HaldenConfig.h"
#include "live/DevAlarm.h"
#include "sys/StringTable.h"
#include "ui/CGdipButton.h"
#include "ui/CResMsgDlg.h"

// Filters key presses before widgets see them, keeps the screen lock's state and prompt in step,
// and hands posted messages to their handlers. The lock is read from the main video manager's
// m_bLocked; Escape on a locked screen and the lock gate's callback both end in AskUnlock, which
// undoes what OnScreenLocked set up. DllPreTranslateMessage has first refusal on every event, and
// only key presses are examined after it.
PreTranslateResult CLumoraDlg::PreTranslateMessage(QObject* receiver, QEvent* event) {
  if (DllPreTranslateMessage(receiver, event)) return PreTranslateResult::Swallow;
  if (event->type() != QEvent::KeyPress) return PreTranslateResult::Continue;
  auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // Only the window's own buttons would be pressed by them; text fields
      // and lists keep their keys.
      if (qobject_cast<QAbstractButton*>(receiver)) return PreTranslateResult::Swallow;
      break;
    case Qt::Key_Escape:
      if (IsScreenLocked()) {
        AskUnlock();
      } else {
        // Escape is swallowed below, so the video manager and a full-screen record search must be
        // told of it here.
        if (m_pVideoManagerDlg) m_pVideoManagerDlg->OnKeyMsg(key);
        if (m_pSearchRecDlg && m_pSearchRecDlg->m_bFullScreen) m_pSearchRecDlg->SwitchFullScreen();
      }
      return PreTranslateResult::Swallow;
    case Qt::Key_F4:
      // Only F4 with Alt held is swallowed; plain F4 goes on to its receiver.
      if (key->modifiers() & Qt::AltModifier) return PreTranslateResult::Swallow;
      break;
    case Qt::Key_F1:
      // The framework's help request.
      WinHelp();
      return PreTranslateResult::Swallow;
    default: break;
  }
  return PreTranslateResult::Continue;
}

// Without a main video manager the screen counts as unlocked; the extension screens' own flags are
// not consulted.
bool CLumoraDlg::IsScreenLocked() const { return m_pVideoManagerDlg && m_pVideoManagerDlg->m_bLocked; }

void CLumoraDlg::OnScreenLocked() {
  // An existing gate means the lock is already in place, so a repeated call changes nothing.
  if (m_pLockGate) return;
  m_pLockGate = std::make_unique<ScreenLockGate>([this] { AskUnlock(); });
  for (CGdipButton* b : {m_btnClose, m_btnMax, m_btnMin, m_btnSetting})
    if (b) b->setEnabled(false);
}

bool CLumoraDlg::AskUnlock() {
  if (m_bUnlockAsked) return false;  // the box is open already
  m_bUnlockAsked = true;
  CLoginDlg unlock(this, TRUE, TRUE);
  const bool ok = unlock.RunModal() == CLoginDlg::IDOK;
  // Cleared before the result is tested, so a cancelled prompt can be opened again.
  m_bUnlockAsked = false;
  // A refused unlock leaves the lock flags, the gate and the disabled buttons as they were.
  if (!ok) return false;
  if (m_pVideoManagerDlg) m_pVideoManagerDlg->m_bLocked = 0;
  for (ExtScreenInfo& screen : m_lstExtScreen)
    if (screen.pVideoMgr) screen.pVideoMgr->m_bLocked = 0;
  // OnScreenLocked returns early while this pointer is set, so it must be emptied for the next
  // lock to take effect.
  m_pLockGate.reset();
  for (CGdipButton* b : {m_btnClose, m_btnMax, m_btnMin, m_btnSetting})
    if (b) b->setEnabled(true);
  return true;
}

LRESULT CLumoraDlg::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DEV_ALARM: HandleDevAlarm(MsgPayload<DevAlarmMessage>(lParam)); return 0;
    case WM_TALK_PARAM_CHANGED: HandleTalkParamChanged(wParam); return 0;
    case WM_REFRESH_DEVSTATUS: return OnRefreshDevStatusMsg(wParam, lParam);
    case WM_RECORD_NOTICE: return OnRecordNoticeMsg(wParam, lParam);
    case WM_MANUAL_RECORD_ENDED: EndFailedManualRecords(); return 0;
    case WM_REFRESH_DEVTREE: return OnRefreshDevTreeMsg(wParam, lParam);
    case WM_ONVIF_DEVSTATE: return OnOnvifDevStateMsg(wParam, lParam);
    case WM_STARTTHREAD_EXIT: return OnStartThreadExit(wParam, lParam);
    case WM_CLOSE: OnClose(); return 0;
    case WM_UDPLOGIN_STATE: return OnUdpLoginState(wParam, lParam);
    case WM_UDPLOGIN_ALARM: return OnUdpLoginAlarm(wParam, lParam);
    default:
      // Relay messages are picked out first; whatever remains goes to OnDevStatusMessage, whose
      // result is returned.
      if (IsRelayMessage(msg)) return OnRelayMessage(msg, wParam, lParam);
      return OnDevStatusMessage(msg, wParam, lParam);
  }
}

// The first record in list order that matches the alarm's key gets the
// alarm; an unknown device still starts the alarm button's blink. The
// message layer frees the block when this returns.
void CLumoraDlg::HandleDevAlarm(DevAlarmMessage* alarm) {
  if (!alarm) return;
  if (DevInfo* dev = FindAlarmDevice(g_lstDevInfo, alarm->src)) {
    // One message can stand for several alarms: with nCount 3, one line is logged and the single
    // info block is dispatched once.
    if (alarm->nCount > 1)
      WriteLog(6, "CLumoraDlg::HandleDevAlarm(): %u alarms of code %d from DevName=%s came at once, the last shown",
               alarm->nCount, alarm->info.nAlarmType, dev->DevName);
    // During exit the alarm is not dispatched, though the blink timer below is still started.
    if (!m_bExit) DispatchAlarm(dev, &alarm->info);
  }
  SetTimer(ID_TIMER_ALARM_BTN_BLINK, 1000);
}

void CLumoraDlg::EndFailedManualRecords() {
  if (m_pVideoManagerDlg) m_pVideoManagerDlg->EndFailedManualRecords();
  for (ExtScreenInfo& ext : m_lstExtScreen)
    if (ext.pVideoMgr) ext.pVideoMgr->EndFailedManualRecords();
}

void CLumoraDlg::HandleTalkParamChanged(WPARAM streamId) {
  if (!m_pVideoManagerDlg || !m_pVideoManagerDlg->m_bTalkOn) return;
  for (DevInfo& dev : g_lstDevInfo) {
    // Either stream of a device may match: with ids 7 and 8, a message for 8 selects it.
    if (static_cast<WPARAM>(dev.StreamId1) != streamId && static_cast<WPARAM>(dev.StreamId2) != streamId) continue;
    // The notice appears only when OnStopSpeak returns 0; the search ends at the first matching
    // device either way.
    if (m_pVideoManagerDlg->OnStopSpeak(dev) == 0) m_pResMsgDlg->ShowMessage(LoadString(276), 2, 0);
    break;
  }
}
