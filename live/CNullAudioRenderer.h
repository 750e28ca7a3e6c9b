#pragma once
// Plays into nothing: the play cursor runs at the format's byte rate on a
// clock (the steady clock, or a test's fake one), so the decoder paces and
// rebuffers exactly as with a sound device.
#include <cstdint>
#include <functional>
#include <mutex>

#include "live/IAudioRenderer.h"

class CNullAudioRenderer : public IAudioRenderer {
 public:
  using Clock = std::function<int64_t()>;  // milliseconds
  explicit CNullAudioRenderer(Clock clock = {});

  bool Init() override { return true; }
  bool AllocBuffer(const AudioWaveFormat& format, int size) override;
  bool HasBuffer() const override;
  int RingSize() const override;
  bool Write(const char* data, int length) override;
  void SetVolume(int volume) override;
  int GetQueuedBytes() override;
  int ResetPosition() override;
  void Close() override;

  int Volume() const;

 private:
  int64_t PlayedLocked() const;

  Clock m_clock;
  mutable std::mutex m_mutex;
  bool m_hasBuffer = false;
  int m_ringSize = 0;
  int m_bytesPerSec = 0;
  bool m_started = false;
  int64_t m_startMs = 0;
  int64_t m_written = 0;
  int m_volume = 100;
};
