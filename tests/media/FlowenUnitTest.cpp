// Pure parts of the player: zoom, letterbox, buffering schedule, snapshot
// names, and the recording fake.
#include <gtest/gtest.h>

#include "sdk/flowen/CFakeFlowenCtrl.h"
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

TEST(JitterBuffer, FirstFrameWaitsTheDelayThenTimestampsPace) {
  CJitterBuffer jb;
  jb.SetDelayMs(300);
  EXPECT_EQ(jb.Due(1000000, 0), 1300000);
  EXPECT_EQ(jb.Due(1030000, 40), 1340000);  // arrived early: still on its timestamp
  EXPECT_EQ(jb.Due(1100000, 80), 1380000);  // arrived late: jitter absorbed
  // Catching up moves the whole schedule forward.
  jb.CatchUp(1100000, 1340000);
  EXPECT_EQ(jb.Due(1110000, 120), 1180000);
  // A timestamp jump restarts the schedule with the delay.
  EXPECT_EQ(jb.Due(1200000, 900000), 1500000);
  jb.SetDelayMs(0);
  jb.Reset();
  EXPECT_EQ(jb.Due(5000000, 40), 5000000);
}

TEST(JitterBuffer, DelayGrowsBackAfterACatchUpButNeverPastItsTarget) {
  CJitterBuffer jb;
  jb.SetDelayMs(300);
  int64_t now = 1000000;
  jb.Due(now, 0);
  jb.CatchUp(now, now + 300000);  // a burst left no margin
  double ts = 0;
  for (int i = 0; i < 400; ++i) {
    now += 40000;
    ts += 40;
    jb.Recover(now, ts);
  }
  EXPECT_EQ(jb.Due(now, ts) - now, 300000) << "back to the full delay";
  jb.Recover(now, ts);
  EXPECT_EQ(jb.Due(now, ts) - now, 300000) << "and not beyond";
}

TEST(SnapshotFile, NamesUnderFolderOrDevicePrefix) {
  QDateTime when(QDate(2024, 3, 7), QTime(8, 30, 5, 42));
  EXPECT_EQ(SnapshotPath("/data/Picture/Cam 1", kSnapJpg, when), "/data/Picture/Cam 1_20240307083005042.jpg");
  EXPECT_EQ(SnapshotPath("/data/Picture/10.0.0.5/ch1/", kSnapBmp, when), "/data/Picture/10.0.0.5/ch1/20240307083005042.bmp");
  EXPECT_EQ(SnapshotPath("C:\\Kavo\\Picture\\", kSnapRawYuv, when), "C:/Kavo/Picture/20240307083005042.yuv");
  EXPECT_EQ(SnapshotPath("/x/", 3, when), "");
  EXPECT_FALSE(WriteSnapshot(nullptr, kSnapJpg, "/tmp/never.jpg"));
}

TEST(FakeFlowen, RecordsCallsFromAnyThread) {
  CFakeFlowenCtrl fake;
  EXPECT_EQ(fake.OpenPlayer("TEST"), 7);
  _FRAME_INFO info{1, 0, 40.0};
  std::thread t([&] {
    uint8_t data[3] = {0, 0, 1};
    fake.InputData(1, 7, data, 3, reinterpret_cast<const BYTE*>(&info), 16);
  });
  t.join();
  fake.snapshotResult = -1;
  EXPECT_EQ(fake.SnapShot(7, 1, "/p/"), -1);
  EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"OpenPlayer TEST", "InputData 1 7 3 flag=1 ts=40", "SnapShot 7 1 /p/"}));
}

}  // namespace
}  // namespace kavo
