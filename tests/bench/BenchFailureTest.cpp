// A benchmark that did not measure what it says must not print a figure:
// it exits non-zero and says why.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "bench/support/BenchMeasure.h"
#include "bench/support/FfmpegWindow.h"
#include "bench/support/PlayerFigures.h"
#include "tests/support/TestSupport.h"
#include "tools/rtspserver/RtspTestServer.h"

namespace kavo::test {
namespace {

using bench::FrameFigures;

FrameFigures Sound() {
  FrameFigures f;
  f.seconds = 10;
  f.inputFps = f.decodedFps = f.paintedFps = 25;
  f.minPaintedFps = 24;
  f.cpuSeconds = 3;
  return f;
}

TEST(BenchFailureTest, EmptyMeasurementsAreNamedAndSoundOnesPass) {
  EXPECT_EQ(bench::EmptyMeasurement(Sound()), "");
  struct Case {
    void (*spoil)(FrameFigures&);
    const char* why;
  };
  const Case cases[] = {
      {[](FrameFigures& f) { f = FrameFigures{}; }, "interval is empty"},
      {[](FrameFigures& f) { f.decodedFps = 0; }, "no frame was decoded"},
      {[](FrameFigures& f) { f.paintedFps = 0; }, "no picture was painted"},
      {[](FrameFigures& f) { f.minPaintedFps = 0; }, "a stream painted nothing"},
      {[](FrameFigures& f) { f.cpuSeconds = 0; }, "no CPU time"},
  };
  for (const Case& c : cases) {
    FrameFigures f = Sound();
    c.spoil(f);
    EXPECT_NE(bench::EmptyMeasurement(f).find(c.why), std::string::npos) << c.why;
  }
}

TEST(BenchFailureTest, FfmpegBaselineThatCannotConnectFails) {
  int port = 0;
  int fd = BindLoopback(SOCK_STREAM, &port);
  ASSERT_GE(fd, 0);
  close(fd);  // a port with nobody behind it
  bench::FfmpegSteadyRun run;
  run.commands.assign(2, bench::FfmpegDecodeNull({"-i", "rtsp://127.0.0.1:" + std::to_string(port) + "/hd"}, false));
  run.windowSeconds = {1};
  bench::FfmpegSteadyFigures f;
  std::string why;
  EXPECT_FALSE(bench::MeasureFfmpegSteady(run, &f, &why));
  // Either may be noticed first; the other may still be on its way out.
  EXPECT_NE(why.find(" of 2 ffmpeg processes ended before the window (exit status"), std::string::npos) << why;
}

// The reference's window holds what it decoded in the window only: its
// start is counted apart, so the figure does not grow with a shorter run.
TEST(BenchFailureTest, FfmpegWindowsCountOnlyTheirOwnPictures) {
  bench::FfmpegSteadyRun run;
  run.commands.push_back(bench::FfmpegDecodeNull({"-re", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25"}, true));
  run.firstPictures = 5;
  run.settleMs = 1000;  // 25 more pictures that no window may count
  run.windowSeconds = {1.5, 3};
  bench::FfmpegSteadyFigures f;
  std::string why;
  ASSERT_TRUE(bench::MeasureFfmpegSteady(run, &f, &why)) << why;
  ASSERT_EQ(f.windows.size(), 2u);
  for (const auto& w : f.windows) {
    EXPECT_GT(w.cpu, 0);
    // ffmpeg tells its count five times a second, so the edges blur a little.
    EXPECT_NEAR(double(w.pictures) / w.seconds, 25.0, 8.0) << w.seconds << " s, " << w.pictures << " pictures";
  }
}

TEST(BenchFailureTest, LiveBenchWhoseStreamsNeverPlayExitsWithTheReasonAndNoFigures) {
  std::string why;
  if (!CRtspTestServer::Available(&why)) GTEST_SKIP() << why;
  int status = 0;
  std::string out = RunCommand(std::string(KAVO_BENCH_LIVE) + " --streams 2 --path nosuch --seconds 1 --wait 3 2>&1",
                               &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("bench: not every stream plays: 0 of 2 painted within 3 s"), std::string::npos) << out;
  EXPECT_EQ(out.find("fps"), std::string::npos) << out;
  EXPECT_EQ(out.find("ratio"), std::string::npos) << out;
}

TEST(BenchFailureTest, LiveBenchRefusesAnEmptyRun) {
  for (const char* args : {"--streams 0", "--seconds 0", "--wait 0"}) {
    int status = 0;
    std::string out = RunCommand(std::string(KAVO_BENCH_LIVE) + " " + args + " 2>&1", &status);
    EXPECT_EQ(status, 2) << args << ": " << out;
    EXPECT_NE(out.find("usage:"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace kavo::test
