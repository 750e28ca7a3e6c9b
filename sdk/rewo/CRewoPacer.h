#pragma once
// The playback clock: the wall time at which one media time is shown, and
// from it the time every later picture is due at the current speed step
// (x2 per step up, /2 per step down). Not locked: its owner guards it.
#include <cstdint>

namespace kavo {

class CRewoPacer {
 public:
  void Anchor(int64_t nowUs, int64_t mediaMs) {
    m_wallUs = nowUs;
    m_mediaMs = mediaMs;
    m_valid = true;
  }
  void Reset() { m_valid = false; }
  bool Valid() const { return m_valid; }
  // The media time the clock has reached at nowUs.
  int64_t MediaAt(int64_t nowUs, long speedStep) const {
    const int64_t elapsedUs = nowUs - m_wallUs;
    return m_mediaMs +
           (speedStep >= 0 ? elapsedUs * (int64_t(1) << speedStep) : elapsedUs / (int64_t(1) << -speedStep)) / 1000;
  }
  int64_t DueUs(int64_t mediaMs, long speedStep) const {
    const int64_t deltaUs = (mediaMs - m_mediaMs) * 1000;
    if (speedStep >= 0) return m_wallUs + (deltaUs >> speedStep);
    return m_wallUs + deltaUs * (int64_t(1) << -speedStep);
  }

 private:
  int64_t m_wallUs = 0;
  int64_t m_mediaMs = 0;
  bool m_valid = false;
};

}  // namespace kavo
