#include "HttpClient.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "VistelErrors.h"

namespace vistel {
namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Waits for events on fd; kOvfOk when ready, kOvfConnect on timeout,
// kOvfCancelled when cancelFd fired.
int Wait(int fd, short events, Clock::time_point deadline, int cancelFd) {
  for (;;) {
    pollfd fds[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
    int n = poll(fds, cancelFd >= 0 ? 2 : 1, MsLeft(deadline));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return kOvfConnect;
    if (cancelFd >= 0 && fds[1].revents) return kOvfCancelled;
    return kOvfOk;
  }
}

class Socket {
 public:
  ~Socket() {
    if (fd >= 0) close(fd);
  }
  int fd = -1;
};

int Connect(const HttpUrl& url, Clock::time_point deadline, int cancelFd, Socket& sock) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  if (getaddrinfo(url.host.c_str(), std::to_string(url.port).c_str(), &hints, &list) != 0) return kOvfConnect;
  int result = kOvfConnect;
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, ai->ai_addr, ai->ai_addrlen) != 0 && errno != EINPROGRESS) {
      close(fd);
      continue;
    }
    result = Wait(fd, POLLOUT, deadline, cancelFd);
    int err = 0;
    socklen_t len = sizeof err;
    if (result == kOvfOk && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) {
      sock.fd = fd;
      break;
    }
    close(fd);
    if (result == kOvfCancelled) break;
    result = kOvfConnect;
  }
  freeaddrinfo(list);
  return result;
}

int SendAll(int fd, const std::string& data, Clock::time_point deadline, int cancelFd) {
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return kOvfConnect;
    if (int r = Wait(fd, POLLOUT, deadline, cancelFd)) return r;
  }
  return kOvfOk;
}

int Receive(int fd, Clock::time_point deadline, int cancelFd, HttpParser& parser) {
  char buf[8192];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    HttpParser::State st;
    if (n > 0) {
      st = parser.Feed(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      st = parser.Finish();
      if (st == HttpParser::kError) return parser.Message().status ? kOvfParse : kOvfConnect;
    } else if (errno == EAGAIN || errno == EINTR) {
      if (int r = Wait(fd, POLLIN, deadline, cancelFd)) return r;
      continue;
    } else {
      return kOvfConnect;
    }
    if (st == HttpParser::kDone) return kOvfOk;
    if (st == HttpParser::kError) return kOvfParse;
  }
}

}  // namespace

int HttpExchange(const HttpUrl& url, const std::string& request, const HttpLimits& limits, int cancelFd,
                 HttpMessage& response) {
  if (url.scheme != "http" || url.host.empty()) return kOvfBadArgs;
  Clock::time_point start = Clock::now();
  Clock::time_point deadline = start + std::chrono::milliseconds(limits.totalMs);
  Clock::time_point connectBy = start + std::chrono::milliseconds(limits.connectMs);
  if (connectBy > deadline) connectBy = deadline;
  Socket sock;
  if (int r = Connect(url, connectBy, cancelFd, sock)) return r;
  if (int r = SendAll(sock.fd, request, deadline, cancelFd)) return r;
  HttpParser parser(HttpParser::kResponse, limits.maxBytes);
  if (int r = Receive(sock.fd, deadline, cancelFd, parser)) return r;
  response = std::move(parser.Message());
  return kOvfOk;
}

}  // namespace vistel
