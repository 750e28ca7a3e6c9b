#pragma once
// Helpers of the network tests: loopback scope forced on, free ports picked
// at run time, and a bounded wait for something another thread does.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace onviftest {

// Discovery and scans stay on loopback whatever the runner's environment
// says: these tests must never send beyond this machine.
inline bool ForceLoopbackScope() { return setenv("KAVO_NET_SCOPE", "loopback", 1) == 0; }

// A port on host that nothing listens on right now (type SOCK_STREAM or SOCK_DGRAM).
inline int FreePort(int type, const char* host = "127.0.0.1") {
  int fd = socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, host, &a.sin_addr);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// Polls a condition for up to twenty seconds; the suites never measure time,
// they only give a slow machine room.
template <typename F>
bool Eventually(F f) {
  for (int i = 0; i < 2000; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return f();
}

}  // namespace onviftest
