/*
 * Measures one run of the whole program with a small state machine: wait for the main window, act
 * once by scenario name, wait out a search, then let the seconds pass and print the result.
 * RunWholeProgram calls Poll on the UI thread, the very thread the probe measures, so a slow poll
 * would count as a stall. True asks for another poll; false ends the run, whether it succeeded or
 * failed.
 */
#include "bench/uistall/ProgramRun.h"

#include <sys/resource.h>

#include <QAbstractButton>
#include <QDateTimeEdit>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/CLumoraDlg.h"
#include "app/CPageDlg.h"
#include "bench/support/BenchMeasure.h"
#include "bench/support/WholeProgram.h"
#include "bench/uistall/StallProbe.h"
#include "core/GlobalLists.h"
#include "live/CVideoManagerDlg.h"
#include "live/CVideoWnd.h"
#include "playback/CSearchRecDlg.h"
#include "ui/CXImageButton.h"

namespace kavo::bench {

namespace {

class Scenario {
 public:
  Scenario(std::string name, int seconds, QDate from, int days)
      : m_name(std::move(name)), m_seconds(seconds), m_from(from), m_days(days) {
    m_waited.start();
  }

  // False once the scenario is over.
  bool Poll(CLumoraDlg* dlg) {
    // Tested before the null check below, since dlg is null for as long as no window exists.
    if (!m_started && m_waited.elapsed() > 60000) return Finish("no main window within 60 s");
    if (!dlg || !dlg->isVisible() || !dlg->m_pVideoManagerDlg) return true;
    if (!m_started) {
      // From the moment the main window shows: what the operator meets.
      m_started = true;
      // Drops the stalls of the start-up; the baselines are taken before the action, so its own
      // cost counts.
      m_probe.Reset();
      m_cpu0 = CpuSeconds(RUSAGE_SELF);
      m_timer.start();
      if (m_name == "drop") Drop(dlg);
      if (m_name == "search") StartSearch(dlg);
      return true;
    }
    // A search may outlast m_seconds: with 2 seconds set and a search of 5.3 s, the result is
    // printed by the poll that sees it end.
    if (m_name == "search" && m_page && m_page->LocalSearching()) return true;
    // Negative means not noted yet, so the time is taken once, to within about one poll interval.
    if (m_name == "search" && m_took < 0) {
      m_took = m_timer.elapsed() / 1000.0;
      if (!m_page || m_page->m_paging.rows.empty()) return Finish("the search found nothing");
    }
    if (m_timer.elapsed() < m_seconds * 1000) return true;
    std::printf("RESULT stall=%.1f cpu=%.3f seconds=%.3f took=%.3f rows=%zu\n", m_probe.LongestMs(),
                CpuSeconds(RUSAGE_SELF) - m_cpu0, m_timer.elapsed() / 1000.0, m_took,
                m_page ? m_page->m_paging.rows.size() : size_t(0));
    // Flushed before the close begins, so a close that hangs or crashes cannot lose the line.
    std::fflush(stdout);
    return false;
  }

 private:
  // What a drop of the device on the first window does.
  void Drop(CLumoraDlg* dlg) {
    if (g_lstDevInfo.empty()) return;
    dlg->OnDropDevOnVideoWnd(dlg->m_pVideoManagerDlg->Wnd(0)->RenderArea(), &g_lstDevInfo.front());
  }
  // The record tab, the first device, the range, Query.
  void StartSearch(CLumoraDlg* dlg) {
    dlg->m_pPageDlg->Tab(2)->click();
    m_page = dlg->m_pSearchRecDlg;
    // A missing page makes the next poll end the run as a search that found nothing.
    if (!m_page || g_lstDevInfo.empty()) return;
    m_page->SetSearchDevInfo(&g_lstDevInfo.front());
    static_cast<QDateTimeEdit*>(m_page->Ctrl(CSearchRecDlg::IDC_TIME_FROM))
        ->setDateTime(QDateTime(m_from, QTime(0, 0)));
    // The last day is included: 30 days from 2026-11-01 end on 2026-11-30 at 23:59:59.
    static_cast<QDateTimeEdit*>(m_page->Ctrl(CSearchRecDlg::IDC_TIME_TO))
        ->setDateTime(QDateTime(m_from.addDays(m_days - 1), QTime(23, 59, 59)));
    static_cast<QAbstractButton*>(m_page->Ctrl(CSearchRecDlg::IDC_BTN_QUERY))->click();
  }
  bool Finish(const char* failure) {
    std::fprintf(stderr, "bench: %s: %s\n", m_name.c_str(), failure);
    return false;
  }

  const std::string m_name;
  const int m_seconds;
  const QDate m_from;
  const int m_days;
  CStallProbe m_probe;
  QElapsedTimer m_waited, m_timer;
  bool m_started = false;
  double m_cpu0 = 0, m_took = -1;
  CSearchRecDlg* m_page = nullptr;
};

}  // namespace

int RunProgramScenario(int argc, char** argv, const std::string& scenario, int seconds) {
  // The probe needs the application: the scenario is made with the first poll.
  const QDate from = QDate::fromString(QString::fromStdString(Arg(argc, argv, "--from", "2026-11-01")), Qt::ISODate);
  const int days = std::atoi(Arg(argc, argv, "--days", "30").c_str());
  // Kept outside the lambda so that the state carries over from poll to poll.
  std::unique_ptr<Scenario> run;
  return RunWholeProgram(argc, argv, 20, [&](CLumoraDlg* dlg) {
    if (!run) run = std::make_unique<Scenario>(scenario, seconds, from, days);
    return run->Poll(dlg);
  });
}

}  // namespace kavo::bench
