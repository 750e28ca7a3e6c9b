#pragma once
// The simulated camera's HTTP server: one thread per connection, one
// request per connection, loopback addresses only.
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
  // Binds host:port (port 0: any free port); false when that fails.
  bool Start(const std::string& host, int port, Handler handler);
  void Stop();
  int port() const { return port_; }

 private:
  struct Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
  };
  void AcceptLoop();
  void Serve(Connection* c);
  void Reap(bool all);

  Handler handler_;
  int listenFd_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptThread_;
  std::mutex mutex_;
  std::list<std::unique_ptr<Connection>> connections_;
};
