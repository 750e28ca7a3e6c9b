#pragma once
// A hostile camera: a loopback listener that takes every connection and
// never answers, holding it open until it is stopped. What a camera that
// hangs looks like to the program; tests and benchmarks start as many as
// they need. A greeting makes it a peer that speaks first and then hangs
// (a relay server that sends its hello and never its verdict).
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/silentcam/LoopbackListener.h"

namespace kavo::test {

class CSilentCamera {
 public:
  // host: a 127.0.0.0/8 address; port 0 takes a free one.
  explicit CSilentCamera(std::string host = "127.0.0.1", int port = 0);
  ~CSilentCamera();
  CSilentCamera(const CSilentCamera&) = delete;
  CSilentCamera& operator=(const CSilentCamera&) = delete;

  // Sent on every connection as it is taken (before Start).
  void SetGreeting(std::string bytes) { m_greeting = std::move(bytes); }
  bool Start();
  void Stop();
  int Port() const { return m_port; }
  // The camera's device service address as an ONVIF record holds it.
  std::string DeviceUrl() const;
  // Connections taken so far.
  int Accepted() const { return m_accepted; }

 private:
  void Run();

  std::string m_host;
  int m_port;
  std::string m_greeting;
  LoopbackListener m_listener;
  std::atomic<int> m_accepted{0};
  std::vector<int> m_held;
  std::thread m_thread;
};

}  // namespace kavo::test
