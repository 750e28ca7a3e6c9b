#include "bench/grid/MainWindowRun.h"
#include "sys/DialogService.h"

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/CLumoraApp.h"
#include "app/CLumoraDlg.h"
#include "bench/grid/ChildRun.h"
#include "bench/support/BenchMeasure.h"
#include "bench/support/PlayerFigures.h"
#include "live/CRtspEvents.h"
#include "live/CVideoManagerDlg.h"
#include "live/CVideoWnd.h"
#include "ui/SkinTheme.h"

namespace kavo::bench {

namespace {

CLumoraDlg* FindMainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* dlg = dynamic_cast<CLumoraDlg*>(w)) return dlg;
  return nullptr;
}

// The players of the first n windows, or none while one of them has none yet.
std::vector<CFlowenCtrl*> WindowPlayers(CVideoManagerDlg* mgr, int n) {
  std::vector<CFlowenCtrl*> players;
  for (int i = 0; i < n; ++i) {
    CRtspEvents* session = mgr->Wnd(i)->RenderingSession();
    auto* player = session ? dynamic_cast<CFlowenCtrl*>(session->MainPlayer()) : nullptr;
    if (!player) return {};
    players.push_back(player);
  }
  return players;
}

// Watches the running program from its own event loop.
class Measurement {
 public:
  Measurement(int windows, int seconds, std::vector<int> serverPids)
      : m_windows(windows), m_seconds(seconds), m_serverPids(std::move(serverPids)) {
    m_waited.start();
    m_poll.setInterval(200);
    QObject::connect(&m_poll, &QTimer::timeout, [this] { Poll(); });
    m_poll.start();
  }

 private:
  void Poll() {
    CLumoraDlg* dlg = FindMainWindow();
    if (!m_measuring && m_waited.elapsed() > 90000) return Finish(dlg, "not every window painted within 90 s");
    if (!dlg || !dlg->m_pVideoManagerDlg) return;
    if (!m_figures) {
      std::vector<CFlowenCtrl*> players = WindowPlayers(dlg->m_pVideoManagerDlg, m_windows);
      if (players.empty()) return;
      m_figures = std::make_unique<PlayerFigures>(players);
      m_figures->WatchServers(m_serverPids);
    }
    if (!m_measuring) {
      if (!m_figures->AllPainting()) return;
      if (!m_settling.isValid()) m_settling.start();
      if (m_settling.elapsed() < kSettleMs) return;
      m_figures->Begin();
      m_cpu0 = CpuSeconds(RUSAGE_SELF);
      m_timer.start();
      m_measuring = true;
      return;
    }
    if (m_timer.elapsed() < m_seconds * 1000) return;
    const double elapsed = m_timer.elapsed() / 1000.0;
    FrameFigures f = m_figures->End(elapsed);
    f.cpuSeconds = CpuSeconds(RUSAGE_SELF) - m_cpu0;
    const std::string empty = EmptyMeasurement(f);
    if (!empty.empty()) return Finish(dlg, empty.c_str());
    const QSize cell = dlg->m_pVideoManagerDlg->Wnd(0)->RenderArea()->size();
    PrintFigures(FiguresOf(f, {{"cellw", double(cell.width())}, {"cellh", double(cell.height())}}));
    Finish(dlg, nullptr);
  }
  void Finish(CLumoraDlg* dlg, const char* failure) {
    m_poll.stop();
    if (failure) std::fprintf(stderr, "bench: %s\n", failure);
    if (dlg) dlg->CloseForSessionEnd();
    else std::_Exit(1);  // still in the login: nothing to close in order
  }

  const int m_windows, m_seconds;
  const std::vector<int> m_serverPids;
  QTimer m_poll;
  QElapsedTimer m_waited, m_settling, m_timer;
  std::unique_ptr<PlayerFigures> m_figures;
  bool m_measuring = false;
  double m_cpu0 = 0;
};

}  // namespace

int RunMainWindow(int argc, char** argv, int windows, int seconds, std::vector<int> serverPids) {
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  kavo::ui::ApplySkin();
  // Nobody watches a benchmark: every box is answered with its first button.
  kavo::SetFallbackMsgBoxHandler([](const kavo::MsgBoxRequest& r) {
    return r.buttons == kavo::MsgBoxButtons::YesNo ? kavo::MsgBoxAnswer::Yes : kavo::MsgBoxAnswer::Ok;
  });
  Measurement measurement(windows, seconds, std::move(serverPids));
  char name[] = "kavo", autologin[] = "autologin";
  char* args[] = {name, autologin, nullptr};
  return theApp.InitInstance(2, args);
}

}  // namespace kavo::bench
