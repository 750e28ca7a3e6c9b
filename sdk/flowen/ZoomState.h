#pragma once
// Digital zoom: the part of the picture that is shown, as a rectangle in
// picture fractions (0..1). Zooming keeps the picture point under the
// cursor in place; the view never leaves the picture.
#include <QRectF>

namespace kavo {

class CZoomState {
 public:
  static constexpr double kMaxZoom = 16.0;

  // viewX/viewY: the cursor as a fraction of the shown area.
  void ZoomAt(double viewX, double viewY, double factor);
  // Moves the view by a fraction of the shown area (drag distance / size).
  void Move(double dxView, double dyView);
  void Reset() { m_view = QRectF(0, 0, 1, 1); }
  QRectF View() const { return m_view; }
  bool IsZoomed() const { return m_view.width() < 1.0; }

 private:
  void Clamp();
  QRectF m_view{0, 0, 1, 1};
};

// Where a picture of `picture` size is painted in a window of `window`
// size: all of it when full, else the largest centred rectangle that keeps
// the picture's aspect.
QRect DisplayRect(const QSize& window, const QSize& picture, bool full);

}  // namespace kavo
