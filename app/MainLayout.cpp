/*
 * Computes the main window's panel rectangles from sizes alone, touching no widget. Compute fills
 * the fixed part, and the left column is derived from the stored T and H on request, as it depends
 * on what is shown.
 */
#include "app/MainLayout.h"

QRect RectFromLTRB(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

MainLayout MainLayout::Compute(int W, int SH, int H, bool maximized) {
  MainLayout l{};
  l.W = W;
  l.SH = SH;
  l.H = H;
  // Integer division: a height of 768 gives 52, 1080 gives 73.
  l.T = H * 52 / 768;
  const int T = l.T;
  l.pageBar = QRect(0, T - 35, 1030, 34);
  l.videoToolbar = QRect(10, T - 1, W - 18, 40);
  l.logToolbar = QRect(10, T - 1, W, 40);
  l.alarmList = QRect(10, H - 310, 219, 277);
  l.videoArea = RectFromLTRB(235, T + 39, W - 8, SH - 10);
  l.configArea = RectFromLTRB(10, T - 1, W - 8, SH - 10);
  // The frame buttons hug the right edge of the screen, or of the 1024-wide restored window.
  const int right = maximized ? W : 1024;
  l.btnClose = QRect(right - 32, 2, 26, 17);
  l.btnMax = QRect(right - 58, 2, 26, 17);
  l.btnMin = QRect(right - 84, 2, 26, 17);
  l.btnSetting = QRect(right - 110, 2, 26, 17);
  return l;
}

MainLayout::LeftColumn MainLayout::LeftColumnFor(bool alarmListShown) const {
  // The pieces meet exactly: the list ends at H - 356 where the first button starts, and the
  // second ends at H - 310, the top of alarmList.
  if (alarmListShown)
    return {QRect(10, T + 39, 219, H - T - 395), QRect(10, H - 356, 219, 23), QRect(10, H - 333, 219, 23)};
  return {QRect(10, T + 39, 219, H - T - 95), QRect(10, H - 56, 219, 23), QRect(10, H - 33, 219, 23)};
}

QRect MainLayout::DeviceListWithoutButtons() const { return QRect(10, T + 39, 219, H - T - 49); }
