#pragma once
// AAC-LC stream descriptions built from a sample rate and channel count: the
// AudioSpecificConfig a file's AAC stream needs as its decoder configuration
// when the source gave us the frames but not their config, and the ADTS
// header that lets each frame of a stream without configuration (a voice
// broadcast) describe itself.
#include <cstddef>
#include <cstdint>

namespace kavo {

// The sampling frequencies by their index.
inline constexpr int kAacRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                    22050, 16000, 12000, 11025, 8000,  7350};
inline constexpr int kAacRateCount = sizeof kAacRates / sizeof kAacRates[0];

// The sampling frequency index of the rate; -1 for a rate without one.
inline int AacRateIndex(int sampleRate) {
  for (int i = 0; i < kAacRateCount; ++i)
    if (kAacRates[i] == sampleRate) return i;
  return -1;
}

// The rate of a sampling frequency index; 0 for an index without one.
inline int AacIndexRate(int index) { return index >= 0 && index < kAacRateCount ? kAacRates[index] : 0; }

// Two bytes: object type 2 (LC), the sampling frequency index, the channel
// configuration. False for a rate without an index or an unusable channel count.
inline bool AacLcConfig(int sampleRate, int channels, uint8_t out[2]) {
  const int index = AacRateIndex(sampleRate);
  if (channels < 1 || channels > 7 || index < 0) return false;
  const int v = (2 << 11) | (index << 7) | (channels << 3);
  out[0] = uint8_t(v >> 8);
  out[1] = uint8_t(v);
  return true;
}

constexpr size_t kAdtsHeaderSize = 7;     // without CRC
constexpr size_t kAdtsMaxFrame = 0x1FFF;  // the 13-bit frame length, header included

// The 7-byte ADTS header (MPEG-4, LC, no CRC, one raw block) of an access
// unit of `payloadLen` bytes. False for a rate without an index, an unusable
// channel count, an empty unit or a frame longer than the header can say.
inline bool AdtsHeader(int sampleRate, int channels, size_t payloadLen, uint8_t out[kAdtsHeaderSize]) {
  const int index = AacRateIndex(sampleRate);
  const size_t length = payloadLen + kAdtsHeaderSize;
  if (channels < 1 || channels > 7 || index < 0 || payloadLen == 0 || length > kAdtsMaxFrame) return false;
  out[0] = 0xFF;
  out[1] = 0xF1;                                                // sync, MPEG-4, layer 0, no CRC
  out[2] = uint8_t((1 << 6) | (index << 2) | (channels >> 2));  // profile LC (2 - 1)
  out[3] = uint8_t(((channels & 3) << 6) | (length >> 11));     // channels, frame length
  out[4] = uint8_t(length >> 3);
  out[5] = uint8_t(((length & 7) << 5) | 0x1F);  // buffer fullness 0x7FF: variable rate
  out[6] = 0xFC;                                 // one raw data block
  return true;
}

struct AdtsFrameHeader {
  size_t length = 0;  // header included
  int sampleRate = 0;
  int channels = 0;
};

// Reads the ADTS header at the start of `data`. False when there is none, it
// is malformed, or the frame it announces does not fit in `len` bytes.
inline bool ParseAdtsHeader(const uint8_t* data, size_t len, AdtsFrameHeader& header) {
  if (len < kAdtsHeaderSize || data[0] != 0xFF || (data[1] & 0xF6) != 0xF0) return false;
  const size_t headerSize = (data[1] & 1) ? kAdtsHeaderSize : kAdtsHeaderSize + 2;  // protection absent or CRC
  header.sampleRate = AacIndexRate((data[2] >> 2) & 0xF);
  header.channels = ((data[2] & 1) << 2) | (data[3] >> 6);
  header.length = (size_t(data[3] & 3) << 11) | (size_t(data[4]) << 3) | (data[5] >> 5);
  return header.sampleRate > 0 && header.length > headerSize && header.length <= len;
}

}  // namespace kavo
