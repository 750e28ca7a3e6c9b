#pragma once
// The player's own play bar: a strip along the bottom of the window with
// its buttons and the progress track. Geometry and hit tests are plain
// functions of the window size, so the widget only draws and dispatches.
#include <QRect>
#include <QSize>

#include <vector>

namespace kavo {

enum class RewoBarButton { None, PlayPause, Stop, Slow, Fast, Normal, Step, Snapshot, Track };

struct RewoBarItem {
  RewoBarButton button;
  QRect rect;
};

// Height of the strip; windows lower than three strips show no bar.
inline constexpr int kRewoBarHeight = 24;

std::vector<RewoBarItem> RewoBarLayout(const QSize& window);
RewoBarButton RewoBarHit(const QSize& window, const QPoint& at);
QRect RewoBarRect(const QSize& window);  // empty when the window shows no bar
// The position a click on the track asks for, in ms of length.
long RewoTrackPosition(const QRect& track, int x, long lengthMs);

}  // namespace kavo
