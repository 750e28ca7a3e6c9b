/*
 * Draws the skin's symbols as vector strokes and fills in 16-unit design coordinates, leaving size
 * and place to the caller's transform. DrawGlyph switches on the symbol, and its cases set their
 * own pens and brushes or call a shared helper from the unnamed namespace. DrawLayout first works
 * out a list of windows on a grid and then paints them in one loop. Both save and restore the
 * painter, while DrawBadge leaves its pen and brush behind on it.
 */
#include "Glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <vector>

#include "SkinCanvas.h"
#include "ui/SkinTheme.h"

namespace skingen {
namespace {

using namespace kavo::ui::skin;

// The two head strokes run back from the tip by `head` along the shaft and 0.8 of that to either
// side. For (8,8) to (8,1.5) with head 2.5, u is (0,-1) and n is (1,0), so they end at (10,4) and
// (6,4). `from` and `to` must differ, because the direction is divided by the length.
void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& c, qreal head = 3) {
  p.setPen(GlyphPen(c));
  p.drawLine(from, to);
  const QPointF d = to - from;
  const qreal len = std::hypot(d.x(), d.y());
  const QPointF u = d / len, n(-u.y(), u.x());
  p.drawLine(to, to - u * head + n * head * 0.8);
  p.drawLine(to, to - u * head - n * head * 0.8);
}

// The handle starts about 4.95 from the lens centre, just beyond the 4.6 radius, so its thick
// round cap merges with the rim. The 2.4 pen stays set on return, so a caller that draws on must
// choose its own.
void Magnifier(QPainter& p, const QColor& c) {
  p.setPen(GlyphPen(c, 1.7));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(6.8, 6.8), 4.6, 4.6);
  p.setPen(GlyphPen(c, 2.4));
  p.drawLine(QPointF(10.3, 10.3), QPointF(14, 14));
}

// Opening lifts the shackle by 2.5 and drops its right leg: the arc then ends at (11,2), well
// above the body's top at 7.5. Closed, both legs reach y = 8 and the body, painted last, covers
// their ends.
void Padlock(QPainter& p, const QColor& c, bool closed) {
  p.setPen(GlyphPen(c, 1.6));
  p.setBrush(Qt::NoBrush);
  QPainterPath shackle;
  const qreal lift = closed ? 0 : 2.5;
  shackle.moveTo(5, 8 - (closed ? 0 : 0));
  shackle.lineTo(5, 5 - lift);
  // Path arcs take whole degrees, unlike drawArc with its sixteenths. A sweep of -180 from 180
  // runs clockwise over the top to the right side.
  shackle.arcTo(QRectF(5, 1.5 - lift, 6, 6), 180, -180);
  shackle.lineTo(11, closed ? 8 : 4.5 - lift);
  p.drawPath(shackle);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawRoundedRect(QRectF(3.5, 7.5, 9, 7), 1.5, 1.5);
}

// Right-angle brackets with arms of `arm` at the four corners of `box`.
void CornerBrackets(QPainter& p, const QRectF& box, qreal arm) {
  // The signs turn both arms towards the box's centre. With a box from 2 to 14 and arm 4, the top
  // right corner (14,2) gets sx = -1 and sy = 1, so its arms end at (10,2) and (14,6). The pen is
  // the caller's.
  for (QPointF corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
    const qreal sx = corner.x() < box.center().x() ? 1 : -1, sy = corner.y() < box.center().y() ? 1 : -1;
    p.drawLine(corner, corner + QPointF(arm * sx, 0));
    p.drawLine(corner, corner + QPointF(0, arm * sy));
  }
}

// A screen split into four windows, filling the cell.
void FourPanes(QPainter& p, const QColor& c) {
  // Only the pen is set here. The frame stays hollow because DrawGlyph has cleared the brush
  // before.
  p.setPen(GlyphPen(c, 1.2));
  p.drawRect(QRectF(1.5, 1.5, 13, 13));
  p.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
  p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
}

}  // namespace

// The dark disc goes down first so that the sign stands clear of whatever symbol lies beneath.
// With its radius of 4.2 around 12.5 it reaches 16.7, slightly past the design box. Smoothing is
// not switched on here; it follows the painter's state.
void DrawBadge(QPainter& p, bool plus, const QColor& color) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x14, 0x18, 0x1e));
  p.drawEllipse(QPointF(12.5, 12.5), 4.2, 4.2);
  p.setPen(GlyphPen(color, 1.5));
  p.drawLine(QPointF(10.5, 12.5), QPointF(14.5, 12.5));
  if (plus) p.drawLine(QPointF(12.5, 10.5), QPointF(12.5, 14.5));
}

// Cases start with an empty brush but with the caller's pen, so each has to set a pen before it
// strokes. `on` changes the microphone, both speakers, the megaphone, the camera of Record, the
// tour and the bell; the other symbols ignore it. There is no default case, so a new enumerator
// draws nothing until it gets one.
void DrawGlyph(QPainter& p, Glyph glyph, const QColor& c, bool on) {
  p.save();
  Smooth(p);
  p.setBrush(Qt::NoBrush);
  switch (glyph) {
    case Glyph::Pointer: {
      QPolygonF arrow({{4, 2}, {4, 14}, {7, 11}, {9.5, 15}, {11.3, 14}, {8.8, 10}, {13, 10}});
      p.setPen(GlyphPen(c, 1.3));
      p.setBrush(QColor(c.red(), c.green(), c.blue(), 60));
      p.drawPolygon(arrow);
      break;
    }
    case Glyph::Move:
      Arrow(p, {8, 8}, {8, 1.5}, c, 2.5);
      Arrow(p, {8, 8}, {8, 14.5}, c, 2.5);
      Arrow(p, {8, 8}, {1.5, 8}, c, 2.5);
      Arrow(p, {8, 8}, {14.5, 8}, c, 2.5);
      break;
    case Glyph::ZoomIn:
    case Glyph::ZoomOut:
    case Glyph::Search:
      Magnifier(p, c);
      // Search is the bare magnifier. The zoom signs add a 4.4 long bar centred on the lens at
      // 6.8, with a thinner pen than the handle's, and ZoomIn crosses it with a second one.
      if (glyph != Glyph::Search) {
        p.setPen(GlyphPen(c, 1.4));
        p.drawLine(QPointF(4.6, 6.8), QPointF(9, 6.8));
        if (glyph == Glyph::ZoomIn) p.drawLine(QPointF(6.8, 4.6), QPointF(6.8, 9));
      }
      break;
    case Glyph::FullScreen:
      p.setPen(GlyphPen(c, 1.7));
      CornerBrackets(p, QRectF(QPointF(2, 2), QPointF(14, 14)), 4);
      break;
    case Glyph::Stream:
      p.setPen(GlyphPen(c, 1.4));
      p.drawRoundedRect(QRectF(1.5, 2.5, 9, 7), 1, 1);
      p.drawRoundedRect(QRectF(7.5, 8.5, 7, 5.5), 1, 1);
      Arrow(p, {12, 3.5}, {12, 6.8}, c, 1.8);
      Arrow(p, {4, 13.5}, {4, 10.5}, c, 1.8);
      break;
    case Glyph::Capture:
      p.setPen(GlyphPen(c, 1.4));
      p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9.5), 2, 2);
      p.drawLine(QPointF(5, 4.5), QPointF(6.3, 2.5));
      p.drawLine(QPointF(6.3, 2.5), QPointF(9.7, 2.5));
      p.drawLine(QPointF(9.7, 2.5), QPointF(11, 4.5));
      p.drawEllipse(QPointF(8, 9.2), 2.8, 2.8);
      break;
    case Glyph::Mic:
      p.setPen(GlyphPen(c, 1.5));
      if (on) p.setBrush(c);
      p.drawRoundedRect(QRectF(5.5, 1.5, 5, 8.5), 2.5, 2.5);
      p.setBrush(Qt::NoBrush);
      // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock. 200 to 340
      // degrees passes through the bottom, which gives the cradle under the capsule; the stem
      // starts at 12.5 to overlap its lowest point at 13.
      p.drawArc(QRectF(3, 4, 10, 9), 200 * 16, 140 * 16);
      p.drawLine(QPointF(8, 12.5), QPointF(8, 14.5));
      p.drawLine(QPointF(5.5, 14.5), QPointF(10.5, 14.5));
      break;
    case Glyph::Speaker:
    case Glyph::SpeakerMuted: {
      QPolygonF cone({{2, 6}, {5, 6}, {9, 2.5}, {9, 13.5}, {5, 10}, {2, 10}});
      p.setPen(GlyphPen(c, 1.3));
      // Same colour at full or low alpha: solid when on, a faint tint when off. The muted speaker
      // follows `on` as well, apart from its cross.
      p.setBrush(QColor(c.red(), c.green(), c.blue(), on ? 255 : 70));
      p.drawPolygon(cone);
      p.setBrush(Qt::NoBrush);
      if (glyph == Glyph::SpeakerMuted) {
        p.setPen(GlyphPen(c, 1.5));
        p.drawLine(QPointF(11, 6), QPointF(14.5, 9.5));
        p.drawLine(QPointF(14.5, 6), QPointF(11, 9.5));
      } else {
        p.setPen(GlyphPen(c, 1.4));
        // Starting at -55 and sweeping 110 degrees centres each sound wave on three o'clock,
        // facing away from the cone.
        p.drawArc(QRectF(7, 4.5, 6, 7), -55 * 16, 110 * 16);
        p.drawArc(QRectF(6, 2, 9.5, 12), -55 * 16, 110 * 16);
      }
      break;
    }
    case Glyph::Megaphone: {
      QPolygonF horn({{2.5, 6.5}, {6, 6.5}, {13, 2.5}, {13, 13.5}, {6, 9.5}, {2.5, 9.5}});
      p.setPen(GlyphPen(c, 1.3));
      p.setBrush(QColor(c.red(), c.green(), c.blue(), on ? 255 : 60));
      p.drawPolygon(horn);
      p.setBrush(Qt::NoBrush);
      p.drawLine(QPointF(5, 9.5), QPointF(6.5, 14));
      if (on) {
        p.drawLine(QPointF(14.8, 6), QPointF(15.5, 5.3));
        p.drawLine(QPointF(14.8, 10), QPointF(15.5, 10.7));
      }
      break;
    }
    case Glyph::Record:
      p.setPen(GlyphPen(c, 1.3));
      p.drawRoundedRect(QRectF(1.5, 4, 9, 8), 1.5, 1.5);
      p.drawPolygon(QPolygonF({{10.5, 7}, {14.5, 4.5}, {14.5, 11.5}, {10.5, 9}}));
      p.setPen(Qt::NoPen);
      // Only the lens dot turns to the alarm colour while on; RecordDot below has it in either
      // state.
      p.setBrush(on ? kAlarm : c);
      p.drawEllipse(QPointF(6, 8), 2, 2);
      break;
    case Glyph::RecordDot:
      p.setPen(GlyphPen(c, 1.4));
      p.drawEllipse(QPointF(8, 8), 6, 6);
      p.setPen(Qt::NoPen);
      p.setBrush(kAlarm);
      p.drawEllipse(QPointF(8, 8), 3.6, 3.6);
      break;
    case Glyph::Tour: {
      p.setPen(GlyphPen(c, 1.6));
      // Two arcs of 150 degrees leave gaps at 0 to 30 and 180 to 210 for the arrowheads. The arc's
      // end at 30 degrees is (8 + 6 cos 30, 8 - 6 sin 30), about (13.2,5), where the first head
      // has its corner; the second sits opposite at (2.8,11). Moving the arcs means moving these
      // points too.
      p.drawArc(QRectF(2, 2, 12, 12), 30 * 16, 150 * 16);
      p.drawArc(QRectF(2, 2, 12, 12), 210 * 16, 150 * 16);
      p.drawLine(QPointF(13.2, 5), QPointF(13.2, 1.8));
      p.drawLine(QPointF(13.2, 5), QPointF(10, 5));
      p.drawLine(QPointF(2.8, 11), QPointF(2.8, 14.2));
      p.drawLine(QPointF(2.8, 11), QPointF(6, 11));
      if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPolygon(QPolygonF({{6.5, 5.5}, {11, 8}, {6.5, 10.5}}));
      }
      break;
    }
    case Glyph::Bell: {
      QPainterPath bell;
      bell.moveTo(3, 12);
      bell.lineTo(4.5, 10);
      bell.lineTo(4.5, 7);
      // With both control points at y = 3 the dome peaks at y = 4, just under the knob's stroke,
      // which ends at 3.5.
      bell.cubicTo(4.5, 3, 11.5, 3, 11.5, 7);
      bell.lineTo(11.5, 10);
      bell.lineTo(13, 12);
      bell.closeSubpath();
      p.setPen(GlyphPen(c, 1.3));
      p.setBrush(QColor(c.red(), c.green(), c.blue(), on ? 255 : 60));
      p.drawPath(bell);
      p.drawLine(QPointF(8, 2), QPointF(8, 3.5));
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(6, 11.5, 4, 3.5), 180 * 16, 180 * 16);
      if (on) {
        p.drawArc(QRectF(0.5, 2.5, 4, 8), 100 * 16, 70 * 16);
        p.drawArc(QRectF(11.5, 2.5, 4, 8), 10 * 16, 70 * 16);
      }
      break;
    }
    case Glyph::Fill:
      p.setPen(GlyphPen(c, 1.3));
      p.drawRect(QRectF(1.5, 3.5, 13, 9));
      Arrow(p, {6.5, 8}, {3, 8}, c, 1.8);
      Arrow(p, {9.5, 8}, {13, 8}, c, 1.8);
      break;
    case Glyph::KeepAspect:
      p.setPen(GlyphPen(c, 1.3));
      p.drawRect(QRectF(1.5, 3.5, 13, 9));
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawRect(QRectF(4.5, 5.5, 7, 5));
      break;
    case Glyph::LockOpen:
    case Glyph::LockClosed: Padlock(p, c, glyph == Glyph::LockClosed); break;
    case Glyph::Stop:
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawRoundedRect(QRectF(3.5, 3.5, 9, 9), 1.5, 1.5);
      break;
    case Glyph::StopAll:
      FourPanes(p, c);
      p.setPen(Qt::NoPen);
      p.setBrush(kAlarm);
      p.drawRoundedRect(QRectF(5, 5, 6, 6), 1, 1);
      break;
    case Glyph::RecordAll:
    case Glyph::RecordAllStop:
      FourPanes(p, c);
      // The dark outline separates the red mark from the pane lines that cross behind it, so the
      // panes must be drawn first.
      p.setPen(QPen(QColor(0x1c, 0x22, 0x2a), 1.5));
      p.setBrush(kAlarm);
      if (glyph == Glyph::RecordAll) p.drawEllipse(QPointF(8, 8), 3.8, 3.8);
      else p.drawRoundedRect(QRectF(4.5, 4.5, 7, 7), 1, 1);
      break;
    case Glyph::TvWall:
      p.setPen(GlyphPen(c, 1.2));
      // A step of 6 by 5 for screens of 5.5 by 4.5 leaves a gap of 0.5 both ways.
      for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 2; ++k) p.drawRect(QRectF(1.5 + k * 6, 2.5 + r * 5, 5.5, 4.5));
      p.setPen(GlyphPen(kAccent, 1.8));
      p.drawLine(QPointF(9.5, 14.5), QPointF(14.5, 9.5));
      break;
    case Glyph::ListToggle:
      p.setPen(GlyphPen(c, 1.3));
      p.drawRect(QRectF(1.5, 2.5, 13, 11));
      p.drawLine(QPointF(6, 2.5), QPointF(6, 13.5));
      for (qreal y : {5.5, 8.0, 10.5}) p.drawLine(QPointF(2.8, y), QPointF(4.6, y));
      break;
    case Glyph::Iris:
      p.setPen(GlyphPen(c, 1.3));
      p.drawEllipse(QPointF(7, 7), 5.5, 5.5);
      for (int k = 0; k < 6; ++k) {
        // Each blade runs from the rim at angle a to an inner circle of radius 2.2, turned on by
        // 1.2 radians, which gives the swirl. For k = 0 that is (12.5,7) to about (7.8,9.05). The
        // centre is 7, not 8, which keeps the symbol further from the corner DrawBadge uses.
        const qreal a = k * M_PI / 3;
        p.drawLine(QPointF(7 + 5.5 * std::cos(a), 7 + 5.5 * std::sin(a)),
                   QPointF(7 + 2.2 * std::cos(a + 1.2), 7 + 2.2 * std::sin(a + 1.2)));
      }
      break;
    case Glyph::Focus:
      // Focus brackets around a point, as a camera's focus mark.
      p.setPen(GlyphPen(c, 1.4));
      // This box is centred on 7 like the iris, so the dot below must keep the same centre.
      CornerBrackets(p, QRectF(QPointF(1.5, 1.5), QPointF(12.5, 12.5)), 3.5);
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawEllipse(QPointF(7, 7), 2, 2);
      break;
    case Glyph::Lens: Magnifier(p, c); break;
    case Glyph::Plus:
    case Glyph::Minus:
      p.setPen(GlyphPen(c, 2));
      p.drawLine(QPointF(3.5, 8), QPointF(12.5, 8));
      if (glyph == Glyph::Plus) p.drawLine(QPointF(8, 3.5), QPointF(8, 12.5));
      break;
    case Glyph::Go:
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawPolygon(QPolygonF({{5, 3}, {13, 8}, {5, 13}}));
      break;
    case Glyph::Close:
      p.setPen(GlyphPen(c, 1.6));
      p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
      p.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
      break;
    case Glyph::Gear: {
      p.setPen(GlyphPen(c, 1.4));
      p.drawEllipse(QPointF(8, 8), 2.2, 2.2);
      QPainterPath teeth;
      for (int k = 0; k < 8; ++k) {
        // Eight teeth 45 degrees apart start at radius 4.3, just inside the 4.4 ring drawn
        // afterwards, so no gap shows between them.
        const qreal a = k * M_PI / 4;
        p.drawLine(QPointF(8 + 4.3 * std::cos(a), 8 + 4.3 * std::sin(a)),
                   QPointF(8 + 6.3 * std::cos(a), 8 + 6.3 * std::sin(a)));
      }
      p.drawEllipse(QPointF(8, 8), 4.4, 4.4);
      break;
    }
    case Glyph::Minimise:
      p.setPen(GlyphPen(c, 1.8));
      p.drawLine(QPointF(4, 11), QPointF(12, 11));
      break;
    case Glyph::Restore:
      p.setPen(GlyphPen(c, 1.3));
      p.drawRect(QRectF(6.5, 3.5, 6.5, 6.5));
      // The front window needs an opaque fill to hide the back one where they overlap, from 6.5 to
      // 10 both ways.
      p.setBrush(QColor(0x16, 0x1b, 0x22));
      p.drawRect(QRectF(3.5, 6.5, 6.5, 6.5));
      break;
    case Glyph::Joystick:
      p.setPen(GlyphPen(c, 1.4));
      p.drawEllipse(QPointF(8, 4.5), 2.8, 2.8);
      p.drawLine(QPointF(8, 7.3), QPointF(8, 11));
      p.drawRoundedRect(QRectF(2.5, 11, 11, 3.5), 1.5, 1.5);
      break;
    case Glyph::Auto: {
      p.setPen(GlyphPen(c, 1.4));
      // The arc leaves the first 60 degrees open. Its end at 60 degrees lies near (11.3,2.4),
      // where the two arrowhead strokes meet.
      p.drawArc(QRectF(1.5, 1.5, 13, 13), 60 * 16, 300 * 16);
      p.drawLine(QPointF(11.3, 2.4), QPointF(11.7, 5.2));
      p.drawLine(QPointF(11.3, 2.4), QPointF(8.6, 3.1));
      QFont f(QStringLiteral("Liberation Sans"));
      // The size is in design units, since the painter's transform scales text along with the
      // shapes.
      f.setPixelSize(7);
      f.setBold(true);
      p.setFont(f);
      p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("A"));
      break;
    }
  }
  p.restore();
}

// Uneven layouts have a case of their own; any other count becomes a square grid.
void DrawLayout(QPainter& p, int cells, const QColor& c) {
  // Each entry: grid size n, then windows as (x, y, w, h) in grid units.
  struct Win {
    int x, y, w, h;
  };
  int n = 1;
  std::vector<Win> wins;
  auto grid = [&](int size) {
    n = size;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) wins.push_back({x, y, 1, 1});
  };
  // Places the large windows first, marks the cells they cover and fills the rest with single
  // cells, row by row. Size 4 with one 3 x 3 window gives 1 + 7 = 8 windows. The large windows
  // must lie inside the grid, because `used` is indexed without a check.
  auto bigPlusRest = [&](int size, std::vector<Win> bigs) {
    n = size;
    std::vector<std::vector<bool>> used(n, std::vector<bool>(n, false));
    for (const Win& b : bigs) {
      wins.push_back(b);
      for (int y = b.y; y < b.y + b.h; ++y)
        for (int x = b.x; x < b.x + b.w; ++x) used[y][x] = true;
    }
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        if (!used[y][x]) wins.push_back({x, y, 1, 1});
  };
  switch (cells) {
    case 2:
      n = 2;
      wins = {{0, 0, 1, 2}, {1, 0, 1, 2}};
      break;
    case 6: bigPlusRest(3, {{0, 0, 2, 2}}); break;
    case 8: bigPlusRest(4, {{0, 0, 3, 3}}); break;
    case 10: bigPlusRest(4, {{0, 0, 2, 2}, {2, 0, 2, 2}}); break;
    case 13: bigPlusRest(4, {{1, 1, 2, 2}}); break;
    // The side is the rounded root, so 16 gives 4 x 4. A count that is no square gets the nearest
    // grid: 5 gives 2 x 2, thus four windows. The lower limit of 1 keeps the division by n valid
    // for 0.
    default: grid(std::max(1, static_cast<int>(std::lround(std::sqrt(cells))))); break;
  }
  p.save();
  Smooth(p);
  const QRectF box(1, 1, 14, 14);
  const qreal unit = box.width() / n;
  // Dense grids get a narrower gap to keep their windows visible: at n = 8 a cell is 1.75 wide,
  // leaving 1.2 instead of 0.75. Half the gap is taken off each side, so neighbours stand one full
  // gap apart.
  const qreal gap = n >= 6 ? 0.55 : 1.0;
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  for (const Win& w : wins)
    p.drawRect(QRectF(box.left() + w.x * unit + gap / 2, box.top() + w.y * unit + gap / 2, w.w * unit - gap,
                      w.h * unit - gap));
  p.restore();
}

}  // namespace skingen
