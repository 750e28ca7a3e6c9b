#pragma once
// The simulated camera's WS-Discovery responder: answers Probes for network
// video transmitters with a ProbeMatch, to loopback senders only.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

class CSimDiscovery {
 public:
  ~CSimDiscovery();
  // Listens on host:port; with multicast also on the discovery group,
  // joined on the host's interface; with a groupStandIn address (and no
  // multicast) also on that address, which a loopback-scoped client probes
  // in place of the group. xaddrs: the XAddrs text to announce.
  bool Start(const std::string& host, int port, bool multicast, std::string endpoint, std::string xaddrs,
             const std::string& groupStandIn = "");
  void Stop();
  int answered() const { return answered_; }

 private:
  void Run();
  void Answer(int fd);

  bool onLoopback_ = true;
  int unicastFd_ = -1, groupFd_ = -1, wakeFd_ = -1;
  std::string endpoint_, xaddrs_;
  int messageNumber_ = 0;
  std::atomic<int> answered_{0};
  std::thread thread_;
};
