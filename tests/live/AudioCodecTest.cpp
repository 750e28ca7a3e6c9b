// The talk-back decoder: G.711 against FFmpeg's own decoder, the output
// format and volume rules, and the rebuffering and pacing of the decode
// loop on a null renderer with a clock the test moves.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "live/CAudioCodec.h"
#include "live/CNullAudioRenderer.h"
#include "live/G711.h"
#include "tests/support/TestSupport.h"

namespace {

using kavo::test::MakeTempDir;
using kavo::test::ReadFile;
using kavo::test::RunCommand;
using kavo::test::WriteFile;

// Pairs the name FFmpeg gives a raw G.711 input format with the decoder under test, so one loop
// can check both laws.
struct G711Case {
  const char* ffmpegFormat;
  int16_t (*decode)(uint8_t);
};

TEST(G711, EveryCodeMatchesFfmpeg) {
  const G711Case cases[] = {{"mulaw", G711_ULawToLinear}, {"alaw", G711_ALawToLinear}};
  const std::string dir = MakeTempDir("g711");
  // The position in the file is the code itself. Each one-byte code becomes one 16-bit sample, so
  // 256 codes must give 512 bytes and sample i sits at byte 2 * i.
  std::string codes(256, '\0');
  for (int i = 0; i < 256; ++i) codes[i] = static_cast<char>(i);
  WriteFile(dir + "codes.raw", codes);
  for (const G711Case& c : cases) {
    SCOPED_TRACE(c.ffmpegFormat);
    const std::string out = dir + c.ffmpegFormat + ".s16";
    int status = -1;
    RunCommand(std::string("ffmpeg -nostdin -loglevel error -y -f ") + c.ffmpegFormat + " -ar 8000 -ac 1 -i " + dir +
                   "codes.raw -f s16le -acodec pcm_s16le " + out,
               &status);
    ASSERT_EQ(status, 0);
    const std::string pcm = ReadFile(out);
    ASSERT_EQ(pcm.size(), 512u);
    for (int i = 0; i < 256; ++i) {
      int16_t want;
      std::memcpy(&want, pcm.data() + 2 * i, 2);
      EXPECT_EQ(c.decode(static_cast<uint8_t>(i)), want) << "code " << i;
    }
  }
}

// Bit 7 is the sign and the remaining bits are stored inverted, so 0xFF and 0x7F are the two zeros
// while 0x80 and 0x00 are the loudest codes. The block decoder returns bytes written, not samples:
// 3 codes give 6.
TEST(G711, ULawPinsAndBlockDecode) {
  EXPECT_EQ(G711_ULawToLinear(0xFF), 0);
  EXPECT_EQ(G711_ULawToLinear(0x7F), 0);
  EXPECT_EQ(G711_ULawToLinear(0x80), 32124);
  EXPECT_EQ(G711_ULawToLinear(0x00), -32124);
  const uint8_t in[3] = {0x00, 0xFF, 0x80};
  int16_t out[3] = {};
  EXPECT_EQ(G711_ULawDecode(out, in, 3), 6);
  EXPECT_EQ(out[0], -32124);
  EXPECT_EQ(out[2], 32124);
}

// The average rate is the sample rate times the block size: 8000 Hz stereo is doubled to 16000,
// and 16000 * 4 gives 64000. Stereo at 32000 is already high enough and stays as it is.
TEST(AudioFormat, WaveFormatAndVolumeTables) {
  struct {
    int rate, bits, channels, samplesPerSec, blockAlign, avg;
  } formats[] = {
      {8000, 16, 1, 8000, 2, 16000},    {8000, 16, 2, 16000, 4, 64000},  // the devices' per-channel rate below 32000
      {16000, 16, 2, 32000, 4, 128000}, {32000, 16, 2, 32000, 4, 128000}, {48000, 16, 1, 48000, 2, 96000},
  };
  for (const auto& f : formats) {
    const AudioWaveFormat w = MakeWaveFormat(f.rate, f.bits, f.channels);
    EXPECT_EQ(w.samplesPerSec, f.samplesPerSec) << f.rate << "x" << f.channels;
    EXPECT_EQ(w.blockAlign, f.blockAlign);
    EXPECT_EQ(w.avgBytesPerSec, f.avg);
  }
  EXPECT_EQ(VolumeHundredthsDb(100), -70);
  EXPECT_EQ(VolumeHundredthsDb(50), -700);
  EXPECT_EQ(VolumeHundredthsDb(0), -7000);
  // -70 hundredths is -0.7 dB, and 10^(-0.7/20) is about 0.9226. Volume 0 is -70 dB, a gain of
  // about 0.0003, so it is nearly silent but not exactly zero.
  EXPECT_NEAR(VolumeGain(100), 0.9226, 1e-3);
  EXPECT_LT(VolumeGain(0), 0.001);
}

// A null renderer that keeps what it was given.
class RecordingRenderer : public CNullAudioRenderer {
 public:
  explicit RecordingRenderer(Clock clock) : CNullAudioRenderer(std::move(clock)) {}
  bool Write(const char* data, int length) override {
    // The base class decides first, so a write it refuses is never recorded and the list holds
    // just what the ring accepted.
    if (!CNullAudioRenderer::Write(data, length)) return false;
    writes.emplace_back(data, data + length);
    return true;
  }
  std::vector<std::string> writes;
};

// Builds a packet with a zeroed 20-byte header, then the payload. Length and key are
// little-endian: a payload of 1361 (0x551) puts 0x51 in byte 10 and 0x05 in byte 11. Byte 14 is
// the stream type.
std::vector<uint8_t> Packet(uint32_t key, size_t payload, uint8_t fill, uint8_t streamType = 1) {
  std::vector<uint8_t> p(CAudioCodec::kHeaderSize + payload, fill);
  std::memset(p.data(), 0, CAudioCodec::kHeaderSize);
  p[10] = static_cast<uint8_t>(payload & 0xff);
  p[11] = static_cast<uint8_t>(payload >> 8);
  p[14] = streamType;
  for (int i = 0; i < 4; ++i) p[16 + i] = static_cast<uint8_t>(key >> (8 * i));
  return p;
}

// Runs the codec without its thread: a test calls DecodePass itself and moves nowMs by hand, so
// pacing is exact. The hooks must be in place before OpenDec, which makes the renderer.
class AudioCodecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    codec.m_bOwnThread = false;
    codec.m_clock = [this] { return nowMs; };
    codec.m_makeRenderer = [this] {
      auto r = std::make_unique<RecordingRenderer>([this] { return nowMs; });
      // The codec owns the renderer. This plain pointer is for looking inside and is valid only
      // while the codec that received it keeps it.
      renderer = r.get();
      return std::unique_ptr<IAudioRenderer>(std::move(r));
    };
  }
  int Feed(uint32_t key, size_t payload = 160, uint8_t fill = 0x80, uint8_t type = 1) {
    const auto p = Packet(key, payload, fill, type);
    return codec.InputData(p.data(), static_cast<int>(p.size()));
  }
  // Runs passes until one writes nothing, as the thread would between sleeps.
  int Drain(int maxPasses = 100) {
    int wrote = 0;
    while (maxPasses-- > 0 && codec.DecodePass()) ++wrote;
    return wrote;
  }

  int64_t nowMs = 1000;
  RecordingRenderer* renderer = nullptr;
  CAudioCodec codec;
};

TEST_F(AudioCodecTest, StartsAfterTenPacketsAndPlaysInKeyOrder) {
  ASSERT_EQ(codec.OpenDec(nullptr), 0);
  EXPECT_EQ(codec.OpenDec(nullptr), 0);  // already open
  const uint32_t keys[] = {7, 3, 9, 1, 5, 2, 8, 4, 6};
  // The fill byte carries the key, so the first sample of a write tells which packet it came from,
  // although the packets arrive out of order.
  for (uint32_t k : keys) ASSERT_EQ(Feed(k, 160, static_cast<uint8_t>(0x80 + k)), 0);
  EXPECT_EQ(Drain(), 0) << "nine packets stay silent";
  EXPECT_EQ(renderer->Volume(), 0);
  ASSERT_EQ(Feed(10, 160, 0x8A), 0);
  EXPECT_GT(Drain(), 0);
  ASSERT_FALSE(renderer->writes.empty());
  EXPECT_EQ(renderer->Volume(), 100);
  // Each write is one packet expanded to 2 bytes a sample, keys ascending.
  for (size_t i = 0; i < renderer->writes.size(); ++i) {
    ASSERT_EQ(renderer->writes[i].size(), 320u);
    int16_t s;
    std::memcpy(&s, renderer->writes[i].data(), 2);
    EXPECT_EQ(s, G711_ULawToLinear(static_cast<uint8_t>(0x80 + i + 1))) << "write " << i;
  }
}

TEST_F(AudioCodecTest, WritesStayLessThan2048BytesAheadOfTheCursor) {
  ASSERT_EQ(codec.OpenDec(nullptr), 0);
  for (uint32_t k = 1; k <= 30; ++k) Feed(k);
  // 320 bytes a packet: writes go on while fewer than 2048 bytes wait.
  EXPECT_EQ(Drain(), 7);
  EXPECT_EQ(renderer->GetQueuedBytes(), 7 * 320);
  EXPECT_EQ(Drain(), 0);
  nowMs += 40;  // 640 bytes played at 16000 bytes a second
  // 2240 - 640 leaves 1600, so two more writes fit (1920, then 2240). Nine of the 30 packets are
  // then gone.
  EXPECT_EQ(Drain(), 2);
  EXPECT_EQ(codec.QueuedPackets(), 21u);
}

TEST_F(AudioCodecTest, DryRingMutesAndWaitsForABacklog) {
  ASSERT_EQ(codec.OpenDec(nullptr), 0);
  for (uint32_t k = 1; k <= 12; ++k) Feed(k);
  EXPECT_EQ(Drain(), 7);
  // The seven packets last 140 ms. Five remain, fewer than the usual ten, but 200 ms without a
  // write is past the 125 ms limit.
  nowMs += 200;  // everything played: the ring is dry
  EXPECT_EQ(Drain(), 5) << "a 125 ms gap since the last write lets the rest go";
  // Exactly the length of the five packets just written (1600 bytes), and still short of the 125
  // ms gap that would let a small backlog through.
  nowMs += 100;
  Feed(13);
  EXPECT_EQ(Drain(), 0) << "an emptied queue gathers ten packets again";
  EXPECT_EQ(renderer->Volume(), 0);
}

TEST_F(AudioCodecTest, PayloadLimitsAndStreamType) {
  struct {
    size_t payload;
    uint8_t type;
    bool played;
  } cases[] = {{1360, 1, true}, {1361, 1, false}, {160, 0, false}, {0, 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    // A new codec for each case, so that neither queue nor playing state carries over. The shared
    // hook points renderer at this codec's own one.
    CAudioCodec fresh;
    fresh.m_bOwnThread = false;
    fresh.m_clock = codec.m_clock;
    fresh.m_makeRenderer = codec.m_makeRenderer;
    ASSERT_EQ(fresh.OpenDec(nullptr), 0);
    const auto first = Packet(1, c.payload, 0x80, c.type);
    ASSERT_EQ(fresh.InputData(first.data(), static_cast<int>(first.size())), 0);
    // Nine ordinary packets complete the ten needed to start. Key 1 is the lowest, so the single
    // pass below takes the packet under test.
    for (uint32_t k = 2; k <= 10; ++k) {
      const auto p = Packet(k, 160, 0x80);
      fresh.InputData(p.data(), static_cast<int>(p.size()));
    }
    const bool wrote = fresh.DecodePass();
    EXPECT_EQ(wrote, c.played);
    if (c.played) {
      EXPECT_EQ(renderer->writes.at(0).size(), 2 * c.payload);
    }
    // An unplayable packet is dropped rather than left at the front, where it would block the ones
    // behind it.
    EXPECT_EQ(fresh.QueuedPackets(), 9u) << "the packet is taken either way";
  }
}

TEST_F(AudioCodecTest, MalformedPacketsAreRefused) {
  const auto good = Packet(1, 160, 0x80);
  EXPECT_EQ(codec.InputData(good.data(), static_cast<int>(good.size())), -1) << "not open";
  ASSERT_EQ(codec.OpenDec(nullptr), 0);
  std::vector<uint8_t> big = Packet(2, 1581, 0x80);  // 1601 bytes
  auto claimsMore = Packet(3, 160, 0x80);
  claimsMore[10] = 200;  // 200 announced, 160 sent
  struct {
    const char* what;
    const uint8_t* data;
    int length;
  } cases[] = {
      {"null", nullptr, 100},
      {"shorter than the header", good.data(), 19},
      {"longer than a packet buffer", big.data(), static_cast<int>(big.size())},
      {"payload past the packet", claimsMore.data(), static_cast<int>(claimsMore.size())},
  };
  for (const auto& c : cases) EXPECT_EQ(codec.InputData(c.data, c.length), -1) << c.what;
  EXPECT_EQ(codec.QueuedPackets(), 0u);
  // The size limit for queueing is separate from the one for playing: this payload is accepted
  // here although it exceeds the 1360 bytes that can be played.
  const auto exact = Packet(4, 1580, 0x80);  // exactly 1600 bytes
  EXPECT_EQ(codec.InputData(exact.data(), static_cast<int>(exact.size())), 0);
}

TEST_F(AudioCodecTest, SameKeyReplacesAndTheQueueIsBounded) {
  ASSERT_EQ(codec.OpenDec(nullptr), 0);
  Feed(5, 160, 0x10);
  Feed(5, 160, 0x20);
  EXPECT_EQ(codec.QueuedPackets(), 1u);
  // With key 5 still queued, these 100 new keys would make 101 packets without the bound.
  for (uint32_t k = 100; k < 200; ++k) Feed(k);
  EXPECT_EQ(codec.QueuedPackets(), static_cast<size_t>(CAudioCodec::kMaxQueued));
}

TEST_F(AudioCodecTest, AacTalkIsQueuedButNeverPlayed) {
  // The format is set before OpenDec because the ring is sized there.
  codec.m_nAudioType = 1;
  codec.m_nSampleRate = 16000;
  codec.m_nChannels = 2;
  ASSERT_EQ(codec.OpenDec(nullptr), 0);
  EXPECT_EQ(renderer->RingSize(), 20480);
  // Input goes on returning 0 after the queue is full, so a caller cannot tell from the result
  // that packets are being discarded.
  for (uint32_t k = 1; k <= 200; ++k) EXPECT_EQ(Feed(k), 0);
  EXPECT_EQ(Drain(), 0);
  EXPECT_TRUE(renderer->writes.empty());
  EXPECT_EQ(codec.QueuedPackets(), static_cast<size_t>(CAudioCodec::kMaxQueued));
}

TEST(AudioCodecThread, CloseWhileWaitingEndsTheThreadAndFreesTheQueue) {
  CAudioCodec codec;
  codec.m_makeRenderer = [] { return std::make_unique<CNullAudioRenderer>(); };
  ASSERT_EQ(codec.OpenDec(nullptr), 0);
  // Five packets are too few to start playback, so the thread is still waiting for its backlog
  // when CloseDec is called.
  for (uint32_t k = 1; k <= 5; ++k) {
    const auto p = Packet(k, 160, 0x80);
    codec.InputData(p.data(), static_cast<int>(p.size()));
  }
  EXPECT_EQ(codec.CloseDec(), 0);
  EXPECT_FALSE(codec.IsOpen());
  EXPECT_EQ(codec.QueuedPackets(), 0u);
  const auto p = Packet(9, 160, 0x80);
  EXPECT_EQ(codec.InputData(p.data(), static_cast<int>(p.size())), -1);
}

// The 6400 bytes exceed what may wait in the ring at once, so the queue empties only if the thread
// keeps writing as the sound plays, about 0.4 s in all.
TEST(AudioCodecThread, ThreadDrainsATalkInRealTimeOnTheNullSink) {
  CAudioCodec codec;
  RecordingRenderer* renderer = nullptr;
  codec.m_makeRenderer = [&renderer] {
    auto r = std::make_unique<RecordingRenderer>(CNullAudioRenderer::Clock{});
    renderer = r.get();
    return std::unique_ptr<IAudioRenderer>(std::move(r));
  };
  ASSERT_EQ(codec.OpenDec(nullptr), 0);
  for (uint32_t k = 1; k <= 20; ++k) {
    const auto p = Packet(k, 160, 0x80);
    codec.InputData(p.data(), static_cast<int>(p.size()));
  }
  // 20 packets of 20 ms: all gone well within a few seconds, or a minute on a loaded machine.
  for (int i = 0; i < 6000 && codec.QueuedPackets() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(codec.QueuedPackets(), 0u);
  codec.CloseDec();
}

TEST(AudioCodecThread, DefaultOutputOpensWithOrWithoutASoundDevice) {
  CAudioCodec codec;  // the Qt sink, or the null sink where no device exists
  EXPECT_EQ(codec.OpenDec(nullptr), 0);
  // One packet is below the ten needed to start, so the test checks opening, input and closing
  // without relying on sound coming out.
  const auto p = Packet(1, 160, 0x80);
  EXPECT_EQ(codec.InputData(p.data(), static_cast<int>(p.size())), 0);
  EXPECT_EQ(codec.CloseDec(), 0);
}

}  // namespace
