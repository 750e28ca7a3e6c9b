// devsim: simulated IPCs, NVRs, video servers and decoders for tests and the
// demo, on loopback addresses unless the configuration names others (a
// network namespace of a test's own).
//
//   devsim --config FILE [--journal FILE] [--keys FOLDER]
//
// --keys keeps each device's TLS key in FOLDER, so clients that pinned a
// device's certificate still recognise it after a restart; without it every
// run shows a new one.
//
// Prints the ports it serves and "devsim: ready", then reads commands from
// standard input, one a line:
//   alarm DEVICE motion|io|TYPE [CHANNEL [TEXT]]
//   channel DEVICE N on|off
//   power DEVICE on|off
//   drop DEVICE
//   quit
// SIGINT or SIGTERM end it as "quit" does.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/devsim/DevSim.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: devsim --config FILE [--journal FILE] [--keys FOLDER]\n");
  return 2;
}

int AlarmType(const std::string& word) {
  if (word == "motion") return 14;
  if (word == "io") return 16;
  return std::atoi(word.c_str());
}

// One command line; false for "quit".
bool Execute(CDevSim& sim, const std::string& line) {
  std::istringstream in(line);
  std::string cmd, device, arg;
  in >> cmd >> device >> arg;
  bool ok = false;
  if (cmd.empty()) return true;
  if (cmd == "quit") return false;
  if (cmd == "alarm" && !arg.empty()) {
    int channel = 0;
    std::string text;
    in >> channel;
    std::getline(in >> std::ws, text);
    ok = sim.RaiseAlarm(device, AlarmType(arg), channel, text);
  } else if (cmd == "channel") {
    std::string state;
    in >> state;
    ok = sim.SetChannelState(device, std::atoi(arg.c_str()), state == "on");
  } else if (cmd == "power" && (arg == "on" || arg == "off")) {
    ok = sim.SetPowered(device, arg == "on");
  } else if (cmd == "drop") {
    ok = sim.DropConnections(device);
  }
  std::printf(ok ? "ok\n" : "error: %s\n", line.c_str());
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string configPath, journalPath, keyFolder;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--config") == 0) configPath = argv[i + 1];
    else if (std::strcmp(argv[i], "--journal") == 0) journalPath = argv[i + 1];
    else if (std::strcmp(argv[i], "--keys") == 0) keyFolder = argv[i + 1];
    else return Usage();
  }
  if (configPath.empty() || argc % 2 == 0) return Usage();
  std::ifstream file(configPath);
  if (!file) {
    std::fprintf(stderr, "devsim: cannot read %s\n", configPath.c_str());
    return 1;
  }
  std::stringstream text;
  text << file.rdbuf();
  DevSimConfig config;
  std::string error;
  if (!ParseDevSimConfig(text.str(), config, &error)) {
    std::fprintf(stderr, "devsim: %s: %s\n", configPath.c_str(), error.c_str());
    return 1;
  }

  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);  // before any thread starts
  int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);

  config.keyFolder = keyFolder;
  CDevSim sim(config);
  if (!journalPath.empty() && !sim.Journal().Open(journalPath)) {
    std::fprintf(stderr, "devsim: cannot write %s\n", journalPath.c_str());
    return 1;
  }
  if (!sim.Start(&error)) {
    std::fprintf(stderr, "devsim: %s\n", error.c_str());
    return 1;
  }
  std::printf("devsim: search port %d\n", sim.SearchPort());
  if (config.registryPort >= 0) std::printf("devsim: registry port %d\n", sim.RegistryPort());
  for (const SimDeviceConfig& d : config.devices)
    std::printf("devsim: device %s %s %s:%d\n", d.name.c_str(), d.kind.c_str(), sim.Address(d.name).c_str(),
                sim.ControlPort(d.name));
  std::printf("devsim: ready\n");
  std::fflush(stdout);

  std::string pending;
  bool readStdin = true;
  for (;;) {
    pollfd fds[2] = {{signalFd, POLLIN, 0}, {readStdin ? 0 : -1, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents) break;
    if (!(fds[1].revents & (POLLIN | POLLHUP))) continue;
    char buf[1024];
    ssize_t n = read(0, buf, sizeof buf);
    if (n <= 0) {
      readStdin = false;  // keep serving until a signal
      continue;
    }
    pending.append(buf, static_cast<size_t>(n));
    bool quit = false;
    for (size_t nl; !quit && (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1))
      quit = !Execute(sim, pending.substr(0, nl));
    if (quit) break;
  }
  sim.Stop();
  return 0;
}
