#include "app/CMarquee.h"

#include <QPainter>

#include "core/Settings.h"
#include "sys/TextCodec.h"

CMarquee::CMarquee(QWidget* mainWnd) : QWidget(mainWnd) {
  setObjectName("CMarquee");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFont(mainWnd->font());
  setGeometry(0, 10, g_nScreenWidth - 100, fontMetrics().height());
}

int CMarquee::StepX(int x) { return x + kStep; }

int CMarquee::WrapX(int x, int screenWidth) { return x > screenWidth - 105 ? 0 : x; }

QRect CMarquee::TextRect(int x) const { return QRect(0, 10, x, fontMetrics().height()); }

void CMarquee::SetX(int x) {
  m_nX = x;
  if (width() != g_nScreenWidth - 100) resize(g_nScreenWidth - 100, height());
  update();
}

void CMarquee::paintEvent(QPaintEvent*) {
  if (g_strDispInfo.empty() || m_nX <= 0) return;
  QPainter painter(this);
  painter.setPen(QColor(GetRValue(kTextColor), GetGValue(kTextColor), GetBValue(kTextColor)));
  painter.drawText(QRect(0, 0, m_nX, height()), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                   kavo::FromGbk(g_strDispInfo));
}
