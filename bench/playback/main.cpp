// Playback benchmark: nine playback players in a 3 x 3 grid of a 1920x1080
// screen play nine 1080p25 H.264 files (with B-frames) at x1, then one
// plays at x8; CPU time against "ffmpeg -re -f null" (and "-readrate 8")
// of the same files in the same run, as a user runs it and with one
// decoding thread. Both sides are measured over a window of the same length
// that begins after their first pictures and the same settle; ffmpeg's
// start-up is printed apart. Then the seek latency of one player: request
// to the first new picture, median and p99.
//
//   kavo_bench_playback [--seconds S] [--seeks N]
//
// A run in which a player shows nothing prints why and exits with 1.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "bench/support/BenchMeasure.h"
#include "bench/support/FfmpegWindow.h"
#include "sdk/rewo/CRewoPlayer.h"

using namespace kavo;
using namespace kavo::bench;

namespace {

bool MakeFile(const std::string& path, int seconds) {
  const std::string cmd = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=" +
                          std::to_string(seconds) + " -c:v libx264 -preset veryfast -bf 2 -g 50 -pix_fmt yuv420p '" +
                          path + "'";
  return std::system(cmd.c_str()) == 0;
}

// Both sides play this long after their first pictures before the window.
constexpr int kPlaySettleMs = 1000;

struct Run {
  double cpu = 0;
  double seconds = 0;
  uint64_t frames = 0;
};

bool AllShowing(const std::vector<std::unique_ptr<CRewoPlayer>>& players) {
  for (const auto& p : players)
    if (p->PresentedFrames() == 0) return false;
  return true;
}

// Opens every player, waits for its first picture and the settle, then
// measures this process's CPU time over a window of ms.
Run Play(std::vector<std::unique_ptr<CRewoPlayer>>& players, const std::vector<std::string>& files, long step, int ms) {
  for (size_t i = 0; i < players.size(); ++i) {
    players[i]->OpenFile(QString::fromStdString(files[i]));
    players[i]->SetSpeedStep(step);
  }
  QElapsedTimer started;
  started.start();
  while (!AllShowing(players) && started.elapsed() < 30000) RunFor(20);
  RunFor(kPlaySettleMs);
  uint64_t frames0 = 0;
  for (auto& p : players) frames0 += p->PresentedFrames();
  const double cpu0 = CpuSeconds(RUSAGE_SELF);
  QElapsedTimer t;
  t.start();
  RunFor(ms);
  Run r;
  r.cpu = CpuSeconds(RUSAGE_SELF) - cpu0;
  r.seconds = t.elapsed() / 1000.0;
  for (auto& p : players) r.frames += p->PresentedFrames();
  r.frames -= frames0;
  for (auto& p : players) p->Stop();
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = std::atoi(Arg(argc, argv, "--seconds", "10").c_str());
  const int seeks = std::atoi(Arg(argc, argv, "--seeks", "40").c_str());
  if (seconds < 2 || seeks < 1) {
    fprintf(stderr, "usage: kavo_bench_playback [--seconds S>1] [--seeks N>0]\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  QTemporaryDir dir;
  // Long enough for the x8 run with its start and settle on either side.
  const int length = (seconds + 2) * 8 + 4;
  const std::string file = dir.filePath("hd.mp4").toStdString();
  if (!MakeFile(file, length)) {
    fprintf(stderr, "bench: ffmpeg could not make the 1080p file\n");
    return 1;
  }
  const std::vector<std::string> files(9, file);

  std::vector<std::unique_ptr<CRewoPlayer>> players;
  for (int i = 0; i < 9; ++i) {
    auto p = std::make_unique<CRewoPlayer>();
    p->setGeometry((i % 3) * 640, (i / 3) * 360, 640, 360);
    p->show();
    players.push_back(std::move(p));
  }
  const Run nine = Play(players, files, 0, seconds * 1000);
  if (nine.frames == 0) {
    fprintf(stderr, "bench: the players showed nothing\n");
    return 1;
  }
  std::vector<std::unique_ptr<CRewoPlayer>> one;
  one.push_back(std::move(players[0]));
  players.clear();
  const Run fast = Play(one, {file}, 3, seconds * 1000);

  // The reference over windows as long as the players', after its own first
  // pictures and the same settle.
  struct Reference {
    double cpu = 0, seconds = 0, startup = 0;
    double Rate() const { return cpu / seconds; }
  };
  auto reference = [&](int processes, const std::vector<std::string>& input, bool oneThread, double window,
                       Reference* r, std::string* why) {
    FfmpegSteadyRun run;
    run.commands.assign(size_t(processes), FfmpegDecodeNull(input, oneThread));
    run.settleMs = kPlaySettleMs;
    run.windowSeconds = {window};
    FfmpegSteadyFigures f;
    if (!MeasureFfmpegSteady(run, &f, why)) return false;
    *r = {f.windows[0].cpu, f.windows[0].seconds, f.startupCpu};
    return true;
  };
  Reference ffNine, ffFast, ffNineOne, ffFastOne;
  std::string why;
  const std::vector<std::string> atPace = {"-re", "-i", file}, atEight = {"-readrate", "8", "-i", file};
  if (!reference(9, atPace, false, nine.seconds, &ffNine, &why) ||
      !reference(1, atEight, false, fast.seconds, &ffFast, &why) ||
      !reference(9, atPace, true, nine.seconds, &ffNineOne, &why) ||
      !reference(1, atEight, true, fast.seconds, &ffFastOne, &why)) {
    fprintf(stderr, "bench: the ffmpeg baseline failed: %s\n", why.c_str());
    return 1;
  }

  // Seek latency: request to the first picture of the new place.
  CRewoPlayer& p = *one[0];
  p.OpenFile(QString::fromStdString(file));
  p.Pause(0);
  RunFor(500);
  std::mt19937 rng(7);
  std::vector<double> latencies;
  for (int i = 0; i < seeks; ++i) {
    const long target = long(rng() % (length - 2));
    const uint64_t before = p.PresentedFrames();
    QElapsedTimer t;
    t.start();
    p.SetPlayTime(kRewoTimePosition, target);
    while (
        !(p.PresentedFrames() > before && p.PositionMs() >= target * 1000 && p.PositionMs() < target * 1000 + 1000) &&
        t.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    latencies.push_back(t.nsecsElapsed() / 1e6);
  }

  const double nineRate = nine.cpu / nine.seconds, fastRate = fast.cpu / fast.seconds;
  printf("playback 1080p25 H.264, %d s on %u cores\n", seconds, std::thread::hardware_concurrency());
  printf("  nine x1: shown fps/window %8.2f, CPU s %8.3f, ffmpeg -re CPU s %8.3f, ratio %6.2f\n",
         nine.frames / 9.0 / nine.seconds, nine.cpu, ffNine.Rate() * nine.seconds, nineRate / ffNine.Rate());
  printf("  one x8:  shown fps        %8.2f, CPU s %8.3f, ffmpeg -readrate 8 CPU s %8.3f, ratio %6.2f\n",
         fast.frames / fast.seconds, fast.cpu, ffFast.Rate() * fast.seconds, fastRate / ffFast.Rate());
  printf("  window: %.1f s (x1) and %.1f s (x8) on both sides, after the first pictures and a %.1f s settle\n",
         nine.seconds, fast.seconds, kPlaySettleMs / 1000.0);
  printf("  ffmpeg start-up CPU s (to its first pictures, not in the ratios): nine x1 %.3f, one x8 %.3f\n",
         ffNine.startup, ffFast.startup);
  printf("  ffmpeg -threads 1: nine x1 CPU s %8.3f, ratio %6.2f; one x8 CPU s %8.3f, ratio %6.2f\n",
         ffNineOne.Rate() * nine.seconds, nineRate / ffNineOne.Rate(), ffFastOne.Rate() * fast.seconds,
         fastRate / ffFastOne.Rate());
  printf("  seek to first picture: median %.1f ms, p99 %.1f ms (%d seeks)\n", Percentile(latencies, 0.5),
         Percentile(latencies, 0.99), seeks);
  return 0;
}
