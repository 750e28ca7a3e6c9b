/*
 * Runs the client's conversation with the alarm server on one thread: resolve the host, send the
 * login, then poll for datagrams and check two timers on each pass. The answers steer the timers,
 * since a login answer stores the id that switches keep-alives on and a keep-alive answer moves
 * the time-out forward. A failure posts a state code and ends the loop, after which the thread
 * closes the socket. One mutex guards the socket, the login id and the timer stamps, because
 * logout and the login query may come from another thread.
 */
#include "platform/CUdpLogin.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/Log.h"
#include "core/WindowMessages.h"
#include "sys/TickCount.h"

namespace {
// The wait between checks of the run flag and the timers; the protocol's
// timers are seconds, so this adds at most a tenth of a second to them.
constexpr int kPollMs = 100;

// Taken with an atomic increment, so clients created at the same time still get different serials.
std::atomic<unsigned> g_nextSerial{1};
std::atomic<CUdpLogin::TickSource> g_defaultTick{&GetTickCount};

// Writes at most 63 of the 64 bytes, so the terminating NUL is the one the field already held; the
// field must be zero-filled beforehand. Null leaves it as it was.
void CopyText(char (&dst)[64], const char* src) {
  if (src) std::strncpy(dst, src, sizeof dst - 1);
}
}  // namespace

CUdpLogin::CUdpLogin(const char* user, const char* password, const char* host, int port)
    : m_nPort(port), m_tick(g_defaultTick.load()), m_serial(g_nextSerial++) {
  CopyText(m_szUser, user);
  CopyText(m_szPassword, password);
  if (host) std::strncpy(m_szHost, host, sizeof m_szHost - 1);
}

// The thread has to end first: the loop polls its own copy of the descriptor, which must not be
// closed under it.
CUdpLogin::~CUdpLogin() {
  StopThread();
  CloseSocket();
}

void CUdpLogin::SetDefaultTickSource(TickSource source) { g_defaultTick = source ? source : &GetTickCount; }

// The flag is cleared before the wait, so the loop leaves after its current poll, within about 100
// ms. Nothing sets the flag again, so a stopped client is replaced, not restarted.
void CUdpLogin::StopThread() {
  m_bRun = 0;
  CThread::Stop();
}

bool CUdpLogin::LoggedIn() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_id.LoggedIn();
}

bool CUdpLogin::ResolveServer(sockaddr_in& addr) const {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  // An empty host fails before any lookup. The lookup gets no service name, so the port is filled
  // in below, in network byte order.
  if (!m_szHost[0] || getaddrinfo(m_szHost, nullptr, &hints, &found) != 0 || !found) return false;
  addr = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
  addr.sin_port = htons(static_cast<uint16_t>(m_nPort));
  freeaddrinfo(found);
  return true;
}

// The -1 makes a second call harmless and tells Logout to open a socket of its own.
void CUdpLogin::CloseSocket() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_socket >= 0) close(m_socket);
  m_socket = -1;
}

void CUdpLogin::PostState(int state) {
  if (m_notify) PostMessage(m_notify, WM_UDPLOGIN_STATE, static_cast<WPARAM>(state), static_cast<LPARAM>(m_serial));
}

// Each way out of the loop returns here, so its early returns need not close the socket.
DWORD CUdpLogin::Run() {
  ReceiveLoop();
  CloseSocket();
  return 0;
}

void CUdpLogin::ReceiveLoop() {
  sockaddr_in server{};
  if (!ResolveServer(server)) return PostState(UDPLOGIN_RESOLVE);
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return PostState(UDPLOGIN_SOCKET);
  std::string login = BuildDorvLoginReq(m_szUser, m_szPassword);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_socket = fd;
    m_id = DorvLoginId{};
    // The clocks start with the login request (taken first, so whoever sees
    // the request also sees them set).
    m_lastAck = m_lastKeepAlive = m_tick();
    // Sent once and not repeated: a lost request shows up as UDPLOGIN_NO_ANSWER when the answer
    // time-out runs out.
    sendto(fd, login.data(), login.size(), 0, reinterpret_cast<const sockaddr*>(&server), sizeof server);
  }
  kavo::WipeString(login);  // it carries the digest

  uint8_t buf[kDorvMaxDatagram];
  while (m_bRun) {
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, kPollMs);
    // An interrupted wait counts as a quiet one and goes on to the timers.
    if (ready < 0 && errno != EINTR) return PostState(UDPLOGIN_WAIT);
    if (ready > 0) {
      sockaddr_in from{};
      socklen_t fromLen = sizeof from;
      // MSG_TRUNC gives the datagram's real length, so one over the buffer
      // is seen as the receive error it is.
      const ssize_t n = recvfrom(fd, buf, sizeof buf, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLen);
      if (n < 0 && errno != EINTR && errno != EAGAIN) return PostState(UDPLOGIN_RECV);
      if (n > static_cast<ssize_t>(kDorvMaxDatagram)) return PostState(UDPLOGIN_RECV);
      // Address and port must both match, compared in network byte order as they stand; datagrams
      // from elsewhere are dropped.
      const bool fromServer = from.sin_addr.s_addr == server.sin_addr.s_addr && from.sin_port == server.sin_port;
      if (n > 0 && fromServer) OnDatagram(buf, static_cast<size_t>(n));
    }
    // Locked only after OnDatagram, which takes the same non-recursive mutex. The time is read
    // after any new m_lastAck, or the unsigned difference could wrap to a huge value and end the
    // client.
    std::lock_guard<std::mutex> lock(m_mutex);
    const DWORD now = m_tick();
    if (now - m_lastKeepAlive >= kUdpKeepAliveMs && m_id.LoggedIn()) {
      const std::string keepAlive = BuildDorvKeepAliveReq(m_id);
      sendto(fd, keepAlive.data(), keepAlive.size(), 0, reinterpret_cast<const sockaddr*>(&server), sizeof server);
      m_lastKeepAlive = now;
    }
    // Only a keep-alive answer moves m_lastAck, not the login answer. With none coming back,
    // keep-alives go out at about 7, 14 and 21 s and the client ends at 22 s.
    if (now - m_lastAck >= kUdpAnswerTimeoutMs) return PostState(UDPLOGIN_NO_ANSWER);
  }
}

// Runs on the client's thread and must be called without the mutex held, as two of the cases lock
// it.
void CUdpLogin::OnDatagram(const uint8_t* data, size_t len) {
  switch (DorvMessageType(data, len)) {
    case DorvMSG_DEVALARM_NOTIFY: {
      WriteLog(6, "UdpLogin: recv DorvMSG_DEVALARM_NOTIFY message.");
      if (len < kDorvNotifySize) {
        WriteLog(6, "UdpLogin: recv DorvMSG_DEVALARM_NOTIFY message error, nBufLen < sizeof(Dorv_DevAlarmNotify)");
        return;
      }
      auto block = std::make_unique<Dorv_DevAlarmNotify>();
      std::memcpy(block->bytes, data, kDorvNotifySize);
      // The block goes with the message; without a window the unique_ptr frees it here.
      if (m_notify) PostOwnedMessage(m_notify, WM_UDPLOGIN_ALARM, 2, std::move(block));
      return;
    }
    case DorvMSG_LOGIN_RSP: {
      DorvLoginRsp rsp;
      if (!ReadDorvLoginRsp(data, len, rsp)) return;
      if (rsp.result != 0) return PostState(UDPLOGIN_REFUSED);
      std::lock_guard<std::mutex> lock(m_mutex);
      // From here on LoggedIn() holds if either half of the id is non-zero, and the loop starts
      // sending keep-alives.
      m_id = rsp.id;
      return;
    }
    case DorvMSG_KEEPALIVE_RSP: {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_lastAck = m_tick();
      return;
    }
    default: return;
  }
}

// Holds the mutex throughout, so the thread cannot close the socket during the send. ResolveServer
// may be called here because it does not lock.
void CUdpLogin::Logout() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_id.LoggedIn()) return;
  sockaddr_in server{};
  if (!ResolveServer(server)) return;
  std::string logout = BuildDorvLogoutReq(m_szUser, m_szPassword, m_id);
  // The thread may have ended and closed its socket; the logout still goes.
  const int fd = m_socket >= 0 ? m_socket : socket(AF_INET, SOCK_DGRAM, 0);
  if (fd >= 0) sendto(fd, logout.data(), logout.size(), 0, reinterpret_cast<const sockaddr*>(&server), sizeof server);
  // Closes only a socket opened here; the shared one is left to CloseSocket.
  if (fd >= 0 && fd != m_socket) close(fd);
  kavo::WipeString(logout);  // it carries the digest
  m_id = DorvLoginId{};
}
