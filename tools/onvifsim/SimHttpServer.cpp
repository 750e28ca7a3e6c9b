/*
 * Serves one request per connection over plain TCP or TLS. Start opens the listener and runs
 * AcceptLoop, which gives each connection its own thread in Serve; that thread reads the request,
 * gets the response from handler_ inside Read, writes it and sets done. Reap joins finished
 * threads and closes their sockets, on the next accept or in Stop. listenMutex_ covers the
 * listener and its thread, mutex_ the connection list. Stop joins the connection threads too, so
 * it must not be called from the handler.
 */
#include "SimHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {
constexpr size_t kMaxRequest = 1 << 20;
constexpr int kMaxConnections = 64;
constexpr int kReadTimeoutMs = 10000;
}  // namespace

CSimHttpServer::~CSimHttpServer() {
  Stop();
  if (tls_) SSL_CTX_free(tls_);
}

bool CSimHttpServer::UseTls(const std::string& certFile, const std::string& keyFile) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  // The new context is loaded and its key checked against the certificate before tls_ is touched,
  // so a failure leaves the previous setting in place.
  if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 || SSL_CTX_check_private_key(ctx) != 1) {
    if (ctx) SSL_CTX_free(ctx);
    return false;
  }
  if (tls_) SSL_CTX_free(tls_);
  tls_ = ctx;
  return true;
}

int CSimHttpServer::Listen(const std::string& host, int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) return -1;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  // Lets bind succeed while connections of an earlier run on this port are still in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 32) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool CSimHttpServer::Start(const std::string& host, int port, Handler handler) {
  std::lock_guard<std::mutex> lock(listenMutex_);
  listenFd_ = Listen(host, port);
  if (listenFd_ < 0) return false;
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  // With port 0 the kernel picks the port; reading it back gives port() its value and lets Rebind
  // keep the same one.
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  handler_ = std::move(handler);
  stop_ = false;
  acceptThread_ = std::thread(&CSimHttpServer::AcceptLoop, this, listenFd_);
  return true;
}

bool CSimHttpServer::Rebind(const std::string& host) {
  std::lock_guard<std::mutex> lock(listenMutex_);
  if (listenFd_ < 0) return false;
  // The new listener is opened first, so a failure leaves the old one serving.
  int fd = Listen(host, port_);
  if (fd < 0) return false;
  // Shutdown makes the blocked accept4 fail, which ends the old loop. stop_ stays false, so open
  // connections carry on. The descriptor is closed only after the join, or its number could be
  // reused while the loop still holds it.
  shutdown(listenFd_, SHUT_RDWR);
  if (acceptThread_.joinable()) acceptThread_.join();
  close(listenFd_);
  listenFd_ = fd;
  acceptThread_ = std::thread(&CSimHttpServer::AcceptLoop, this, listenFd_);
  return true;
}

void CSimHttpServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(listenMutex_);
    if (listenFd_ < 0) return;
    stop_ = true;
    shutdown(listenFd_, SHUT_RDWR);
    if (acceptThread_.joinable()) acceptThread_.join();
    close(listenFd_);
    listenFd_ = -1;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Wakes threads blocked on their sockets. The accept thread is already joined, so no
    // connection can be added after this pass.
    for (auto& c : connections_) shutdown(c->fd, SHUT_RDWR);
  }
  Reap(true);
}

// Moves the entries out under mutex_ but joins them after releasing it, so a slow thread does not
// block the list. With all false it takes only connections whose done is set, so a handler waiting
// in Rebind is never joined by the accept thread.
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

void CSimHttpServer::AcceptLoop(int listenFd) {
  while (!stop_) {
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;
    }
    // Must come before the lock below, because Reap takes mutex_ itself. It also frees finished
    // places before the limit is checked.
    Reap(false);
    std::lock_guard<std::mutex> lock(mutex_);
    if (static_cast<int>(connections_.size()) >= kMaxConnections) {
      close(fd);
      continue;
    }
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    // The pointer stays valid after the move: the list owns the object, and Reap joins the thread
    // before destroying it.
    Connection* raw = c.get();
    connections_.push_back(std::move(c));
    raw->thread = std::thread(&CSimHttpServer::Serve, this, raw);
  }
}

// Reads one request, bounded in size and time.
std::string CSimHttpServer::Read(int fd, SSL* ssl, bool& complete, bool& malformed) {
  vistel::HttpParser parser(vistel::HttpParser::kRequest, kMaxRequest);
  char buf[8192];
  vistel::HttpParser::State st = vistel::HttpParser::kNeedMore;
  while (st == vistel::HttpParser::kNeedMore && !stop_) {
    // Bytes OpenSSL has already decrypted are invisible to poll. A 16384-byte TLS record read into
    // this 8192-byte buffer leaves half pending, and polling then could wait for data that never
    // comes.
    if (!ssl || SSL_pending(ssl) == 0) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, kReadTimeoutMs) <= 0) break;
    }
    int n = ssl ? SSL_read(ssl, buf, sizeof buf) : static_cast<int>(recv(fd, buf, sizeof buf, 0));
    if (n <= 0) {
      if (ssl && SSL_get_error(ssl, n) == SSL_ERROR_WANT_READ) continue;
      break;
    }
    st = parser.Feed(buf, static_cast<size_t>(n));
  }
  complete = st == vistel::HttpParser::kDone;
  malformed = st == vistel::HttpParser::kError;
  // The handler sees complete requests only. Otherwise the result is empty, and Serve writes
  // nothing unless malformed is set.
  return complete ? handler_(parser.Message()) : std::string();
}

void CSimHttpServer::Write(int fd, SSL* ssl, const std::string& data) {
  // One call may take only part of the data, so the loop goes on from what was sent until all is
  // out or the client is gone.
  for (size_t sent = 0; sent < data.size();) {
    int n = ssl ? SSL_write(ssl, data.data() + sent, static_cast<int>(data.size() - sent))
                : static_cast<int>(send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL));
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
}

// TLS writes go through write(), which raises SIGPIPE when the client has
// gone: the connection thread keeps it blocked and takes it back, so a
// client that hangs up never ends the process the camera runs in.
class SigpipeBlocked {
 public:
  SigpipeBlocked() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, nullptr);
  }
  ~SigpipeBlocked() {
    timespec none{0, 0};
    while (sigtimedwait(&pipe_, nullptr, &none) == SIGPIPE) {
    }
  }

 private:
  sigset_t pipe_;
};

void CSimHttpServer::Serve(Connection* c) {
  // Declared first so that it is destroyed last, after all TLS writes.
  SigpipeBlocked noSigpipe;
  SSL* ssl = nullptr;
  if (tls_) {
    // A handshake that stalls ends with the read time-out.
    timeval tv{kReadTimeoutMs / 1000, 0};
    setsockopt(c->fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(c->fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    ssl = SSL_new(tls_);
    if (!ssl || SSL_set_fd(ssl, c->fd) != 1 || SSL_accept(ssl) != 1) {
      if (ssl) SSL_free(ssl);
      // The descriptor is only shut down here; closing it is left to Reap.
      shutdown(c->fd, SHUT_RDWR);
      c->done = true;
      return;
    }
  }
  bool complete = false, malformed = false;
  std::string response = Read(c->fd, ssl, complete, malformed);
  if (malformed) response = vistel::BuildHttpResponse(400, "Bad Request", {{"Connection", "close"}}, "");
  Write(c->fd, ssl, response);
  if (ssl) {
    SSL_shutdown(ssl);
    SSL_free(ssl);
  }
  // Tells the client the response has ended, although the descriptor stays open until Reap.
  shutdown(c->fd, SHUT_WR);
  c->done = true;
}
