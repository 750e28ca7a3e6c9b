#include "sdk/flowen/CVideoSurface.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "sdk/flowen/CFrameScaler.h"
#include "sys/HandOff.h"

namespace kavo {
namespace {

const QEvent::Type kRepaintEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

CVideoSurface::CVideoSurface(QWidget* widget) : m_widget(widget), m_lastFrame(av_frame_alloc()) {}

CVideoSurface::~CVideoSurface() { av_frame_free(&m_lastFrame); }

void CVideoSurface::SetTarget(int width, int height) {
  m_targetW = width;
  m_targetH = height;
}

void CVideoSurface::KeepFrame(AVFrame* frame) {
  std::lock_guard<std::mutex> lock(m_mutex);
  av_frame_unref(m_lastFrame);
  av_frame_ref(m_lastFrame, frame);
}

bool CVideoSurface::Publish(CFrameScaler& scaler, const AVFrame* frame, QRect crop, const QSize& size,
                            bool flipVertical, int flags, const std::function<void()>& onPublished) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const bool published = scaler.Scale(frame, crop, size, flipVertical, flags, m_front);
  if (published && onPublished) onPublished();
  return published;
}

bool CVideoSurface::RescaleKept(const std::function<void(const AVFrame* kept, QImage& front)>& scale) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_lastFrame->buf[0]) return false;
  scale(m_lastFrame, m_front);
  return true;
}

void CVideoSurface::RequestRepaint() {
  KAVO_HAND_OFF(this);
  if (!m_repaintPending.exchange(true)) QCoreApplication::postEvent(m_widget, new QEvent(kRepaintEvent));
}

bool CVideoSurface::HandleEvent(QEvent* e) {
  if (e->type() != kRepaintEvent) return false;
  KAVO_TAKE_OVER(this);
  m_repaintPending = false;
  m_widget->update();
  return true;
}

void CVideoSurface::Clear() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_front = QImage();
    av_frame_unref(m_lastFrame);
  }
  m_widget->update();
}

void CVideoSurface::Paint(const std::function<void(const QImage& front)>& paint) const {
  // Drawn under the lock the thread writes under: no copy of the picture is
  // kept, so the next one reuses its buffer.
  std::lock_guard<std::mutex> lock(m_mutex);
  paint(m_front);
}

bool CVideoSurface::CopyFrame(AVFrame* out) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastFrame->buf[0] && av_frame_ref(out, m_lastFrame) == 0;
}

void CVideoSurface::Locked(const std::function<void()>& read) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  read();
}

}  // namespace kavo
