// The player fed from a real RTSP stream on its reader thread, painting
// into an offscreen window; snapshots written to real files.
#include <gtest/gtest.h>

#include <chrono>

#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMediaDevices>
#include <QScreen>
#include <QWidget>

#include <atomic>
#include <cstring>
#include <thread>

#include "MediaTestSupport.h"
#include "sdk/flowen/CFlowenCtrl.h"
#include "sdk/flowen/CVideoDecoder.h"
#include "sdk/flowen/ZoomState.h"
#include "sdk/pulvex/CPulvexCtrl.h"
#include "tests/support/TestSupport.h"

namespace kavo::test {
namespace {

// Wide margins rather than exact values, since the colours have been through lossy coding,
// conversion and scaling. A pixel such as (230, 30, 20) counts as red, and one between the two
// ranges is neither red nor black.
bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
bool IsBlack(QRgb c) { return qRed(c) < 20 && qGreen(c) < 20 && qBlue(c) < 20; }

// A render window with a player, fed by a reader thread the way a stream
// session feeds it.
class FlowenLiveTest : public RtspServerTest {
 protected:
  void SetUp() override {
    RtspServerTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before anything is built on the server.
    if (IsSkipped() || HasFatalFailure()) return;
    // The pixel positions in the tests are worked out for this 400x200 size, so changing it means
    // changing them too.
    window.resize(400, 200);
    // The window is the Qt parent and deletes the player, so the fixture never does.
    player = new CFlowenCtrl(&window);
    player->setGeometry(window.rect());
    window.show();
    ctrl.Advise(&sink);
  }
  void TearDown() override {
    // The feeder uses both ctrl and player, so it must be joined before either is closed. This is
    // harmless after a test that never played or has already stopped feeding.
    StopFeeding();
    ctrl.Unadvise(&sink);
    ctrl.Close();
    RtspServerTest::TearDown();
  }

  // Goes from stream to picture in a fixed order: the media description must arrive first because
  // the decoders are set up from it, and the reader thread starts last, when the player is ready
  // for input. The defaults ask for no buffer time and ten frames.
  void Play(const std::string& path, int bufferTick = 0, int bufferCount = 10) {
    streamId = ctrl.AddStream(server.Url(path).c_str(), "", "", 1);
    ASSERT_TRUE(WaitUntil([&] { return !sink.media.empty(); })) << ::testing::PrintToString(sink.Codes(streamId));
    renderId = player->OpenPlayer("TEST");
    ASSERT_GT(renderId, 0);
    player->SetFullDisp(0);
    player->SetZoomMode(renderId, kZoomNormal);
    player->SetShowLastFrame(0);
    player->SetBufferTick(bufferTick);
    player->SetBufferCount(bufferCount);
    const _MEDIA_PARAM& p = sink.media.front();
    ASSERT_EQ(player->SetupDecoder(1, renderId, reinterpret_cast<const BYTE*>(&p.video), sizeof p.video), 0);
    if (p.bHaveAudio) {
      ASSERT_EQ(player->SetupDecoder(0, renderId, reinterpret_cast<const BYTE*>(&p.audio), sizeof p.audio), 0);
    }
    ctrl.RegisterReader(streamId, streamId);
    // Set before the thread starts, otherwise Feed could see false and end at once.
    feeding = true;
    feeder = std::thread([this] { Feed(); });
  }

  // Runs on the feeder thread and alternates one video and one audio read until feeding is
  // cleared. The stall and damage settings apply to video only, and are counted per frame actually
  // read.
  void Feed() {
    std::vector<BYTE> buf(kFrameBufferSize);
    while (feeding) {
      for (bool video : {true, false}) {
        // Both lengths go in as capacities and come back as sizes, so they are reset for every
        // read.
        long len = kFrameBufferSize, infoLen = kFrameInfoSize;
        _FRAME_INFO info{};
        auto* pinfo = reinterpret_cast<BYTE*>(&info);
        long rc = video ? ctrl.ReadVideoFrame(streamId, streamId, buf.data(), &len, pinfo, &infoLen)
                        : ctrl.ReadAudioFrame(streamId, streamId, buf.data(), &len, pinfo, &infoLen);
        if (rc == 0 && len > 0) {
          if (stallEvery > 0 && video && ++read % stallEvery == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));  // a congested link
          }
          if (corruptEvery > 0 && video && ++fed % corruptEvery == 0) {
            // The first third stays intact, so the damage falls in the later data. For len 300 the
            // bytes 100, 107 and so on up to 296 are altered, in this thread's own buffer.
            for (long i = len / 3; i < len; i += 7) buf[i] ^= 0x5A;  // damaged packet
          }
          player->InputData(video ? 1 : 0, renderId, buf.data(), len, pinfo, infoLen);
        }
      }
    }
  }

  // Can be called repeatedly: joinable() is false before Play and after an earlier join. The join
  // also has to happen before feeder is assigned again or destroyed, as std::thread terminates the
  // program if it is still joinable.
  void StopFeeding() {
    feeding = false;
    if (feeder.joinable()) feeder.join();
  }

  // Counts from the moment of the call, so after a setting changes it waits for new paints, not
  // for those already made.
  bool WaitPainted(uint64_t frames) {
    uint64_t start = player->GetStats().paintedFrames;
    return WaitUntil([&] { return player->GetStats().paintedFrames >= start + frames; });
  }

  QImage Grab() { return window.grab().toImage(); }

  QWidget window;
  CFlowenCtrl* player = nullptr;
  CPulvexCtrl ctrl;
  RecordingSink sink;
  long streamId = 0;
  long renderId = 0;
  // Atomic because the test thread clears it while the feeder polls it.
  std::atomic<bool> feeding{false};
  std::thread feeder;
  // Damages every n-th video frame, with 0 meaning none. This and the stall settings are plain
  // ints read by the feeder, so set them before Play; starting the thread then makes the values
  // visible to it.
  int corruptEvery = 0;
  int fed = 0;
  int stallEvery = 0, stallMs = 0;
  int read = 0;
};

TEST_F(FlowenLiveTest, PaintsTheStreamLetterboxedOrFull) {
  Play("red");
  ASSERT_TRUE(WaitPainted(10)) << "stats: painted " << player->GetStats().paintedFrames;
  QImage shot = Grab();
  // 320x240 in 400x200 keeps its aspect: bars left and right.
  EXPECT_TRUE(IsRed(shot.pixel(200, 100)));
  // At 200 high, a 4:3 picture is about 266 wide, which leaves bars of about 67 on each side.
  // Columns 20 and 380 lie inside them.
  EXPECT_TRUE(IsBlack(shot.pixel(20, 100)));
  EXPECT_TRUE(IsBlack(shot.pixel(380, 100)));
  player->SetFullDisp(1);
  ASSERT_TRUE(WaitPainted(5));
  shot = Grab();
  EXPECT_TRUE(IsRed(shot.pixel(20, 100)));
  EXPECT_TRUE(IsRed(shot.pixel(380, 100)));
  CFlowenCtrl::Stats s = player->GetStats();
  EXPECT_GT(s.decodedFrames, 10u);
  EXPECT_EQ(s.droppedFrames, 0u);
}

// The red stream scaled into a window at odd coordinates, read from the
// window's backing store (what the screen shows) and from a grab: red
// edge to edge where the picture is placed, black beside it, nothing of it
// outside the player.
TEST_F(FlowenLiveTest, RedStreamIsRedEdgeToEdgeWhereItIsPlaced) {
  player->setGeometry(5, 3, 301, 171);
  Play("red");
  ASSERT_TRUE(WaitPainted(10)) << "stats: painted " << player->GetStats().paintedFrames;
  // Moved from player to window coordinates, because both images are of the whole window.
  const QRect shown = DisplayRect(player->size(), QSize(320, 240), false).translated(player->pos());
  const QImage images[] = {window.screen()->grabWindow(window.winId()).toImage(), Grab()};
  for (const QImage& image : images) {
    const char* which = &image == images ? "screen" : "grab";
    int wrong = 0;
    // Both loops stop after five wrong pixels, so a broken picture does not report up to 80000
    // failures.
    for (int y = 0; y < window.height() && wrong < 5; ++y)
      for (int x = 0; x < window.width() && wrong < 5; ++x) {
        const QRgb c = image.pixel(x, y);
        // Three zones: red inside the picture, black in the rest of the player, and anything but
        // red outside the player.
        const bool ok = shown.contains(x, y) ? IsRed(c) : player->geometry().contains(x, y) ? IsBlack(c) : !IsRed(c);
        if (!ok) {
          ADD_FAILURE() << which << " at " << x << "," << y << ": " << std::hex << c;
          ++wrong;
        }
      }
  }
}

TEST_F(FlowenLiveTest, BFrameStreamShowsEveryPicture) {
  Play("bframes");
  ASSERT_TRUE(WaitPainted(5));
  CFlowenCtrl::Stats start = player->GetStats();
  ASSERT_TRUE(WaitUntil([&] { return player->GetStats().decodedFrames >= start.decodedFrames + 50; }));
  CFlowenCtrl::Stats end = player->GetStats();
  uint64_t decoded = end.decodedFrames - start.decodedFrames;
  // Both differences come from the same two snapshots, so frames from start-up do not count.
  uint64_t shown = end.presentedFrames - start.presentedFrames;
  // Frames paced by their decode time come due one by one: each picture is
  // shown (25 fps), none is passed over for a newer one due at the same time.
  EXPECT_GE(shown * 10, decoded * 9) << shown << " of " << decoded;
  EXPECT_EQ(end.corruptFrames, 0u);
  QImage shot = Grab();
  EXPECT_FALSE(IsBlack(shot.pixel(200, 100)));
}

TEST_F(FlowenLiveTest, ParameterSetsOnlyInTheSdpPaint) {
  for (const char* path : {"sdponly", "sdplong"}) {
    SCOPED_TRACE(path);
    Play(path);
    ASSERT_TRUE(WaitPainted(10));
    QImage shot = Grab();
    EXPECT_FALSE(IsBlack(shot.pixel(200, 100)));
    EXPECT_EQ(player->GetStats().corruptFrames, 0u);
    // The feeder must be joined before the decoder closes and before the next Play assigns a new
    // thread.
    StopFeeding();
    player->CloseDecoder(1, renderId);
    player->ClosePlayer(renderId);
    ctrl.DeleteStream(streamId);
    // Play waits for a non-empty list and takes its front entry, so a leftover entry would set up
    // the second stream with the first one's parameters.
    sink.media.clear();
  }
}

TEST_F(FlowenLiveTest, HiddenPlayerDecodesButNeitherConvertsNorPaints) {
  Play("h264");
  ASSERT_TRUE(WaitPainted(3));
  window.hide();
  // The condition is never true, so this simply waits out the 100 ms before the baseline is taken.
  WaitUntil([] { return false; }, 100);  // a picture already under way
  CFlowenCtrl::Stats hidden = player->GetStats();
  // Fifteen more decoded pictures show that the unchanged counters below come from hiding, not
  // from a stalled stream.
  ASSERT_TRUE(WaitUntil([&] { return player->GetStats().decodedFrames >= hidden.decodedFrames + 15; }));
  CFlowenCtrl::Stats later = player->GetStats();
  EXPECT_EQ(later.presentedFrames, hidden.presentedFrames);
  EXPECT_EQ(later.paintedFrames, hidden.paintedFrames);
  window.show();
  EXPECT_TRUE(WaitPainted(3)) << "showing it again brings the pictures back at once";
}

TEST_F(FlowenLiveTest, UnderLoadOnlyPicturesNothingRefersToAreLeftOut) {
  // Sixty frames of the B-frame stream, decoded twice: in full, and leaving
  // out the non-reference pictures as the player does when it falls behind.
  long id = ctrl.AddStream(server.Url("bframes").c_str(), "", "", 1);
  ASSERT_TRUE(WaitUntil([&] { return !sink.media.empty(); }));
  ctrl.RegisterReader(id, id);
  ReadFrames frames;
  ASSERT_TRUE(WaitUntil([&] {
    frames.Poll(ctrl, id);
    return frames.videoData.size() >= 60;
  }));
  // Each pass opens its own decoder, so no reference pictures carry over from one to the other.
  auto decode = [&](bool skip) {
    CVideoDecoder decoder;
    EXPECT_TRUE(decoder.Open(sink.media.front().video, 1));
    decoder.SkipNonReference(skip);
    int pictures = 0;
    for (size_t i = 0; i < frames.videoData.size(); ++i) {
      // The timestamp is the decode time; adding the offset gives the presentation time, which
      // differs when B-frames are reordered.
      const auto dts = static_cast<int64_t>(frames.video[i].dTimestamp);
      decoder.Decode(frames.videoData[i].data(), frames.videoData[i].size(), dts + frames.video[i].nPtsOffset, dts,
                     [&](AVFrame*) { ++pictures; });
    }
    return pictures;
  };
  int full = decode(false), light = decode(true);
  EXPECT_GE(full, 55);
  EXPECT_GT(light, 10) << "the key and reference pictures still come";
  // Of each reference and two B-frames, one B-frame is itself a reference
  // (x264's pyramid): a third of the pictures can go.
  EXPECT_LT(light * 4, full * 3) << light << " of " << full;
}

TEST_F(FlowenLiveTest, IndicatorsAndFlipShowInThePicture) {
  Play("h264");
  ASSERT_TRUE(WaitPainted(5));
  QImage before = Grab();
  player->SetRecordState(streamId, 1);
  player->Flip(streamId, 2);
  ASSERT_TRUE(WaitPainted(5));
  QImage after = Grab();
  // The test pattern's colour bars are on top; flipped they are at the bottom.
  int x = 100;
  // Rows run from 0 to 199, so row 10 is mirrored to row 189.
  EXPECT_EQ(after.pixel(x, 199 - 10), before.pixel(x, 10));
  // The recording dot sits in the top right corner.
  int mark = 200 / 16;
  // With mark = 12 this samples (382, 18), half a mark inside a square that starts two marks from
  // the right and one from the top.
  QRgb dot = after.pixel(400 - 2 * mark + mark / 2, mark + mark / 2);
  EXPECT_GT(qRed(dot), 200);
  EXPECT_LT(qGreen(dot), 60);
}

TEST_F(FlowenLiveTest, SnapshotsAreWrittenInEachFormat) {
  Play("red");
  ASSERT_TRUE(WaitPainted(3));
  std::string dir = MakeTempDir("snap");
  struct Case {
    long format;
    const char* ext;
  } cases[] = {{kSnapJpg, ".jpg"}, {kSnapBmp, ".bmp"}, {kSnapRawYuv, ".yuv"}};
  for (const auto& c : cases) {
    // Each format gets its own folder, so exactly one file is expected there. The test does not
    // create the folder; SnapShot has to.
    std::string prefix = dir + "fmt" + std::to_string(c.format) + "/Cam";
    ASSERT_EQ(player->SnapShot(renderId, c.format, prefix.c_str()), 0) << c.ext;
    QStringList files = QDir(QString::fromStdString(dir + "fmt" + std::to_string(c.format))).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1) << c.ext;
    EXPECT_TRUE(files[0].startsWith("Cam_")) << files[0].toStdString();
    EXPECT_TRUE(files[0].endsWith(c.ext)) << files[0].toStdString();
    QString path = QString::fromStdString(dir + "fmt" + std::to_string(c.format) + "/") + files[0];
    if (c.format == kSnapRawYuv) {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      QByteArray yuv = f.readAll();
      ASSERT_EQ(yuv.size(), 320 * 240 * 3 / 2) << "full-resolution planar 4:2:0";
      // Red in BT.601 limited range: Y about 81, U about 90, V about 240.
      EXPECT_NEAR(static_cast<uint8_t>(yuv[320 * 120 + 160]), 81, 12);
      EXPECT_NEAR(static_cast<uint8_t>(yuv[320 * 240 + 160 * 60 + 80]), 90, 12);
      // The planes are 76800 bytes of Y, then 19200 each of U and V at 160x120. V therefore starts
      // at 96000, and its centre sample is at 105680.
      EXPECT_NEAR(static_cast<uint8_t>(yuv[320 * 240 * 5 / 4 + 160 * 60 + 80]), 240, 12);
    } else {
      QImage img(path);
      ASSERT_FALSE(img.isNull()) << path.toStdString();
      EXPECT_EQ(img.size(), QSize(320, 240)) << "the decoded picture, not the window";
      EXPECT_TRUE(IsRed(img.pixel(160, 120)));
    }
  }
}

TEST_F(FlowenLiveTest, SnapshotFailsWhenNothingIsWritten) {
  long rid = player->OpenPlayer("TEST");
  std::string dir = MakeTempDir("nosnap");
  EXPECT_EQ(player->SnapShot(rid, kSnapJpg, (dir + "Cam").c_str()), -1) << "no picture yet";
  EXPECT_TRUE(QDir(QString::fromStdString(dir)).entryList(QDir::Files).isEmpty());
  player->ClosePlayer(rid);
  Play("red");
  ASSERT_TRUE(WaitPainted(2));
  WriteFile(dir + "afile", "x");
  EXPECT_EQ(player->SnapShot(renderId, kSnapJpg, (dir + "afile/Cam").c_str()), -1) << "folder is a file";
  EXPECT_EQ(player->SnapShot(renderId, 7, (dir + "Cam").c_str()), -1) << "unknown format";
  EXPECT_EQ(player->SnapShot(renderId + 1, kSnapJpg, (dir + "Cam").c_str()), -1) << "another render id";
  // The failed calls must not leave partial files behind either.
  EXPECT_EQ(QDir(QString::fromStdString(dir)).entryList(QDir::Files), QStringList{"afile"});
}

TEST_F(FlowenLiveTest, RepaintsCoalesceWhileTheUiThreadIsBusy) {
  Play("h264");
  ASSERT_TRUE(WaitPainted(3));
  CFlowenCtrl::Stats before = player->GetStats();
  // The UI thread does not run its loop for a while; decoding goes on.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  CFlowenCtrl::Stats busy = player->GetStats();
  EXPECT_GE(busy.presentedFrames, before.presentedFrames + 15) << "the decoder never waits for the UI";
  EXPECT_EQ(busy.paintedFrames, before.paintedFrames);
  // One paint shows the newest picture; the skipped ones never queue up.
  WaitUntil([] { return false; }, 30);
  CFlowenCtrl::Stats after = player->GetStats();
  EXPECT_LE(after.paintedFrames, before.paintedFrames + 3);
}

TEST_F(FlowenLiveTest, CorruptPacketsAreSurvived) {
  corruptEvery = 4;
  Play("h264");
  ASSERT_TRUE(WaitPainted(20));
  EXPECT_GE(player->GetStats().decodedFrames, 20u);
}

double MedianPaintDelay(CFlowenCtrl& player) {
  std::vector<double> lat = player.PaintLatencies();
  if (lat.empty()) return -1;
  // Sorts a local copy; with an even count the upper of the two middle values is returned. A
  // median keeps a few late frames from deciding the result.
  std::sort(lat.begin(), lat.end());
  return lat[lat.size() / 2];
}

TEST_F(FlowenLiveTest, CleanLinkIsShownAtOnceWhateverTheBufferTick) {
  // Fifty frames are 2 s at 25 fps, so the count does not limit the delay here, and a median under
  // 150 shows the 600 ms are not simply waited out.
  Play("h264", 600, 50);
  ASSERT_TRUE(WaitPainted(40));
  EXPECT_LT(MedianPaintDelay(*player), 150) << "no jitter to absorb: BufferTick is only the ceiling";
}

TEST_F(FlowenLiveTest, JitteryLinkIsBufferedUpToTheBufferTick) {
  // After every 20th video frame the feeder pauses 200 ms, about five frames at 25 fps, and the
  // backlog then arrives in a burst.
  stallEvery = 20;
  stallMs = 200;
  Play("h264", 300, 50);
  ASSERT_TRUE(WaitPainted(80));
  double median = MedianPaintDelay(*player);
  EXPECT_GT(median, 50) << "late bursts make the buffer hold frames back";
  EXPECT_LT(median, 600) << "but not beyond BufferTick";
}

TEST_F(FlowenLiveTest, BufferCountCapsTheDelay) {
  Play("h264", 600, 5);  // five frames at 25 fps hold 200 ms
  ASSERT_TRUE(WaitPainted(30));
  // The limit lies between the 200 ms that five frames allow and the 600 ms of the tick, so it
  // tells which of the two was in force.
  EXPECT_LT(MedianPaintDelay(*player), 450) << "the schedule moves forward instead of the queue growing";
  EXPECT_EQ(player->GetStats().droppedFrames, 0u);
}

TEST_F(FlowenLiveTest, AudioIsDecodedAndSoundFollowsTheDevice) {
  Play("h264a");
  ASSERT_TRUE(WaitUntil([&] { return player->GetStats().audioSamples > 8000; }));
  bool device = !QMediaDevices::defaultAudioOutput().isNull();
  // Decoding needs no output device, but switching sound on does, so the expected result depends
  // on the machine running the test.
  EXPECT_EQ(player->SetSound(renderId, 1), device ? 0 : -1);
  EXPECT_EQ(player->SetSound(renderId, 0), 0);
}

TEST_F(FlowenLiveTest, ClosingKeepsOrClearsTheLastPicture) {
  Play("red");
  ASSERT_TRUE(WaitPainted(3));
  // Without this a new frame could arrive during the close and hide whether the last picture was
  // kept.
  StopFeeding();
  player->SetShowLastFrame(1);
  player->CloseDecoder(1, renderId);
  WaitUntil([] { return false; }, 50);
  EXPECT_TRUE(IsRed(Grab().pixel(200, 100)));
  player->SetShowLastFrame(0);
  player->CloseDecoder(0, renderId);
  player->ClosePlayer(renderId);
  WaitUntil([] { return false; }, 50);
  EXPECT_TRUE(IsBlack(Grab().pixel(200, 100)));
  // The length is passed explicitly because the data begins with zero bytes. Input for a closed
  // player is refused.
  EXPECT_EQ(player->InputData(1, renderId, reinterpret_cast<const BYTE*>("\0\0\1"), 3, nullptr, 0), -1);
}

TEST_F(FlowenLiveTest, ZoomModeDecidesWhoGetsTheMouse) {
  long rid = player->OpenPlayer("TEST");
  // With this attribute Qt passes mouse events to the widget beneath, here the window; only
  // zooming needs them in the player.
  EXPECT_TRUE(player->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(player->SetZoomMode(rid, kZoomIn), 0);
  EXPECT_FALSE(player->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(player->SetZoomMode(rid, 4), -1);
  EXPECT_EQ(player->SetZoomMode(rid, kZoomNormal), 0);
  EXPECT_TRUE(player->testAttribute(Qt::WA_TransparentForMouseEvents));
}

}  // namespace
}  // namespace kavo::test
