/*
 * Plays one stream in a widget: packets go in on one side, and a thread of the player's own
 * decodes them when they fall due. InputData copies a packet and Enqueue gives it a due time;
 * NextDue hands the due ones to DecodeLoop, which decodes, scales and publishes to m_surface, from
 * where paintEvent draws. Decoders are never touched by the calling thread: SetupDecoder and
 * CloseDecoder only change m_config and raise its generation, and the loop reopens to match.
 * OpenPlayer must come first, since it starts the thread and gives the id the other calls are
 * checked against. Queues and configuration are shared under m_mutex, the zoom under m_zoomMutex.
 */
#include "CFlowenCtrl.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/time.h>
#include <libswscale/swscale.h>
}

#include <QCoreApplication>
#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cstring>

#include "sdk/flowen/CAudioDecoder.h"
#include "sdk/flowen/CFrameScaler.h"
#include "sdk/flowen/CVideoDecoder.h"
#include "sdk/flowen/SnapshotFile.h"
#include "sdk/pulvex/FfmpegLog.h"
#include "sdk/pulvex/StreamParams.h"
#include "sys/HandOff.h"
#include "sys/SysLog.h"
#include "sys/TextCodec.h"
#include "sys/ThreadAltStack.h"

namespace kavo {
namespace {

// Counts the open players of the whole process; OpenPlayer adds one, and ClosePlayer or the
// destructor takes it off again. Decoder threads and scaling filter are chosen by it.
std::atomic<int> g_openPlayers{0};
std::atomic<long> g_nextRenderId{0};
constexpr size_t kMaxLatencySamples = 10000;

// Arrival, due and paint times are all taken from this clock, in microseconds, so they can be
// subtracted from each other.
int64_t NowUs() { return av_gettime_relative(); }

// One thread decodes up to full HD in a fraction of a frame's time; a second
// one (frame threading) costs extra pictures in memory and hand-overs, so
// only larger pictures get it, and only while few players share the machine.
// Many players also scale with the cheapest filter.
int DecoderThreads(const _VIDEO_PARAM& p) {
  // 1920 x 1088 is 2,088,960 pixels and still counts as small; 2560 x 1440 is 3,686,400 and gets
  // two threads while at most four players are open. The count is read when the decoder is opened,
  // so players opened later do not change a running decoder.
  const bool large = int64_t(p.nWidth) * p.nHeight > 1920 * 1088;
  return large && g_openPlayers.load() <= 4 ? 2 : 1;
}
int ScaleFlags() { return g_openPlayers.load() <= 4 ? SWS_BILINEAR : SWS_FAST_BILINEAR; }

}  // namespace

// Lives on the stack of DecodeLoop and is used by that thread alone, so it needs no lock. The
// generation tells which m_config the decoders were opened from.
class CFlowenCtrl::Decoders {
 public:
  CVideoDecoder video;
  CAudioDecoder audio;
  CFrameScaler scaler;
  uint64_t generation = 0;
};

CFlowenCtrl::CFlowenCtrl(QWidget* parent) : QWidget(parent), m_surface(this) {
  InstallFfmpegLog();
  // Qt does not clear the background of an opaque widget, so paintEvent has to cover every pixel
  // itself, the bars included.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_TransparentForMouseEvents);  // zoom mode 0: the window below handles the mouse
  // With 50 packets the hard limit in Enqueue comes to 50 * 3 + 50 = 200 waiting audio packets.
  m_audioJitter.SetCapacity(50);
}

CFlowenCtrl::~CFlowenCtrl() {
  // The thread must be joined before the members go: it uses them until it ends, and destroying a
  // std::thread that is still joinable terminates the program.
  NotifyDestroyed();
  StopThread();
  m_audioOut.Stop();
  if (m_open) --g_openPlayers;
}

// ---------------------------------------------------------------- lifecycle

long CFlowenCtrl::OpenPlayer(const char*) {
  // Opening twice gives the same id and starts no second thread. Ids count up from 1 across all
  // players, so 0 stands for no player.
  if (m_open) return m_renderId;
  m_renderId = ++g_nextRenderId;
  m_open = true;
  ++g_openPlayers;
  StartThread();
  return m_renderId;
}

long CFlowenCtrl::ClosePlayer(long renderId) {
  if (!m_open || renderId != m_renderId) return -1;
  // With the thread joined first, nothing decodes or publishes any more while the sound, the
  // configuration and the picture are taken down.
  StopThread();
  m_audioOut.Stop();
  m_soundOn = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = false;
    m_renderId = 0;
    // The generation returns to 0 as well. That cannot be mistaken for an applied set-up, because
    // a new DecodeLoop starts from the highest possible value.
    m_config = Config{};
  }
  --g_openPlayers;
  if (!m_showLastFrame) m_surface.Clear();
  return 0;
}

void CFlowenCtrl::StartThread() {
  // Must be reset before the thread starts, or after a close and reopen NextDue would end the new
  // loop at once.
  m_stop = false;
  m_thread = std::thread([this] { DecodeLoop(); });
}

void CFlowenCtrl::StopThread() {
  {
    // The flag is set under the mutex so that NextDue cannot miss it between its test and its
    // wait. The lock is released before the join, because the loop has to take it once more to see
    // the flag.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
    m_videoQueue.clear();
    m_audioQueue.clear();
  }
  m_cv.notify_all();
  if (m_thread.joinable()) m_thread.join();  // the thread never waits for this one
}

// Silences the player without joining its thread. The raised generation makes the loop close both
// decoders, and video given to InputData is refused until SetupDecoder is called again; the thread
// itself runs on until ClosePlayer or the destructor.
void CFlowenCtrl::ReleaseWithoutWait() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_videoQueue.clear();
    m_audioQueue.clear();
    m_config.video = m_config.audio = false;
    ++m_config.generation;
  }
  m_cv.notify_all();
}

// ---------------------------------------------------------------- decoders

long CFlowenCtrl::SetupDecoder(long type, long renderId, const BYTE* param, long len) {
  // Checks and stores the request only; the decoder is opened later by DecodeLoop. A result of 0
  // therefore means that the block has the right size and FFmpeg knows the codec, not that the
  // decoder is open.
  if (!m_open || renderId != m_renderId || !param) return -1;
  if (type == kMediaVideo) {
    if (len != static_cast<long>(sizeof(_VIDEO_PARAM))) return -1;
    _VIDEO_PARAM p;
    // Copied rather than cast, as the caller's bytes need not be aligned for the structure.
    memcpy(&p, param, sizeof p);
    if (!avcodec_find_decoder(CodecFromText(p.szCodec))) return -1;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_config.videoParam = p;
    m_config.video = true;
    ++m_config.generation;
    // Packets of the previous set-up must not reach the new decoder, and the new one can only
    // begin at a key frame.
    m_videoQueue.clear();
    m_videoWaitKey = true;
    m_videoJitter.Reset();
  } else if (type == kMediaAudio) {
    if (len != static_cast<long>(sizeof(_AUDIO_PARAM))) return -1;
    _AUDIO_PARAM p;
    memcpy(&p, param, sizeof p);
    if (p.nSampleRate <= 0 || !avcodec_find_decoder(CodecFromText(p.szCodec))) return -1;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_config.audioParam = p;
      m_config.audio = true;
      ++m_config.generation;
      m_audioQueue.clear();
      m_audioJitter.Reset();
    }
    m_audioRate = p.nSampleRate;
    m_audioChannels = p.nChannels > 0 ? p.nChannels : 1;
    // Sound that is already on is restarted with the new rate and channel count. If the output
    // refuses them the sound goes off, but the decoder set-up still succeeds.
    if (m_soundOn && !m_audioOut.Start(m_audioRate, m_audioChannels)) m_soundOn = false;
  } else {
    return -1;
  }
  m_cv.notify_all();
  return 0;
}

long CFlowenCtrl::CloseDecoder(long type, long renderId) {
  if (!m_open || renderId != m_renderId || (type != kMediaVideo && type != kMediaAudio)) return -1;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    (type == kMediaVideo ? m_config.video : m_config.audio) = false;
    (type == kMediaVideo ? m_videoQueue : m_audioQueue).clear();
    // Without a new generation the loop would keep the decoder open, since it compares only this
    // number.
    ++m_config.generation;
  }
  m_cv.notify_all();
  if (type == kMediaVideo && !m_showLastFrame) m_surface.Clear();
  return 0;
}

// ---------------------------------------------------------------- input

long CFlowenCtrl::InputData(long type, long renderId, const BYTE* data, long len, const BYTE* info, long infoLen) {
  if (!data || len <= 0 || (type != kMediaVideo && type != kMediaAudio)) return -1;
  // The packet is copied before the lock is taken, so that the decoding thread is not held up by
  // the copy.
  Packet packet;
  packet.data.assign(data, data + len);
  if (info && infoLen >= kFrameInfoSize) memcpy(&packet.info, info, sizeof packet.info);
  packet.arrivalUs = NowUs();
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_open || renderId != m_renderId) return -1;
  if (type == kMediaAudio) {
    if (m_config.audio) Enqueue(false, std::move(packet));
    return 0;  // audio without a decoder is ignored
  }
  // Unlike audio, video without a decoder is an error for the caller.
  if (!m_config.video) return -1;
  ++m_inputFrames;
  if (m_videoWaitKey) {
    // Decoding can only start at a key frame; trust the flag or the data.
    AVCodecID codec = CodecFromText(m_config.videoParam.szCodec);
    if (packet.info.nFlag != 1 && !IsKeyFrameData(codec, packet.data.data(), packet.data.size())) {
      // Frames skipped while waiting for a key frame count as dropped, yet the caller gets 0
      // because the input itself was in order.
      ++m_droppedFrames;
      return 0;
    }
    m_videoWaitKey = false;
  }
  Enqueue(true, std::move(packet));
  return 0;
}

void CFlowenCtrl::Enqueue(bool video, Packet&& packet) {
  auto& queue = video ? m_videoQueue : m_audioQueue;
  auto& jitter = video ? m_videoJitter : m_audioJitter;
  int64_t now = packet.arrivalUs;
  packet.dueUs = jitter.Due(now, packet.info.dTimestamp);
  queue.push_back(std::move(packet));
  if (static_cast<int>(queue.size()) > jitter.Capacity()) {
    // More waiting than the buffer allows: show sooner instead of queueing.
    int64_t ahead = queue.front().dueUs - now;
    if (ahead > 0) {
      // The whole queue moves forward by the same amount, so the spacing stays. If the first two
      // packets are due in 300 and 340 ms, they become due now and in 40 ms; the jitter buffer is
      // told too, so that later packets follow the new timing.
      jitter.CatchUp(now, queue.front().dueUs);
      for (auto& p : queue) p.dueUs -= ahead;
    }
  }
  // A capacity of 10 gives 10 * 3 + 50 = 80 packets. Video beyond that is thrown away as a whole,
  // since later frames may refer to the missing ones; audio loses only its oldest packet.
  size_t hardCap = static_cast<size_t>(jitter.Capacity()) * 3 + 50;
  if (queue.size() > hardCap) {
    // Decoding cannot keep up: skip to the next key frame.
    if (video) {
      m_droppedFrames += queue.size();
      queue.clear();
      m_videoWaitKey = true;
    } else {
      queue.pop_front();
    }
  }
  m_cv.notify_one();
}

// ---------------------------------------------------------------- decoding thread

bool CFlowenCtrl::NextDue(std::unique_lock<std::mutex>& lock, std::vector<Packet>& video, std::vector<Packet>& audio) {
  // Called with the lock held, which it gives up only while waiting. Returns false to end the
  // loop, and true when packets are due or the configuration changed; after a change both lists
  // may be empty. A change made while the loop was busy is already the starting value here, and
  // DecodeLoop's own comparison applies it before the next packets are decoded.
  uint64_t generation = m_config.generation;
  for (;;) {
    if (m_stop) return false;
    if (m_config.generation != generation) return true;
    int64_t now = NowUs();
    for (auto* q : {&m_videoQueue, &m_audioQueue}) {
      auto& out = q == &m_videoQueue ? video : audio;
      // Only the front is tested, so the decode order is kept even if a packet further back has an
      // earlier due time.
      while (!q->empty() && q->front().dueUs <= now) {
        out.push_back(std::move(q->front()));
        q->pop_front();
      }
    }
    if (!video.empty() || !audio.empty()) return true;
    // Sleeps until the earlier of the two queue fronts falls due, or until notified when both are
    // empty. The loop then tests everything again, so an early or spurious wake-up does no harm.
    int64_t next = INT64_MAX;
    if (!m_videoQueue.empty()) next = m_videoQueue.front().dueUs;
    if (!m_audioQueue.empty()) next = std::min(next, m_audioQueue.front().dueUs);
    if (next == INT64_MAX) m_cv.wait(lock);
    else m_cv.wait_for(lock, std::chrono::microseconds(next - now));
  }
}

void CFlowenCtrl::DecodeLoop() {
  kavo::InstallThreadAltStack();
  Decoders dec;
  // No set-up has this generation in practice, so the first pass always brings the decoders in
  // line with the configuration.
  dec.generation = ~uint64_t(0);
  std::vector<Packet> video, audio;
  AVFrame* latest = av_frame_alloc();
  std::unique_lock<std::mutex> lock(m_mutex);
  while (NextDue(lock, video, audio)) {
    // Works on a copy so that opening and decoding run without the lock, and InputData is not
    // blocked for that time.
    Config config = m_config;
    lock.unlock();
    if (config.generation != dec.generation) {
      dec.generation = config.generation;
      if (config.video) dec.video.Open(config.videoParam, DecoderThreads(config.videoParam));
      else dec.video.Close();
      if (config.audio) dec.audio.Open(config.audioParam);
      else dec.audio.Close();
    }
    for (const Packet& p : audio) {
      std::string pcm;
      // Decoded even while the sound is off: the samples are counted, and Push ignores them when
      // no output runs.
      if (dec.audio.IsOpen() && dec.audio.Decode(p.data.data(), p.data.size(), pcm) == 0 && !pcm.empty()) {
        m_audioSamples += pcm.size() / 2 / static_cast<size_t>(dec.audio.Channels());
        m_audioOut.Push(pcm);
      }
    }
    // Behind schedule, or nobody sees the picture: leave out the pictures
    // nothing refers to before whole GOPs have to go.
    const bool shown = m_visible;
    dec.video.SkipNonReference(!shown || Overloaded(video));
    // Everything due is decoded; only the newest picture is scaled and shown.
    // Each picture is kept (whole, for snapshots) as it comes out: the
    // decoder still refers to the newest one, so keeping it costs no
    // buffer, where a picture kept past the next one's decoding would.
    bool got = false;
    int64_t arrival = 0;
    for (const Packet& p : video) {
      const auto dts = static_cast<int64_t>(p.info.dTimestamp);
      // The presentation time is the decode time plus the packet's offset: 1000 with an offset of
      // 80 gives 1080. One packet may yield no picture or several, hence the callback.
      int rc = dec.video.Decode(p.data.data(), p.data.size(), dts + p.info.nPtsOffset, dts, [&](AVFrame* f) {
        ++m_decodedFrames;
        // av_frame_ref needs an empty target; without this the reference to the previous picture
        // would leak.
        av_frame_unref(latest);
        if (av_frame_ref(latest, f) == 0) got = true;
        m_surface.KeepFrame(f);
        arrival = p.arrivalUs;
      });
      if (rc < 0) ++m_corruptFrames;
    }
    if (got) {
      // The target is the widget size set by resizeEvent; while it is empty there is nothing to
      // scale to.
      QSize target = m_surface.Target();
      if (shown && !target.isEmpty()) {
        QRectF view;
        {
          std::lock_guard<std::mutex> zl(m_zoomMutex);
          view = m_zoom.View();
        }
        // The zoom view picks a part of the decoded picture, and the display rectangle is worked
        // out from the size of that part rather than of the full picture.
        QRect crop = CFrameScaler::CropFor(latest, view);
        QRect disp = DisplayRect(target, crop.size(), m_fullDisp);
        const bool published = m_surface.Publish(dec.scaler, latest, crop, disp.size(), m_flipVertical, ScaleFlags(),
                                                 [&] {
                                                   // Stored along with the picture, so that paintEvent,
                                                   // which reads both inside m_surface.Paint, measures
                                                   // the delay of the picture it really draws.
                                                   m_frontArrivalUs = arrival;
                                                   ++m_frontSeq;
                                                 });
        if (published) {
          ++m_presentedFrames;
          RequestRepaint();
        }
      }
      av_frame_unref(latest);
    }
    // NextDue appends to these lists, so packets left in them would be decoded a second time.
    video.clear();
    audio.clear();
    lock.lock();
  }
  lock.unlock();
  av_frame_free(&latest);
}

bool CFlowenCtrl::Overloaded(const std::vector<Packet>& due) const {
  // Several frames due at once, or the oldest one long overdue: decoding
  // does not keep up with the stream.
  constexpr size_t kBacklogFrames = 3;
  constexpr int64_t kOverdueUs = 150000;
  // Three packets due together are a backlog whatever their age. One packet counts only when it is
  // more than 150 ms late: 200 ms does, 50 ms does not.
  return due.size() >= kBacklogFrames || (!due.empty() && NowUs() - due.front().dueUs > kOverdueUs);
}

void CFlowenCtrl::RequestRepaint() { m_surface.RequestRepaint(); }

// ---------------------------------------------------------------- painting

bool CFlowenCtrl::event(QEvent* e) { return m_surface.HandleEvent(e) || QWidget::event(e); }

void CFlowenCtrl::showEvent(QShowEvent* e) {
  m_visible = true;
  m_cv.notify_all();
  QWidget::showEvent(e);
}

void CFlowenCtrl::hideEvent(QHideEvent* e) {
  m_visible = false;
  QWidget::hideEvent(e);
}

void CFlowenCtrl::resizeEvent(QResizeEvent* e) {
  // The decoding thread scales to this size from its next picture on.
  m_surface.SetTarget(width(), height());
  QWidget::resizeEvent(e);
}

void CFlowenCtrl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  m_surface.Paint([&](const CVideoSurface::Front& front) {
    if (front.IsNull()) {
      painter.fillRect(rect(), Qt::black);
    } else {
      // Kept for the mouse handlers, which turn positions into fractions of the rectangle last
      // painted.
      m_displayRect = DisplayRect(size(), front.Size(), m_fullDisp);
      // Only the bars beside the picture are filled: the picture covers the rest.
      QRegion bars = QRegion(rect()).subtracted(m_displayRect);
      for (const QRect& r : bars) painter.fillRect(r, Qt::black);
      if (m_mirror) {
        painter.save();
        // Maps x to width - x: in a widget 640 wide, 100 goes to 540. Save and restore keep the
        // marks drawn below from being mirrored too.
        painter.setTransform(QTransform(-1, 0, 0, 1, width(), 0));
        front.Draw(painter, m_displayRect);
        painter.restore();
      } else {
        front.Draw(painter, m_displayRect);
      }
      // A repaint for another reason, such as a new mark or an uncovered window, shows the same
      // sequence number again and must not count as a new picture.
      if (m_frontSeq != m_paintedSeq) {
        m_paintedSeq = m_frontSeq;
        ++m_paintedFrames;
        // At 10,000 samples the oldest 5,000 go in one step, so the costly shift happens once in
        // 5,000 pictures and not at each one.
        if (m_latencies.size() >= kMaxLatencySamples)
          m_latencies.erase(m_latencies.begin(), m_latencies.begin() + kMaxLatencySamples / 2);
        m_latencies.push_back((NowUs() - m_frontArrivalUs) / 1000.0);
      }
    }
  });
  painter.setRenderHint(QPainter::Antialiasing);
  // A sixteenth of the shorter side, but at least 8: 640 x 480 gives 30.
  int mark = std::max(8, std::min(width(), height()) / 16);
  if (m_recording) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(230, 20, 20));
    painter.drawEllipse(QRect(width() - 2 * mark, mark, mark, mark));
  }
  if (m_speaking) {
    // A microphone: capsule, cradle and stand.
    QRect cap(mark, height() - 3 * mark, mark * 2 / 3, mark);
    painter.setPen(QPen(QColor(40, 200, 60), std::max(1, mark / 8)));
    painter.setBrush(QColor(40, 200, 60));
    painter.drawRoundedRect(cap, cap.width() / 2.0, cap.width() / 2.0);
    painter.setBrush(Qt::NoBrush);
    // Qt counts angles in sixteenths of a degree, so this is a half circle from 180 degrees, open
    // at the top.
    painter.drawArc(QRect(cap.left() - mark / 4, cap.top() + mark / 3, cap.width() + mark / 2, cap.height()), 180 * 16,
                    180 * 16);
    painter.drawLine(cap.center().x(), cap.bottom() + mark / 3, cap.center().x(), cap.bottom() + mark / 2);
  }
}

// ---------------------------------------------------------------- operator settings

long CFlowenCtrl::SetSound(long renderId, long on) {
  // The rate comes from SetupDecoder, so sound can be switched on only after an audio set-up. If
  // the output does not start, the call fails.
  if (!m_open || renderId != m_renderId) return -1;
  if (!on) {
    m_audioOut.Stop();
    m_soundOn = false;
    return 0;
  }
  if (m_audioRate <= 0) return -1;  // the stream has no audio
  if (!m_audioOut.Start(m_audioRate, m_audioChannels)) return -1;
  m_soundOn = true;
  return 0;
}

long CFlowenCtrl::SetZoomMode(long renderId, long mode) {
  // The range test relies on kZoomNormal being the lowest mode and kZoomMove the highest.
  if (!m_open || renderId != m_renderId || mode < kZoomNormal || mode > kZoomMove) return -1;
  m_zoomMode = mode;
  if (mode == kZoomNormal) {
    // The decoding thread reads the view while it prepares a picture, so the reset needs the zoom
    // lock.
    std::lock_guard<std::mutex> lock(m_zoomMutex);
    m_zoom.Reset();
  }
  setAttribute(Qt::WA_TransparentForMouseEvents, mode == kZoomNormal);
  return 0;
}

void CFlowenCtrl::SetShowLastFrame(long value) { m_showLastFrame = value != 0; }

long CFlowenCtrl::SetFullDisp(long value) {
  m_fullDisp = value != 0;
  update();
  return 0;
}

void CFlowenCtrl::SetRecordState(long, long on) {
  m_recording = on != 0;
  RequestRepaint();
}

void CFlowenCtrl::SetSpeakState(long, long on) {
  m_speaking = on != 0;
  RequestRepaint();
}

void CFlowenCtrl::Flip(long, long value) {
  // 2 turns the picture upside down (ceiling mounts), 1 mirrors it; each
  // call toggles.
  if (value & 2) m_flipVertical = !m_flipVertical;
  if (value & 1) m_mirror = !m_mirror;
}

void CFlowenCtrl::SetBufferTick(long ms) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_videoJitter.SetDelayMs(static_cast<int>(ms));
  m_audioJitter.SetDelayMs(static_cast<int>(ms));
}

void CFlowenCtrl::SetBufferCount(long frames) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_videoJitter.SetCapacity(static_cast<int>(frames));
  // Audio gets five times the video count, but never less than 25: 3 frames give 25 packets, 20
  // give 100.
  m_audioJitter.SetCapacity(static_cast<int>(std::max(frames * 5, 25L)));
}

long CFlowenCtrl::SnapShot(long renderId, long format, const char* prefix) {
  if (!m_open || renderId != m_renderId || !prefix) return -1;
  AVFrame* frame = av_frame_alloc();
  // Takes the picture as it left the decoder, before zoom, flip and scaling, so a snapshot shows
  // the full picture whatever the widget displays.
  m_surface.CopyFrame(frame);
  std::string path = SnapshotPath(GbkToUtf8(prefix), format, QDateTime::currentDateTime());
  // buf[0] stays null when no picture has been kept yet; the snapshot then fails like an unusable
  // path or a failed write.
  bool ok = frame->buf[0] && !path.empty() && WriteSnapshot(frame, format, path);
  av_frame_free(&frame);
  if (!ok) {
    SysLog(-2, "Flowen: snapshot format %ld under %s not written", format, prefix);
    return -1;
  }
  SysLog(6, "Flowen: snapshot written to %s", path.c_str());
  return 0;
}

// ---------------------------------------------------------------- digital zoom

QPointF CFlowenCtrl::ViewFraction(const QPoint& pos) const {
  // With a picture from x = 100 and 400 wide, a click at 300 gives 0.5, and one at 50, on the bar,
  // is clamped to 0. Before the first picture the whole widget is used, and the max keeps a zero
  // size from dividing.
  QRect r = m_displayRect.isEmpty() ? rect() : m_displayRect;
  return QPointF(std::clamp((pos.x() - r.x()) / double(std::max(1, r.width())), 0.0, 1.0),
                 std::clamp((pos.y() - r.y()) / double(std::max(1, r.height())), 0.0, 1.0));
}

void CFlowenCtrl::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  QPointF at = ViewFraction(e->position().toPoint());
  std::lock_guard<std::mutex> lock(m_zoomMutex);
  // The factors 2.0 and 0.5 cancel out, so a click in each mode undoes the other's scale.
  if (m_zoomMode == kZoomIn) m_zoom.ZoomAt(at.x(), at.y(), 2.0);
  if (m_zoomMode == kZoomOut) m_zoom.ZoomAt(at.x(), at.y(), 0.5);
  if (m_zoomMode == kZoomMove) {
    m_dragging = true;
    m_dragFrom = e->position().toPoint();
  }
}

void CFlowenCtrl::mouseMoveEvent(QMouseEvent* e) {
  if (!m_dragging) return QWidget::mouseMoveEvent(e);
  QPoint pos = e->position().toPoint();
  QRect r = m_displayRect.isEmpty() ? rect() : m_displayRect;
  std::lock_guard<std::mutex> lock(m_zoomMutex);
  // The movement is passed as a share of the picture: 40 pixels of 400 are 0.1. The start point
  // then moves along, so each event adds only its own step.
  m_zoom.Move((pos.x() - m_dragFrom.x()) / double(std::max(1, r.width())),
              (pos.y() - m_dragFrom.y()) / double(std::max(1, r.height())));
  m_dragFrom = pos;
}

void CFlowenCtrl::mouseReleaseEvent(QMouseEvent* e) {
  m_dragging = false;
  QWidget::mouseReleaseEvent(e);
}

void CFlowenCtrl::wheelEvent(QWheelEvent* e) {
  if (m_zoomMode == kZoomNormal) return QWidget::wheelEvent(e);
  QPointF at = ViewFraction(e->position().toPoint());
  std::lock_guard<std::mutex> lock(m_zoomMutex);
  // 1.25 and 0.8 are reciprocal, so one notch forward and one back multiply to 1.
  m_zoom.ZoomAt(at.x(), at.y(), e->angleDelta().y() > 0 ? 1.25 : 0.8);
}

// ---------------------------------------------------------------- statistics

CFlowenCtrl::Stats CFlowenCtrl::GetStats() const {
  // The counters are atomic but read one after another, so while the stream runs they may stem
  // from slightly different moments.
  Stats s;
  s.inputFrames = m_inputFrames;
  s.decodedFrames = m_decodedFrames;
  s.presentedFrames = m_presentedFrames;
  s.paintedFrames = m_paintedFrames;
  s.droppedFrames = m_droppedFrames;
  s.corruptFrames = m_corruptFrames;
  s.audioSamples = m_audioSamples;
  return s;
}

std::vector<double> CFlowenCtrl::PaintLatencies() const {
  std::vector<double> latencies;
  // Copied under the surface's lock, because paintEvent adds to and trims the list while painting.
  m_surface.Locked([&] { latencies = m_latencies; });
  return latencies;
}

}  // namespace kavo
