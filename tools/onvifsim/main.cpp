// onvifsim: a simulated ONVIF camera for demos and manual checks.
//   onvifsim --port N --user U --password P [--host ADDRESS] [--wsd-port N] [--wsd-host ADDRESS]
//            [--wsd-group 127.0.0.N]  (also answers probes sent there: the discovery group's
//                                      stand-in of a loopback-scoped client, 127.0.0.1)
//            [--multicast] [--auth wsse|digest|none] [--skew S] [--rtsp URL] [--profiles N]
//            [--tls-cert FILE --tls-key FILE]
// Alarms are raised from standard input: "motion 1", "input 0", "tamper 1",
// "loss 1", "cellmotion 1"; "pulls" prints how many event pulls wait now
// ("pulls N"), so a script knows when a subscriber listens; "quit" ends it.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "OnvifSim.h"

namespace {

int Usage() {
  std::cerr << "usage: onvifsim --port N --user U --password P [--host 127.0.0.N] [--wsd-port N]\n"
               "                [--wsd-host 127.0.0.N] [--wsd-group 127.0.0.N] [--multicast]\n"
               "                [--auth wsse|digest|none] [--skew S] [--rtsp URL] [--profiles N]\n"
               "                [--tls-cert FILE --tls-key FILE]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  COnvifSim::Options o;
  o.port = 8080;
  o.users.clear();
  std::string user = "admin";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--multicast") {
      o.multicast = true;
      continue;
    }
    if (!(v = next())) return Usage();
    if (a == "--port") o.port = std::atoi(v);
    else if (a == "--host") o.host = v;
    else if (a == "--user") user = v;
    else if (a == "--password") o.users[user] = v;
    else if (a == "--wsd-port") o.wsdPort = std::atoi(v);
    else if (a == "--wsd-host") o.wsdHost = v;
    else if (a == "--wsd-group") o.wsdGroupStandIn = v;
    else if (a == "--skew") o.clockSkew = std::atoi(v);
    else if (a == "--rtsp") o.rtspBase = v;
    else if (a == "--profiles") o.profiles = std::atoi(v);
    else if (a == "--tls-cert") o.tlsCert = v;
    else if (a == "--tls-key") o.tlsKey = v;
    else if (a == "--auth") {
      std::string m = v;
      o.auth = m == "digest" ? COnvifSim::kAuthDigest : m == "none" ? COnvifSim::kAuthNone : COnvifSim::kAuthWsse;
    } else return Usage();
  }
  if (o.users.empty()) o.users[user] = "admin";
  if (o.profiles < 1 || o.profiles > 16) return Usage();
  signal(SIGPIPE, SIG_IGN);
  COnvifSim sim(o);
  if (!sim.Start()) {
    std::cerr << "onvifsim: cannot listen on " << o.host << ":" << o.port << "\n";
    return 1;
  }
  std::cout << "onvifsim: " << sim.DeviceUrl() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string kind;
    int state = 1;
    in >> kind >> state;
    if (kind == "quit") break;
    if (kind.empty()) continue;
    if (kind == "pulls") {
      std::cout << "pulls " << sim.PendingPulls() << std::endl;
      continue;
    }
    std::cout << (sim.RaiseEvent(kind, state != 0) ? "raised " : "unknown alarm ") << kind << std::endl;
  }
  // Without a terminal the simulator keeps serving until it is killed.
  if (std::cin.eof() && !isatty(0)) pause();
  sim.Stop();
  return 0;
}
