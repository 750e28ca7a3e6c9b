/*
 * Turns the running counters of a set of players into rates and delays over an interval. Begin
 * takes a snapshot and End subtracts it, so End needs a Begin before it and the same players in
 * the same order. MeasureWindow runs the event loop between the two and adds this process's CPU
 * time; Measure first waits until all players paint and have settled.
 */
#include "bench/support/PlayerFigures.h"

#include <sys/resource.h>

#include <QElapsedTimer>

#include <algorithm>

#include "bench/support/BenchMeasure.h"

namespace kavo::bench {

std::string EmptyMeasurement(const FrameFigures& f) {
  if (f.seconds <= 0) return "the measured interval is empty";
  if (f.decodedFps <= 0) return "no frame was decoded in the measured interval";
  if (f.paintedFps <= 0) return "no picture was painted in the measured interval";
  if (f.minPaintedFps <= 0) return "a stream painted nothing in the measured interval";
  // End leaves cpuSeconds at 0, so figures taken straight from it are reported here unless the
  // caller fills it in.
  if (f.cpuSeconds <= 0) return "no CPU time was measured";
  return {};
}

bool PlayerFigures::AllPainting() const { return Painting() == static_cast<int>(m_players.size()); }

int PlayerFigures::Painting() const {
  return static_cast<int>(std::count_if(m_players.begin(), m_players.end(),
                                        [](CFlowenCtrl* p) { return p && p->GetStats().paintedFrames > 0; }));
}

double PlayerFigures::ServerCpuSeconds() const {
  double cpu = 0;
  // A process that is gone counts as 0 s.
  for (int pid : m_serverPids) cpu += ProcessCpuSeconds(pid);
  return cpu;
}

void PlayerFigures::Begin() {
  m_start.clear();
  m_startDelays.clear();
  for (CFlowenCtrl* p : m_players) {
    m_start.push_back(p->GetStats());
    m_startDelays.push_back(p->PaintLatencies().size());
  }
  m_serverCpu0 = ServerCpuSeconds();
}

FrameFigures PlayerFigures::End(double seconds) const {
  FrameFigures f;
  f.seconds = seconds;
  if (m_players.empty() || seconds <= 0) return f;
  uint64_t input = 0, decoded = 0, painted = 0;
  std::vector<double> delays;
  // Starts far above a real rate, so the first player sets it.
  f.minPaintedFps = 1e9;
  for (size_t i = 0; i < m_players.size(); ++i) {
    const CFlowenCtrl::Stats now = m_players[i]->GetStats(), &was = m_start[i];
    const uint64_t d = now.decodedFrames - was.decodedFrames, p = now.paintedFrames - was.paintedFrames;
    input += now.inputFrames - was.inputFrames;
    decoded += d;
    painted += p;
    // 100 decoded and 97 painted add 3 to the player's own drops. Frames decoded before Begin may
    // be painted after it, so p can exceed d, and the unsigned difference would then wrap.
    f.dropped += (now.droppedFrames - was.droppedFrames) + (d > p ? d - p : 0);
    f.minPaintedFps = std::min(f.minPaintedFps, p / seconds);
    // Only the delays of the measured interval: the start's burst is not the
    // steady state (a player that dropped old samples meanwhile gives all it has).
    std::vector<double> l = m_players[i]->PaintLatencies();
    const size_t from = l.size() >= m_startDelays[i] ? m_startDelays[i] : 0;
    delays.insert(delays.end(), l.begin() + static_cast<std::ptrdiff_t>(from), l.end());
  }
  const double n = static_cast<double>(m_players.size());
  // 400 frames over 4 s from 4 players make 25 per player and second.
  f.inputFps = input / seconds / n;
  f.decodedFps = decoded / seconds / n;
  f.paintedFps = painted / seconds / n;
  f.delayMedianMs = Percentile(delays, 0.5);
  f.delayP99Ms = Percentile(delays, 0.99);
  f.serverCpuSeconds = ServerCpuSeconds() - m_serverCpu0;
  return f;
}

bool PlayerFigures::Measure(int waitMs, int settleMs, int seconds, FrameFigures* out) {
  QElapsedTimer wait;
  wait.start();
  while (!AllPainting() && wait.elapsed() < waitMs) RunFor(100);
  // Asked again, since the loop also ends when the time runs out.
  if (!AllPainting()) return false;
  RunFor(settleMs);
  *out = MeasureWindow(seconds);
  return true;
}

FrameFigures PlayerFigures::MeasureWindow(int seconds) {
  Begin();
  const double cpu0 = CpuSeconds(RUSAGE_SELF);
  QElapsedTimer timer;
  timer.start();
  RunFor(seconds * 1000);
  // Divides by the time that really passed, as the event loop may return later than asked.
  FrameFigures f = End(timer.elapsed() / 1000.0);
  f.cpuSeconds = CpuSeconds(RUSAGE_SELF) - cpu0;
  return f;
}

}  // namespace kavo::bench
