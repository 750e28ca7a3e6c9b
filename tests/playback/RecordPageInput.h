#pragma once
// The operator's double click on a timeline row, the page's playback
// windows and a look at a window's picture, shared by the tests that drive
// the record search page.
#include <QImage>
#include <QTest>
#include <QWidget>

#include <set>

#include "playback/CPlayBackTollBar.h"
#include "playback/CPlayBackWindows.h"
#include "playback/CSearchRecDlg.h"
#include "playback/TimeBarGeometry.h"

namespace kavo::test {

// Double-clicks row `row` of the day view at the last pixel whose second is
// at most `second` (or on the row's name for timebar::kNameRow); the second
// the click lands on.
inline int DoubleClickRow(CPlayBackTollBar* bar, int row, int second) {
  const int y = timebar::kRowsTop + row * timebar::kRowHeight + 10;
  int x = 10, landed = timebar::kNameRow;
  if (second != timebar::kNameRow) {
    const int width = timebar::BarWidth(bar->width());
    for (int px = timebar::kNameWidth; px < bar->width(); ++px) {
      const timebar::Hit hit = timebar::HitTest(px, y, timebar::kZoomDay, 0, width, timebar::RowCount(bar->height()),
                                                true);
      if (!hit.onBar || hit.second > second) continue;
      x = px;
      landed = hit.second;
    }
  }
  QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(x, y));
  return landed;
}

// The playback windows the page was given.
inline CPlayBackWindows* PageWindows(CSearchRecDlg* page) {
  for (QObject* child : page->children())
    if (auto* windows = dynamic_cast<CPlayBackWindows*>(child)) return windows;
  return nullptr;
}

// Distinct colours in the window's picture above its play bar: a decoded
// test picture has many, an empty window one or two.
inline int PictureColours(QWidget* window) {
  const QImage image = window->grab().toImage();
  std::set<QRgb> colours;
  for (int y = 0; y < image.height() * 2 / 3; y += 3)
    for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
  return static_cast<int>(colours.size());
}

}  // namespace kavo::test
