// Live benchmark: N streams from the test RTSP servers (one per 16), each pulled by its
// own reader thread into its own offscreen player. Once every player paints
// and a settle has passed, a steady window measures decoded and painted
// frames per second, dropped frames, CPU seconds per stream, peak memory,
// the paint delay and the test servers' own CPU; then the same streams
// through "ffmpeg -f null", as a user runs it and with one decoding thread,
// measured over a window of the same length after its own first pictures
// and the same settle (its start-up cost printed apart).
//
//   kavo_bench_live [--streams N] [--path hd|cif] [--seconds S] [--wait S] [--check-steady]
//
// --wait is how long every stream may take to start playing (30 s).
// --check-steady measures two windows back to back, 10 s and 30 s, on both
// sides, and says whether the ratio holds. A run in which one stream does
// not play, or that measures nothing, prints why on standard error, no
// figures, and exits with 1.

#include <QApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "bench/support/BarePlayers.h"
#include "bench/support/BenchMeasure.h"
#include "bench/support/FfmpegWindow.h"
#include "bench/support/PlayerFigures.h"
#include "bench/support/TestServers.h"

using namespace kavo;
using namespace kavo::bench;

namespace {

struct Side {
  std::vector<double> cpu;      // per window
  std::vector<double> seconds;  // per window
  double fps = 0;               // pictures per second and stream in the first window
  double Rate(size_t i) const { return cpu[i] / seconds[i]; }
};

bool HasFlag(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], name)) return true;
  return false;
}

// ffmpeg over the same windows, after its first pictures and the same settle.
bool Baseline(const std::vector<std::string>& urls, int n, bool oneThread, const std::vector<double>& windows,
              int waitMs, Side* side, double* startup, std::string* why) {
  FfmpegSteadyRun run;
  for (int i = 0; i < n; ++i)
    run.commands.push_back(
        FfmpegDecodeNull({"-rtsp_transport", "tcp", "-i", urls[size_t(i) % urls.size()]}, oneThread));
  run.waitMs = waitMs;
  run.settleMs = kSettleMs;
  run.windowSeconds = windows;
  FfmpegSteadyFigures f;
  if (!MeasureFfmpegSteady(run, &f, why)) return false;
  *startup = f.startupCpu;
  for (const FfmpegSteadyFigures::Window& w : f.windows) {
    side->cpu.push_back(w.cpu);
    side->seconds.push_back(w.seconds);
  }
  side->fps = double(f.windows[0].pictures) / f.windows[0].seconds / n;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = std::atoi(Arg(argc, argv, "--streams", "4").c_str());
  const int seconds = std::atoi(Arg(argc, argv, "--seconds", "30").c_str());
  const std::string path = Arg(argc, argv, "--path", "hd");
  const int wait = std::atoi(Arg(argc, argv, "--wait", "30").c_str());
  const bool checkSteady = HasFlag(argc, argv, "--check-steady");
  if (n < 1 || seconds < 1 || wait < 1) {
    fprintf(stderr,
            "usage: kavo_bench_live [--streams N>0] [--path hd|cif] [--seconds S>0] [--wait S>0] [--check-steady]\n");
    return 2;
  }
  const std::vector<double> windows = checkSteady ? std::vector<double>{10, 30} : std::vector<double>{double(seconds)};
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

  // Measure once every stream plays and has settled; nothing is printed from
  // a run that did not play or measured nothing.
  FrameFigures f;
  if (!figures.Measure(wait * 1000, kSettleMs, int(windows[0]), &f)) {
    fprintf(stderr, "bench: not every stream plays: %d of %d painted within %d s\n%s", figures.Painting(), n, wait,
            servers.Report().c_str());
    return 1;
  }
  Side ours;
  ours.cpu.push_back(f.cpuSeconds);
  ours.seconds.push_back(f.seconds);
  for (size_t i = 1; i < windows.size(); ++i) {
    const FrameFigures more = figures.MeasureWindow(int(windows[i]));
    ours.cpu.push_back(more.cpuSeconds);
    ours.seconds.push_back(more.seconds);
  }
  const std::string empty = EmptyMeasurement(f);
  if (!empty.empty() || !servers.Alive()) {
    fprintf(stderr, "bench: %s\n%s", empty.empty() ? "the server died" : empty.c_str(), servers.Report().c_str());
    return 1;
  }
  const double elapsed = f.seconds, cpu = f.cpuSeconds;
  players.reset();
  const long rss = PeakRssKiB();
  Side ffDefault, ffOne;
  double startDefault = 0, startOne = 0;
  std::string why;
  if (!Baseline(urls, n, false, windows, wait * 1000, &ffDefault, &startDefault, &why) ||
      !Baseline(urls, n, true, windows, wait * 1000, &ffOne, &startOne, &why)) {
    fprintf(stderr, "bench: the ffmpeg baseline failed: %s\n%s", why.c_str(), servers.Report().c_str());
    return 1;
  }
  // Both sides' figures per second of their windows: the windows are of one
  // length, but not to the millisecond.
  const double ratio = ours.Rate(0) / ffDefault.Rate(0), ratioOne = ours.Rate(0) / ffOne.Rate(0);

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
  printf("  ffmpeg -f null CPU s/stream %8.3f  (%.1f%% of a core, %.2f fps/stream)\n", ffDefault.Rate(0) * elapsed / n,
         100.0 * ffDefault.Rate(0) / n, ffDefault.fps);
  printf("  ratio ours/ffmpeg    %8.2f\n", ratio);
  printf("  window               %8.1f s on both sides, after every stream's first picture and a %.1f s settle\n",
         elapsed, kSettleMs / 1000.0);
  printf("  ffmpeg start-up CPU s/stream %8.3f  (to its first pictures, not in the ratio; -threads 1: %.3f)\n",
         startDefault / n, startOne / n);
  printf("  ffmpeg -threads 1 CPU s/stream %8.3f  (%.1f%% of a core, %.2f fps/stream)\n", ffOne.Rate(0) * elapsed / n,
         100.0 * ffOne.Rate(0) / n, ffOne.fps);
  printf("  ratio ours/ffmpeg -threads 1 %8.2f\n", ratioOne);
  if (checkSteady) {
    const double r10 = ours.Rate(0) / ffDefault.Rate(0), r30 = ours.Rate(1) / ffDefault.Rate(1);
    const double apart = RelativeChange(r10, r30);
    printf("  steady check: ratio %.2f over %.1f s, %.2f over %.1f s (%.1f%% apart)", r10, ours.seconds[0], r30,
           ours.seconds[1], 100.0 * apart);
    if (apart <= 0.05) printf(": steady\n");
    else
      printf(": NOT steady (ours moved %.1f%%, ffmpeg moved %.1f%%)\n",
             100.0 * RelativeChange(ours.Rate(0), ours.Rate(1)),
             100.0 * RelativeChange(ffDefault.Rate(0), ffDefault.Rate(1)));
  }
  return 0;
}
