/*
 * Keeps a number on each control as a dynamic Qt property, so finding a control by id means
 * comparing that property across the dialog's child widgets.
 */
#include "DlgItems.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>

namespace kavo {
namespace {
const char* const kCtrlIdProperty = "kavoCtrlId";
}

void SetDlgCtrlID(QWidget* control, int id) {
  if (control) control->setProperty(kCtrlIdProperty, id);
}

// An unset property gives an invalid QVariant, whose toInt() is 0.
int GetDlgCtrlID(const QWidget* control) { return control ? control->property(kCtrlIdProperty).toInt() : 0; }

// Nested children are searched too, the dialog itself is not; with a duplicated id the first match
// wins.
QWidget* GetDlgItem(QWidget* dialog, int id) {
  if (!dialog) return nullptr;
  for (QWidget* w : dialog->findChildren<QWidget*>())
    if (GetDlgCtrlID(w) == id) return w;
  return nullptr;
}

// qobject_cast turns null into null, so a null control falls through to false.
bool SetControlText(QWidget* control, const QString& text) {
  if (auto* label = qobject_cast<QLabel*>(control)) label->setText(text);
  else if (auto* button = qobject_cast<QAbstractButton*>(control)) button->setText(text);
  else if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->setText(text);
  else if (auto* box = qobject_cast<QGroupBox*>(control)) box->setTitle(text);
  else if (auto* combo = qobject_cast<QComboBox*>(control)) combo->setEditText(text);
  else if (auto* textEdit = qobject_cast<QTextEdit*>(control)) textEdit->setPlainText(text);
  else if (control && control->isWindow()) control->setWindowTitle(text);
  else return false;
  return true;
}

}  // namespace kavo
