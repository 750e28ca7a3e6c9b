// Pure parts of the player: zoom, letterbox, buffering schedule, snapshot
// names, and the recording fake.
#include <gtest/gtest.h>

#include <vector>

#include "sdk/flowen/FakeFlowenCtrl.h"
#include "sdk/flowen/JitterBuffer.h"
#include "sdk/flowen/SnapshotFile.h"
#include "sdk/flowen/ZoomState.h"
#include "sdk/pulvex/StreamRecords.h"

#include <thread>

namespace kavo {
namespace {

void ExpectRect(const QRectF& r, double x, double y, double w, double h) {
  EXPECT_NEAR(r.x(), x, 1e-9);
  EXPECT_NEAR(r.y(), y, 1e-9);
  EXPECT_NEAR(r.width(), w, 1e-9);
  EXPECT_NEAR(r.height(), h, 1e-9);
}

TEST(ZoomState, ZoomKeepsThePointUnderTheCursorAndStaysInThePicture) {
  CZoomState z;
  z.ZoomAt(0.5, 0.5, 2.0);
  ExpectRect(z.View(), 0.25, 0.25, 0.5, 0.5);
  z.ZoomAt(0.0, 0.0, 2.0);  // at the view's top-left corner
  ExpectRect(z.View(), 0.25, 0.25, 0.25, 0.25);
  z.Move(-10, 0);  // dragging far to the left shows the right edge
  ExpectRect(z.View(), 0.75, 0.25, 0.25, 0.25);
  z.ZoomAt(1.0, 1.0, 0.1);  // zooming out never shows more than the picture
  ExpectRect(z.View(), 0, 0, 1, 1);
  for (int i = 0; i < 10; ++i) z.ZoomAt(0.3, 0.3, 2.0);
  EXPECT_NEAR(z.View().width(), 1.0 / CZoomState::kMaxZoom, 1e-9);
  z.Reset();
  EXPECT_FALSE(z.IsZoomed());
}

TEST(ZoomState, DisplayRectLetterboxesUnlessFull) {
  EXPECT_EQ(DisplayRect(QSize(400, 200), QSize(320, 240), false), QRect(67, 0, 266, 200));
  EXPECT_EQ(DisplayRect(QSize(400, 200), QSize(320, 240), true), QRect(0, 0, 400, 200));
  EXPECT_EQ(DisplayRect(QSize(320, 480), QSize(320, 240), false), QRect(0, 120, 320, 240));
  EXPECT_EQ(DisplayRect(QSize(320, 480), QSize(), false), QRect(0, 0, 320, 480));
}

// Frames of a 25 fps stream arriving `lateMs[i]` ms after their regular
// time; returns each frame's delay (due minus regular arrival), in ms.
std::vector<int64_t> DelaysFor(CJitterBuffer& jb, const std::vector<int>& lateMs, int64_t startUs = 1000000) {
  std::vector<int64_t> delays;
  for (size_t i = 0; i < lateMs.size(); ++i) {
    const int64_t regular = startUs + int64_t(i) * 40000;
    delays.push_back((jb.Due(regular + lateMs[i] * 1000, double(i) * 40) - regular) / 1000);
  }
  return delays;
}

TEST(JitterBuffer, CleanArrivalsAreShownAtOnceAndTimestampsPace) {
  CJitterBuffer jb;
  jb.SetDelayMs(300);
  for (int64_t d : DelaysFor(jb, std::vector<int>(50, 0))) EXPECT_EQ(d, 0);
  // A timestamp jump restarts the schedule.
  EXPECT_EQ(jb.Due(3100000, 900000), 3100000);
  // Once the link is jittery, frames that come together in a burst are
  // paced by their timestamps again.
  CJitterBuffer burst;
  burst.SetDelayMs(300);
  std::vector<int> jitter(40, 0);
  for (size_t i = 1; i < jitter.size(); i += 2) jitter[i] = 100;
  DelaysFor(burst, jitter);
  int64_t late = burst.Due(1000000 + 40 * 40000 + 100000, 40 * 40);  // 100 ms late
  int64_t next = burst.Due(1000000 + 40 * 40000 + 101000, 41 * 40);  // right behind it
  EXPECT_GE(next - late, 38000);
}

TEST(JitterBuffer, DelayFollowsTheArrivalJitterUpToBufferTick) {
  struct Case {
    int bufferTick;
    int lateEvery10;         // every tenth frame is this late
    int minDelay, maxDelay;  // the delay right after the late frames, ms
  };
  for (const Case& c : {Case{300, 60, 60, 80}, Case{300, 0, 0, 0}, Case{100, 400, 100, 100}, Case{0, 200, 0, 0}}) {
    CJitterBuffer jb;
    jb.SetDelayMs(c.bufferTick);
    std::vector<int> late(100, 0);
    for (size_t i = 5; i < late.size(); i += 10) late[i] = c.lateEvery10;
    std::vector<int64_t> delays = DelaysFor(jb, late);
    // The frame after the last late one: the delay the buffer settled on.
    int64_t settled = delays[96];
    EXPECT_GE(settled, c.minDelay) << c.bufferTick << "/" << c.lateEvery10;
    EXPECT_LE(settled, c.maxDelay) << c.bufferTick << "/" << c.lateEvery10;
    // A late frame is never due before it arrived.
    EXPECT_GE(delays[95], c.lateEvery10 > c.bufferTick ? c.bufferTick : c.lateEvery10);
  }
}

TEST(JitterBuffer, DelayShrinksBackOnceTheJitterStops) {
  CJitterBuffer jb;
  jb.SetDelayMs(300);
  // Four stalls of a congested link: a frame 120 ms late, the ones behind it less.
  std::vector<int> late(100, 0);
  for (size_t start : {10, 30, 50, 70})
    for (size_t k = 0; k < 4; ++k) late[start + k] = 120 - 30 * int(k);
  const size_t calmFrom = late.size();
  late.resize(calmFrom + 500, 0);
  std::vector<int64_t> delays = DelaysFor(jb, late);
  EXPECT_GE(delays[calmFrom], 120) << "the stalls are covered";
  EXPECT_LE(delays.back(), 5) << "a clean link loses its margin again";
  for (size_t i = calmFrom + 1; i < delays.size(); ++i)
    EXPECT_LE(delays[i], delays[i - 1]) << "shrinks step by step, never jumps";
}

TEST(JitterBuffer, OneHiccupIsNotWorthHoldingEveryFrameBack) {
  CJitterBuffer jb;
  jb.SetDelayMs(300);
  std::vector<int> late(200, 0);
  late[100] = 250;  // the machine was busy once
  std::vector<int64_t> delays = DelaysFor(jb, late);
  EXPECT_GE(delays[100], 250) << "the late frame itself is shown when it comes";
  for (size_t i = 101; i < delays.size(); ++i) EXPECT_LE(delays[i], 5) << "frame " << i;
}

TEST(JitterBuffer, CatchingUpMovesTheScheduleAndTheJitterItHeard) {
  CJitterBuffer jb;
  jb.SetDelayMs(300);
  std::vector<int> late(40, 0);
  for (size_t i = 1; i < late.size(); i += 2) late[i] = 150;
  DelaysFor(jb, late);
  const int64_t now = 1000000 + 40 * 40000;
  const int64_t due = jb.Due(now, 40 * 40);
  EXPECT_GE(due - now, 150000);
  jb.CatchUp(now, due);
  EXPECT_LE(jb.Due(now + 40000, 41 * 40), now + 40000 + 3000) << "the jitter it heard no longer pulls it back";
}

TEST(SnapshotFile, NamesUnderFolderOrDevicePrefix) {
  QDateTime when(QDate(2024, 3, 7), QTime(8, 30, 5, 42));
  EXPECT_EQ(SnapshotPath("/data/Picture/Cam 1", kSnapJpg, when), "/data/Picture/Cam 1_20240307083005042.jpg");
  EXPECT_EQ(SnapshotPath("/data/Picture/10.0.0.5/ch1/", kSnapBmp, when),
            "/data/Picture/10.0.0.5/ch1/20240307083005042.bmp");
  EXPECT_EQ(SnapshotPath("C:\\Kavo\\Picture\\", kSnapRawYuv, when), "C:/Kavo/Picture/20240307083005042.yuv");
  EXPECT_EQ(SnapshotPath("/x/", 3, when), "");
  EXPECT_FALSE(WriteSnapshot(nullptr, kSnapJpg, "/tmp/never.jpg"));
}

TEST(FakeFlowen, RecordsCallsFromAnyThread) {
  FakeFlowenCtrl fake;
  EXPECT_EQ(fake.OpenPlayer("TEST"), 7);
  _FRAME_INFO info{1, 0, 40.0};
  std::thread t([&] {
    uint8_t data[3] = {0, 0, 1};
    fake.InputData(1, 7, data, 3, reinterpret_cast<const BYTE*>(&info), 16);
  });
  t.join();
  fake.snapshotResult = -1;
  EXPECT_EQ(fake.SnapShot(7, 1, "/p/"), -1);
  EXPECT_EQ(fake.Calls(),
            (std::vector<std::string>{"OpenPlayer TEST", "InputData 1 7 3 flag=1 ts=40", "SnapShot 7 1 /p/"}));
}

}  // namespace
}  // namespace kavo
