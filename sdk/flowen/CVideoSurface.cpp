/*
 * Passes pictures from a player's thread to a widget by trading frame buffers. Publish and
 * RescaleKept take the spare, scale into it unlocked and let TakeFront swap it in. RequestRepaint
 * then posts an event, HandleEvent turns it into update(), and the painting code reaches the
 * picture through Paint and Front::Draw. m_frontOwn decides whether a replaced picture may become
 * the spare or has to be released.
 */
#include "sdk/flowen/CVideoSurface.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QWidget>

#include "sdk/flowen/CFrameScaler.h"
#include "sdk/flowen/YuvToScreen.h"
#include "sys/HandOff.h"

namespace kavo {
namespace {

// Registered at run time, so the number cannot clash with other registered event types.
const QEvent::Type kRepaintEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

// The frame object itself stays allocated; a missing first buffer is what marks it as empty.
bool CVideoSurface::Front::IsNull() const { return !m_surface.m_front->buf[0]; }

QSize CVideoSurface::Front::Size() const {
  return IsNull() ? QSize() : QSize(m_surface.m_front->width, m_surface.m_front->height);
}

void CVideoSurface::Front::Draw(QPainter& painter, const QRect& target) const {
  if (IsNull()) return;
  const CVideoSurface& s = m_surface;
  if (YuvIntoPainterImage(painter, target, s.m_front)) {
    // Painted directly, so an RGB copy left from an earlier paint would only take up memory.
    s.m_rgb = QImage();
    return;
  }
  // Serials tie the RGB copy to its picture: repainting the same one reuses it, a new front
  // converts again.
  if (s.m_rgb.isNull() || s.m_rgbSerial != s.m_frontSerial) {
    if (!YuvToRgbImage(s.m_front, s.m_rgb)) return;
    s.m_rgbSerial = s.m_frontSerial;
  }
  painter.drawImage(target, s.m_rgb);
}

CVideoSurface::CVideoSurface(QWidget* widget)
    : m_widget(widget), m_front(av_frame_alloc()), m_lastFrame(av_frame_alloc()) {}

CVideoSurface::~CVideoSurface() {
  av_frame_free(&m_front);
  av_frame_free(&m_spare);
  av_frame_free(&m_lastFrame);
}

void CVideoSurface::SetTarget(int width, int height) {
  m_targetW = width;
  m_targetH = height;
}

void CVideoSurface::KeepFrame(AVFrame* frame) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // av_frame_ref expects an empty destination; without this the previous reference would leak.
  av_frame_unref(m_lastFrame);
  av_frame_ref(m_lastFrame, frame);
  ++m_keptSerial;
}

AVFrame* CVideoSurface::TakeSpare() {
  AVFrame* spare = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::swap(spare, m_spare);
  }
  return spare ? spare : av_frame_alloc();
}

// After the swap, picture names the old front. A returned frame belongs to the caller, who frees
// it.
AVFrame* CVideoSurface::TakeFront(AVFrame* picture, bool own) {
  // Under the lock. A buffer of our own goes back as the spare; the
  // decoder's frame goes back to the decoder (by the caller, unlocked).
  std::swap(m_front, picture);
  // Read before it is overwritten, as it still describes the frame just replaced.
  const bool oldOwn = m_frontOwn;
  m_frontOwn = own;
  ++m_frontSerial;
  if (oldOwn && !m_spare) {
    m_spare = picture;
    return nullptr;
  }
  return picture;
}

void CVideoSurface::KeepAsSpare(AVFrame* frame) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_spare) std::swap(m_spare, frame);
  }
  // Null after a swap into the empty slot, which makes this a no-op; otherwise the surplus frame
  // is freed.
  av_frame_free(&frame);
}

bool CVideoSurface::Publish(CFrameScaler& scaler, const AVFrame* frame, QRect crop, const QSize& size,
                            bool flipVertical, int flags, const std::function<void()>& onPublished) {
  AVFrame* picture = TakeSpare();
  const auto result = scaler.ScaleToYuv(frame, crop, size, flipVertical, flags, picture);
  if (result == CFrameScaler::Result::Failed) {
    av_frame_free(&picture);
    return false;
  }
  AVFrame* replaced = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    replaced = TakeFront(picture, result == CFrameScaler::Result::Scaled);
    // Runs with m_mutex held, and std::mutex is not recursive: the callback must not call methods
    // here that lock it.
    if (onPublished) onPublished();
  }
  av_frame_free(&replaced);
  return true;
}

bool CVideoSurface::RescaleKept(CFrameScaler& scaler, int flags,
                                const std::function<void(const AVFrame* kept, QRect& crop, QSize& size)>& place) {
  AVFrame* kept = av_frame_alloc();
  uint64_t serial = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    serial = m_keptSerial;
    // Holding a reference of its own lets scaling go on unlocked while KeepFrame replaces
    // m_lastFrame.
    if (m_lastFrame->buf[0]) av_frame_ref(kept, m_lastFrame);
  }
  if (!kept->buf[0]) {
    av_frame_free(&kept);
    return false;
  }
  QRect crop;
  QSize size;
  place(kept, crop, size);
  AVFrame* picture = TakeSpare();
  const auto result = scaler.ScaleToYuv(kept, crop, size, false, flags, picture);
  av_frame_free(&kept);
  const bool own = result == CFrameScaler::Result::Scaled;
  bool shown = false;
  AVFrame* replaced = nullptr;
  if (result != CFrameScaler::Result::Failed) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // If the serial was 7 at the start and KeepFrame has since made it 8, this result is outdated
    // and the front stays as it is.
    shown = serial == m_keptSerial;
    if (shown) replaced = TakeFront(picture, own);
  }
  if (shown) av_frame_free(&replaced);
  else if (own) KeepAsSpare(picture);
  else av_frame_free(&picture);
  // Tells that a frame was kept, even if its scaling failed or the result was discarded.
  return true;
}

void CVideoSurface::RequestRepaint() {
  KAVO_HAND_OFF(this);
  // Only the request that flips the flag posts; later ones are covered by the event still waiting.
  if (!m_repaintPending.exchange(true)) QCoreApplication::postEvent(m_widget, new QEvent(kRepaintEvent));
}

bool CVideoSurface::HandleEvent(QEvent* e) {
  if (e->type() != kRepaintEvent) return false;
  KAVO_TAKE_OVER(this);
  // Reset before update(), so a request from now on posts an event of its own.
  m_repaintPending = false;
  m_widget->update();
  return true;
}

void CVideoSurface::Clear() {
  AVFrame* spare = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    av_frame_unref(m_front);
    // The front is now an empty frame, which must not be handed on as a spare buffer.
    m_frontOwn = false;
    ++m_frontSerial;
    m_rgb = QImage();
    av_frame_unref(m_lastFrame);
    std::swap(spare, m_spare);
  }
  av_frame_free(&spare);
  m_widget->update();
}

void CVideoSurface::Paint(const std::function<void(const Front& front)>& paint) const {
  // Drawn under the lock: the thread never writes the picture being drawn
  // (it scales into the spare), but trades it for the next one under it.
  std::lock_guard<std::mutex> lock(m_mutex);
  // The callback runs under the lock, so it must not call back into locking methods, and Front
  // must not outlive it.
  paint(Front(*this));
}

// out must hold no reference when passed in. It shares the buffers and stays valid after the kept
// frame is replaced.
bool CVideoSurface::CopyFrame(AVFrame* out) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastFrame->buf[0] && av_frame_ref(out, m_lastFrame) == 0;
}

void CVideoSurface::Locked(const std::function<void()>& read) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  read();
}

}  // namespace kavo
