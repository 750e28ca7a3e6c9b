#pragma once
// One simulated device: its settings (and the factory ones a restore brings
// back), its control listener and LAN search socket on its own loopback
// address, its connections, presets, clock, recordings and alarms.
#include <netinet/in.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sdk/findra/FindraProtocol.h"
#include "sdk/mirtel/MirtelProtocol.h"
#include "tools/devsim/DevSimConfig.h"
#include "tools/devsim/SimConnection.h"
#include "tools/devsim/SimDecoder.h"
#include "tools/devsim/SimJournal.h"
#include "tools/devsim/SimPtz.h"
#include "tools/devsim/SimRecorder.h"
#include "tools/nvrsim/NvrSim.h"

class CSimDevice {
 public:
  using Clock = std::chrono::steady_clock;

  // tls: the server side of the control connections, owned by the engine.
  CSimDevice(SimDeviceConfig config, CSimJournal& journal, std::string* wireTap, SSL_CTX* tls);
  ~CSimDevice();
  CSimDevice(const CSimDevice&) = delete;
  CSimDevice& operator=(const CSimDevice&) = delete;

  const std::string& Name() const { return m_cfg.name; }
  const SimDeviceConfig& Config() const { return m_cfg; }
  int ControlPort() const { return m_controlPort; }
  int LoginAttempts() const { return m_loginAttempts; }
  bool Powered() const { return m_powered; }

  // Sockets: the control listener and, for the LAN search, a socket on the
  // device's address and the search port. A device whose address is not a
  // loopback address is not reachable (it still answers searches).
  bool Bind(int searchPort, std::string* error);
  void Unbind();
  int ListenFd() const { return m_listenFd; }
  // The live stream listener on the video port (live devices only).
  int VideoListenFd() const { return m_videoFd; }
  int VideoPort() const { return m_videoPort; }
  // Talk audio a client sent on a live stream connection (the last 1 MB).
  void TalkAudioReceived(const std::string& bytes);
  const std::string& TalkAudio() const { return m_talkAudio; }
  int SearchFd() const { return m_searchFd; }
  // Where the device's search answers leave from (its address); -1 when unreachable.
  int AnswerFd() const { return m_answerFd; }
  // Whether this sender may have one more answer now.
  bool AnswerAllowed(const sockaddr_in& to, uint8_t type);
  std::vector<std::unique_ptr<CSimConnection>>& Connections() { return m_conns; }
  void Accept(Clock::time_point now, int listenFd = -1);
  void Reap();
  // A control connection whose client asked for the recorder SDK: the
  // device's recorder serves it from here on. False for a device that is no
  // such recorder (the connection stays device control).
  bool AdoptRecorderSession(int fd, std::unique_ptr<mirtel::TlsStream>& tls);

  void SetPowered(bool on, int searchPort);
  void DropConnections();
  void OnTimer(Clock::time_point now, int searchPort);
  Clock::time_point NextDeadline() const;

  // Control protocol, called by the connections.
  void Journal(const std::string& what);
  void Tap(const char* data, size_t n);
  // The proof a client gives is checked against the one expected of it.
  bool CheckLogin(const std::string& user, const std::string& expected, const std::string& proof);
  // The password the device proves it knows: none for an impostor.
  std::string ProvedPassword() const { return m_cfg.impostor ? std::string() : m_cfg.password; }
  void OnLoggedIn(CSimConnection& conn);
  mirtel::AuxReply HandleAux(const mirtel::AuxRequest& req, Clock::time_point now);
  // The reply text of a PTZ command, or false when the command has none.
  bool HandlePtz(const std::string& text, std::string& reply);
  int64_t DeviceClock() const;
  void SetDeviceClock(int64_t seconds);
  // The maintenance page's clock request (1005); false when malformed.
  bool SetClockFromRequest(const std::string& body);
  // Content of a file the device offers for download; false when there is none.
  bool FileContent(const std::string& path, std::string& content) const;
  std::string RecordingBetween(const std::string& start, const std::string& end) const;
  // The recorder's frames of a file; null without a record folder.
  std::shared_ptr<const std::vector<SimFrame>> ReplayFrames(const std::string& path) const;
  void UploadDone(int kind, const std::string& name, Clock::time_point now);

  // Device-wide events.
  void RaiseAlarm(int type, int channel, const std::string& text);
  void SetChannelState(int channel, bool online);
  // A status frame as the device would send it (tests of lying devices).
  void SendStatus(int type, const std::string& text);

  // LAN search: the datagram to answer with, or empty for none.
  std::string OnSearchDatagram(const mirtel::Frame& frame);
  // After the answer left: moves to a changed address.
  void AfterReply(int searchPort);
  findra::Answer SearchAnswer() const;
  // What a decoder was last told to play (empty for other kinds).
  std::vector<SimPlayScheme> DecoderPlayList() const;

 private:
  void PushAll(const std::string& frame);
  std::string DoDeviceRequest(const findra::DeviceRequest& req, uint32_t seq, const std::string& binding);
  std::string OnTunnel(const findra::Tunnel& tunnel);
  bool ApplyNetSettings(const _FINDRA_DEV_INFO& block);
  std::string SystemInfoText() const;
  std::string StorageInfoText() const;
  // A format empties the card; false for a disk the device does not have.
  bool FormatStorage(const std::string& disk);
  bool HasStorage(const std::string& disk) const;
  std::string FileListText(const std::string& request) const;
  std::string DayMapText(const std::string& request) const;
  void Reboot(Clock::time_point now);
  bool BindVideo(sockaddr_in sa, std::string* error);
  int HandleDecoder(const mirtel::AuxRequest& req);

  SimDeviceConfig m_cfg;
  const SimDeviceConfig m_factory;
  CSimJournal& m_journal;
  std::string* m_wireTap;
  SSL_CTX* m_tls;
  int m_listenFd = -1;
  int m_searchFd = -1;
  int m_ownAnswerFd = -1;
  int m_answerFd = -1;
  findra::SenderRateLimit m_answerLimit{findra::kAnswersPerSecond};
  findra::SenderRateLimit m_tunnelLimit{2 * findra::kAnswersPerSecond};
  int m_controlPort = 0;
  int m_videoFd = -1;
  int m_videoPort = 0;
  std::string m_talkAudio;
  bool m_powered = true;
  std::vector<std::unique_ptr<CSimConnection>> m_conns;
  std::string m_nonce, m_previousNonce;  // LAN search challenge
  // TLS sessions of network changes, by session name; the oldest goes first.
  std::map<std::string, std::unique_ptr<mirtel::TlsStream>> m_lanTls;
  std::vector<std::string> m_lanTlsOrder;
  CSimPtz m_ptz;
  std::unique_ptr<CSimRecorder> m_recorder;  // with a record folder
  std::unique_ptr<CNvrSim> m_recorderSdk;    // a recorder of HaldenConfig's family
  std::unique_ptr<CSimDecoder> m_decoder;    // decoders only
  int64_t m_clockOffset = 0;
  int m_loginAttempts = 0;
  bool m_rebindPending = false;
  // Started on loopback: a network change to another address takes the
  // device off the test's reach rather than onto the host's LAN.
  bool m_loopbackOnly = true;
  Clock::time_point m_nextAlarm;
  Clock::time_point m_powerOffAt = Clock::time_point::max();
  Clock::time_point m_powerOnAt = Clock::time_point::max();
  // The storage the device reports, in MB.
  struct SimStorage {
    std::string name;
    bool mounted;
    int total, used;
  };
  std::vector<SimStorage> m_storage = {{"sd1", true, 30436, 1200}, {"sd2", false, 0, 0}, {"usb", true, 7600, 7000}};
};
