#include "CSkinStatic.h"

#include <QPainter>

#include "DrawText.h"
#include "SkinTheme.h"
#include "WinStyles.h"

namespace {
constexpr COLORREF kGround = 0xF8FFF8;
}

CSkinStatic::CSkinStatic(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

void CSkinStatic::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kavo::ui::FromColorref(kGround));
  p.setFont(font());
  // The ground is fixed and pale, so the text keeps the dialogs' default
  // black rather than the skin's light text colour.
  p.setPen(Qt::black);
  kavo::ui::DrawTextFormatted(p, rect(), text(), kavo::ui::DT_LEFT);
}
