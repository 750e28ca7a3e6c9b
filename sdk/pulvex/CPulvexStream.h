#pragma once
// One pulled stream: its own thread connects, reads packets, turns them into
// frames with _FRAME_INFO and hands them to the registered readers' queues,
// reconnecting with a growing pause when the connection fails or breaks.
// Every blocking FFmpeg call is cut short by an interrupt callback that
// watches the stop flag and a deadline, so stopping never waits on the
// network.
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/pulvex/FrameQueue.h"
#include "sdk/pulvex/PullUrl.h"
#include "sdk/pulvex/StreamClock.h"
#include "sdk/pulvex/StreamRecords.h"

struct AVFormatContext;
struct AVPacket;

namespace kavo {

class CPulvexStream {
 public:
  // Called on the stream's thread; implementations must not block.
  class Sink {
   public:
    virtual ~Sink() = default;
    // block: the 176-byte alarm block of status 7, else empty (zeros go out).
    virtual void OnStatus(long streamId, long code, const std::string& text, const std::string& block) = 0;
    virtual void OnMedia(long streamId, const _MEDIA_PARAM& param) = 0;
    // Frames of a stream that has no reader registered.
    virtual void OnData(long streamId, bool video, const FramePtr& frame) = 0;
  };

  // Pauses between attempts: CRetryPlan.
  struct Timing {
    int openTimeoutMs = 10000;  // connect, describe, setup, probe
    int readTimeoutMs = 5000;   // no packet for this long = stalled
    int firstRetryMs = 1000;
    int maxRetryMs = 10000;
    int authRetryMs = 60000;
    int stableMs = 10000;  // online this long: the backoff starts over
  };

  CPulvexStream(long id, PullTarget target, Sink* sink, Timing timing);
  virtual ~CPulvexStream();  // stops and joins
  CPulvexStream(const CPulvexStream&) = delete;
  CPulvexStream& operator=(const CPulvexStream&) = delete;

  long Id() const { return m_id; }
  void Start();
  void RequestStop();
  bool Finished() const { return m_finished; }
  void Join();

  long RegisterReader(long readerId);
  long UnregisterReader(long readerId);
  // 0: a frame was copied; -1 unknown reader; -2 no frame now; -3 the frame
  // did not fit the caller's buffer and was dropped.
  long Read(bool video, long readerId, BYTE* buf, long* len, BYTE* info, long* infoLen);

  // Data events waiting on the UI thread, so a slow UI never grows a queue.
  bool AdmitEvent(bool video, bool key);
  void EventDone();

  // A PTZ text and talk on the stream's own connection; RTSP has neither.
  virtual long SendPtz(const std::string& text);
  virtual long SetTalk(bool on);

 protected:
  // Why a session ended. kNotFound: the server does not know the path;
  // kConnectionRefused: nothing listens there; kNoAnswer: nothing came back
  // in time; kTransportRefused: the SETUP's transport was refused.
  enum class Outcome {
    kStopped,
    kOpenFailed,
    kAuthFailed,
    kNoMedia,
    kLost,
    kTransportRefused,
    kNotFound,
    kConnectionRefused,
    kNoAnswer,
  };

  // One connection from connect to loss; kStopped after a stop request (or,
  // from the opening steps, once media can flow). wasOnline: status 5 went out.
  virtual Outcome RunSession(const std::string& transport, std::string& text, bool& wasOnline);
  // Wakes whatever RunSession waits on (after m_stop is set).
  virtual void OnStopRequested() {}
  void Deliver(bool video, const FramePtr& frame);
  void Status(long code, const std::string& text = std::string(), const std::string& block = std::string());
  void WaitStop(int ms);
  bool Stopping() const { return m_stop; }
  CStreamClock& Clock(bool video) { return video ? m_videoClock : m_audioClock; }
  // The frames since the last key frame are of no use any more.
  void DropGop();

  const long m_id;
  const PullTarget m_target;
  Sink* const m_sink;
  const Timing m_timing;

 private:
  struct Reader {
    CFrameQueue video{100, 32u << 20};
    CFrameQueue audio{200, 1u << 20};
    // Raised for every frame of either kind: a reader that finds one queue
    // empty waits for the next frame of the stream, not on a timer.
    std::mutex signalMutex;
    std::condition_variable signal;
    uint64_t frames = 0;
    bool aborted = false;
    void Raise(bool abort);
  };
  struct Session;

  void Run();
  // The transport of the next attempt after `outcome` on `transport`, or
  // empty to keep it; `now` says whether to try again without a pause.
  std::string NextTransport(Outcome outcome, const std::string& transport, bool& now);
  // Says a failure in the log once per episode (until the stream plays).
  void LogFailure(const std::string& text, int waitMs);
  Outcome Open(Session& s, const std::string& transport, std::string& text);
  Outcome Pump(Session& s, std::string& text);
  void OnPacket(Session& s, AVPacket* pkt);
  // True when the frame carries its own parameter sets.
  bool CheckParamChange(Session& s, const uint8_t* data, size_t len, const uint8_t* newExtra, size_t newExtraLen);
  void BuildMediaParam(Session& s);
  void KeepInGop(const FramePtr& frame);
  void ArmDeadline(int ms);
  static int Interrupt(void* opaque);
  static Outcome OpenFailure(int rc, bool overTcp, bool stopping);

  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_finished{false};
  std::atomic<int64_t> m_deadlineUs{0};
  // Reads FFmpeg made since the deadline was armed (its own thread): about
  // one a byte of a reply header, a few a packet of media (the probe of a
  // 4K camera at 20 Mbit/s makes some 45,000).
  static constexpr int64_t kMaxReadChecks = 1 << 17;
  static constexpr const char* kOverlongText = "the server's answer is too long";
  int64_t m_readChecks = 0;
  bool m_overlong = false;
  int64_t m_onlineSinceUs = 0;  // when the running session went online (its own thread)
  // Pull thread only: what the sessions open (the target's url, or its
  // fallback once the server did not know the url's path), the media
  // packets of the running session, and what the episode logged so far.
  SecretString m_url;
  uint64_t m_sessionPackets = 0;
  std::string m_loggedFailure;
  bool m_loggedTransportSwitch = false;
  std::mutex m_stopMutex;
  std::condition_variable m_stopCv;

  std::mutex m_readerMutex;
  std::map<long, std::shared_ptr<Reader>> m_readers;
  // The video frames since the last key frame: a reader that registers
  // mid-GOP starts with them instead of waiting for the next key frame
  // (the frames before it went out as data events, which may have found
  // no player yet). Bounded; emptied when a frame of the GOP was lost.
  std::vector<FramePtr> m_gop;
  size_t m_gopBytes = 0;

  std::atomic<int> m_pendingEvents{0};
  bool m_eventWaitKey = false;  // pull thread only

  CStreamClock m_videoClock;
  CStreamClock m_audioClock;
};

}  // namespace kavo
