/*
 * Supplies the generators with blank pictures, painter settings, the button plate and round pens,
 * and writes finished pictures to disk. A generator paints into an image from NewImage and passes
 * it to SkinWriter, which creates folders, converts the pixels and keeps one running success flag
 * for all its files.
 */
#include "SkinCanvas.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include "ui/SkinTheme.h"

namespace skingen {

using namespace kavo::ui::skin;

// The fill is needed because a new QImage starts with undefined pixels.
QImage NewImage(int w, int h, QColor fill) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(fill);
  return image;
}

void Smooth(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
}

void DrawPlate(QPainter& p, const QRectF& r, Plate plate, const QColor& rim) {
  if (plate == Plate::None) return;
  // Half a unit of inset keeps the rim, stroked along the middle of its 1-wide pen, inside r.
  const QRectF body = r.adjusted(0.5, 0.5, -0.5, -0.5);
  QLinearGradient fill(body.topLeft(), body.bottomLeft());
  fill.setColorAt(0, kRaised.lighter(118));
  fill.setColorAt(1, kRaised.darker(112));
  QPainterPath path;
  path.addRoundedRect(body, 4, 4);
  p.fillPath(path, fill);
  // `rim` counts only for an active plate; an invalid colour, the default, means the accent.
  p.setPen(QPen(plate == Plate::Active ? (rim.isValid() ? rim : kAccent) : kLineLight, 1));
  p.drawPath(path);
  // Top shine: a hairline inside the upper edge.
  p.setPen(QPen(QColor(255, 255, 255, 28), 1));
  p.drawLine(QPointF(body.left() + 3, body.top() + 1), QPointF(body.right() - 3, body.top() + 1));
}

QPen GlyphPen(const QColor& c, qreal width) {
  QPen pen(c, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

SkinWriter::SkinWriter(const QString& dir) : m_dir(dir) {}

bool SkinWriter::Save(const QString& name, const QImage& image, const char* format, int quality) {
  const QString path = m_dir + "/" + name;
  QDir().mkpath(QFileInfo(path).path());
  // The pictures are written flat where the reader needs no alpha (JPEG, BMP).
  QImage out = image;
  // The match is exact and in capitals. Without a format Qt goes by the file's suffix and the
  // alpha channel is kept.
  if (format && (qstrcmp(format, "JPG") == 0 || qstrcmp(format, "BMP") == 0))
    out = image.convertToFormat(QImage::Format_RGB888);
  else out = image.convertToFormat(QImage::Format_ARGB32);
  const bool ok = out.save(path, format, quality);
  if (!ok) std::fprintf(stderr, "skingen: cannot write %s\n", path.toUtf8().constData());
  // Once a file fails the flag stays false, whatever succeeds later. The name is listed either
  // way.
  m_ok = m_ok && ok;
  m_written.push_back(name);
  return ok;
}

bool SkinWriter::SaveBytes(const QString& name, const QByteArray& bytes) {
  const QString path = m_dir + "/" + name;
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  // A failed open skips the write, and a short write counts as a failure too.
  const bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
  if (!ok) std::fprintf(stderr, "skingen: cannot write %s\n", path.toUtf8().constData());
  m_ok = m_ok && ok;
  m_written.push_back(name);
  return ok;
}

}  // namespace skingen
