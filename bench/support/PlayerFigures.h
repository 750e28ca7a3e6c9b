#pragma once
// Frame figures of a set of players over a measured interval: started with
// Begin() once every player paints, read with End().
#include <cstdint>
#include <string>
#include <vector>

#include "sdk/flowen/CFlowenCtrl.h"

namespace kavo::bench {

// How long the players run after the last one starts painting before the
// figures begin: the streams opening together fill and drain the buffers
// for a few seconds, which is not the steady state being measured.
constexpr int kSettleMs = 5000;

struct FrameFigures {
  double seconds = 0;
  double inputFps = 0;       // per player, mean: frames that reached the player
  double decodedFps = 0;     // per player, mean
  double paintedFps = 0;     // per player, mean
  double minPaintedFps = 0;  // the slowest player
  uint64_t dropped = 0;      // dropped before decoding, or decoded and never painted
  double delayMedianMs = 0;  // from arrival to the screen
  double delayP99Ms = 0;
  double cpuSeconds = 0;        // of the whole process over the interval
  double serverCpuSeconds = 0;  // of the watched server processes over the interval
};

// Why a measurement cannot be reported: no interval, no frame decoded or
// painted, a player that stopped painting, no CPU time. Empty when sound.
std::string EmptyMeasurement(const FrameFigures& f);

class PlayerFigures {
 public:
  explicit PlayerFigures(std::vector<CFlowenCtrl*> players) : m_players(std::move(players)) {}
  // The processes that serve the streams, whose CPU time is measured beside
  // (a starved server delivers late, and the figures then say so).
  void WatchServers(std::vector<int> pids) { m_serverPids = std::move(pids); }

  // True when every player has painted at least one picture.
  bool AllPainting() const;
  // How many have.
  int Painting() const;
  void Begin();
  FrameFigures End(double seconds) const;

  // Runs the UI event loop until every player paints (false after waitMs),
  // then for settleMs, then measures for seconds.
  bool Measure(int waitMs, int settleMs, int seconds, FrameFigures* out);
  // Measures one more window right away (this process's CPU included).
  FrameFigures MeasureWindow(int seconds);

 private:
  std::vector<CFlowenCtrl*> m_players;
  std::vector<CFlowenCtrl::Stats> m_start;
  std::vector<size_t> m_startDelays;  // paint delays each player had recorded at Begin
  std::vector<int> m_serverPids;
  double m_serverCpu0 = 0;

  double ServerCpuSeconds() const;
};

}  // namespace kavo::bench
