// The playback windows' rules as plain functions: window rectangles by
// split count, the free-window choices, and which file of a day plays at a
// second.
#include <gtest/gtest.h>

#include <set>

#include "playback/PlaybackLayout.h"

using namespace playback;

namespace {

// The page's example: a 1000 x 800 page with the list shown gives the
// windows 1000 wide and PH = 800 - 360 = 440.
constexpr int kW = 1000, kPH = 440;

TEST(PlaybackLayout, WindowRectanglesBySplitCount) {
  struct Case {
    int split, cur;
    std::vector<std::pair<int, QRect>> shown;  // every other window is hidden
  };
  const Case cases[] = {
      {1, 0, {{0, QRect(3, 3, 989, 440)}}},
      {1, 3, {{3, QRect(3, 3, 989, 440)}}},
      {1, 5, {}},  // only windows 0 to 3 take the one-window place
      {2, 0, {{0, QRect(3, 3, 500, 440)}, {1, QRect(508, 3, 489, 440)}}},
      {4,
       0,
       {{0, QRect(3, 3, 500, 218)},
        {1, QRect(508, 3, 489, 218)},
        {2, QRect(3, 225, 500, 218)},
        {3, QRect(508, 225, 489, 218)}}},
      {3,
       0,
       {{0, QRect(2, 2, 496, 216)},
        {1, QRect(502, 2, 496, 216)},
        {2, QRect(2, 222, 496, 216)},
        {3, QRect(502, 222, 496, 216)}}},
      {9, 0, {{0, QRect(2, 2, 329, 142)}, {4, QRect(335, 148, 329, 142)}, {8, QRect(668, 294, 329, 142)}}},
      {16, 0, {{0, QRect(2, 2, 329, 142)}, {8, QRect(668, 294, 329, 142)}}},  // more than nine: shown as nine
      {36, 2, {{8, QRect(668, 294, 329, 142)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "split " << c.split << " cur " << c.cur);
    const auto rects = PlayerRects(c.split, c.cur, kW, kPH);
    std::set<int> expectShown;
    for (const auto& [w, r] : c.shown) {
      EXPECT_EQ(rects[w], r) << w;
      expectShown.insert(w);
    }
    const int gridCount = c.split == 9 || c.split > 9 ? 9 : -1;
    for (int w = 0; w < kPlaybackWindows; ++w) {
      const bool shown = gridCount == 9 ? true : expectShown.count(w) > 0;
      EXPECT_EQ(!rects[w].isEmpty(), shown) << w;
      EXPECT_EQ(IsWindowShown(w, c.split, c.cur), shown) << w;
    }
  }
}

TEST(PlaybackLayout, FreeWindowRules) {
  struct Case {
    const char* name;
    int cur, split;
    std::set<int> playing, named;
    int list, row;
  };
  const Case cases[] = {
      {"idle selected window", 2, 4, {}, {}, 2, 2},
      {"selected busy: first idle", 0, 4, {0}, {}, 1, 1},
      {"selected idle but held by a row: rows get nothing", 1, 4, {}, {1}, 1, -1},
      {"selected busy, others held", 0, 4, {0}, {1, 2}, 1, 3},
      {"row never lands in a hidden window", 0, 4, {0}, {1, 2, 3}, 1, -1},
      {"list may take any idle window", 0, 4, {0, 1, 2, 3}, {}, 4, -1},
      {"nine shown: the ninth window serves a row", 0, 9, {0, 1, 2, 3, 4, 5, 6, 7}, {}, 8, 8},
      {"no selection (synchronous start)", 200, 4, {0}, {1}, 1, 2},
      {"everything busy", 0, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {}, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowQuery q{[](int w) { return w >= 0 && w < 9; }, [&](int w) { return c.playing.count(w) > 0; },
                  [&](int w) { return c.named.count(w) > 0; }};
    EXPECT_EQ(ChooseListWindow(c.cur, c.split, false, q), c.list);
    EXPECT_EQ(ChooseRowWindow(c.cur, c.split, q), c.row);
  }
  // A device's file takes the selected window only when it is shown.
  WindowQuery idle{[](int) { return true; }, [](int) { return false; }, [](int) { return false; }};
  EXPECT_EQ(ChooseListWindow(6, 4, true, idle), 0);
  EXPECT_EQ(ChooseListWindow(6, 4, false, idle), 6);
}

TEST(PlaybackLayout, DayFileAtASecond) {
  // 01:00:00 for 10 minutes, 01:15:00 for 5 minutes.
  const std::list<_REC_FILE_ITEM> day = {{"/a.avi", 600, 3600}, {"/b.avi", 300, 4500}};
  struct Case {
    int second;
    bool found;
    int position, offset;
  };
  const Case cases[] = {
      {0, true, 1, 0},  // before the first file: the first from its start
      {3600, true, 1, 0},   {3723, true, 1, 123}, {4200, true, 1, 600},  // the file's last second
      {4201, true, 2, 0},                                                // in the gap: the later file from its start
      {4799, true, 2, 299}, {4800, true, 2, 300}, {4801, false, 0, 0},   // after the last file: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    DayFilePick pick;
    ASSERT_EQ(FindDayFile(day, c.second, pick), c.found);
    if (!c.found) continue;
    EXPECT_EQ(pick.position, c.position);
    EXPECT_EQ(pick.offset, c.offset);
  }
  // A file begun in the middle of 02:00 that holds 20 s: the row shows
  // 02:00 recorded, and every second of it plays the file.
  const std::list<_REC_FILE_ITEM> growing = {{"/c.avi", 20, 7230}};
  const Case shown[] = {
      {7200, true, 1, 0}, {7240, true, 1, 10}, {7255, true, 1, 20}, {7259, true, 1, 20}, {7260, false, 0, 0}};
  for (const Case& c : shown) {
    SCOPED_TRACE(c.second);
    DayFilePick pick;
    ASSERT_EQ(FindDayFile(growing, c.second, pick), c.found);
    if (c.found) EXPECT_EQ(pick.offset, c.offset);
  }
  DayFilePick next;
  ASSERT_TRUE(NextDayFile(day, 1, next));
  EXPECT_EQ(next.item->path, "/b.avi");
  EXPECT_FALSE(NextDayFile(day, 2, next));
  EXPECT_FALSE(FindDayFile({}, 10, next));
}

}  // namespace
