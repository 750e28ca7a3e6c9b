#pragma once
// Milliseconds of a steady clock in 32 bits, as the protocols' timers count
// them. Differences are taken unsigned, so a wrap after 49 days is harmless.
#include <chrono>

#include "sys/WinTypes.h"

inline DWORD GetTickCount() {
  using namespace std::chrono;
  return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
