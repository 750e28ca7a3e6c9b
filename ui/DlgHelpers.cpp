/*
 * Measures what a control's text needs, places windows and buttons, and limits typed text by its
 * encoded size. The FitWidth overloads rest on TextWidth, which picks a rule by the control's
 * class and returns 0 where it has none, so such a control keeps the width it was given. LimitEdit
 * joins a character limit with GbkLengthValidator's byte limit.
 */
#include "DlgHelpers.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>
#include <string>

#include "CGdipButton.h"

#include "WinStyles.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"

namespace kavo::ui {

QSize DialogUnitsToPixels(const QWidget* dialog, int cx, int cy) {
  const QFontMetrics fm = dialog->fontMetrics();
  // Multiplied before dividing, to lose less to integer rounding: 50 units at an average width of
  // 7 give 350 / 4 = 87 pixels.
  return QSize(cx * fm.averageCharWidth() / 4, cy * fm.height() / 8);
}

int TextWidth(const QWidget* control) {
  const QFontMetrics fm = control->fontMetrics();
  if (auto* box = qobject_cast<const QAbstractButton*>(control);
      box && (qobject_cast<const QCheckBox*>(control) || qobject_cast<const QRadioButton*>(control)))
    return box->text().isEmpty() ? 0 : box->sizeHint().width();
  if (auto* button = qobject_cast<const CGdipButton*>(control)) {
    constexpr int kCaptionAir = 8;
    return button->Caption().isEmpty() ? 0 : fm.horizontalAdvance(button->Caption()) + kCaptionAir;
  }
  if (auto* label = qobject_cast<const QLabel*>(control)) {
    const QMargins m = label->contentsMargins();
    return label->text().isEmpty()
               ? 0
               : fm.horizontalAdvance(label->text()) + m.left() + m.right() + 2 * label->margin() + 1;
  }
  if (auto* spin = qobject_cast<const QAbstractSpinBox*>(control)) {
    // The box's own text beside its arrows.
    QStyleOptionSpinBox opt;
    // initStyleOption is protected, so the fields the style's layout depends on are filled in by
    // hand.
    opt.initFrom(spin);
    opt.frame = spin->hasFrame();
    opt.buttonSymbols = spin->buttonSymbols();
    opt.subControls = QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    const QRect field = spin->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, spin);
    constexpr int kEditMargins = 4;
    // The last term is what arrows and frame take: a text of 30 in a box 80 wide with a field of
    // 60 needs 30 + 4 + 20 = 54.
    return fm.horizontalAdvance(spin->text()) + kEditMargins + (spin->width() - field.width());
  }
  if (auto* combo = qobject_cast<const QComboBox*>(control); combo && !combo->isEditable()) {
    // The longest choice beside the arrow.
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
    int widest = 0;
    // All choices are measured, not just the current one, so a later selection fits too.
    for (int i = 0; i < combo->count(); ++i) widest = std::max(widest, fm.horizontalAdvance(combo->itemText(i)));
    constexpr int kTextMargins = 4;
    return widest ? widest + kTextMargins + (combo->width() - field.width()) : 0;
  }
  if (auto* button = qobject_cast<const QPushButton*>(control)) {
    constexpr int kFrameAndMargin = 12;
    // The mnemonic mark takes no room on screen: "&OK" is measured as "OK".
    return fm.horizontalAdvance(QString(button->text()).remove('&')) + kFrameAndMargin;
  }
  // An editable combo box also ends here.
  return 0;
}

int FitWidth(const QWidget* control, int width) { return std::max(width, TextWidth(control)); }

int FitWidth(std::initializer_list<const QWidget*> controls, int width) {
  // Each result is the next minimum: from 60, texts of 75 and 50 give 75.
  for (const QWidget* c : controls) width = FitWidth(c, width);
  return width;
}

void CenterWindow(QWidget* window) {
  QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
  QRect area;
  if (owner && owner->isVisible()) area = owner->frameGeometry();
  else if (QScreen* screen = window->screen()) area = screen->availableGeometry();
  else return;
  // An owner centred at (500, 400) puts a 300 x 200 window at (350, 300).
  window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

void AddOkCancel(QDialog* dialog, int y, int rightMargin) {
  const int w = 78, h = 26, gap = 8;
  // Uses the dialog's width at the time of the call, so size the dialog first. Width 400 and
  // margin 10 put OK at 226 and Cancel at 312.
  const int right = dialog->width() - rightMargin;
  auto* ok = new QPushButton(LoadString(850), dialog);
  auto* cancel = new QPushButton(LoadString(851), dialog);
  ok->setGeometry(right - 2 * w - gap, y, w, h);
  cancel->setGeometry(right - w, y, w, h);
  ok->setDefault(true);
  kavo::SetDlgCtrlID(ok, IDOK);
  kavo::SetDlgCtrlID(cancel, IDCANCEL);
  QObject::connect(ok, &QPushButton::clicked, dialog, [dialog] { dialog->done(IDOK); });
  QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(IDCANCEL); });
}

GbkLengthValidator::GbkLengthValidator(size_t maxBytes, QObject* parent) : QValidator(parent), m_maxBytes(maxBytes) {}

QValidator::State GbkLengthValidator::validate(QString& input, int&) const {
  std::string gbk;
  // Invalid, unlike Intermediate, makes the edit refuse the change at once. A Chinese character
  // takes two bytes in GBK, so a limit of 4 admits two of them.
  if (!kavo::Utf8ToGbk(input.toStdString(), gbk)) return Invalid;
  return gbk.size() <= m_maxBytes ? Acceptable : Invalid;
}

void LimitEdit(QLineEdit* edit, int maxChars, size_t bufferSize) {
  edit->setMaxLength(maxChars);
  // A buffer of 32 leaves 31 bytes for text; 0 is kept apart because the unsigned subtraction
  // would wrap to a huge limit. The edit owns the validator.
  edit->setValidator(new GbkLengthValidator(bufferSize > 0 ? bufferSize - 1 : 0, edit));
}

}  // namespace kavo::ui
