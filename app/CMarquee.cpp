/*
 * Moves and paints a one-line caption across the top of the main window. StepX and WrapX only
 * compute the next right edge, SetX stores it in m_nX and schedules a repaint, and paintEvent
 * draws the text right-aligned against that edge. The text colour is derived from the background
 * picture at the first paint that needs it.
 */
#include "app/CMarquee.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

#include "core/AppUtils.h"
#include "core/Settings.h"
#include "sys/TextCodec.h"
#include "ui/SkinTheme.h"

CMarquee::CMarquee(QWidget* mainWnd) : QWidget(mainWnd) {
  setObjectName("CMarquee");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFont(mainWnd->font());
  setGeometry(0, 10, g_nScreenWidth - 100, fontMetrics().height());
}

int CMarquee::StepX(int x) { return x + kStep; }

// On a 1024 pixel screen the limit is 919: an edge of 915 stays, the next step to 920 restarts at
// 0.
int CMarquee::WrapX(int x, int screenWidth) { return x > screenWidth - 105 ? 0 : x; }

QRect CMarquee::TextRect(int x) const { return QRect(0, 10, x, fontMetrics().height()); }

void CMarquee::SetX(int x) {
  m_nX = x;
  if (width() != g_nScreenWidth - 100) resize(g_nScreenWidth - 100, height());
  update();
}

// The average colour of the main window's background picture under the
// strip (the picture is drawn scaled over the whole window).
QColor CMarquee::Background() const {
  const QImage picture(QString::fromStdString(GetProgramPath() + "Images/Maindlgbk.png"));
  const QWidget* window = parentWidget();
  if (picture.isNull() || !window || window->height() <= 0 || window->width() <= 0)
    return window ? window->palette().color(QPalette::Window) : palette().color(QPalette::Window);
  const int top = y() * picture.height() / window->height();
  // At least one row is sampled, even where a small picture scales the strip to nothing. With a
  // 384 pixel picture in a 768 pixel window, y 10 and height 16 give rows 5 to 12.
  const int bottom = std::max(top + 1, (y() + height()) * picture.height() / window->height());
  const int right = std::max(1, width() * picture.width() / window->width());
  long long r = 0, g = 0, b = 0, n = 0;
  for (int py = top; py < bottom && py < picture.height(); ++py)
    for (int px = 0; px < right && px < picture.width(); px += 4) {
      const QColor c = picture.pixelColor(px, py);
      r += c.red();
      g += c.green();
      b += c.blue();
      ++n;
    }
  // No pixel is counted when the strip lies below the scaled picture, hence the palette fallback
  // instead of a division by zero.
  return n ? QColor(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n))
           : window->palette().color(QPalette::Window);
}

QColor CMarquee::TextColor() const {
  // A default QColor is invalid, so the picture is loaded and averaged once and not at each paint.
  if (!m_textColor.isValid()) {
    const QColor wanted(GetRValue(kTextColor), GetGValue(kTextColor), GetBValue(kTextColor));
    m_textColor = kavo::ui::ReadableTextColor(wanted, Background());
  }
  return m_textColor;
}

void CMarquee::paintEvent(QPaintEvent*) {
  if (g_strDispInfo.empty() || m_nX <= 0) return;
  QPainter painter(this);
  painter.setPen(TextColor());
  painter.drawText(QRect(0, 0, m_nX, height()), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                   kavo::FromGbk(g_strDispInfo));
}
