#pragma once
// The output end of the talk-back decoder: a ring of PCM bytes that the
// decode thread fills a little ahead of a play cursor. The real renderer is
// a Qt Multimedia sink; the null renderer plays into nothing at real speed,
// so machines without a sound device (and tests, with a fake clock) run the
// same rebuffering logic.
#include <cstdint>

struct AudioWaveFormat {
  int channels = 1;
  int samplesPerSec = 8000;
  int bitsPerSample = 16;
  int blockAlign = 2;
  int avgBytesPerSec = 16000;
};

// The devices' rule: rates below 32000 are taken per channel, so the rate
// is multiplied by the channel count (no effect on mono talk).
AudioWaveFormat MakeWaveFormat(int sampleRate, int bitsPerSample, int channels);

// Output volume 0..100 in hundredths of a decibel: 100 -> -70, 50 -> -700, 0 -> -7000.
int VolumeHundredthsDb(int volume);
// The same as a linear gain for a Qt sink.
double VolumeGain(int volume);

class IAudioRenderer {
 public:
  virtual ~IAudioRenderer() = default;
  // False when there is no output to play on.
  virtual bool Init() = 0;
  // Sets the ring up; false when the output refuses the format.
  virtual bool AllocBuffer(const AudioWaveFormat& format, int size) = 0;
  virtual bool HasBuffer() const = 0;
  virtual int RingSize() const = 0;
  // The decode thread's operations.
  virtual bool Write(const char* data, int length) = 0;
  virtual void SetVolume(int volume) = 0;
  // Bytes written and not yet played; -1 without a buffer.
  virtual int GetQueuedBytes() = 0;
  // Back to an empty ring; -1 without a buffer.
  virtual int ResetPosition() = 0;
  // Ends the output; called by the decoder's close, on the thread that
  // opened it (the audio objects belong to that thread), after the decode
  // thread has ended.
  virtual void Close() = 0;

  // -1 nothing left to play, 1 room for a write (less than 2048 bytes
  // waiting in a 10240-byte ring), 0 full enough.
  int CanWrite();
};
