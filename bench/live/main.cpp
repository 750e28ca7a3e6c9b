// Live benchmark: N streams from the test RTSP servers (one per 16), each pulled by its
// own reader thread into its own offscreen player, for a fixed time. Prints
// decoded and painted frames per second, dropped frames, CPU seconds per
// stream, peak memory, the paint delay and the test servers' own CPU; then
// the same streams through "ffmpeg -f null" for the bare decoding cost.
//
//   kavo_bench_live [--streams N] [--path hd|cif] [--seconds S] [--wait S]
//
// --wait is how long every stream may take to start playing (30 s). A run
// in which one does not, or that measures nothing, prints why on standard
// error, no figures, and exits with 1.

#include <QApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "bench/support/BarePlayers.h"
#include "bench/support/BenchMeasure.h"
#include "bench/support/PlayerFigures.h"
#include "bench/support/TestServers.h"

using namespace kavo;
using namespace kavo::bench;

int main(int argc, char** argv) {
  const int n = std::atoi(Arg(argc, argv, "--streams", "4").c_str());
  const int seconds = std::atoi(Arg(argc, argv, "--seconds", "30").c_str());
  const std::string path = Arg(argc, argv, "--path", "hd");
  const int wait = std::atoi(Arg(argc, argv, "--wait", "30").c_str());
  if (n < 1 || seconds < 1 || wait < 1) {
    fprintf(stderr, "usage: kavo_bench_live [--streams N>0] [--path hd|cif] [--seconds S>0] [--wait S>0]\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  TestServers servers;
  std::string error;
  if (!servers.Start(n, "320x240", false, &error)) {
    fprintf(stderr, "bench: cannot start the test RTSP server: %s\n", error.c_str());
    return 1;
  }
  const std::vector<std::string> urls = servers.Urls(path);
  const long baseRss = PeakRssKiB();

  // Players in a grid the way a video manager lays them out on 1920x1080.
  const int cols = static_cast<int>(std::ceil(std::sqrt(n)));
  std::optional<BarePlayers> players(std::in_place, n, 1920 / cols, 1080 / cols);
  players->Open(urls);
  PlayerFigures figures(players->Players());
  figures.WatchServers(servers.Pids());

  // Measure once every stream plays; nothing is printed from a run that
  // did not play or measured nothing.
  FrameFigures f;
  if (!figures.Measure(wait * 1000, 0, seconds, &f)) {
    fprintf(stderr, "bench: not every stream plays: %d of %d painted within %d s\n%s", figures.Painting(), n, wait,
            servers.Report().c_str());
    return 1;
  }
  const std::string empty = EmptyMeasurement(f);
  if (!empty.empty() || !servers.Alive()) {
    fprintf(stderr, "bench: %s\n%s", empty.empty() ? "the server died" : empty.c_str(), servers.Report().c_str());
    return 1;
  }
  const double elapsed = f.seconds, cpu = f.cpuSeconds;
  players.reset();
  const long rss = PeakRssKiB();
  double ff = 0;
  std::string why;
  if (!FfmpegBaseline(urls, n, static_cast<int>(elapsed), &ff, &why)) {
    fprintf(stderr, "bench: the ffmpeg baseline failed: %s\n%s", why.c_str(), servers.Report().c_str());
    return 1;
  }

  printf("streams %d x %s, %.1f s on %u cores\n", n, path.c_str(), elapsed, std::thread::hardware_concurrency());
  printf("  decoded fps/stream   %8.2f\n", f.decodedFps);
  printf("  painted fps/stream   %8.2f  (slowest %.2f)\n", f.paintedFps, f.minPaintedFps);
  printf("  dropped frames       %8llu  (not painted or not decoded)\n", static_cast<unsigned long long>(f.dropped));
  printf("  CPU s/stream         %8.3f  (%.1f%% of a core)\n", cpu / n, 100.0 * cpu / n / elapsed);
  printf("  peak RSS             %8.1f MiB  (%.1f MiB/stream above the %.1f MiB idle program)\n", rss / 1024.0,
         (rss - baseRss) / 1024.0 / n, baseRss / 1024.0);
  printf("  paint delay median   %8.1f ms  (BufferTick 300 at most)\n", f.delayMedianMs);
  printf("  paint delay p99      %8.1f ms\n", f.delayP99Ms);
  printf("  test server CPU      %8.1f%% of a core  (while measured)\n", 100.0 * f.serverCpuSeconds / elapsed);
  printf("  ffmpeg -f null CPU s/stream %8.3f\n", ff / n);
  printf("  ratio ours/ffmpeg    %8.2f\n", cpu / ff);
  return 0;
}
