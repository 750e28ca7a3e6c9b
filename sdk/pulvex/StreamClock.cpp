#include "StreamClock.h"

namespace kavo {
namespace {
// Steps beyond these are discontinuities, not stream time.
constexpr double kMaxBackMs = 500;
constexpr double kMaxForwardMs = 5000;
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
    } else if (step < 0) {
      ts = m_last;  // reordered pictures: hold, never go back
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
