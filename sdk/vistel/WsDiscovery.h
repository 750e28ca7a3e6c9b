#pragma once
// WS-Discovery: the Probe for network video transmitters, its matches, a
// background search and the unicast probe of one address. Every datagram
// stays within KAVO_NET_SCOPE: under loopback the probe goes to 127.0.0.1
// instead of the multicast group.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vistel {

std::string BuildProbe(const std::string& messageId);

struct ProbeMatch {
  std::string endpoint;  // EndpointReference/Address, e.g. "urn:uuid:..."
  std::string types;
  std::vector<std::string> xaddrs;
};
// Accepts ProbeMatches and Hello messages; kOvfOk, kOvfParse otherwise.
int ParseProbeMatches(const std::string& xml, std::vector<ProbeMatch>& out);
// The first http:// address with a numeric IPv4 host, else the first http://
// one, else the first; empty for none.
std::string PreferredXAddr(const std::vector<std::string>& xaddrs);

class CWsDiscovery {
 public:
  ~CWsDiscovery();
  // Starts probing the group (or loopback) port; results found since start.
  bool Start();
  void Stop();
  int Count() const;
  bool Get(int index, std::string& url) const;

 private:
  void Run(int port, std::string destination, int repeatMs);
  void Add(const std::vector<ProbeMatch>& matches);

  mutable std::mutex mutex_;
  std::vector<std::string> endpoints_, urls_;
  std::thread thread_;
  int sock_ = -1, cancelFd_ = -1;
};

// Sends one Probe to ip:port and waits up to waitMs for a match from that
// address; the chosen address is rewritten to that host. kOvfOk when found.
int ProbeAddress(const std::string& ip, int port, int waitMs, std::string& url);

}  // namespace vistel
