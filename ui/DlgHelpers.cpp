#include "DlgHelpers.h"

#include <QFontMetrics>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <string>

#include "WinStyles.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"

namespace kavo::ui {

QSize DialogUnitsToPixels(const QWidget* dialog, int cx, int cy) {
  const QFontMetrics fm = dialog->fontMetrics();
  return QSize(cx * fm.averageCharWidth() / 4, cy * fm.height() / 8);
}

void CenterWindow(QWidget* window) {
  QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
  QRect area;
  if (owner && owner->isVisible()) area = owner->frameGeometry();
  else if (QScreen* screen = window->screen()) area = screen->availableGeometry();
  else return;
  window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

void AddOkCancel(QDialog* dialog, int y, int rightMargin) {
  const int w = 78, h = 26, gap = 8;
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
  if (!kavo::Utf8ToGbk(input.toStdString(), gbk)) return Invalid;
  return gbk.size() <= m_maxBytes ? Acceptable : Invalid;
}

void LimitEdit(QLineEdit* edit, int maxChars, size_t bufferSize) {
  edit->setMaxLength(maxChars);
  edit->setValidator(new GbkLengthValidator(bufferSize > 0 ? bufferSize - 1 : 0, edit));
}

}  // namespace kavo::ui
