/*
 * Finds devices by UDP broadcast and changes or restores them by their index in the list of
 * answers. The Run thread sends the searches and reads the socket: Receive merges answers into
 * m_results and appends TLS bytes to the matching session in m_pending. Request runs on the
 * caller's thread, drives the TLS exchange and waits on m_replied for those bytes. m_mutex guards
 * all of this state, and a request gives it up only while it waits. An index holds until the next
 * StartSearch, which empties the list.
 */
#include "sdk/findra/FindraCtrl.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sdk/findra/FactoryLogin.h"
#include "sdk/findra/LocalNetParams.h"
#include "sys/NetScope.h"
#include "sys/PeerStop.h"
#include "sys/SysLog.h"
#include "sys/TextCodec.h"
#include "sys/ThreadAltStack.h"

using namespace findra;

namespace {

// The fields are fixed arrays that may be filled to the last byte without a terminator, so strnlen
// bounds the read by the field's size.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

template <size_t N>
std::string Field(const char (&text)[N]) {
  return Field(text, N);
}

// Serial and MAC must both match. Comparing through Field ignores whatever bytes follow the
// terminator, which a memcmp of the arrays would not.
bool SameDevice(const _FINDRA_DEV_INFO& a, const _FINDRA_DEV_INFO& b) {
  return Field(a.szSerial) == Field(b.szSerial) && Field(a.szMac) == Field(b.szMac);
}

void CopyNetFields(const _FINDRA_DEV_INFO& from, _FINDRA_DEV_INFO& to) {
  std::memcpy(to.szIP, from.szIP, sizeof to.szIP);
  std::memcpy(to.szNetMask, from.szNetMask, sizeof to.szNetMask);
  std::memcpy(to.szGateway, from.szGateway, sizeof to.szGateway);
  std::memcpy(to.szDNS1, from.szDNS1, sizeof to.szDNS1);
  std::memcpy(to.szDNS2, from.szDNS2, sizeof to.szDNS2);
  to.nDhcp = from.nDhcp;
}

// An unset variable, text that atoi reads as 0, and values outside 1 to 65535 all give the default
// port; "70000" does, for example.
int PortFromEnvironment() {
  const char* env = std::getenv("KAVO_FINDRA_PORT");
  int port = env ? std::atoi(env) : 0;
  return port > 0 && port < 65536 ? port : kDefaultSearchPort;
}

}  // namespace

// A socket failure doesn't throw: m_fd stays -1, the thread runs all the same, and StartSearch
// reports FINDRA_E_NETWORK. The local port is left 0, so the system picks one; m_port is only the
// port datagrams are sent to.
CFindraCtrl::CFindraCtrl(FindraOptions options) : m_options(options), m_tls(mirtel::NewClientContext()) {
  m_port = m_options.port > 0 ? m_options.port : PortFromEnvironment();
  m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int on = 1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  // Under the loopback scope the socket cannot even hear the LAN.
  local.sin_addr.s_addr = htonl(kavo::NetScopeIsLoopback() ? INADDR_LOOPBACK : INADDR_ANY);
  // Without SO_BROADCAST the system refuses to send to a broadcast address, so failing to set it
  // counts as having no socket.
  if (m_fd < 0 || setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
      bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    kavo::SysLog(3, "Findra: cannot open the search socket: %s", std::strerror(errno));
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }
  // Started last, because Run uses both descriptors and the port from its first pass.
  m_thread = std::thread([this] { Run(); });
}

// The order matters: the stop flag is set under the lock, Wake ends a running poll, and the
// descriptors are closed only after the join, since Run polls and reads them until it returns.
CFindraCtrl::~CFindraCtrl() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  Wake();
  m_thread.join();
  if (m_fd >= 0) close(m_fd);
  close(m_wakeFd);
}

void CFindraCtrl::Wake() {
  uint64_t one = 1;
  if (write(m_wakeFd, &one, sizeof one) < 0) {
    // The counter is full, so the thread is awake anyway.
  }
}

// Returns false without sending when there is no socket, the target isn't a dotted IPv4 address or
// the network scope forbids it. A datagram only partly sent also counts as failed.
bool CFindraCtrl::SendTo(const std::string& target, const std::string& datagram) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(m_port));
  if (m_fd < 0 || inet_pton(AF_INET, target.c_str(), &to.sin_addr) != 1 || !kavo::NetScopeAllows(to.sin_addr.s_addr))
    return false;
  return sendto(m_fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
         static_cast<ssize_t>(datagram.size());
}

bool CFindraCtrl::Broadcast(const std::string& datagram) {
  if (SendTo(kavo::NetScopeBroadcastAddress("255.255.255.255"), datagram)) return true;
  if (kavo::NetScopeIsLoopback()) return false;
  // A host without a default route (a camera network of its own) cannot
  // send to the limited broadcast: each interface's own broadcast then.
  bool sent = false;
  for (const kavo::LanInterface& lan : kavo::LanInterfaces()) {
    if (!lan.canBroadcast) continue;
    char text[INET_ADDRSTRLEN] = {};
    in_addr to{};
    to.s_addr = lan.broadcast;
    // SendTo stands left of the || so that it runs for each interface; the other way round, the
    // first success would skip the rest. One accepted send is enough for true.
    sent = SendTo(inet_ntop(AF_INET, &to, text, sizeof text), datagram) || sent;
  }
  return sent;
}

// Clears the earlier results, then makes the next search due now. Wake cuts short the thread's
// poll, which could otherwise delay the first broadcast by up to a second.
long CFindraCtrl::StartSearch() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_fd < 0) return FINDRA_E_NETWORK;
  m_results.clear();
  m_searching = true;
  m_nextSearch = Clock::now();
  Wake();
  kavo::SysLog(6, "Findra: search started on port %d", m_port);
  return FINDRA_OK;
}

// Only stops the broadcasts and the merging of answers. The results stay, so their indexes can
// still be used, and the thread goes on receiving TLS bytes for requests.
long CFindraCtrl::StopSearch() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_searching = false;
  return FINDRA_OK;
}

long CFindraCtrl::GetDevCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<long>(m_results.size());
}

long CFindraCtrl::GetDevInfo(long index, void* block, long size) {
  if (!block || size < static_cast<long>(sizeof(_FINDRA_DEV_INFO))) return FINDRA_E_BUFFER;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (index < 0 || index >= static_cast<long>(m_results.size())) return FINDRA_E_INDEX;
  _FINDRA_DEV_INFO out = m_results[index].block;
  // The stored block is left alone: the factory login is filled into the copy at reading time, so
  // a changed setting shows without a new search.
  if (m_results[index].factoryLogin) {
    FactoryLogin factory = GetFactoryLogin();
    kavo::CopyField(out.szLoginName, factory.user);
    kavo::CopyField(out.szLoginPsw, factory.password);
  }
  std::memcpy(block, &out, sizeof out);
  return FINDRA_OK;
}

long CFindraCtrl::SetDevNetInfo(long index, const void* block, long size) {
  return Request(kSetNet, index, block, size);
}

long CFindraCtrl::RestoreDev(long index, const void* block, long size) { return Request(kRestore, index, block, size); }

// Sends one request to the device at index, trying up to m_options.tries times. Timeouts and stale
// nonces lead to another try, other failures return at once. With tries 2, a stale nonce on the
// first try leaves one more, and a second one ends in FINDRA_E_TIMEOUT.
long CFindraCtrl::Request(uint8_t type, long index, const void* block, long size) {
  if (!block || size < static_cast<long>(sizeof(_FINDRA_DEV_INFO))) return FINDRA_E_BUFFER;
  DeviceRequest req;
  req.type = type;
  std::memcpy(&req.block, block, sizeof req.block);
  req.user = Field(req.block.szLoginName);
  std::string password = Field(req.block.szLoginPsw);
  // Only when both fields are empty does the factory login step in; a name with an empty password
  // is used as given.
  if (req.user.empty() && password.empty()) {
    FactoryLogin factory = GetFactoryLogin();
    req.user = factory.user;
    password = factory.password;
  }
  std::unique_lock<std::mutex> lock(m_mutex);
  for (int attempt = 0; attempt < m_options.tries && !kavo::PeerExchangesStopped(); ++attempt) {
    if (index < 0 || index >= static_cast<long>(m_results.size())) return FINDRA_E_INDEX;
    // A copy, because the lock is released during the exchange and Receive may then replace the
    // entry or grow the vector, which would leave a reference dangling.
    const Result target = m_results[index];
    DeviceResult result;
    long failure = ExchangeInTls(req, password, target, result, lock);
    if (failure == FINDRA_E_TIMEOUT) continue;
    if (failure != FINDRA_OK) return failure;
    // StartSearch may have emptied the list during the wait, so the index is checked again before
    // the entry is written.
    if (index >= static_cast<long>(m_results.size())) return FINDRA_E_INDEX;
    // Stored whatever the result, so that after kStaleNonce the next attempt builds its proof from
    // the nonce the device has just given.
    m_results[index].nonce = result.nonce;
    switch (result.result) {
      case kDone:
        // The list then shows the new settings without another search, and the next request
        // expects its replies from the new address.
        if (req.type == kSetNet) CopyNetFields(req.block, m_results[index].block);
        return FINDRA_OK;
      case kStaleNonce: continue;
      case kLoginRefused:
        kavo::SysLog(6, "Findra: device %s refused the login of %s", req.serial.c_str(), req.user.c_str());
        return FINDRA_E_REFUSED;
      default: return FINDRA_E_SETTINGS;
    }
  }
  return FINDRA_E_TIMEOUT;
}

// One request and its result inside a TLS session carried by TUNNEL
// datagrams: broadcast to the device, answered only from its address.
long CFindraCtrl::ExchangeInTls(DeviceRequest& req, const std::string& password, const Result& target,
                                DeviceResult& result, std::unique_lock<std::mutex>& lock) {
  req.serial = Field(target.block.szSerial);
  req.mac = Field(target.block.szMac);
  in_addr device{};
  inet_pton(AF_INET, Field(target.block.szIP).c_str(), &device);
  mirtel::TlsStream tls(m_tls.get(), false);
  const std::string session = mirtel::MakeNonce();
  // Registered before the first datagram goes out, as Receive drops TUNNEL bytes whose session,
  // serial, MAC or sender address doesn't match an entry here.
  m_pending[session] = Pending{req.serial, req.mac, device.s_addr};
  // Removes the entry on every return path. The caller's lock is held again by then, as the wait
  // retakes it before returning.
  struct Forget {
    std::map<std::string, Pending>& pending;
    const std::string& session;
    ~Forget() { pending.erase(session); }
  } forget{m_pending, session};
  std::string binding;
  bool sent = false;
  // Each round advances the handshake, sends what TLS has produced and waits for one reply. The
  // request is written in the round that completes the handshake, and later rounds only look for
  // its result. Six rounds without a full result end as a time-out.
  for (int round = 0; round < 6; ++round) {
    mirtel::TlsStream::Io io = tls.Handshake();
    if (io == mirtel::TlsStream::kError || io == mirtel::TlsStream::kClosed) {
      kavo::SysLog(3, "Findra: TLS with device %s failed: %s", req.serial.c_str(), tls.Error().c_str());
      return FINDRA_E_TIMEOUT;
    }
    if (io == mirtel::TlsStream::kOk && !sent) {
      // The certificate is checked before the proof is made, so a device that fails the check gets
      // nothing derived from the password.
      if (!DeviceTrusted(req, tls)) return FINDRA_E_REFUSED;
      binding = tls.ChannelBinding();
      // The proof covers the device's nonce and this TLS session's channel binding, so it does not
      // fit another session.
      req.proof = mirtel::ClientProof(target.nonce, binding, req.user, password);
      req.requestNonce = mirtel::MakeNonce();
      std::string inner = PackRequest(req, ++m_seq);
      size_t put = 0;
      if (tls.Write(inner.data(), inner.size(), put) != mirtel::TlsStream::kOk || put != inner.size())
        return FINDRA_E_TIMEOUT;
      sent = true;
    }
    std::string out = tls.TakeOutput();
    if (!out.empty() && !Broadcast(PackTunnel(Tunnel{req.serial, req.mac, session, out}))) return FINDRA_E_NETWORK;
    // The program's close ends the wait at once.
    if (!kavo::WaitUnlessStopped(m_replied, lock, m_options.replyTimeoutMs, [&] { return m_pending[session].done; }))
      return FINDRA_E_TIMEOUT;
    // Taking the bytes and clearing done happen under the lock, so nothing that arrives is lost
    // between them. If done stayed set, the next round's wait would return at once with no new
    // bytes.
    tls.Feed(m_pending[session].bytes);
    m_pending[session].bytes.clear();
    m_pending[session].done = false;
    if (!sent) continue;
    char buf[8192];
    size_t got = 0;
    // The bytes fed so far may hold no complete application data, such as when only handshake
    // records came; the next round then waits for more.
    if (tls.Read(buf, sizeof buf, got) != mirtel::TlsStream::kOk) continue;
    mirtel::Frame frame;
    // The echoed nonce and the serial tie the result to this request. A mismatch is reported as a
    // time-out, which lets Request try again.
    if (!ParseDatagram(buf, got, frame) || !UnpackResult(frame, result) || result.requestNonce != req.requestNonce ||
        result.serial != req.serial)
      return FINDRA_E_TIMEOUT;
    // A device that let the login pass proves it knows the password too,
    // and only then is its certificate pinned.
    const bool passed = result.result != kLoginRefused && result.result != kStaleNonce;
    if (passed &&
        !mirtel::SameSecret(result.deviceProof, mirtel::DeviceProof(req.requestNonce, binding, req.user, password))) {
      kavo::SysLog(3, "Findra: device %s failed the password proof check; refused, its certificate is not pinned",
                   req.serial.c_str());
      return FINDRA_E_REFUSED;
    }
    if (passed && !mirtel::PinProvenCertificate(mirtel::DevicePins(), PinKey(req), tls.PeerFingerprint(), "Findra"))
      return FINDRA_E_REFUSED;
    return FINDRA_OK;
  }
  return FINDRA_E_TIMEOUT;
}

// The device's certificate is pinned under its serial and MAC.
std::string CFindraCtrl::PinKey(const DeviceRequest& req) { return "findra:" + req.serial + "/" + req.mac; }

bool CFindraCtrl::DeviceTrusted(const DeviceRequest& req, const mirtel::TlsStream& tls) {
  return mirtel::PeerCertificateTrusted(mirtel::DevicePins(), PinKey(req), tls.PeerFingerprint(), "Findra");
}

std::string CFindraCtrl::GetLocalNetParam(long kind) {
  HostNet net = ReadHostNet();
  switch (kind) {
    case 1: return net.netmask;
    case 2: return net.gateway;
    case 3: return net.dns1;
    case 4: return net.dns2;
  }
  return {};
}

// The addresses are copied under the lock and the free one is picked after its release, so reading
// the host's settings doesn't hold up the receiving thread.
std::string CFindraCtrl::GetAutoIpAddr() {
  std::vector<std::string> taken;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Result& r : m_results) taken.push_back(Field(r.block.szIP));
  }
  return PickFreeAddress(ReadHostNet().address, taken);
}

// A known device is replaced in place, which keeps its index and brings in the newest nonce. The
// search for it comes before the size check, so a full list still takes updates but no new
// devices. The caller holds m_mutex.
void CFindraCtrl::Merge(const Answer& answer) {
  for (Result& r : m_results) {
    if (SameDevice(r.block, answer.block)) {
      r = Result{answer.block, answer.nonce, answer.factoryLogin != 0};
      return;
    }
  }
  if (m_results.size() >= kMaxResults) return;
  m_results.push_back(Result{answer.block, answer.nonce, answer.factoryLogin != 0});
}

// A log line for the first and every 100th datagram not believed, so a
// flood of forged answers cannot flood the log.
void CFindraCtrl::Distrust(const char* why, const sockaddr_in& from) {
  // The count is tested before it is raised and logged after, so the lines appear at 1, 101, 201
  // and so on.
  if (m_distrusted++ % 100 != 0) return;
  char address[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
  kavo::SysLog(3, "Findra: datagram from %s:%d dropped: %s (%ld so far)", address, ntohs(from.sin_port), why,
               m_distrusted);
}

bool CFindraCtrl::SenderAllowed(const sockaddr_in& from) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
  // The scope check comes first, so senders outside it never reach the rate limiter.
  if (!kavo::NetScopeAllows(from.sin_addr.s_addr)) {
    Distrust("sender outside the network scope", from);
    return false;
  }
  if (!m_senderLimit.Allow(from.sin_addr.s_addr, from.sin_port, ms)) {
    Distrust("too many datagrams from the sender", from);
    return false;
  }
  return true;
}

bool CFindraCtrl::AnswerFromItsAddress(const Answer& answer, const sockaddr_in& from) {
  in_addr claimed{};
  if (inet_pton(AF_INET, Field(answer.block.szIP).c_str(), &claimed) == 1 && claimed.s_addr == from.sin_addr.s_addr)
    return true;
  Distrust("the answer claims another address than its sender's", from);
  return false;
}

// A device is stored from its answer: one whose ports or addresses are not
// what a device can have is no device to store.
bool CFindraCtrl::AnswerWellFormed(const Answer& answer, const sockaddr_in& from) {
  std::string why;
  if (FoundBlockWellFormed(answer.block, &why)) return true;
  Distrust(why.c_str(), from);
  return false;
}

// Reads until the non-blocking socket has nothing left or fails. The lock is taken anew for each
// datagram, which lets callers in between two of them during a burst.
void CFindraCtrl::Receive() {
  char buf[8192];
  for (;;) {
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    ssize_t n = recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0) return;
    mirtel::Frame frame;
    Answer answer;
    Tunnel tunnel;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (from.sin_family != AF_INET || !SenderAllowed(from)) {
      continue;
    } else if (!ParseDatagram(buf, static_cast<size_t>(n), frame)) {
      Distrust("malformed", from);
    } else if (UnpackAnswer(frame, answer)) {
      // Answers that arrive after StopSearch are dropped here without counting as distrusted,
      // because m_searching is tested first.
      if (m_searching && AnswerFromItsAddress(answer, from) && AnswerWellFormed(answer, from)) Merge(answer);
    } else if (UnpackTunnel(frame, tunnel)) {
      auto it = m_pending.find(tunnel.session);
      // The last test caps the bytes a session may hold unread at 65536: with 60000 waiting, 5000
      // more are taken but 6000 are dropped.
      if (it == m_pending.end() || it->second.serial != tunnel.serial || it->second.mac != tunnel.mac ||
          it->second.from != from.sin_addr.s_addr || it->second.bytes.size() + tunnel.bytes.size() > 64 * 1024) {
        Distrust("TLS bytes of no session of ours", from);
      } else {
        it->second.bytes += tunnel.bytes;
        it->second.done = true;
        m_replied.notify_all();
      }
    } else if (frame.type != kSearch) {
      kavo::SysLog(3, "Findra: unexpected message type 0x%02x dropped", frame.type);
    }
  }
}

void CFindraCtrl::Run() {
  kavo::InstallThreadAltStack();
  for (;;) {
    int timeout = 1000;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_stop) return;
      auto now = Clock::now();
      if (m_searching && now >= m_nextSearch) {
        // m_seq is shared with the requests made on callers' threads, so it is raised only under
        // the lock.
        Broadcast(PackSearch(++m_seq));
        m_nextSearch = now + std::chrono::milliseconds(m_options.searchIntervalMs);
      }
      if (m_searching)
        timeout = static_cast<int>(
            std::clamp<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(m_nextSearch - now).count() + 1,
                                  0, 1000));
    }
    pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {m_fd, POLLIN, 0}};
    // Without a socket only the wake descriptor is polled, so the thread can still be stopped.
    poll(fds, m_fd >= 0 ? 2 : 1, timeout);
    uint64_t count;
    // Reading resets the counter; left unread, it would make each later poll return at once. The
    // descriptor is non-blocking, so the loop ends when the counter is empty.
    while (read(m_wakeFd, &count, sizeof count) > 0) {
    }
    if (m_fd >= 0 && (fds[1].revents & POLLIN)) Receive();
  }
}
