#pragma once
// ffmpeg as the reference of a benchmark, measured the way the program is:
// its processes run all at once, each telling the pictures it has handled
// on a pipe (-progress), and their CPU time is read from /proc (every
// thread) at the start and end of steady windows that begin once every
// process has handled its first pictures and a settle has passed. What the
// start cost (the handshake, probing, threads) is reported apart, so the
// ratio does not depend on how long the bench runs.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kavo::bench {

struct FfmpegSteadyFigures {
  double startupCpu = 0;  // all processes, from their start to their first pictures
  struct Window {
    double seconds = 0;
    double cpu = 0;         // all processes over the window
    uint64_t pictures = 0;  // all processes over the window
  };
  std::vector<Window> windows;  // one per requested length, back to back
};

struct FfmpegSteadyRun {
  std::vector<std::vector<std::string>> commands;  // ffmpeg's arguments (after "ffmpeg")
  int firstPictures = 1;                           // pictures each process has handled when its start is over
  int waitMs = 30000;                              // how long the start may take
  int settleMs = 0;                                // after the start, before the first window
  std::vector<double> windowSeconds;
  // Called at the start and at the end of each window (to read what the
  // processes wrote, for one).
  std::function<void()> atWindowEdge;
};

// Runs the processes, measures the windows and ends the processes (SIGINT,
// so that a muxer writes its trailer). False, with *why, when a process
// failed to start, ended by itself or did not reach its first pictures in
// time, or no CPU time was measured.
bool MeasureFfmpegSteady(const FfmpegSteadyRun& run, FfmpegSteadyFigures* out, std::string* why);

// The arguments of "ffmpeg -f null" decoding input (its arguments before the
// output) with the default threads, or one decoding thread when oneThread.
std::vector<std::string> FfmpegDecodeNull(const std::vector<std::string>& input, bool oneThread);

// How far apart two CPU rates are, relative to the second (0.05: 5 %).
double RelativeChange(double was, double now);

}  // namespace kavo::bench
