#pragma once
// nvrsim's engine: a simulated recorder on a loopback TCP port, speaking the
// recorder SDK's protocol (sdk/dravik/DravikProtocol.h). One thread serves
// every connection; tests run it in their own process, the nvrsim program
// wraps it for demos. Faults can be injected per command and per transfer.
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/dravik/DravikProtocol.h"
#include "sdk/mirtel/MirtelTls.h"
#include "tools/nvrsim/NvrState.h"

struct NvrSimOptions {
  std::string address = "127.0.0.1";
  int port = 0;  // 0: any free port
  int channels = 4;
  std::string user = "admin", password;
  int rebootDownMs = 1000;   // how long a reboot keeps the recorder away
  std::string cloudId;       // when set: the recorder's cloud id, written to the p2p directory
  std::string p2pDirectory;  // file of "ID host port" lines
  // Folder of the recorder's TLS key (nvrsim.pem, made at first use), so it
  // keeps its certificate across runs; empty: one key for this process.
  std::string keyFolder;
  // A peer that took the recorder's address: it takes any login but cannot
  // prove the password.
  bool impostor = false;
};

// What the recorder does wrong when it answers one command.
struct NvrFault {
  bool refuse = false;      // answer with the refusal flag (a change is not made)
  int delayMs = 0;          // answer late
  bool drop = false;        // never answer
  int copies = 1;           // answer this many times (duplicates, floods)
  bool malformed = false;   // answer text that is not well-formed
  bool children = false;    // wrap the answer in an outer element
  int otherCommand = 0;     // answer under this command instead
  bool disconnect = false;  // close the connection instead of answering
};

// A request as the recorder received it.
struct NvrRequest {
  uint8_t type = 0;
  int command = 0;
  std::string text;
};

class CNvrSim {
 public:
  explicit CNvrSim(NvrSimOptions options);
  ~CNvrSim();
  CNvrSim(const CNvrSim&) = delete;
  CNvrSim& operator=(const CNvrSim&) = delete;

  bool Start(std::string* error);
  void Stop();
  int Port() const { return m_port; }
  // A connection that another server accepted and secured for the recorder
  // (a device that answers device control and the recorder SDK on one
  // port): served from the recorder's HELLO on. The recorder owns fd.
  void Adopt(int fd, std::unique_ptr<mirtel::TlsStream> tls);

  // Faults.
  // By the request's command; a dropped answer to the factory reset goes
  // under its message type (dravik::kRestore).
  void SetFault(int command, const NvrFault& fault);
  void ClearFaults();
  std::map<int, NvrFault> Faults();
  void SetRefuseLogin(bool on);
  // Takes the login and never answers it (the connection stays open): a
  // recorder whose configuration service hangs.
  void SetHangLogin(bool on);
  void SetTransferDelayMs(int ms);     // pause after every transfer chunk
  void SetFailTransfers(bool on);      // the recorder refuses every transfer at its end
  void SetVanishMidTransfer(bool on);  // the connection closes half way
  void SetNeverReturn(bool on);        // a reboot never ends
  void SetRebootDownMs(int ms);

  // Actions.
  void DropConnections();
  void SetChannelOnline(int channel, bool online);  // tells logged-in clients (51)
  void Reboot();

  // State, read and changed between the engine's steps.
  NvrState State();
  void EditState(const std::function<void(NvrState&)>& edit);
  std::vector<NvrRequest> Requests();
  int LoginCount();
  int ConnectionCount();
  bool IsDown();
  // Every byte clients sent inside TLS, for the check that no password travels.
  std::string ReceivedBytes();

 private:
  struct Conn;
  struct Delayed {
    long long at;
    int connId;
    std::string frame;
  };

  void Run();
  void Wake();
  void Accept(long long now);
  void ReadFrom(Conn& c, long long now);
  void HandleFrame(Conn& c, const mirtel::Frame& frame, long long now);
  void HandleLogin(Conn& c, const mirtel::Frame& frame);
  void HandleRequest(Conn& c, const mirtel::Frame& frame, long long now);
  void HandlePut(Conn& c, const mirtel::Frame& frame, long long now);
  void FinishPut(Conn& c);
  void StartGetFile(Conn& c, uint32_t seq);
  void PumpDownload(Conn& c, long long now);
  void Answer(Conn& c, uint32_t seq, int command, bool ok, const std::string& text, long long now);
  void Queue(Conn& c, std::string frame);
  void Secure(Conn& c, long long now);
  void WriteTo(Conn& c);
  bool HoldsDecrypted(const Conn& c, long long now) const;
  void ScheduleReboot(long long now, const std::string& newVersion);
  void GoDown(long long now);
  void CloseConn(Conn& c);
  int PollTimeoutMs(long long now) const;
  void WriteDirectoryEntry();

  NvrSimOptions m_options;
  int m_listenFd = -1, m_wakeFd = -1, m_port = 0;
  mirtel::SslCtxPtr m_tls;

  std::mutex m_mutex;  // everything below, taken by the engine for each step
  NvrState m_state;
  std::map<int, NvrFault> m_faults;
  bool m_refuseLogin = false, m_hangLogin = false, m_failTransfers = false, m_vanish = false, m_neverReturn = false;
  int m_transferDelayMs = 0;
  std::vector<std::unique_ptr<Conn>> m_conns;
  int m_nextConnId = 1;
  std::deque<Delayed> m_delayed;
  std::vector<NvrRequest> m_requests;
  std::string m_received;
  int m_logins = 0;
  long long m_rebootAt = 0;      // when a requested reboot starts (0: none)
  std::string m_pendingVersion;  // installed by that reboot
  long long m_downUntil = 0;     // -1: for ever
  bool m_dropAll = false;

  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};
