#pragma once
// The AudioSpecificConfig of an AAC-LC stream, built from its sample rate
// and channel count: what a file's AAC stream needs as its decoder
// configuration when the source gave us the frames but not their config.
#include <cstdint>

namespace kavo {

// Two bytes: object type 2 (LC), the sampling frequency index, the channel
// configuration. False for a rate without an index or an unusable channel count.
inline bool AacLcConfig(int sampleRate, int channels, uint8_t out[2]) {
  static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
  if (channels < 1 || channels > 7) return false;
  for (int i = 0; i < 13; ++i)
    if (kRates[i] == sampleRate) {
      const int v = (2 << 11) | (i << 7) | (channels << 3);
      out[0] = uint8_t(v >> 8);
      out[1] = uint8_t(v);
      return true;
    }
  return false;
}

}  // namespace kavo
