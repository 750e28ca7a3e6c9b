#pragma once
// A PulseAudio daemon of the test's own: its own runtime folder and socket,
// a null sink, and whatever modules a test adds (a sine source stands in
// for a microphone). Sound tests run in processes of their own, pointed at
// it before Qt Multimedia first looks for devices; sox measures what came.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace kavo::test {

class TestSoundServer {
 public:
  // Empty when every tool is on PATH, else the first missing one.
  static std::string MissingTool(const std::vector<std::string>& tools);

  // Starts the daemon with its null sink "kavo_null" (8 kHz mono) and the
  // extra "-L" module lines; false when it does not answer.
  bool Start(const std::vector<std::string>& modules = {});
  // Runs pactl against it; true on success.
  bool Pactl(const std::string& args);
  // What pactl prints, its errors included.
  std::string PactlOutput(const std::string& args);
  // Waits until a recording stream (parec) reads from the daemon; false
  // after timeoutMs.
  bool WaitForRecorder(int timeoutMs = 60000);
  // Points this process (and the programs it starts) at the daemon.
  void UseInThisProcess();
  const std::vector<std::string>& Env() const { return m_env; }
  const std::string& Dir() const { return m_dir; }
  // What the daemon printed: so far while it runs, all of it once stopped.
  std::string Output() const { return m_daemon ? m_daemon->Output() : m_log; }
  void Stop();

 private:
  static bool WaitFor(const std::function<bool()>& ready, int timeoutMs);

  std::string m_dir, m_socket, m_log;
  std::vector<std::string> m_env;
  std::unique_ptr<ChildProcess> m_daemon;
};

// A value of sox's "stat" report ("Maximum amplitude", "Rough\\s+frequency");
// -1 when it has none.
double SoxValue(const std::string& stat, const std::string& name);

// Empty when what sox reads with `soxInput` (its input options and file,
// e.g. "-t raw -r 8000 -e u-law -b 8 -c 1 heard.ulaw", or a file and a
// "trim") is a tone of about `hz` louder than 0.05; else what sox said.
std::string ToneMismatch(const std::string& soxInput, double hz);

}  // namespace kavo::test
