#pragma once
// alarmsim's engine: a simulated alarm server of the cloud platform on
// 127.0.0.1 (UDP). It decodes the client's datagrams with its own reader,
// accepts or refuses logins, answers keep-alives and sends device
// notifications to the client that logged in last. Everything received is
// kept decoded, so tests can check what the client sent.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>

struct AlarmSimDatagram {
  int type = -1;
  size_t length = 0;
  std::string user, password;  // login and logout: the 32-byte fields up to their first NUL
  uint32_t id1 = 0, id2 = 0;   // keep-alive and logout
  std::string raw;
};

struct AlarmSimConfig {
  bool refuseLogin = false;
  bool answerKeepAlives = true;
  size_t loginAnswerLength = 160;  // 159 makes the client ignore it
  uint32_t id1 = 0x1001, id2 = 0x2002;
};

class CAlarmSim {
 public:
  explicit CAlarmSim(AlarmSimConfig config = {});
  ~CAlarmSim();
  CAlarmSim(const CAlarmSim&) = delete;
  CAlarmSim& operator=(const CAlarmSim&) = delete;

  // Binds 127.0.0.1:port (0 picks a free one) and serves.
  bool Start(int port, std::string* error);
  void Stop();
  int Port() const { return m_port; }
  void SetConfig(const AlarmSimConfig& config);

  // A device notification (device id, notification type, text) to the
  // last client; false before any client logged in.
  bool SendNotify(uint64_t devId, int32_t type, const std::string& text, size_t length = 1232);
  bool SendRaw(const std::string& bytes);

  std::vector<AlarmSimDatagram> Received() const;
  int Count(int type) const;
  void ClearReceived();
  // The port the last client logged in from (0 before any login).
  int LastClientPort() const;

 private:
  void Run();
  void Handle(const uint8_t* data, size_t len, const sockaddr_in& from);
  void Reply(const std::string& bytes, const sockaddr_in& to);

  mutable std::mutex m_mutex;
  AlarmSimConfig m_config;
  std::vector<AlarmSimDatagram> m_received;
  sockaddr_in m_client{};
  bool m_hasClient = false;
  int m_fd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};
