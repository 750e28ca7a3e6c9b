#include "CRewoEngine.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>

#include "sdk/flowen/CAudioDecoder.h"
#include "sdk/flowen/CFrameScaler.h"
#include "sdk/flowen/CVideoDecoder.h"
#include "sdk/flowen/CVideoSurface.h"
#include "sys/HandOff.h"
#include "sys/SysLog.h"

namespace kavo {

namespace {

// A stream queue longer than this (about ten seconds of video) means the
// pictures are not being drawn; it is emptied and restarts at a key frame.
constexpr size_t kMaxStreamFrames = 250;
// A pushed stream's time stamps moving more than this between two pictures
// start a new pace.
constexpr int64_t kStreamJumpMs = 2000;
// This many rejected frames in a row end a file as damaged.
constexpr int kMaxDecodeErrors = 300;
// A picture later than this is decoded but not drawn, unless nothing was
// drawn for longer than kMaxBlankUs: the clock stays right when decoding
// falls behind at high speed.
constexpr int64_t kLateUs = 100000;
constexpr int64_t kMaxBlankUs = 250000;

int64_t SteadyUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

struct CRewoEngine::Run {
  Run(uint64_t generation, const Setup& setup) : generation(generation), file(setup.file), frameMs(setup.frameMs) {}

  // The picture's media time from the start of the playback. Files whose
  // B-frames delay the first picture (AVI) stamp it a frame or two late;
  // the first picture is the start of the file.
  int64_t PictureMs(const AVFrame* frame) {
    const int64_t t = frame->best_effort_timestamp;
    if (t != AV_NOPTS_VALUE && originMs < 0) originMs = file && t > 0 && t < 1000 ? t : 0;
    if (t == AV_NOPTS_VALUE) return lastMs < 0 ? 0 : lastMs + frameMs;
    return t - originMs;
  }

  const uint64_t generation;
  const bool file;
  const int frameMs;
  CVideoDecoder video;
  CAudioDecoder audio;
  CFrameScaler scaler;
  std::function<void(AVFrame*)> onPicture;
  int64_t dropBeforeMs = -1;  // after a seek: the pictures before the target are not shown
  int64_t lastMs = -1;        // the media time of the last picture that had its turn
  int64_t lastDrawnUs = 0;
  int64_t originMs = -1;
  int errors = 0;  // frames refused by the decoder in a row
  bool ended = false;
  std::string pcm;
};

CRewoEngine::CRewoEngine(CVideoSurface& surface, Placement placement, Reports reports)
    : m_surface(surface), m_placement(std::move(placement)), m_reports(std::move(reports)) {
  m_source.SetInterrupt([this] {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_req.quit;
  });
}

CRewoEngine::~CRewoEngine() {
  StopThread();
  m_audioOut.Stop();
}

int64_t CRewoEngine::NowUs() const { return m_clock ? m_clock() : SteadyUs(); }

// ---------------------------------------------------------------- UI thread

bool CRewoEngine::OpenFile(const std::string& pathUtf8, std::string* reason) {
  StopThread();
  return m_source.Open(pathUtf8, reason);
}

void CRewoEngine::PlayFile() {
  Setup setup;
  setup.file = true;
  setup.video = m_source.VideoParam();
  setup.audio = m_source.AudioParam();
  setup.audioConfig = m_source.AudioConfig();
  setup.frameMs = m_source.FrameIntervalMs();
  StartThread(std::move(setup));
}

void CRewoEngine::PlayStream(const _VIDEO_PARAM& video, const _AUDIO_PARAM& audio) {
  StopThread();
  m_source.Close();
  Setup setup;
  setup.video = video;
  setup.audio = audio;
  StartThread(std::move(setup));
}

void CRewoEngine::Stop() {
  StopThread();
  m_source.Close();
  m_audioOut.Stop();
  m_positionMs = -1;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_req = Request{};
  m_streamQueue.clear();
}

// The thread gets its own copy of what it plays: the owner may set new
// parameter blocks while it runs.
void CRewoEngine::StartThread(Setup setup) {
  StopThread();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_req = Request{};
    m_pacer.Reset();
    m_streamQueue.clear();
    m_streamWaitKey = true;
  }
  m_positionMs = -1;
  m_postedSecond = -1;
  const uint64_t generation = ++m_generation;
  m_thread = std::thread([this, generation, setup = std::move(setup)] { PlayLoop(generation, setup); });
}

void CRewoEngine::StopThread() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_req.quit = true;
  }
  m_cv.notify_all();
  m_thread.join();
  ++m_generation;  // late posts of that playback are dropped
}

void CRewoEngine::Pause(bool on) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_req.paused && !on) {
      // Play goes on from the picture shown, from now.
      if (m_positionMs >= 0) m_pacer.Anchor(NowUs(), m_positionMs);
      else m_pacer.Reset();
    }
    m_req.paused = on;
  }
  m_cv.notify_all();
}

bool CRewoEngine::Paused() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_req.paused;
}

void CRewoEngine::SetSpeedStep(long step) {
  step = std::clamp(step, -3L, 3L);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The clock keeps the media time it has reached and runs on at the new speed.
    const int64_t now = NowUs();
    if (m_pacer.Valid()) m_pacer.Anchor(now, m_pacer.MediaAt(now, m_req.speedStep));
    m_req.speedStep = step;
  }
  m_cv.notify_all();
}

long CRewoEngine::SpeedStep() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_req.speedStep;
}

void CRewoEngine::Step() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_req.paused = true;
    ++m_req.steps;
  }
  m_cv.notify_all();
}

void CRewoEngine::Seek(int64_t ms) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_req.seekMs = ms;
  }
  m_cv.notify_all();
}

bool CRewoEngine::PushVideo(const _FRAME_INFO& info, const unsigned char* data, long len) {
  StreamFrame f;
  f.video = true;
  f.info = info;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_thread.joinable() || m_req.quit) return false;
    if (m_streamQueue.size() >= kMaxStreamFrames) {
      m_streamQueue.clear();
      m_streamWaitKey = true;
    }
    if (m_streamWaitKey && f.info.nFlag != 1) return false;
    m_streamWaitKey = false;
    f.data.assign(data, data + len);
    m_streamQueue.push_back(std::move(f));
  }
  m_cv.notify_all();
  return true;
}

bool CRewoEngine::PushAudio(const _FRAME_INFO& info, const unsigned char* data, long len) {
  StreamFrame f;
  f.info = info;
  f.data.assign(data, data + len);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_thread.joinable() || m_req.quit || m_streamQueue.size() >= kMaxStreamFrames) return false;
    m_streamQueue.push_back(std::move(f));
  }
  m_cv.notify_all();
  return true;
}

void CRewoEngine::StartAudio(const _AUDIO_PARAM& param) {
  m_audioOut.Stop();
  if (param.nSampleRate > 0) m_audioOut.Start(param.nSampleRate, param.nChannels > 0 ? param.nChannels : 1);
}

// ---------------------------------------------------------------- playing thread

void CRewoEngine::PlayLoop(uint64_t generation, const Setup& setup) {
  Run run(generation, setup);
  if (!run.video.Open(setup.video, 2)) {
    PostEnded(generation);
    return;
  }
  if (setup.audio.nSampleRate > 0)
    run.audio.Open(setup.audio, setup.audioConfig.empty() ? nullptr : setup.audioConfig.data(),
                   setup.audioConfig.size());
  run.onPicture = [this, &run](AVFrame* frame) { OnPicture(run, frame); };
  while (TakeRequests(run)) PlayNextFrame(run);
}

// Waits at the end of a file for a seek or the quit, and applies a seek;
// false once the playback is to quit.
bool CRewoEngine::TakeRequests(Run& run) {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    if (run.ended) m_cv.wait(lock, [&] { return m_req.quit || m_req.seekMs >= 0; });
    if (m_req.quit) return false;
    if (m_req.seekMs < 0) return true;
    const int64_t target = m_req.seekMs;
    m_req.seekMs = -1;
    lock.unlock();
    SeekTo(run, target);
    lock.lock();
    m_pacer.Reset();
    run.ended = false;
  }
}

void CRewoEngine::SeekTo(Run& run, int64_t targetMs) {
  if (run.file) m_source.SeekMs(targetMs + std::max<int64_t>(run.originMs, 0));
  run.video.Flush();
  run.dropBeforeMs = run.file ? targetMs : -1;
}

void CRewoEngine::PlayNextFrame(Run& run) {
  CRewoFileSource::Frame frame;
  bool atEnd = false;
  if (!NextFrame(run.file, frame, atEnd)) {
    if (atEnd) {
      run.video.Drain(run.onPicture);
      EndPlayback(run);
    }
    return;
  }
  if (frame.video) DecodeVideo(run, frame);
  else PlayAudio(run, frame);
}

bool CRewoEngine::NextFrame(bool file, CRewoFileSource::Frame& frame, bool& ended) {
  ended = false;
  if (file) {
    if (m_source.Read(frame) == CRewoFileSource::kFrame) return true;
    ended = true;
    return false;
  }
  std::unique_lock<std::mutex> lock(m_mutex);
  m_cv.wait(lock, [&] { return m_req.quit || m_req.seekMs >= 0 || !m_streamQueue.empty(); });
  if (m_streamQueue.empty()) return false;
  StreamFrame f = std::move(m_streamQueue.front());
  m_streamQueue.pop_front();
  lock.unlock();
  frame.video = f.video;
  frame.data = std::move(f.data);
  frame.key = f.info.nFlag == 1;
  frame.dtsMs = static_cast<int64_t>(f.info.dTimestamp);
  frame.ptsMs = frame.dtsMs + f.info.nPtsOffset;
  return true;
}

void CRewoEngine::DecodeVideo(Run& run, const CRewoFileSource::Frame& frame) {
  const int64_t pts = frame.ptsMs == INT64_MIN ? AV_NOPTS_VALUE : frame.ptsMs;
  const int64_t dts = frame.dtsMs == INT64_MIN ? AV_NOPTS_VALUE : frame.dtsMs;
  const int rc = run.video.Decode(frame.data.data(), frame.data.size(), pts, dts, run.onPicture);
  run.errors = rc < 0 ? run.errors + 1 : 0;
  if (run.errors < kMaxDecodeErrors) return;
  SysLog(3, "Rewo: %d frames in a row refused by the decoder; the file ends here", run.errors);
  EndPlayback(run);
}

void CRewoEngine::PlayAudio(Run& run, const CRewoFileSource::Frame& frame) {
  if (!run.audio.IsOpen() || !m_soundOn || !AtNormalSpeed()) return;
  run.pcm.clear();
  if (run.audio.Decode(frame.data.data(), frame.data.size(), run.pcm) == 0 && !run.pcm.empty())
    m_audioOut.Push(run.pcm);
}

bool CRewoEngine::AtNormalSpeed() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_req.speedStep == 0 && !m_req.paused;
}

// Nothing more is read until a seek or the quit.
void CRewoEngine::EndPlayback(Run& run) {
  run.ended = true;
  PostEnded(run.generation);
}

void CRewoEngine::OnPicture(Run& run, AVFrame* frame) {
  const int64_t t = run.PictureMs(frame);
  if (run.dropBeforeMs >= 0 && t + run.frameMs / 2 < run.dropBeforeMs) return;
  run.dropBeforeMs = -1;
  RepaceOnJump(run, t);
  if (!WaitForTurn(t)) return;
  run.lastMs = t;
  const int64_t now = NowUs();
  if (Late(run, t, now)) {
    // Behind: the position moves on, the picture waits for one on time.
    m_positionMs = t;
    PostProgress(run.generation, t);
    return;
  }
  run.lastDrawnUs = now;
  Present(frame, t, run.generation, run.scaler);
}

// A pushed stream that jumps (its source seeked or went on to another file)
// is paced from the new time on, not waited for.
void CRewoEngine::RepaceOnJump(const Run& run, int64_t mediaMs) {
  if (run.file || run.lastMs < 0) return;
  if (mediaMs >= run.lastMs - kStreamJumpMs && mediaMs <= run.lastMs + kStreamJumpMs) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_pacer.Reset();
}

bool CRewoEngine::WaitForTurn(int64_t mediaMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    if (m_req.quit || m_req.seekMs >= 0) return false;
    if (m_req.paused) {
      if (m_req.steps > 0) {
        --m_req.steps;
        m_pacer.Reset();
        return true;
      }
      m_cv.wait_for(lock, std::chrono::milliseconds(20));
      continue;
    }
    const int64_t now = NowUs();
    if (!m_pacer.Valid()) {
      m_pacer.Anchor(now, mediaMs);
      return true;
    }
    const int64_t due = m_pacer.DueUs(mediaMs, m_req.speedStep);
    if (now >= due) return true;
    // Short slices: a test clock moves without waking the thread.
    m_cv.wait_for(lock, std::chrono::microseconds(std::min<int64_t>(due - now, 10000)));
  }
}

bool CRewoEngine::Late(const Run& run, int64_t mediaMs, int64_t nowUs) const {
  int64_t lateUs = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pacer.Valid()) lateUs = nowUs - m_pacer.DueUs(mediaMs, m_req.speedStep);
  }
  return lateUs > kLateUs && nowUs - run.lastDrawnUs < kMaxBlankUs;
}

void CRewoEngine::Present(AVFrame* frame, int64_t mediaMs, uint64_t generation, CFrameScaler& scaler) {
  const QSize target = m_surface.Target();
  m_surface.KeepFrame(frame);
  if (!target.isEmpty()) {
    QRect crop;
    QSize size;
    m_placement(frame, crop, size);
    m_surface.Publish(scaler, frame, crop, size, false, SWS_FAST_BILINEAR);
  }
  m_positionMs = mediaMs;
  ++m_presented;
  m_surface.RequestRepaint();
  PostProgress(generation, mediaMs);
}

void CRewoEngine::PostProgress(uint64_t generation, int64_t ms) {
  const int64_t second = ms / 1000;
  if (second == m_postedSecond) return;
  m_postedSecond = second;
  PostIfCurrent(generation, [this, second] { m_reports.progress(second); });
}

void CRewoEngine::PostEnded(uint64_t generation) {
  PostIfCurrent(generation, [this] { m_reports.ended(); });
}

void CRewoEngine::PostIfCurrent(uint64_t generation, std::function<void()> report) {
  QMetaObject::invokeMethod(&m_uiContext, KAVO_HANDED_OFF([this, generation, report = std::move(report)] {
    if (generation == m_generation) report();
  }),
                            Qt::QueuedConnection);
}

}  // namespace kavo
