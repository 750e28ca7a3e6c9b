#pragma once
// The library's clock and pause, replaceable so that tests drive the retry
// and give-up of a request through 15 seconds without waiting them out.
// The timers themselves are the windows' numbered timers (sys/MsgTarget.h),
// which tests switch to manual firing.
#include <functional>

#include "sys/WinTypes.h"

namespace halden {

// Milliseconds of a steady clock.
DWORD NowTickMs();
// Pauses the calling thread.
void SleepMs(int ms);

// Replace the clock or the pause; an empty function restores the real one.
void SetTickSource(std::function<DWORD()> source);
void SetSleeper(std::function<void(int)> sleeper);

}  // namespace halden
