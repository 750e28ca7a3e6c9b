// The relay stream player: its calls on the player control (recorded by the
// fake) and the real player fed Annex-B H.264 from another thread.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <QImage>
#include <QWidget>

#include <atomic>
#include <cstring>
#include <thread>

#include "MediaTestSupport.h"
#include "core/Settings.h"
#include "live/CVssPlayer.h"
#include "sdk/flowen/CFlowenCtrl.h"
#include "sdk/flowen/FakeFlowenCtrl.h"

namespace kavo::test {
namespace {

using Calls = std::vector<std::string>;

// Every player built in these tests gets a FakeFlowenCtrl parented to the window it is given, or
// no control at all when `refuse` is set beforehand. `fake` only observes the control: the control
// dies with the player or with its parent widget, and the pointer dangles from then on.
class VssPlayerFakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda captures the fixture, so TearDown has to clear the factory before the fixture is
    // destroyed.
    CVssPlayer::SetControlFactory([this](QWidget* wnd) -> IFlowenCtrl* {
      if (refuse) return nullptr;
      fake = new FakeFlowenCtrl(wnd);
      return fake;
    });
    // The player takes these globals into its opening calls, and one test sets g_nShowLastFrame to
    // 0, so they are set again before each test.
    g_nFullDisp = 1;
    g_nShowLastFrame = 1;
    window.resize(320, 240);
  }
  void TearDown() override { CVssPlayer::SetControlFactory(nullptr); }

  QWidget window;
  FakeFlowenCtrl* fake = nullptr;
  bool refuse = false;
};

TEST_F(VssPlayerFakeTest, OpensThePlayerInOrderAndClosesIt) {
  // Lives outside the inner scope because the fake, with its recorded calls, is already gone when
  // the closing order is checked.
  Calls closing;
  {
    CVssPlayer player(&window);
    ASSERT_TRUE(fake);
    EXPECT_EQ(fake->geometry(), window.rect());
    EXPECT_TRUE(fake->isVisibleTo(&window));
    // The 7 is the render id that OpenPlayer hands out; the later calls for this player must carry
    // it.
    EXPECT_EQ(fake->Calls(), (Calls{"OpenPlayer TEST", "SetFullDisp 1", "SetZoomMode 7 0", "SetShowLastFrame 1"}));
    fake->ClearCalls();
    _VIDEO_PARAM v{};
    strcpy(v.szCodec, "H264");
    _AUDIO_PARAM a{};
    EXPECT_EQ(player.SetVideoHeader(&v), 0);
    // The refused header must also leave no SetupDecoder entry, which the exact list below
    // verifies.
    EXPECT_EQ(player.SetAudioHeader(&a), -1) << "an empty description sets up no audio decoder";
    strcpy(a.szCodec, "G711U");
    EXPECT_EQ(player.SetAudioHeader(&a), 0);
    EXPECT_EQ(fake->Calls(), (Calls{"SetupDecoder 1 7 536 H264", "SetupDecoder 0 7 276 G711U"}));
    fake->ClearCalls();
    // Set after ClearCalls, so the copy taken at destruction holds nothing but the closing
    // sequence.
    fake->onDestroy = [&](const Calls& calls) { closing = calls; };
  }  // the destructor closes
  // Both decoders are closed while the render id is still open; ClosePlayer comes last.
  EXPECT_EQ(closing, (Calls{"CloseDecoder 1 7", "CloseDecoder 0 7", "ClosePlayer 7"}));
  EXPECT_TRUE(window.findChildren<FakeFlowenCtrl*>().isEmpty()) << "the control window is destroyed";
}

TEST_F(VssPlayerFakeTest, MediaTypesAndKeptFrameInfo) {
  CVssPlayer player(&window);
  fake->ClearCalls();
  const BYTE data[4] = {0, 0, 0, 1};
  _FRAME_INFO key{1, 99, 40.0};
  _FRAME_INFO audio{0, 0, 20.0};
  // The numbering flips on the way through: the player takes 0 for video and 1 for audio, while
  // the control is told 1 for video and 0 for audio.
  EXPECT_EQ(player.InputData(0, data, 4, &key), 0);
  EXPECT_EQ(player.InputData(1, data, 2, &audio), 0);
  // The audio frame fed in between must not replace the kept video info, so this call repeats
  // flag=1 ts=40 and the next one repeats flag=0 ts=20. Each media type keeps its own.
  EXPECT_EQ(player.InputData(0, data, 3, nullptr), 0);  // without info: the last video info again
  EXPECT_EQ(player.InputData(1, data, 1, nullptr), 0);
  // Types other than 0 and 1 are refused before they reach the control, so the list below has four
  // entries for six calls.
  EXPECT_EQ(player.InputData(2, data, 4, &key), -1);
  EXPECT_EQ(player.InputData(-1, data, 4, &key), -1);
  EXPECT_EQ(fake->Calls(), (Calls{"InputData 1 7 4 flag=1 ts=40", "InputData 0 7 2 flag=0 ts=20",
                                  "InputData 1 7 3 flag=1 ts=40", "InputData 0 7 1 flag=0 ts=20"}));
}

TEST_F(VssPlayerFakeTest, OperationsPassTheRenderIdAndResults) {
  CVssPlayer player(&window);
  fake->ClearCalls();
  fake->soundResult = -5;
  fake->snapshotResult = -1;
  // Changed after construction, so the expected "SetShowLastFrame 0" proves that
  // ApplyShowLastFrame reads the global when it is called.
  g_nShowLastFrame = 0;
  EXPECT_EQ(player.OpenSound(), -5);
  EXPECT_EQ(player.CloseSound(), -5);
  EXPECT_EQ(player.SnapShot("/pics/Cam"), -1) << "a snapshot that wrote nothing fails";
  EXPECT_EQ(player.SetFullDisp(0), 0);
  EXPECT_EQ(player.ApplyShowLastFrame(), 0);
  EXPECT_EQ(player.SetZoomMode(3), 0);
  // SetFullDisp and SetShowLastFrame go out without a render id; the sound, snapshot and zoom
  // calls carry the 7.
  EXPECT_EQ(fake->Calls(), (Calls{"SetSound 7 1", "SetSound 7 0", "SnapShot 7 1 /pics/Cam", "SetFullDisp 0",
                                  "SetShowLastFrame 0", "SetZoomMode 7 3"}));
}

TEST_F(VssPlayerFakeTest, ResizeAndRebindMoveTheControl) {
  CVssPlayer player(&window);
  window.resize(640, 480);
  EXPECT_EQ(player.Resize(), 0);
  EXPECT_EQ(fake->geometry(), QRect(0, 0, 640, 480));
  // Declared after the player and so destroyed before it. After the rebind it takes the control
  // along, and the player's destructor then runs without one.
  QWidget other;
  other.resize(200, 100);
  // Rebind reports success as 1, unlike the 0 of the other calls.
  EXPECT_EQ(player.Rebind(&other), 1);
  EXPECT_EQ(fake->parentWidget(), &other);
  EXPECT_EQ(fake->geometry(), QRect(0, 0, 200, 100));
}

TEST_F(VssPlayerFakeTest, RenderWindowGoneTakesTheControlAlong) {
  auto* wnd = new QWidget;
  CVssPlayer player(wnd);
  // `fake` dangles from here on and must not be touched.
  delete wnd;  // destroys the control as its child
  EXPECT_FALSE(player.HasControl());
  EXPECT_EQ(player.Resize(), 0);
  const BYTE data[3] = {0, 0, 1};
  EXPECT_EQ(player.InputData(0, data, 3, nullptr), -1);
  // Closing must work with the control already gone, and the destructor still follows.
  player.Close();
}

TEST_F(VssPlayerFakeTest, WithoutAControlEverythingFailsOrDoesNothing) {
  // Has to be set before the player is built, because the constructor is what calls the factory.
  refuse = true;
  CVssPlayer player(&window);
  EXPECT_FALSE(player.HasControl());
  const BYTE data[3] = {0, 0, 1};
  _VIDEO_PARAM v{};
  EXPECT_EQ(player.InputData(0, data, 3, nullptr), -1);
  EXPECT_EQ(player.OpenSound(), -1);
  EXPECT_EQ(player.CloseSound(), -1);
  EXPECT_EQ(player.SetFullDisp(1), -1);
  EXPECT_EQ(player.SnapShot("/x/"), -1);
  EXPECT_EQ(player.ApplyShowLastFrame(), -1);
  EXPECT_EQ(player.SetVideoHeader(&v), -1);
  // These three have nothing to report without a control and return their usual success values;
  // the calls above return -1.
  EXPECT_EQ(player.SetZoomMode(1), 0);
  EXPECT_EQ(player.Resize(), 0);
  EXPECT_EQ(player.Rebind(&window), 1);
  player.Close();
}

// H.264 in Annex-B form, one packet per picture, from libavcodec's encoder.
std::vector<std::vector<uint8_t>> EncodeAnnexB(int frames, int w, int h, uint8_t y, uint8_t u, uint8_t v) {
  // An empty result means that no encoder was found or that it would not open; the caller then
  // skips its test.
  std::vector<std::vector<uint8_t>> out;
  // libx264 is preferred because the preset and tune options below are its own; another encoder
  // may not know them, and the result of setting them is ignored.
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
  if (!codec) return out;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->width = w;
  ctx->height = h;
  ctx->pix_fmt = AV_PIX_FMT_YUV420P;
  ctx->time_base = {1, 25};
  ctx->framerate = {25, 1};
  // With 75 pictures, key frames are due at 0, 25 and 50, which is where the feeding thread sets
  // its key flag.
  ctx->gop_size = 25;
  ctx->max_b_frames = 0;
  av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
  av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
  // AV_CODEC_FLAG_GLOBAL_HEADER stays unset, so libx264 puts the parameter sets into the stream
  // itself and the packets decode without extradata.
  if (avcodec_open2(ctx, codec, nullptr) < 0) {
    avcodec_free_context(&ctx);
    return out;
  }
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = w;
  frame->height = h;
  av_frame_get_buffer(frame, 0);
  AVPacket* pkt = av_packet_alloc();
  // One turn more than there are pictures: the last sends a null frame, which makes the encoder
  // give out what it still holds.
  for (int i = 0; i <= frames; ++i) {
    if (i < frames) {
      // The encoder may still reference the buffer of the previous picture, so it must not be
      // overwritten in place.
      av_frame_make_writable(frame);
      // Filled row by row because linesize may be larger than the width. The chroma planes are
      // half size both ways, 160x120 for a 320x240 picture.
      for (int r = 0; r < h; ++r) memset(frame->data[0] + r * frame->linesize[0], y, w);
      for (int r = 0; r < h / 2; ++r) {
        memset(frame->data[1] + r * frame->linesize[1], u, w / 2);
        memset(frame->data[2] + r * frame->linesize[2], v, w / 2);
      }
      frame->pts = i;
    }
    avcodec_send_frame(ctx, i < frames ? frame : nullptr);
    while (avcodec_receive_packet(ctx, pkt) == 0) {
      out.emplace_back(pkt->data, pkt->data + pkt->size);
      av_packet_unref(pkt);
    }
  }
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  return out;
}

TEST(VssPlayerLive, AnnexBFedFromAnotherThreadIsShownAcrossARebind) {
  auto packets = EncodeAnnexB(75, 320, 240, 81, 90, 240);  // red
  if (packets.empty()) GTEST_SKIP() << "no H.264 encoder in libavcodec";
  QWidget first, second;
  first.resize(320, 240);
  second.resize(320, 240);
  first.show();
  second.show();
  g_nFullDisp = 1;
  CVssPlayer player(&first);
  ASSERT_TRUE(player.HasControl());
  _VIDEO_PARAM v{};
  strcpy(v.szCodec, "H264");
  v.nWidth = 320;
  v.nHeight = 240;
  v.nFrameRate = 25;
  ASSERT_EQ(player.SetVideoHeader(&v), 0);
  std::atomic<bool> stop{false};
  std::atomic<int> fed{0};
  std::thread sdk([&] {
    // The relay's callback thread: frames with info only now and then.
    for (size_t i = 0; !stop; i = (i + 1) % packets.size()) {
      // Info goes along with even indexes only, so of the key frames 0, 25 and 50 the one at 25 is
      // fed without it. The time comes from `fed`, not `i`, and keeps rising by 40 ms when the
      // packets start over.
      _FRAME_INFO info{i % 25 == 0 ? 1 : 0, 0, fed * 40.0};
      player.InputData(0, packets[i].data(), static_cast<int>(packets[i].size()), i % 2 ? nullptr : &info);
      ++fed;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  auto* ctrl = dynamic_cast<CFlowenCtrl*>(first.findChild<QWidget*>());
  ASSERT_TRUE(ctrl);
  ASSERT_TRUE(WaitUntil([&] { return ctrl->GetStats().paintedFrames >= 5; }));
  QImage shot = first.grab().toImage();
  // The limits leave room for coding and colour conversion losses; the pixel only has to be
  // clearly red.
  EXPECT_GT(qRed(shot.pixel(160, 120)), 200);
  EXPECT_LT(qGreen(shot.pixel(160, 120)), 60);
  // Swap into another window while frames keep coming, then close under fire.
  EXPECT_EQ(player.Rebind(&second), 1);
  // Read after the rebind, so the five further frames are painted with the control already in the
  // second window.
  uint64_t painted = ctrl->GetStats().paintedFrames;
  ASSERT_TRUE(WaitUntil([&] { return ctrl->GetStats().paintedFrames >= painted + 5; }));
  EXPECT_EQ(ctrl->parentWidget(), &second);
  player.Close();
  int after = fed;
  // `fed` rises after InputData returns. Six more counts mean that at least five calls began after
  // Close and came back.
  ASSERT_TRUE(WaitUntil([&] { return fed > after + 5; }));
  stop = true;
  sdk.join();
  EXPECT_TRUE(second.findChildren<CFlowenCtrl*>().isEmpty());
}

}  // namespace
}  // namespace kavo::test
