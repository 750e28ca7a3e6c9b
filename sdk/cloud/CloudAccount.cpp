/*
 * Runs the cloud requests one at a time: build the text, send it on a fresh TCP connection, read
 * the reply, cut out its XML body. The public calls hand a request from CloudRequests to Exchange,
 * which bounds its size and passes it to CloudHttpRequest, where the socket work happens. A login
 * takes two exchanges, since the nonce and cookie of the first go into the second. CloudLogin
 * leaves that cookie in g_szCloudCookie and CloudSetDevName sends it, so a rename belongs after a
 * login. CloudPostReport and CloudSetDevName also parse the reply; the login and device calls
 * return its body unparsed.
 */
#include "sdk/cloud/CloudAccount.h"

#include "core/SecretMemory.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/cloud/CloudReply.h"
#include "sdk/cloud/CloudRequests.h"
#include "sdk/cloud/CloudScrambler.h"
#include "sdk/cloud/CloudSettings.h"
#include "sys/PeerStop.h"

char g_szCloudCookie[kCloudCookieSize] = {};
char g_szLoginSvrAddr[260] = {};
char g_szCloudUser[256] = {};
// Bound as an array reference, not a pointer, so sizeof still gives 256.
char (&g_szCloudPassword)[256] = kavo::SecretArray<256>();

namespace {
constexpr char kEndMarker[] = "</xml>";
constexpr unsigned kSmallBody = 1024;  // the nonce reply and the usage count

// Closes the socket on every way out of an exchange.
struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) close(fd);
  }
};

void SetNonBlocking(int fd, bool on) {
  int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
}

// Takes the first IPv4 address found; the hints ask for AF_INET alone, which is what makes the
// cast to sockaddr_in valid.
bool Resolve(const char* host, uint16_t port, sockaddr_in& addr) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
  addr = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
  addr.sin_port = htons(port);
  freeaddrinfo(found);
  return true;
}

// Linux reports a refused connection as writable with SO_ERROR set.
bool ConnectWithin(int fd, const sockaddr_in& addr, int timeoutMs) {
  // In blocking mode connect would wait for the system's own time-out; like this it returns
  // EINPROGRESS and the wait below is bounded by timeoutMs.
  SetNonBlocking(fd, true);
  int rc = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  bool ok = rc == 0;
  if (rc != 0 && errno == EINPROGRESS) {
    int err = 0;
    socklen_t len = sizeof err;
    ok = kavo::WaitForPeer(fd, POLLOUT, timeoutMs) && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
  }
  // SendAll needs the blocking mode back: on a non-blocking socket a full send buffer gives -1,
  // which it takes as a failed send.
  SetNonBlocking(fd, false);
  return ok;
}

bool SendAll(int fd, const char* data, int len) {
  int sent = 0;
  while (sent < len) {
    // May take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection closed by
    // the peer into an error return instead of a SIGPIPE, which by default ends the process.
    ssize_t n = send(fd, data + sent, len - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<int>(n);
  }
  return true;
}

bool EndsWithMarker(const std::vector<char>& data, size_t size) {
  const size_t m = sizeof kEndMarker - 1;
  return size >= m && std::memcmp(data.data() + size - m, kEndMarker, m) == 0;
}

// Reads until the end marker, the peer's close, the buffer's end, a
// silence or an error; returns the code of the way it ended.
int ReadReply(int fd, std::vector<char>& data, size_t& size, int timeoutMs) {
  SetNonBlocking(fd, true);
  size = 0;
  while (size < data.size()) {
    // The time-out starts anew with each piece, so a slow reply may take longer than timeoutMs in
    // total.
    if (!kavo::WaitForPeer(fd, POLLIN, timeoutMs)) return CLOUD_ERR_SILENCE;
    ssize_t n = recv(fd, data.data() + size, data.size() - size, 0);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return CLOUD_ERR_RECV;
    }
    if (n == 0) break;
    size += static_cast<size_t>(n);
    // Compared against everything read so far, so a marker split between two reads is still found.
    // Without this stop, a peer that keeps the connection open would turn a complete reply into
    // CLOUD_ERR_SILENCE.
    if (EndsWithMarker(data, size)) break;
  }
  return CLOUD_OK;
}

// Copies the Set-Cookie value of the header part, when there is one; a
// value beyond the cookie's limit is refused rather than cut.
int TakeCookie(const std::string& header, char* cookie) {
  const size_t at = header.find("Set-Cookie:");
  if (at == std::string::npos || !cookie) return CLOUD_OK;
  // Skips the 11 characters of "Set-Cookie:" but keeps a space after them; BuildLoginRequest
  // writes "Cookie:" without one, so the value goes back as it came.
  const size_t start = at + 11;
  const size_t end = header.find("\r\n", start);
  const std::string value = header.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (value.size() > kCloudCookieMax) return CLOUD_ERR_TOO_LONG;
  std::memcpy(cookie, value.c_str(), value.size() + 1);
  return CLOUD_OK;
}

int Exchange(const std::string& host, int port, const std::string& request, char* body, unsigned* capacity,
             char* cookie = nullptr) {
  if (request.size() > kCloudRequestMax) return CLOUD_ERR_TOO_LONG;
  return CloudHttpRequest(capacity, cookie, host.c_str(), static_cast<uint16_t>(port), request.data(),
                          static_cast<int>(request.size()), body);
}

// The nonce step and the scrambled login shared by the account and the
// device login. The cookie of the nonce step comes back in cookie.
int LoginExchange(const char* host, int port, const char* user, const char* password, const char* devId, char* body,
                  unsigned* capacity, std::string& cookie) {
  if (!body || !capacity) return CLOUD_ERR_NO_BUFFER;
  if (!user || !*user || !password || !*password) return CLOUD_ERR_NO_CREDENTIALS;
  char nonceBody[kSmallBody] = {};
  char cookieBuf[kCloudCookieSize] = {};
  unsigned nonceLen = sizeof nonceBody;
  // nonceLen goes in as the buffer's size and comes out as the body's length, which bounds the
  // text given to ExtractNonce.
  int rc = Exchange(host, port, BuildGetRandRequest(host, port), nonceBody, &nonceLen, cookieBuf);
  if (rc != CLOUD_OK) return rc;
  if (!cookieBuf[0]) return CLOUD_ERR_NO_COOKIE;
  cookie = cookieBuf;

  std::string authcode;
  std::string credentials = BuildCredentialsText(user, password);
  const bool scrambled = ScrambleText(ExtractNonce(std::string(nonceBody, nonceLen)), credentials,
                                      GetCloudSettings().salt, authcode);
  kavo::WipeString(credentials);              // the digest in clear, no longer needed
  if (!scrambled) return CLOUD_ERR_TOO_LONG;  // sending an empty authcode could never log in
  // In a form body a bare plus is read as a space. BuildLoginBody adds authcode as it stands, so
  // the escaping has to happen here.
  StringReplaceAll(authcode, "+", "%2B");
  return Exchange(host, port, BuildLoginRequest(host, cookie, BuildLoginBody(authcode, devId ? devId : "")), body,
                  capacity);
}
}  // namespace

bool CloudSocketInit() { return true; }

// Failures up to the send leave *capacity and body as they were; once a reply has been read,
// *capacity is 0 unless a body was copied.
int CloudHttpRequest(unsigned* capacity, char* cookie, const char* host, uint16_t port, const char* request,
                     int requestLen, char* body) {
  if (!body || !capacity) return CLOUD_ERR_NO_BUFFER;
  const int timeoutMs = GetCloudSettings().timeoutMs;
  sockaddr_in addr{};
  if (!host || !Resolve(host, port, addr)) return CLOUD_ERR_RESOLVE;
  Socket s;
  s.fd = socket(AF_INET, SOCK_STREAM, 0);
  if (s.fd < 0) return CLOUD_ERR_SOCKET;
  // Set before connecting, because TCP agrees its window scaling in the handshake.
  int rcvbuf = static_cast<int>(kCloudReplyMax);
  if (setsockopt(s.fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf) != 0) return CLOUD_ERR_RCVBUF;
  if (!ConnectWithin(s.fd, addr, timeoutMs)) return CLOUD_ERR_CONNECT;
  if (!SendAll(s.fd, request, requestLen)) return CLOUD_ERR_SEND;

  std::vector<char> data(kCloudReplyMax);
  // The reply carries the devices' passwords: only the caller's copy stays.
  const kavo::WipeBufferOnExit wipeData(data);
  size_t size = 0;
  const int rc = ReadReply(s.fd, data, size, timeoutMs);
  std::string reply(data.data(), size);
  // reply is a second copy of the same bytes and needs its own wipe. Declared after the string,
  // the guard is destroyed first and still finds it alive.
  const kavo::WipeOnExit wipeReply(reply);
  const size_t blank = reply.find("\r\n\r\n");
  // The cookie is taken before the reply is judged, so it can be set although the call fails; its
  // own error is returned only after the body was copied.
  const int cookieRc = TakeCookie(reply.substr(0, blank), cookie);
  const unsigned room = *capacity;
  *capacity = 0;
  // A reply that ended without the marker or the blank line gives CLOUD_OK with length 0 and an
  // untouched body, so the length tells whether there is one.
  if (rc != CLOUD_OK || !EndsWithMarker(data, size) || blank == std::string::npos) return rc;
  const size_t bodyLen = size - (blank + 4);
  // The NUL needs a byte too: with room for 1024 a body of 1023 fits and one of 1024 is refused.
  if (bodyLen + 1 > room) return CLOUD_ERR_TOO_BIG;
  std::memcpy(body, reply.data() + blank + 4, bodyLen);
  body[bodyLen] = '\0';
  *capacity = static_cast<unsigned>(bodyLen);
  return cookieRc;
}

int CloudLogin(const char* host, int port, const char* user, const char* password, char* body, unsigned* capacity) {
  std::string cookie;
  int rc = LoginExchange(host, port, user, password, nullptr, body, capacity, cookie);
  // Kept once the nonce step has delivered it, whatever the login's own result; a failure before
  // that leaves the previous cookie in place.
  if (!cookie.empty()) std::memcpy(g_szCloudCookie, cookie.c_str(), cookie.size() + 1);
  return rc;
}

int CloudLoginDev(const char* host, int port, const char* user, const char* password, const char* devId, char* body,
                  unsigned* capacity) {
  // Dropped on return: storing it would replace the account session that CloudSetDevName sends.
  std::string cookie;
  return LoginExchange(host, port, user, password, devId, body, capacity, cookie);
}

int CloudGetDevInfo(const char* host, int port, const char* devId, const char* devUser, const char* devPassword,
                    char* body, unsigned* capacity) {
  if (!body || !capacity) return CLOUD_ERR_NO_BUFFER;
  if (!devId || !*devId) return CLOUD_ERR_NO_DEVID;
  const std::string form = BuildGetDevInfoBody(devId, devUser ? devUser : "", devPassword ? devPassword : "");
  // Measured after FormEncode, where an escaped character counts as three.
  if (form.size() > kCloudDevInfoBodyMax) return CLOUD_ERR_TOO_LONG;
  return Exchange(host, port, BuildGetDevInfoRequest(host, port, form), body, capacity);
}

// Returns the transport code alone; the reply buffer is there because CloudHttpRequest refuses a
// null body.
int CloudPostPhonePv() {
  const CloudSettings s = GetCloudSettings();
  const std::string host = CloudReportHost();
  char reply[kSmallBody] = {};
  unsigned len = sizeof reply;
  return Exchange(host, s.reportPort, BuildPostPhonePvRequest(host), reply, &len);
}

int CloudPostReport(const char* devId, int constat, int p2ptype) {
  const CloudSettings s = GetCloudSettings();
  const std::string host = CloudReportHost();
  const std::string body = BuildPostReportBody(devId ? devId : "", constat, p2ptype);
  if (body.size() > kCloudReportBodyMax) return CLOUD_ERR_TOO_LONG;
  char reply[kSmallBody] = {};
  unsigned len = sizeof reply;
  const int rc = Exchange(host, s.reportPort, BuildPostReportRequest(host, body), reply, &len);
  if (rc != CLOUD_OK) return rc;
  const CloudReply parsed = ParseCloudReply(std::string(reply, len));
  // An empty or unreadable reply has no err and so counts as 0.
  return parsed.hasErr ? parsed.err : 0;
}

// Null texts are sent as empty values. An oversized body gives -1 just as a failed exchange does,
// so the transport code is not passed on.
int CloudSetDevName(const char* devId, const char* utf8Name, const char* user, const char* password, int ajax) {
  const std::string body = BuildSetDevNameBody(devId ? devId : "", utf8Name ? utf8Name : "", user ? user : "",
                                               password ? password : "");
  if (body.size() > kCloudReportBodyMax) return -1;
  const std::string host = CloudWebHost();
  char reply[kSmallBody] = {};
  unsigned len = sizeof reply;
  if (Exchange(host, GetCloudSettings().webPort, BuildSetDevNameRequest(host, g_szCloudCookie, body, ajax != 0), reply,
               &len) != CLOUD_OK)
    return -1;
  const CloudReply parsed = ParseCloudReply(std::string(reply, len));
  return parsed.hasRet ? parsed.ret : 0;
}
