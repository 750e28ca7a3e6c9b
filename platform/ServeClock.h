#pragma once
// The millisecond clock and sleep the serving threads pace by; tests give
// a clock whose sleeps only move its time on.
#include <cstdint>

namespace kavo::serving {

class ServeClock {
 public:
  virtual ~ServeClock() = default;
  virtual int64_t NowMs() = 0;
  virtual void SleepMs(int ms) = 0;
  static ServeClock& Real();
};

}  // namespace kavo::serving
