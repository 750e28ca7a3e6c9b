#pragma once
// The real LAN search: one UDP socket and one thread. While a search runs
// it broadcasts SEARCH every second within the network scope and keeps every
// answer (FindraProtocol.h); network changes and factory restores are sent
// the same way and wait for the device's result.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>

#include "core/DeviceBlocks.h"
#include "sdk/findra/FindraProtocol.h"
#include "sdk/findra/IFindraCtrl.h"
#include "sdk/mirtel/MirtelTls.h"

struct FindraOptions {
  int port = 0;  // 0: KAVO_FINDRA_PORT, else 9610
  int searchIntervalMs = 1000;
  int replyTimeoutMs = 500;  // per try
  int tries = 3;
};

class CFindraCtrl : public IFindraCtrl {
 public:
  explicit CFindraCtrl(FindraOptions options = {});
  ~CFindraCtrl() override;

  long StartSearch() override;
  long StopSearch() override;
  long GetDevCount() override;
  long GetDevInfo(long index, void* block, long size) override;
  long SetDevNetInfo(long index, const void* block, long size) override;
  std::string GetLocalNetParam(long kind) override;
  std::string GetAutoIpAddr() override;
  long RestoreDev(long index, const void* block, long size) override;

 private:
  struct Result {
    _FINDRA_DEV_INFO block;
    std::string nonce;
    bool factoryLogin;
  };
  using Clock = std::chrono::steady_clock;

  void Wake();
  void Run();
  void Receive();
  void Merge(const findra::Answer& answer);
  // Whether a datagram from this sender may be looked at, and an answer believed.
  bool SenderAllowed(const sockaddr_in& from);
  bool AnswerFromItsAddress(const findra::Answer& answer, const sockaddr_in& from);
  bool AnswerWellFormed(const findra::Answer& answer, const sockaddr_in& from);
  void Distrust(const char* why, const sockaddr_in& from);
  long Request(uint8_t type, long index, const void* block, long size);
  long ExchangeInTls(findra::DeviceRequest& req, const std::string& password, const Result& target,
                     findra::DeviceResult& result, std::unique_lock<std::mutex>& lock);
  bool DeviceTrusted(const findra::DeviceRequest& req, const mirtel::TlsStream& tls);
  static std::string PinKey(const findra::DeviceRequest& req);
  bool Broadcast(const std::string& datagram);
  bool SendTo(const std::string& target, const std::string& datagram);

  const FindraOptions m_options;
  int m_port = 0;
  int m_fd = -1;
  int m_wakeFd = -1;
  std::mutex m_mutex;
  std::condition_variable m_replied;
  std::vector<Result> m_results;
  // A TLS session waiting for the device's next flight: who must send it,
  // from where.
  struct Pending {
    std::string serial, mac;
    uint32_t from;  // the device's address, network order
    bool done = false;
    std::string bytes;
  };
  std::map<std::string, Pending> m_pending;  // by session
  mirtel::SslCtxPtr m_tls;
  findra::SenderRateLimit m_senderLimit{kDatagramsPerSenderSecond};
  long m_distrusted = 0;
  static constexpr int kDatagramsPerSenderSecond = 32;
  static constexpr size_t kMaxResults = 4096;
  uint32_t m_seq = 0;
  bool m_searching = false;
  Clock::time_point m_nextSearch;
  bool m_stop = false;
  std::thread m_thread;
};
