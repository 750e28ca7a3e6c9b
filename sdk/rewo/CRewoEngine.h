#pragma once
// The playback engine of the file player: a file or a pushed stream is read
// and decoded on its own thread with the media engine's decoders; each
// picture waits for its time on the playback clock (speed x1/8 .. x8), is
// scaled for the window and published into the surface it was given.
// Progress and the end of a file come back to the UI thread as posted
// calls, tagged with the playback they belong to, so a late one from a
// playback already replaced is dropped.
//
// Threads: every public method is the UI thread's unless it says otherwise.
// m_mutex guards the request (m_req), the clock (m_pacer) and the stream
// queue with its key-frame wait; the position, the picture count, the sound
// switch and the generation are atomics both threads use. The file source
// belongs to the playing thread while it runs; what it read when it opened
// (parameters, length) stays fixed and the UI thread reads it meanwhile.
#include <QObject>
#include <QRect>
#include <QSize>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/flowen/CAudioOut.h"
#include "sdk/pulvex/StreamRecords.h"
#include "sdk/rewo/CRewoFileSource.h"
#include "sdk/rewo/CRewoPacer.h"

struct AVFrame;

namespace kavo {

class CFrameScaler;
class CVideoSurface;

class CRewoEngine {
 public:
  // Microseconds on a monotonic clock; tests drive the playback clock.
  using Clock = std::function<int64_t()>;
  // Where a frame is shown: its part under the digital zoom (null: all of
  // it), and the size that part is scaled to. Runs on the playing thread.
  using Placement = std::function<void(const AVFrame* frame, QRect& crop, QSize& size)>;
  // What the owner hears, on the UI thread, from the current playback only.
  struct Reports {
    std::function<void(int64_t second)> progress;  // a new second of media time was reached
    std::function<void()> ended;                   // the file ended, or could not be decoded
  };

  CRewoEngine(CVideoSurface& surface, Placement placement, Reports reports);
  ~CRewoEngine();
  CRewoEngine(const CRewoEngine&) = delete;
  CRewoEngine& operator=(const CRewoEngine&) = delete;

  // Before the first playback.
  void SetClock(Clock clock) { m_clock = std::move(clock); }
  int64_t NowUs() const;  // any thread

  // False with a reason for the log when the file cannot be played.
  bool OpenFile(const std::string& pathUtf8, std::string* reason);
  const CRewoFileSource& File() const { return m_source; }

  // A playback replaces the one before it.
  void PlayFile();
  void PlayStream(const _VIDEO_PARAM& video, const _AUDIO_PARAM& audio);
  // Ends the playback, closes the file and forgets the requests, the queued
  // stream and the position.
  void Stop();

  void Pause(bool on);
  bool Paused() const;  // the operator's pause, or a step
  void SetSpeedStep(long step);
  long SpeedStep() const;
  void Step();  // pauses and shows the next picture
  void Seek(int64_t ms);
  // A frame of the pushed stream; false when it is refused (no stream
  // playing, the queue overflowed and video waits for a key frame).
  bool PushVideo(const _FRAME_INFO& info, const unsigned char* data, long len);
  bool PushAudio(const _FRAME_INFO& info, const unsigned char* data, long len);

  // Sound: decoded only while on, at normal speed and not paused.
  void SetSoundOn(bool on) { m_soundOn = on; }
  bool SoundOn() const { return m_soundOn; }
  void StartAudio(const _AUDIO_PARAM& param);
  void StopAudio() { m_audioOut.Stop(); }

  // Any thread. The media time of the last picture reached, -1 before one.
  int64_t PositionMs() const { return m_positionMs.load(); }
  // Pictures published since construction.
  uint64_t PresentedFrames() const { return m_presented.load(); }

 private:
  struct StreamFrame {
    bool video = false;
    std::vector<uint8_t> data;
    _FRAME_INFO info{};
  };
  struct Request {  // what the UI thread asks of the playing thread (m_mutex)
    bool quit = false;
    bool paused = false;
    long speedStep = 0;
    int64_t seekMs = -1;
    int steps = 0;
  };
  struct Setup {  // what one playback plays, copied for its thread
    bool file = false;
    _VIDEO_PARAM video{};
    _AUDIO_PARAM audio{};
    std::vector<uint8_t> audioConfig;
    int frameMs = 40;
  };
  struct Run;  // one playback's state on its thread

  void StartThread(Setup setup);
  void StopThread();

  // --- the playing thread
  void PlayLoop(uint64_t generation, const Setup& setup);
  bool TakeRequests(Run& run);
  void SeekTo(Run& run, int64_t targetMs);
  void PlayNextFrame(Run& run);
  bool NextFrame(bool file, CRewoFileSource::Frame& frame, bool& ended);
  void DecodeVideo(Run& run, const CRewoFileSource::Frame& frame);
  void PlayAudio(Run& run, const CRewoFileSource::Frame& frame);
  bool AtNormalSpeed() const;
  void EndPlayback(Run& run);
  void OnPicture(Run& run, AVFrame* frame);
  void RepaceOnJump(const Run& run, int64_t mediaMs);
  bool WaitForTurn(int64_t mediaMs);
  bool Late(const Run& run, int64_t mediaMs, int64_t nowUs) const;
  void Present(AVFrame* frame, int64_t mediaMs, uint64_t generation, CFrameScaler& scaler);
  void PostProgress(uint64_t generation, int64_t ms);
  void PostEnded(uint64_t generation);
  void PostIfCurrent(uint64_t generation, std::function<void()> report);

  // --- given at construction
  CVideoSurface& m_surface;
  const Placement m_placement;
  const Reports m_reports;
  QObject m_uiContext;  // receives the posted reports; they die with the engine

  // --- shared with the playing thread
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  Request m_req;
  CRewoPacer m_pacer;
  std::deque<StreamFrame> m_streamQueue;
  bool m_streamWaitKey = true;
  Clock m_clock;  // set before the first playback, then read only
  std::atomic<uint64_t> m_generation{0};
  std::atomic<int64_t> m_positionMs{-1};
  std::atomic<bool> m_soundOn{false};
  std::atomic<uint64_t> m_presented{0};
  CAudioOut m_audioOut;  // started and stopped by the UI thread, fed by the playing one
  CRewoFileSource m_source;

  // --- UI thread
  std::thread m_thread;

  // --- playing thread (reset by the UI thread before the thread starts)
  int64_t m_postedSecond = -1;
};

}  // namespace kavo
