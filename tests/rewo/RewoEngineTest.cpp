// The playback engine alone, without the player widget: a file played on
// the test's clock reports each second once and its end once, and nothing
// from a playback after it was stopped; a stop while paused does not wait
// for the pause to end.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

extern "C" {
#include <libavutil/frame.h>
}

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sdk/flowen/CVideoSurface.h"
#include "sdk/rewo/CRewoEngine.h"
#include "tests/recording-files/MediaSamples.h"
#include "tests/rewo/RewoMedia.h"

using namespace kavo;

namespace {

class RewoEngineTest : public ::testing::Test {
 protected:
  RewoEngineTest()
      : surface(&host),
        engine(surface,
               [](const AVFrame* frame, QRect& crop, QSize& size) {
                 crop = QRect();
                 size = QSize(frame->width, frame->height);
               },
               {[this](int64_t second) { seconds.push_back(second); }, [this] { ++ends; }}) {
    engine.SetClock([this] { return clockUs.load(); });
    surface.SetTarget(320, 240);
  }

  void OpenAndPlay(int fileSeconds) {
    const std::string path = rewotest::MakeFfmpegFile(dir.File("a.mp4"), "h264", fileSeconds);
    ASSERT_FALSE(path.empty());
    std::string reason;
    ASSERT_TRUE(engine.OpenFile(path, &reason)) << reason;
    engine.PlayFile();
  }
  void Advance(int ms) { clockUs += int64_t(ms) * 1000; }

  rectest::TempDir dir;
  std::atomic<int64_t> clockUs{1000000};
  QWidget host;  // only receives the surface's repaint requests
  CVideoSurface surface;
  std::vector<int64_t> seconds;
  int ends = 0;
  CRewoEngine engine;
};

TEST_F(RewoEngineTest, PlaysAFileToItsEndAndReportsTheEndOnce) {
  OpenAndPlay(2);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        Advance(40);
        return ends > 0;
      },
      20000));
  // The clock runs on past the end: the engine waits for a seek, silently.
  Advance(5000);
  QTest::qWait(100);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(seconds, (std::vector<int64_t>{0, 1}));
  EXPECT_GE(engine.PositionMs(), 1900);
  EXPECT_GT(engine.PresentedFrames(), 0u);
}

// No events are handled until the stop: the first picture's progress is
// still queued when the playback goes.
TEST_F(RewoEngineTest, StopWhilePausedReturnsPromptlyAndDropsLateReports) {
  OpenAndPlay(4);
  QElapsedTimer waited;
  waited.start();
  while (engine.PositionMs() < 0 && waited.elapsed() < 20000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GE(engine.PositionMs(), 0);
  engine.Pause(true);
  Advance(10000);  // past the end: paused, it is not reached
  QElapsedTimer stopping;
  stopping.start();
  engine.Stop();
  EXPECT_LT(stopping.elapsed(), 2000);
  EXPECT_EQ(engine.PositionMs(), -1);
  QTest::qWait(100);
  EXPECT_TRUE(seconds.empty());
  EXPECT_EQ(ends, 0);
}

}  // namespace
