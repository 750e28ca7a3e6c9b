#include "ui/ModeCursors.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cstdint>

#include "core/AppUtils.h"

namespace kavo::ui {

namespace {

const char* const kCursorFiles[kMouseModeCount] = {"aero_arrow.cur", "big.cur", "small.cur", "hand.cur"};

// A cursor file is an icon file with type 2 and the hot spot in place of the
// first entry's planes and bit count.
bool ReadCursorFile(const std::string& path, QCursor& out) {
  QFile f(QString::fromStdString(path));
  QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  if (bytes.size() <= 22 || bytes[2] != 2) return false;
  const auto u16 = [&](int at) { return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8; };
  const int hotX = u16(10), hotY = u16(12);
  QImage image = QImage::fromData(bytes, "CUR");
  if (image.isNull()) {
    bytes[2] = 1;
    image = QImage::fromData(bytes, "ICO");
  }
  if (image.isNull()) return false;
  out = QCursor(QPixmap::fromImage(image), hotX, hotY);
  return true;
}

// A magnifier with a plus (zoom in) or a minus.
QCursor DrawnMagnifier(bool plus) {
  QPixmap drawn(24, 24);
  drawn.fill(Qt::transparent);
  QPainter p(&drawn);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 3));
  p.drawLine(14, 14, 22, 22);
  p.setPen(QPen(Qt::white, 1.5));
  p.setBrush(QColor(255, 255, 255, 90));
  p.drawEllipse(QPointF(9, 9), 7, 7);
  p.drawLine(6, 9, 12, 9);
  if (plus) p.drawLine(9, 6, 9, 12);
  return QCursor(drawn, 9, 9);
}

}  // namespace

QCursor LoadModeCursor(int mode) {
  if (mode < 0 || mode >= kMouseModeCount) mode = kMousePointer;
  QCursor cursor;
  if (ReadCursorFile(GetProgramPath() + "Images/" + kCursorFiles[mode], cursor)) return cursor;
  if (mode == kMousePointer) return QCursor(Qt::ArrowCursor);
  if (mode == kMouseMove) return QCursor(Qt::OpenHandCursor);
  return DrawnMagnifier(mode == kMouseZoomIn);
}

}  // namespace kavo::ui
