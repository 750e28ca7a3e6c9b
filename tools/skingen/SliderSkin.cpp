// The time slider's skin "Images/bar.bmp": 32 columns read one by one by the
// slider. Column 0 is the ground outside the channel, column 13 the channel
// (stretched over the whole slider first), columns 23 to 31 the thumb.
#include "SkinCanvas.h"
#include "ui/SkinTheme.h"

namespace skingen {
namespace {

using namespace kavo::ui::skin;
constexpr int kW = 32;
constexpr int kH = 24;

}  // namespace

void WriteSliderSkin(SkinWriter& out) {
  QImage img = NewImage(kW, kH, kPanel);
  QPainter p(&img);
  // Columns 1 to 22 (column 13 among them): the channel, a groove across the middle.
  for (int x = 1; x < 23; ++x) {
    for (int y = 0; y < kH; ++y) img.setPixelColor(x, y, kPanel);
    img.setPixelColor(x, 10, QColor(0x08, 0x0a, 0x0d));
    img.setPixelColor(x, 11, QColor(0x2a, 0x4a, 0x6e));
    img.setPixelColor(x, 12, QColor(0x2a, 0x4a, 0x6e));
    img.setPixelColor(x, 13, QColor(0x3a, 0x46, 0x54));
  }
  // Columns 23 to 31: the thumb, a rounded orange key.
  Smooth(p);
  p.setPen(QPen(kAccent.darker(150), 1));
  QLinearGradient g(0, 2, 0, kH - 2);
  g.setColorAt(0, kAccent.lighter(125));
  g.setColorAt(1, kAccent.darker(115));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(23.5, 2.5, 8, kH - 5), 3, 3);
  p.setPen(QPen(QColor(255, 255, 255, 120), 1));
  p.drawLine(QPointF(27.5, 7), QPointF(27.5, kH - 7));
  p.end();
  out.Save("bar.bmp", img, "BMP");
}

}  // namespace skingen
