/*
 * Splits a benchmark's streams over CRtspTestServer objects that the vector owns in start order.
 * The queries walk the vector in that order, so entry i of Urls, Ports and Pids belongs to the
 * same server.
 */
#include "bench/support/TestServers.h"

namespace kavo::bench {

bool TestServers::Start(int streams, const std::string& size, bool shareCameraEncoders, std::string* error) {
  // Rounds up: 16 streams give 31 / 16 = 1 server, 17 give 32 / 16 = 2.
  for (int i = 0; i < (streams + kStreamsPerServer - 1) / kStreamsPerServer; ++i) {
    m_servers.push_back(std::make_unique<CRtspTestServer>());
    m_servers.back()->ShareCameraEncoders(shareCameraEncoders);
    if (!m_servers.back()->Start(error, 0, size)) return false;
  }
  return true;
}

std::vector<std::string> TestServers::Urls(const std::string& path) const {
  std::vector<std::string> urls;
  for (const auto& s : m_servers) urls.push_back(s->Url(path));
  return urls;
}

std::vector<std::string> TestServers::Ports() const {
  std::vector<std::string> ports;
  for (const auto& s : m_servers) ports.push_back(std::to_string(s->Port()));
  return ports;
}

std::vector<int> TestServers::Pids() const {
  std::vector<int> pids;
  for (const auto& s : m_servers) pids.push_back(s->Pid());
  return pids;
}

bool TestServers::Alive() {
  bool alive = true;
  // s->Alive() stands first so that every server is asked, even after one has ended.
  for (const auto& s : m_servers) alive = s->Alive() && alive;
  return alive;
}

std::string TestServers::Report() {
  std::string report;
  for (const auto& s : m_servers) report += s->ExitReport();
  return report;
}

}  // namespace kavo::bench
