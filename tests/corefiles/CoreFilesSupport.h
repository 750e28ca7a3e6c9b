#pragma once
// Helpers of the configuration-file, logger and thread tests.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kavo::test {

// GBK bytes of a UTF-8 literal (test texts are written in UTF-8).
std::string Gbk(const std::string& utf8);

// Hand-made GBK files as an older version wrote them: Chinese names, plain
// device passwords, an NVR with four channels, nine alarm links, a strategy
// with members and slots, open windows of two users.
std::string DevInfoFixture();
std::string UserInfoFixture();
std::string RecInfoFixture();
std::string RecoverFixture();

// Empties every list and puts every setting back to its initial value.
void ResetDataModel();

// As a first start finds the data folder: the log closed, the data model
// reset, no configuration and no log folder.
void FreshStart();

// "<home>Config/<name>"; the folder is created.
std::string ConfigFile(const std::string& name);

// Receives datagrams on 127.0.0.1 at a port chosen free at run time, on a
// thread of its own so a burst never overflows the socket.
class UdpListener {
 public:
  explicit UdpListener(int port = 0);  // 0: any free port
  ~UdpListener();
  bool ok() const { return m_fd >= 0; }
  int port() const { return m_port; }
  // Waits (bounded, as a safety only) until at least n datagrams arrived.
  std::vector<std::string> WaitFor(size_t n);
  std::vector<std::string> Received();

 private:
  void Loop();
  int m_fd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::vector<std::string> m_datagrams;
  std::thread m_thread;
};

// Opens the log at "<home>test-log/clientlog.txt" with the datagrams going
// to a private listener; closes it on destruction.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::string Text() const;
  std::string path;
  UdpListener sink;
};

}  // namespace kavo::test
