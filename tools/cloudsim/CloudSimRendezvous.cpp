/*
 * Tells clients over UDP where a device can be reached and relays TCP connections to devices, all
 * on loopback sockets. Start() fills the device table from the accounts and writes the bound ports
 * into the configuration, so it must run before that configuration is copied into a CCloudSim.
 * Run() polls both sockets on one thread: lookups are answered there, while each accepted
 * connection gets its own thread for Relay() and Pipe(). m_mutex guards the device table and the
 * list of relay descriptors that Stop() uses to wake those threads.
 */
#include "tools/cloudsim/CloudSimRendezvous.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <tinyxml.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "sdk/mirtel/MirtelProtocol.h"

using namespace mirtel;

namespace {

constexpr int kMaxRelays = 32;
constexpr size_t kMaxRequest = 512;

int BoundSocket(int type, int port, int* bound) {
  int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  // For port 0 the system picks a free one, and getsockname() reports it through bound.
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    close(fd);
    return -1;
  }
  *bound = ntohs(sa.sin_port);
  return fd;
}

std::string ChildText(const TiXmlElement* e, const char* name) {
  const TiXmlElement* c = e->FirstChildElement(name);
  return c && c->GetText() ? c->GetText() : "";
}

// Copies what one side sent to the other until either closes.
void Pipe(int a, int b) {
  char buf[64 * 1024];
  pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  for (;;) {
    // A minute without data from either side ends the relay, as does an error.
    if (poll(p, 2, 60000) <= 0) return;
    for (int i = 0; i < 2; ++i) {
      if (!p[i].revents) continue;
      ssize_t n = recv(p[i].fd, buf, sizeof buf, 0);
      // The end of one side's stream ends both directions; there is no half-closed state.
      if (n <= 0) return;
      for (ssize_t sent = 0; sent < n;) {
        // 1 - i is the opposite end: what came from p[0] goes to p[1] and the other way round.
        ssize_t m = send(p[1 - i].fd, buf + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
        if (m <= 0) return;
        sent += m;
      }
    }
  }
}

}  // namespace

CCloudSimRendezvous::CCloudSimRendezvous() = default;

CCloudSimRendezvous::~CCloudSimRendezvous() { Stop(); }

bool CCloudSimRendezvous::Start(CloudSimConfig& config, int rendezvousPort, int relayPort, std::string* error) {
  m_stop = false;
  for (const CloudSimAccount& account : config.accounts) {
    TiXmlDocument doc;
    doc.Parse(("<a>" + account.devicesXml + "</a>").c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (!doc.RootElement()) continue;
    // A device without an address or port is stored with "" and 0, which Lookup() treats as
    // unknown until SetDevice() fills them in.
    for (const TiXmlElement* ls = doc.RootElement()->FirstChildElement("ls"); ls; ls = ls->NextSiblingElement("ls"))
      m_devices[ChildText(ls, "DevID")] = Place{ChildText(ls, "devip"),
                                                std::atoi(ChildText(ls, "devvideoport").c_str())};
  }
  int udpPort = 0, tcpPort = 0;
  m_udpFd = BoundSocket(SOCK_DGRAM, rendezvousPort, &udpPort);
  m_listenFd = BoundSocket(SOCK_STREAM, relayPort, &tcpPort);
  // Bound and never listening: a connection there is refused.
  m_closedFd = BoundSocket(SOCK_STREAM, 0, &m_closedPort);
  if (m_udpFd < 0 || m_listenFd < 0 || m_closedFd < 0 || listen(m_listenFd, 16) != 0 || pipe(m_wake) != 0) {
    if (error) *error = std::string("rendezvous: cannot bind: ") + std::strerror(errno);
    Stop();
    return false;
  }
  // Written only after every step has succeeded, so a failed start leaves both addresses as they
  // were.
  config.p2pServer = "127.0.0.1:" + std::to_string(udpPort);
  config.relayList = "127.0.0.1:" + std::to_string(tcpPort);
  m_thread = std::thread([this] { Run(); });
  return true;
}

void CCloudSimRendezvous::Stop() {
  m_stop = true;
  if (m_wake[1] >= 0 && write(m_wake[1], "x", 1) < 0) {
  }
  // Once Run() has ended no relay can be added, so m_relays can be walked below without a lock.
  if (m_thread.joinable()) m_thread.join();
  if (m_listenFd >= 0) shutdown(m_listenFd, SHUT_RDWR);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Shut down but not closed: this wakes a thread waiting in Pipe(), and each relay still closes
    // its own descriptors.
    for (int fd : m_relayFds) shutdown(fd, SHUT_RDWR);
  }
  for (auto& t : m_relays)
    if (t.joinable()) t.join();
  m_relays.clear();
  for (int* fd : {&m_udpFd, &m_listenFd, &m_closedFd, &m_wake[0], &m_wake[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void CCloudSimRendezvous::SetDevice(const std::string& devId, const std::string& address, int port) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Creates the device if it is new, and leaves its refused flag alone otherwise.
  m_devices[devId].address = address;
  m_devices[devId].port = port;
}

void CCloudSimRendezvous::SetDirectRefused(const std::string& devId, bool refused) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_devices[devId].refused = refused;
}

bool CCloudSimRendezvous::Lookup(const std::string& devId, Place& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_devices.find(devId);
  if (it == m_devices.end() || it->second.address.empty() || it->second.port <= 0) return false;
  // Copied out under the lock, so the caller can go on using it while SetDevice() changes the
  // table.
  out = it->second;
  return true;
}

void CCloudSimRendezvous::Run() {
  while (!m_stop) {
    pollfd p[3] = {{m_udpFd, POLLIN, 0}, {m_listenFd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    // The timeout makes the loop look at m_stop at least once a second, even without the wake
    // byte.
    if (poll(p, 3, 1000) <= 0) continue;
    if (p[0].revents) ServeResolve();
    if (p[1].revents) AcceptRelay();
  }
}

void CCloudSimRendezvous::ServeResolve() {
  char buf[2048];
  sockaddr_in from{};
  socklen_t len = sizeof from;
  ssize_t n = recvfrom(m_udpFd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
  if (n <= 0) return;
  // A datagram stands alone, so each gets a fresh parser; one that does not hold a valid request
  // is dropped without an answer.
  FrameParser parser(kControlMagic);
  parser.Feed(buf, static_cast<size_t>(n));
  Frame frame;
  mirtel::Resolve request;
  if (parser.Next(frame) != FrameParser::kFrame || !Unpack(frame, request)) return;
  ++m_resolves;
  Place place;
  // The answer for an unknown device, with 1 as its first value; a device that is found gets 0.
  Resolved answer{1, "", 0};
  // A device with direct access refused is given the port that never listens, so connecting
  // directly fails. Relay() ignores the flag and still uses the real address.
  if (Lookup(request.text, place))
    answer = place.refused ? Resolved{0, "127.0.0.1", m_closedPort} : Resolved{0, place.address, place.port};
  std::string reply = Pack(answer, frame.seq);
  sendto(m_udpFd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
}

void CCloudSimRendezvous::AcceptRelay() {
  int client = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return;
  if (m_active >= kMaxRelays) {
    close(client);
    return;
  }
  // Counted here and not in the new thread, so a burst of connections cannot pass the limit before
  // their threads have started.
  ++m_active;
  m_relays.emplace_back([this, client] {
    Relay(client);
    --m_active;
  });
}

void CCloudSimRendezvous::Relay(int client) {
  // The request frame, read byte-exactly so nothing after it is consumed.
  std::string head(kHeaderSize, '\0');
  pollfd p{client, POLLIN, 0};
  FrameHeader header;
  int device = -1;
  // MSG_WAITALL waits for the full header, and a client that sends nothing for five seconds is
  // given up.
  if (poll(&p, 1, 5000) > 0 && recv(client, &head[0], kHeaderSize, MSG_WAITALL) == static_cast<ssize_t>(kHeaderSize) &&
      DecodeHeader(kControlMagic, reinterpret_cast<const unsigned char*>(head.data()), header, kMaxRequest) ==
          HeaderCheck::kOk) {
    std::string payload(header.length, '\0');
    if (header.length == 0 ||
        recv(client, &payload[0], header.length, MSG_WAITALL) == static_cast<ssize_t>(header.length)) {
      Frame frame{header.type, header.seq, payload};
      mirtel::Resolve request;
      Place place;
      sockaddr_in sa;
      // A simulated platform relays to loopback devices only.
      if (Unpack(frame, request) && Lookup(request.text, place) && MakeAddress(place.address, place.port, sa) &&
          (ntohl(sa.sin_addr.s_addr) >> 24) == 127) {
        device = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (device >= 0 && connect(device, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
          close(device);
          device = -1;
        }
      }
    }
  }
  // Without a device the client is simply closed. With one, the request frame stays here and the
  // device sees only the bytes after it.
  if (device >= 0) {
    ++m_relayed;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Stop() may have walked the list before these two were added. It sets m_stop before taking
      // the lock, so this test catches that case, and Pipe() then ends at its first read.
      if (m_stop) shutdown(client, SHUT_RDWR);
      m_relayFds.push_back(client);
      m_relayFds.push_back(device);
    }
    Pipe(client, device);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Taken off the list before closing, because the system may reuse a closed number and Stop()
    // would then shut down some other descriptor.
    m_relayFds.erase(std::remove(m_relayFds.begin(), m_relayFds.end(), client), m_relayFds.end());
    m_relayFds.erase(std::remove(m_relayFds.begin(), m_relayFds.end(), device), m_relayFds.end());
    close(device);
  }
  close(client);
}
