#pragma once
// One control connection to a simulated device: the login handshake, the
// keep-alive, and what streams over it (talk-back audio, playback frames,
// file transfers). Device-wide matters go to its CSimDevice.
#include <chrono>
#include <memory>
#include <string>

#include "sdk/mirtel/MirtelProtocol.h"
#include "sdk/mirtel/MirtelTls.h"
#include "tools/devsim/SimLiveStream.h"
#include "tools/devsim/SimRecorder.h"

class CSimDevice;

class CSimConnection {
 public:
  using Clock = std::chrono::steady_clock;

  CSimConnection(CSimDevice& device, int fd, SSL_CTX* tls, Clock::time_point now);
  ~CSimConnection();
  CSimConnection(const CSimConnection&) = delete;
  CSimConnection& operator=(const CSimConnection&) = delete;

  int Fd() const { return m_fd; }
  bool Closed() const { return m_fd < 0; }
  bool Online() const { return m_online; }
  // Online with a device that floods pings.
  bool Flooding() const;
  // The channel states of a flooding recorder: channel 1 flips each time.
  std::string NextFloodedStates();
  short PollEvents() const;
  Clock::time_point NextDeadline() const;
  void OnPoll(short revents, Clock::time_point now);
  void OnTimer(Clock::time_point now);

  // Queues a frame when logged in.
  void Push(const std::string& frame);
  void Close();

 private:
  struct Replay {
    bool active = false;
    int channel = -1;  // -1 file playback
    int framesLeft = 0;
    uint16_t number = 0;
    uint64_t stampMs = 0;
    Clock::time_point next;
    std::shared_ptr<const std::vector<SimFrame>> frames;  // a recorder's file
    size_t frame = 0;
    uint64_t baseMs = 0;  // stamp of the file's first frame
  };
  struct Upload {
    bool active = false;
    int kind = 0;
    std::string name;
    int64_t size = 0, received = 0;
  };

  void Read(Clock::time_point now);
  void Handshake(Clock::time_point now);
  void Write();
  void Queue(const std::string& frame);
  void Handle(const mirtel::Frame& frame, Clock::time_point now);
  void HandleLogin(const mirtel::Frame& frame);
  void HandleTalk(const mirtel::Frame& frame, Clock::time_point now);
  void StartReplay(int channel, const std::string& start, Clock::time_point now, const std::string& path = "");
  void HandleReplayControl(const mirtel::Frame& frame);
  void SendReplayFrame(Clock::time_point now);
  void SendTalkPacket(Clock::time_point now);
  void HandleUpload(const mirtel::Frame& frame);
  void HandleDownload(const mirtel::Frame& frame);
  void PumpDownload();

  CSimDevice& m_device;
  int m_fd;
  std::unique_ptr<mirtel::TlsStream> m_tls;
  bool m_secured = false;  // TLS handshake done
  std::string m_binding;
  std::string m_nonce;
  bool m_pongQueued = false;
  bool m_online = false;
  unsigned long m_floodedStates = 0;
  bool m_closeAfterFlush = false;
  mirtel::FrameParser m_parser{mirtel::kControlMagic};
  std::string m_tx;
  Clock::time_point m_lastRx, m_lastTx;

  bool m_talking = false;
  Clock::time_point m_nextTalk;
  uint32_t m_talkPhase = 0;
  uint32_t m_talkSequence = 0;
  Replay m_replay;
  Upload m_upload;
  std::string m_download;  // bytes still to send
  size_t m_downloadPos = 0;
  Clock::time_point m_downloadNext;  // when a paced download sends again
  CSimLiveStream m_live{m_device, [this](const std::string& frame) { Queue(frame); }};
};
