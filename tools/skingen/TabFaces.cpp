// The page tab bar: tabs 136 wide, the pieces between and at the ends 29
// wide, each stretched over its button. The chosen tab is dark and 34 high
// so that it runs into the tool bar below; the others are light key caps 31
// high. The slanted sides of the tabs lie in the 29-pixel pieces.
#include "SkinCanvas.h"
#include "ui/SkinTheme.h"

namespace skingen {
namespace {

using namespace kavo::ui::skin;

constexpr int kTabW = 136;
constexpr int kSepW = 29;
constexpr int kTall = 34;   // the chosen tab and the pieces beside it
constexpr int kShort = 31;  // every other part

struct TabLook {
  qreal top;
  qreal bottom;
  QColor fillTop, fillBottom, border;
  bool chosen;
};

TabLook Look(bool chosen) {
  if (chosen) return {1, kTall, QColor(0x2e, 0x37, 0x43), QColor(0x24, 0x2c, 0x37), kLineLight, true};
  return {4, kShort, kCapTop, kCapBottom, kCapBorder, false};
}

QLinearGradient Fill(const TabLook& l) {
  QLinearGradient g(0, l.top, 0, l.bottom);
  g.setColorAt(0, l.fillTop);
  g.setColorAt(1, l.fillBottom);
  return g;
}

// One side of a tab inside a 29-pixel piece: `left` is the tab's left side
// (the tab lies to the right of the slant), else its right side.
void Side(QPainter& p, const TabLook& l, bool left) {
  const qreal r = 4;
  const qreal xb = left ? 3 : kSepW - 3;    // slant foot
  const qreal xt = left ? 16 : kSepW - 16;  // slant head
  const qreal xo = left ? kSepW : 0;        // the piece's edge the tab runs on to
  const qreal dir = left ? 1 : -1;
  QPainterPath shape;
  shape.moveTo(xb, l.bottom);
  shape.lineTo(xt - dir * 1.2, l.top + r);
  shape.quadTo(xt, l.top, xt + dir * r, l.top);
  shape.lineTo(xo, l.top);
  shape.lineTo(xo, l.bottom);
  shape.closeSubpath();
  p.fillPath(shape, Fill(l));
  QPainterPath edge;
  edge.moveTo(xb, l.bottom);
  edge.lineTo(xt - dir * 1.2, l.top + r);
  edge.quadTo(xt, l.top, xt + dir * r, l.top);
  edge.lineTo(xo, l.top);
  p.strokePath(edge, QPen(l.border, 1));
  if (l.chosen) {
    p.setPen(QPen(kAccent, 2));
    p.drawLine(QPointF(xt + dir * r, l.top + 1), QPointF(xo, l.top + 1));
  } else {
    p.setPen(QPen(kCapShine, 1));
    p.drawLine(QPointF(xt + dir * (r + 1), l.top + 1.5), QPointF(xo, l.top + 1.5));
    p.setPen(QPen(kCapBorder, 1));
    p.drawLine(QPointF(std::min(xb, xo), l.bottom - 0.5), QPointF(std::max(xb, xo), l.bottom - 0.5));
  }
}

QImage Body(bool chosen) {
  const TabLook l = Look(chosen);
  QImage img = NewImage(kTabW, chosen ? kTall : kShort);
  QPainter p(&img);
  Smooth(p);
  const QRectF body(0, l.top, kTabW, l.bottom - l.top);
  p.fillRect(body, Fill(l));
  p.setPen(QPen(l.border, 1));
  p.drawLine(QPointF(0, l.top + 0.5), QPointF(kTabW, l.top + 0.5));
  if (chosen) {
    p.setPen(QPen(kAccent, 2));
    p.drawLine(QPointF(0, l.top + 1), QPointF(kTabW, l.top + 1));
  } else {
    p.setPen(QPen(kCapShine, 1));
    p.drawLine(QPointF(0, l.top + 1.5), QPointF(kTabW, l.top + 1.5));
    p.setPen(QPen(kCapBorder, 1));
    p.drawLine(QPointF(0, l.bottom - 0.5), QPointF(kTabW, l.bottom - 0.5));
  }
  return img;
}

// A 29-pixel piece: the right side of the tab to its left (if any), then
// the left side of the tab to its right (if any); the chosen tab is drawn
// last so it lies on top.
enum class Part { None, Chosen, Other };
QImage Piece(Part leftTab, Part rightTab) {
  const bool tall = leftTab == Part::Chosen || rightTab == Part::Chosen;
  QImage img = NewImage(kSepW, tall ? kTall : kShort);
  QPainter p(&img);
  Smooth(p);
  auto draw = [&p](Part part, bool leftSide) {
    if (part != Part::None) Side(p, Look(part == Part::Chosen), leftSide);
  };
  if (leftTab == Part::Chosen) {
    draw(rightTab, true);
    draw(leftTab, false);
  } else {
    draw(leftTab, false);
    draw(rightTab, true);
  }
  return img;
}

}  // namespace

void WriteTabFaces(SkinWriter& out) {
  out.Save("tab1.png", Piece(Part::None, Part::Chosen));   // left end, first tab chosen
  out.Save("tab2.png", Body(true));                        // the chosen tab
  out.Save("tab3.png", Piece(Part::Chosen, Part::Other));  // right of the chosen tab
  out.Save("tab4.png", Body(false));                       // another tab
  out.Save("tab5.png", Piece(Part::Other, Part::Other));   // between two other tabs
  out.Save("tab6.png", Piece(Part::Other, Part::None));    // right end, last tab not chosen
  out.Save("tab7.png", Piece(Part::Other, Part::Chosen));  // left of the chosen tab
  out.Save("tab8.png", Piece(Part::None, Part::Other));    // left end, first tab not chosen
  out.Save("tab9.png", Piece(Part::Chosen, Part::None));   // right end, last tab chosen
}

}  // namespace skingen
