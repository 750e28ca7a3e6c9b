#pragma once
// One device-control id: its connection to the device, the login, the
// reconnect and back-off rules, time sync and the running transfers. Owned
// and driven by CMirtelCtrl's network thread under its lock; it never calls
// the sink itself but appends what happened to an event list.
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include <memory>

#include "core/SecretMemory.h"
#include "sdk/mirtel/FrameRateGate.h"
#include "sdk/mirtel/MirtelProtocol.h"
#include "sdk/mirtel/MirtelTls.h"
#include "sdk/mirtel/TalkVoice.h"

struct MirtelOptions {
  int reconnectMs = 5000;        // wait between connect attempts
  int refusedBackoffMs = 30000;  // first wait after refused credentials, doubling
  int refusedBackoffMaxMs = 300000;
  int keepAliveMs = 10000;                // PING after this long without sending
  int deadPeerMs = 30000;                 // drop the connection after this long without hearing
  int loginTimeoutMs = 10000;             // connect, TLS and login
  int channelCountMinIntervalMs = 10000;  // a changed channel count passes at most this often
  // A device's link is read at most this fast; frames beyond are dropped.
  int maxFramesPerSecond = 2000;
  size_t maxReadBytesPerSecond = 16 << 20;
  std::string pinFile;   // pinned device certificates; empty: Config/DevicePins.txt
  std::string registry;  // "host:port" of the serial registry; empty: KAVO_MIRTEL_REGISTRY or 127.0.0.1:8090
  kavo::TalkSourceFactory voiceSource;  // the operator's voice of a broadcast; null: a broadcast is silent
};

struct MirtelEvent {
  enum Kind { kStatus, kPtz, kAux, kAlarm, kMediaData, kMediaParam, kReplayStatus, kDownloadProgress };
  Kind kind = kStatus;
  long id = 0;
  long a = 0;        // status type, code word, media type, replay status, progress
  long b = 0;        // replay value
  std::string text;  // text or data
  std::string info;  // frame information of media data
};

class CMirtelSession {
 public:
  using Clock = std::chrono::steady_clock;

  // tls and pins belong to the component and outlive the session.
  CMirtelSession(long id, std::string address, long port, std::string user, kavo::SecretString password,
                 bool byRegistry, const MirtelOptions& options, SSL_CTX* tls, mirtel::PinStore* pins);
  ~CMirtelSession();
  CMirtelSession(const CMirtelSession&) = delete;
  CMirtelSession& operator=(const CMirtelSession&) = delete;

  long Id() const { return m_id; }
  int Fd() const { return m_fd; }
  short PollEvents() const;
  Clock::time_point NextDeadline() const;

  // Network thread.
  void OnPoll(short revents, Clock::time_point now, std::vector<MirtelEvent>& out);
  void OnTimer(Clock::time_point now, std::vector<MirtelEvent>& out);

  // Commands; MIRTEL_E_OFFLINE unless logged in.
  bool Online() const { return m_state == kOnline; }
  long Send(const std::string& frame);
  uint32_t NextSeq() { return ++m_seq; }
  void SetTimeSync(bool enable, long maxDiff, long interval, Clock::time_point now);
  int PlayerMode() const { return m_playerMode; }
  bool Replaying() const { return m_replaying; }
  void SetReplaying(bool on) { m_replaying = on; }
  bool Downloading() const { return m_download.active; }

  long StartUpload(long kind, const std::string& localPath);
  long UploadProgress() const { return m_upload.progress; }
  long StartDownload(bool byTime, long channel, const std::string& request, const std::string& localPath);
  long DownloadProgress() const { return m_download.progress; }
  long StopDownload(bool byTime);

  // Ends the connection without reports (DeleteDevice, Close).
  void Shutdown();

 private:
  enum State { kIdle, kConnecting, kTlsHandshake, kAwaitHello, kAwaitLogin, kOnline };

  struct Upload {
    bool active = false;
    FILE* file = nullptr;
    int64_t size = 0, sent = 0;
    bool ended = false;
    long progress = -2;
  };
  struct Download {
    bool active = false;
    bool byTime = false;
    long channel = 0;
    FILE* file = nullptr;
    std::string path, tmpPath;  // UTF-8
    int64_t size = 0, received = 0;
    long progress = -2;
    long reported = -1;
  };

  void StartConnect(Clock::time_point now, std::vector<MirtelEvent>& out);
  bool NeedsRegistry() const;
  std::string RegistryAddress() const;
  void Connect(const std::string& host, int port, Clock::time_point now, std::vector<MirtelEvent>& out);
  void FinishConnect(Clock::time_point now, std::vector<MirtelEvent>& out);
  void ContinueHandshake(Clock::time_point now, std::vector<MirtelEvent>& out);
  bool CertificateTrusted();
  std::string PinKey() const;
  void Queue(const std::string& frame);
  void ReadSome(Clock::time_point now, std::vector<MirtelEvent>& out);
  void WriteSome(Clock::time_point now, std::vector<MirtelEvent>& out);
  void HandleFrame(const mirtel::Frame& frame, Clock::time_point now, std::vector<MirtelEvent>& out);
  void HandleLoginFrame(const mirtel::Frame& frame, Clock::time_point now, std::vector<MirtelEvent>& out);
  void HandleOnlineFrame(const mirtel::Frame& frame, Clock::time_point now, std::vector<MirtelEvent>& out);
  void HandleStatus(const mirtel::Status& status, Clock::time_point now, std::vector<MirtelEvent>& out);
  void PassChannelCount(const std::string& text, Clock::time_point now, std::vector<MirtelEvent>& out);
  void HandleTime(const mirtel::Frame& frame);
  void HandleUploadResult(const mirtel::Frame& frame, std::vector<MirtelEvent>& out);
  void HandleDownloadFrame(const mirtel::Frame& frame, std::vector<MirtelEvent>& out);
  void ReportDownload(std::vector<MirtelEvent>& out);
  void FinishDownload(bool ok, std::vector<MirtelEvent>& out);
  void FailUpload(std::vector<MirtelEvent>& out);
  void PumpUpload();
  // The reason is copied first: it may be the text of the connection this closes.
  void Drop(const char* reason, Clock::time_point now, std::vector<MirtelEvent>& out);
  void LoginRefused(const char* why, Clock::time_point now, std::vector<MirtelEvent>& out);
  void CloseSocket();
  void ReportFlood(Clock::time_point now, bool closing);
  void Emit(std::vector<MirtelEvent>& out, MirtelEvent::Kind kind, long a, std::string text = {});

  const long m_id;
  std::string m_address;
  int m_port;
  const std::string m_user;
  const kavo::SecretString m_password;  // kept for reconnecting, out of core dumps
  const bool m_byRegistry;
  const MirtelOptions m_options;

  SSL_CTX* const m_tlsCtx;
  mirtel::PinStore* const m_pins;

  State m_state = kIdle;
  struct RegistryAnswer {
    bool found = false;
    std::string host;
    int port = 0;
  };
  std::future<RegistryAnswer> m_resolving;  // the registry's answer on its way
  int m_fd = -1;
  std::unique_ptr<mirtel::TlsStream> m_tls;
  std::string m_binding;      // of the current TLS session
  std::string m_clientNonce;  // the device proves the password over it
  mirtel::FrameParser m_parser{mirtel::kControlMagic};
  std::string m_tx;
  bool m_moreToRead = false;  // the read budget of a turn ran out
  mirtel::CFrameRateGate m_rate{m_options.maxFramesPerSecond, m_options.maxReadBytesPerSecond};
  bool m_stalled = false;  // a command found the send buffer full
  bool m_pongQueued = false, m_timeSetQueued = false, m_timeAsked = false;
  long m_droppedStatuses = 0;
  // The channel count passes when it changes, at most once a window.
  bool m_countPassed = false;
  std::string m_lastCount, m_heldCount;
  bool m_countHeld = false;
  Clock::time_point m_countWindowEnd;
  uint32_t m_seq = 0;
  Clock::time_point m_nextAttempt, m_loginDeadline, m_lastRx, m_lastTx;
  bool m_everOnline = false;
  bool m_downReported = false;
  bool m_refusedReported = false;
  int m_refusedBackoffMs = 0;

  bool m_syncEnable = false;
  long m_syncMaxDiff = 0, m_syncInterval = 0;
  Clock::time_point m_nextSync;

  int m_playerMode = 0;
  bool m_replaying = false;
  Upload m_upload;
  Download m_download;
};
