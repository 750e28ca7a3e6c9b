/*
 * Relays bytes between clients and a loopback server on a single thread, and freezes a connection
 * once it reaches the configured point. Run polls the listener, the wake-up and both sockets of
 * each unfrozen link; Accept adds links, Pass moves one read across, and ReachesPoint decides when
 * to freeze. A frozen link leaves the poll set but keeps its sockets open until Stop. The links
 * have no lock: the thread owns them while it runs, and Stop touches them only after joining it.
 */
#include "tools/silentcam/FreezingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace kavo::test {
namespace {

// send may take only part of the data, so it loops. MSG_NOSIGNAL turns a closed peer into a false
// return instead of a SIGPIPE.
bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int ConnectLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

}  // namespace

CFreezingProxy::CFreezingProxy(std::string host, int serverPort, FreezePoint point)
    : m_host(std::move(host)), m_serverPort(serverPort), m_point(std::move(point)) {}

CFreezingProxy::~CFreezingProxy() { Stop(); }

bool CFreezingProxy::Start() {
  if (!m_listener.Open(m_host, 0)) return false;
  m_port = m_listener.port;
  m_thread = std::thread([this] { Run(); });
  return true;
}

void CFreezingProxy::Stop() {
  if (m_thread.joinable()) {
    m_listener.Wake();
    m_thread.join();
  }
  for (Link& link : m_links)
    for (int fd : {link.client, link.server})
      if (fd >= 0) close(fd);
  m_links.clear();
  m_listener.Close();
}

void CFreezingProxy::Run() {
  for (;;) {
    // The listener, the wake-up, then both sides of every link still passing.
    std::vector<pollfd> fds{{m_listener.listen, POLLIN, 0}, {m_listener.wake, POLLIN, 0}};
    // owners[k - 2] tells which link and side fds[k] belongs to; the first two entries are the
    // listener and the wake-up.
    std::vector<std::pair<size_t, bool>> owners;
    for (size_t i = 0; i < m_links.size(); ++i) {
      if (m_links[i].frozen) continue;
      fds.push_back({m_links[i].client, POLLIN, 0});
      owners.emplace_back(i, true);
      fds.push_back({m_links[i].server, POLLIN, 0});
      owners.emplace_back(i, false);
    }
    if (poll(fds.data(), fds.size(), -1) < 0 || fds[1].revents) return;
    std::vector<size_t> ended;
    for (size_t k = 2; k < fds.size(); ++k) {
      const auto [index, fromClient] = owners[k - 2];
      Link& link = m_links[index];
      // Both sides of a link can be ready in one round. The first may already have frozen or
      // closed it, so the second is checked again before use.
      if (fds[k].revents && !link.frozen && link.client >= 0 && !Pass(link, fromClient)) {
        close(link.client);
        close(link.server);
        link.client = link.server = -1;
        ended.push_back(index);
      }
    }
    // The indices were collected in ascending order; erasing from the back keeps the remaining
    // ones valid.
    for (auto it = ended.rbegin(); it != ended.rend(); ++it) m_links.erase(m_links.begin() + *it);
    if (fds[0].revents) Accept();
  }
}

void CFreezingProxy::Accept() {
  const int client = accept4(m_listener.listen, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return;
  const int server = ConnectLoopback(m_serverPort);
  if (server < 0) {
    close(client);
    return;
  }
  Link link;
  link.client = client;
  link.server = server;
  m_links.push_back(std::move(link));
}

bool CFreezingProxy::Pass(Link& link, bool fromClient) {
  char buffer[65536];
  const ssize_t n = recv(fromClient ? link.client : link.server, buffer, sizeof buffer, 0);
  if (n <= 0) return false;
  const size_t size = static_cast<size_t>(n);
  if (fromClient && ReachesPoint(link, true, buffer, size)) return true;  // the request is held
  if (!SendAll(fromClient ? link.server : link.client, buffer, size)) return false;
  // Server data is counted after it was forwarded, so the read that crosses the limit still
  // arrives whole. With a limit of 100000 and two full reads of 65536, the client gets 131072
  // bytes before the freeze.
  if (!fromClient) ReachesPoint(link, false, buffer, size);
  return true;
}

bool CFreezingProxy::ReachesPoint(Link& link, bool fromClient, const char* data, size_t size) {
  bool reached = false;
  if (fromClient && !m_point.atRequest.empty()) {
    // A request line: "DESCRIBE rtsp://camera/path RTSP/1.0".
    link.clientTail.append(data, size);
    reached = link.clientTail.find(m_point.atRequest + " rtsp://") != std::string::npos;
    if (link.clientTail.size() > 64) link.clientTail.erase(0, link.clientTail.size() - 64);
  } else if (!fromClient && m_point.atRequest.empty()) {
    link.serverBytes += size;
    reached = link.serverBytes >= m_point.afterServerBytes;
  }
  if (reached) {
    link.frozen = true;
    ++m_frozen;
  }
  return reached;
}

}  // namespace kavo::test
