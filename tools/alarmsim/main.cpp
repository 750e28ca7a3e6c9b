// alarmsim: the simulated alarm server of the cloud platform, for demos.
//
//   alarmsim [--port N] [--refuse] [--no-keepalive]
//
// Listens on 127.0.0.1 only (UDP), prints "alarmsim listening on
// 127.0.0.1:PORT", and reads commands from standard input, one a line:
//   notify DEVID TYPE [TEXT]   a device notification to the client
//                              (in TEXT, "\n" stands for a CR LF)
//   list                       what the client has sent so far
// It ends at the end of its input or when it is interrupted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/alarmsim/AlarmSim.h"

namespace {
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += "\r\n";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  int port = 6060;
  AlarmSimConfig config;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) port = std::atoi(argv[++i]);
    else if (arg == "--refuse") config.refuseLogin = true;
    else if (arg == "--no-keepalive") config.answerKeepAlives = false;
    else {
      std::fprintf(stderr, "usage: alarmsim [--port N] [--refuse] [--no-keepalive]\n");
      return 2;
    }
  }
  CAlarmSim sim(config);
  std::string error;
  if (!sim.Start(port, &error)) {
    std::fprintf(stderr, "alarmsim: %s\n", error.c_str());
    return 1;
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::printf("alarmsim listening on 127.0.0.1:%d\n", sim.Port());
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "notify") {
      unsigned long long devId = 0;
      long type = 0;
      in >> devId >> type;
      std::string text;
      std::getline(in >> std::ws, text);
      std::printf(sim.SendNotify(devId, static_cast<int32_t>(type), Unescape(text)) ? "sent\n" : "no client\n");
    } else if (command == "list") {
      for (const AlarmSimDatagram& d : sim.Received())
        std::printf("type %d, %zu bytes, user \"%s\", ids %u/%u\n", d.type, d.length, d.user.c_str(), d.id1, d.id2);
    } else if (!command.empty()) {
      std::printf("unknown command\n");
    }
    std::fflush(stdout);
  }
  sim.Stop();
  return 0;
}
