#include "SkinTheme.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace kavo::ui {

QColor FromColorref(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

COLORREF ToColorref(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

void DrawKeycap(QPainter& p, const QRectF& rect, CapTone tone) {
  const bool light = tone == CapTone::Light;
  const QRectF body = rect.adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(body, 3, 3);
  QLinearGradient fill(body.topLeft(), body.bottomLeft());
  fill.setColorAt(0, light ? skin::kCapTop : skin::kRaised.lighter(115));
  fill.setColorAt(1, light ? skin::kCapBottom : skin::kPanel);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.fillPath(path, fill);
  p.setPen(QPen(light ? skin::kCapBorder : skin::kLineLight, 1));
  p.drawPath(path);
  // A thin shine under the top edge gives the cap its depth; the dark cap
  // gets the accent line instead, the mark of the chosen button.
  if (light) {
    p.setPen(QPen(skin::kCapShine, 1));
    p.drawLine(QPointF(body.left() + 3, body.top() + 1), QPointF(body.right() - 3, body.top() + 1));
  } else {
    p.setPen(QPen(skin::kAccent, 2));
    p.drawLine(QPointF(body.left() + 2, body.bottom() - 1), QPointF(body.right() - 2, body.bottom() - 1));
  }
  p.restore();
}

void DrawPlainFace(QPainter& p, const QRect& rect, bool hot, bool pressed) {
  QRect r = pressed ? rect.translated(1, 1) : rect;
  DrawKeycap(p, r, CapTone::Light);
  if (hot && !pressed) p.fillRect(r.adjusted(1, 1, -1, -1), QColor(255, 255, 255, 40));
}

namespace {
// On a light ground (pages that keep the dialogs' pale face) the empty box
// and circle are a white well with a grey rim, as there they always were.
bool LightGround(const QColor& ground) { return ground.lightnessF() > 0.6; }
QColor EmptyWell(const QColor& ground) { return LightGround(ground) ? QColor(Qt::white) : QColor(0x0f, 0x13, 0x18); }
QColor EmptyRim(const QColor& ground) {
  return LightGround(ground) ? QColor(0x6b, 0x6b, 0x6b) : skin::kText.darker(115);
}
}  // namespace

void DrawCheckMark(QPainter& p, const QRect& rect, bool checked, const QColor& ground) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF box = QRectF(rect).adjusted(1.5, 1.5, -1.5, -1.5);
  // The empty box keeps a rim that stands out from what lies behind it, so
  // it reads on the dark skin and on the pictures behind the login box alike.
  p.setPen(QPen(checked ? skin::kAccent.darker(120) : EmptyRim(ground), 1));
  p.setBrush(checked ? skin::kAccent : EmptyWell(ground));
  p.drawRoundedRect(box, 2, 2);
  if (checked) {
    QPen mark(Qt::white, 1.8);
    mark.setCapStyle(Qt::RoundCap);
    mark.setJoinStyle(Qt::RoundJoin);
    p.setPen(mark);
    const qreal w = box.width(), h = box.height();
    const QPointF pts[] = {box.topLeft() + QPointF(w * 0.22, h * 0.52), box.topLeft() + QPointF(w * 0.42, h * 0.72),
                           box.topLeft() + QPointF(w * 0.78, h * 0.28)};
    p.drawPolyline(pts, 3);
  }
  p.restore();
}

void DrawRadioMark(QPainter& p, const QRect& rect, bool checked, const QColor& ground) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF ring = QRectF(rect).adjusted(1.5, 1.5, -1.5, -1.5);
  // Like the check box: a rim around the empty circle that reads on its ground.
  p.setPen(QPen(checked ? skin::kAccent.darker(120) : EmptyRim(ground), 1));
  p.setBrush(EmptyWell(ground));
  p.drawEllipse(ring);
  if (checked) {
    p.setPen(Qt::NoPen);
    p.setBrush(skin::kAccent);
    p.drawEllipse(ring.center(), ring.width() * 0.27, ring.height() * 0.27);
  }
  p.restore();
}

void DrawCheckBox(QPainter& p, const QRect& rect, bool checked) {
  p.fillRect(rect, QColor(0x16, 0x1b, 0x22));
  DrawCheckMark(p, rect, checked);
}

namespace {
double Linear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double Luminance(const QColor& c) {
  return 0.2126 * Linear(c.red()) + 0.7152 * Linear(c.green()) + 0.0722 * Linear(c.blue());
}
}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableTextColor(const QColor& wanted, const QColor& background) {
  constexpr double kReadable = 4.5;
  if (ContrastRatio(wanted, background) >= kReadable) return wanted;
  // Toward white on a dark ground, toward black on a light one, keeping the hue.
  const bool darkGround = Luminance(background) < 0.18;
  const QColor target = darkGround ? Qt::white : Qt::black;
  for (int step = 1; step <= 20; ++step) {
    const double t = step / 20.0;
    const QColor mixed(static_cast<int>(wanted.red() + (target.red() - wanted.red()) * t),
                       static_cast<int>(wanted.green() + (target.green() - wanted.green()) * t),
                       static_cast<int>(wanted.blue() + (target.blue() - wanted.blue()) * t));
    if (ContrastRatio(mixed, background) >= kReadable) return mixed;
  }
  return target;
}

QPalette SkinPalette() {
  using namespace skin;
  QPalette pal;
  const QColor base(0x16, 0x1b, 0x22);
  const QColor disabled(0x5d, 0x68, 0x75);
  pal.setColor(QPalette::Window, kPanel);
  pal.setColor(QPalette::WindowText, kText);
  pal.setColor(QPalette::Base, base);
  pal.setColor(QPalette::AlternateBase, kPanel);
  pal.setColor(QPalette::Text, kText);
  pal.setColor(QPalette::PlaceholderText, kTextDim);
  pal.setColor(QPalette::Button, kRaised);
  pal.setColor(QPalette::ButtonText, kText);
  pal.setColor(QPalette::BrightText, Qt::white);
  pal.setColor(QPalette::Light, kLineLight);
  pal.setColor(QPalette::Midlight, kLine);
  pal.setColor(QPalette::Mid, kLine);
  pal.setColor(QPalette::Dark, QColor(0x0a, 0x0d, 0x11));
  pal.setColor(QPalette::Shadow, Qt::black);
  pal.setColor(QPalette::Highlight, QColor(0x2c, 0x4a, 0x6b));
  pal.setColor(QPalette::HighlightedText, Qt::white);
  pal.setColor(QPalette::ToolTipBase, kRaised);
  pal.setColor(QPalette::ToolTipText, kText);
  pal.setColor(QPalette::Link, kInView);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    pal.setColor(QPalette::Disabled, role, disabled);
  return pal;
}

namespace {

// What lies behind a control: its parent's face (a style sheet may have
// replaced the control's own palette), else the option's window colour.
QColor GroundOf(const QStyleOption* option, const QWidget* widget) {
  if (widget && widget->parentWidget()) return widget->parentWidget()->palette().color(QPalette::Window);
  return option->palette.color(QPalette::Window);
}

class SkinStyle : public QProxyStyle {
 public:
  SkinStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_ToolTip_WakeUpDelay) return 2000;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
  // List headers keep the narrow margins of the dialogs' own headers, so a
  // caption fits the column its page gives it.
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_HeaderMargin) return 2;
    // Tabs take the room of their caption and a little air, as the
    // dialogs' tab controls do, so a narrow panel shows all its tabs.
    if (metric == PM_TabBarTabHSpace) return 10;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
  // The base style draws the empty box dark on dark; the skin's own box
  // shows its rim in every state.
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element == PE_IndicatorBranch && option) {
      // The tree's arrows (which the base style draws half transparent) in
      // the colour furthest from the tree's own ground.
      QStyleOption readable(*option);
      const QColor ground = option->palette.color(QPalette::Base);
      const QColor arrow = ContrastRatio(Qt::white, ground) > ContrastRatio(Qt::black, ground) ? Qt::white : Qt::black;
      for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        readable.palette.setColor(role, arrow);
      return QProxyStyle::drawPrimitive(element, &readable, painter, widget);
    }
    if (element == PE_IndicatorCheckBox && option && !(option->state & State_NoChange)) {
      painter->save();
      if (!(option->state & State_Enabled)) painter->setOpacity(0.5);
      DrawCheckMark(*painter, option->rect, option->state & State_On, GroundOf(option, widget));
      painter->restore();
      return;
    }
    if (element == PE_IndicatorRadioButton && option) {
      painter->save();
      if (!(option->state & State_Enabled)) painter->setOpacity(0.5);
      DrawRadioMark(*painter, option->rect, option->state & State_On, GroundOf(option, widget));
      painter->restore();
      return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
};

}  // namespace

void ApplySkin() {
  QApplication::setStyle(new SkinStyle);
  QApplication::setPalette(SkinPalette());
  // The dialogs' own font, so texts fit the pixel layouts of the panels;
  // the font configuration supplies a metric-compatible face and the CJK
  // fallback.
  QApplication::setFont(QFont(QStringLiteral("Arial"), 9));
}

}  // namespace kavo::ui
