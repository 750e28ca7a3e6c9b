#include "StreamClock.h"

namespace kavo {
namespace {
// Steps beyond these are discontinuities, not stream time.
constexpr double kMaxBackMs = 500;
constexpr double kMaxForwardMs = 5000;
constexpr double kMinStepMs = 1;
}  // namespace

double CStreamClock::Map(double rawMs) {
  if (!m_started) {
    m_started = true;
    m_base = m_any ? rawMs - (m_last + m_interval) : rawMs;
  }
  double ts = rawMs - m_base;
  if (m_any) {
    double step = ts - m_last;
    if (step < -kMaxBackMs || step > kMaxForwardMs) {
      m_base = rawMs - (m_last + m_interval);
      ts = m_last + m_interval;
    } else if (step <= 0) {
      // Decode times the demuxer could only guess (the first frames of a
      // B-frame stream): one step forward, so that every frame has a time
      // of its own and none reads as a repeat.
      ts = m_last + kMinStepMs;
    } else if (step > 0 && step < 1000) {
      m_interval = step;
    }
  }
  m_any = true;
  m_last = ts;
  return ts;
}

void CStreamClock::Restart() { m_started = false; }

}  // namespace kavo
