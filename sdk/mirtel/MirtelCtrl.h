#pragma once
// The real device-control component: one network thread polls every
// device's connection (MirtelProtocol.h) and delivers events to the sink.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "sdk/mirtel/IMirtelCtrl.h"
#include "sdk/mirtel/MirtelSession.h"

class CMirtelCtrl : public IMirtelCtrl {
 public:
  explicit CMirtelCtrl(MirtelOptions options = {});
  ~CMirtelCtrl() override;

  void Advise(_IMirtelCtrlEvents* sink) override;
  void Unadvise() override;

  long AddDevice(const char* address, long port, const char* user, const char* password) override;
  long AddDeviceNat(const char* address, unsigned short port, const char* user, const char* password) override;
  long DeleteDevice(long id) override;
  long Close() override;

  long SendSystemMsg(long id, const char* msgType, long code, long flag, const char* body) override;
  long SendPtzCmd(long id, const char* command) override;
  long SetTimeSync(long id, long enable, long maxDiff, long interval) override;
  long RequestIFrame(long id, long stream) override;

  long SetTalk(long id, long on) override;
  long StartBroadcast(long codec, long sampleRate, long bitsPerSample, long channels) override;
  long AddBroadcastDevice(long id) override;
  long StopBroadcast() override;

  long QueryReplayReady(long id) override;
  long QueryPlayerMode(long id) override;
  long ReplayFile(long id, const char* remotePath) override;
  long ReplayControl(long id, long code, long value) override;
  long NvrReplayStart(long id, long channel, const char* startTime) override;
  long NvrReplayControl(long id, long channel, long code, long value, const char* time) override;

  long UploadFile(long id, long kind, const char* localPath) override;
  long DownloadFile(long id, long kind, const char* remotePath, const char* localPath) override;
  long GetDownloadProgress(long id) override;
  long GetUploadProgress(long id) override;
  long StopDownload(long id) override;
  long DownloadByTime(long id, long channel, const char* start, const char* end, const char* localPath) override;
  long StopDownloadByTime(long id, long channel) override;

 private:
  long Register(const char* address, long port, const char* user, const char* password, bool byRegistry);
  // Runs fn on the id's session under the lock and wakes the network thread;
  // `missing` when there is no such session.
  template <class Fn>
  long WithSession(long id, Fn fn, long missing = MIRTEL_E_UNKNOWN_ID);
  void Wake();
  void Run();
  int PollTimeoutMs(CMirtelSession::Clock::time_point now) const;
  void Deliver(std::vector<MirtelEvent>& events);
  void SendBroadcastVoice(CMirtelSession::Clock::time_point now);
  static void Dispatch(_IMirtelCtrlEvents* sink, const MirtelEvent& ev);

  const MirtelOptions m_options;
  mirtel::SslCtxPtr m_tls;                      // every session's TLS client side
  std::unique_ptr<mirtel::PinStore> m_ownPins;  // when the options name a pin file
  mirtel::PinStore* m_pins = nullptr;
  mutable std::mutex m_mutex;            // sessions and broadcast state
  std::recursive_mutex m_deliverMutex;   // held while the sink runs; taken first
  _IMirtelCtrlEvents* m_sink = nullptr;  // under m_deliverMutex
  std::map<long, std::unique_ptr<CMirtelSession>> m_sessions;
  std::atomic<long> m_nextId{0};
  bool m_closed = false;

  bool m_broadcasting = false;
  long m_bcCodec = 0, m_bcRate = 0, m_bcBits = 0, m_bcChannels = 0;
  std::set<long> m_broadcastIds;
  std::unique_ptr<kavo::ITalkSource> m_voice;       // while a broadcast runs, unless the microphone failed
  kavo::TalkFormat m_voiceFormat;                   // what m_voice encodes
  CMirtelSession::Clock::time_point m_nextVoice{};  // the next 20 ms of voice goes out then

  int m_wakeFd = -1;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};
