/*
 * Runs a private PulseAudio daemon as a child process and judges recorded sound by sox's figures.
 * Start comes first: it derives the socket path and the environment from a temporary folder, and
 * the pactl helpers and UseInThisProcess build on that path. Stop ends the child but keeps its
 * output for later reading. SoxValue and ToneMismatch need no daemon.
 */
#include "tests/live/TestSoundServer.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <thread>

#include "tests/support/TestSupport.h"

namespace kavo::test {

std::string TestSoundServer::MissingTool(const std::vector<std::string>& tools) {
  for (const std::string& tool : tools)
    if (std::system(("command -v " + tool + " >/dev/null").c_str()) != 0) return tool;
  return {};
}

bool TestSoundServer::Start(const std::vector<std::string>& modules) {
  m_dir = MakeTempDir("pulse");
  m_socket = m_dir + "native";
  m_env = {"XDG_RUNTIME_DIR=" + m_dir, "HOME=" + m_dir, "PULSE_SERVER=unix:" + m_socket};
  // With -n the daemon skips its default script, so the modules loaded at start are those listed
  // here; an idle time of -1 keeps it running without clients.
  std::vector<std::string> argv = {"pulseaudio",
                                   "-n",
                                   "--daemonize=no",
                                   "--exit-idle-time=-1",
                                   "--disallow-exit",
                                   "--log-target=stderr",
                                   "-L",
                                   "module-native-protocol-unix socket=" + m_socket + " auth-anonymous=1",
                                   "-L",
                                   "module-null-sink sink_name=kavo_null rate=8000 channels=1"};
  for (const std::string& module : modules) {
    argv.push_back("-L");
    argv.push_back(module);
  }
  m_daemon = std::make_unique<ChildProcess>(argv, m_env);
  return WaitFor([&] { return Pactl("info"); }, 60000);
}

// The condition is tested before the clock, so it gets one try even with a timeout of 0.
bool TestSoundServer::WaitFor(const std::function<bool()>& ready, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool TestSoundServer::WaitForRecorder(int timeoutMs) {
  return WaitFor(
      [&] {
        int status = -1;
        const std::string streams = RunCommand("PULSE_SERVER=unix:" + m_socket +
                                                   " pactl list short source-outputs 2>/dev/null",
                                               &status);
        // pactl also succeeds when nobody records, so the list must be non-empty too.
        return status == 0 && !streams.empty();
      },
      timeoutMs);
}

bool TestSoundServer::Pactl(const std::string& args) {
  int status = -1;
  RunCommand("PULSE_SERVER=unix:" + m_socket + " pactl " + args + " >/dev/null 2>&1", &status);
  return status == 0;
}

std::string TestSoundServer::PactlOutput(const std::string& args) {
  return RunCommand("PULSE_SERVER=unix:" + m_socket + " pactl " + args + " 2>&1");
}

void TestSoundServer::UseInThisProcess() {
  setenv("PULSE_SERVER", ("unix:" + m_socket).c_str(), 1);
  setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
}

void TestSoundServer::Stop() {
  if (!m_daemon) return;
  m_daemon->Stop(SIGTERM);
  // Reads the remaining lines before the output is copied and the child object destroyed.
  for (std::string line; m_daemon->ReadLine(line, 1000);) {
  }
  m_log = m_daemon->Output();
  m_daemon.reset();
}

double SoxValue(const std::string& stat, const std::string& name) {
  std::smatch m;
  // The name is used as a regular expression, which is why callers may write \s+ in it.
  if (!std::regex_search(stat, m, std::regex(name + R"(:\s+(-?[0-9.]+))"))) return -1;
  return std::atof(m[1].str().c_str());
}

std::string ToneMismatch(const std::string& soxInput, double hz) {
  int status = -1;
  const std::string stat = RunCommand("sox " + soxInput + " stat 2>&1", &status);
  const double frequency = SoxValue(stat, "Rough\\s+frequency");
  // The band is 15 percent either way: 440 Hz accepts 374 to 506. A missing figure reads as -1 and
  // fails.
  if (status == 0 && SoxValue(stat, "Maximum amplitude") > 0.05 && frequency > hz * 0.85 && frequency < hz * 1.15)
    return {};
  return "not a tone of " + std::to_string(hz) + " Hz:\n" + stat;
}

}  // namespace kavo::test
