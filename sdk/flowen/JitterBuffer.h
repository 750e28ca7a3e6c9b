#pragma once
// Presentation times of one media type. A frame is due at its timestamp
// plus a delay that follows the measured arrival jitter: on a clean link
// pictures are shown as soon as they are decoded, on a jittery one the
// delay grows to absorb the late frames, never beyond BufferTick. When more
// frames wait than BufferCount allows, the schedule moves forward so the
// oldest is due now: latency shrinks instead of the queue growing. Times
// are microseconds of one monotonic clock; timestamps are decode times.
#include <array>
#include <cstddef>
#include <cstdint>

namespace kavo {

class CJitterBuffer {
 public:
  // The largest delay the buffer may use (BufferTick).
  void SetDelayMs(int ms) { m_maxDelayUs = ms > 0 ? int64_t(ms) * 1000 : 0; }
  void SetCapacity(int frames) { m_capacity = frames > 0 ? frames : 1; }
  int Capacity() const { return m_capacity; }
  void Reset() { m_started = false; }

  // Due time of a frame that arrives now with the timestamp tsMs.
  int64_t Due(int64_t nowUs, double tsMs);
  // The oldest waiting frame (due at oldestDueUs) is made due now.
  void CatchUp(int64_t nowUs, int64_t oldestDueUs);
  // The delay the schedule holds now (due time minus the earliest arrival).
  int64_t DelayUs() const { return m_started ? m_baseUs - m_minTransitUs : 0; }
  // The delay the measured jitter asks for, at most BufferTick.
  int64_t TargetDelayUs() const;

 private:
  void Restart(int64_t transitUs);

  int64_t m_maxDelayUs = 300000;
  int m_capacity = 10;
  bool m_started = false;
  int64_t m_baseUs = 0;        // due = base + ts
  int64_t m_minTransitUs = 0;  // arrival minus timestamp of the earliest frame
  // How late the last frames came (beyond the earliest transit): the delay
  // covers all but the latest few in a hundred, so one hiccup of a loaded
  // machine does not hold every later frame back.
  static constexpr size_t kWindow = 100;
  std::array<int64_t, kWindow> m_late{};
  size_t m_lateCount = 0, m_lateNext = 0;
  int64_t m_coverUs = 0;  // the lateness the delay covers now
};

}  // namespace kavo
