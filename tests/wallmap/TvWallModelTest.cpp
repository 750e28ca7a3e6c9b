// The TV-wall grid and its monitors without widgets: the column-major cell
// numbering, drawing, the free-area test, moving, deleting and binding.
#include <gtest/gtest.h>

#include "wallmap/TvWallModel.h"

namespace {

struct Pt {
  int X, Y;
  int x() const { return X; }
  int y() const { return Y; }
};

// A 3 x 2 wall (3 rows, 2 columns) of a 200 x 300 view: 100 x 100 cells.
TvWallModel Wall3x2() {
  // The line counts go in before the cells are built, because BuildCells divides the view by them:
  // 300 / 3 rows is 100 high, 200 / 2 columns is 100 wide.
  TvWallModel m;
  m.SetLines(3, 2);
  m.BuildCells(200, 300);
  return m;
}

// Plays press, moves and release, and returns EndDraw's answer: true when a monitor was added.
// With no moves the end stays at the start, which makes the call a click.
bool Draw(TvWallModel& m, Pt from, std::vector<Pt> moves) {
  m.BeginDraw(from.x(), from.y());
  for (Pt p : moves) m.MoveDraw(p.x(), p.y());
  return m.EndDraw();
}

}  // namespace

TEST(TvWallGrid, CellsAreNumberedColumnByColumn) {
  TvWallModel m = Wall3x2();
  ASSERT_EQ(m.Cells().size(), 6u);
  EXPECT_EQ(m.CellHeight(), 100);
  EXPECT_EQ(m.CellWidth(), 100);
  // With 3 rows a cell's number is column * 3 + row, so 4 is column 1, row 1, with its corner at
  // (100, 100).
  EXPECT_EQ(m.Cells()[4], (WallBox{100, 100, 200, 200})) << "cell 4: second column, second row";
  EXPECT_EQ(m.Cells()[2], (WallBox{0, 200, 100, 300}));
  EXPECT_EQ(m.CellAt(150, 150), 4);
  EXPECT_EQ(m.CellAt(100, 150), -1) << "a point on a line is in no cell";

  TvWallModel odd;  // the pixels the division leaves over belong to no cell
  odd.SetLines(3, 2);
  // 205 / 2 and 307 / 3 both round down to 102, so the grid ends at x 204 and y 306; points on
  // those outer lines are in no cell.
  odd.BuildCells(205, 307);
  EXPECT_EQ(odd.Cells().back(), (WallBox{102, 204, 204, 306}));
  EXPECT_EQ(odd.CellAt(203, 250), 5);
  EXPECT_EQ(odd.CellAt(204, 250), -1);
  EXPECT_EQ(odd.CellAt(150, 306), -1);
}

TEST(TvWallGrid, LineCountsStayWithinOneToTwenty) {
  struct Case {
    int rows, cols, wantRows, wantCols;
  };
  // A count outside 1 to 20 falls back to 8 instead of the nearest limit, and each count is judged
  // alone: {0, 5} becomes 8 rows and still 5 columns.
  for (const Case& c : std::vector<Case>{{1, 20, 1, 20}, {0, 5, 8, 5}, {-3, 21, 8, 8}, {20, 0, 20, 8}, {7, 7, 7, 7}}) {
    TvWallModel m;
    m.SetLines(c.rows, c.cols);
    EXPECT_EQ(m.Rows(), c.wantRows) << c.rows;
    EXPECT_EQ(m.Cols(), c.wantCols) << c.cols;
    m.BuildCells(640, 480);  // never divides by zero
    EXPECT_EQ(m.Cells().size(), static_cast<size_t>(c.wantRows * c.wantCols));
  }
}

TEST(TvWallGrid, DrawingAddsMonitorsOnlyOverFreeCells) {
  TvWallModel m = Wall3x2();
  EXPECT_FALSE(Draw(m, {50, 50}, {})) << "a click (end equal to start) adds nothing";
  EXPECT_TRUE(Draw(m, {50, 50}, {{60, 60}})) << "a move inside the start cell: a one-cell monitor";
  ASSERT_EQ(m.Monitors().size(), 1u);
  // A reference into the monitor vector: it is read only up to the next successful draw, which may
  // reallocate the vector.
  const MonitorInfo& first = m.Monitors()[0];
  EXPECT_EQ(first.nBegin, 0);
  EXPECT_EQ(first.nEnd, 0);
  EXPECT_EQ(first.Status, kMonitorEmpty);
  EXPECT_EQ(first.box, (WallBox{0, 0, 100, 100}));
  EXPECT_EQ(first.nIndex, 0);

  EXPECT_TRUE(Draw(m, {150, 50}, {{150, 150}, {150, 250}})) << "a column of three cells";
  EXPECT_EQ(m.Monitors()[1].nBegin, 3);
  EXPECT_EQ(m.Monitors()[1].nEnd, 5);
  EXPECT_EQ(m.Monitors()[1].box, (WallBox{100, 0, 200, 300}));

  EXPECT_FALSE(Draw(m, {50, 250}, {{50, 150}})) << "ending in the cell above the start";
  EXPECT_FALSE(Draw(m, {50, 250}, {{50, 50}})) << "ending two cells above";
  // Cell 1 to cell 5 would span x 0 to 200 and y 100 to 300, which takes in part of the column
  // monitor.
  EXPECT_FALSE(Draw(m, {50, 150}, {{150, 250}})) << "over an existing monitor";
  EXPECT_FALSE(Draw(m, {50, 50}, {{60, 60}})) << "starting on a monitor";
  EXPECT_TRUE(Draw(m, {50, 150}, {{50, 250}}));
  EXPECT_EQ(m.Monitors().size(), 3u);
}

TEST(TvWallGrid, FreeAreaAllowsSharedEdgesOnly) {
  TvWallModel m = Wall3x2();
  // Cell 0 itself would be {0, 0, 100, 100}, which the first case finds free: IsFree goes by the
  // stored box, not by the cell numbers.
  m.Monitors().push_back({0, 0, 0, 1, {100, 100, 200, 200}, "", ""});
  struct Case {
    WallBox box;
    bool free;
  };
  // An identical box passes in the last case, as none of its corners lies strictly inside; a draw
  // that starts on a monitor is therefore refused by something other than this test.
  for (const Case& c : std::vector<Case>{{{0, 0, 100, 100}, true},         // touches a corner
                                         {{0, 100, 100, 200}, true},       // shares an edge
                                         {{150, 150, 150, 150}, false},    // a point inside
                                         {{50, 50, 150, 150}, false},      // its corner inside the monitor
                                         {{0, 0, 300, 300}, false},        // the monitor inside it
                                         {{100, 100, 200, 200}, true}}) {  // same corners: none strictly inside
    EXPECT_EQ(m.IsFree(c.box), c.free) << c.box.l << "," << c.box.t << " " << c.box.r << "," << c.box.b;
  }
}

TEST(TvWallGrid, IdentitiesAreNeverReusedAfterDeletions) {
  TvWallModel m = Wall3x2();
  ASSERT_TRUE(Draw(m, {50, 50}, {{60, 60}}));
  ASSERT_TRUE(Draw(m, {50, 150}, {{60, 160}}));
  ASSERT_TRUE(Draw(m, {50, 250}, {{60, 260}}));
  EXPECT_TRUE(m.DeleteAt(50, 50));
  EXPECT_FALSE(m.DeleteAt(100, 50)) << "on a line: nothing";
  ASSERT_TRUE(Draw(m, {150, 50}, {{160, 60}}));
  std::vector<int> ids;
  for (const MonitorInfo& mon : m.Monitors()) ids.push_back(mon.nIndex);
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3})) << "the new one is max + 1, not the count";
}

TEST(TvWallGrid, MovingSwapsPlacesAndKeepsDevices) {
  TvWallModel m = Wall3x2();
  ASSERT_TRUE(Draw(m, {50, 50}, {{50, 150}}));   // cells 0..1
  ASSERT_TRUE(Draw(m, {150, 50}, {{160, 60}}));  // cell 3
  m.Monitors()[0].decoder = "dec-A";
  m.Monitors()[0].Status = kMonitorBound;
  ASSERT_EQ(m.Select(50, 50), 0);
  EXPECT_FALSE(m.MoveTo(0, 50, 150)) << "released over itself";
  EXPECT_TRUE(m.MoveTo(0, 150, 50));
  // The moved monitor takes over the target's cells and size, shrinking from two cells to one,
  // while its position in the vector, decoder and status stay; the other one grows into the two
  // cells left behind.
  EXPECT_EQ(m.Monitors()[0].box, (WallBox{100, 0, 200, 100}));
  EXPECT_EQ(m.Monitors()[0].nBegin, 3);
  EXPECT_EQ(m.Monitors()[0].decoder, "dec-A");
  EXPECT_EQ(m.Monitors()[0].Status, kMonitorBound);
  EXPECT_EQ(m.Monitors()[1].box, (WallBox{0, 0, 100, 200}));
  EXPECT_EQ(m.Selection(), m.Monitors()[0].box) << "the selection follows the picked monitor";
}

TEST(TvWallGrid, BindingMovesTheDecoderAndRemovalsClearEveryMonitor) {
  TvWallModel m = Wall3x2();
  ASSERT_TRUE(Draw(m, {50, 50}, {{60, 60}}));
  ASSERT_TRUE(Draw(m, {150, 50}, {{160, 60}}));
  ASSERT_TRUE(Draw(m, {150, 150}, {{160, 160}}));
  EXPECT_EQ(m.BindDecoder(50, 50, "dec"), 0);
  m.Monitors()[0].camera = "cam";
  EXPECT_EQ(m.BindDecoder(150, 50, "dec"), 1);
  EXPECT_EQ(m.Monitors()[0].Status, kMonitorEmpty) << "the old monitor lost the decoder";
  EXPECT_TRUE(m.Monitors()[0].decoder.empty());
  EXPECT_TRUE(m.Monitors()[0].camera.empty());
  EXPECT_EQ(m.Monitors()[1].Status, kMonitorBound);
  EXPECT_EQ(m.BindDecoder(100, 50, "dec"), -1) << "not inside a monitor";

  m.Monitors()[1].camera = "cam";
  m.Monitors()[2].camera = "cam";
  EXPECT_EQ(m.RemoveCamera("cam"), 2) << "every monitor showing the camera";
  // The result counts the monitors bound to the decoder; with false nothing is changed, so the
  // next call still finds the same one.
  EXPECT_EQ(m.RemoveDecoder("dec", false), 1);
  EXPECT_EQ(m.Monitors()[1].Status, kMonitorBound) << "asking only";
  EXPECT_EQ(m.RemoveDecoder("dec", true), 1);
  EXPECT_EQ(m.Monitors()[1].Status, kMonitorEmpty);
  EXPECT_EQ(m.RemoveDecoder("dec", true), 0);
}

TEST(TvWallGrid, MonitorsOutsideAChangedGridAreKeptButNotPlaced) {
  TvWallModel m = Wall3x2();
  // The numbers are identity, first cell, last cell and status. In a grid of cells 0 to 5 the
  // range 2 to 5 fits, 40 lies past the end and -1 before the start.
  m.Monitors().push_back({0, 2, 5, 1, {1, 2, 3, 4}, "", ""});
  m.Monitors().push_back({1, 4, 40, 1, {5, 6, 7, 8}, "", ""});
  m.Monitors().push_back({2, -1, 0, 1, {9, 9, 9, 9}, "", ""});
  m.UpdateMonitorRects();
  // From the top left of cell 2 to the bottom right of cell 5: the lowest row across both columns.
  EXPECT_EQ(m.Monitors()[0].box, (WallBox{0, 200, 200, 300}));
  EXPECT_FALSE(m.HasCells(m.Monitors()[1]));
  EXPECT_FALSE(m.HasCells(m.Monitors()[2]));
  EXPECT_EQ(m.Monitors()[1].box, (WallBox{5, 6, 7, 8})) << "left as stored";
  EXPECT_EQ(m.Monitors().size(), 3u);
}
