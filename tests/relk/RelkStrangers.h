#pragma once
// Hostile links for the relay SDK's server: raw TCP links from a chosen
// loopback address (all of 127.0.0.0/8 reaches this host, so each address
// stands for another computer) that never log in but ping as a live peer
// does, to hold places they have no right to.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/relk/RelkLink.h"
#include "sdk/relk/RelkWire.h"

namespace relk_test {

inline int RawConnectFrom(int port, const char* source) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source, &from.sin_addr);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// `count` links that ping every 50 ms and never log in. Each slot
// remembers when the server first closed its link; with `reconnect` a
// closed link is opened again at once, as a stranger that wants to keep
// its places does.
class Strangers {
 public:
  Strangers(int port, const char* source, int count, bool reconnect = false)
      : m_port(port), m_source(source), m_reconnect(reconnect) {
    for (int i = 0; i < count; ++i) {
      m_slots.push_back({RawConnectFrom(port, source), kavo::relk::SteadyMs(), -1});
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // in order of arrival
    }
    m_start = kavo::relk::SteadyMs();
    m_pinger = std::thread([this] { Run(); });
  }
  ~Strangers() {
    m_stop = true;
    m_pinger.join();
    for (const Slot& s : m_slots)
      if (s.fd >= 0) ::close(s.fd);
  }
  // Links the server keeps open now.
  int Open() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(std::count_if(m_slots.begin(), m_slots.end(), [](const Slot& s) { return s.fd >= 0; }));
  }
  // When the server first closed slot i's link, in ms after the start; -1 while never.
  int64_t ClosedAt(size_t i) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_slots[i].firstClosed;
  }
  // Links the server has closed, and the longest any of them stayed (ms).
  int Closes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closes;
  }
  int64_t LongestLife() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_longest;
  }
  size_t Count() const { return m_slots.size(); }

 private:
  struct Slot {
    int fd;
    int64_t opened;
    int64_t firstClosed;
  };
  void Run() {
    const std::string ping = kavo::relk::EncodeFrame(kavo::relk::kPing, 0, nullptr, 0);
    char buffer[4096];
    while (!m_stop) {
      for (Slot& s : m_slots) {
        if (s.fd < 0) continue;
        ::send(s.fd, ping.data(), ping.size(), MSG_NOSIGNAL);
        pollfd pfd{s.fd, POLLIN, 0};
        bool closed = false;
        while (!closed && ::poll(&pfd, 1, 0) == 1) closed = ::recv(s.fd, buffer, sizeof buffer, 0) <= 0;
        if (!closed) continue;
        const int64_t now = kavo::relk::SteadyMs();
        std::lock_guard<std::mutex> lock(m_mutex);
        ::close(s.fd);
        if (s.firstClosed < 0) s.firstClosed = now - m_start;
        ++m_closes;
        m_longest = std::max(m_longest, now - s.opened);
        s.fd = m_reconnect ? RawConnectFrom(m_port, m_source.c_str()) : -1;
        s.opened = now;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  const int m_port;
  const std::string m_source;
  const bool m_reconnect;
  mutable std::mutex m_mutex;  // the slots' fields the test reads
  std::vector<Slot> m_slots;
  int64_t m_start = 0;
  int m_closes = 0;
  int64_t m_longest = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_pinger;
};

}  // namespace relk_test
