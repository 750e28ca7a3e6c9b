#pragma once
// The peer-to-peer side of the simulated cloud platform, on 127.0.0.1:
//
//   rendezvous (UDP, the account's "p2pserver"): a RESOLVE datagram of the
//   device protocol's framing (MirtelProtocol.h) with a device id is
//   answered by RESOLVED with the device's address and video port, taken
//   from the accounts' device lists (devip, devvideoport); result 1 for an
//   id the platform does not know.
//
//   relay (TCP, the account's "relaysvrlist"): a client that cannot reach a
//   device directly connects here and sends one RESOLVE frame with the
//   device id; the relay connects to the device and from then on copies
//   bytes both ways without reading them (the client's TLS session with the
//   device runs through it end to end).
//
// A device whose direct path is refused (SetDirectRefused) is resolved to a
// port where nothing listens, as a device behind a strict NAT would be. The
// relay connects to loopback devices only.
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tools/cloudsim/CloudSim.h"

class CCloudSimRendezvous {
 public:
  CCloudSimRendezvous();
  ~CCloudSimRendezvous();
  CCloudSimRendezvous(const CCloudSimRendezvous&) = delete;
  CCloudSimRendezvous& operator=(const CCloudSimRendezvous&) = delete;

  // Devices of every account of config. Listens on 127.0.0.1 (ports 0 pick
  // free ones) and writes the addresses into config's p2pServer and
  // relayList, so the platform hands them out.
  bool Start(CloudSimConfig& config, int rendezvousPort, int relayPort, std::string* error);
  void Stop();

  // Where the platform says a device is ("address:port"); tests move devices.
  void SetDevice(const std::string& devId, const std::string& address, int port);
  void SetDirectRefused(const std::string& devId, bool refused);
  int Resolves() const { return m_resolves; }
  int Relayed() const { return m_relayed; }

 private:
  struct Place {
    std::string address;
    int port = 0;
    bool refused = false;
  };
  void Run();
  void ServeResolve();
  void AcceptRelay();
  void Relay(int client);
  bool Lookup(const std::string& devId, Place& out);

  mutable std::mutex m_mutex;
  std::map<std::string, Place> m_devices;
  std::vector<std::thread> m_relays;
  std::vector<int> m_relayFds;  // under m_mutex: shut down by Stop
  int m_udpFd = -1, m_listenFd = -1, m_closedFd = -1;
  int m_closedPort = 0;
  int m_wake[2] = {-1, -1};
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_resolves{0}, m_relayed{0}, m_active{0};
  std::thread m_thread;
};
