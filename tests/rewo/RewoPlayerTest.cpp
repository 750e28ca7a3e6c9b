// The playback player on real files: ffmpeg's own MP4 and AVI files with
// B-frames (H.264 and H.265) and files of our AVI recorder. The playback
// clock is the test's, so pace, speed and seek are checked against exact
// media times without any timing assumption; waits are event-driven.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/CBase64.h"
#include "sdk/avi/CWriteAviFile.h"
#include "sdk/pulvex/StreamRecords.h"
#include "sdk/rewo/CRewoPlayer.h"
#include "sdk/rewo/RewoPlayBar.h"
#include "tests/recording-files/MediaSamples.h"
#include "tests/rewo/RewoMedia.h"

using namespace kavo;

namespace {

constexpr int kFrameMs = 40;

// Runs the event loop until done() holds; false after a generous timeout.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QTest::qWait(2);
  }
  return true;
}

struct Events {
  std::vector<std::string> notifies;  // "23:1", "24:"
  std::vector<std::pair<int, int>> commands;
  int ends = 0;
};

class RewoPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    player = std::make_unique<CRewoPlayer>();
    player->SetClock([this] { return clockUs.load(); });
    player->SetControlId(10003);
    player->SetEvents(RewoEvents{nullptr,
                                 [this](int id, int type, const QString& text) {
                                   EXPECT_EQ(id, 10003);
                                   events.notifies.push_back(std::to_string(type) + ":" + text.toStdString());
                                   if (type == kRewoNotifyFileEnd) ++events.ends;
                                 },
                                 [this](int, int cmd, int value) {
                                   events.commands.push_back({cmd, value});
                                 }});
    player->resize(352, 288 + kRewoBarHeight);
    player->show();
  }
  void TearDown() override { player.reset(); }

  void Advance(int ms) { clockUs += int64_t(ms) * 1000; }
  // Waits until the position is within one frame below `ms`; it never
  // passes `ms` while the clock stands.
  void ExpectPositionReaches(long ms) {
    EXPECT_TRUE(WaitFor([&] { return player->PositionMs() >= std::max(0L, ms - kFrameMs + 1); }))
        << "position " << player->PositionMs();
    EXPECT_LE(player->PositionMs(), ms);
    EXPECT_GT(player->PositionMs(), ms - kFrameMs);
  }

  rectest::TempDir dir;
  std::atomic<int64_t> clockUs{1000000};
  std::unique_ptr<CRewoPlayer> player;
  Events events;
};

struct FileCase {
  const char* name;
  std::function<std::string(const rectest::TempDir&)> make;
};

const FileCase kFiles[] = {
    {"mp4_h264_bframes_aac",
     [](const rectest::TempDir& d) { return rewotest::MakeFfmpegFile(d.File("a.mp4"), "h264", 4, "aac"); }},
    {"mp4_h265_bframes",
     [](const rectest::TempDir& d) { return rewotest::MakeFfmpegFile(d.File("b.mp4"), "h265", 4); }},
    {"avi_h264_bframes_g711",
     [](const rectest::TempDir& d) { return rewotest::MakeFfmpegFile(d.File("c.avi"), "h264", 4, "g711"); }},
    {"recorder_avi_h264_g711",
     [](const rectest::TempDir& d) {
       const std::string p = d.File("d.avi");
       return rewotest::MakeRecorderAvi(p, "libx264", 4, true) ? p : std::string();
     }},
    {"recorder_avi_h265",
     [](const rectest::TempDir& d) {
       const std::string p = d.File("e.avi");
       return rewotest::MakeRecorderAvi(p, "libx265", 4, false) ? p : std::string();
     }},
};

class RewoFileTest : public RewoPlayerTest, public ::testing::WithParamInterface<FileCase> {};

// Length against ffprobe, pace at x1, x4 and x1/2 within one frame
// interval, an exact seek forward and back, progress and the end notice.
TEST_P(RewoFileTest, PlaysAtPaceSeeksAndEnds) {
  const std::string path = GetParam().make(dir);
  ASSERT_FALSE(path.empty());
  const long probed = rewotest::ProbeDurationMs(path);
  ASSERT_EQ(player->OpenFile(QString::fromStdString(path)), 1);
  EXPECT_EQ(player->GetPlayState(), kRewoPlaying);
  EXPECT_EQ(player->IsPlaying(), 1);
  if (probed > 0) {
    EXPECT_NEAR(player->LengthMs(), probed, kFrameMs);
  }
  EXPECT_NEAR(player->LengthMs(), 4000, kFrameMs);

  ExpectPositionReaches(0);
  Advance(1000);
  ExpectPositionReaches(1000);
  player->SetSpeedStep(2);  // x4
  Advance(250);
  ExpectPositionReaches(2000);
  player->SetSpeedStep(-1);  // x1/2
  Advance(400);
  ExpectPositionReaches(2200);
  player->SetSpeedStep(0);

  // Seeks land on the first picture at or after the second asked for.
  player->SetPlayTime(kRewoTimePosition, 3);
  ExpectPositionReaches(3000);
  player->SetPlayTime(kRewoTimePosition, 1);
  EXPECT_TRUE(WaitFor([&] { return player->PositionMs() < 2000; }));
  ExpectPositionReaches(1000);
  EXPECT_EQ(player->GetMediaState(kRewoMediaPosition), 1);
  player->SetSpeedStep(3);  // x8
  Advance(250);
  ExpectPositionReaches(3000);
  player->SetSpeedStep(-3);  // x1/8
  Advance(640);
  ExpectPositionReaches(3080);
  player->SetSpeedStep(0);

  Advance(10000);
  ASSERT_TRUE(WaitFor([&] { return events.ends == 1; }));
  EXPECT_EQ(player->GetPlayState(), kRewoEnded);
  EXPECT_EQ(player->IsPlaying(), 0);
  EXPECT_GE(player->PositionMs(), 4000 - 2 * kFrameMs);
  EXPECT_TRUE(player->StatusText().isEmpty());
  bool sawProgress3 = false;
  for (const auto& n : events.notifies) sawProgress3 |= n == "23:3";
  EXPECT_TRUE(sawProgress3);

  // A seek after the end plays again; Stop makes the window idle.
  player->SetPlayTime(kRewoTimePosition, 2);
  EXPECT_EQ(player->IsPlaying(), 1);
  EXPECT_TRUE(WaitFor([&] { return player->PositionMs() < 3000; }));
  ExpectPositionReaches(2000);
  player->Stop();
  EXPECT_EQ(player->GetPlayState(), kRewoIdle);
  EXPECT_EQ(player->PositionMs(), -1);
}

INSTANTIATE_TEST_SUITE_P(Files, RewoFileTest, ::testing::ValuesIn(kFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// Pause holds the picture while the clock runs; each step shows the next
// picture; play goes on from there at x1.
TEST_F(RewoPlayerTest, PauseAndFrameStep) {
  const std::string path = rewotest::MakeFfmpegFile(dir.File("p.mp4"), "h264", 3);
  ASSERT_EQ(player->OpenFile(QString::fromStdString(path)), 1);
  ExpectPositionReaches(0);
  Advance(480);
  ExpectPositionReaches(480);
  player->Pause(1);
  EXPECT_EQ(player->GetPlayState(), kRewoPaused);
  EXPECT_EQ(player->IsPlaying(), 1);
  Advance(1000);
  for (int i = 1; i <= 3; ++i) {
    player->StepFrame();
    ExpectPositionReaches(480 + i * kFrameMs);
  }
  player->Pause(0);
  Advance(400);
  ExpectPositionReaches(1000);
}

// The picture is drawn, a snapshot is a JPEG of the whole picture, and the
// window looks right (the screenshot is kept beside the test output).
TEST_F(RewoPlayerTest, SnapshotAndPicture) {
  const std::string path = rewotest::MakeFfmpegFile(dir.File("s.mp4"), "h264", 2);
  ASSERT_EQ(player->OpenFile(QString::fromStdString(path)), 1);
  EXPECT_TRUE(player->Snapshot().isEmpty());  // no folder set
  player->SetSavePath(0, QString::fromStdString(dir.File("shots")));
  ExpectPositionReaches(0);
  Advance(1000);
  ExpectPositionReaches(1000);
  const QString shot = player->Snapshot();
  ASSERT_FALSE(shot.isEmpty());
  EXPECT_TRUE(shot.endsWith(".jpg"));
  QImage image(shot);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(320, 240));

  QTest::qWait(50);
  QImage grab = player->grab().toImage();
  if (const char* shots = std::getenv("KAVO_SCREENSHOT_DIR")) grab.save(QString(shots) + "/rewo-player.png");
  // The test pattern's colour bars fill the picture area, not black.
  const QColor mid = grab.pixelColor(grab.width() / 2, (grab.height() - kRewoBarHeight) / 2);
  EXPECT_GT(mid.red() + mid.green() + mid.blue(), 60);
}

// Damaged and foreign files give a status line and the end notice (or a
// refused open), never a crash or a hang.
TEST_F(RewoPlayerTest, DamagedFilesEndWithAStatus) {
  const std::string good = rewotest::MakeFfmpegFile(dir.File("g.mp4"), "h264", 3);
  std::string avi = dir.File("r.avi");
  ASSERT_TRUE(rewotest::MakeRecorderAvi(avi, "libx264", 3, true));
  const std::vector<uint8_t> mp4 = rectest::ReadAll(good);
  const std::vector<uint8_t> aviBytes = rectest::ReadAll(avi);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"noise", std::vector<uint8_t>(4096, 0x5A)});
  cases.push_back({"mp4_truncated", std::vector<uint8_t>(mp4.begin(), mp4.begin() + mp4.size() / 2)});
  cases.push_back({"avi_truncated", std::vector<uint8_t>(aviBytes.begin(), aviBytes.begin() + aviBytes.size() / 3)});
  {
    // The index points into nowhere.
    std::vector<uint8_t> b = aviBytes;
    for (size_t i = 0; i + 4 < b.size(); ++i)
      if (b[i] == 'i' && b[i + 1] == 'd' && b[i + 2] == 'x' && b[i + 3] == '1') {
        for (size_t k = i + 8; k < b.size(); ++k) b[k] = uint8_t(k * 37);
        break;
      }
    cases.push_back({"avi_bad_index", b});
  }
  {
    // Zero frame rate in the main and the stream header.
    std::vector<uint8_t> b = aviBytes;
    for (size_t i = 0; i + 32 < b.size() && i < 2048; ++i) {
      if (b[i] == 's' && b[i + 1] == 't' && b[i + 2] == 'r' && b[i + 3] == 'h' && b[i + 8] == 'v') {
        for (int k = 0; k < 8; ++k) b[i + 8 + 20 + k] = 0;  // dwScale and dwRate
        break;
      }
    }
    cases.push_back({"avi_zero_rate", b});
  }
  {
    // Every media byte after the first key frame overwritten.
    std::vector<uint8_t> b = mp4;
    for (size_t k = b.size() / 3; k < b.size() * 9 / 10; ++k) b[k] = uint8_t(k * 13);
    cases.push_back({"mp4_garbled", b});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(std::string(c.name) + ".bin");
    rectest::WriteAll(path, c.bytes);
    events = Events{};
    const long opened = player->OpenFile(QString::fromStdString(path));
    if (opened == 0) {
      EXPECT_FALSE(player->StatusText().isEmpty());
      EXPECT_EQ(player->IsPlaying(), 0);
      continue;
    }
    EXPECT_TRUE(WaitFor([&] {
      Advance(500);
      return events.ends == 1;
    }));
    EXPECT_EQ(player->GetPlayState(), kRewoEnded);
    if (player->PositionMs() < 0) {
      EXPECT_FALSE(player->StatusText().isEmpty());
    }
  }
  // A missing file is refused with a status.
  EXPECT_EQ(player->OpenFile(QString::fromStdString(dir.File("missing.avi"))), 0);
  EXPECT_FALSE(player->StatusText().isEmpty());
  // The player still plays a good file afterwards.
  ASSERT_EQ(player->OpenFile(QString::fromStdString(good)), 1);
  EXPECT_TRUE(player->StatusText().isEmpty());
  ExpectPositionReaches(0);
}

// Stream mode: parameter blocks as Base64 text, frames pushed with their
// frame-info blocks, pictures timed by the frame-info milliseconds.
TEST_F(RewoPlayerTest, StreamModePlaysPushedFrames) {
  const rectest::EncodedStream v = rectest::EncodeVideo("libx264", 320, 240, 25, 50, 25, true);
  _VIDEO_PARAM vp{};
  strcpy(vp.szCodec, "H264");
  vp.nWidth = 320;
  vp.nHeight = 240;
  vp.nFrameRate = 25;
  ASSERT_LE(v.extradata.size(), sizeof vp.priv);
  memcpy(vp.priv, v.extradata.data(), v.extradata.size());
  vp.nPrivLen = int(v.extradata.size());
  const std::string block(reinterpret_cast<const char*>(&vp), sizeof vp);

  EXPECT_EQ(player->GetMediaState(kRewoMediaVideo), 0);
  EXPECT_EQ(player->GetMediaState(kRewoMediaPosition), -1);
  EXPECT_EQ(player->SetMediaParam("not base64!", 536, 0), -1);
  EXPECT_EQ(player->SetMediaParam(QString::fromStdString(CBase64::Encode(block.substr(0, 100))), 536, 0), -1);
  EXPECT_EQ(player->InputVideoData(v.frames[0].data.data(), long(v.frames[0].data.size()), nullptr, 16), -1);
  ASSERT_EQ(player->SetMediaParam(QString::fromStdString(CBase64::Encode(block)), 536, 0), 0);
  EXPECT_EQ(player->GetMediaState(kRewoMediaVideo), 1);
  ASSERT_EQ(player->Play(), 0);
  player->SetPlayFlag(1);
  EXPECT_EQ(player->GetPlayState(), kRewoStream);
  EXPECT_EQ(player->IsPlaying(), 1);
  for (const auto& f : v.frames) {
    _FRAME_INFO info{};
    info.nFlag = f.key ? 1 : 0;
    info.dTimestamp = double(f.ptsMs);
    ASSERT_EQ(player->InputVideoData(f.data.data(), long(f.data.size()), reinterpret_cast<const unsigned char*>(&info),
                                     16),
              0);
  }
  ExpectPositionReaches(0);
  Advance(1000);
  ExpectPositionReaches(1000);
  EXPECT_EQ(player->GetMediaState(kRewoMediaPosition), 1);
  // The play bar pauses a pushed stream and continues it; it stays a stream.
  for (const std::pair<int, int>& command : {std::pair<int, int>{kRewoCmdPause, 0}, {kRewoCmdContinue, 0}}) {
    events.commands.clear();
    for (const RewoBarItem& item : RewoBarLayout(player->size()))
      if (item.button == RewoBarButton::PlayPause)
        QTest::mouseClick(player.get(), Qt::LeftButton, {}, item.rect.center());
    ASSERT_EQ(events.commands.size(), 1u);
    EXPECT_EQ(events.commands[0], command);
    EXPECT_EQ(player->GetPlayState(), kRewoStream);
  }
  player->Stop();
  EXPECT_EQ(player->GetPlayState(), kRewoIdle);
  EXPECT_EQ(player->GetMediaState(kRewoMediaVideo), 0);
}

// The play bar's buttons act on the player and tell the page.
TEST_F(RewoPlayerTest, PlayBarButtonsRaiseCommands) {
  const std::string path = rewotest::MakeFfmpegFile(dir.File("b.mp4"), "h264", 3);
  ASSERT_EQ(player->OpenFile(QString::fromStdString(path)), 1);
  ExpectPositionReaches(0);
  auto click = [&](RewoBarButton b, int dx = 0) {
    for (const RewoBarItem& item : RewoBarLayout(player->size()))
      if (item.button == b) QTest::mouseClick(player.get(), Qt::LeftButton, {}, item.rect.center() + QPoint(dx, 0));
  };
  struct Step {
    RewoBarButton button;
    std::pair<int, int> command;
    long speedStep;
    long state;
  };
  const Step steps[] = {
      {RewoBarButton::Fast, {4, 2}, 1, kRewoPlaying},       {RewoBarButton::Fast, {4, 4}, 2, kRewoPlaying},
      {RewoBarButton::Fast, {4, 8}, 3, kRewoPlaying},       {RewoBarButton::Fast, {4, 8}, 3, kRewoPlaying},
      {RewoBarButton::Normal, {12, 0}, 0, kRewoPlaying},    {RewoBarButton::Slow, {8, 2}, -1, kRewoPlaying},
      {RewoBarButton::Slow, {8, 4}, -2, kRewoPlaying},      {RewoBarButton::PlayPause, {2, 0}, -2, kRewoPaused},
      {RewoBarButton::PlayPause, {1, 0}, -2, kRewoPlaying}, {RewoBarButton::Stop, {3, 0}, 0, kRewoIdle},
  };
  for (const Step& s : steps) {
    events.commands.clear();
    click(s.button);
    ASSERT_EQ(events.commands.size(), 1u);
    EXPECT_EQ(events.commands[0], s.command);
    EXPECT_EQ(player->SpeedStep(), s.speedStep);
    EXPECT_EQ(player->GetPlayState(), s.state);
  }
  // A click on the track seeks and says where.
  player->SetSpeedStep(0);
  ASSERT_EQ(player->OpenFile(QString::fromStdString(path)), 1);
  events.commands.clear();
  for (const RewoBarItem& item : RewoBarLayout(player->size()))
    if (item.button == RewoBarButton::Track)
      QTest::mouseClick(player.get(), Qt::LeftButton, {},
                        QPoint(item.rect.left() + item.rect.width() * 2 / 3, item.rect.center().y()));
  ASSERT_EQ(events.commands.size(), 1u);
  EXPECT_EQ(events.commands[0].first, kRewoCmdSeek);
  EXPECT_EQ(events.commands[0].second, 2);
  ExpectPositionReaches(2000);
}

}  // namespace
