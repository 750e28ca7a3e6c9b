/*
 * Replaces QLabel's painting with one text call and fills no background; the style bits are
 * translated to DT_* flags anew at each paint, so a style change needs only a repaint.
 */
#include "CTransparentStatic.h"

#include <QPainter>

#include "DrawText.h"
#include "WinStyles.h"
#include "sys/TextCodec.h"

using namespace kavo::ui;

CTransparentStatic::CTransparentStatic(QWidget* parent, DWORD style) : QLabel(parent), m_dwStyle(style) {
  // Keeps QLabel from reading markup in a text that paintEvent draws literally.
  setTextFormat(Qt::PlainText);
}

void CTransparentStatic::SetTextW(const QString& text) { setText(text); }

void CTransparentStatic::SetText(const std::string& text) { setText(kavo::FromGbk(text)); }

void CTransparentStatic::DrawTransparentText() { repaint(); }

void CTransparentStatic::SetStyle(DWORD style) {
  m_dwStyle = style;
  update();
}

UINT CTransparentStatic::TextFormat(DWORD style) {
  UINT format = 0;
  if (style & SS_RIGHT) format |= DT_RIGHT;
  if (style & SS_CENTER) format |= DT_CENTER;
  if (style & SS_CENTERIMAGE) format |= DT_VCENTER | DT_SINGLELINE;
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  if (style & SS_WORDELLIPSIS) format |= DT_WORD_ELLIPSIS;
  if (style & SS_ENDELLIPSIS) format |= DT_END_ELLIPSIS;
  if (style & SS_PATHELLIPSIS) format |= DT_PATH_ELLIPSIS;
  // One bit of this mask is enough to turn word breaks off; style 0 yields DT_WORDBREAK alone.
  if (!(style & 0xC20C)) format |= DT_WORDBREAK;
  return format;
}

void CTransparentStatic::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  // The Active group is named outright, so a disabled label keeps its normal colour.
  p.setPen(palette().color(QPalette::Active, QPalette::WindowText));
  DrawTextFormatted(p, rect(), text(), TextFormat(m_dwStyle));
}
