// Panel and window backgrounds: all of them are stretched over their
// window, so they are smooth gradients with fine detail that survives scaling.
#include <QFont>
#include <QRadialGradient>

#include "SkinCanvas.h"
#include "ui/SkinTheme.h"

namespace skingen {
namespace {

using namespace kavo::ui::skin;

// The ground of every dark surface: a vertical gradient with a faint dot
// grid, like the face of a console.
void PaintGround(QPainter& p, const QRect& r, const QColor& top, const QColor& bottom, int grid = 0) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillRect(r, g);
  if (grid <= 0) return;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 7));
  for (int y = r.top() + grid / 2; y < r.bottom(); y += grid)
    for (int x = r.left() + grid / 2; x < r.right(); x += grid) p.drawRect(QRectF(x, y, 1, 1));
}

void Hairline(QPainter& p, qreal x1, qreal y, qreal x2, const QColor& c) {
  p.setPen(QPen(c, 1));
  p.drawLine(QPointF(x1, y + 0.5), QPointF(x2, y + 0.5));
}

// The program's mark: a lens in a rounded square, drawn at any size.
void PaintMark(QPainter& p, const QRectF& r) {
  p.save();
  Smooth(p);
  QPainterPath box;
  box.addRoundedRect(r, r.width() * 0.22, r.width() * 0.22);
  QLinearGradient g(r.topLeft(), r.bottomRight());
  g.setColorAt(0, kAccent.lighter(115));
  g.setColorAt(1, kAccent.darker(135));
  p.fillPath(box, g);
  const QPointF c = r.center();
  const qreal R = r.width() * 0.30;
  p.setPen(QPen(QColor(20, 24, 30), r.width() * 0.09));
  p.setBrush(QColor(28, 34, 42));
  p.drawEllipse(c, R, R);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 200));
  p.drawEllipse(c + QPointF(-R * 0.35, -R * 0.35), R * 0.22, R * 0.22);
  p.restore();
}

QImage MainBackground() {
  // Laid out for a 768-pixel-high window: the header down to the tab bar's
  // lower edge at 52, then the working area.
  QImage img = NewImage(1366, 768);
  QPainter p(&img);
  PaintGround(p, img.rect(), kBackground.lighter(108), kBackground, 6);
  QRect header(0, 0, img.width(), 52);
  PaintGround(p, header, QColor(0x20, 0x27, 0x31), QColor(0x16, 0x1b, 0x22));
  Hairline(p, 0, 51, img.width(), kLine);
  Hairline(p, 0, 16, img.width(), QColor(255, 255, 255, 10));
  // A soft light from the top left keeps the large area from looking flat.
  QRadialGradient glow(QPointF(200, 60), 700);
  glow.setColorAt(0, QColor(0x3d, 0x9b, 0xff, 18));
  glow.setColorAt(1, QColor(0, 0, 0, 0));
  p.fillRect(img.rect(), glow);
  PaintMark(p, QRectF(8, 2, 13, 13));
  return img;
}

QImage PanelBackground(int w, int h) {
  QImage img = NewImage(w, h);
  QPainter p(&img);
  PaintGround(p, img.rect(), kPanel.lighter(106), kPanel.darker(104));
  p.setPen(QPen(kLine, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
  return img;
}

QImage PageBackground() {
  QImage img = NewImage(1280, 800);
  QPainter p(&img);
  PaintGround(p, img.rect(), QColor(0x1c, 0x22, 0x2a), QColor(0x15, 0x1a, 0x20), 8);
  Hairline(p, 0, 0, img.width(), kLineLight);
  return img;
}

QImage StripBackground(int w, int h) {
  QImage img = NewImage(w, h);
  QPainter p(&img);
  PaintGround(p, img.rect(), QColor(0x24, 0x2c, 0x37), QColor(0x1a, 0x20, 0x28));
  Hairline(p, 0, 0, w, QColor(255, 255, 255, 18));
  Hairline(p, 0, h - 1, w, QColor(0, 0, 0, 120));
  return img;
}

QImage PtzBackground() {
  // Drawn at the panel's origin up to (225, 300); the motion buttons sit on
  // the ring, the lens buttons in the right-hand column.
  QImage img = PanelBackground(225, 300);
  QPainter p(&img);
  Smooth(p);
  const QPointF c(64.5, 64.5);
  QRadialGradient ring(c, 56);
  ring.setColorAt(0.0, QColor(0x2c, 0x35, 0x41));
  ring.setColorAt(0.82, QColor(0x22, 0x2a, 0x34));
  ring.setColorAt(1.0, QColor(0x1b, 0x21, 0x29));
  p.setPen(QPen(kLineLight, 1));
  p.setBrush(ring);
  p.drawEllipse(c, 55, 55);
  p.setPen(QPen(QColor(0, 0, 0, 110), 2));
  p.setBrush(QColor(0x19, 0x1f, 0x27));
  p.drawEllipse(c, 22, 22);
  // Lens column: one plate per pair (iris, focus, zoom).
  for (int row = 0; row < 3; ++row) {
    QRectF plate(134, 14 + row * 35, 69, 34);
    p.setPen(QPen(kLine, 1));
    p.setBrush(QColor(0x1f, 0x26, 0x2f));
    p.drawRoundedRect(plate.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  }
  Hairline(p, 6, 128, 219, kLine);
  return img;
}

QImage Splash() {
  QImage img = NewImage(640, 360);
  QPainter p(&img);
  Smooth(p);
  PaintGround(p, img.rect(), QColor(0x1d, 0x24, 0x2e), kBackground, 8);
  QRadialGradient glow(QPointF(320, 150), 320);
  glow.setColorAt(0, QColor(247, 113, 33, 40));
  glow.setColorAt(1, QColor(0, 0, 0, 0));
  p.fillRect(img.rect(), glow);
  PaintMark(p, QRectF(196, 118, 72, 72));
  QFont title(QStringLiteral("Liberation Sans"));
  title.setPixelSize(54);
  title.setWeight(QFont::DemiBold);
  p.setFont(title);
  p.setPen(kText);
  p.drawText(QRect(284, 112, 260, 80), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kavo"));
  QFont sub(QStringLiteral("Liberation Sans"));
  sub.setPixelSize(15);
  p.setFont(sub);
  p.setPen(kTextDim);
  p.drawText(QRect(0, 214, 640, 24), Qt::AlignHCenter, QStringLiteral("Video Surveillance Client"));
  Hairline(p, 200, 250, 440, kLine);
  p.setPen(kAccent);
  p.drawLine(QPointF(290, 250.5), QPointF(350, 250.5));
  return img;
}

}  // namespace

void WriteBackgrounds(SkinWriter& out) {
  out.Save("Maindlgbk.png", MainBackground());
  out.Save("DevlistBk.png", PanelBackground(219, 640));
  out.Save("Pagebk.jpg", PageBackground(), "JPG", 92);
  out.Save("Pagebk.png", StripBackground(1024, 40));
  out.Save("VideoTablebk.png", StripBackground(1366, 40));
  out.Save("Ptzbk.png", PtzBackground());
  out.Save("Splash.png", Splash());
}

}  // namespace skingen
