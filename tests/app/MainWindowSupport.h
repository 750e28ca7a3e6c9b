#pragma once
// The start and the end of a main window under test, shared by the main
// window, page and automatic-add tests.
#include <memory>

#include "app/CLumoraDlg.h"
#include "tests/support/CallLog.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "sys/MsgTarget.h"

namespace app_test {

// What a main window reads at its start: a 1280 x 1024 screen, no login
// box, no exit question, manual timers, an empty device list and an empty
// call log.
inline void PrepareMainWindow() {
  CMsgTarget::SetManualTimers(true);
  placeholder::ClearCalls();
  g_lstDevInfo.clear();
  g_nScreenWidth = 1280;
  g_nScreenHeight = 1024;
  g_nMainWndHeight = 1024;
  g_nLoginType = 0;
  g_nExitConfirm = 0;
}

// Closes the window as the program's exit does (once it was initialised)
// and undoes PrepareMainWindow.
inline void CloseMainWindow(std::unique_ptr<CLumoraDlg>& dlg) {
  if (dlg && dlg->m_pPageDlg) {
    dlg->m_bExit = 1;
    dlg->OnClose();
  }
  dlg.reset();
  CMsgTarget::SetManualTimers(false);
  g_lstDevInfo.clear();
}

}  // namespace app_test
