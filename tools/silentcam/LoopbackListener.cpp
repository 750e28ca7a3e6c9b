/*
 * Opens a TCP listener restricted to loopback, together with an eventfd that a polling thread
 * watches beside it. Open fills in the descriptors and the port, Wake makes the eventfd readable,
 * and Close releases both. The owner joins its thread between Wake and Close.
 */
#include "tools/silentcam/LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace kavo::test {

bool LoopbackListener::Open(const std::string& host, int wantedPort) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(wantedPort));
  if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1 || (ntohl(addr.sin_addr.s_addr) >> 24) != 127) return false;
  listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (listen < 0 || bind(listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen, 128) != 0) {
    Close();
    return false;
  }
  // With port 0 the kernel picks the port, so the real one is read back.
  socklen_t len = sizeof addr;
  getsockname(listen, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return wake >= 0;
}

void LoopbackListener::Wake() const {
  const uint64_t one = 1;
  if (wake >= 0 && write(wake, &one, sizeof one) < 0) {
    // The thread ends with its next wake-up at the latest.
  }
}

void LoopbackListener::Close() {
  // Resetting to -1 makes a repeated Close harmless.
  for (int* fd : {&listen, &wake})
    if (*fd >= 0) {
      close(*fd);
      *fd = -1;
    }
}

}  // namespace kavo::test
