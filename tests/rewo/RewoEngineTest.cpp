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

#include "sdk/avi/CWriteAviFile.h"
#include "sdk/flowen/CVideoSurface.h"
#include "sdk/rewo/CRewoEngine.h"
#include "sdk/rewo/CRewoFileSource.h"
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

namespace {

// A record file being written, as the recorder leaves it between frames:
// the header of the length it was opened for, no index. The reader gives
// the length it holds so far and ends where it ends, however much the
// writer adds while it reads.
TEST(RewoFileSource, AFileBeingWrittenHasTheLengthItHoldsAndEndsThere) {
  const rectest::EncodedStream video = rectest::EncodeVideo("libx264", 320, 240, 25, 150, 25);
  struct Case {
    int held;  // frames in the file when it is opened
    bool audio;
  };
  for (const Case c : {Case{50, false}, Case{125, true}, Case{26, false}}) {
    SCOPED_TRACE(c.held);
    rectest::TempDir dir;
    CWriteAviFile w;
    w.SetFileName(dir.File("open.avi"));
    const AVI_VIDEO_DESC vd = rectest::VideoDesc("H264", 320, 240, 25);
    const AVI_AUDIO_DESC ad = rectest::AudioDesc("G711");
    w.SetMediaParam(c.audio, &ad, &vd);
    ASSERT_EQ(w.Start(), 1);
    const unsigned char sound[320] = {0x7F};
    const auto write = [&](int from, int to) {
      for (int i = from; i < to; ++i) {
        const auto& f = video.frames[size_t(i)];
        w.WriteVideoFrame(f.key, f.data.data(), int(f.data.size()));
        if (c.audio) w.WriteAudioFrame(sound, 320);
      }
    };
    write(0, c.held);
    CRewoFileSource source;
    std::string reason;
    ASSERT_TRUE(source.Open(dir.File("open.avi"), &reason)) << reason;
    EXPECT_EQ(source.LengthMs(), c.held * 40);
    write(c.held, c.held + 20);  // the recording goes on while it plays
    int frames = 0;
    CRewoFileSource::Frame frame;
    for (int guard = 0; guard < 1000 && source.Read(frame) == CRewoFileSource::kFrame; ++guard) frames += frame.video;
    EXPECT_EQ(frames, c.held);
    w.Stop();
  }
}

}  // namespace
