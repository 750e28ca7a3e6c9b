#include "JitterBuffer.h"

#include <algorithm>

namespace kavo {
namespace {
// A due time this far from the expected one means the timestamps jumped.
constexpr int64_t kMaxLateUs = 1000000;
constexpr int64_t kMaxEarlyUs = 2000000;
// How far one frame moves the schedule back towards the full delay.
constexpr int64_t kRecoverStepUs = 2000;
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

void CJitterBuffer::Recover(int64_t nowUs, double tsMs) {
  if (!m_started) return;
  int64_t slack = m_baseUs + static_cast<int64_t>(tsMs * 1000.0) - nowUs;
  if (slack < m_delayUs) m_baseUs += std::min(kRecoverStepUs, m_delayUs - slack);
}

void CJitterBuffer::CatchUp(int64_t nowUs, int64_t oldestDueUs) {
  if (oldestDueUs > nowUs) m_baseUs -= oldestDueUs - nowUs;
}

}  // namespace kavo
