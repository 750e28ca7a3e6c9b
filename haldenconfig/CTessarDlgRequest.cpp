// The container's side of the request protocol: the shown page's get
// request, its retry every second and the give-up after 15 seconds, and the
// response callback that routes each answer to the page that asked.
#include <cstring>

#include "haldenconfig/CConfigPage.h"
#include "haldenconfig/CResMsgDlg.h"
#include "haldenconfig/CSDKEvent.h"
#include "haldenconfig/CTessarDlg.h"
#include "haldenconfig/HaldenStrings.h"
#include "haldenconfig/HaldenTime.h"
#include "sdk/dravik/Dravik.h"

namespace halden {

namespace {
constexpr int kGetFailed = 1130, kSetUnanswered = 1582;
constexpr int kStorageSettleMs = 50;
constexpr size_t kAnswerLimit = 1 << 20;
}  // namespace

void CTessarDlg::RequestPageConfig(int pageIndex) {
  if (pageIndex < 0 || pageIndex >= kConfigPageCount) return;
  const int handle = m_nLoginHandle;
  if (handle <= 0) {
    if (m_pMsgDlg) m_pMsgDlg->ShowMsg(NotLoggedInText(), 2);
    return;
  }
  const int command = g_arrConfigPage[pageIndex].nGetCmd;
  m_nReqCmd = command;
  m_nReqHandle = handle;
  int result = 0;
  if (command == NVRCFG_STORAGE) {
    result = Dravik_SystemControl(handle, command, 0, " ");
    if (result == 0) {
      SleepMs(kStorageSettleMs);
      result = Dravik_GetConfig(handle, NVRCFG_GET_STORAGE_POLICY, 0, 0, 0, 0);
    }
  } else if (command == NVRCFG_SYSTEM_INFO || command == NVRCFG_GET_MAINTAIN) {
    result = Dravik_SystemControl(handle, command, 0, "RESPONSE_PARAM");
  } else {
    result = Dravik_GetConfig(handle, command, 0, 0, 0, 0);
  }
  if (result != 0) StartRetry();
  else WatchAnswer(false);
}

// A recorder that took a request and never answers leaves the page
// showing what it showed: the operator is told rather than left waiting.
void CTessarDlg::WatchAnswer(bool set) {
  StopRequestTimers();
  m_watchingSet = set;
  m_nReqElapsed = 0;
  m_nRetryResult = 0;
  m_dwReqStart = NowTickMs();
  SetTimer(ID_TIMER_CFG_TIMEOUT, kTimerPeriodMs);
}

bool CTessarDlg::SendForVerdict(int handle, int command, const std::function<int()>& send) {
  m_nReqCmd = command;
  m_nReqHandle = handle;
  if (send() != 0) return false;
  WatchAnswer(true);
  return true;
}

void CTessarDlg::StartRetry() {
  m_watchingSet = false;
  m_nReqElapsed = 0;
  m_nRetryResult = 0;
  m_dwReqStart = NowTickMs();
  SetTimer(ID_TIMER_CFG_RETRY, kTimerPeriodMs);
  SetTimer(ID_TIMER_CFG_TIMEOUT, kTimerPeriodMs);
}

void CTessarDlg::StopRequestTimers() {
  KillTimer(ID_TIMER_CFG_RETRY);
  KillTimer(ID_TIMER_CFG_TIMEOUT);
}

void CTessarDlg::OnTimer(UINT_PTR id) {
  if (m_nCurPageIndex < 0 || m_nCurPageIndex >= kConfigPageCount) {
    StopRequestTimers();
    return;
  }
  const _CONFIG_PAGE_INFO& page = g_arrConfigPage[m_nCurPageIndex];
  if (id == ID_TIMER_CFG_RETRY) {
    m_nReqElapsed = static_cast<int>((NowTickMs() - m_dwReqStart) / 1000);
    m_nReqCmd = page.nGetCmd;
    m_nReqHandle = m_nLoginHandle;
    // The re-send is a GetConfig also for the pages first asked by control.
    m_nRetryResult = Dravik_GetConfig(m_nLoginHandle, page.nGetCmd, 0, 0, 0, 0);
    if (m_nRetryResult > 0) StopRequestTimers();
  } else if (id == ID_TIMER_CFG_TIMEOUT) {
    // Also counted here: an accepted request has no retry tick.
    m_nReqElapsed = static_cast<int>((NowTickMs() - m_dwReqStart) / 1000);
    if (m_nRetryResult > 0) {
      StopRequestTimers();
    } else if (m_nReqElapsed >= kGiveUpSeconds) {
      m_nReqElapsed = 0;
      StopRequestTimers();
      if (m_pMsgDlg) m_pMsgDlg->ShowMsg(page.strName + LoadStr(m_watchingSet ? kSetUnanswered : kGetFailed), 2);
      // The page stops waiting for it: its controls take the next choice.
      if (m_watchingSet && m_arrPages[m_nCurPageIndex]) m_arrPages[m_nCurPageIndex]->OnVerdictLost();
    }
  }
}

int CTessarDlg::AUXResponseCallBack(int handle, int word, const char* text, void* user) {
  auto* self = static_cast<CTessarDlg*>(user);
  if (!self || handle != self->m_nLoginHandle.load()) return 0;
  const int command = CommandOf(word);
  if (command == NVRCFG_LOG) return 0;
  const AnswerRoute route = RouteAnswer(word);
  if (route.page >= 0) {
    if (CConfigPage* page = self->m_livePages[route.page].load()) {
      // The timers belong to the user-interface thread: it stops them
      // before the page's message, which is posted after this one.
      PostMessage(self, WM_CFG_ANSWER_ARRIVED, static_cast<WPARAM>(handle), static_cast<LPARAM>(word));
      auto event = std::make_unique<CSDKEvent>();
      event->nLoginHandle = handle;
      event->nCommand = word;
      if (text) event->text.assign(text, strnlen(text, kAnswerLimit));
      event->receiver = route.message;
      CHaldenConfigApp::Instance().Queue().PushSDKEvent(std::move(event));
      PostMessage(page, route.message, static_cast<WPARAM>(handle), static_cast<LPARAM>(word));
    }
  }
  if (command == NVRCFG_SYSTEM_INFO && self->m_livePages[kPageMaintain].load()) self->m_versionWait.Offer(text);
  return 0;
}

}  // namespace halden
