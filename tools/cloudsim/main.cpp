// cloudsim: the simulated cloud account platform for demos and scripts.
//
//   cloudsim [--port N] [--config FILE] [--fault NAME]
//
// FILE is an XML text:
//   <cloudsim ip="203.0.113.10" p2pserver="127.0.0.1:7000" relaysvrlist="127.0.0.1:7001">
//     <account user="demo" password="demo123">   (or digest="32 upper-case MD5 hex digits")
//       <ls><DevID>1001</DevID><devname>Gate</devname><devtype>100</devtype>...</ls>
//     </account>
//   </cloudsim>
// The rendezvous (UDP) and relay (TCP) of peer-to-peer devices listen on the
// p2pserver and relaysvrlist ports; devices resolve to devip:devvideoport.
// It listens on 127.0.0.1 only, prints "cloudsim listening on 127.0.0.1:PORT"
// and serves until it is interrupted.
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "sdk/mirtel/MirtelProtocol.h"
#include "tools/cloudsim/CloudSim.h"
#include "tools/cloudsim/CloudSimRendezvous.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

bool ParseFault(const std::string& name, CloudSimFault& fault) {
  static const std::map<std::string, CloudSimFault> kFaults = {{"none", CloudSimFault::None},
                                                               {"refuse", CloudSimFault::RefuseLogin},
                                                               {"nocookie", CloudSimFault::NoCookie},
                                                               {"html", CloudSimFault::HtmlPage},
                                                               {"notxml", CloudSimFault::NotXml},
                                                               {"oversized", CloudSimFault::Oversized},
                                                               {"closeearly", CloudSimFault::CloseEarly},
                                                               {"silent", CloudSimFault::Silent},
                                                               {"deep", CloudSimFault::DeepNesting}};
  auto it = kFaults.find(name);
  if (it == kFaults.end()) return false;
  fault = it->second;
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  CloudSimConfig config;
  CloudSimFault fault = CloudSimFault::None;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    std::string error;
    if (arg == "--port" && hasValue) {
      port = std::atoi(argv[++i]);
    } else if (arg == "--config" && hasValue) {
      if (!LoadCloudSimConfig(argv[++i], config, &error)) {
        std::fprintf(stderr, "cloudsim: %s\n", error.c_str());
        return 2;
      }
    } else if (arg == "--fault" && hasValue && ParseFault(argv[i + 1], fault)) {
      ++i;
    } else {
      std::fprintf(stderr,
                   "usage: cloudsim [--port N] [--config FILE] [--fault none|refuse|nocookie|html|notxml|"
                   "oversized|closeearly|silent|deep]\n");
      return 2;
    }
  }
  // The peer-to-peer rendezvous and relay on the ports the config names.
  CCloudSimRendezvous rendezvous;
  std::string host, p2pError;
  int rendezvousPort = 0, relayPort = 0;
  mirtel::ParseHostPort(config.p2pServer, host, rendezvousPort);
  mirtel::ParseHostPort(config.relayList, host, relayPort);
  if (!rendezvous.Start(config, rendezvousPort, relayPort, &p2pError)) {
    // Taken ports (another cloudsim on this machine): free ones, which the
    // account's login reply then names.
    std::fprintf(stderr, "cloudsim: %s; using free ports\n", p2pError.c_str());
    if (!rendezvous.Start(config, 0, 0, &p2pError)) {
      std::fprintf(stderr, "cloudsim: %s\n", p2pError.c_str());
      return 1;
    }
  }
  std::fprintf(stderr, "cloudsim: peer-to-peer rendezvous on %s, relay on %s\n", config.p2pServer.c_str(),
               config.relayList.c_str());
  CCloudSim sim(config);
  sim.SetFault(fault);
  std::string error;
  if (!sim.Start(port, &error)) {
    std::fprintf(stderr, "cloudsim: %s\n", error.c_str());
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("cloudsim listening on 127.0.0.1:%d\n", sim.Port());
  std::fflush(stdout);
  while (!g_stop) pause();
  sim.Stop();
  return 0;
}
