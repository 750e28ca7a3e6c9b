/*
 * Finds cameras by sending WS-Discovery probes over UDP and reading the XML answers. A search runs
 * on its own thread: Start opens the socket and an eventfd, Run probes and collects, Add files new
 * devices under the mutex, and Count and Get read them from other threads. Stop wakes the thread
 * through the eventfd and joins it before the descriptors close. ProbeAddress does a single
 * exchange with one host on the caller's thread, using the same socket, send and parse helpers but
 * none of the search state.
 */
#include "WsDiscovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "Crypto.h"
#include "HttpUrl.h"
#include "SoapXml.h"
#include "VistelErrors.h"
#include "VistelOptions.h"
#include "sys/NetScope.h"
#include "sys/PeerStop.h"
#include "sys/SysLog.h"
#include "sys/ThreadAltStack.h"

namespace vistel {
namespace {

// Splits on runs of whitespace, so leading, trailing or doubled blanks yield no empty entries: " a
// b " gives "a" and "b".
std::vector<std::string> SplitSpaces(const std::string& text) {
  std::vector<std::string> out;
  size_t p = 0;
  while (p < text.size()) {
    while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
    size_t e = p;
    while (e < text.size() && !std::isspace(static_cast<unsigned char>(text[e]))) ++e;
    if (e > p) out.push_back(text.substr(p, e - p));
    p = e;
  }
  return out;
}

// A match without any address is dropped, because nothing could be contacted with it. A parse can
// therefore succeed and still leave the list empty.
void ReadMatch(const TiXmlElement* m, std::vector<ProbeMatch>& out) {
  ProbeMatch pm;
  pm.endpoint = ChildText(Child(m, "EndpointReference"), "Address");
  pm.types = ChildText(m, "Types");
  pm.xaddrs = SplitSpaces(ChildText(m, "XAddrs"));
  if (!pm.xaddrs.empty()) out.push_back(pm);
}

// A UDP socket for probing: bound to loopback under loopback scope.
int OpenProbeSocket() {
  // Non-blocking, because the callers drain the socket until a read fails; a blocking read would
  // hang there and miss the cancel descriptor.
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return -1;
  // The port stays 0, so the kernel picks a free one and several searches or probes can run side
  // by side.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = kavo::NetScopeIsLoopback() ? htonl(INADDR_LOOPBACK) : htonl(INADDR_ANY);
  // A TTL of 1 keeps multicast probes on the local link; loop lets a listener on this same host
  // hear them.
  unsigned char ttl = 1, loop = 1;
  setsockopt(s, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
  setsockopt(s, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
  if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    close(s);
    return -1;
  }
  return s;
}

bool SendProbe(int s, const std::string& destination, int port) {
  // The scope check comes before any send, so a destination outside the permitted network gets no
  // datagram.
  if (!kavo::NetScopeAllows(destination)) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, destination.c_str(), &to.sin_addr) != 1) return false;
  // The message ID is new for each call, but the retries below reuse the same text, so one probe
  // sent through several interfaces carries one ID.
  const std::string probe = BuildProbe(RandomUuid());
  const auto send = [&] {
    return sendto(s, probe.data(), probe.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(probe.size());
  };
  if (send()) return true;
  // A host without a route for the group (a camera network of its own,
  // without a gateway): out of each interface in turn.
  if (!IN_MULTICAST(ntohl(to.sin_addr.s_addr))) return false;
  bool sent = false;
  for (const kavo::LanInterface& lan : kavo::LanInterfaces()) {
    if (!lan.canMulticast) continue;
    in_addr out{};
    out.s_addr = lan.address;
    // send() stands left of the || on purpose: the other way round, the first success would skip
    // the remaining interfaces. The address goes in unchanged, so it must already be in network
    // byte order.
    if (setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, &out, sizeof out) == 0) sent = send() || sent;
  }
  return sent;
}

// One datagram, with the sender's address; false when none is waiting.
bool ReceiveDatagram(int s, std::string& text, in_addr& from) {
  // 64 KiB exceeds the largest UDP payload over IPv4, so a datagram is never cut short.
  char buf[65536];
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  ssize_t n = recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&peer), &len);
  // An empty datagram also counts as none and ends the caller's drain; whatever is queued behind
  // it wakes the next poll.
  if (n <= 0) return false;
  text.assign(buf, static_cast<size_t>(n));
  from = peer.sin_addr;
  return true;
}

}  // namespace

std::string BuildProbe(const std::string& messageId) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
         "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
         "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
         "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\">"
         "<s:Header><a:Action s:mustUnderstand=\"1\">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action>"
         "<a:MessageID>urn:uuid:" +
         XmlEscape(messageId) +
         "</a:MessageID><a:ReplyTo><a:Address>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous"
         "</a:Address></a:ReplyTo><a:To s:mustUnderstand=\"1\">urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>"
         "</s:Header><s:Body><d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types></d:Probe></s:Body></s:Envelope>";
}

int ParseProbeMatches(const std::string& xml, std::vector<ProbeMatch>& out) {
  XmlDoc doc;
  // Cleared before parsing, so a failed call leaves no matches from an earlier one.
  out.clear();
  if (!doc.Parse(xml) || !IsElement(doc.Root(), "Envelope")) return kOvfParse;
  const TiXmlElement* body = Child(doc.Root(), "Body");
  if (const TiXmlElement* matches = Child(body, "ProbeMatches")) {
    for (const TiXmlElement* m = Child(matches, "ProbeMatch"); m; m = NextSibling(m, "ProbeMatch")) ReadMatch(m, out);
    return kOvfOk;
  }
  if (const TiXmlElement* hello = Child(body, "Hello")) {
    ReadMatch(hello, out);
    return kOvfOk;
  }
  return kOvfParse;
}

std::string PreferredXAddr(const std::vector<std::string>& xaddrs) {
  const std::string* firstHttp = nullptr;
  for (const std::string& x : xaddrs) {
    HttpUrl u;
    if (!ParseHttpUrl(x, u) || u.scheme != "http") continue;
    if (IsIpv4Literal(u.host)) return x;
    if (!firstHttp) firstHttp = &x;
  }
  if (firstHttp) return *firstHttp;
  return xaddrs.empty() ? std::string() : xaddrs.front();
}

CWsDiscovery::~CWsDiscovery() { Stop(); }

bool CWsDiscovery::Start() {
  // Ends a search that is still running; assigning to a joinable std::thread would terminate the
  // program. The old results can then be cleared with no thread adding to them.
  Stop();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    endpoints_.clear();
    urls_.clear();
  }
  Options o = GetOptions();
  sock_ = OpenProbeSocket();
  cancelFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (sock_ < 0 || cancelFd_ < 0) {
    // Stop also copes with a half-finished start: it closes whichever descriptor did open and
    // skips the thread that was never launched.
    Stop();
    return false;
  }
  thread_ = std::thread(&CWsDiscovery::Run, this, o.discoveryPort, kavo::NetScopeMulticastAddress(o.discoveryGroup),
                        o.probeRepeatMs);
  return true;
}

// May be called repeatedly or without a start. The results stay readable afterwards, as the lists
// are cleared by the next Start.
void CWsDiscovery::Stop() {
  if (cancelFd_ >= 0) {
    uint64_t one = 1;
    if (write(cancelFd_, &one, sizeof one) < 0) {
    }
  }
  // The join must precede the closes: Run still uses both descriptors, and a closed number could
  // be reused for an unrelated file.
  if (thread_.joinable()) thread_.join();
  if (sock_ >= 0) close(sock_);
  if (cancelFd_ >= 0) close(cancelFd_);
  sock_ = cancelFd_ = -1;
}

int CWsDiscovery::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(urls_.size());
}

bool CWsDiscovery::Get(int index, std::string& url) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index < 0 || index >= static_cast<int>(urls_.size())) return false;
  url = urls_[index];
  return true;
}

// Devices answer every repeated probe, so entries are keyed by endpoint, or by URL when the
// endpoint is missing. The first URL found for a key is kept. Entries are only appended, so an
// index handed out during a search keeps its meaning.
void CWsDiscovery::Add(const std::vector<ProbeMatch>& matches) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const ProbeMatch& m : matches) {
    std::string url = PreferredXAddr(m.xaddrs);
    std::string key = m.endpoint.empty() ? url : m.endpoint;
    bool known = false;
    for (const std::string& e : endpoints_) known = known || e == key;
    if (known || url.empty()) continue;
    endpoints_.push_back(key);
    urls_.push_back(url);
  }
}

void CWsDiscovery::Run(int port, std::string destination, int repeatMs) {
  kavo::InstallThreadAltStack();
  using Clock = std::chrono::steady_clock;
  // Starting at the present moment makes the first pass probe at once.
  Clock::time_point nextProbe = Clock::now();
  for (;;) {
    if (Clock::now() >= nextProbe) {
      if (!SendProbe(sock_, destination, port))
        kavo::SysLog(3, "Vistel: probe to %s:%d not sent", destination.c_str(), port);
      nextProbe = Clock::now() + std::chrono::milliseconds(repeatMs);
    }
    // Waits just for the rest of the interval, so incoming answers do not postpone the next probe.
    // A negative value must become 0, since poll takes it as no timeout at all.
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextProbe - Clock::now()).count();
    pollfd fds[2] = {{sock_, POLLIN, 0}, {cancelFd_, POLLIN, 0}};
    if (poll(fds, 2, wait < 0 ? 0 : static_cast<int>(wait)) < 0 && errno != EINTR) return;
    // Cancellation is looked at before the socket, so a steady flow of answers cannot delay Stop
    // by another round.
    if (fds[1].revents) return;
    std::string text;
    in_addr from{};
    while (ReceiveDatagram(sock_, text, from)) {
      std::vector<ProbeMatch> matches;
      if (ParseProbeMatches(text, matches) == kOvfOk) Add(matches);
    }
  }
}

// The address must be a dotted IPv4 literal within the network scope; a host name gives
// kOvfBadArgs. A failed send, a timeout or a poll error all end as kOvfConnect, and url is written
// just on success.
int ProbeAddress(const std::string& ip, int port, int waitMs, std::string& url) {
  in_addr target{};
  if (inet_pton(AF_INET, ip.c_str(), &target) != 1 || !kavo::NetScopeAllows(ip)) return kOvfBadArgs;
  int s = OpenProbeSocket();
  if (s < 0) return kOvfConnect;
  int result = kOvfConnect;
  if (SendProbe(s, ip, port)) {
    // The deadline is fixed once. Datagrams from other hosts or without a usable match loop back
    // with the time left, so they cannot stretch the wait beyond waitMs.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p[2] = {{s, POLLIN, 0}, {kavo::PeerStopFd(), POLLIN, 0}};
      if (left.count() <= 0 || poll(p, 2, static_cast<int>(left.count())) <= 0) break;
      if (p[1].revents || kavo::PeerExchangesStopped()) {
        result = kOvfCancelled;
        break;
      }
      std::string text;
      in_addr from{};
      std::vector<ProbeMatch> matches;
      if (!ReceiveDatagram(s, text, from) || from.s_addr != target.s_addr) continue;
      if (ParseProbeMatches(text, matches) != kOvfOk || matches.empty()) continue;
      // A device may announce an address from another network; the host that just answered is the
      // one known to be reachable from here.
      url = ReplaceUrlHost(PreferredXAddr(matches[0].xaddrs), ip);
      result = kOvfOk;
      break;
    }
  }
  close(s);
  return result;
}

}  // namespace vistel
