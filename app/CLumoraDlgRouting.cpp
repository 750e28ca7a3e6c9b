// How the main window routes input and the messages other threads post.
#include <QKeyEvent>

#include <cstring>

#include "app/CLoginDlg.h"
#include "app/CLumoraDlg.h"
#include "ui/CResMsgDlg.h"
#include "core/GlobalLists.h"
#include "core/WindowMessages.h"
#include "sys/StringTable.h"

PreTranslateResult CLumoraDlg::PreTranslateMessage(QObject* receiver, QEvent* event) {
  if (DllPreTranslateMessage(receiver, event)) return PreTranslateResult::Swallow;
  if (event->type() != QEvent::KeyPress) return PreTranslateResult::Continue;
  auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      return PreTranslateResult::Swallow;
    case Qt::Key_Escape:
      if (m_pVideoManagerDlg && m_pVideoManagerDlg->m_bLocked) {
        CLoginDlg unlock(this, TRUE, TRUE);
        if (unlock.RunModal() == CLoginDlg::IDOK) m_pVideoManagerDlg->m_bLocked = 0;
      } else {
        if (m_pVideoManagerDlg) m_pVideoManagerDlg->OnKeyMsg(key);
        if (m_pSearchRecDlg && m_pSearchRecDlg->m_bFullScreen) m_pSearchRecDlg->SwitchFullScreen();
      }
      return PreTranslateResult::Swallow;
    case Qt::Key_F4:
      if (key->modifiers() & Qt::AltModifier) return PreTranslateResult::Swallow;
      break;
    case Qt::Key_F1:
      // The framework's help request.
      WinHelp();
      return PreTranslateResult::Swallow;
    default:
      break;
  }
  return PreTranslateResult::Continue;
}

LRESULT CLumoraDlg::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DEV_ALARM:
      HandleDevAlarm(MsgPayload<DevAlarmMessage>(lParam));
      return 0;
    case WM_TALK_PARAM_CHANGED:
      HandleTalkParamChanged(wParam);
      return 0;
    case WM_REFRESH_DEVSTATUS:
      return OnRefreshDevStatusMsg(wParam, lParam);
    case WM_REFRESH_DEVTREE:
      return OnRefreshDevTreeMsg(wParam, lParam);
    case WM_ONVIF_DEVSTATE:
      return OnOnvifDevStateMsg(wParam, lParam);
    case WM_STARTTHREAD_EXIT:
      return OnStartThreadExit(wParam, lParam);
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_UDPLOGIN_STATE:
      return OnUdpLoginState(wParam, lParam);
    case WM_UDPLOGIN_ALARM:
      return OnUdpLoginAlarm(wParam, lParam);
    default:
      if (IsRelayMessage(msg)) return OnRelayMessage(msg, wParam, lParam);
      return OnPendingMessage(msg, wParam, lParam);
  }
}

// The first record in list order that matches the alarm's key gets the
// alarm; an unknown device still starts the alarm button's blink. The
// message layer frees the block when this returns.
void CLumoraDlg::HandleDevAlarm(DevAlarmMessage* alarm) {
  if (!alarm) return;
  const _DEV_ALARM_SRC& src = alarm->src;
  for (DevInfo& dev : g_lstDevInfo) {
    bool match = false;
    switch (src.nKind) {
      case _DEV_ALARM_SRC::byMirtelId: match = dev.MirtelId == src.nMirtelId; break;
      case _DEV_ALARM_SRC::byDevId: match = std::strncmp(dev.DevId, src.szDevId, sizeof src.szDevId) == 0; break;
      case _DEV_ALARM_SRC::byOnvifAddress:
        match = dev.OnvifDev == 1 && std::strncmp(dev.IPAddr, src.szIPAddr, sizeof src.szIPAddr) == 0;
        break;
      default: break;
    }
    if (match) {
      if (!m_bExit) DispatchAlarm(&dev, &alarm->info);
      break;
    }
  }
  SetTimer(ID_TIMER_ALARM_BTN_BLINK, 1000);
}

void CLumoraDlg::HandleTalkParamChanged(WPARAM streamId) {
  if (!m_pVideoManagerDlg || !m_pVideoManagerDlg->m_bTalkOn) return;
  for (DevInfo& dev : g_lstDevInfo) {
    if (static_cast<WPARAM>(dev.StreamId1) != streamId && static_cast<WPARAM>(dev.StreamId2) != streamId) continue;
    if (m_pVideoManagerDlg->OnStopSpeak(dev.DevName) == 0) m_pResMsgDlg->ShowMessage(LoadString(276), 2, 0);
    break;
  }
}
