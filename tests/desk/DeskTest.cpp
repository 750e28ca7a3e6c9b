// The desk itself, and what every desk test relies on: the program's main
// window is mapped under the window manager, and each control it shows can
// be found by the name a screen reader reads, in the interface language.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"

namespace {

using namespace kavo::desk;

class DeskTest : public ::testing::TestWithParam<std::string> {};

TEST_P(DeskTest, EveryButtonOfTheMainWindowHasAName) {
  Desk desk;
  std::string why;
  ASSERT_TRUE(desk.Ready(&why)) << why;
  KavoOnDesk kavo(desk);
  kavo.SetLanguage(GetParam());
  kavo.WriteConfig("Recover.xml", RecoverFor({}));
  ASSERT_TRUE(kavo.Start());
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  const bool english = GetParam() == "English";
  // The page bar's first page, then everything the main window shows.
  ASSERT_TRUE(desk.WaitForControl(KavoOnDesk::App(), english ? "Video View" : "视频浏览", "push button"));
  std::set<std::string> names;
  std::string unnamed;
  for (const Control& c : desk.Controls(KavoOnDesk::App())) {
    names.insert(c.name);
    if (c.role == "push button" && c.name.empty() && c.enabled)  // separators and tab pieces are disabled
      unnamed += " (" + std::to_string(c.x) + "," + std::to_string(c.y) + ")";
  }
  EXPECT_EQ("", unnamed) << "push buttons without a name at these places";
  for (const char* name : english ? std::vector<const char*>{"Close", "Full Screen", "4", "Window 1"}
                                  : std::vector<const char*>{"关闭", "全屏", "4", "窗口 1"})
    EXPECT_TRUE(names.count(name)) << name;
  EXPECT_EQ(0, kavo.Stop());
}

INSTANTIATE_TEST_SUITE_P(Languages, DeskTest, ::testing::Values("Simplified Chinese", "English"),
                         [](const auto& info) { return info.param == "English" ? "English" : "Chinese"; });

}  // namespace
