/*
 * Answers WS-Discovery Probes over UDP from one background thread. Start binds one or two sockets
 * and then launches Run, which waits on them together with an eventfd and hands each readable
 * socket to Answer. Answer drops whatever is not a matching Probe and sends the rest a ProbeMatch.
 * The descriptors carry no lock: Start sets them before the thread exists, and Stop wakes and
 * joins the thread before it closes them.
 */
#include "SimDiscovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "SimReplies.h"
#include "sdk/vistel/Crypto.h"
#include "sdk/vistel/SoapXml.h"

namespace {

// Takes addr in network byte order and port in host order. The caller owns the returned
// descriptor; -1 means nothing was left open.
int BoundUdp(in_addr_t addr, int port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

CSimDiscovery::~CSimDiscovery() { Stop(); }

bool CSimDiscovery::Start(const std::string& host, int port, bool multicast, std::string endpoint, std::string xaddrs,
                          const std::string& groupStandIn) {
  in_addr h{};
  if (inet_pton(AF_INET, host.c_str(), &h) != 1) return false;
  onLoopback_ = (ntohl(h.s_addr) >> 24) == 127;
  endpoint_ = std::move(endpoint);
  xaddrs_ = std::move(xaddrs);
  unicastFd_ = BoundUdp(h.s_addr, port);
  if (unicastFd_ < 0) return false;
  if (multicast) {
    in_addr group{};
    inet_pton(AF_INET, "239.255.255.250", &group);
    // Bound to the group address itself, this socket gets only datagrams sent to the group, so a
    // unicast Probe is not answered twice.
    groupFd_ = BoundUdp(group.s_addr, port);
    ip_mreq m{};
    m.imr_multiaddr = group;
    m.imr_interface = h;
    if (groupFd_ < 0 || setsockopt(groupFd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0) {
      Stop();
      return false;
    }
  } else if (!groupStandIn.empty() && groupStandIn != host) {
    in_addr standIn{};
    if (inet_pton(AF_INET, groupStandIn.c_str(), &standIn) != 1 || (groupFd_ = BoundUdp(standIn.s_addr, port)) < 0) {
      Stop();
      return false;
    }
  }
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = std::thread(&CSimDiscovery::Run, this);
  return true;
}

void CSimDiscovery::Stop() {
  if (wakeFd_ >= 0) {
    uint64_t one = 1;
    if (write(wakeFd_, &one, sizeof one) < 0) {
    }
  }
  if (thread_.joinable()) thread_.join();
  // Resetting to -1 makes a second Stop harmless, as when the destructor follows an explicit call.
  for (int* fd : {&unicastFd_, &groupFd_, &wakeFd_})
    if (*fd >= 0) close(*fd), *fd = -1;
}

void CSimDiscovery::Run() {
  for (;;) {
    pollfd fds[3] = {{wakeFd_, POLLIN, 0}, {unicastFd_, POLLIN, 0}, {groupFd_, POLLIN, 0}};
    // groupFd_ comes last in the array, so a count of 2 simply leaves it out.
    if (poll(fds, groupFd_ >= 0 ? 3 : 2, -1) < 0) continue;
    if (fds[0].revents) return;
    if (fds[1].revents) Answer(unicastFd_);
    if (groupFd_ >= 0 && fds[2].revents) Answer(groupFd_);
  }
}

void CSimDiscovery::Answer(int fd) {
  char buf[65536];
  sockaddr_in from{};
  socklen_t len = sizeof from;
  // A datagram that poll reported can still be discarded by the kernel; a blocking read would then
  // hold the thread and keep Stop waiting in join.
  ssize_t n = recvfrom(fd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
  if (n <= 0) return;
  // A camera on loopback answers this machine only; one on another address
  // (a network namespace of a test) answers its LAN, as a real one does.
  if (onLoopback_ && (ntohl(from.sin_addr.s_addr) >> 24) != 127) return;
  vistel::XmlDoc doc;
  if (!doc.Parse(std::string(buf, static_cast<size_t>(n)))) return;
  const TiXmlElement* probe = vistel::Path(doc.Root(), {"Body", "Probe"});
  if (!probe) return;
  std::string types = vistel::ChildText(probe, "Types");
  // No Types means the Probe matches any device. The search ignores prefixes, so
  // dn:NetworkVideoTransmitter matches whatever prefix the client chose.
  if (!types.empty() && types.find("NetworkVideoTransmitter") == std::string::npos &&
      types.find("Device") == std::string::npos)
    return;
  std::string relatesTo = vistel::ChildText(vistel::Child(doc.Root(), "Header"), "MessageID");
  std::string reply = onvifsim::ProbeMatchesReply(relatesTo, vistel::RandomUuid(), endpoint_, xaddrs_,
                                                  ++messageNumber_);
  // Replies leave from unicastFd_ even for a Probe to the group, so the client sees the host's own
  // address as the sender.
  if (sendto(unicastFd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from) > 0)
    ++answered_;
}
