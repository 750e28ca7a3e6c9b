#include "CTGroupBox.h"

#include <QPainter>
#include <QPolygon>

#include "DrawText.h"
#include "WinStyles.h"

using namespace kavo::ui;

// A frame drawn round controls that are its siblings lies under them, so that
// a click inside it reaches the control there and not the frame, whichever
// was made first.
CTGroupBox::CTGroupBox(QWidget* parent, DWORD style) : QGroupBox(parent), m_dwStyle(style) { lower(); }

void CTGroupBox::SetStyle(DWORD style) {
  m_dwStyle = style;
  update();
}

void CTGroupBox::CaptionEnds(DWORD style, int width, int cx, int* leftEnd, int* rightEnd) {
  switch (style & 0x300) {
    case BS_RIGHT:
      *rightEnd = width - 10;
      *leftEnd = *rightEnd - cx;
      break;
    case BS_CENTER:
      *leftEnd = (width - cx) / 2;
      *rightEnd = *leftEnd + cx;
      break;
    default:  // BS_LEFT or none
      *leftEnd = 10;
      *rightEnd = *leftEnd + cx;
      break;
  }
}

void CTGroupBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  const QFontMetrics fm(font());
  const QString caption = QStringLiteral(" %1 ").arg(title());
  const int cx = fm.horizontalAdvance(caption);
  const int cy = fm.height();
  const int half = cy / 2;
  // The control's own rectangle with exclusive right and bottom edges.
  const int left = 0, top = 0, right = width(), bottom = height();
  const int y = top + half;
  int le = 0, re = 0;
  CaptionEnds(m_dwStyle, right - left, cx, &le, &re);

  const QColor light = palette().color(QPalette::Light);
  auto line = [&p](const QColor& c, std::initializer_list<QPoint> pts) {
    p.setPen(QPen(c, 1));
    p.drawPolyline(QPolygon(QList<QPoint>(pts)));
  };
  if (m_dwStyle & BS_FLAT) {
    line(Qt::black, {{le, y}, {left, y}, {left, bottom}, {right, bottom}, {right, y}, {re, y}});
    line(light, {{le, y + 1},
                 {left + 1, y + 1},
                 {left + 1, bottom - 1},
                 {right - 1, bottom - 1},
                 {right - 1, y + 1},
                 {re, y + 1}});
  } else {
    line(palette().color(QPalette::Dark),
         {{le, y}, {left, y}, {left, bottom - 1}, {right - 1, bottom - 1}, {right - 1, y}, {re, y}});
    line(light, {{le, y + 1}, {left + 1, y + 1}, {left + 1, bottom - 1}});
    line(light, {{left, bottom}, {right, bottom}, {right, y - 1}});
    line(light, {{right - 2, y + 1}, {re, y + 1}});
  }

  if (isEnabled()) {
    p.setPen(palette().color(QPalette::Active, QPalette::WindowText));
    DrawTextFormatted(p, QRect(le, y, cx, 0), caption, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP);
  } else {
    // Embossed: the highlight one pixel down and right, the dimmed text over it.
    const QRect box(le, y - half, cx, cy);
    const UINT format = DT_SINGLELINE | DT_NOCLIP;
    p.setPen(light);
    DrawTextFormatted(p, box.translated(1, 1), caption, format);
    p.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
    DrawTextFormatted(p, box, caption, format);
  }
}
