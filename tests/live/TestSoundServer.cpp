#include "tests/live/TestSoundServer.h"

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
  std::vector<std::string> argv = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                                   "--log-target=stderr", "-L",
                                   "module-native-protocol-unix socket=" + m_socket + " auth-anonymous=1", "-L",
                                   "module-null-sink sink_name=kavo_null rate=8000 channels=1"};
  for (const std::string& module : modules) {
    argv.push_back("-L");
    argv.push_back(module);
  }
  m_daemon = std::make_unique<ChildProcess>(argv, m_env);
  for (int i = 0; i < 100; ++i) {
    if (Pactl("info")) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

bool TestSoundServer::Pactl(const std::string& args) {
  int status = -1;
  RunCommand("PULSE_SERVER=unix:" + m_socket + " pactl " + args + " >/dev/null 2>&1", &status);
  return status == 0;
}

void TestSoundServer::UseInThisProcess() {
  setenv("PULSE_SERVER", ("unix:" + m_socket).c_str(), 1);
  setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
}

void TestSoundServer::Stop() {
  if (m_daemon) m_daemon->Stop(SIGTERM);
  m_daemon.reset();
}

double SoxValue(const std::string& stat, const std::string& name) {
  std::smatch m;
  if (!std::regex_search(stat, m, std::regex(name + R"(:\s+(-?[0-9.]+))"))) return -1;
  return std::atof(m[1].str().c_str());
}

}  // namespace kavo::test
