// The numbered face pictures of the image buttons ("Images/res/<id>.png"),
// each at the size its button has on its panel: the buttons draw them at
// their own size, never stretched.
#include <QFont>
#include <QRadialGradient>

#include <functional>

#include "Glyphs.h"
#include "SkinCanvas.h"
#include "ui/SkinFiles.h"
#include "ui/SkinTheme.h"

namespace skingen {
namespace {

using namespace kavo::ui::skin;

void SaveFace(SkinWriter& out, unsigned id, const QImage& image) {
  out.Save(QString::fromStdString(kavo::ui::ResourceImageName(id, "PNG")), image);
}

// Maps the 16 x 16 design box onto a square of `size` pixels centred in the face.
void DesignBox(QPainter& p, const QSize& face, qreal size) {
  p.translate((face.width() - size) / 2.0, (face.height() - size) / 2.0);
  p.scale(size / 16.0, size / 16.0);
}

// A tool bar button: plate plus symbol, 22 x 22.
QImage ToolFace(Glyph glyph, bool on = false, QColor onColor = kAccent, QSize size = {22, 22}) {
  QImage img = NewImage(size.width(), size.height());
  QPainter p(&img);
  Smooth(p);
  DrawPlate(p, QRectF(0, 0, size.width(), size.height()), on ? Plate::Active : Plate::Normal, onColor);
  DesignBox(p, size, 14);
  DrawGlyph(p, glyph, on ? onColor : kGlyph, on);
  return img;
}

QImage LensFace(Glyph glyph, bool plus) {
  QImage img = NewImage(22, 22);
  QPainter p(&img);
  Smooth(p);
  DrawPlate(p, QRectF(0, 0, 22, 22), Plate::Normal);
  DesignBox(p, img.size(), 16);
  DrawGlyph(p, glyph, kGlyph);
  DrawBadge(p, plus, plus ? kOnline : kAccent);
  return img;
}

QImage LayoutFace(int cells) {
  QImage img = NewImage(22, 22);
  QPainter p(&img);
  Smooth(p);
  DrawPlate(p, QRectF(0, 0, 22, 22), Plate::Normal);
  DesignBox(p, img.size(), 16);
  DrawLayout(p, cells, kGlyph);
  return img;
}

QImage SeparatorFace() {
  QImage img = NewImage(7, 22);
  QPainter p(&img);
  p.setPen(QPen(QColor(0, 0, 0, 140), 1));
  p.drawLine(QPointF(3.5, 3), QPointF(3.5, 19));
  p.setPen(QPen(QColor(255, 255, 255, 30), 1));
  p.drawLine(QPointF(4.5, 3), QPointF(4.5, 19));
  return img;
}

// A PTZ direction: an arrow head pointing at `angle` degrees (0 = right,
// 90 = down) on the panel's ring; no plate.
QImage DirectionFace(qreal angle) {
  QImage img = NewImage(15, 15);
  QPainter p(&img);
  Smooth(p);
  p.translate(7.5, 7.5);
  p.rotate(angle);
  QPainterPath head;
  head.moveTo(5.5, 0);
  head.lineTo(-3.5, -5.2);
  head.lineTo(-1.5, 0);
  head.lineTo(-3.5, 5.2);
  head.closeSubpath();
  p.setPen(QPen(QColor(0, 0, 0, 150), 1.2));
  p.setBrush(kGlyph);
  p.drawPath(head);
  return img;
}

QImage AutoFace() {
  QImage img = NewImage(31, 31);
  QPainter p(&img);
  Smooth(p);
  QRadialGradient disc(QPointF(13, 11), 18);
  disc.setColorAt(0, kRaised.lighter(130));
  disc.setColorAt(1, kRaised.darker(110));
  p.setPen(QPen(kLineLight, 1));
  p.setBrush(disc);
  p.drawEllipse(QRectF(1, 1, 29, 29));
  DesignBox(p, img.size(), 18);
  DrawGlyph(p, Glyph::Auto, kGlyph);
  return img;
}

// The window frame's buttons: the symbol on a faint plate that brightens
// with the hot face.
QImage FrameFace(Glyph glyph) {
  QImage img = NewImage(26, 17);
  QPainter p(&img);
  Smooth(p);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 18));
  p.drawRoundedRect(QRectF(0.5, 0.5, 25, 16), 3, 3);
  DesignBox(p, img.size(), 13);
  DrawGlyph(p, glyph, glyph == Glyph::Close ? QColor(0xff, 0x8a, 0x80) : kGlyph);
  return img;
}

// A key cap for a captioned button, with an optional symbol at its left end.
QImage CapFace(QSize size, kavo::ui::CapTone tone, std::function<void(QPainter&)> symbol = {}) {
  QImage img = NewImage(size.width(), size.height());
  QPainter p(&img);
  Smooth(p);
  kavo::ui::DrawKeycap(p, QRectF(0, 0, size.width(), size.height()), tone);
  if (symbol) {
    p.translate(6, (size.height() - 14) / 2.0);
    p.scale(14 / 16.0, 14 / 16.0);
    symbol(p);
  }
  return img;
}

}  // namespace

void WriteButtonFaces(SkinWriter& out) {
  using kavo::ui::CapTone;
  const QColor capGlyph(0x3a, 0x44, 0x50);
  // Captioned key caps.
  SaveFace(out, 131, CapFace({62, 23}, CapTone::Light));  // login, cancel
  SaveFace(out, 155, CapFace({73, 23}, CapTone::Dark));   // device list view: chosen
  SaveFace(out, 156, CapFace({73, 23}, CapTone::Light));  // device list view: other
  SaveFace(out, 161, CapFace({219, 23}, CapTone::Light, [&](QPainter& p) { DrawGlyph(p, Glyph::Joystick, capGlyph); }));
  SaveFace(out, 162, CapFace({219, 23}, CapTone::Light, [&](QPainter& p) { DrawGlyph(p, Glyph::Bell, capGlyph); }));
  SaveFace(out, 189, CapFace({57, 28}, CapTone::Light));
  SaveFace(out, 190, CapFace({100, 28}, CapTone::Light));
  SaveFace(out, 329, CapFace({160, 28}, CapTone::Light));

  // Window frame.
  SaveFace(out, 150, FrameFace(Glyph::Close));
  SaveFace(out, 151, FrameFace(Glyph::Gear));
  SaveFace(out, 152, FrameFace(Glyph::Minimise));
  SaveFace(out, 368, FrameFace(Glyph::Restore));

  // Device list search.
  SaveFace(out, 172, ToolFace(Glyph::Search));

  // PTZ panel.
  SaveFace(out, 157, DirectionFace(90));   // down
  SaveFace(out, 158, DirectionFace(180));  // left
  SaveFace(out, 159, DirectionFace(0));    // right
  SaveFace(out, 160, DirectionFace(270));  // up
  SaveFace(out, 348, DirectionFace(225));  // left and up
  SaveFace(out, 350, DirectionFace(315));  // right and up
  SaveFace(out, 351, DirectionFace(135));  // left and down
  SaveFace(out, 352, DirectionFace(45));   // right and down
  SaveFace(out, 353, AutoFace());
  SaveFace(out, 166, LensFace(Glyph::Iris, true));
  SaveFace(out, 167, LensFace(Glyph::Iris, false));
  SaveFace(out, 170, LensFace(Glyph::Focus, true));
  SaveFace(out, 165, LensFace(Glyph::Focus, false));
  SaveFace(out, 168, LensFace(Glyph::Lens, true));
  SaveFace(out, 169, LensFace(Glyph::Lens, false));
  SaveFace(out, 171, ToolFace(Glyph::Minus, false, kAccent, {23, 23}));
  SaveFace(out, 173, ToolFace(Glyph::Go, false, kAccent, {23, 23}));
  SaveFace(out, 174, ToolFace(Glyph::Plus, false, kAccent, {23, 23}));

  // Preview tool bar.
  SaveFace(out, 294, ToolFace(Glyph::Pointer));
  SaveFace(out, 293, ToolFace(Glyph::Move));
  SaveFace(out, 292, ToolFace(Glyph::ZoomIn));
  SaveFace(out, 295, ToolFace(Glyph::ZoomOut));
  SaveFace(out, 343, SeparatorFace());
  SaveFace(out, 188, ToolFace(Glyph::FullScreen));
  SaveFace(out, 187, ToolFace(Glyph::Stream));
  SaveFace(out, 175, ToolFace(Glyph::Capture));
  SaveFace(out, 177, ToolFace(Glyph::Mic));
  SaveFace(out, 211, ToolFace(Glyph::Mic, true, kOnline));
  SaveFace(out, 176, ToolFace(Glyph::SpeakerMuted));
  SaveFace(out, 212, ToolFace(Glyph::Speaker, true, kOnline));
  SaveFace(out, 967, ToolFace(Glyph::Megaphone));
  SaveFace(out, 968, ToolFace(Glyph::Megaphone, true, kOnline));
  SaveFace(out, 276, ToolFace(Glyph::Record));
  SaveFace(out, 275, ToolFace(Glyph::Record, true, kAlarm));
  SaveFace(out, 240, ToolFace(Glyph::Tour));
  SaveFace(out, 238, ToolFace(Glyph::Tour, true, kInView));
  SaveFace(out, 230, ToolFace(Glyph::Bell));
  SaveFace(out, 229, ToolFace(Glyph::Bell, true, kAccent));
  SaveFace(out, 233, ToolFace(Glyph::Fill));
  SaveFace(out, 232, ToolFace(Glyph::KeepAspect));
  SaveFace(out, 280, ToolFace(Glyph::LockOpen));
  SaveFace(out, 279, ToolFace(Glyph::LockClosed, true, kAccent));
  SaveFace(out, 178, ToolFace(Glyph::Stop));
  SaveFace(out, 208, ToolFace(Glyph::StopAll));
  SaveFace(out, 331, ToolFace(Glyph::RecordAll));
  SaveFace(out, 330, ToolFace(Glyph::RecordAllStop, true, kAlarm));
  SaveFace(out, 239, ToolFace(Glyph::TvWall));
  SaveFace(out, 1409, ToolFace(Glyph::ListToggle));
  const struct {
    unsigned id;
    int cells;
  } layouts[] = {{179, 1},  {180, 4},  {181, 6},  {182, 8},  {183, 9},  {328, 10}, {325, 13},
                 {184, 16}, {185, 25}, {186, 36}, {326, 49}, {327, 64}, {1408, 2}};
  for (const auto& l : layouts) SaveFace(out, l.id, LayoutFace(l.cells));
}

}  // namespace skingen
