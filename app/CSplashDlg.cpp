/*
 * Shows a frameless picture over the whole screen area with one line of status text on it.
 * SetStatusText stores the text and repaints, and paintEvent draws the picture first and the text
 * over it.
 */
#include "app/CSplashDlg.h"

#include <QKeyEvent>
#include <QPainter>

#include "core/AppUtils.h"
#include "core/Settings.h"
#include "sys/TextCodec.h"
#include "ui/CGdiManger.h"

// Null until code elsewhere sets it; the constructor does not register the object here.
CSplashDlg* g_pSplashDlg = nullptr;

CSplashDlg::CSplashDlg() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName("CSplashDlg");
  setGeometry(0, 0, g_nScreenWidth, g_nScreenHeight);
  setWindowTitle(kavo::FromGbk(g_strTitle));
}

void CSplashDlg::SetStatusText(const QString& text) {
  m_strStatus = text;
  // Painted at once: the caller goes on to block the user-interface thread.
  repaint();
}

PreTranslateResult CSplashDlg::PreTranslateMessage(QObject*, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    int key = static_cast<QKeyEvent*>(event)->key();
    // Swallowed so that these keys cannot reach the window and act on it during start.
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) return PreTranslateResult::Swallow;
  }
  return PreTranslateResult::Deliver;
}

void CSplashDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  CGdiManger gdi;
  gdi.DrawImageFile(GetProgramPath() + "Images/Splash.png", rect(), &painter);
  // With no status yet, the picture stands alone.
  if (m_strStatus.isEmpty()) return;
  QFont font("Arial");
  font.setPointSize(12);
  painter.setFont(font);
  painter.setPen(QColor(247, 113, 33));
  painter.drawText(QRect(5, 10, 195, 25), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_strStatus);
}
