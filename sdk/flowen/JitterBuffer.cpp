#include "JitterBuffer.h"

#include <algorithm>

namespace kavo {
namespace {
// A transit this far from the earliest one means the timestamps jumped.
constexpr int64_t kMaxLateUs = 1000000;
constexpr int64_t kMaxEarlyUs = 2000000;
// The earliest transit creeps up this much per frame, so a sender clock
// that runs a little slower than ours does not leave it behind for good.
constexpr int64_t kTransitCreepUs = 20;
// Lateness is forgotten by this share per frame (halved in about 3 s at
// 25 fps), and the delay steps down at most this much per frame.
constexpr int64_t kPeakDecayPerMille = 10;
constexpr int64_t kShrinkStepUs = 2000;
// Headroom over the worst recent lateness.
constexpr int64_t kMarginUs = 5000;
}  // namespace

void CJitterBuffer::Restart(int64_t transitUs) {
  m_started = true;
  m_minTransitUs = transitUs;
  m_peakLateUs = 0;
  m_baseUs = transitUs + TargetDelayUs();
}

int64_t CJitterBuffer::TargetDelayUs() const {
  if (m_peakLateUs <= 0) return 0;
  return std::min(m_maxDelayUs, m_peakLateUs + kMarginUs);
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
  const int64_t late = transit - m_minTransitUs;
  m_peakLateUs = std::max(late, m_peakLateUs - m_peakLateUs * kPeakDecayPerMille / 1000);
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
  m_peakLateUs = std::max<int64_t>(0, m_peakLateUs - shift);
}

}  // namespace kavo
