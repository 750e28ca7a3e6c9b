// nvrsim: a simulated recorder on loopback for demos and scripts.
//   nvrsim --port 0 --channels 4 --user admin:PASSWORD [--reboot-down-ms N]
//          [--transfer-delay-ms N]  (a pause after every transfer chunk)
//          [--cloud-id ID --p2p-directory FILE]
//          [--keys FOLDER]  (keeps the recorder's TLS key there across runs;
//                            without it each run shows a new certificate)
//          [--impostor]     (takes any login and cannot prove the password:
//                            a host that took a recorder's address)
// Prints "nvrsim listening on 127.0.0.1:PORT", then reads control lines
// (tools/nvrsim/NvrControl.h) from standard input until "quit"; when the
// input ends it serves on until a signal ends it.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tools/nvrsim/NvrControl.h"
#include "tools/nvrsim/NvrSim.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: nvrsim --port N --channels N --user NAME:PASSWORD [--reboot-down-ms N]\n"
               "              [--transfer-delay-ms N]\n"
               "              [--cloud-id ID --p2p-directory FILE] [--keys FOLDER] [--impostor]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  NvrSimOptions options;
  int transferDelayMs = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--impostor") {
      options.impostor = true;
      continue;
    }
    if (i + 1 >= argc) return Usage();
    std::string value = argv[++i];
    if (arg == "--port") {
      options.port = std::atoi(value.c_str());
    } else if (arg == "--channels") {
      options.channels = std::atoi(value.c_str());
    } else if (arg == "--user") {
      size_t colon = value.find(':');
      if (colon == std::string::npos || colon == 0) return Usage();
      options.user = value.substr(0, colon);
      options.password = value.substr(colon + 1);
    } else if (arg == "--reboot-down-ms") {
      options.rebootDownMs = std::atoi(value.c_str());
    } else if (arg == "--transfer-delay-ms") {
      transferDelayMs = std::atoi(value.c_str());
    } else if (arg == "--cloud-id") {
      options.cloudId = value;
    } else if (arg == "--p2p-directory") {
      options.p2pDirectory = value;
    } else if (arg == "--keys") {
      options.keyFolder = value;
    } else {
      return Usage();
    }
  }
  if (options.port < 0 || options.port > 65535 || options.channels < 1 || options.channels > 64) return Usage();
  CNvrSim sim(options);
  sim.SetTransferDelayMs(transferDelayMs);
  std::string error;
  if (!sim.Start(&error)) {
    std::fprintf(stderr, "nvrsim: %s\n", error.c_str());
    return 1;
  }
  std::printf("nvrsim listening on %s:%d\n", options.address.c_str(), sim.Port());
  std::fflush(stdout);
  std::string line;
  bool quit = false;
  while (!quit && std::getline(std::cin, line)) {
    quit = line == "quit";
    if (!quit && !ApplyNvrControl(sim, line, &error)) std::fprintf(stderr, "nvrsim: %s\n", error.c_str());
  }
  // Without a control input (started in the background) it serves until a
  // signal ends it.
  while (!quit) pause();
  sim.Stop();
  return 0;
}
