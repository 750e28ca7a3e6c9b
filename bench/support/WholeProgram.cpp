/*
 * Runs the application's InitInstance under a QApplication made here, while a repeating timer
 * finds the main window and hands it to the caller's poll. The first false from poll stops the
 * timer and starts the close.
 */
#include "bench/support/WholeProgram.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>

#include "app/CLumoraApp.h"
#include "app/CLumoraDlg.h"
#include "sys/DialogService.h"
#include "ui/SkinTheme.h"

namespace kavo::bench {

namespace {

CLumoraDlg* FindMainWindow() {
  // Searched anew on each tick, so no pointer is kept past the window's life.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* dlg = dynamic_cast<CLumoraDlg*>(w)) return dlg;
  return nullptr;
}

}  // namespace

int RunWholeProgram(int argc, char** argv, int pollMs, const std::function<bool(CLumoraDlg*)>& poll) {
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  kavo::ui::ApplySkin();
  kavo::SetFallbackMsgBoxHandler([](const kavo::MsgBoxRequest& r) {
    return r.buttons == kavo::MsgBoxButtons::YesNo ? kavo::MsgBoxAnswer::Yes : kavo::MsgBoxAnswer::Ok;
  });
  QTimer timer;
  timer.setInterval(pollMs);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    CLumoraDlg* dlg = FindMainWindow();
    if (poll(dlg)) return;
    // Stopped before the close, so events handled during it cannot poll again.
    timer.stop();
    if (dlg) dlg->CloseForSessionEnd();
    else std::_Exit(1);  // still in the login: nothing to close in order
  });
  timer.start();
  char name[] = "kavo", autologin[] = "autologin";
  char* args[] = {name, autologin, nullptr};
  return theApp.InitInstance(2, args);
}

}  // namespace kavo::bench
