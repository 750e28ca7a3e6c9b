/*
 * Shows a centred text with a button below it, and passes the button's click on to the function
 * its creator supplied; this view ends no login itself.
 */
#include "haldenconfig/CConnectingView.h"

#include <QLabel>
#include <QPushButton>

#include <utility>

#include "haldenconfig/HaldenPalette.h"
#include "haldenconfig/HaldenStrings.h"
#include "sys/StringTable.h"

namespace halden {

namespace {
constexpr UINT kConnectingText = 10000;  // the program's table: "Connecting to the recorder..."
constexpr int kCancelText = 2325;        // the library's "Cancel"
constexpr int kButtonWidth = 90, kButtonHeight = 26, kGap = 12;
}  // namespace

CConnectingView::CConnectingView(QWidget* parent, std::function<void()> leave)
    : QWidget(parent), m_text(new QLabel(::LoadString(kConnectingText), this)), m_leave(new QPushButton(this)) {
  setObjectName("HaldenConnecting");
  ApplyLibraryBackground(this);
  m_text->setAlignment(Qt::AlignCenter);
  m_leave->setText(LoadStr(kCancelText));
  // The function is moved into the connection and called unchecked, so it must hold a callable.
  QObject::connect(m_leave, &QPushButton::clicked, this, [leave = std::move(leave)] { leave(); });
}

void CConnectingView::resizeEvent(QResizeEvent*) {
  const int textHeight = m_text->sizeHint().height();
  // Text, gap and button are centred as one block: with a height of 200 and a text of 16, top is
  // (200 - 16 - 12 - 26) / 2 = 73 and the button starts at 101.
  const int top = (height() - textHeight - kGap - kButtonHeight) / 2;
  m_text->setGeometry(0, top, width(), textHeight);
  m_leave->setGeometry((width() - kButtonWidth) / 2, top + textHeight + kGap, kButtonWidth, kButtonHeight);
}

}  // namespace halden
