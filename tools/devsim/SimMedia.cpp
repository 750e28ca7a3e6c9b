/*
 * Builds the audio, talk and playback bytes a simulated device sends, using functions that keep
 * nothing between calls. The tone generator passes each sample through the µ-law encoder and
 * counts its position in a variable the caller owns. The playback parameter text wraps two binary
 * blocks in Base64, while talk packets get their header byte by byte.
 */
#include "tools/devsim/SimMedia.h"

#include <cmath>
#include <cstring>

#include "core/CBase64.h"

namespace {

// Writes in the host's byte order; memcpy allows any alignment, but offset + 4 must lie within the
// block.
void PutI32(std::string& block, size_t offset, int32_t v) { std::memcpy(&block[offset], &v, sizeof v); }

}  // namespace

std::string TalkParamText() {
  return "<?xml version=\"1.0\" encoding=\"gb2312\" ?><MESSAGE><MESSAGE_BODY>"
         "<RA_START_RESPONSE AudioCodec=\"G711U\" Samplerate=\"8000\" BitsPerSample=\"16\" Channels=\"1\" />"
         "</MESSAGE_BODY></MESSAGE>";
}

// The bias makes the top set bit select the segment. For 1000, s becomes 1132, the top bit 0x400
// gives exponent 3, 1132 >> 6 leaves mantissa 1, and the inverted 0x31 is 0xCE. Silence encodes as
// 0xFF.
uint8_t LinearToMuLaw(int16_t sample) {
  constexpr int kBias = 0x84, kClip = 32635;
  int s = sample;
  int sign = s < 0 ? 0x80 : 0;
  if (s < 0) s = -s;
  // Clipping at 32635 keeps the biased value at 32767 or less, within the bits the mask loop
  // tests.
  if (s > kClip) s = kClip;
  s += kBias;
  int exponent = 7;
  for (int mask = 0x4000; (s & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
  int mantissa = (s >> (exponent + 3)) & 0x0F;
  return static_cast<uint8_t>(~(sign | (exponent << 4) | mantissa));
}

std::string ToneMuLaw(uint32_t& phase, size_t n) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i, ++phase) {
    // One cycle takes 20 samples, so a 320-byte call covers 16 whole cycles.
    double v = 8000.0 * std::sin(2.0 * M_PI * 400.0 * phase / 8000.0);
    out[i] = static_cast<char>(LinearToMuLaw(static_cast<int16_t>(v)));
  }
  return out;
}

std::string ReplayParamText(int seconds) {
  std::string video(536, '\0'), audio(276, '\0');
  std::memcpy(&video[0], "H264", 4);
  PutI32(video, 256, 352);
  PutI32(video, 260, 288);
  PutI32(video, 268, 25);
  PutI32(video, 272, 512000);
  std::memcpy(&audio[0], "G711U", 5);
  PutI32(audio, 256, 8000);
  PutI32(audio, 260, 16);
  PutI32(audio, 264, 1);
  return "<RESPONSE_PARAM VideoParam=\"" + CBase64::Encode(video) + "\" AudioParam=\"" + CBase64::Encode(audio) +
         "\" VideoSeconds=\"" + std::to_string(seconds) + "\" />";
}

std::string SyntheticVideoFrame(uint16_t number, bool key) {
  // The explicit length is needed because the literal starts with zero bytes and would otherwise
  // make an empty string. In H.264, 0x65 starts an IDR slice and 0x41 a non-IDR one.
  std::string frame = std::string("\0\0\0\x01", 4) + static_cast<char>(key ? 0x65 : 0x41);
  frame.append(key ? 1200 : 300, static_cast<char>(number & 0xFF));
  return frame;
}

uint64_t MillisecondOfDay(const std::string& time) {
  if (time.size() < 14) return 0;
  for (size_t i = 0; i < 14; ++i)
    if (time[i] < '0' || time[i] > '9') return 0;
  auto num = [&](size_t at) { return (time[at] - '0') * 10 + (time[at + 1] - '0'); };
  // Only the time digits at 8 to 13 count: "013005" there gives 5405 seconds, so 5405000.
  return (num(8) * 3600ull + num(10) * 60ull + num(12)) * 1000ull;
}

std::string TalkPacket(uint32_t sequence, const std::string& payload) {
  std::string packet(20, '\0');
  packet[8] = static_cast<char>(sequence & 0xFF);
  packet[9] = static_cast<char>((sequence >> 8) & 0xFF);
  // The size field has 16 bits, so a payload must stay below 65536 bytes.
  packet[10] = static_cast<char>(payload.size() & 0xFF);
  packet[11] = static_cast<char>((payload.size() >> 8) & 0xFF);
  packet[14] = 1;
  // The sequence number again, now with all 32 bits; offset 8 holds just the low 16.
  for (int i = 0; i < 4; ++i) packet[16 + i] = static_cast<char>((sequence >> (8 * i)) & 0xFF);
  return packet + payload;
}
