#include "tools/silentcam/SilentCamera.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace kavo::test {

CSilentCamera::CSilentCamera(std::string host, int port) : m_host(std::move(host)), m_port(port) {}

CSilentCamera::~CSilentCamera() { Stop(); }

bool CSilentCamera::Start() {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(m_port));
  // Only loopback: the camera is never reachable from elsewhere.
  if (inet_pton(AF_INET, m_host.c_str(), &addr.sin_addr) != 1 || (ntohl(addr.sin_addr.s_addr) >> 24) != 127)
    return false;
  m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(m_listen, 128) != 0) {
    Stop();
    return false;
  }
  socklen_t len = sizeof addr;
  getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
  m_port = ntohs(addr.sin_port);
  m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  m_thread = std::thread([this] { Run(); });
  return true;
}

void CSilentCamera::Stop() {
  if (m_thread.joinable()) {
    const uint64_t one = 1;
    if (write(m_wake, &one, sizeof one) < 0) {
      // The thread ends with the next connection at the latest.
    }
    m_thread.join();
  }
  for (int fd : m_held) close(fd);
  m_held.clear();
  for (int* fd : {&m_listen, &m_wake})
    if (*fd >= 0) {
      close(*fd);
      *fd = -1;
    }
}

std::string CSilentCamera::DeviceUrl() const {
  return "http://" + m_host + ":" + std::to_string(m_port) + "/onvif/device_service";
}

void CSilentCamera::Run() {
  for (;;) {
    pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 || fds[1].revents) return;
    const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Held open, never read and never answered.
    m_held.push_back(fd);
    ++m_accepted;
  }
}

}  // namespace kavo::test
