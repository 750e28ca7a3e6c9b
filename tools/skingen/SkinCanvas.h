#pragma once
// Drawing helpers of the skin generator: a fresh transparent picture with an
// antialiased painter, the button plate every icon face stands on, glyph
// pens, and the writer that saves the pictures into the Images folder.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace skingen {

QImage NewImage(int w, int h, QColor fill = Qt::transparent);

// A painter set up for smooth shapes.
void Smooth(QPainter& p);

enum class Plate {
  None,    // glyph only
  Normal,  // the dark button plate
  Active,  // the plate of a switched-on button (accent rim)
};
void DrawPlate(QPainter& p, const QRectF& r, Plate plate, const QColor& rim = QColor());

QPen GlyphPen(const QColor& c, qreal width = 1.6);

// Saves pictures under the output folder and remembers what it wrote.
class SkinWriter {
 public:
  explicit SkinWriter(const QString& dir);
  bool Save(const QString& name, const QImage& image, const char* format = nullptr, int quality = -1);
  bool SaveBytes(const QString& name, const QByteArray& bytes);
  const std::vector<QString>& Written() const { return m_written; }
  bool Ok() const { return m_ok; }

 private:
  QString m_dir;
  std::vector<QString> m_written;
  bool m_ok = true;
};

// The generators, one per kind of picture.
void WriteBackgrounds(SkinWriter& out);
void WriteLoginPictures(SkinWriter& out);
void WriteTabFaces(SkinWriter& out);
void WriteButtonFaces(SkinWriter& out);
void WriteTreeIcons(SkinWriter& out);
void WriteMapIcons(SkinWriter& out);
void WriteSliderSkin(SkinWriter& out);
void WriteCursors(SkinWriter& out);

}  // namespace skingen
