/*
 * Geometry of the play bar, computed afresh from the window size with no stored state. Hit testing
 * walks the same layout that callers get, so both agree on where each button lies.
 */
#include "RewoPlayBar.h"

namespace kavo {

// An empty rectangle means the window is too small for a bar; the layout is then empty and every
// hit gives None.
QRect RewoBarRect(const QSize& window) {
  if (window.height() < 3 * kRewoBarHeight || window.width() < 160) return {};
  return QRect(0, window.height() - kRewoBarHeight, window.width(), kRewoBarHeight);
}

std::vector<RewoBarItem> RewoBarLayout(const QSize& window) {
  const QRect bar = RewoBarRect(window);
  if (bar.isEmpty()) return {};
  static const RewoBarButton kButtons[] = {RewoBarButton::PlayPause, RewoBarButton::Stop, RewoBarButton::Slow,
                                           RewoBarButton::Normal,    RewoBarButton::Fast, RewoBarButton::Step,
                                           RewoBarButton::Snapshot};
  std::vector<RewoBarItem> items;
  const int size = kRewoBarHeight - 4;
  int x = bar.left() + 2;
  for (RewoBarButton b : kButtons) {
    items.push_back({b, QRect(x, bar.top() + 2, size, size)});
    x += size + 2;
  }
  // The track takes what is left but the room for the time text.
  const int textRoom = 96;
  const int trackRight = bar.right() - textRoom;
  // The track is left out when it would be 16 pixels wide or less.
  if (trackRight - x > 20) items.push_back({RewoBarButton::Track, QRect(x + 4, bar.top() + 8, trackRight - x - 4, 8)});
  return items;
}

RewoBarButton RewoBarHit(const QSize& window, const QPoint& at) {
  for (const RewoBarItem& item : RewoBarLayout(window)) {
    QRect r = item.rect;
    if (item.button == RewoBarButton::Track) r.adjust(0, -6, 0, 6);  // the thin track is easier to hit
    if (r.contains(at)) return item.button;
  }
  return RewoBarButton::None;
}

long RewoTrackPosition(const QRect& track, int x, long lengthMs) {
  // Also keeps the division below from dividing by zero.
  if (track.width() <= 1 || lengthMs <= 0) return 0;
  const long dx = x < track.left() ? 0 : x > track.right() ? track.width() - 1 : x - track.left();
  // Dividing by width - 1 lets the last pixel reach the full length: width 101, 60000 ms and dx 25
  // give 15000.
  return static_cast<long>(static_cast<long long>(lengthMs) * dx / (track.width() - 1));
}

}  // namespace kavo
