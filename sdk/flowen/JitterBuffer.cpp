#include "JitterBuffer.h"

namespace kavo {
namespace {
// A due time this far from the expected one means the timestamps jumped.
constexpr int64_t kMaxLateUs = 1000000;
constexpr int64_t kMaxEarlyUs = 2000000;
}  // namespace

int64_t CJitterBuffer::Due(int64_t nowUs, double tsMs) {
  int64_t tsUs = static_cast<int64_t>(tsMs * 1000.0);
  int64_t due = m_baseUs + tsUs;
  if (!m_started || due < nowUs - kMaxLateUs || due > nowUs + m_delayUs + kMaxEarlyUs) {
    m_started = true;
    m_baseUs = nowUs + m_delayUs - tsUs;
    due = nowUs + m_delayUs;
  }
  return due;
}

void CJitterBuffer::CatchUp(int64_t nowUs, int64_t oldestDueUs) {
  if (oldestDueUs > nowUs) m_baseUs -= oldestDueUs - nowUs;
}

}  // namespace kavo
