#pragma once
// Control ids on dialogs: a control carries the number its dialog knows it
// by, so code can find it the way the dialogs address their controls.
#include <QString>

class QWidget;

namespace kavo {

void SetDlgCtrlID(QWidget* control, int id);
int GetDlgCtrlID(const QWidget* control);  // 0 when none
QWidget* GetDlgItem(QWidget* dialog, int id);

// Sets the visible text of a control (label, button, line edit, group box,
// combo box edit text, or window title); false when the kind has no text.
bool SetControlText(QWidget* control, const QString& text);

}  // namespace kavo
