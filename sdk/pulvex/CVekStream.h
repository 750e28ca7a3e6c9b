#pragma once
// A live stream over the devices' own protocol (MirtelProtocol.h), for
// vek://host:port/name urls, streams by serial number (the serial registry
// gives the address) and p2p://devid@rendezvous/path#relays urls (the cloud
// rendezvous gives the device's address; when that path is refused the
// bytes go through one of the platform's relays, still inside the device's
// TLS session).
//
// One connection to the device's video port carries the session: TLS, the
// challenge-response login of the device control (the password never
// travels), STREAM_OPEN with the stream name, then the parameter block,
// frames, alarms (status 7 with the alarm block), recorder channel states
// (status 77), PTZ texts and their answers (status 10), and talk. A
// login-only stream holds the login with the keep-alive and pulls no media.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "sdk/mirtel/MirtelWire.h"
#include "sdk/mirtel/TalkVoice.h"
#include "sdk/pulvex/CPulvexStream.h"

namespace kavo {

struct VekOptions {
  using Clock = std::chrono::steady_clock;
  std::string registry;     // serial registry "host:port"; empty: KAVO_MIRTEL_REGISTRY or 127.0.0.1:8090
  std::string pinFile;      // pinned device certificates; empty: the program's store
  int keepAliveMs = 10000;  // PING after this long without sending
  int deadPeerMs = 30000;   // a device unheard for this long is gone
  int relayWaitMs = 3000;   // a direct path that has not connected by then is given up for a relay
  std::function<Clock::time_point()> now = [] { return Clock::now(); };  // tests inject time
  TalkSourceFactory talkSource;  // called on SetTalk's thread; null: talk carries no audio
};

class CVekStream : public CPulvexStream {
 public:
  CVekStream(long id, PullTarget target, Sink* sink, Timing timing, VekOptions options);
  ~CVekStream() override;

  long SendPtz(const std::string& text) override;
  long SetTalk(bool on) override;

 protected:
  Outcome RunSession(const std::string& transport, std::string& text, bool& wasOnline) override;
  void OnStopRequested() override;

 private:
  struct Link;
  struct Media;

  bool Resolve(std::string& host, int& port, std::string& text);
  Outcome Connect(Link& link, std::string& text);
  Outcome Login(Link& link, std::string& text);
  Outcome OpenStream(Link& link, Media& media, std::string& text);
  Outcome Pump(Link& link, Media& media, std::string& text);
  // One whole frame before the deadline; false (text set on an error) when
  // none came, the connection ended or the stream is stopping.
  bool ReadFrame(Link& link, mirtel::Frame& frame, std::chrono::steady_clock::time_point deadline, std::string& text);
  // False when the frame ends the session (text says why).
  bool Handle(Link& link, Media& media, const mirtel::Frame& frame, std::string& text);
  void OnMediaData(Media& media, int32_t type, const std::string& info, const std::string& data);
  bool FlushOutbox(Link& link);
  void PullTalk(Link& link);

  const VekOptions m_options;
  int m_wakeFd = -1;
  std::mutex m_outMutex;
  std::string m_outbox;                 // whole frames queued by other threads
  bool m_talkOn = false;                // under m_outMutex
  bool m_online = false;                // under m_outMutex
  std::unique_ptr<ITalkSource> m_talk;  // under m_outMutex, while talk is on
  uint32_t m_seq = 0;                   // stream thread
};

}  // namespace kavo
