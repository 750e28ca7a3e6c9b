/*
 * Works out the wave format, volume curve and write pacing that renderers share.
 */
#include "live/IAudioRenderer.h"

#include <cmath>

AudioWaveFormat MakeWaveFormat(int sampleRate, int bitsPerSample, int channels) {
  AudioWaveFormat f;
  f.channels = channels;
  f.samplesPerSec = sampleRate >= 32000 ? sampleRate : sampleRate * channels;
  f.bitsPerSample = bitsPerSample;
  f.blockAlign = bitsPerSample / 8 * channels;
  f.avgBytesPerSec = f.blockAlign * f.samplesPerSec;
  return f;
}

int VolumeHundredthsDb(int volume) { return static_cast<int>(-70.0 * std::pow(10.0, 2.0 * (100 - volume) / 100.0)); }

// Volume 50 gives -700, so 10^-0.35, a gain of about 0.45.
double VolumeGain(int volume) { return std::pow(10.0, VolumeHundredthsDb(volume) / 100.0 / 20.0); }

int IAudioRenderer::CanWrite() {
  const int q = GetQueuedBytes();
  if (q == 0) return -1;
  // Leaves 8192 bytes free: in a 10240-byte ring, 2047 queued answer 1, 2048 answer 0.
  return q + 8192 < RingSize() ? 1 : 0;
}
