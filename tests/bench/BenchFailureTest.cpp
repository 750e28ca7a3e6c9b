// A benchmark that did not measure what it says must not print a figure:
// it exits non-zero and says why.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "bench/support/BenchMeasure.h"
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
  double cpu = -1;
  std::string why;
  EXPECT_FALSE(bench::FfmpegBaseline({"rtsp://127.0.0.1:" + std::to_string(port) + "/hd"}, 2, 1, &cpu, &why));
  EXPECT_NE(why.find("2 of 2 ffmpeg processes failed (exit status"), std::string::npos) << why;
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
