/*
 * Accepts connections on a loopback port, sends an optional greeting and then leaves them hanging.
 * Run collects the sockets in m_held without a lock, so Stop wakes and joins the thread before
 * closing them.
 */
#include "tools/silentcam/SilentCamera.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kavo::test {

CSilentCamera::CSilentCamera(std::string host, int port) : m_host(std::move(host)), m_port(port) {}

CSilentCamera::~CSilentCamera() { Stop(); }

bool CSilentCamera::Start() {
  if (!m_listener.Open(m_host, m_port)) return false;
  // Replaces a requested 0 with the bound port, so a later Start asks for that same port again.
  m_port = m_listener.port;
  m_thread = std::thread([this] { Run(); });
  return true;
}

void CSilentCamera::Stop() {
  if (m_thread.joinable()) {
    m_listener.Wake();
    m_thread.join();
  }
  for (int fd : m_held) close(fd);
  m_held.clear();
  m_listener.Close();
}

std::string CSilentCamera::DeviceUrl() const {
  return "http://" + m_host + ":" + std::to_string(m_port) + "/onvif/device_service";
}

void CSilentCamera::Run() {
  for (;;) {
    pollfd fds[2] = {{m_listener.listen, POLLIN, 0}, {m_listener.wake, POLLIN, 0}};
    // The wake-up is checked before accept, so a stop wins over a waiting connection.
    if (poll(fds, 2, -1) < 0 || fds[1].revents) return;
    const int fd = accept4(m_listener.listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Held open, never read and never answered after the greeting.
    if (!m_greeting.empty() && send(fd, m_greeting.data(), m_greeting.size(), MSG_NOSIGNAL) < 0) {
      // A peer that went at once: held all the same.
    }
    m_held.push_back(fd);
    ++m_accepted;
  }
}

}  // namespace kavo::test
