// Grid benchmark: the real main window with its video windows full of live
// streams from the test RTSP server, against the same streams in bare
// players of the same size. Three runs: 16 and 64 windows of 1080p main
// streams, and 64 windows of sub streams (352x288, the layout's automatic
// stream switch). Each test server serves 16 windows (TestServers). Prints frame rate
// per window, CPU, memory, the test servers' own CPU (a starved server
// delivers late, which is not the program's cost) and the ratios that show
// what the program around the players costs.
//
//   kavo_bench_grid [--seconds S] [--only 16|64|64sub]
#include <unistd.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/grid/BenchDataFolder.h"
#include "bench/grid/ChildRun.h"
#include "bench/grid/MainWindowRun.h"
#include "bench/support/BarePlayers.h"
#include "bench/support/BenchMeasure.h"
#include "bench/support/PlayerFigures.h"
#include "bench/support/TestServers.h"
#include "sys/AppPaths.h"

using namespace kavo;
using namespace kavo::bench;

namespace {

struct GridRun {
  const char* key;  // --only's name for it
  int windows;
  const char* serverSize;  // the cameras' main stream; the sub stream is half of it
  bool subStreams;
  const char* label;
};

const GridRun kRuns[] = {
    {"16", 16, "1920x1080", false, "16 x 1080p main"},
    {"64", 64, "1920x1080", false, "64 x 1080p main"},
    {"64sub", 64, "704x576", true, "64 x 352x288 sub"},
};

// The server processes a phase watches.
std::vector<int> Pids(int argc, char** argv) {
  std::vector<int> pids;
  for (const std::string& pid : ArgList(argc, argv, "--server-pids")) pids.push_back(std::atoi(pid.c_str()));
  return pids;
}

// The bare phase: as many plain players as windows, each the size of a video window.
int RunBare(int argc, char** argv) {
  const int n = std::atoi(Arg(argc, argv, "--windows", "1").c_str());
  const int seconds = std::atoi(Arg(argc, argv, "--seconds", "10").c_str());
  const int cellW = std::atoi(Arg(argc, argv, "--cellw", "480").c_str());
  const int cellH = std::atoi(Arg(argc, argv, "--cellh", "270").c_str());
  QApplication app(argc, argv);
  std::optional<BarePlayers> players(std::in_place, n, cellW, cellH);
  players->Open(ArgList(argc, argv, "--urls"));
  PlayerFigures figures(players->Players());
  figures.WatchServers(Pids(argc, argv));
  FrameFigures f;
  if (!figures.Measure(60000, kSettleMs, seconds, &f)) {
    std::fprintf(stderr, "bench: not every bare player painted within 60 s: %d of %d\n", figures.Painting(), n);
    return 1;
  }
  const std::string empty = EmptyMeasurement(f);
  if (!empty.empty()) {
    std::fprintf(stderr, "bench: bare players: %s\n", empty.c_str());
    return 1;
  }
  PrintFigures(FiguresOf(f, {}));
  return 0;
}

// One 1920x1080 screen for the offscreen platform, unless a display is chosen.
void ChooseScreen(const std::string& folder) {
  if (getenv("QT_QPA_PLATFORM")) return;
  const std::string json = folder + "/screens.json";
  std::ofstream(json) << R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": false, "screens": [)"
                      << R"({"name": "screen0", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
                      << R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
  setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + json).c_str(), 1);
}

std::string ProgramFolder() { return std::filesystem::path(kavo::ExecutablePath()).parent_path().string(); }

// CPU time per painted picture: the cost that does not depend on how fast
// the server delivers.
double CpuMsPerFrame(const Figures& f, int n) {
  const double frames = f.at("painted") * f.at("seconds") * n;
  return frames > 0 ? 1000.0 * f.at("cpu") / frames : 0;
}

void PrintRow(const char* what, const Figures& f, int n) {
  const double s = f.at("seconds");
  std::printf("  %-12s %5.1f  %6.1f  %6.1f / %4.1f  %7.0f  %7.1f%%  %6.2f  %8.1f  %6.0f / %4.0f  %9.0f%%\n", what,
              f.at("input"), f.at("decoded"), f.at("painted"), f.at("minpainted"), f.at("dropped"),
              100.0 * f.at("cpu") / n / s, CpuMsPerFrame(f, n), f.at("rss") / 1024.0, f.at("delay50"), f.at("delay99"),
              100.0 * f.at("server") / s);
}

bool RunOne(const GridRun& run, int seconds) {
  TestServers servers;
  std::string error;
  if (!servers.Start(run.windows, run.serverSize, true, &error)) {
    std::fprintf(stderr, "bench: cannot start the test RTSP server: %s\n", error.c_str());
    return false;
  }
  std::vector<std::string> pids;
  for (int pid : servers.Pids()) pids.push_back(std::to_string(pid));
  char tmpl[] = "/tmp/kavo-bench-grid-XXXXXX";
  const std::string home = mkdtemp(tmpl) + std::string("/");
  std::filesystem::create_symlink(ProgramFolder() + "/Images", home + "Images");
  const std::string n = std::to_string(run.windows), secs = std::to_string(seconds);
  if (RunPhase({"--prepare", home, "--ports", CommaList(servers.Ports()), "--windows", n, "--sub",
                run.subStreams ? "1" : "0"})
          .empty()) {
    std::fprintf(stderr, "bench: cannot write the data folder %s\n", home.c_str());
    return false;
  }
  const Figures grid = RunPhase(
      {"--main-window", home, "--windows", n, "--seconds", secs, "--server-pids", CommaList(pids)});
  if (grid.empty()) {
    std::fprintf(stderr, "bench: the main window run failed (%s)\n%s", home.c_str(), servers.Report().c_str());
    return false;
  }
  const Figures bare = RunPhase({"--bare", "--urls", CommaList(servers.Urls(run.subStreams ? "mpeg4cif" : "mpeg4")),
                                 "--windows", n, "--seconds", secs, "--cellw", std::to_string(int(grid.at("cellw"))),
                                 "--cellh", std::to_string(int(grid.at("cellh"))), "--server-pids", CommaList(pids)});
  if (bare.empty() || !servers.Alive()) {
    std::fprintf(stderr, "bench: the bare players run failed\n%s", servers.Report().c_str());
    return false;
  }
  std::printf("%s, windows of %dx%d, %.0f s on %u cores, %d test servers\n", run.label, int(grid.at("cellw")),
              int(grid.at("cellh")), grid.at("seconds"), std::thread::hardware_concurrency(), servers.Count());
  std::printf("  %-12s %5s  %6s  %13s  %7s  %8s  %6s  %8s  %s  %s\n", "fps/window:", "input", "decoded",
              "painted / min", "dropped", "CPU/wnd", "ms/pic", "RSS MiB", "paint delay ms median / p99", "server CPU");
  PrintRow("main window", grid, run.windows);
  PrintRow("bare players", bare, run.windows);
  const double cpuRatio = (grid.at("cpu") / grid.at("seconds")) / (bare.at("cpu") / bare.at("seconds"));
  std::printf("  main window / bare: CPU %.2fx (per picture %.2fx), RSS %.2fx (+%.1f MiB), painted fps %.2fx\n",
              cpuRatio, CpuMsPerFrame(grid, run.windows) / CpuMsPerFrame(bare, run.windows),
              grid.at("rss") / bare.at("rss"), (grid.at("rss") - bare.at("rss")) / 1024.0,
              grid.at("painted") / bare.at("painted"));
  std::filesystem::remove_all(home);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string phase = argc > 1 ? argv[1] : "";
  if (phase == "--prepare") {
    std::vector<int> ports;
    for (const std::string& port : ArgList(argc, argv, "--ports")) ports.push_back(std::atoi(port.c_str()));
    const int rc = WriteBenchDataFolder(argv[2], ports, std::atoi(Arg(argc, argv, "--windows", "1").c_str()),
                                        Arg(argc, argv, "--sub", "0") == "1");
    if (rc == 0) PrintFigures({{"written", 1}});
    return rc;
  }
  if (phase == "--main-window") {
    setenv("KAVO_HOME", argv[2], 1);
    return RunMainWindow(argc, argv, std::atoi(Arg(argc, argv, "--windows", "1").c_str()),
                         std::atoi(Arg(argc, argv, "--seconds", "10").c_str()), Pids(argc, argv));
  }
  if (phase == "--bare") return RunBare(argc, argv);

  const int seconds = std::atoi(Arg(argc, argv, "--seconds", "10").c_str());
  const std::string only = Arg(argc, argv, "--only", "");
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  setenv("KAVO_NET_SCOPE", "loopback", 1);
  setenv("KAVO_LOG_PORT", "0", 1);
  char tmpl[] = "/tmp/kavo-bench-screen-XXXXXX";
  const std::string screenFolder = mkdtemp(tmpl);
  ChooseScreen(screenFolder);
  bool ok = true;
  for (const GridRun& run : kRuns)
    if (only.empty() || only == run.key) ok = RunOne(run, seconds) && ok;
  std::filesystem::remove_all(screenFolder);
  return ok ? 0 : 1;
}
