#include "DrawText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

#include "WinStyles.h"

namespace kavo::ui {

int QtTextFlags(UINT format) {
  int flags = 0;
  if (format & DT_CENTER) flags |= Qt::AlignHCenter;
  else if (format & DT_RIGHT) flags |= Qt::AlignRight;
  else flags |= Qt::AlignLeft;
  // Vertical placement only applies to a single line, as in the dialogs.
  if (format & DT_SINGLELINE) {
    flags |= Qt::TextSingleLine;
    if (format & DT_VCENTER) flags |= Qt::AlignVCenter;
    else if (format & DT_BOTTOM) flags |= Qt::AlignBottom;
    else flags |= Qt::AlignTop;
  } else {
    flags |= Qt::AlignTop;
  }
  if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
  if (!(format & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;
  if (format & DT_NOCLIP) flags |= Qt::TextDontClip;
  return flags;
}

namespace {

// Each line cut to the width with "..." (at its end, or in its middle for
// paths); word-broken text keeps its lines whole.
QString Elided(const QString& text, const QFontMetrics& fm, int width, UINT format) {
  const bool any = format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS);
  if (!any || (format & DT_WORDBREAK)) return text;
  const Qt::TextElideMode mode = (format & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight;
  if (format & DT_SINGLELINE) return fm.elidedText(QString(text).replace('\n', ' '), mode, width);
  QStringList lines = text.split('\n');
  for (QString& line : lines) line = fm.elidedText(line, mode, width);
  return lines.join('\n');
}

}  // namespace

void DrawTextFormatted(QPainter& p, const QRect& rect, const QString& text, UINT format) {
  const QString shown = Elided(text, QFontMetrics(p.font()), rect.width(), format);
  p.drawText(rect, QtTextFlags(format), shown);
}

}  // namespace kavo::ui
