/*
 * Measures a text in pixels and shapes one reusable window around it. ShowMsg and ShowMsgW differ
 * only in how they measure; both end in Present, which places label and buttons, then records and
 * shows the message. The same window serves every message, so a new text replaces the one before
 * it.
 */
#include "haldenconfig/CResMsgDlg.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStringList>

#include <algorithm>

#include "haldenconfig/HaldenPalette.h"
#include "haldenconfig/HaldenStrings.h"
#include "ui/DlgHelpers.h"

namespace halden {

namespace {
constexpr int kDialogId = 209, kTextId = 2326, kOkId = 2324, kCancelId = 2325;
}

CResMsgDlg::CResMsgDlg(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint),
      m_text(new QLabel(this)),
      m_ok(new QPushButton(LoadStr(kOkId), this)),
      m_cancel(new QPushButton(LoadStr(kCancelId), this)) {
  NameByControlId(this, kDialogId);
  NameByControlId(m_text, kTextId);
  NameByControlId(m_ok, kOkId);
  NameByControlId(m_cancel, kCancelId);
  setWindowTitle(LoadStr(4060));
  ApplyLibraryBackground(this);
  m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_ok->setDefault(true);
  connect(m_ok, &QPushButton::clicked, this, &QWidget::hide);
  connect(m_cancel, &QPushButton::clicked, this, &QWidget::hide);
  hide();
}

void CResMsgDlg::ShowMsg(const QString& text, int type) {
  QFontMetrics fm(m_text->font());
  int width = 0, height = 0;
  if (text.contains('\n')) {
    for (const QString& line : text.split('\n')) {
      width = std::max(width, fm.horizontalAdvance(line));
      height += fm.height();
    }
  } else {
    width = fm.horizontalAdvance(text);
    height = fm.height();
  }
  Present(text, type, width, height);
}

void CResMsgDlg::ShowMsgW(const QString& text, int type) {
  QFontMetrics fm(m_text->font());
  int width = 0, height = 0;
  // Splitting a text without a line break gives one line, so this loop needs no separate
  // single-line case.
  for (const QString& line : text.split('\n')) {
    width = std::max(width, static_cast<int>(line.size()) * fm.averageCharWidth());
    height += fm.height();
  }
  Present(text, type, width, height);
}

void CResMsgDlg::Present(const QString& text, int type, int width, int height) {
  hide();
  // A short message still leaves its title whole.
  width = std::max(width, kavo::ui::TitleRoom(this) - 70);
  setFixedSize(width + 70, height + 96);
  m_text->setGeometry(10, 10, width + 50, height + 10);
  m_text->setText(text);
  m_text->show();
  // The parameter hides QWidget::width(), hence this->. A text 200 wide makes the window 270 and e
  // 135: a lone OK starts at 105, a pair at 70 and 140 with 10 between them.
  int e = this->width() / 2;
  if (type == 2) {
    m_cancel->hide();
    m_ok->setGeometry(e - 30, height + 25, 60, 23);
  } else {
    m_ok->setGeometry(e - 65, height + 25, 60, 23);
    m_cancel->setGeometry(e + 5, height + 25, 60, 23);
    m_cancel->show();
  }
  // In the middle of the window the operator looks at (the host's), not of
  // the configuration pane inside it.
  kavo::ui::CenterWindow(this);
  m_lastText = text;
  ++m_shown;
  show();
  raise();
}

}  // namespace halden
