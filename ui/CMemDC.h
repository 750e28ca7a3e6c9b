#pragma once
// An off-screen drawing surface over a target painter: everything drawn
// into it lands on the target in one copy when it goes out of scope, so a
// face composed in several steps never shows half done.
#include <QImage>
#include <QPainter>
#include <QRect>

class CMemDC {
 public:
  // rect: the target area covered (an empty rect means the target's whole
  // device). copyFirst: start from the target's pixels where the target is
  // an image or pixmap that can be read back; otherwise start transparent.
  CMemDC(QPainter* target, const QRect& rect = QRect(), bool copyFirst = false);
  ~CMemDC();
  CMemDC(const CMemDC&) = delete;
  CMemDC& operator=(const CMemDC&) = delete;

  // Drawn in the target's coordinates.
  QPainter* operator->() { return &m_painter; }
  QPainter& painter() { return m_painter; }
  const QRect& rect() const { return m_rect; }

 private:
  QPainter* m_target;
  QRect m_rect;
  QImage m_image;
  QPainter m_painter;
};
