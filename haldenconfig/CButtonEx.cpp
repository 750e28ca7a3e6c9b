/*
 * Colours a push button through its palette, leaving the other roles alone; auto fill makes Qt
 * paint the background colour.
 */
#include "haldenconfig/CButtonEx.h"

namespace halden {

CButtonEx::CButtonEx(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  SetColors(Qt::black, Qt::white);
}

void CButtonEx::SetColors(const QColor& text, const QColor& background) {
  QPalette p = palette();
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Button, background);
  setPalette(p);
  setAutoFillBackground(true);
}

}  // namespace halden
