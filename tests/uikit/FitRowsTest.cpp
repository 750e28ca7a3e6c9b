#include <gtest/gtest.h>

#include <QLabel>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "ui/DlgHelpers.h"
#include "ui/FitRows.h"

using namespace kavo::uitest;

namespace {

constexpr int kEdge = 4;  // where a page's rows begin and end

// A row as a page's fixed layout leaves it: one group of controls side by
// side from the page's left edge, another ending at its right edge, `gap`
// pixels between them; each control narrower than its text by its lack.
struct RowCase {
  const char* name;
  std::vector<int> leftLacks, rightLacks;
  int gap;
  bool fits;  // every text fits afterwards; else the row stays as it was
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

QLabel* Control(QWidget* page, int n, int lack) {
  auto* label = new QLabel(QString("Caption %1").arg(n), page);
  label->resize(kavo::ui::TextWidth(label) - lack, 24);
  return label;
}

class FitRowsTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(FitRowsTest, WidensWhatLacksInsideThePageAndKeepsControlsApart) {
  const RowCase& c = GetParam();
  Window page;
  std::vector<QLabel*> row;
  std::vector<int> lacks;
  int x = kEdge;
  for (int lack : c.leftLacks) {
    row.push_back(Control(&page, static_cast<int>(row.size()) + 1, lack));
    row.back()->move(x, 40);
    x += row.back()->width();
    lacks.push_back(lack);
  }
  x += c.gap;
  for (int lack : c.rightLacks) {
    row.push_back(Control(&page, static_cast<int>(row.size()) + 1, lack));
    row.back()->move(x, 40);
    x += row.back()->width();
    lacks.push_back(lack);
  }
  page.resize(x + kEdge, 100);
  std::vector<QRect> before;
  for (QLabel* l : row) before.push_back(l->geometry());
  ShowAndSettle(&page);

  kavo::ui::FitRowsToTexts(&page);

  for (size_t i = 0; i < row.size(); ++i) {
    SCOPED_TRACE(std::string(c.name) + ", control " + std::to_string(i + 1));
    const QRect now = row[i]->geometry();
    if (!c.fits) {
      EXPECT_EQ(now, before[i]);
      continue;
    }
    EXPECT_GE(now.width(), kavo::ui::TextWidth(row[i]));
    if (lacks[i] == 0) EXPECT_EQ(now.width(), before[i].width());
    EXPECT_EQ(now.y(), before[i].y());
    EXPECT_GE(now.x(), kEdge);
    EXPECT_LE(now.right() + 1, page.width() - kEdge);
    if (i > 0) EXPECT_GT(now.x(), row[i - 1]->geometry().right());
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, FitRowsTest,
                         ::testing::Values(RowCase{"fitting_row", {0, 0}, {0}, 100, true},
                                           RowCase{"left_group_lacking", {0, 7, 7}, {0}, 100, true},
                                           RowCase{"right_group_lacking", {0}, {30, 10}, 100, true},
                                           // Neither edge leaves room: both groups grow into the gap.
                                           RowCase{"both_groups_lacking", {0, 7, 7}, {30, 10}, 300, true},
                                           RowCase{"gap_too_narrow", {40}, {40}, 10, false}),
                         [](const ::testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

}  // namespace
