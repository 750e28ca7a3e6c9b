#include "sys/PeerStop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>

namespace kavo {
namespace {

std::atomic<bool> g_stopped{false};

// Created once and kept for the process: exchanges on other threads may
// poll it at any time.
int StopFd() {
  static const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return fd;
}

}  // namespace

void StopPeerExchanges() {
  g_stopped = true;
  const uint64_t one = 1;
  if (StopFd() >= 0 && write(StopFd(), &one, sizeof one) < 0) {
    // An eventfd counter cannot overflow from a few writes: nothing to do.
  }
}

void ResumePeerExchanges() {
  g_stopped = false;
  uint64_t count = 0;
  if (StopFd() >= 0 && read(StopFd(), &count, sizeof count) < 0) {
    // Not raised: nothing to take back.
  }
}

bool PeerExchangesStopped() { return g_stopped; }

int PeerStopFd() { return StopFd(); }

bool WaitForPeer(int fd, short events, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (g_stopped) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p[2] = {{fd, events, 0}, {StopFd(), POLLIN, 0}};
    const int ready = poll(p, 2, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || p[1].revents || g_stopped) return false;
    return p[0].revents != 0;
  }
}

}  // namespace kavo
