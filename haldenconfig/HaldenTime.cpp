/*
 * Sends the clock and the pause through replaceable functions and uses GetTickCount and the thread
 * sleep while none is set.
 */
#include "haldenconfig/HaldenTime.h"

#include <chrono>
#include <thread>

#include "sys/TickCount.h"

namespace halden {
namespace {

// Built on first use, so a source set by another static initialiser is not lost.
std::function<DWORD()>& Tick() {
  static std::function<DWORD()> f;
  return f;
}

std::function<void(int)>& Sleeper() {
  static std::function<void(int)> f;
  return f;
}

}  // namespace

DWORD NowTickMs() { return Tick() ? Tick()() : GetTickCount(); }

void SleepMs(int ms) {
  if (Sleeper()) Sleeper()(ms);
  else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetTickSource(std::function<DWORD()> source) { Tick() = std::move(source); }
void SetSleeper(std::function<void(int)> sleeper) { Sleeper() = std::move(sleeper); }

}  // namespace halden
