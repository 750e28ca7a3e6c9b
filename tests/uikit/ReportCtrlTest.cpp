/*
 * Drives the report list CReportCtrl through direct calls and simulated mouse and key events. The
 * fixture fills a list of eight columns and five rows inside a dialog that records the check-box
 * notifications the list sends to its parent. Row states are bit masks, and one filter rule serves
 * both counting and removing rows. Much of the rest checks that row data, check marks, colours and
 * an open edit stay with their row or column when others are inserted or removed.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

#include <vector>

#include "UiTestSupport.h"
#include "core/WindowMessages.h"
#include "sys/MsgTarget.h"
#include "ui/CReportCtrl.h"
#include "ui/SkinTheme.h"

using namespace kavo::ui;
using kavo::uitest::ShowAndSettle;

namespace {

// Semicolons separate columns and commas the name, width and format. A missing width becomes 100;
// format 1 centres, 2 aligns right, and the other values tried align left. Empty parts are skipped
// before the fields are counted, so in "a,,1" the 1 is taken as the width. Spaces are kept: "a,50;
// b" names its second column " b".
TEST(ParseColumnSpec, PartsAsTheColumnStringGivesThem) {
  struct Case {
    const char* spec;
    std::vector<ReportColumnSpec> want;
  } cases[] = {
      {"a,50;;b", {{"a", 50, LVCFMT_LEFT}, {"b", 100, LVCFMT_LEFT}}},
      {"a", {{"a", 100, LVCFMT_LEFT}}},
      {"a,50; b", {{"a", 50, LVCFMT_LEFT}, {" b", 100, LVCFMT_LEFT}}},
      {"c,60,1;r,70,2;l,80,7;z,90,0",
       {{"c", 60, LVCFMT_CENTER}, {"r", 70, LVCFMT_RIGHT}, {"l", 80, LVCFMT_LEFT}, {"z", 90, LVCFMT_LEFT}}},
      {"a,,1", {{"a", 1, LVCFMT_LEFT}}},  // the empty width part is skipped
      {";;", {}},
      {"", {}},
      {"告警类型,120,1;MAC", {{"告警类型", 120, LVCFMT_CENTER}, {"MAC", 100, LVCFMT_LEFT}}},
  };
  for (const Case& c : cases) {
    const auto got = ParseColumnSpec(QString::fromUtf8(c.spec));
    ASSERT_EQ(got.size(), c.want.size()) << c.spec;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, c.want[i].name) << c.spec;
      EXPECT_EQ(got[i].width, c.want[i].width) << c.spec;
      EXPECT_EQ(got[i].format, c.want[i].format) << c.spec;
    }
  }
}

// A row matches when (state & filter) equals the filter. Opposites such as checked and unchecked
// have bits of their own, so a filter can ask for the absence of a property; RR_SELECTED |
// RR_CHECKED fails here because the row is unchecked.
TEST(RowMatchesFilter, AllBitsOfTheFilterMustBeInTheState) {
  const int state = RR_SELECTED | RR_UNCHECKED | RR_FOCUSED;
  EXPECT_TRUE(RowMatchesFilter(state, RR_ALL));
  EXPECT_TRUE(RowMatchesFilter(state, RR_SELECTED));
  EXPECT_TRUE(RowMatchesFilter(state, RR_SELECTED | RR_FOCUSED));
  EXPECT_FALSE(RowMatchesFilter(state, RR_SELECTED | RR_CHECKED));
  EXPECT_FALSE(RowMatchesFilter(state, RR_UNFOCUSED));
}

// A dialog that receives the list's notifications, as the panels do.
class NotifiedDialog : public kavo::uitest::Window, public CMsgTarget {
 public:
  NotifiedDialog() : Window(QColor(30, 30, 30), {700, 300}) {}
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_REPORT_CHECK_CHANGED) {
      // wParam carries the row and lParam the mouse message that caused the change. The entry is
      // stored before onNotify runs, so it is kept even if the callback empties the list.
      messages.push_back({static_cast<int>(wParam), static_cast<UINT>(lParam)});
      if (onNotify) onNotify();
    }
    return 0;
  }
  std::vector<std::pair<int, UINT>> messages;
  std::function<void()> onNotify;
};

class ReportCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list = new CReportCtrl(&dialog);
    list->setGeometry(0, 0, 700, 300);
    list->DefineColumns("IP,80;Mask,80;Gateway,80;DNS1,60;DNS2,60;Type,60;Serial,80;MAC,80");
    for (int i = 0; i < 5; ++i) {
      list->AddRow(i, QString("10.0.0.%1").arg(i));
      // Column 6 gets a text of its own because it is the column whose cells open for editing by
      // clicks.
      list->SetCellText(i, 6, QString("SN%1").arg(i));
    }
    ShowAndSettle(&dialog);
  }
  QPoint CellCentre(int row, int column) { return list->visualRect(list->model()->index(row, column)).center(); }
  void Click(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    // An item view receives its mouse events on the viewport, and visualRect gives viewport
    // coordinates, so the click goes there and not to the list itself.
    QTest::mouseClick(list->viewport(), button, Qt::NoModifier, at);
  }
  // Works on the selection model alone and leaves the current cell where it is, so a test can set
  // selection and focus separately.
  void SelectRows(std::initializer_list<int> rows) {
    list->clearSelection();
    for (int r : rows)
      list->selectionModel()->select(list->model()->index(r, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  NotifiedDialog dialog;
  CReportCtrl* list = nullptr;
};

TEST_F(ReportCtrlTest, DefineColumnsReplacesRowsAndColumns) {
  EXPECT_EQ(list->columnCount(), 8);
  EXPECT_EQ(list->horizontalHeaderItem(3)->text(), "DNS1");
  EXPECT_EQ(list->columnWidth(3), 60);
  EXPECT_TRUE(list->DefineColumns("A;B,40,2"));
  EXPECT_EQ(list->GetItemCount(), 0);
  EXPECT_EQ(list->columnCount(), 2);
  // The header's alignment also holds vertical flags, so only the horizontal part is compared.
  EXPECT_EQ(list->horizontalHeaderItem(1)->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_FALSE(list->DefineColumns(";;"));
}

TEST_F(ReportCtrlTest, CountAndRemoveRowsByFilter) {
  list->SetCheckMode(1);
  list->CheckRow(1, TRUE);
  list->CheckRow(3, TRUE);
  SelectRows({3, 4});
  list->setCurrentCell(3, 0, QItemSelectionModel::NoUpdate);
  EXPECT_EQ(list->CountRows(RR_ALL), 5);
  EXPECT_EQ(list->CountRows(RR_CHECKED), 2);
  EXPECT_EQ(list->CountRows(RR_CHECKED | RR_SELECTED), 1);
  // Rows 1 and 3 are checked, 3 and 4 selected, and row 3 has the focus. Checked and selected
  // together leave row 3 only; unchecked and unfocused leave 0, 2 and 4.
  EXPECT_EQ(list->CountRows(RR_UNCHECKED | RR_UNFOCUSED), 3);
  EXPECT_EQ(list->CountRows(RR_FOCUSED), 1);

  // Each removal shifts the rows below it up, so the sweep must not skip or hit a neighbour. Old
  // rows 0, 2 and 4 remain, which puts "SN4" at index 2.
  EXPECT_EQ(list->RemoveRows(RR_CHECKED), 2);
  ASSERT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(list->GetItemText(0, 0), "10.0.0.0");
  EXPECT_EQ(list->GetItemText(1, 0), "10.0.0.2");
  EXPECT_EQ(list->GetItemText(2, 6), "SN4");
  EXPECT_EQ(list->RemoveRows(RR_ALL), 3);
  EXPECT_EQ(list->GetItemCount(), 0);
}

TEST_F(ReportCtrlTest, RowDataFollowsItsRow) {
  int a = 1, b = 2;
  EXPECT_TRUE(list->SetRowData(1, &a));
  EXPECT_TRUE(list->SetRowData(3, &b));
  EXPECT_FALSE(list->SetRowData(9, &a));
  EXPECT_EQ(list->GetRowData(9), nullptr);
  list->RemoveRow(0, FALSE);
  list->AddRow(0, "new");
  list->AddRow(99, "appended");  // past the end: appended
  EXPECT_EQ(list->GetRowData(0), nullptr);
  // Removing row 0 moves the two pointers from rows 1 and 3 to 0 and 2; inserting a new row 0
  // moves them back to 1 and 3. The new row itself starts with a null pointer.
  EXPECT_EQ(list->GetRowData(1), &a);
  EXPECT_EQ(list->GetRowData(3), &b);
  EXPECT_EQ(list->GetItemText(5, 0), "appended");
  // A row number past the end appends, but a negative one is refused with -1 and adds nothing.
  EXPECT_EQ(list->AddRow(-1, "x"), -1);
}

TEST_F(ReportCtrlTest, RemoveRowCanSelectTheNextRow) {
  list->RemoveRow(1, TRUE);
  EXPECT_EQ(list->GetItemText(1, 0), "10.0.0.2");
  // The old row 2 has moved up to index 1 and takes both selection and focus from the removed row.
  EXPECT_EQ(list->GetRowState(1) & (RR_SELECTED | RR_FOCUSED), RR_SELECTED | RR_FOCUSED);
  EXPECT_EQ(list->CountRows(RR_SELECTED), 1);
}

// In mode 3 the boxes show a state that only code changes: CheckRow works, while clicks neither
// toggle a box nor notify the parent.
TEST_F(ReportCtrlTest, ModeThreeKeepsCheckBoxesAsTheyAre) {
  list->SetCheckMode(3);
  list->CheckRow(2, TRUE);
  Click(list->CheckBoxRect(0).center());
  Click(list->CheckBoxRect(2).center());
  EXPECT_FALSE(list->GetCheck(0));
  EXPECT_TRUE(list->GetCheck(2));
  EXPECT_TRUE(dialog.messages.empty());
}

TEST_F(ReportCtrlTest, ModeOneClickLeavesTheRowAloneSelectedAndTellsTheParent) {
  list->SetCheckMode(1);
  SelectRows({0, 2});
  Click(list->CheckBoxRect(1).center());
  EXPECT_TRUE(list->GetCheck(1));
  // The click on the box replaces the earlier selection of rows 0 and 2 with row 1 alone, so a
  // command on the selected rows acts on the row just clicked.
  EXPECT_EQ(list->CountRows(RR_SELECTED), 1);
  EXPECT_EQ(list->GetRowState(1) & (RR_SELECTED | RR_FOCUSED), RR_SELECTED | RR_FOCUSED);
  ASSERT_EQ(dialog.messages.size(), 1u);
  EXPECT_EQ(dialog.messages[0], std::make_pair(1, WM_LBUTTONDOWN));

  // A click beside the box, or with the right button, changes no check box.
  Click(CellCentre(3, 1));
  Click(list->CheckBoxRect(3).center(), Qt::RightButton);
  EXPECT_FALSE(list->GetCheck(3));
  EXPECT_EQ(dialog.messages.size(), 1u);
}

// When the notification returns, row 4 no longer exists, so the rest of the click handling must
// not rely on the row it started with. Editing is allowed here to make sure that no edit opens on
// the vanished cell either.
TEST_F(ReportCtrlTest, ParentMayEmptyTheListWhileHandlingTheNotification) {
  list->SetCheckMode(1);
  list->AllowCellEdit(TRUE);
  dialog.onNotify = [this] { list->RemoveRows(RR_ALL); };
  Click(list->CheckBoxRect(4).center());
  EXPECT_EQ(dialog.messages.size(), 1u);
  EXPECT_EQ(list->GetItemCount(), 0);
  EXPECT_FALSE(list->IsEditing());
}

// Qt's item views by default toggle a checkable current item on Space. That would change a check
// without the mouse click the parent is told about, so the list has to suppress it.
TEST_F(ReportCtrlTest, SpaceNeverTogglesACheckBox) {
  list->SetCheckMode(1);
  list->setFocus();
  list->setCurrentCell(0, 0);
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_FALSE(list->GetCheck(0));
}

TEST_F(ReportCtrlTest, CheckModeZeroHasNoCheckBoxes) {
  list->SetCheckMode(1);
  list->CheckRow(0, TRUE);
  list->SetCheckMode(0);
  EXPECT_FALSE(list->GetCheck(0));
  EXPECT_FALSE(list->CheckRow(0, TRUE));
  EXPECT_TRUE(list->CheckBoxRect(0).isEmpty());
  list->SetCheckMode(1);
  EXPECT_FALSE(list->GetCheck(0));  // switching boxes on starts them unchecked
}

TEST_F(ReportCtrlTest, SecondClickOnColumnSixOpensTheEditWhichNeverWritesTheCell) {
  list->AllowCellEdit(TRUE);
  // The first click only selects and focuses the row; a click on the cell once it is current opens
  // the edit.
  Click(CellCentre(2, 6));
  EXPECT_FALSE(list->IsEditing());
  EXPECT_EQ(list->GetRowState(2) & (RR_SELECTED | RR_FOCUSED), RR_SELECTED | RR_FOCUSED);
  Click(CellCentre(2, 6));
  ASSERT_TRUE(list->IsEditing());
  EXPECT_EQ(list->EditRow(), 2);
  EXPECT_EQ(list->EditColumn(), 6);
  QLineEdit* edit = list->EditWindow();
  EXPECT_EQ(edit->text(), "SN2");
  EXPECT_EQ(edit->selectedText(), "SN2");
  EXPECT_EQ(edit->geometry(), list->visualRect(list->model()->index(2, 6)));

  // The old text is selected, so typing replaces it. Return closes the edit and still leaves "SN2"
  // in the cell: storing a changed text is not the list's job.
  QTest::keyClicks(edit, "changed");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_FALSE(list->IsEditing());
  EXPECT_EQ(list->GetItemText(2, 6), "SN2");

  // Other columns are not opened by clicks.
  Click(CellCentre(2, 5));
  Click(CellCentre(2, 5));
  EXPECT_FALSE(list->IsEditing());
}

// EndEdit(TRUE) reports whether the edit's text differs from the cell; EndEdit(FALSE) closes it
// and returns false whatever was typed. StartEdit refuses a column that does not exist, and
// refuses any cell while editing is not allowed.
TEST_F(ReportCtrlTest, EndEditComparingTellsWhetherTheTextDiffers) {
  list->AllowCellEdit(TRUE);
  ASSERT_TRUE(list->StartEdit(1, 6));
  EXPECT_FALSE(list->EndEdit(TRUE));
  list->StartEdit(1, 6);
  list->EditWindow()->setText("other");
  EXPECT_TRUE(list->EndEdit(TRUE));
  list->StartEdit(1, 6);
  list->EditWindow()->setText("other");
  EXPECT_FALSE(list->EndEdit(FALSE));
  EXPECT_FALSE(list->StartEdit(1, 99));
  list->AllowCellEdit(FALSE);
  EXPECT_FALSE(list->StartEdit(1, 6));
}

TEST_F(ReportCtrlTest, KeysMoveTheEdit) {
  list->AllowCellEdit(TRUE);
  list->StartEdit(0, 6);
  QLineEdit* edit = list->EditWindow();
  QTest::keyClick(edit, Qt::Key_Tab);
  EXPECT_EQ(list->EditColumn(), 7);
  QTest::keyClick(edit, Qt::Key_Tab);  // past the last column: back to the first
  EXPECT_EQ(list->EditRow(), 0);
  EXPECT_EQ(list->EditColumn(), 0);
  QTest::keyClick(edit, Qt::Key_Up);  // first row: the edit stays where it is
  EXPECT_EQ(list->EditRow(), 0);
  EXPECT_TRUE(list->IsEditing());
  QTest::keyClick(edit, Qt::Key_Down);
  EXPECT_EQ(list->EditRow(), 1);
  EXPECT_EQ(edit->text(), "10.0.0.1");
  list->StartEdit(4, 6);
  QTest::keyClick(edit, Qt::Key_Down);  // last row: stays
  EXPECT_EQ(list->EditRow(), 4);
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_FALSE(list->IsEditing());
}

TEST_F(ReportCtrlTest, RemovingTheEditedRowEndsTheEdit) {
  list->AllowCellEdit(TRUE);
  list->SetCheckMode(1);
  list->CheckRow(0, TRUE);
  list->StartEdit(3, 6);
  // RemoveRows keeps the edit open as long as its own row survives: with row 0 gone, the edit on
  // row 3 is now on row 2. RemoveRow, tried last, ends the edit even when another row goes.
  EXPECT_EQ(list->RemoveRows(RR_CHECKED), 1);
  EXPECT_EQ(list->EditRow(), 2);  // follows its row
  list->CheckRow(2, TRUE);
  list->RemoveRows(RR_CHECKED);
  EXPECT_FALSE(list->IsEditing());
  EXPECT_FALSE(list->EditWindow()->isVisible());
  list->StartEdit(0, 6);
  list->RemoveRow(1, FALSE);  // removing any row ends the edit
  EXPECT_FALSE(list->IsEditing());
}

TEST_F(ReportCtrlTest, TextColoursByRowAndColumn) {
  const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
  const COLORREF text = ToColorref(list->palette().color(QPalette::Text));
  // Row -1 means every row present at the time of the call. It is not a setting of the column, so
  // the row added later starts with the normal text colour.
  list->SetCellTextColor(-1, 2, red);
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(list->GetCellTextColor(r, 2), red);
    EXPECT_EQ(list->GetCellTextColor(r, 1), text);
  }
  list->AddRow(5, "later");
  EXPECT_EQ(list->GetCellTextColor(5, 2), text);
  list->SetCellTextColor(1, 99, blue);  // valid row, no such column: the whole row
  EXPECT_EQ(list->GetCellTextColor(1, 0), blue);
  EXPECT_EQ(list->GetCellTextColor(1, 7), blue);
  EXPECT_EQ(list->GetCellTextColor(0, 0), text);
  // A colour with all bits set removes the override; with -1 for both row and column it does so
  // for the whole table.
  list->SetCellTextColor(-1, -1, static_cast<COLORREF>(-1));  // everything back to the window text
  EXPECT_EQ(list->GetCellTextColor(1, 7), text);
  EXPECT_EQ(list->GetCellTextColor(3, 2), text);
}

TEST_F(ReportCtrlTest, ColumnsCarryTheirColoursAndTheCheckBoxesStayFirst) {
  const COLORREF red = RGB(255, 0, 0);
  list->SetCheckMode(1);
  list->CheckRow(2, TRUE);
  list->SetCellTextColor(-1, 0, red);
  // Inserting at 0 moves the red column to index 1 along with its colour, but the check boxes stay
  // in column 0.
  EXPECT_EQ(list->AddColumn(0, "First"), 0);
  const COLORREF text = ToColorref(list->palette().color(QPalette::Text));
  EXPECT_EQ(list->GetCellTextColor(2, 0), text);
  EXPECT_EQ(list->GetCellTextColor(2, 1), red);
  EXPECT_TRUE(list->GetCheck(2));
  // The cell that moved away must lose its check state completely, since a valid value of any kind
  // would make Qt draw a second box in that row.
  EXPECT_FALSE(list->item(2, 1)->data(Qt::CheckStateRole).isValid());
  EXPECT_TRUE(list->DeleteColumn(0));
  EXPECT_EQ(list->GetCellTextColor(2, 0), red);
  EXPECT_TRUE(list->GetCheck(2));
  EXPECT_FALSE(list->DeleteColumn(42));
}

TEST_F(ReportCtrlTest, GridLinesAndExtendedStyle) {
  list->ShowGridLines(TRUE);
  EXPECT_TRUE(list->showGrid());
  EXPECT_EQ(list->GetExStyle() & (LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES),
            LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
  // Clearing the style switches the grid off, but full-row selection and subitem images are
  // reported as set regardless of what the caller passes.
  list->SetExStyle(0);
  EXPECT_FALSE(list->showGrid());
  EXPECT_EQ(list->GetExStyle(), LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
}

TEST(ReportCtrlLargeList, TenThousandRowsFillCountAndFilter) {
  CReportCtrl list;
  list.DefineColumns("Time,120;Device,120;Type,80;State,60");
  list.SetCheckMode(1);
  for (int i = 0; i < 10000; ++i) {
    list.AddRow(i, QString::number(i));
    list.SetCellText(i, 1, QString("cam-%1").arg(i % 64));
    if (i % 3 == 0) list.CheckRow(i, TRUE);
  }
  EXPECT_EQ(list.CountRows(RR_ALL), 10000);
  // The multiples of 3 from 0 to 9999 number 3334, leaving 6666 unchecked rows. Once those are
  // removed, index 1 holds the row that was number 3.
  EXPECT_EQ(list.CountRows(RR_CHECKED), 3334);
  EXPECT_EQ(list.RemoveRows(RR_UNCHECKED), 6666);
  EXPECT_EQ(list.GetItemText(1, 0), "3");
  EXPECT_EQ(list.RemoveRows(RR_ALL), 3334);
}

}  // namespace
