/*
 * Paints an icon from black-outlined shapes: a disc with a white centre, or a camera, red in alarm
 * and green otherwise.
 */
#include "ui/MapIcons.h"

#include <QPainter>
#include <QPolygonF>

namespace kavo::ui {

QImage DrawMapIcon(MapIcon icon) {
  QImage img(28, 28, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1.5));
  if (icon == MapIcon::HotSpot) {
    p.setBrush(QColor(40, 120, 230));
    p.drawEllipse(QRectF(3, 3, 22, 22));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(10, 10, 8, 8));
    return img;
  }
  p.setBrush(icon == MapIcon::DeviceAlarm ? QColor(230, 40, 40) : QColor(60, 170, 80));
  p.drawRoundedRect(QRectF(2, 8, 18, 13), 2, 2);
  // The hood starts where the body ends (2 + 18 = 20) and flares to its full height, 8 to 21.
  p.drawPolygon(QPolygonF({QPointF(20, 12), QPointF(26, 8), QPointF(26, 21), QPointF(20, 17)}));
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(7, 11, 7, 7));
  return img;
}

}  // namespace kavo::ui
