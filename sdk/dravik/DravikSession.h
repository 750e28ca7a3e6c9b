#pragma once
// One login to a recorder: the connection, its own I/O thread (reading,
// writing, keep-alive, file transfers, reconnecting), and what the recorder
// told at login. Events go to the dispatcher, never to a callback directly,
// and never while the session's lock is held.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>

#include "core/SecretMemory.h"
#include "sdk/dravik/DravikDirectory.h"
#include "sdk/dravik/DravikProtocol.h"
#include "sdk/mirtel/MirtelTls.h"

class CDravikDispatcher;

struct DravikOptions {
  int loginTimeoutMs = 3000;    // connect, hello and login
  int reconnectMs = 2000;       // wait between reconnect attempts
  int keepAliveMs = 5000;       // KEEPALIVE after this long without sending
  int deadPeerMs = 15000;       // drop the connection after this long without hearing
  int restoreTimeoutMs = 5000;  // factory reset answer
  std::string pinFile;          // pinned recorder certificates; empty: Config/DevicePins.txt
};

class CDravikSession {
 public:
  using Post = std::function<void(int handle, int type, std::string data)>;

  // tls belongs to the SDK and outlives the session.
  CDravikSession(int handle, std::string address, int port, std::string user, kavo::SecretString password,
                 const DravikOptions& options, SSL_CTX* tls, std::shared_ptr<mirtel::PinStore> pins,
                 CDravikDispatcher& dispatcher, const std::atomic<bool>& autoReconnect);
  ~CDravikSession();
  CDravikSession(const CDravikSession&) = delete;
  CDravikSession& operator=(const CDravikSession&) = delete;

  // Caller's thread: connects and logs in within the login time-out; on
  // success the I/O thread starts. A DRAVIK_E_* code on failure.
  int Open();
  // Says goodbye, stops the thread and closes; reports nothing.
  void Close();

  int Handle() const { return m_handle; }
  // Posts 4, 50 and 51 when logged in (status callback registration).
  void Replay(const Post& post);

  int SendRequest(uint8_t type, int command, const std::string& text);
  int Restore();
  int Reboot();
  int StartUpload(int kind, const std::string& path);
  int StartDownload(const std::string& path);
  int UpgradeProgress() const { return m_upgradeProgress.load(); }

 private:
  struct Transfer {
    enum Kind { kNone, kUpload, kDownload } kind = kNone;
    int fileKind = 0;
    FILE* file = nullptr;
    std::string path, tmpPath;
    int64_t size = 0, done = 0;
    bool begun = false;  // download: FILE_BEGIN seen; upload: PUT_END queued
    uint32_t seq = 0;
  };

  int Handshake(int abortFd);
  int ConnectTo(const DravikTarget& target, int abortFd, long long deadlineMs);
  int SecureChannel(int abortFd, long long deadlineMs);
  int LogIn(const DravikTarget& target, int abortFd, long long deadlineMs);
  bool WaitTls(int abortFd, long long deadlineMs);
  bool ReadFrame(mirtel::Frame& frame, int abortFd, long long deadlineMs);
  bool WriteAll(const std::string& bytes, int abortFd, long long deadlineMs);
  bool ReadAvailable();  // false when the stream broke (reported)
  void WriteQueued();
  void AwaitAnswer(uint32_t seq);  // session lock held
  bool TakeAwaited(uint32_t seq);
  std::string PinKey() const;  // the recorder's line in the pin file
  void Run();
  bool ServeConnection();  // false when asked to stop
  bool ParseBuffered();    // false when the stream broke (reported)
  // Hands what the TLS session gave to the parser and wipes the buffer it
  // was read into (a stack buffer the next call would leave as it was).
  void FeedWiped(char* bytes, size_t size);
  void Reconnect();
  bool Pump(long long now);
  void HandleFrame(const mirtel::Frame& frame);
  void HandleDownload(const mirtel::Frame& frame);
  void HandleUpload(const mirtel::Frame& frame);
  void FinishTransfer(bool ok);  // session lock not held
  void Lost(const char* why);
  void Wake();
  void CloseSocket();
  void PostStatus(int type, std::string data = {});
  bool Stopping() const { return m_stop.load(); }

  const int m_handle;
  const std::string m_address;
  const int m_port;
  const std::string m_user;
  const kavo::SecretString m_password;  // kept for reconnecting, out of core dumps
  const DravikOptions m_options;
  CDravikDispatcher& m_dispatcher;
  const std::atomic<bool>& m_autoReconnect;

  SSL_CTX* const m_tlsCtx;
  const std::shared_ptr<mirtel::PinStore> m_pins;

  int m_fd = -1;  // I/O thread (Open before it starts)
  int m_wakeFd = -1;
  std::unique_ptr<mirtel::TlsStream> m_tls;  // over m_fd
  mirtel::FrameParser m_parser{dravik::kMagic};
  long long m_lastRx = 0, m_lastTx = 0;

  mutable std::mutex m_mutex;  // everything below
  std::condition_variable m_changed;
  bool m_online = false;
  int m_channels = 0;
  std::string m_onlineMap;
  std::string m_tx;
  uint32_t m_seq = 0;
  // Seqs of the requests sent on this connection whose answers may come
  // (the latest ones; a recorder may answer a request more than once).
  std::deque<uint32_t> m_awaitedOrder;
  std::unordered_set<uint32_t> m_awaited;
  Transfer m_transfer;
  uint32_t m_restoreSeq = 0;
  int m_restoreResult = 1;
  bool m_restoreDone = false;

  std::atomic<int> m_upgradeProgress{-1};
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};
