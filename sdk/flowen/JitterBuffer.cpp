#include "JitterBuffer.h"

#include <algorithm>
#include <array>

namespace kavo {
namespace {
// A transit this far from the earliest one means the timestamps jumped.
constexpr int64_t kMaxLateUs = 1000000;
constexpr int64_t kMaxEarlyUs = 2000000;
// The earliest transit creeps up this much per frame, so a sender clock
// that runs a little slower than ours does not leave it behind for good.
constexpr int64_t kTransitCreepUs = 20;
// Lateness beyond that of all but this many of the last hundred frames is
// a hiccup, not jitter; the delay steps down at most this much per frame.
constexpr size_t kIgnoredLatest = 3;
constexpr int64_t kShrinkStepUs = 2000;
// Headroom over the worst recent lateness.
constexpr int64_t kMarginUs = 5000;
}  // namespace

void CJitterBuffer::Restart(int64_t transitUs) {
  m_started = true;
  m_minTransitUs = transitUs;
  m_lateCount = m_lateNext = 0;
  m_coverUs = 0;
  m_baseUs = transitUs + TargetDelayUs();
}

int64_t CJitterBuffer::TargetDelayUs() const {
  if (m_coverUs <= 0) return 0;
  return std::min(m_maxDelayUs, m_coverUs + kMarginUs);
}

int64_t CJitterBuffer::Due(int64_t nowUs, double tsMs) {
  const int64_t tsUs = static_cast<int64_t>(tsMs * 1000.0);
  const int64_t transit = nowUs - tsUs;
  if (!m_started || transit > m_minTransitUs + m_maxDelayUs + kMaxLateUs || transit < m_minTransitUs - kMaxEarlyUs) {
    Restart(transit);
    return m_baseUs + tsUs;
  }
  // A catch-up may have moved the schedule ahead of the earliest arrival.
  int64_t delay = m_baseUs - m_minTransitUs;
  m_minTransitUs = std::min(transit, m_minTransitUs + kTransitCreepUs);
  m_baseUs = m_minTransitUs + delay;
  m_late[m_lateNext] = transit - m_minTransitUs;
  m_lateNext = (m_lateNext + 1) % kWindow;
  m_lateCount = std::min(m_lateCount + 1, kWindow);
  std::array<int64_t, kWindow> sorted = m_late;
  const size_t keep = m_lateCount > kIgnoredLatest ? m_lateCount - 1 - kIgnoredLatest : 0;
  std::nth_element(sorted.begin(), sorted.begin() + keep, sorted.begin() + m_lateCount);
  m_coverUs = m_lateCount > kIgnoredLatest ? sorted[keep] : 0;
  const int64_t target = TargetDelayUs();
  if (target > delay) delay = target;  // late frames: make room at once
  else if (target < delay) delay = std::max(target, delay - kShrinkStepUs);
  m_baseUs = m_minTransitUs + delay;
  return std::max(nowUs, m_baseUs + tsUs);
}

void CJitterBuffer::CatchUp(int64_t nowUs, int64_t oldestDueUs) {
  if (oldestDueUs <= nowUs) return;
  // BufferCount allows less delay than the jitter asked for: the schedule
  // and the lateness it remembers give way together.
  const int64_t shift = oldestDueUs - nowUs;
  m_baseUs -= shift;
  m_coverUs = std::max<int64_t>(0, m_coverUs - shift);
  for (size_t i = 0; i < m_lateCount; ++i) m_late[i] = std::max<int64_t>(0, m_late[i] - shift);
}

}  // namespace kavo
