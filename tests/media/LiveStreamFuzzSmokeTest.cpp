// The live stream fuzz body over mutations of what devsim really sends, with
// a fixed seed, so every build (and the sanitizer build) feeds the parsers
// hostile input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/DeviceBlocks.h"
#include "sdk/mirtel/MirtelProtocol.h"
#include "sdk/pulvex/VekFraming.h"
#include "tests/media/fuzz/LiveStreamFuzzBody.h"
#include "tests/support/FuzzMutations.h"
#include "tools/devsim/SimVideoSource.h"

using namespace mirtel;

namespace {

// The string is built with an explicit length, so zero bytes inside the struct are kept and its
// size is exactly sizeof(_MEDIA_PARAM).
std::string Block(const _MEDIA_PARAM& p) { return std::string(reinterpret_cast<const char*>(&p), sizeof p); }

TEST(LiveStreamFuzzSmoke, MutatedStreamsNeverBreakTheParsers) {
  auto clip = SimClip("H264", 176, 144);
  // Must hold before the seeds are built, because the first one reads frames[0].
  ASSERT_FALSE(clip->frames.empty());
  const _MEDIA_PARAM param = SimLiveParam(*clip, true);
  std::string alarm(sizeof(_DEV_ALARM_INFO), '\0');
  // Each seed is a run of well-formed records joined end to end: the start of a live stream, then
  // audio with alarm, status and PTZ replies, then the login, stream-open and talk records.
  std::vector<std::string> seeds = {
      Pack(StreamResult{kStreamOk}, 2) + Pack(MediaParam{kLiveParam, Block(param)}) +
          Pack(MediaData{kLiveVideo, EncodeFrameInfo(1, 0), clip->frames[0].data}),
      Pack(MediaData{kLiveAudio, EncodeFrameInfo(0, 40), std::string(320, '\x7f')}) + Pack(Alarm{alarm}) +
          Pack(Status{27, "1100"}) + Pack(PtzReply{0, 0, "2^1^3^"}),
      Pack(Hello{"nonce"}) + Pack(LoginResult{0, "m", 4, 1, "proof"}) + Pack(StreamOpen{"mpeg4-2", 1}) +
          Pack(TalkData{EncodeFrameInfo(0, 1), std::string(160, 'v')}),
  };
  kavo::test::RunMutatedSeeds(seeds, 20261219, 20000, [](const std::string& input) {
    // The leading byte is added after the mutation, so it is 3 on every run and the mutated
    // records start at offset 1.
    std::string cut = std::string(1, '\x03') + input;
    FuzzLiveStream(reinterpret_cast<const uint8_t*>(cut.data()), cut.size());
  });
  // No result is compared: getting this far is the pass, and a crash or a sanitizer abort in the
  // loop is the failure.
  SUCCEED();
}

// The checks the fuzz body relies on, on blocks a device could send.
TEST(LiveStreamFuzzSmoke, ParameterBlocksAreMadeSafe) {
  auto clip = SimClip("H264", 176, 144);
  _MEDIA_PARAM good = SimLiveParam(*clip, true);
  _MEDIA_PARAM out;
  ASSERT_TRUE(kavo::DecodeLiveParam(Block(good), out));
  EXPECT_EQ(memcmp(&out, &good, sizeof out), 0) << "a sound block passes unchanged";

  // Each case makes its change to a sound block. The video and audio columns are the flags
  // expected after decoding and count only when the block is accepted.
  struct Case {
    const char* what;
    void (*spoil)(_MEDIA_PARAM&);
    bool accepted, video, audio;
  } cases[] = {
      {"wrong marker", [](_MEDIA_PARAM& p) { memcpy(p.szName, "Other", 6); }, false, false, false},
      {"unterminated marker", [](_MEDIA_PARAM& p) { memset(p.szName, 'A', sizeof p.szName); }, false, false, false},
      {"private data past its field", [](_MEDIA_PARAM& p) { p.video.nPrivLen = 100000; }, true, true, true},
      {"negative private length", [](_MEDIA_PARAM& p) { p.video.nPrivLen = -5; }, true, true, true},
      {"unknown video codec", [](_MEDIA_PARAM& p) { memcpy(p.video.szCodec, "VP9", 4); }, true, false, true},
      {"audio codec as video", [](_MEDIA_PARAM& p) { memcpy(p.video.szCodec, "G711U", 6); }, true, false, true},
      {"absurd size",
       [](_MEDIA_PARAM& p) {
         // One value below zero and one far above the 16384 checked below (1 << 30 is 1073741824).
         // The video is still expected to stay on, with its size brought into range.
         p.video.nWidth = -1;
         p.video.nHeight = 1 << 30;
       },
       true, true, true},
      {"no audio rate", [](_MEDIA_PARAM& p) { p.audio.nSampleRate = 0; }, true, true, false},
      {"nothing usable",
       [](_MEDIA_PARAM& p) {
         // With neither medium left the whole block is refused, unlike the cases above that lose
         // just one.
         p.bHaveVideo = 0;
         p.bHaveAudio = 0;
       },
       false, false, false},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so changes do not add up.
    _MEDIA_PARAM bad = good;
    c.spoil(bad);
    _MEDIA_PARAM checked;
    EXPECT_EQ(kavo::DecodeLiveParam(Block(bad), checked), c.accepted) << c.what;
    // After a refusal the contents of checked are not looked at.
    if (!c.accepted) continue;
    EXPECT_EQ(checked.bHaveVideo, c.video ? 1 : 0) << c.what;
    EXPECT_EQ(checked.bHaveAudio, c.audio ? 1 : 0) << c.what;
    // Lengths of 100000 and -5 must both end up within 0 to 256.
    EXPECT_GE(checked.video.nPrivLen, 0) << c.what;
    EXPECT_LE(checked.video.nPrivLen, 256) << c.what;
    EXPECT_GE(checked.video.nWidth, 0) << c.what;
    EXPECT_LE(checked.video.nHeight, 16384) << c.what;
  }
  // Dropping one byte leaves the block one short of the struct size.
  EXPECT_FALSE(kavo::DecodeLiveParam(Block(good).substr(1), out)) << "short block";

  _FRAME_INFO info;
  // Flag 7 is accepted but read as 0, so an odd flag does not cost the frame.
  EXPECT_TRUE(kavo::DecodeLiveFrameInfo(EncodeFrameInfo(7, 40), info));
  EXPECT_EQ(info.nFlag, 0) << "only 1 is a key frame";
  EXPECT_FALSE(kavo::DecodeLiveFrameInfo(EncodeFrameInfo(1, std::nan("")), info));
  // 1e300 is a finite number, so this refusal needs a range check beyond the one for NaN.
  EXPECT_FALSE(kavo::DecodeLiveFrameInfo(EncodeFrameInfo(1, 1e300), info));
  EXPECT_FALSE(kavo::DecodeLiveFrameInfo("short", info));
}

}  // namespace
