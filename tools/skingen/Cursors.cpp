// The video windows' and the map's mouse cursors ("Images/aero_arrow.cur",
// "big.cur", "small.cur", "hand.cur"): 32 x 32 cursor files with an alpha
// channel, written as the classic cursor format (a 32-bit DIB and its AND
// mask) with the hot spot where the cursor acts.
#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

#include "Glyphs.h"
#include "SkinCanvas.h"
#include "ui/SkinTheme.h"

namespace skingen {
namespace {

using namespace kavo::ui::skin;
constexpr int kSize = 32;

QByteArray CursorFile(const QImage& image, int hotX, int hotY) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  const int maskStride = ((kSize + 31) / 32) * 4;
  QByteArray dib;
  QDataStream d(&dib, QIODevice::WriteOnly);
  d.setByteOrder(QDataStream::LittleEndian);
  // BITMAPINFOHEADER: the height counts the colour rows and the mask rows.
  d << quint32(40) << qint32(kSize) << qint32(2 * kSize) << quint16(1) << quint16(32) << quint32(0)
    << quint32(kSize * kSize * 4 + maskStride * kSize) << qint32(0) << qint32(0) << quint32(0) << quint32(0);
  for (int y = kSize - 1; y >= 0; --y)  // bottom-up rows, BGRA
    for (int x = 0; x < kSize; ++x) {
      const QRgb c = argb.pixel(x, y);
      d << quint8(qBlue(c)) << quint8(qGreen(c)) << quint8(qRed(c)) << quint8(qAlpha(c));
    }
  for (int y = kSize - 1; y >= 0; --y) {  // AND mask: 1 where transparent
    QByteArray row(maskStride, '\0');
    for (int x = 0; x < kSize; ++x)
      if (qAlpha(argb.pixel(x, y)) == 0) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
    d.writeRawData(row.constData(), row.size());
  }
  QByteArray file;
  QDataStream f(&file, QIODevice::WriteOnly);
  f.setByteOrder(QDataStream::LittleEndian);
  f << quint16(0) << quint16(2) << quint16(1);  // a cursor directory of one entry
  f << quint8(kSize) << quint8(kSize) << quint8(0) << quint8(0) << quint16(hotX) << quint16(hotY) << quint32(dib.size())
    << quint32(6 + 16);
  f.writeRawData(dib.constData(), dib.size());
  return file;
}

// A glyph drawn large with a dark outline so it shows on any video.
QImage CursorImage(const std::function<void(QPainter&, const QColor&, qreal)>& draw) {
  QImage img = NewImage(kSize, kSize);
  QPainter p(&img);
  Smooth(p);
  draw(p, QColor(0, 0, 0, 220), 3.2);
  draw(p, Qt::white, 1.6);
  return img;
}

QImage Arrow() {
  return CursorImage([](QPainter& p, const QColor& c, qreal w) {
    QPolygonF arrow({{1, 1}, {1, 21}, {6, 16}, {10, 25}, {13.5, 23.5}, {9.5, 15}, {16, 15}});
    p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(c == Qt::white ? QColor(Qt::white) : QColor(Qt::transparent));
    p.drawPolygon(arrow);
  });
}

QImage Magnifier(bool plus) {
  return CursorImage([plus](QPainter& p, const QColor& c, qreal w) {
    p.setPen(QPen(c, w + 0.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
    p.setPen(QPen(c, w + 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(18.5, 18.5), QPointF(27, 27));
    p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 12), QPointF(16, 12));
    if (plus) p.drawLine(QPointF(12, 8), QPointF(12, 16));
  });
}

QImage Hand() {
  return CursorImage([](QPainter& p, const QColor& c, qreal w) {
    p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap));
    for (QPointF d : {QPointF(0, -1), QPointF(0, 1), QPointF(-1, 0), QPointF(1, 0)}) {
      const QPointF tip = QPointF(16, 16) + d * 13, base = QPointF(16, 16) + d * 3;
      const QPointF n(-d.y(), d.x());
      p.drawLine(base, tip);
      p.drawLine(tip, tip - d * 4 + n * 3.5);
      p.drawLine(tip, tip - d * 4 - n * 3.5);
    }
  });
}

}  // namespace

void WriteCursors(SkinWriter& out) {
  out.SaveBytes("aero_arrow.cur", CursorFile(Arrow(), 1, 1));
  out.SaveBytes("big.cur", CursorFile(Magnifier(true), 12, 12));
  out.SaveBytes("small.cur", CursorFile(Magnifier(false), 12, 12));
  out.SaveBytes("hand.cur", CursorFile(Hand(), 16, 16));
}

}  // namespace skingen
