/*
 * The player widget: it turns the owner's calls, the bar's buttons and the mouse into requests to
 * the playback engine, and paints what the engine publishes. Pictures go from the engine's thread
 * into m_surface, and paintEvent draws the front picture, the status text and the bar on the UI
 * thread. m_mode says what is loaded (nothing, a file or a pushed stream), while m_state is what
 * the owner is told. A file starts with OpenFile; a stream needs its video parameters through
 * SetMediaParam before Play, and frames follow after that. The zoom is shared with the playing
 * thread and is touched only under m_zoomMutex.
 */
#include "CRewoPlayer.h"

extern "C" {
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
#include <QRegion>
#include <QScreen>

#include <algorithm>
#include <cstring>

#include "core/CBase64.h"
#include "sdk/flowen/CFrameScaler.h"
#include "sdk/flowen/IFlowenCtrl.h"
#include "sdk/flowen/SnapshotFile.h"
#include "sdk/flowen/ZoomState.h"
#include "sdk/pulvex/FfmpegLog.h"
#include "sdk/rewo/RewoPlayBar.h"
#include "sys/OwnedWindow.h"
#include "sys/StringTable.h"
#include "sys/SysLog.h"

namespace kavo {

namespace {

// Texts of the player's own status line.
constexpr UINT kTextCannotOpen = 9650;
// Shown when a file ended without a single picture reached.
constexpr UINT kTextDamaged = 9651;

}  // namespace

// The placement callback runs on the playing thread, the two reports on the UI thread, so only
// ShownPlace has to guard what it shares.
CRewoPlayer::CRewoPlayer(QWidget* parent)
    : QWidget(parent),
      m_surface(this),
      m_engine(m_surface, [this](const AVFrame* frame, QRect& crop, QSize& size) { ShownPlace(frame, crop, size); },
               {[this](int64_t second) { RaiseNotify(kRewoNotifyProgress, QString::number(second)); },
                [this] { OnEnded(); }}) {
  InstallFfmpegLog();
  // Qt no longer clears the background, so paintEvent has to cover the whole widget itself.
  // Without mouse tracking, move events arrive only while a button is held.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(false);
}

CRewoPlayer::~CRewoPlayer() = default;

// The target size is set before the engine starts, so that the first picture already knows what to
// be scaled to. The bar's height is not part of it.
void CRewoPlayer::StartPlayback(Mode mode) {
  m_mode = mode;
  m_surface.SetTarget(width(), height() - RewoBarRect(size()).height());
  if (mode == Mode::File) m_engine.PlayFile();
  else m_engine.PlayStream(m_streamVideo, m_streamAudio);
}

// Called by the playing thread for new pictures and by the UI thread from RescaleLastFrame, hence
// the lock around the zoom. A null crop means the whole frame. The size is worked out from the
// cropped part, so an enlarged picture is scaled from its own pixels.
void CRewoPlayer::ShownPlace(const AVFrame* frame, QRect& crop, QSize& size) const {
  {
    std::lock_guard<std::mutex> lock(m_zoomMutex);
    crop = m_zoom.IsZoomed() ? CFrameScaler::CropFor(frame, m_zoom.View()) : QRect();
  }
  const QSize shown = crop.isNull() ? QSize(frame->width, frame->height) : crop.size();
  size = DisplayRect(m_surface.Target(), shown, m_fullDisp).size();
}

// Makes a changed zoom visible at once, even when paused and no new picture is coming. It works on
// the frame the surface has kept, with a scaler of its own, because the playing thread uses
// another one at the same time. Nothing happens while the target is empty or no frame is kept.
void CRewoPlayer::RescaleLastFrame() {
  if (m_surface.Target().isEmpty()) return;
  if (!m_uiScaler) m_uiScaler = std::make_unique<CFrameScaler>();
  const bool kept = m_surface.RescaleKept(*m_uiScaler, SWS_FAST_BILINEAR,
                                          [&](const AVFrame* frame, QRect& crop, QSize& size) {
                                            ShownPlace(frame, crop, size);
                                          });
  if (kept) update();
}

void CRewoPlayer::OnEnded() {
  if (m_mode != Mode::File) return;
  // The state changes before the notification, so an owner asking for it from the handler already
  // sees the end.
  m_state = kRewoEnded;
  // The picture count runs since construction, so after an earlier playback it is no longer zero.
  // Then only the position tells, which stopping puts back to -1 and the first picture reached
  // changes.
  if (m_engine.PresentedFrames() == 0 || m_engine.PositionMs() < 0) {
    SysLog(3, "Rewo: %s shows no picture", m_fileName.toUtf8().constData());
    SetStatus(LoadString(kTextDamaged));
  }
  update();
  RaiseNotify(kRewoNotifyFileEnd, QString());
}

// ---------------------------------------------------------------- files

long CRewoPlayer::OpenFile(const QString& path) {
  // Whatever played before ends first, and the stream parameters and the length override go with
  // it, even if the new file then fails to open. The result is 1 for success and 0 for failure,
  // unlike the other calls here, where 0 is success.
  Stop();
  m_fileName = path;
  std::string reason;
  if (!m_engine.OpenFile(path.toUtf8().toStdString(), &reason)) {
    SysLog(3, "Rewo: cannot play %s: %s", path.toUtf8().constData(), reason.c_str());
    SetStatus(LoadString(kTextCannotOpen));
    return 0;
  }
  m_state = kRewoPlaying;
  // The output is started ahead of the playback so that it is there for the first sound frames.
  // With the sound off it stays closed until SetSound opens it.
  if (m_engine.SoundOn() && m_engine.File().HasAudio()) m_engine.StartAudio(m_engine.File().AudioParam());
  StartPlayback(Mode::File);
  return 1;
}

long CRewoPlayer::Stop() {
  // The engine ends first and the surface is cleared last, since a playback still running could
  // publish another picture into it. Sound switch, zoom, mouse mode and save folder are kept, but
  // a stream needs new parameters before it can play again.
  m_engine.Stop();
  m_mode = Mode::None;
  m_state = kRewoIdle;
  m_lengthOverrideS = -1;
  m_haveStreamVideo = m_haveStreamAudio = false;
  SetStatus(QString());
  m_surface.Clear();
  return 0;
}

// Sets either the length to display, where a negative value removes it, or the position, which
// only a file accepts. Positions are held between 0 and a known length: 90 s in a file of 60000 ms
// seeks to 60000.
long CRewoPlayer::SetPlayTime(long kind, long seconds) {
  if (kind == kRewoTimeLength) {
    m_lengthOverrideS = seconds >= 0 ? seconds : -1;
    update();
    return 0;
  }
  if (kind != kRewoTimePosition || m_mode != Mode::File) return -1;
  int64_t ms = int64_t(std::max(0L, seconds)) * 1000;
  const int64_t length = m_engine.File().LengthMs();
  if (length > 0 && ms > length) ms = length;
  m_engine.Seek(ms);
  // Seeking back from the end makes the file count as playing again.
  if (m_state == kRewoEnded) m_state = kRewoPlaying;
  return 0;
}

// The file's own length wins. The length set by the owner serves streams and files whose length is
// unknown; 12 s gives 12000 ms, and 0 means unknown.
long CRewoPlayer::LengthMs() {
  if (m_mode == Mode::File && m_engine.File().LengthMs() > 0) return static_cast<long>(m_engine.File().LengthMs());
  return m_lengthOverrideS > 0 ? m_lengthOverrideS * 1000 : 0;
}

// The switch is remembered even when nothing is loaded, and OpenFile and Play look at it later.
// Turned on during a playback, the output starts at once with the parameters of whichever source
// is playing.
long CRewoPlayer::SetSound(long on) {
  m_engine.SetSoundOn(on != 0);
  if (!on) m_engine.StopAudio();
  else if (m_mode == Mode::File && m_engine.File().HasAudio()) m_engine.StartAudio(m_engine.File().AudioParam());
  else if (m_mode == Mode::Stream && m_haveStreamAudio) m_engine.StartAudio(m_streamAudio);
  return 0;
}

long CRewoPlayer::Pause(long on) {
  if (m_mode == Mode::None) return -1;
  m_engine.Pause(on != 0);
  // A stream keeps its stream state while paused, so its pause is known only from the engine. A
  // file that has ended stays ended.
  if (m_mode == Mode::File && m_state != kRewoEnded) m_state = on ? kRewoPaused : kRewoPlaying;
  update();
  return 0;
}

long CRewoPlayer::SetSpeedStep(long step) {
  m_engine.SetSpeedStep(step);
  update();
  return 0;
}

long CRewoPlayer::SpeedStep() { return m_engine.SpeedStep(); }

// A step also pauses the engine, so a file's state follows to paused. With nothing loaded the call
// is refused.
long CRewoPlayer::StepFrame() {
  if (m_mode == Mode::None) return -1;
  m_engine.Step();
  if (m_mode == Mode::File && m_state != kRewoEnded) m_state = kRewoPaused;
  return 0;
}

long CRewoPlayer::GetPlayState() { return m_state; }

// A paused playback still counts as playing; idle and ended do not.
long CRewoPlayer::IsPlaying() {
  return m_state == kRewoPlaying || m_state == kRewoPaused || m_state == kRewoStream ? 1 : 0;
}

// ---------------------------------------------------------------- streams

long CRewoPlayer::SetMediaParam(const QString& base64, long size, long kind) {
  std::string bytes;
  if (!CBase64::Decode(base64.toStdString(), bytes)) return -1;
  // The decoded bytes are copied over the structure as they are, so both the stated size and the
  // real one must match it exactly.
  if (kind == 0 && size == long(sizeof(_VIDEO_PARAM)) && bytes.size() == sizeof(_VIDEO_PARAM)) {
    memcpy(&m_streamVideo, bytes.data(), sizeof m_streamVideo);
    // A block without a codec name is refused, and the flag then says that no video parameters are
    // held, even if an earlier block was good.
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
  // What this does depends on the mode: a file is resumed, a running stream is left alone, and
  // otherwise a stream is started. Only the video parameters are required; a stream may come
  // without sound.
  if (m_mode == Mode::File) return Pause(0);
  if (!m_haveStreamVideo) return -1;
  if (m_mode == Mode::Stream) return 0;
  if (m_engine.SoundOn() && m_haveStreamAudio) m_engine.StartAudio(m_streamAudio);
  m_state = kRewoStream;
  StartPlayback(Mode::Stream);
  return 0;
}

long CRewoPlayer::InputVideoData(const unsigned char* data, long len, const unsigned char* info, long infoLen) {
  if (!data || len <= 0 || len > CRewoFileSource::kMaxFrameBytes || !info || infoLen != long(sizeof(_FRAME_INFO)))
    return -1;
  _FRAME_INFO frameInfo;
  // Copied and not cast, because the caller's bytes need not be aligned for the structure. The -1
  // below also covers frames the engine refuses, for instance while it waits for a key frame.
  memcpy(&frameInfo, info, sizeof frameInfo);
  return m_engine.PushVideo(frameInfo, data, len) ? 0 : -1;
}

long CRewoPlayer::InputAudioData(const unsigned char* data, long len, const unsigned char* info, long infoLen) {
  if (!data || len <= 0 || len > 65536 || !info || infoLen != long(sizeof(_FRAME_INFO))) return -1;
  _FRAME_INFO frameInfo;
  memcpy(&frameInfo, info, sizeof frameInfo);
  return m_engine.PushAudio(frameInfo, data, len) ? 0 : -1;
}

long CRewoPlayer::GetMediaState(long kind) {
  const int64_t position = m_engine.PositionMs();
  switch (kind) {
    case kRewoMediaVideo: return m_haveStreamVideo || m_mode == Mode::File ? 1 : 0;
    case kRewoMediaAudio: return m_haveStreamAudio || (m_mode == Mode::File && m_engine.File().HasAudio()) ? 1 : 0;
    // Whole seconds, cut off: 2999 ms reads as 2. It is -1 until a picture has been reached.
    case kRewoMediaPosition: return position < 0 ? -1 : static_cast<long>(position / 1000);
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
  // The repaint applies the new mode to the picture already there; the next one is scaled for it
  // by ShownPlace.
  update();
  return 0;
}

long CRewoPlayer::SetPlayFlag(long flag) {
  m_playFlag = flag;
  return 0;
}

long CRewoPlayer::SetControl(long code, long value) {
  // The code is an index into m_controls, so anything outside the array is refused.
  if (code < 0 || code >= long(sizeof m_controls / sizeof m_controls[0])) return -1;
  m_controls[code] = value;
  return 0;
}

// 0 is the pointer, 1 zooms in, 2 zooms out and 3 drags; other values go to the nearest of these,
// so 7 becomes 3. Changing between 1, 2 and 3 keeps the zoom.
long CRewoPlayer::SetMouseMode(long mode) {
  m_mouseMode = std::clamp(mode, 0L, 3L);
  m_dragging = false;
  if (m_mouseMode == 0) {
    // Back to the pointer: the whole picture again.
    {
      std::lock_guard<std::mutex> lock(m_zoomMutex);
      m_zoom.Reset();
    }
    // Must run after the lock is released: it reaches ShownPlace, which takes the same
    // non-recursive mutex and would block forever.
    RescaleLastFrame();
  }
  return 0;
}

// Writes the current picture as a JPEG and returns its path, or an empty string when no folder is
// set, there is no picture or writing fails. It works on a copy of the frame, whose first buffer
// stays null if the surface had nothing to give.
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
    // Parent, geometry and flags are saved before the widget is detached, as detaching changes
    // them. The parent's screen is used, so the picture fills the monitor the window is on.
    m_savedParent = parentWidget();
    m_savedGeometry = geometry();
    m_savedFlags = windowFlags();
    QScreen* screen = m_savedParent ? m_savedParent->screen() : QGuiApplication::primaryScreen();
    kavo::DetachAsOwnedWindow(this, m_savedParent);
    if (screen) setGeometry(screen->geometry());
    show();
    m_fullScreen = true;
  } else {
    // setParent hides the widget, so it has to be shown again. The geometry is restored afterwards
    // because it is relative to the parent.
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

// The surface sees each event first; what it handles does not reach QWidget.
bool CRewoPlayer::event(QEvent* e) { return m_surface.HandleEvent(e) || QWidget::event(e); }

void CRewoPlayer::resizeEvent(QResizeEvent* e) {
  // Gives the playing thread the new size for the pictures that follow.
  m_surface.SetTarget(width(), height() - RewoBarRect(size()).height());
  QWidget::resizeEvent(e);
}

namespace {

// Minutes are not folded into hours: 125000 ms gives 02:05 and 3725000 ms gives 62:05. Negative
// times show as 00:00.
QString TimeText(long ms) {
  const long s = std::max(0L, ms / 1000);
  return QString("%1:%2").arg(s / 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
}

void DrawGlyph(QPainter& p, RewoBarButton b, const QRect& r, bool paused) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(220, 220, 220));
  const QRect g = r.adjusted(5, 5, -5, -5);
  // A triangle between x0 and x1, with its tip at x1 when it points right and at x0 when it points
  // left.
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
        // QRect's right() is the last pixel inside, hence the + 1. With an icon 12 wide starting
        // at 0, the bars cover 0 to 3 and 8 to 11.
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
  m_surface.Paint([&](const CVideoSurface::Front& front) {
    // Only what the picture leaves free is filled: the picture covers the rest.
    const QRect shown = front.IsNull() ? QRect() : DisplayRect(area.size(), front.Size(), m_fullDisp);
    for (const QRect& r : QRegion(rect()).subtracted(shown)) painter.fillRect(r, Qt::black);
    if (!front.IsNull()) front.Draw(painter, shown);
  });
  if (!m_status.isEmpty()) {
    painter.setPen(QColor(230, 230, 230));
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, m_status);
  }
  // Without room for a bar its height was 0 above, so the picture already had the whole widget.
  if (bar.isEmpty()) return;
  painter.fillRect(bar, QColor(48, 48, 52));
  const long length = LengthMs();
  const long position = std::max(0L, PositionMs());
  for (const RewoBarItem& item : RewoBarLayout(size())) {
    if (item.button == RewoBarButton::Track) {
      painter.fillRect(item.rect, QColor(90, 90, 96));
      if (length > 0) {
        // Multiplied in 64 bits before dividing. On a track 200 wide, 30000 of 60000 ms fills 100;
        // a position past the length stops at the full width.
        const int w = static_cast<int>(int64_t(item.rect.width()) * std::min(position, length) / length);
        painter.fillRect(QRect(item.rect.left(), item.rect.top(), w, item.rect.height()), QColor(200, 40, 40));
      }
      continue;
    }
    painter.fillRect(item.rect, QColor(70, 70, 76));
    // Shows the play sign when idle, paused or ended. The engine is asked as well, for a paused
    // stream whose state does not change.
    DrawGlyph(painter, item.button, item.rect,
              (m_state != kRewoPlaying && m_state != kRewoStream) || m_engine.Paused());
  }
  const long step = SpeedStep();
  QString text = TimeText(position) + "/" + TimeText(length);
  // Each step doubles or halves the speed: step 2 reads x4 and step -3 reads x1/8.
  if (step > 0) text += QString(" x%1").arg(1 << step);
  if (step < 0) text += QString(" x1/%1").arg(1 << -step);
  painter.setPen(QColor(220, 220, 220));
  painter.drawText(QRect(bar.right() - 94, bar.top(), 92, bar.height()), Qt::AlignVCenter | Qt::AlignRight, text);
}

// Carries out a bar button and then reports most of them to the owner as a command; Step and
// Snapshot are done without one. The position of the click matters only for the track.
void CRewoPlayer::DoBarButton(int button, const QPoint& at) {
  switch (static_cast<RewoBarButton>(button)) {
    case RewoBarButton::PlayPause:
      // A pushed stream stays in its stream state while paused: the
      // operator's pause itself decides.
      if (m_state == kRewoPaused || m_engine.Paused()) {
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
      // One step per click, held between -3 and 3. Fast at step 2 gives 3 and reports 8, and
      // another click stays there; Slow from 0 gives -1 and reports 2.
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
        // Refused for a stream, but the command is still raised with the chosen second, so the
        // owner hears of it in both cases.
        SetPlayTime(kRewoTimePosition, seconds);
        RaiseCtrlCmd(kRewoCmdSeek, static_cast<int>(seconds));
      }
      break;
    default: break;
  }
}

// Where a point lies within the shown picture, from 0 to 1 each way. With the picture at x 100 and
// 400 wide, 300 gives 0.5, and 50, left of it, gives 0. Without a picture the whole area counts.
QPointF CRewoPlayer::PictureFraction(const QPoint& at) const {
  const QRect bar = RewoBarRect(size());
  const QSize area(width(), height() - bar.height());
  QRect shown;
  m_surface.Paint([&](const CVideoSurface::Front& front) {
    shown = front.IsNull() ? QRect(QPoint(0, 0), area) : DisplayRect(area, front.Size(), m_fullDisp);
  });
  return QPointF(std::clamp((at.x() - shown.x()) / double(std::max(1, shown.width())), 0.0, 1.0),
                 std::clamp((at.y() - shown.y()) / double(std::max(1, shown.height())), 0.0, 1.0));
}

// The mouse modes of the toolbar: a click zooms in (x2) or out around the
// point under the cursor, a drag moves the enlarged picture.
void CRewoPlayer::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  // Presses on the bar are not used here, as its buttons act on release.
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
  // At least 1 high, as the height is a divisor below.
  const QSize area(width(), std::max(1, height() - RewoBarRect(size()).height()));
  {
    std::lock_guard<std::mutex> lock(m_zoomMutex);
    // The move is passed on as a share of the area: 100 pixels in a width of 800 are 0.125. The
    // starting point then advances, so each event adds only the distance since the last one.
    m_zoom.Move((at.x() - m_dragFrom.x()) / double(std::max(1, area.width())),
                (at.y() - m_dragFrom.y()) / double(area.height()));
  }
  m_dragFrom = at;
  RescaleLastFrame();
}

void CRewoPlayer::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
  const QPoint at = e->position().toPoint();
  // Cleared before the bar is tested, so a drag released over the bar ends too.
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
  // Both clicks of a double click have their own release, and those already work the button.
  if (RewoBarHit(size(), at) != RewoBarButton::None) return;
  RaiseMouse(kRewoLButtonDblClk, at.x(), at.y());
}

}  // namespace kavo
