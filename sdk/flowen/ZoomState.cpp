/*
 * Keeps the zoomed view inside the picture and fits the picture into a window; both zooming and
 * moving finish in Clamp.
 */
#include "ZoomState.h"

#include <algorithm>

namespace kavo {

void CZoomState::ZoomAt(double viewX, double viewY, double factor) {
  if (factor <= 0) return;
  double w = std::clamp(m_view.width() / factor, 1.0 / kMaxZoom, 1.0);
  double h = std::clamp(m_view.height() / factor, 1.0 / kMaxZoom, 1.0);
  double px = m_view.x() + viewX * m_view.width();
  double py = m_view.y() + viewY * m_view.height();
  // From the full view, factor 2 at viewX 0.75 gives w = 0.5 and x = 0.75 - 0.375 = 0.375, so
  // picture point 0.75 stays put.
  m_view = QRectF(px - viewX * w, py - viewY * h, w, h);
  Clamp();
}

void CZoomState::Move(double dxView, double dyView) {
  // The minus signs make the picture follow the drag: moving right reveals what lies to the left.
  m_view.translate(-dxView * m_view.width(), -dyView * m_view.height());
  Clamp();
}

void CZoomState::Clamp() {
  double x = std::clamp(m_view.x(), 0.0, 1.0 - m_view.width());
  double y = std::clamp(m_view.y(), 0.0, 1.0 - m_view.height());
  m_view.moveTo(x, y);
}

QRect DisplayRect(const QSize& window, const QSize& picture, bool full) {
  if (full || picture.isEmpty() || window.isEmpty()) return QRect(QPoint(0, 0), window);
  // A 1920x1080 picture in an 800x800 window becomes 800x450, placed at y = 175.
  QSize fit = picture.scaled(window, Qt::KeepAspectRatio);
  return QRect(QPoint((window.width() - fit.width()) / 2, (window.height() - fit.height()) / 2), fit);
}

}  // namespace kavo
