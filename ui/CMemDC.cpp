/*
 * Redirects drawing into a private image and copies it to the target in the destructor. The target
 * painter must therefore outlive this object and still be active then.
 */
#include "CMemDC.h"

#include <QPaintDevice>
#include <QPixmap>

namespace {

QRect DeviceRect(QPainter* target) {
  QPaintDevice* device = target ? target->device() : nullptr;
  return device ? QRect(0, 0, device->width(), device->height()) : QRect();
}

// The target's pixels under rect, when its device can be read back.
QImage ReadBack(QPainter* target, const QRect& rect) {
  QPaintDevice* device = target->device();
  if (device->devType() == QInternal::Image) return static_cast<QImage*>(device)->copy(rect);
  if (device->devType() == QInternal::Pixmap) return static_cast<QPixmap*>(device)->copy(rect).toImage();
  return {};
}

}  // namespace

CMemDC::CMemDC(QPainter* target, const QRect& rect, bool copyFirst)
    : m_target(target), m_rect(rect.isEmpty() ? DeviceRect(target) : rect) {
  // At least 1 x 1, because a painter cannot begin on an empty image.
  m_image = QImage(m_rect.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  m_image.fill(Qt::transparent);
  if (copyFirst && m_target) {
    QImage under = ReadBack(m_target, m_rect);
    if (!under.isNull()) {
      QPainter copy(&m_image);
      // Source mode replaces the pixels, alpha included, instead of blending them.
      copy.setCompositionMode(QPainter::CompositionMode_Source);
      copy.drawImage(0, 0, under);
    }
  }
  m_painter.begin(&m_image);
  // With a rect at (40, 20), drawing at (40, 20) lands on image pixel (0, 0).
  m_painter.translate(-m_rect.topLeft());
  if (m_target) m_painter.setFont(m_target->font());
}

CMemDC::~CMemDC() {
  m_painter.end();
  if (m_target && !m_rect.isEmpty()) m_target->drawImage(m_rect.topLeft(), m_image);
}
