#pragma once
// The scrolling caption at the top left of the main window: the text
// g_strDispInfo drawn right-aligned in a strip that grows by 5 pixels every
// 200 ms tick, so it enters from the left edge and moves right until it
// starts again. The strip lets clicks through to the window (dragging).
#include <QWidget>

#include "sys/WinTypes.h"

class CMarquee : public QWidget {
 public:
  static constexpr int kStep = 5;
  static constexpr COLORREF kTextColor = 0x804000;

  // The text colour drawn: kTextColor, lightened as far as the window's
  // background under the strip needs for it to be read (the dark skin).
  QColor TextColor() const;

  explicit CMarquee(QWidget* mainWnd);

  // The text's right edge after a tick from x on a screen of this width.
  static int StepX(int x);
  static int WrapX(int x, int screenWidth);
  // The text rectangle in window coordinates for a right edge x.
  QRect TextRect(int x) const;

  // Draws the text up to right edge x; the strip spans the screen width less 100.
  void SetX(int x);
  int X() const { return m_nX; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor Background() const;

  int m_nX = 0;
  mutable QColor m_textColor;  // found once, for the background in use
};
