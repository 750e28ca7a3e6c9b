/*
 * Turns a speed code into the pacing values of a replay and decides from a clock reading whether
 * the next frame waits, goes out or is late. The functions hold no state of their own, so the
 * caller keeps the row in force, the due time and the choice of clock.
 */
#include "platform/ReplayPacing.h"

#include <chrono>
#include <thread>

#include "platform/ServeClock.h"

namespace kavo::serving {

namespace {
class RealClock : public ServeClock {
 public:
  // The steady clock does not jump when the system time is set, so due times stay comparable.
  int64_t NowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void SleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};
}  // namespace

ServeClock& ServeClock::Real() {
  static RealClock clock;
  return clock;
}

int FramePeriodMs(int frameRate) { return 1000 / (frameRate > 0 ? frameRate : 25); }

// At 25 frames a second f is 40: code 3 gives 10 ms, code 8 gives 160 ms. An unknown code plays at
// normal speed but keeps the current threshold.
SpeedRow FileSpeedRow(int code, int f, const SpeedRow& current) {
  switch (code) {
    case 0: return {current.interval, current.marker, current.threshold, 0};
    case 1: return {f, 21, 4.0, 1};
    case 2: return {f / 2 - 5, 11, 2.0, 2};
    case 3: return {f / 4, 6, 1.0, 4};
    case 4: return {f / 8, 3, 0.5, 8};
    case 5: return {f / 16, 2, 0.25, 16};
    case 6: return {f / 32, 1, 0.125, 32};
    case 7: return {f * 2, 41, 8.0, 0};
    case 8: return {f * 4, 81, 16.0, 0};
    case 9: return {f * 8, 161, 32.0, 0};
    case 10: return {f * 16, 321, 64.0, 0};
    case 11: return {f * 32, 641, 128.0, 0};
    default: return {f, 21, current.threshold, 1};
  }
}

SpeedRow DaySpeedRow(int code, const SpeedRow& current) {
  constexpr int f = 40;
  switch (code) {
    case 0: return {current.interval, current.marker, current.threshold, 0};
    case 1: return {f, 21, 8.0, 1};
    case 2: return {f / 2, 21, 4.0, 2};
    case 3: return {f / 4, 21, 2.0, 4};
    case 4: return {f / 8, 21, 1.0, 8};
    case 5: return {f / 16, 21, 0.5, 16};
    case 6: return {f / 32, 21, 0.25, 32};
    case 7: return {f * 2, 21, 16.0, 0};
    case 8: return {f * 4, 21, 32.0, 0};
    case 9: return {f * 8, 21, 64.0, 0};
    case 10: return {f * 16, 21, 128.0, 0};
    case 11: return {f * 32, 21, 256.0, 0};
    default: return {f, 21, 8.0, 1};
  }
}

// With due 1000, interval 40 and bound 100 the answer is Wait up to 1039, Go from 1040 to 1140 and
// Late from 1141.
PaceStep Pace(int64_t now, int64_t due, int interval, int lateBound) {
  if (now < due + interval) return PaceStep::Wait;
  if (now > due + interval + lateBound) return PaceStep::Late;
  return PaceStep::Go;
}

}  // namespace kavo::serving
