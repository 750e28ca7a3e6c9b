// The device trees' 16 x 16 icons as one strip of 14 (bitmap resource 143,
// "Images/res/143.bmp"): 24-bit colour on magenta, which the trees take as
// transparent. Edges are blended onto the list's ground so they stay smooth
// without a fringe. Also the program icon (resource 128).
#include "Glyphs.h"
#include "SkinCanvas.h"
#include "ui/SkinFiles.h"
#include "ui/SkinTheme.h"

namespace skingen {
namespace {

using namespace kavo::ui::skin;

const QColor kMask(255, 0, 255);
const QColor kTreeGround(0x16, 0x1b, 0x22);  // the skin palette's list ground

void Device(QPainter& p, const QColor& body) {
  p.setPen(QPen(body.darker(160), 1));
  p.setBrush(body);
  p.drawRoundedRect(QRectF(1.5, 4.5, 13, 7), 1.5, 1.5);
  p.setPen(Qt::NoPen);
  p.setBrush(kOnline);
  p.drawEllipse(QPointF(4.5, 8), 1, 1);
  p.setBrush(QColor(0x14, 0x18, 0x1e));
  for (int k = 0; k < 3; ++k) p.drawRect(QRectF(7.5 + k * 2, 6.5, 1, 3));
}

void Folder(QPainter& p) {
  p.setPen(QPen(QColor(0x7a, 0x8a, 0x9c), 1));
  p.setBrush(QColor(0x5c, 0x7a, 0x99));
  QPainterPath path;
  path.moveTo(1.5, 4);
  path.lineTo(6, 4);
  path.lineTo(7.5, 5.5);
  path.lineTo(14.5, 5.5);
  path.lineTo(14.5, 13.5);
  path.lineTo(1.5, 13.5);
  path.closeSubpath();
  p.drawPath(path);
  p.setBrush(QColor(0x7d, 0x9c, 0xbc));
  p.drawRect(QRectF(1.5, 7.5, 13, 6));
}

void Camera(QPainter& p, const QColor& body) {
  QPainterPath shell;
  shell.addRoundedRect(QRectF(1.5, 3.5, 10, 6), 2, 2);
  p.setPen(QPen(body.darker(170), 1));
  p.setBrush(body);
  p.drawPath(shell);
  p.drawLine(QPointF(5, 9.5), QPointF(4, 13.5));
  p.drawLine(QPointF(2, 13.5), QPointF(7, 13.5));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x10, 0x14, 0x19));
  p.drawEllipse(QPointF(9.6, 6.5), 1.6, 1.6);
}

void Badge(QPainter& p, const QColor& c, QPointF at = {12.5, 12}) {
  p.setPen(QPen(QColor(0x10, 0x14, 0x19), 1));
  p.setBrush(c);
  p.drawEllipse(at, 2.7, 2.7);
}

void Cross(QPainter& p) {
  p.setPen(GlyphPen(kAlarm, 2));
  p.drawLine(QPointF(10, 9.5), QPointF(14.5, 14));
  p.drawLine(QPointF(14.5, 9.5), QPointF(10, 14));
}

// Icon `index` of the strip.
void TreeIcon(QPainter& p, int index) {
  const QColor online(0xb8, 0xc4, 0xd2), offline(0x5a, 0x64, 0x70);
  switch (index) {
    case 0: Device(p, QColor(0x8c, 0x9a, 0xab)); break;  // device, root
    case 1: Folder(p); break;                            // group
    case 2: Camera(p, offline); break;                   // offline
    case 3:
      Camera(p, online);
      Badge(p, kOnline);
      break;  // online
    case 4:
      Camera(p, online);
      Badge(p, kWarning);
      break;  // online, busy
    case 5:
      Camera(p, online);
      Badge(p, kInView, {12.5, 4});
      break;  // online, shown elsewhere
    case 6:
      Camera(p, online);
      Badge(p, kAlarm);
      break;  // recording
    case 7:
      Camera(p, online);
      Badge(p, kInView);
      break;  // in view
    case 8:
      Camera(p, offline);
      Badge(p, kWarning);
      break;  // offline, busy
    case 9:
      Camera(p, offline);
      Badge(p, kAlarm);
      break;  // offline, recording
    case 10:
      Camera(p, online);
      Badge(p, kInView, {12.5, 4});
      Badge(p, kAlarm);
      break;  // in view, recording
    case 11:
      Camera(p, kAlarm);
      Badge(p, kWarning);
      break;  // alarm blink
    case 12:
      Device(p, offline);
      Cross(p);
      break;  // recorder, query failed
    case 13:
      Camera(p, offline);
      Cross(p);
      break;  // camera, query failed
  }
}

// Smooth edges onto the list's ground; what stays clear becomes the mask.
QImage OnMask(const QImage& drawn) {
  QImage out(drawn.size(), QImage::Format_RGB32);
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x) {
      const QColor c = QColor::fromRgba(drawn.pixel(x, y));
      if (c.alpha() < 90) {
        out.setPixelColor(x, y, kMask);
        continue;
      }
      const qreal a = c.alphaF();
      out.setPixelColor(x, y,
                        QColor::fromRgbF(c.redF() * a + kTreeGround.redF() * (1 - a),
                                         c.greenF() * a + kTreeGround.greenF() * (1 - a),
                                         c.blueF() * a + kTreeGround.blueF() * (1 - a)));
    }
  return out;
}

QImage ProgramIcon() {
  QImage img = NewImage(64, 64);
  QPainter p(&img);
  Smooth(p);
  QPainterPath box;
  box.addRoundedRect(QRectF(2, 2, 60, 60), 13, 13);
  QLinearGradient g(0, 0, 64, 64);
  g.setColorAt(0, kAccent.lighter(115));
  g.setColorAt(1, kAccent.darker(135));
  p.fillPath(box, g);
  p.setPen(QPen(QColor(20, 24, 30), 5));
  p.setBrush(QColor(28, 34, 42));
  p.drawEllipse(QPointF(32, 32), 17, 17);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 200));
  p.drawEllipse(QPointF(26, 26), 4, 4);
  return img;
}

}  // namespace

void WriteTreeIcons(SkinWriter& out) {
  QImage strip = NewImage(14 * 16, 16);
  for (int i = 0; i < 14; ++i) {
    QPainter p(&strip);
    Smooth(p);
    p.translate(i * 16, 0);
    TreeIcon(p, i);
  }
  out.Save(QString::fromStdString(kavo::ui::ResourceImageName(143, "BMP")), OnMask(strip), "BMP");
  out.Save(QString::fromStdString(kavo::ui::ResourceImageName(128, "PNG")), ProgramIcon());
}

}  // namespace skingen
