#include "sys/PeerStop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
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

}  // namespace kavo
