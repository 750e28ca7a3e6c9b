#pragma once
// Presentation times of one media type: the first frame is shown
// BufferTick ms after it arrived and the rest follow their timestamps, so
// network jitter up to that delay is absorbed. When more frames wait than
// BufferCount allows, the schedule moves forward so the oldest is due now:
// latency shrinks instead of the queue growing. Times are microseconds of
// one monotonic clock.
#include <cstdint>

namespace kavo {

class CJitterBuffer {
 public:
  void SetDelayMs(int ms) { m_delayUs = ms > 0 ? int64_t(ms) * 1000 : 0; }
  void SetCapacity(int frames) { m_capacity = frames > 0 ? frames : 1; }
  int Capacity() const { return m_capacity; }
  void Reset() { m_started = false; }

  // Due time of a frame that arrives now with the timestamp tsMs.
  int64_t Due(int64_t nowUs, double tsMs);
  // The oldest waiting frame (due at oldestDueUs) is made due now.
  void CatchUp(int64_t nowUs, int64_t oldestDueUs);
  // While few frames wait, the schedule drifts back towards the full delay
  // a little per frame, so a burst that forced a catch-up does not leave
  // the stream without its jitter margin for good.
  void Recover(int64_t nowUs, double tsMs);

 private:
  int64_t m_delayUs = 300000;
  int m_capacity = 10;
  bool m_started = false;
  int64_t m_baseUs = 0;  // due = base + ts
};

}  // namespace kavo
