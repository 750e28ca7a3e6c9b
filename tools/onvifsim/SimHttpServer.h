#pragma once
// The simulated camera's HTTP server: one thread per connection, one
// request per connection (at most 1 MiB), loopback addresses only; HTTPS
// when given a certificate and its key.
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sdk/vistel/HttpMessage.h"

class CSimHttpServer {
 public:
  // Returns the whole HTTP response text for one request.
  using Handler = std::function<std::string(const vistel::HttpMessage& request)>;

  ~CSimHttpServer();
  // Speaks TLS with this certificate and key (PEM files); call before
  // Start. False when they cannot be loaded.
  bool UseTls(const std::string& certFile, const std::string& keyFile);
  bool tls() const { return tls_ != nullptr; }
  // Binds host:port (port 0: any free port); false when that fails.
  bool Start(const std::string& host, int port, Handler handler);
  // Listens on another address at the same port from now on; connections
  // already open finish where they are. False (still on the old address)
  // when the new one cannot be bound. Safe to call from the handler.
  bool Rebind(const std::string& host);
  void Stop();
  int port() const { return port_; }

 private:
  struct Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
  };
  static int Listen(const std::string& host, int port);
  void AcceptLoop(int listenFd);
  void Serve(Connection* c);
  void Reap(bool all);

  std::string Read(int fd, struct ssl_st* ssl, bool& complete, bool& malformed);
  void Write(int fd, struct ssl_st* ssl, const std::string& data);

  Handler handler_;
  struct ssl_ctx_st* tls_ = nullptr;
  std::mutex listenMutex_;  // listenFd_ and acceptThread_ across Rebind and Stop
  int listenFd_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptThread_;
  std::mutex mutex_;
  std::list<std::unique_ptr<Connection>> connections_;
};
