#pragma once
// Small layout and input helpers shared by the kit's dialogs.
#include <QSize>
#include <QString>
#include <QValidator>
#include <QWidget>

#include <cstddef>
#include <initializer_list>
#include <map>

#include "sys/DlgItems.h"
#include "sys/TitleRoom.h"

class QDialog;
class QLineEdit;
class QWidget;

namespace kavo::ui {

// A control of a page: made on `parent`, known by `id` (also its object
// name, which tests and pictures show) and kept in the page's id map.
template <class T>
T* MakeCtrl(QWidget* parent, int id, std::map<int, QWidget*>& ctrls) {
  auto* w = new T(parent);
  kavo::SetDlgCtrlID(w, id);
  w->setObjectName(QString::number(id));
  ctrls[id] = w;
  return w;
}

// Dialog-template units of the dialog's font in pixels (a unit is a quarter
// of the average character width across and an eighth of its height down).
QSize DialogUnitsToPixels(const QWidget* dialog, int cx, int cy);

// The width a control's text takes in the control's font: a label's text, a
// skinned button's caption with a little air, a check box's box and text.
int TextWidth(const QWidget* control);
// `width`, or the width the control's text needs where that is more: a
// layout keeps its own sizes and grows a control only for a longer text.
int FitWidth(const QWidget* control, int width);
// The widest of the controls' text widths and `width`.
int FitWidth(std::initializer_list<const QWidget*> controls, int width);

using kavo::TitleRoom;  // the room a window's title needs

// Centres a window on its owner when the owner shows, else on its screen.
void CenterWindow(QWidget* window);

// The OK (IDOK) and Cancel (IDCANCEL) buttons at the lower right of a modal
// box, with the string-table texts 850 and 851; each ends the box with its id.
void AddOkCancel(QDialog* dialog, int y, int rightMargin);

// Refuses input whose GBK form (the stored encoding) would not fit in
// maxBytes bytes, or that GBK cannot represent at all.
class GbkLengthValidator : public QValidator {
 public:
  GbkLengthValidator(size_t maxBytes, QObject* parent);
  State validate(QString& input, int& pos) const override;

 private:
  size_t m_maxBytes;
};

// Limits an edit to maxChars characters and to what fits in a caller's
// buffer of bufferSize bytes (the terminating zero included).
void LimitEdit(QLineEdit* edit, int maxChars, size_t bufferSize);

}  // namespace kavo::ui
