// The grid geometry of every display mode.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "live/CVideoWndCoord.h"

namespace {

bool Eq(const VideoWndRect& r, int x, int y, int w, int h) { return r.x == x && r.y == y && r.w == w && r.h == h; }

struct Pin {
  int left, top, right, bottom, mode, index;
  VideoWndRect want;
};

TEST(VideoWndCoordTest, PinnedRectangles) {
  const Pin pins[] = {
      // 1000 x 800 at (0, 0), mode 6: the big window and the L of small ones.
      {0, 0, 1000, 800, 6, 0, {0, 0, 666, 532}},
      {0, 0, 1000, 800, 6, 1, {666, 0, 333, 266}},
      {0, 0, 1000, 800, 6, 2, {666, 266, 333, 266}},
      {0, 0, 1000, 800, 6, 3, {666, 532, 333, 266}},
      {0, 0, 1000, 800, 6, 4, {333, 532, 333, 266}},
      {0, 0, 1000, 800, 6, 5, {0, 532, 333, 266}},
      // 1007 x 767 at (10, 20), mode 8: a = 251, b = 191.
      {10, 20, 1017, 787, 8, 0, {10, 20, 753, 573}},
      {10, 20, 1017, 787, 8, 1, {763, 20, 251, 191}},
      {10, 20, 1017, 787, 8, 4, {763, 593, 251, 191}},
      {10, 20, 1017, 787, 8, 7, {10, 593, 251, 191}},
      // Same area, mode 10: two half-width windows on top.
      {10, 20, 1017, 787, 10, 0, {10, 20, 502, 255}},
      {10, 20, 1017, 787, 10, 1, {512, 20, 502, 255}},
      {10, 20, 1017, 787, 10, 2, {10, 275, 251, 255}},
      {10, 20, 1017, 787, 10, 9, {763, 530, 251, 255}},
      // Mode 13: the big centre window is index 5.
      {0, 0, 800, 800, 13, 4, {0, 200, 200, 200}},
      {0, 0, 800, 800, 13, 5, {200, 200, 400, 400}},
      {0, 0, 800, 800, 13, 6, {600, 200, 200, 200}},
      {0, 0, 800, 800, 13, 8, {600, 400, 200, 200}},
      {0, 0, 800, 800, 13, 12, {600, 600, 200, 200}},
      // Mode 1 is the whole rectangle, whatever its size.
      {5, 7, 1006, 770, 1, 0, {5, 7, 1001, 763}},
      {0, 0, 3, 2, 1, 0, {0, 0, 3, 2}},
      // Grids, row by row.
      {0, 0, 1000, 800, 4, 3, {500, 400, 500, 400}},
      {0, 0, 1000, 800, 9, 5, {666, 266, 333, 266}},
      {0, 0, 1000, 800, 16, 6, {500, 200, 250, 200}},
      {0, 0, 1000, 800, 25, 24, {800, 640, 200, 160}},
      {0, 0, 1000, 800, 36, 7, {166, 133, 166, 133}},
      {0, 0, 1000, 800, 49, 48, {852, 684, 142, 114}},
      {0, 0, 1000, 800, 64, 63, {875, 700, 125, 100}},
      // Narrower than the columns: cells of width 0, nothing clamped.
      {0, 0, 7, 800, 8, 1, {3, 0, 1, 200}},
      {0, 0, 7, 800, 64, 9, {0, 100, 0, 100}},
  };
  for (const Pin& p : pins) {
    CVideoWndCoord coord(p.left, p.top, p.right, p.bottom, p.mode);
    const VideoWndRect& r = coord.Rect(p.index);
    EXPECT_TRUE(Eq(r, p.want.x, p.want.y, p.want.w, p.want.h))
        << "mode " << p.mode << " window " << p.index << ": " << r.x << "," << r.y << " " << r.w << "x" << r.h;
  }
}

// Every mode tiles its cells exactly once: no overlap, the covered area is
// c*a by r*b, and the remainder stays uncovered at the right and bottom.
TEST(VideoWndCoordTest, EveryModeTilesItsGrid) {
  const int modes[] = {1, 4, 6, 8, 9, 10, 13, 16, 25, 36, 49, 64};
  const int cols[] = {1, 2, 3, 4, 3, 4, 4, 4, 5, 6, 7, 8};
  const int rows[] = {1, 2, 3, 4, 3, 3, 4, 4, 5, 6, 7, 8};
  int total = 0;
  for (int k = 0; k < 12; ++k) {
    const int W = 1007, H = 767, a = W / cols[k], b = H / rows[k];
    CVideoWndCoord coord(10, 20, 10 + W, 20 + H, modes[k]);
    std::set<std::pair<int, int>> cells;
    long area = 0;
    for (int i = 0; i < modes[k]; ++i) {
      const VideoWndRect& r = coord.Rect(i);
      ++total;
      area += long(r.w) * r.h;
      ASSERT_EQ((r.x - 10) % a, 0);
      ASSERT_EQ((r.y - 20) % b, 0);
      for (int cx = (r.x - 10) / a; cx < (r.x - 10 + r.w) / a; ++cx)
        for (int cy = (r.y - 20) / b; cy < (r.y - 20 + r.h) / b; ++cy)
          EXPECT_TRUE(cells.insert({cx, cy}).second) << "mode " << modes[k] << " overlaps";
    }
    EXPECT_EQ(area, long(cols[k] * a) * (rows[k] * b)) << "mode " << modes[k];
    EXPECT_EQ(cells.size(), size_t(cols[k] * rows[k]));
    EXPECT_TRUE(Eq(coord.Rect(modes[k]), 0, 0, 0, 0)) << "past the last window";
  }
  EXPECT_EQ(total, 241);
}

TEST(VideoWndCoordTest, UnknownModesComputeNothing) {
  for (int mode : {0, 2, 3, 5, 12, 17, 65, -1}) {
    EXPECT_FALSE(CVideoWndCoord::IsDisplayMode(mode));
    CVideoWndCoord coord(0, 0, 1000, 800, mode);
    EXPECT_TRUE(Eq(coord.Rect(0), 0, 0, 0, 0));
  }
  EXPECT_TRUE(CVideoWndCoord::IsDisplayMode(13));
}

}  // namespace
