/*
 * Counts frames and bytes in one-second windows, each starting at the first rolling call after the
 * last one ran out. The flood count outlives the windows until TakeEndedFlood hands it over.
 */
#include "sdk/mirtel/FrameRateGate.h"

namespace mirtel {

void CFrameRateGate::Roll(Clock::time_point now) {
  if (now < m_windowEnd) return;
  // A whole second without a drop after a flood ends it.
  if (m_floodDropped > 0 && !m_droppedThisWindow) m_floodEnded = true;
  m_windowEnd = now + std::chrono::seconds(1);
  m_frames = 0;
  m_bytes = 0;
  m_droppedThisWindow = false;
}

bool CFrameRateGate::Admit(Clock::time_point now) {
  Roll(now);
  m_began = false;
  if (m_frames < m_framesPerSecond) {
    ++m_frames;
    return true;
  }
  m_floodEnded = false;  // dropping again before the last count was taken: one flood
  // Read before the count goes up, so only a flood's first drop sets it: at 2 frames per second,
  // the third frame of a window.
  m_began = m_floodDropped == 0;
  m_droppedThisWindow = true;
  ++m_floodDropped;
  return false;
}

void CFrameRateGate::Read(Clock::time_point now, size_t bytes) {
  Roll(now);
  m_bytes += bytes;
}

size_t CFrameRateGate::BytesLeft(Clock::time_point now) const {
  // A const method cannot roll the window, so an expired one counts as fresh, with the full
  // allowance.
  if (now >= m_windowEnd) return m_bytesPerSecond;
  return m_bytes >= m_bytesPerSecond ? 0 : m_bytesPerSecond - m_bytes;
}

uint64_t CFrameRateGate::TakeEndedFlood(Clock::time_point now, bool closing) {
  Roll(now);
  if (m_floodDropped == 0 || (!m_floodEnded && !closing)) return 0;
  const uint64_t dropped = m_floodDropped;
  m_floodDropped = 0;
  m_floodEnded = false;
  return dropped;
}

}  // namespace mirtel
