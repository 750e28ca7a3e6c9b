#pragma once
// Helpers of the PTZ tests.
#include <chrono>
#include <functional>

#include "sys/MsgTarget.h"

namespace ptz_test {

// Runs the calling thread's messages until done() holds; false after
// timeoutMs.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    PumpMessages(20);
  }
  return true;
}

}  // namespace ptz_test
