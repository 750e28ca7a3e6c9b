/*
 * Gives widgets the library's background, caption font and names, each by setting Qt's own widget
 * or font properties.
 */
#include "haldenconfig/HaldenPalette.h"

#include <QPalette>
#include <QWidget>

namespace halden {

void ApplyLibraryBackground(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, LibraryBackground());
  palette.setColor(QPalette::WindowText, Qt::black);
  widget->setPalette(palette);
  // Without this flag a child widget leaves its Window colour unpainted and shows its parent's
  // background.
  widget->setAutoFillBackground(true);
}

QFont BoldCaptionFont(const QFont& base) {
  QFont font = base;
  font.setFamily(QStringLiteral("宋体"));
  font.setPointSize(10);
  font.setBold(true);
  return font;
}

void NameByControlId(QWidget* widget, int id) { widget->setObjectName(QString::number(id)); }

}  // namespace halden
