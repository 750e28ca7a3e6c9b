#pragma once
// The library's look: the background every window and page fills itself
// with, and the bold caption font of the pages.
#include <QColor>
#include <QFont>

class QWidget;

namespace halden {

inline QColor LibraryBackground() { return QColor(230, 229, 227); }
// Fills the widget's background with the library colour (and its labels,
// which draw on the same colour).
void ApplyLibraryBackground(QWidget* widget);
// The pages' bold 10-point caption font on the base of `base`.
QFont BoldCaptionFont(const QFont& base);
// Names a widget by its control id, the way tests and the host find it.
void NameByControlId(QWidget* widget, int id);

}  // namespace halden
