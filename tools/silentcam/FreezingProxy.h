#pragma once
// A camera that stops answering part way: a loopback TCP proxy in front of a
// real server that passes each connection's exchange on up to a point, then
// holds the connection open and passes nothing more either way. The point is
// a request of the client (its "DESCRIBE", "PLAY" is never answered) or an
// amount of the server's data (a stream that stops mid-way).
#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "tools/silentcam/LoopbackListener.h"

namespace kavo::test {

class CFreezingProxy {
 public:
  struct FreezePoint {
    std::string atRequest;        // the client's request with this method is held
    size_t afterServerBytes = 0;  // else: once the server has sent this much
  };
  // host: the 127.0.0.0/8 address it listens on; the server is on 127.0.0.1.
  CFreezingProxy(std::string host, int serverPort, FreezePoint point);
  ~CFreezingProxy();
  CFreezingProxy(const CFreezingProxy&) = delete;
  CFreezingProxy& operator=(const CFreezingProxy&) = delete;

  bool Start();
  void Stop();
  const std::string& Host() const { return m_host; }
  int Port() const { return m_port; }
  // Connections that reached the point and hang there.
  int Frozen() const { return m_frozen; }

 private:
  struct Link {
    int client = -1, server = -1;
    bool frozen = false;
    size_t serverBytes = 0;
    std::string clientTail;  // the end of what the client sent, for a request line split across reads
  };
  void Run();
  void Accept();
  // False once the link has ended (either side closed).
  bool Pass(Link& link, bool fromClient);
  bool ReachesPoint(Link& link, bool fromClient, const char* data, size_t size);

  std::string m_host;
  int m_serverPort;
  FreezePoint m_point;
  int m_port = 0;
  LoopbackListener m_listener;
  std::atomic<int> m_frozen{0};
  std::vector<Link> m_links;
  std::thread m_thread;
};

}  // namespace kavo::test
