/*
 * Starts the whole program and measures it through a callback that polls its main window. Each
 * poll moves one Measurement along: find the players, wait until all paint, let them settle, then
 * measure for the given time. Success prints a figures line on standard output, failure a message
 * on standard error.
 */
#include "bench/grid/MainWindowRun.h"

#include <sys/resource.h>

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/CLumoraDlg.h"
#include "bench/grid/ChildRun.h"
#include "bench/support/BenchMeasure.h"
#include "bench/support/PlayerFigures.h"
#include "bench/support/WholeProgram.h"
#include "live/CRtspEvents.h"
#include "live/CVideoManagerDlg.h"
#include "live/CVideoWnd.h"

namespace kavo::bench {

namespace {

// The players of the first n windows, or none while one of them has none yet.
std::vector<CFlowenCtrl*> WindowPlayers(CVideoManagerDlg* mgr, int n) {
  std::vector<CFlowenCtrl*> players;
  for (int i = 0; i < n; ++i) {
    CRtspEvents* session = mgr->Wnd(i)->RenderingSession();
    // A player of another type gives null here and counts as not there yet.
    auto* player = session ? dynamic_cast<CFlowenCtrl*>(session->MainPlayer()) : nullptr;
    if (!player) return {};
    players.push_back(player);
  }
  return players;
}

// Watches the running program from its own event loop; false once done.
class Measurement {
 public:
  Measurement(int windows, int seconds, std::vector<int> serverPids)
      : m_windows(windows), m_seconds(seconds), m_serverPids(std::move(serverPids)) {
    // Starts before the main window exists, so start-up time counts towards the 90 s limit.
    m_waited.start();
  }

  bool Poll(CLumoraDlg* dlg) {
    // The limit ends once measuring begins, so a run longer than 90 s is not cut short.
    if (!m_measuring && m_waited.elapsed() > 90000) return Finish("not every window painted within 90 s");
    if (!dlg || !dlg->m_pVideoManagerDlg) return true;
    if (!m_figures) {
      std::vector<CFlowenCtrl*> players = WindowPlayers(dlg->m_pVideoManagerDlg, m_windows);
      if (players.empty()) return true;
      m_figures = std::make_unique<PlayerFigures>(players);
      m_figures->WatchServers(m_serverPids);
    }
    if (!m_measuring) {
      if (!m_figures->AllPainting()) return true;
      // Starts at the first poll that finds every window painting and is not restarted if one
      // stops, but a poll still has to see all painting to go further.
      if (!m_settling.isValid()) m_settling.start();
      if (m_settling.elapsed() < kSettleMs) return true;
      // Frame counts, CPU time and the clock start together so that they cover the same span.
      m_figures->Begin();
      m_cpu0 = CpuSeconds(RUSAGE_SELF);
      m_timer.start();
      m_measuring = true;
      return true;
    }
    if (m_timer.elapsed() < m_seconds * 1000) return true;
    // Polls come at intervals, so the real time is used: a 30 s run noticed at 30150 ms is
    // computed over 30.15 s.
    const double elapsed = m_timer.elapsed() / 1000.0;
    FrameFigures f = m_figures->End(elapsed);
    f.cpuSeconds = CpuSeconds(RUSAGE_SELF) - m_cpu0;
    const std::string empty = EmptyMeasurement(f);
    // Ends without a figures line, which RunPhase turns into an empty set.
    if (!empty.empty()) return Finish(empty.c_str());
    const QSize cell = dlg->m_pVideoManagerDlg->Wnd(0)->RenderArea()->size();
    PrintFigures(FiguresOf(f, {{"cellw", double(cell.width())}, {"cellh", double(cell.height())}}));
    return Finish(nullptr);
  }

 private:
  // Returns false in both cases, so Poll can return it directly to end the polling.
  bool Finish(const char* failure) {
    if (failure) std::fprintf(stderr, "bench: %s\n", failure);
    return false;
  }

  const int m_windows, m_seconds;
  const std::vector<int> m_serverPids;
  QElapsedTimer m_waited, m_settling, m_timer;
  std::unique_ptr<PlayerFigures> m_figures;
  bool m_measuring = false;
  double m_cpu0 = 0;
};

}  // namespace

int RunMainWindow(int argc, char** argv, int windows, int seconds, std::vector<int> serverPids) {
  Measurement measurement(windows, seconds, std::move(serverPids));
  // The callback holds a reference to the local measurement, so it must not be called after
  // RunWholeProgram returns.
  return RunWholeProgram(argc, argv, 200, [&](CLumoraDlg* dlg) { return measurement.Poll(dlg); });
}

}  // namespace kavo::bench
