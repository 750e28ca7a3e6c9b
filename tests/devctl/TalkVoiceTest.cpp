// The operator's voice as it travels to a device: the ADTS header each AAC
// access unit carries (checked against FFmpeg's own ADTS parser) and the
// cutting of the voice into talk frames, G.711 by 20 ms pieces, AAC one
// access unit per frame.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/adts_parser.h>
}

#include <string>
#include <vector>

#include "sdk/media/AacConfig.h"
#include "sdk/mirtel/MirtelProtocol.h"
#include "sdk/mirtel/TalkVoice.h"

using namespace mirtel;

namespace {

// One ADTS frame: the header, then `payloadLen` bytes of `fill`.
std::string AdtsFrame(int rate, int channels, size_t payloadLen, char fill) {
  uint8_t header[kavo::kAdtsHeaderSize];
  EXPECT_TRUE(kavo::AdtsHeader(rate, channels, payloadLen, header));
  return std::string(reinterpret_cast<const char*>(header), sizeof header) + std::string(payloadLen, fill);
}

// The voice of each TALK_DATA frame of a packed stream, in order.
std::vector<std::string> TalkFrames(const std::string& packed) {
  FrameParser parser(kControlMagic);
  parser.Feed(packed.data(), packed.size());
  std::vector<std::string> voices;
  Frame frame;
  while (parser.Next(frame) == FrameParser::kFrame) {
    TalkData talk;
    EXPECT_TRUE(Unpack(frame, talk));
    EXPECT_EQ(talk.info.size(), 16u);
    voices.push_back(talk.data);
  }
  EXPECT_EQ(parser.Pending(), 0u);
  return voices;
}

TEST(TalkVoice, AdtsHeadersSayRateChannelsAndLength) {
  struct Case {
    int rate, channels;
    size_t payload;
    std::vector<uint8_t> bytes;  // empty: no header can say it
  } cases[] = {
      {16000, 2, 200, {0xFF, 0xF1, 0x60, 0x80, 0x19, 0xFF, 0xFC}},  // the broadcast's own format
      {8000, 1, 1, {0xFF, 0xF1, 0x6C, 0x40, 0x01, 0x1F, 0xFC}},
      {48000, 1, kavo::kAdtsMaxFrame - 7, {0xFF, 0xF1, 0x4C, 0x43, 0xFF, 0xFF, 0xFC}},  // the longest frame
      {44100, 7, 1, {0xFF, 0xF1, 0x51, 0xC0, 0x01, 0x1F, 0xFC}},
      {48000, 1, kavo::kAdtsMaxFrame - 6, {}},  // one byte too long for 13 bits
      {16000, 2, 0, {}},                        // an access unit is never empty
      {16000, 0, 100, {}},
      {16000, 8, 100, {}},
      {12345, 2, 100, {}},  // no sampling frequency index
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " ch, " + std::to_string(c.payload));
    uint8_t header[kavo::kAdtsHeaderSize] = {};
    const bool ok = kavo::AdtsHeader(c.rate, c.channels, c.payload, header);
    ASSERT_EQ(ok, !c.bytes.empty());
    if (!ok) continue;
    EXPECT_EQ(std::vector<uint8_t>(header, header + sizeof header), c.bytes);
    // FFmpeg reads it as one AAC frame of 1024 samples.
    uint32_t samples = 0;
    uint8_t frames = 0;
    EXPECT_EQ(av_adts_header_parse(header, &samples, &frames), 0);
    EXPECT_EQ(samples, 1024u);
    EXPECT_EQ(frames, 1u);
    // And our reader gives back what was written.
    std::string frame(reinterpret_cast<const char*>(header), sizeof header);
    frame += std::string(c.payload, 'x');
    kavo::AdtsFrameHeader read;
    ASSERT_TRUE(kavo::ParseAdtsHeader(reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), read));
    EXPECT_EQ(read.length, c.payload + 7);
    EXPECT_EQ(read.sampleRate, c.rate);
    EXPECT_EQ(read.channels, c.channels);
    EXPECT_FALSE(kavo::ParseAdtsHeader(reinterpret_cast<const uint8_t*>(frame.data()), frame.size() - 1, read))
        << "a frame cut short is no frame";
  }
}

TEST(TalkVoice, AacTravelsOneAccessUnitPerTalkFrame) {
  const std::string a = AdtsFrame(16000, 2, 180, 'a'), b = AdtsFrame(16000, 2, 420, 'b'),
                    c = AdtsFrame(16000, 2, 3, 'c');
  std::string seventeen;  // 17 frames of 64 ms: more than a second
  for (int i = 0; i < 17; ++i) seventeen += AdtsFrame(16000, 2, 100, char('A' + i));
  struct Case {
    const char* what;
    std::string voice;
    std::vector<std::string> frames;
  } cases[] = {
      {"frames of any size stay whole, in order", a + b + c, {a, b, c}},
      {"bytes that start no frame are skipped", "junk" + a + std::string("\xFF\xF1", 2) + b, {a, b}},
      {"a frame cut short is dropped", a + b.substr(0, 100), {a}},
      {"nothing captured, nothing sent", "", {}},
      {"beyond one second the oldest go", seventeen, {}},
  };
  for (int i = 2; i < 17; ++i) cases[4].frames.push_back(seventeen.substr(i * 107, 107));  // the newest 15: 0.96 s
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(TalkFrames(PackTalkVoice(k.voice, 1000, kavo::kTalkAac)), k.frames);
    std::string kept = k.voice;
    KeepLastSecond(kept, kavo::kTalkAac);
    std::string joined;
    for (const std::string& f : k.frames) joined += f;
    EXPECT_EQ(kept, joined) << "the source keeps what the packer would send";
  }
}

TEST(TalkVoice, G711TravelsIn20MsPieces) {
  std::string ninety;  // 9000 bytes: more than a second of 8 kHz mu-law
  for (int i = 0; i < 9000; ++i) ninety += char(i % 251);
  struct Case {
    std::string voice;
    std::vector<size_t> sizes;
    std::string first;
  } cases[] = {
      {std::string(400, 'u'), {160, 160, 80}, std::string(160, 'u')},
      {std::string(160, 'u'), {160}, std::string(160, 'u')},
      {ninety, std::vector<size_t>(50, 160), ninety.substr(1000, 160)},  // the newest 8000 bytes
  };
  for (const Case& c : cases) {
    const std::vector<std::string> frames = TalkFrames(PackTalkVoice(c.voice, 1000));
    std::vector<size_t> sizes;
    for (const std::string& f : frames) sizes.push_back(f.size());
    EXPECT_EQ(sizes, c.sizes);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front(), c.first);
  }
}

}  // namespace
