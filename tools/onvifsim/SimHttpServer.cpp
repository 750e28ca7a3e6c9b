#include "SimHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {
constexpr size_t kMaxRequest = 1 << 20;
constexpr int kMaxConnections = 64;
constexpr int kReadTimeoutMs = 10000;
}  // namespace

CSimHttpServer::~CSimHttpServer() { Stop(); }

bool CSimHttpServer::Start(const std::string& host, int port, Handler handler) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) return false;
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listenFd_, 32) != 0) {
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  socklen_t len = sizeof addr;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  handler_ = std::move(handler);
  stop_ = false;
  acceptThread_ = std::thread(&CSimHttpServer::AcceptLoop, this);
  return true;
}

void CSimHttpServer::Stop() {
  if (listenFd_ < 0) return;
  stop_ = true;
  shutdown(listenFd_, SHUT_RDWR);
  if (acceptThread_.joinable()) acceptThread_.join();
  close(listenFd_);
  listenFd_ = -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& c : connections_) shutdown(c->fd, SHUT_RDWR);
  }
  Reap(true);
}

void CSimHttpServer::Reap(bool all) {
  std::list<std::unique_ptr<Connection>> finished;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (all || (*it)->done) {
        finished.push_back(std::move(*it));
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& c : finished) {
    if (c->thread.joinable()) c->thread.join();
    close(c->fd);
  }
}

void CSimHttpServer::AcceptLoop() {
  while (!stop_) {
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;
    }
    Reap(false);
    std::lock_guard<std::mutex> lock(mutex_);
    if (static_cast<int>(connections_.size()) >= kMaxConnections) {
      close(fd);
      continue;
    }
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    Connection* raw = c.get();
    connections_.push_back(std::move(c));
    raw->thread = std::thread(&CSimHttpServer::Serve, this, raw);
  }
}

void CSimHttpServer::Serve(Connection* c) {
  vistel::HttpParser parser(vistel::HttpParser::kRequest, kMaxRequest);
  char buf[8192];
  vistel::HttpParser::State st = vistel::HttpParser::kNeedMore;
  while (st == vistel::HttpParser::kNeedMore && !stop_) {
    pollfd p{c->fd, POLLIN, 0};
    if (poll(&p, 1, kReadTimeoutMs) <= 0) break;
    ssize_t n = recv(c->fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    st = parser.Feed(buf, static_cast<size_t>(n));
  }
  std::string response;
  if (st == vistel::HttpParser::kDone) response = handler_(parser.Message());
  else if (st == vistel::HttpParser::kError)
    response = vistel::BuildHttpResponse(400, "Bad Request", {{"Connection", "close"}}, "");
  for (size_t sent = 0; sent < response.size();) {
    ssize_t n = send(c->fd, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  shutdown(c->fd, SHUT_WR);
  c->done = true;
}
