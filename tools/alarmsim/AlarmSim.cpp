/*
 * Plays the alarm server over one UDP socket on the loopback address. Start() binds it and
 * launches a thread that passes each datagram to Handle(), which decodes and records it and
 * answers logins and keep-alives. Notifications go out from the caller's thread to the address of
 * the latest login. The mutex guards the configuration, the record and that address; sending
 * happens outside it.
 */
#include "tools/alarmsim/AlarmSim.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
// The server's own reading and writing of little-endian fields.
uint32_t ReadLe32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The caller must make sure that b already has at + bytes bytes, as nothing is appended.
void WriteLe(std::string& b, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Builds a zeroed message with its 16-byte header: tag, size of the rest, header size, type. The
// length must be at least 16, or the subtraction wraps; a length of 160 stores 144.
std::string Message(uint16_t type, size_t length) {
  std::string b(length, '\0');
  b.replace(0, 4, "zarn");
  WriteLe(b, 4, length - 16, 4);
  WriteLe(b, 8, 16, 2);
  WriteLe(b, 10, type, 2);
  return b;
}

// Stops at the first NUL or after 32 bytes, so a completely filled field needs no terminator.
std::string Field32(const uint8_t* p) {
  return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), 32));
}
}  // namespace

CAlarmSim::CAlarmSim(AlarmSimConfig config) : m_config(config) {}

CAlarmSim::~CAlarmSim() { Stop(); }

bool CAlarmSim::Start(int port, std::string* error) {
  m_fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t len = sizeof addr;
  if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // The error text is taken before Stop(), whose close() could change errno.
    if (error) *error = std::string("cannot bind 127.0.0.1: ") + std::strerror(errno);
    Stop();
    return false;
  }
  // Read back from the socket, because port 0 lets the system choose.
  m_port = ntohs(addr.sin_port);
  m_stop = false;
  m_thread = std::thread([this] { Run(); });
  return true;
}

void CAlarmSim::Stop() {
  m_stop = true;
  // The thread must end before the socket closes, since it still polls the descriptor. The wait is
  // normally one 50 ms poll at most.
  if (m_thread.joinable()) m_thread.join();
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

void CAlarmSim::SetConfig(const AlarmSimConfig& config) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_config = config;
}

void CAlarmSim::Run() {
  uint8_t buf[65536];
  while (!m_stop) {
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n > 0) Handle(buf, static_cast<size_t>(n), from);
  }
}

void CAlarmSim::Handle(const uint8_t* data, size_t len, const sockaddr_in& from) {
  AlarmSimDatagram d;
  d.length = len;
  d.raw.assign(reinterpret_cast<const char*>(data), len);
  // Short or untagged datagrams keep type -1 but are still recorded.
  if (len >= 16 && std::memcmp(data, "zarn", 4) == 0) d.type = data[10] | data[11] << 8;
  // 80 bytes are the header plus two 32-byte fields; type 7 adds two 4-byte ids, hence 88.
  if ((d.type == 5 && len >= 80) || (d.type == 7 && len >= 88)) {
    d.user = Field32(data + 16);
    d.password = Field32(data + 48);
  }
  if (d.type == 9 && len >= 24) {
    d.id1 = ReadLe32(data + 16);
    d.id2 = ReadLe32(data + 20);
  }
  if (d.type == 7 && len >= 88) {
    d.id1 = ReadLe32(data + 80);
    d.id2 = ReadLe32(data + 84);
  }
  AlarmSimConfig config;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Recorded before any answer goes out, so a client that has its answer can already be found in
    // Received().
    m_received.push_back(d);
    config = m_config;
    if (d.type == 5) {
      // Any type 5 datagram sets the client, even when the login is then refused.
      m_client = from;
      m_hasClient = true;
    }
  }
  if (d.type == 5) {
    std::string answer = Message(6, std::max<size_t>(config.loginAnswerLength, 16));
    if (answer.size() >= 32) {
      WriteLe(answer, 16, config.refuseLogin ? 1 : 0, 4);
      WriteLe(answer, 24, config.id1, 4);
      WriteLe(answer, 28, config.id2, 4);
    }
    Reply(answer, from);
  } else if (d.type == 9 && config.answerKeepAlives) {
    Reply(Message(10, 16), from);
  }
}

void CAlarmSim::Reply(const std::string& bytes, const sockaddr_in& to) {
  sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

bool CAlarmSim::SendNotify(uint64_t devId, int32_t type, const std::string& text, size_t length) {
  std::string b = Message(2, std::max<size_t>(length, 16));
  if (b.size() >= 28) {
    WriteLe(b, 16, devId, 8);
    WriteLe(b, 24, static_cast<uint32_t>(type), 4);
    // Keeps the last byte NUL: at the default 1232 bytes, up to 1203 bytes of text fit from offset
    // 28. The size check stops the subtraction from wrapping at exactly 28.
    if (b.size() > 28) b.replace(28, std::min(text.size(), b.size() - 29), text.substr(0, b.size() - 29));
  }
  return SendRaw(b);
}

// True means that a client is known, not that the datagram arrived.
bool CAlarmSim::SendRaw(const std::string& bytes) {
  sockaddr_in to;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_hasClient) return false;
    to = m_client;
  }
  Reply(bytes, to);
  return true;
}

std::vector<AlarmSimDatagram> CAlarmSim::Received() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_received;
}

int CAlarmSim::Count(int type) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<int>(std::count_if(m_received.begin(), m_received.end(),
                                        [type](const AlarmSimDatagram& d) { return d.type == type; }));
}

void CAlarmSim::ClearReceived() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_received.clear();
}

int CAlarmSim::LastClientPort() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_hasClient ? ntohs(m_client.sin_port) : 0;
}
