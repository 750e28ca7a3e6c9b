#pragma once
// The test RTSP servers of a benchmark: one per 16 streams, since one server
// process does not send 64 full-HD streams at 25 fps, and a server that
// falls behind would be measured in place of the program.
#include <memory>
#include <string>
#include <vector>

#include "tools/rtspserver/RtspTestServer.h"

namespace kavo::bench {

class TestServers {
 public:
  static constexpr int kStreamsPerServer = 16;

  // Starts the servers for that many streams (size: the test pictures'
  // WxH); false, with *error, when one does not start.
  bool Start(int streams, const std::string& size, bool shareCameraEncoders, std::string* error);

  // Stream i's server is At(i % Count()).
  int Count() const { return static_cast<int>(m_servers.size()); }
  CRtspTestServer& At(int i) { return *m_servers[static_cast<size_t>(i)]; }
  std::vector<std::string> Urls(const std::string& path) const;
  std::vector<std::string> Ports() const;
  std::vector<int> Pids() const;

  // False once one of them ended by itself; Report then says how.
  bool Alive();
  std::string Report();

 private:
  std::vector<std::unique_ptr<CRtspTestServer>> m_servers;
};

}  // namespace kavo::bench
