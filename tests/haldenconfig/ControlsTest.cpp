// The library's controls: the message box's size formula, the schedule
// grid's states, pen, band and colours, and the lists' header.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdlib>

#include "haldenconfig/CButtonEx.h"
#include "haldenconfig/CColorListCtrl.h"
#include "haldenconfig/CHeaderCtrlCl.h"
#include "haldenconfig/CListCtrlCl.h"
#include "haldenconfig/CResMsgDlg.h"
#include "tests/haldenconfig/HaldenTestSupport.h"
#include "ui/DlgHelpers.h"

using namespace halden;

namespace {

// Inside the host's window the box's owner is the configuration pane at one
// side: the box stands in the middle of the window the operator looks at.
TEST(MessageBoxTest, CentresOnTheWindowOfAPaneItBelongsTo) {
  QWidget window;
  window.setGeometry(100, 80, 1000, 700);
  auto* pane = new QWidget(&window);
  // The pane sits far off centre: its middle is near (790, 540) in a window whose middle is near
  // (500, 350), so a box centred on the pane would fail by hundreds of pixels.
  pane->setGeometry(600, 400, 380, 280);
  window.show();
  CResMsgDlg box(pane);
  box.ShowMsg(QStringLiteral("请先登录该设备"), 2);
  const QPoint offCentre = box.frameGeometry().center() - window.frameGeometry().center();
  // One pixel of slack, because QRect::center() rounds to whole pixels.
  EXPECT_LE(std::abs(offCentre.x()), 1);
  EXPECT_LE(std::abs(offCentre.y()), 1);
}

TEST(MessageBoxTest, SizesItselfToTheTextAndCentresOnItsOwner) {
  QWidget owner;
  owner.setGeometry(100, 80, 700, 500);
  owner.show();
  CResMsgDlg box(&owner);
  auto* text = box.findChild<QLabel*>(QStringLiteral("2326"));
  auto* ok = box.findChild<QPushButton*>(QStringLiteral("2324"));
  auto* cancel = box.findChild<QPushButton*>(QStringLiteral("2325"));
  ASSERT_TRUE(text && ok && cancel);
  EXPECT_EQ(box.objectName(), QStringLiteral("209"));
  EXPECT_EQ(box.windowTitle(), QStringLiteral("Halden.0远程配置"));
  EXPECT_EQ(ok->text(), QStringLiteral("确定"));
  const QFontMetrics fm(text->font());
  struct Case {
    QString text;
    bool wide;
    // The expected size of the text alone; the margins are added in the loop.
    int w, h;
  };
  const QString shortLine = QStringLiteral("常规设置获取参数配置失败！");
  const QString two = QStringLiteral("第一行\n这是较长的第二行文字");
  // ShowMsg takes the width of the longest line, while ShowMsgW takes ten average characters
  // whatever the text. The height is one font height per line in both.
  const std::vector<Case> cases = {
      {shortLine, false, fm.horizontalAdvance(shortLine), fm.height()},
      {two, false, fm.horizontalAdvance(QStringLiteral("这是较长的第二行文字")), 2 * fm.height()},
      {two, true, 10 * fm.averageCharWidth(), 2 * fm.height()},
  };
  for (const Case& c : cases) {
    c.wide ? box.ShowMsgW(c.text, 2) : box.ShowMsg(c.text, 2);
    // No narrower than the title needs beside the frame's buttons.
    const int w = std::max(c.w, kavo::ui::TitleRoom(&box) - 70);
    // With a text of 130 x 16 and a short title, the box is 200 x 112, the label 180 x 26 at (10,
    // 10), and OK stands at (70, 41), centred under it.
    EXPECT_EQ(box.size(), QSize(w + 70, c.h + 96)) << c.text.toStdString();
    EXPECT_EQ(text->geometry(), QRect(10, 10, w + 50, c.h + 10));
    EXPECT_EQ(ok->geometry(), QRect(box.width() / 2 - 30, c.h + 25, 60, 23));
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.LastText(), c.text);
    EXPECT_EQ(text->text(), c.text);
    const QPoint offCentre = box.geometry().center() - owner.geometry().center();
    EXPECT_LE(std::abs(offCentre.x()), 1);
    EXPECT_LE(std::abs(offCentre.y()), 1);
  }
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_FALSE(box.isVisible()) << "OK only hides the box";
  // One box served all three cases, and hiding it does not reset the count.
  EXPECT_EQ(box.ShownCount(), 3);
  EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(box.isModal());
  halden_test::SaveShot(&box, "halden_message_box");
}

// Sets up a shown grid of 7 rows and 49 columns: column 0 holds the labels and columns 1 to 48 the
// half hours. The columns take 50 + 48 * 14 = 722 pixels of the 732 given, so cells can be hit by
// mouse position.
class GridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grid.resize(48 * 14 + 60, 7 * 30 + 40);
    for (int c = 0; c < CColorListCtrl::kCols; ++c) grid.setColumnWidth(c, c == 0 ? 50 : 14);
    grid.SetRowHeight();
    grid.show();
  }
  std::vector<int> Row(int row) {
    std::vector<int> out;
    for (int c = 0; c < CColorListCtrl::kCols; ++c) out.push_back(grid.State(row, c));
    return out;
  }
  // In viewport coordinates, which is why the mouse events below are sent to the viewport and not
  // to the grid.
  QPoint CellCentre(int row, int col) { return grid.visualRect(grid.model()->index(row, col)).center(); }

  CColorListCtrl grid;
};

TEST_F(GridTest, LoadScheduleFillsTheHalfHoursRowByRow) {
  for (int r = 0; r < 7; ++r) EXPECT_EQ(Row(r), std::vector<int>(49, -1)) << "every cell starts at -1";
  // An empty schedule leaves the states as they were.
  grid.LoadSchedule(QString());
  EXPECT_EQ(Row(0), std::vector<int>(49, -1));
  grid.LoadSchedule(QString(48, '1'));
  std::vector<int> filled(49, 1);
  filled[0] = -1;
  EXPECT_EQ(Row(0), filled);
  EXPECT_EQ(Row(1), std::vector<int>(49, -1)) << "48 digits fill row 0 only";
  QString full;
  // Digit i belongs in row i / 48, column i % 48 + 1. Digit 100, for example, is 1 and lands in
  // row 2, column 5.
  for (int i = 0; i < 336; ++i) full += QChar('0' + i % 3);
  grid.LoadSchedule(full);
  for (int r = 0; r < 7; ++r) {
    EXPECT_EQ(grid.State(r, 0), -1);
    for (int c = 1; c < 49; ++c) ASSERT_EQ(grid.State(r, c), (r * 48 + c - 1) % 3) << r << "," << c;
  }
  // A short string overwrites only the cells it reaches; cell (0, 2) keeps the 1 from the full
  // schedule.
  grid.LoadSchedule(QStringLiteral("2"));
  EXPECT_EQ(grid.State(0, 1), 2);
  EXPECT_EQ(grid.State(0, 2), 1) << "the rest keeps its state";
  EXPECT_EQ(grid.rowHeight(3), 30);
}

TEST_F(GridTest, ClicksAndBandsWriteThePensState) {
  // Pens 0 and 1 write their own number; the other two tried, 5 and -1, both write 2.
  for (auto [pen, state] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{5, 2}, std::pair{-1, 2}}) {
    grid.SetPen(pen);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(2, 10));
    EXPECT_EQ(grid.State(2, 10), state) << "pen " << pen;
  }
  // The pen is still -1 from the loop and would write 2, so a label cell that stays at -1 was
  // really skipped.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(4, 0));
  EXPECT_EQ(grid.State(4, 0), -1) << "the label column is not painted";

  grid.SetPen(1);
  QTest::mousePress(grid.viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(1, 3));
  // Built by hand to carry the held button: a move has no button that caused it, so the left one
  // goes in the buttons argument.
  QMouseEvent move(QEvent::MouseMove, CellCentre(3, 6), grid.viewport()->mapToGlobal(CellCentre(3, 6)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grid.viewport(), &move);
  QTest::mouseRelease(grid.viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(3, 6));
  // The band from (1, 3) to (3, 6) covers 3 x 4 = 12 cells. Only state 1 is compared, because cell
  // (2, 10) still holds 2 from the clicks above.
  for (int r = 0; r < 7; ++r)
    for (int c = 1; c < 49; ++c)
      EXPECT_EQ(grid.State(r, c) == 1, r >= 1 && r <= 3 && c >= 3 && c <= 6) << r << "," << c;

  // A band over the label column alone changes nothing.
  const auto before = std::vector<std::vector<int>>{Row(0), Row(1), Row(2), Row(3), Row(4), Row(5), Row(6)};
  const QRect label = grid.visualRect(grid.model()->index(0, 0));
  // No cell holds 0 at this point, so a single cell written by the band would show.
  grid.SetPen(0);
  // 20 pixels wide from 2 inside a 50 pixel column, the band stays within the labels while
  // crossing rows 0 to 3.
  grid.ApplyBand(QRect(label.left() + 2, label.top() + 2, 20, 3 * 30));
  EXPECT_EQ((std::vector<std::vector<int>>{Row(0), Row(1), Row(2), Row(3), Row(4), Row(5), Row(6)}), before);
}

TEST(GridOverlapTest, CentresWithinHalfTheSummedSizes) {
  struct Case {
    QRect a, b;
    bool overlap;
  };
  // Touching counts as overlap: two 10 wide rectangles reach (10 + 10) / 2 = 10 between centres,
  // so an offset of 10 passes and 11 does not. The empty rectangle at (4, 4) counts as well, where
  // QRect::intersects would refuse it.
  for (const Case& c : {Case{{0, 0, 10, 10}, {5, 5, 10, 10}, true}, Case{{0, 0, 10, 10}, {10, 0, 10, 10}, true},
                        Case{{0, 0, 10, 10}, {11, 0, 10, 10}, false}, Case{{0, 0, 10, 10}, {0, 11, 10, 10}, false},
                        Case{{4, 4, 0, 0}, {0, 0, 10, 10}, true}, Case{{30, 30, 1, 1}, {0, 0, 10, 10}, false}})
    EXPECT_EQ(RectsOverlap(c.a, c.b), c.overlap) << c.b.left() << "," << c.b.top();
}

TEST_F(GridTest, CellColoursFollowTheStateThenTheColumnThenTheCell) {
  const QColor highlight = grid.palette().color(QPalette::Highlight);
  grid.Colours().SetColColor(5, Qt::red);
  grid.Colours().SetItemColor(0, 5, Qt::green);
  grid.Colours().SetColColor(6, Qt::blue);
  // Puts states 0, 1 and 2 in columns 1 to 3 and leaves the rest at -1, the state in which the
  // column and cell colours show through.
  grid.LoadSchedule(QStringLiteral("012"));
  struct Case {
    int row, col;
    QColor colour;
  };
  for (const Case& c : {Case{0, 1, Qt::white}, Case{0, 2, highlight}, Case{0, 3, QColor(255, 255, 0)},
                        Case{0, 4, Qt::white}, Case{1, 5, Qt::red}, Case{0, 5, Qt::green}, Case{0, 6, Qt::blue}})
    EXPECT_EQ(grid.CellColour(c.row, c.col), c.colour) << c.row << "," << c.col;
  // Column 6 was blue while its state was -1; a state of 0 turns the cell white.
  grid.SetState(0, 6, 0);
  EXPECT_EQ(grid.CellColour(0, 6), QColor(Qt::white)) << "a state of 0, 1 or 2 wins over the column colour";
  // Text colours go from general to specific: the cell's own wins over the column's, which wins
  // over the grid's.
  grid.Colours().SetTextColor(Qt::black);
  grid.Colours().SetColTextColor(2, Qt::red);
  grid.Colours().SetItemTextColor(1, 2, Qt::blue);
  EXPECT_EQ(grid.Colours().Text(0, 1), QColor(Qt::black));
  EXPECT_EQ(grid.Colours().Text(0, 2), QColor(Qt::red));
  EXPECT_EQ(grid.Colours().Text(1, 2), QColor(Qt::blue));
  halden_test::SaveShot(&grid, "halden_schedule_grid");
}

TEST(ListTest, AddColumnAppendsACentredColumnAndTheHeaderPaintsItsGradient) {
  CListCtrlCl list;
  list.AddColumn(QStringLiteral("磁盘"), 0, 80);
  list.AddColumn(QStringLiteral("容量"), 1, 120);
  EXPECT_EQ(list.Header()->Texts(), (QStringList{QStringLiteral("磁盘"), QStringLiteral("容量")}));
  // One character per column: '0' is left, '1' centred and '2' right, so two added columns give
  // "11".
  EXPECT_EQ(list.Header()->Format(), QStringLiteral("11"));
  EXPECT_EQ(list.columnCount(), 2);
  EXPECT_EQ(list.columnWidth(1), 120);
  EXPECT_EQ(list.Header()->AlignmentOf(1), Qt::AlignHCenter);
  list.setRowCount(3);
  list.SetRowHeight();
  EXPECT_EQ(list.rowHeight(2), 20);

  CHeaderCtrlCl header;
  header.AddColumnText(QStringLiteral("a"), '0');
  header.AddColumnText(QStringLiteral("b"), '2');
  EXPECT_EQ(header.AlignmentOf(0), Qt::AlignLeft);
  EXPECT_EQ(header.AlignmentOf(1), Qt::AlignRight);
  // An index past the last column falls back to left.
  EXPECT_EQ(header.AlignmentOf(7), Qt::AlignLeft);
  EXPECT_EQ(header.GradientAt(0), QColor(255, 255, 255)) << "the start colour, step 0";
  EXPECT_EQ(header.GradientAt(20), QColor(255, 255, 255));
  header.SetGradient(QColor(250, 100, 10), 4);
  EXPECT_EQ(header.GradientAt(0), QColor(250, 100, 10));
  // Three rows down at step 4 takes 12 off each channel: 250 becomes 238, 100 becomes 88, and 10
  // would be -2 and stops at 0.
  EXPECT_EQ(header.GradientAt(3), QColor(238, 88, 0)) << "down to 0, not below";
  const int normal = list.Header()->sizeHint().height();
  // A height of 0 would make the doubling check below pass without proving anything.
  ASSERT_GT(normal, 0);
  list.Header()->SetHeightScale(2.0);
  EXPECT_EQ(list.Header()->sizeHint().height(), normal * 2);
}

TEST(ButtonTest, BlackOnWhite) {
  CButtonEx button(QStringLiteral("应用"));
  EXPECT_EQ(button.palette().color(QPalette::ButtonText), QColor(Qt::black));
  EXPECT_EQ(button.palette().color(QPalette::Button), QColor(Qt::white));
}

}  // namespace
