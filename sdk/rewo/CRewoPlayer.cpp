#include "CRewoPlayer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/CBase64.h"
#include "sdk/flowen/CAudioDecoder.h"
#include "sdk/flowen/CFrameScaler.h"
#include "sdk/flowen/CVideoDecoder.h"
#include "sdk/flowen/IFlowenCtrl.h"
#include "sdk/flowen/SnapshotFile.h"
#include "sdk/flowen/ZoomState.h"
#include "sdk/pulvex/FfmpegLog.h"
#include "sdk/rewo/RewoPlayBar.h"
#include "sys/HandOff.h"
#include "sys/StringTable.h"
#include "sys/SysLog.h"

namespace kavo {

namespace {

// Texts of the player's own status line.
constexpr UINT kTextCannotOpen = 9650;
constexpr UINT kTextDamaged = 9651;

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

// The playback clock: the wall time at which one media time is shown, and
// from it the time every later picture is due at the current speed.
class CRewoPlayer::Pacer {
 public:
  void Anchor(int64_t nowUs, int64_t mediaMs) {
    m_wallUs = nowUs;
    m_mediaMs = mediaMs;
    m_valid = true;
  }
  void Reset() { m_valid = false; }
  bool Valid() const { return m_valid; }
  // The media time the clock has reached at nowUs.
  int64_t MediaAt(int64_t nowUs, long speedStep) const {
    const int64_t elapsedUs = nowUs - m_wallUs;
    return m_mediaMs +
           (speedStep >= 0 ? elapsedUs * (int64_t(1) << speedStep) : elapsedUs / (int64_t(1) << -speedStep)) / 1000;
  }
  int64_t DueUs(int64_t mediaMs, long speedStep) const {
    const int64_t deltaUs = (mediaMs - m_mediaMs) * 1000;
    if (speedStep >= 0) return m_wallUs + (deltaUs >> speedStep);
    return m_wallUs + deltaUs * (int64_t(1) << -speedStep);
  }

 private:
  int64_t m_wallUs = 0;
  int64_t m_mediaMs = 0;
  bool m_valid = false;
};

CRewoPlayer::CRewoPlayer(QWidget* parent) : QWidget(parent), m_pacer(std::make_unique<Pacer>()), m_surface(this) {
  InstallFfmpegLog();
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(false);
}

CRewoPlayer::~CRewoPlayer() {
  StopThread();
  m_audioOut.Stop();
}

int64_t CRewoPlayer::NowUs() const { return m_clock ? m_clock() : SteadyUs(); }

// ---------------------------------------------------------------- thread

void CRewoPlayer::StartThread(Mode mode) {
  StopThread();
  m_mode = mode;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_req = Request{};
    m_pacer->Reset();
    m_streamQueue.clear();
    m_streamWaitKey = true;
  }
  m_positionMs = -1;
  m_postedSecond = -1;
  const uint64_t generation = ++m_generation;
  m_surface.SetTarget(width(), height() - RewoBarRect(size()).height());
  // The thread gets its own copy of what it plays: the UI thread may set
  // new parameter blocks while it runs.
  Setup setup;
  setup.file = mode == Mode::File;
  setup.video = setup.file ? m_source.VideoParam() : m_streamVideo;
  setup.audio = setup.file ? m_source.AudioParam() : m_streamAudio;
  if (setup.file) setup.audioConfig = m_source.AudioConfig();
  setup.frameMs = setup.file ? m_source.FrameIntervalMs() : 40;
  m_thread = std::thread([this, generation, setup = std::move(setup)] { PlayLoop(generation, setup); });
}

void CRewoPlayer::StopThread() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_req.quit = true;
  }
  m_cv.notify_all();
  m_thread.join();
  ++m_generation;  // late posts of that playback are dropped
}

bool CRewoPlayer::NextFrame(bool file, CRewoFileSource::Frame& frame, bool& ended) {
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

bool CRewoPlayer::WaitForTurn(int64_t mediaMs, Pacer& pacer) {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    if (m_req.quit || m_req.seekMs >= 0) return false;
    if (m_req.paused) {
      if (m_req.steps > 0) {
        --m_req.steps;
        pacer.Reset();
        return true;
      }
      m_cv.wait_for(lock, std::chrono::milliseconds(20));
      continue;
    }
    const int64_t now = NowUs();
    if (!pacer.Valid()) {
      pacer.Anchor(now, mediaMs);
      return true;
    }
    const int64_t due = pacer.DueUs(mediaMs, m_req.speedStep);
    if (now >= due) return true;
    // Short slices: a test clock moves without waking the thread.
    m_cv.wait_for(lock, std::chrono::microseconds(std::min<int64_t>(due - now, 10000)));
  }
}

void CRewoPlayer::PlayLoop(uint64_t generation, const Setup& setup) {
  CVideoDecoder video;
  CAudioDecoder audio;
  CFrameScaler scaler;
  const bool file = setup.file;
  const int frameMs = setup.frameMs;
  if (!video.Open(setup.video, 2)) {
    PostEnded(generation);
    return;
  }
  if (setup.audio.nSampleRate > 0)
    audio.Open(setup.audio, setup.audioConfig.empty() ? nullptr : setup.audioConfig.data(), setup.audioConfig.size());
  Pacer& pacer = *m_pacer;  // guarded by m_mutex
  int64_t dropBeforeMs = -1;
  int64_t lastMs = -1;
  int64_t lastDrawnUs = 0;
  int errors = 0;
  bool ended = false;
  std::string pcm;

  // Files whose B-frames delay the first picture (AVI) stamp it a frame
  // or two late; the first picture is the start of the file.
  int64_t originMs = -1;
  auto onPicture = [&](AVFrame* frame) {
    int64_t t = frame->best_effort_timestamp;
    if (t != AV_NOPTS_VALUE && originMs < 0) originMs = file && t > 0 && t < 1000 ? t : 0;
    if (t == AV_NOPTS_VALUE) t = lastMs < 0 ? 0 : lastMs + frameMs;
    else t -= originMs;
    if (dropBeforeMs >= 0 && t + frameMs / 2 < dropBeforeMs) return;  // before the seek target
    dropBeforeMs = -1;
    // A pushed stream that jumps (its source seeked or went on to another
    // file) is paced from the new time on, not waited for.
    if (!file && lastMs >= 0 && (t < lastMs - kStreamJumpMs || t > lastMs + kStreamJumpMs)) {
      std::lock_guard<std::mutex> lock(m_mutex);
      pacer.Reset();
    }
    if (!WaitForTurn(t, pacer)) return;
    lastMs = t;
    const int64_t now = NowUs();
    int64_t lateUs = 0;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (pacer.Valid()) lateUs = now - pacer.DueUs(t, m_req.speedStep);
    }
    if (lateUs > kLateUs && now - lastDrawnUs < kMaxBlankUs) {
      // Behind: the position moves on, the picture waits for one on time.
      m_positionMs = t;
      PostProgress(generation, t);
      return;
    }
    lastDrawnUs = now;
    Present(frame, t, generation, scaler);
  };

  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      if (ended) m_cv.wait(lock, [&] { return m_req.quit || m_req.seekMs >= 0; });
      if (m_req.quit) break;
      if (m_req.seekMs >= 0) {
        const int64_t target = m_req.seekMs;
        m_req.seekMs = -1;
        lock.unlock();
        if (file) m_source.SeekMs(target + std::max<int64_t>(originMs, 0));
        video.Flush();
        dropBeforeMs = file ? target : -1;
        lock.lock();
        pacer.Reset();
        ended = false;
        continue;
      }
    }
    CRewoFileSource::Frame frame;
    bool atEnd = false;
    if (!NextFrame(file, frame, atEnd)) {
      if (atEnd) {
        video.Drain(onPicture);
        ended = true;
        PostEnded(generation);
      }
      continue;
    }
    if (frame.video) {
      const int64_t pts = frame.ptsMs == INT64_MIN ? AV_NOPTS_VALUE : frame.ptsMs;
      const int64_t dts = frame.dtsMs == INT64_MIN ? AV_NOPTS_VALUE : frame.dtsMs;
      const int rc = video.Decode(frame.data.data(), frame.data.size(), pts, dts, onPicture);
      errors = rc < 0 ? errors + 1 : 0;
      if (errors >= kMaxDecodeErrors) {
        SysLog(3, "Rewo: %d frames in a row refused by the decoder; the file ends here", errors);
        ended = true;
        PostEnded(generation);
      }
    } else if (audio.IsOpen() && m_soundOn) {
      bool normal;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        normal = m_req.speedStep == 0 && !m_req.paused;
      }
      if (normal) {
        pcm.clear();
        if (audio.Decode(frame.data.data(), frame.data.size(), pcm) == 0 && !pcm.empty()) m_audioOut.Push(pcm);
      }
    }
  }
}

void CRewoPlayer::Present(AVFrame* frame, int64_t mediaMs, uint64_t generation, CFrameScaler& scaler) {
  const QSize target = m_surface.Target();
  m_surface.KeepFrame(frame);
  if (!target.isEmpty()) {
    QRect crop;
    QSize size;
    ShownPlace(frame, crop, size);
    m_surface.Publish(scaler, frame, crop, size, false, SWS_FAST_BILINEAR);
  }
  m_positionMs = mediaMs;
  ++m_presented;
  m_surface.RequestRepaint();
  PostProgress(generation, mediaMs);
}

void CRewoPlayer::ShownPlace(const AVFrame* frame, QRect& crop, QSize& size) {
  {
    std::lock_guard<std::mutex> lock(m_zoomMutex);
    crop = m_zoom.IsZoomed() ? CFrameScaler::CropFor(frame, m_zoom.View()) : QRect();
  }
  const QSize shown = crop.isNull() ? QSize(frame->width, frame->height) : crop.size();
  size = DisplayRect(m_surface.Target(), shown, m_fullDisp).size();
}

void CRewoPlayer::RescaleLastFrame() {
  if (m_surface.Target().isEmpty()) return;
  if (!m_uiScaler) m_uiScaler = std::make_unique<CFrameScaler>();
  const bool kept = m_surface.RescaleKept([&](const AVFrame* frame, QImage& front) {
    QRect crop;
    QSize size;
    ShownPlace(frame, crop, size);
    m_uiScaler->Scale(frame, crop, size, false, SWS_FAST_BILINEAR, front);
  });
  if (kept) update();
}

void CRewoPlayer::PostProgress(uint64_t generation, int64_t ms) {
  const int64_t second = ms / 1000;
  if (second == m_postedSecond) return;
  m_postedSecond = second;
  QMetaObject::invokeMethod(this, KAVO_HANDED_OFF([this, generation, second] {
                              if (generation == m_generation) RaiseNotify(kRewoNotifyProgress, QString::number(second));
                            }),
                            Qt::QueuedConnection);
}

void CRewoPlayer::PostEnded(uint64_t generation) {
  QMetaObject::invokeMethod(this, KAVO_HANDED_OFF([this, generation] { OnEnded(generation); }), Qt::QueuedConnection);
}

void CRewoPlayer::OnEnded(uint64_t generation) {
  if (generation != m_generation || m_mode != Mode::File) return;
  m_state = kRewoEnded;
  if (m_presented == 0 || m_positionMs < 0) {
    SysLog(3, "Rewo: %s shows no picture", m_fileName.toUtf8().constData());
    SetStatus(LoadString(kTextDamaged));
  }
  update();
  RaiseNotify(kRewoNotifyFileEnd, QString());
}

// ---------------------------------------------------------------- files

long CRewoPlayer::OpenFile(const QString& path) {
  Stop();
  m_fileName = path;
  std::string reason;
  m_source.SetInterrupt([this] {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_req.quit;
  });
  if (!m_source.Open(path.toUtf8().toStdString(), &reason)) {
    SysLog(3, "Rewo: cannot play %s: %s", path.toUtf8().constData(), reason.c_str());
    SetStatus(LoadString(kTextCannotOpen));
    return 0;
  }
  m_state = kRewoPlaying;
  if (m_soundOn && m_source.HasAudio()) StartAudio(m_source.AudioParam());
  StartThread(Mode::File);
  return 1;
}

void CRewoPlayer::StartAudio(const _AUDIO_PARAM& param) {
  m_audioOut.Stop();
  if (param.nSampleRate > 0) m_audioOut.Start(param.nSampleRate, param.nChannels > 0 ? param.nChannels : 1);
}

long CRewoPlayer::Stop() {
  StopThread();
  m_source.Close();
  m_audioOut.Stop();
  m_mode = Mode::None;
  m_state = kRewoIdle;
  m_positionMs = -1;
  m_lengthOverrideS = -1;
  m_haveStreamVideo = m_haveStreamAudio = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_req = Request{};
    m_streamQueue.clear();
  }
  SetStatus(QString());
  m_surface.Clear();
  return 0;
}

long CRewoPlayer::SetPlayTime(long kind, long seconds) {
  if (kind == kRewoTimeLength) {
    m_lengthOverrideS = seconds >= 0 ? seconds : -1;
    update();
    return 0;
  }
  if (kind != kRewoTimePosition || m_mode != Mode::File) return -1;
  int64_t ms = int64_t(std::max(0L, seconds)) * 1000;
  const int64_t length = m_source.LengthMs();
  if (length > 0 && ms > length) ms = length;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_req.seekMs = ms;
  }
  m_cv.notify_all();
  if (m_state == kRewoEnded) m_state = kRewoPlaying;
  return 0;
}

long CRewoPlayer::LengthMs() {
  if (m_mode == Mode::File && m_source.LengthMs() > 0) return static_cast<long>(m_source.LengthMs());
  return m_lengthOverrideS > 0 ? m_lengthOverrideS * 1000 : 0;
}

long CRewoPlayer::SetSound(long on) {
  m_soundOn = on != 0;
  if (!m_soundOn) m_audioOut.Stop();
  else if (m_mode == Mode::File && m_source.HasAudio()) StartAudio(m_source.AudioParam());
  else if (m_mode == Mode::Stream && m_haveStreamAudio) StartAudio(m_streamAudio);
  return 0;
}

long CRewoPlayer::Pause(long on) {
  if (m_mode == Mode::None) return -1;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_req.paused && !on) {
      // Play goes on from the picture shown, from now.
      if (m_positionMs >= 0) m_pacer->Anchor(NowUs(), m_positionMs);
      else m_pacer->Reset();
    }
    m_req.paused = on != 0;
  }
  m_cv.notify_all();
  if (m_mode == Mode::File && m_state != kRewoEnded) m_state = on ? kRewoPaused : kRewoPlaying;
  update();
  return 0;
}

long CRewoPlayer::SetSpeedStep(long step) {
  step = std::clamp(step, -3L, 3L);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The clock keeps the media time it has reached and runs on at the new speed.
    const int64_t now = NowUs();
    if (m_pacer->Valid()) m_pacer->Anchor(now, m_pacer->MediaAt(now, m_req.speedStep));
    m_req.speedStep = step;
  }
  m_cv.notify_all();
  update();
  return 0;
}

long CRewoPlayer::SpeedStep() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_req.speedStep;
}

long CRewoPlayer::StepFrame() {
  if (m_mode == Mode::None) return -1;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_req.paused = true;
    ++m_req.steps;
  }
  m_cv.notify_all();
  if (m_mode == Mode::File && m_state != kRewoEnded) m_state = kRewoPaused;
  return 0;
}

long CRewoPlayer::GetPlayState() { return m_state; }

bool CRewoPlayer::OperatorPaused() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_req.paused;
}

long CRewoPlayer::IsPlaying() {
  return m_state == kRewoPlaying || m_state == kRewoPaused || m_state == kRewoStream ? 1 : 0;
}

// ---------------------------------------------------------------- streams

long CRewoPlayer::SetMediaParam(const QString& base64, long size, long kind) {
  std::string bytes;
  if (!CBase64::Decode(base64.toStdString(), bytes)) return -1;
  if (kind == 0 && size == long(sizeof(_VIDEO_PARAM)) && bytes.size() == sizeof(_VIDEO_PARAM)) {
    memcpy(&m_streamVideo, bytes.data(), sizeof m_streamVideo);
    m_haveStreamVideo = m_streamVideo.szCodec[0] != '\0';
    return m_haveStreamVideo ? 0 : -1;
  }
  if (kind == 1 && size == long(sizeof(_AUDIO_PARAM)) && bytes.size() == sizeof(_AUDIO_PARAM)) {
    memcpy(&m_streamAudio, bytes.data(), sizeof m_streamAudio);
    m_haveStreamAudio = m_streamAudio.nSampleRate > 0;
    return m_haveStreamAudio ? 0 : -1;
  }
  return -1;
}

long CRewoPlayer::Play() {
  if (m_mode == Mode::File) return Pause(0);
  if (!m_haveStreamVideo) return -1;
  if (m_mode == Mode::Stream) return 0;
  m_source.Close();
  if (m_soundOn && m_haveStreamAudio) StartAudio(m_streamAudio);
  m_state = kRewoStream;
  StartThread(Mode::Stream);
  return 0;
}

long CRewoPlayer::InputVideoData(const unsigned char* data, long len, const unsigned char* info, long infoLen) {
  if (!data || len <= 0 || len > CRewoFileSource::kMaxFrameBytes || !info || infoLen != long(sizeof(_FRAME_INFO)))
    return -1;
  StreamFrame f;
  f.video = true;
  memcpy(&f.info, info, sizeof f.info);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_thread.joinable() || m_req.quit) return -1;
    if (m_streamQueue.size() >= kMaxStreamFrames) {
      m_streamQueue.clear();
      m_streamWaitKey = true;
    }
    if (m_streamWaitKey && f.info.nFlag != 1) return -1;
    m_streamWaitKey = false;
    f.data.assign(data, data + len);
    m_streamQueue.push_back(std::move(f));
  }
  m_cv.notify_all();
  return 0;
}

long CRewoPlayer::InputAudioData(const unsigned char* data, long len, const unsigned char* info, long infoLen) {
  if (!data || len <= 0 || len > 65536 || !info || infoLen != long(sizeof(_FRAME_INFO))) return -1;
  StreamFrame f;
  memcpy(&f.info, info, sizeof f.info);
  f.data.assign(data, data + len);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_thread.joinable() || m_req.quit || m_streamQueue.size() >= kMaxStreamFrames) return -1;
    m_streamQueue.push_back(std::move(f));
  }
  m_cv.notify_all();
  return 0;
}

long CRewoPlayer::GetMediaState(long kind) {
  switch (kind) {
    case kRewoMediaVideo: return m_haveStreamVideo || m_mode == Mode::File ? 1 : 0;
    case kRewoMediaAudio: return m_haveStreamAudio || (m_mode == Mode::File && m_source.HasAudio()) ? 1 : 0;
    case kRewoMediaPosition: return m_positionMs < 0 ? -1 : static_cast<long>(m_positionMs / 1000);
    default: return 0;
  }
}

// ---------------------------------------------------------------- settings

long CRewoPlayer::SetSavePath(long language, const QString& folder) {
  m_language = language;
  m_saveFolder = folder.toUtf8().toStdString();
  return 0;
}

long CRewoPlayer::SetLanguage(long language) {
  m_language = language;
  return 0;
}

long CRewoPlayer::SetFullDisp(long on) {
  m_fullDisp = on != 0;
  update();
  return 0;
}

long CRewoPlayer::SetPlayFlag(long flag) {
  m_playFlag = flag;
  return 0;
}

long CRewoPlayer::SetControl(long code, long value) {
  if (code < 0 || code >= long(sizeof m_controls / sizeof m_controls[0])) return -1;
  m_controls[code] = value;
  return 0;
}

long CRewoPlayer::SetMouseMode(long mode) {
  m_mouseMode = std::clamp(mode, 0L, 3L);
  m_dragging = false;
  if (m_mouseMode == 0) {
    // Back to the pointer: the whole picture again.
    {
      std::lock_guard<std::mutex> lock(m_zoomMutex);
      m_zoom.Reset();
    }
    RescaleLastFrame();
  }
  return 0;
}

QString CRewoPlayer::Snapshot() {
  if (m_saveFolder.empty()) return {};
  AVFrame* frame = av_frame_alloc();
  m_surface.CopyFrame(frame);
  std::string folder = m_saveFolder;
  if (folder.back() != '/') folder += '/';
  QDir().mkpath(QString::fromStdString(folder));
  const std::string path = SnapshotPath(folder, kSnapJpg, QDateTime::currentDateTime());
  const bool ok = frame->buf[0] && !path.empty() && WriteSnapshot(frame, kSnapJpg, path);
  av_frame_free(&frame);
  if (!ok) {
    SysLog(-2, "Rewo: no snapshot written under %s", folder.c_str());
    return {};
  }
  return QString::fromStdString(path);
}

long CRewoPlayer::SetFullScreen(long on) {
  if ((on != 0) == m_fullScreen) return 0;
  if (on) {
    m_savedParent = parentWidget();
    m_savedGeometry = geometry();
    m_savedFlags = windowFlags();
    QScreen* screen = m_savedParent ? m_savedParent->screen() : QGuiApplication::primaryScreen();
    setParent(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    if (screen) setGeometry(screen->geometry());
    show();
    m_fullScreen = true;
  } else {
    setParent(m_savedParent, m_savedFlags);
    setGeometry(m_savedGeometry);
    show();
    m_fullScreen = false;
  }
  return 0;
}

// ---------------------------------------------------------------- painting and mouse

void CRewoPlayer::SetStatus(const QString& text) {
  m_status = text;
  update();
}

bool CRewoPlayer::event(QEvent* e) { return m_surface.HandleEvent(e) || QWidget::event(e); }

void CRewoPlayer::resizeEvent(QResizeEvent* e) {
  m_surface.SetTarget(width(), height() - RewoBarRect(size()).height());
  QWidget::resizeEvent(e);
}

namespace {

QString TimeText(long ms) {
  const long s = std::max(0L, ms / 1000);
  return QString("%1:%2").arg(s / 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
}

void DrawGlyph(QPainter& p, RewoBarButton b, const QRect& r, bool paused) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(220, 220, 220));
  const QRect g = r.adjusted(5, 5, -5, -5);
  auto tri = [&](int x0, int x1, bool right) {
    QPainterPath path;
    path.moveTo(right ? x0 : x1, g.top());
    path.lineTo(right ? x1 : x0, g.center().y());
    path.lineTo(right ? x0 : x1, g.bottom() + 1);
    path.closeSubpath();
    p.drawPath(path);
  };
  switch (b) {
    case RewoBarButton::PlayPause:
      if (paused) {
        tri(g.left(), g.right(), true);
      } else {
        p.drawRect(g.left(), g.top(), g.width() / 3, g.height());
        p.drawRect(g.right() - g.width() / 3 + 1, g.top(), g.width() / 3, g.height());
      }
      break;
    case RewoBarButton::Stop: p.drawRect(g); break;
    case RewoBarButton::Slow:
      tri(g.left(), g.center().x(), false);
      tri(g.center().x(), g.right(), false);
      break;
    case RewoBarButton::Fast:
      tri(g.left(), g.center().x(), true);
      tri(g.center().x(), g.right(), true);
      break;
    case RewoBarButton::Normal: tri(g.left() + 2, g.right() - 2, true); break;
    case RewoBarButton::Step:
      tri(g.left(), g.right() - 3, true);
      p.drawRect(g.right() - 2, g.top(), 2, g.height());
      break;
    case RewoBarButton::Snapshot:
      p.drawRect(g.left(), g.top() + 2, g.width(), g.height() - 2);
      p.setBrush(QColor(40, 40, 40));
      p.drawEllipse(g.center(), 2, 2);
      break;
    default: break;
  }
}

}  // namespace

void CRewoPlayer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect bar = RewoBarRect(size());
  const QRect area(0, 0, width(), height() - bar.height());
  painter.fillRect(rect(), Qt::black);
  m_surface.Paint([&](const QImage& front) {
    if (!front.isNull()) painter.drawImage(DisplayRect(area.size(), front.size(), m_fullDisp), front);
  });
  if (!m_status.isEmpty()) {
    painter.setPen(QColor(230, 230, 230));
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, m_status);
  }
  if (bar.isEmpty()) return;
  painter.fillRect(bar, QColor(48, 48, 52));
  const long length = LengthMs();
  const long position = std::max(0L, PositionMs());
  for (const RewoBarItem& item : RewoBarLayout(size())) {
    if (item.button == RewoBarButton::Track) {
      painter.fillRect(item.rect, QColor(90, 90, 96));
      if (length > 0) {
        const int w = static_cast<int>(int64_t(item.rect.width()) * std::min(position, length) / length);
        painter.fillRect(QRect(item.rect.left(), item.rect.top(), w, item.rect.height()), QColor(200, 40, 40));
      }
      continue;
    }
    painter.fillRect(item.rect, QColor(70, 70, 76));
    DrawGlyph(painter, item.button, item.rect, (m_state != kRewoPlaying && m_state != kRewoStream) || OperatorPaused());
  }
  const long step = SpeedStep();
  QString text = TimeText(position) + "/" + TimeText(length);
  if (step > 0) text += QString(" x%1").arg(1 << step);
  if (step < 0) text += QString(" x1/%1").arg(1 << -step);
  painter.setPen(QColor(220, 220, 220));
  painter.drawText(QRect(bar.right() - 94, bar.top(), 92, bar.height()), Qt::AlignVCenter | Qt::AlignRight, text);
}

void CRewoPlayer::DoBarButton(int button, const QPoint& at) {
  switch (static_cast<RewoBarButton>(button)) {
    case RewoBarButton::PlayPause:
      // A pushed stream stays in its stream state while paused: the
      // operator's pause itself decides.
      if (m_state == kRewoPaused || OperatorPaused()) {
        Pause(0);
        RaiseCtrlCmd(kRewoCmdContinue, 0);
      } else {
        Pause(1);
        RaiseCtrlCmd(kRewoCmdPause, 0);
      }
      break;
    case RewoBarButton::Stop:
      Stop();
      RaiseCtrlCmd(kRewoCmdStop, 0);
      break;
    case RewoBarButton::Slow:
    case RewoBarButton::Fast:
    case RewoBarButton::Normal: {
      const auto b = static_cast<RewoBarButton>(button);
      const long step = b == RewoBarButton::Normal
                            ? 0
                            : std::clamp(SpeedStep() + (b == RewoBarButton::Fast ? 1 : -1), -3L, 3L);
      SetSpeedStep(step);
      if (step > 0) RaiseCtrlCmd(kRewoCmdFast, 1 << step);
      else if (step < 0) RaiseCtrlCmd(kRewoCmdSlow, 1 << -step);
      else RaiseCtrlCmd(kRewoCmdNormalSpeed, 0);
      break;
    }
    case RewoBarButton::Step: StepFrame(); break;
    case RewoBarButton::Snapshot: Snapshot(); break;
    case RewoBarButton::Track:
      for (const RewoBarItem& item : RewoBarLayout(size())) {
        if (item.button != RewoBarButton::Track) continue;
        const long seconds = RewoTrackPosition(item.rect, at.x(), LengthMs()) / 1000;
        SetPlayTime(kRewoTimePosition, seconds);
        RaiseCtrlCmd(kRewoCmdSeek, static_cast<int>(seconds));
      }
      break;
    default: break;
  }
}

QPointF CRewoPlayer::PictureFraction(const QPoint& at) const {
  const QRect bar = RewoBarRect(size());
  const QSize area(width(), height() - bar.height());
  QRect shown;
  m_surface.Paint([&](const QImage& front) {
    shown = front.isNull() ? QRect(QPoint(0, 0), area) : DisplayRect(area, front.size(), m_fullDisp);
  });
  return QPointF(std::clamp((at.x() - shown.x()) / double(std::max(1, shown.width())), 0.0, 1.0),
                 std::clamp((at.y() - shown.y()) / double(std::max(1, shown.height())), 0.0, 1.0));
}

// The mouse modes of the toolbar: a click zooms in (x2) or out around the
// point under the cursor, a drag moves the enlarged picture.
void CRewoPlayer::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (e->button() != Qt::LeftButton || m_mouseMode == 0 || RewoBarHit(size(), at) != RewoBarButton::None)
    return QWidget::mousePressEvent(e);
  if (m_mouseMode == 3) {
    m_dragging = true;
    m_dragFrom = at;
    return;
  }
  const QPointF f = PictureFraction(at);
  {
    std::lock_guard<std::mutex> lock(m_zoomMutex);
    m_zoom.ZoomAt(f.x(), f.y(), m_mouseMode == 1 ? 2.0 : 0.5);
  }
  RescaleLastFrame();
}

void CRewoPlayer::mouseMoveEvent(QMouseEvent* e) {
  if (!m_dragging) return QWidget::mouseMoveEvent(e);
  const QPoint at = e->position().toPoint();
  const QSize area(width(), std::max(1, height() - RewoBarRect(size()).height()));
  {
    std::lock_guard<std::mutex> lock(m_zoomMutex);
    m_zoom.Move((at.x() - m_dragFrom.x()) / double(std::max(1, area.width())),
                (at.y() - m_dragFrom.y()) / double(area.height()));
  }
  m_dragFrom = at;
  RescaleLastFrame();
}

void CRewoPlayer::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
  const QPoint at = e->position().toPoint();
  m_dragging = false;
  const RewoBarButton hit = RewoBarHit(size(), at);
  if (hit != RewoBarButton::None) {
    DoBarButton(static_cast<int>(hit), at);
    return;
  }
  RaiseMouse(kRewoLButtonUp, at.x(), at.y());
}

void CRewoPlayer::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(e);
  const QPoint at = e->position().toPoint();
  if (RewoBarHit(size(), at) != RewoBarButton::None) return;
  RaiseMouse(kRewoLButtonDblClk, at.x(), at.y());
}

}  // namespace kavo
