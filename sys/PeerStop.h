#pragma once
// The program's stop of every exchange with a peer (cameras, the cloud):
// once raised, an exchange in flight ends at once and a new one does not
// start, so a close never waits for a peer that takes the connection and
// stays silent. Tests lower it again between cases.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kavo {

void StopPeerExchanges();
void ResumePeerExchanges();
bool PeerExchangesStopped();
// Readable while the stop is raised: the waits of the exchanges poll it.
int PeerStopFd();
// Waits up to timeoutMs for `events` on a peer's socket: true once it is
// ready, false at the time limit, on an error or once the stop is raised.
bool WaitForPeer(int fd, short events, int timeoutMs);
// Waits on `cv` (its lock held) until done() holds: false at the time limit
// or once the stop is raised. Nothing notifies the condition of the stop,
// so it is looked at between short slices.
template <typename Done>
bool WaitUnlessStopped(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int timeoutMs, Done done) {
  using Clock = std::chrono::steady_clock;
  constexpr Clock::duration kSlice = std::chrono::milliseconds(50);
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    const Clock::time_point now = Clock::now();
    if (PeerExchangesStopped() || now >= end) return false;
    cv.wait_for(lock, std::min(kSlice, end - now));
  }
  return true;
}

}  // namespace kavo
