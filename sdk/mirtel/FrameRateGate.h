#pragma once
// The pace a device's control link is taken at: each second at most
// `bytesPerSecond` are read and `framesPerSecond` frames handled. Once the
// bytes of a second are read the connection waits for the next second (the
// device's sending waits too); frames read past the second's frames are
// dropped. A flood (seconds in a row with drops) is logged when it begins
// and, with its count, when it ends.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace mirtel {

class CFrameRateGate {
 public:
  using Clock = std::chrono::steady_clock;
  CFrameRateGate(int framesPerSecond, size_t bytesPerSecond)
      : m_framesPerSecond(framesPerSecond), m_bytesPerSecond(bytesPerSecond) {}

  // True: the frame is handled; false: it is dropped.
  bool Admit(Clock::time_point now);
  // Bytes read from the link.
  void Read(Clock::time_point now, size_t bytes);
  // The second's bytes are read: reading waits until ReadAgainAt().
  bool Spent(Clock::time_point now) const { return now < m_windowEnd && m_bytes >= m_bytesPerSecond; }
  // What may still be read this second.
  size_t BytesLeft(Clock::time_point now) const;
  Clock::time_point ReadAgainAt() const { return m_windowEnd; }
  // A flood began with the last Admit (its first drop).
  bool FloodBegan() const { return m_began; }
  // Frames dropped by a flood that has ended (a second without drops
  // followed), or by the one under way when `closing`; 0 otherwise. Taking
  // it ends the flood's count.
  uint64_t TakeEndedFlood(Clock::time_point now, bool closing);
  int FramesPerSecond() const { return m_framesPerSecond; }

 private:
  void Roll(Clock::time_point now);

  const int m_framesPerSecond;
  const size_t m_bytesPerSecond;
  Clock::time_point m_windowEnd{};
  int m_frames = 0;
  size_t m_bytes = 0;
  bool m_droppedThisWindow = false;
  bool m_began = false;
  uint64_t m_floodDropped = 0;
  bool m_floodEnded = false;
};

}  // namespace mirtel
