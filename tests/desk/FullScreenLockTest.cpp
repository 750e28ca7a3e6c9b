// A locked full-screen grid, unlocked as the operator unlocks it: Esc, the
// password typed into the box, the unlock button. The grid shows its
// cameras again at once, on top of the main window.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "tests/desk/CamerasOnDesk.h"
#include "tests/desk/DemoCameras.h"
#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"

namespace {

using namespace kavo::desk;

// The first window of a four-window grid over the whole screen shows the
// camera's test pattern.
bool FirstQuarterPlays(const Desk& desk) {
  const Picture shot = desk.Screenshot();
  return !shot.Empty() && shot.Vivid(20, 20, desk.Width() / 2 - 40, desk.Height() / 2 - 40) > 0.3;
}

bool Plays(const Desk& desk, const Control& window) {
  const Picture shot = desk.Screenshot();
  return !shot.Empty() && shot.Vivid(window.x + 4, window.y + 4, window.width - 8, window.height - 8) > 0.3;
}

// The full-screen grid covers the page bar and the toolbar: the camera's
// colour bars show where they are.
bool GridCoversTheBars(const Desk& desk) {
  const Picture shot = desk.Screenshot();
  return !shot.Empty() && shot.Vivid(20, 60, desk.Width() / 2 - 80, 40) > 0.3;
}

class FullScreenLockTest : public CamerasOnDesk {
 protected:
  FullScreenLockTest() : CamerasOnDesk({"Desk Gate"}) {}
};

TEST_F(FullScreenLockTest, UnlockingALockedFullScreenGridShowsItsCamerasAtOnce) {
  const auto full = desk.WaitForControl(KavoOnDesk::App(), "全屏", "push button");
  ASSERT_TRUE(full);
  const auto first = desk.WaitForControl(KavoOnDesk::App(), "窗口 1");
  ASSERT_TRUE(first);
  ASSERT_TRUE(WaitUntil([&] { return Plays(desk, *first); }, 30)) << "the camera does not play";
  desk.Click(*full);
  ASSERT_TRUE(WaitUntil([&] { return FirstQuarterPlays(desk); }, 20)) << "the full-screen grid does not play";

  // Locked from the grid's menu.
  const auto window = desk.WaitForControl(KavoOnDesk::App(), "窗口 1");
  ASSERT_TRUE(window);
  bool locked = false;
  for (const Control& item : desk.MenuAfter(KavoOnDesk::App(), [&] { desk.Click(*window, 3); }))
    if (item.name == "锁定屏幕") {
      desk.Click(item);
      locked = true;
    }
  ASSERT_TRUE(locked) << "the full-screen menu has no lock";

  // Esc on the locked grid asks for the password (a key the program has not
  // seen the lock before is pressed again).
  std::optional<Control> unlock;
  ASSERT_TRUE(WaitUntil(
      [&] {
        desk.Key("Escape");
        return (unlock = desk.WaitForControl(KavoOnDesk::App(), "解锁", "push button", 2)).has_value();
      },
      15))
      << "Esc on a locked grid asks for the password";
  // The box takes the keyboard as it shows: the operator types at once.
  ASSERT_TRUE(desk.WaitForFocus(KavoOnDesk::App(), "密码", "password text", 10))
      << "the unlock box's password field does not have the keyboard";
  desk.Type("desk-2026");
  // Pressed at its place on the screen: the box was reported at (0,0), over
  // the grid, so the click went to the grid and the box stayed.
  desk.Click(*unlock);
  EXPECT_TRUE(WaitUntil([&] { return !desk.WaitForControl(KavoOnDesk::App(), "解锁", "push button", 0); }, 10))
      << "the unlock box stays";
  desk.Screenshot().SavePng("/tmp/desk-unlocked.png");
  EXPECT_TRUE(WaitUntil([&] { return FirstQuarterPlays(desk); }, 10)) << "after the unlock the grid is not shown";
  EXPECT_EQ(0, kavo.Stop());
}

// Esc on a window's menu in full screen closes the menu and nothing else:
// the grid stays full screen, and where the menu was the camera shows again.
TEST_F(FullScreenLockTest, EscOnAMenuInFullScreenClosesTheMenuFirst) {
  const auto full = desk.WaitForControl(KavoOnDesk::App(), "全屏", "push button");
  ASSERT_TRUE(full);
  const auto first = desk.WaitForControl(KavoOnDesk::App(), "窗口 1");
  ASSERT_TRUE(first);
  ASSERT_TRUE(WaitUntil([&] { return Plays(desk, *first); }, 30)) << "the camera does not play";
  desk.Click(*full);
  ASSERT_TRUE(WaitUntil([&] { return GridCoversTheBars(desk); }, 20)) << "the full-screen grid does not play";
  const auto window = desk.WaitForControl(KavoOnDesk::App(), "窗口 1");
  ASSERT_TRUE(window);
  const Picture before = desk.Screenshot();
  const std::vector<Control> items = desk.MenuAfter(KavoOnDesk::App(), [&] { desk.Click(*window, 3); });
  ASSERT_FALSE(items.empty()) << "the window's menu did not open";
  int left = desk.Width(), top = desk.Height(), right = 0, bottom = 0;
  for (const Control& item : items) {
    left = std::min(left, item.x);
    top = std::min(top, item.y);
    right = std::max(right, item.x + item.width);
    bottom = std::max(bottom, item.y + item.height);
  }
  ASSERT_GT(right, left);
  desk.Key("Escape");
  // The menu's place shows the grid again as it was before the menu.
  const size_t area = static_cast<size_t>(right - left) * static_cast<size_t>(bottom - top);
  size_t differing = area;
  WaitUntil(
      [&] {
        differing = desk.Screenshot().Differing(before, left, top, right - left, bottom - top);
        return differing <= area / 20;
      },
      5, 250);
  desk.Screenshot().SavePng("/tmp/desk-menu-escape.png");
  EXPECT_LE(differing, area / 20) << "the menu is still drawn, or the grid left full screen under it";
  EXPECT_TRUE(GridCoversTheBars(desk)) << "Esc left full screen while the menu was open";
  // A second Esc, with no menu open, leaves full screen as before.
  desk.Key("Escape");
  EXPECT_TRUE(WaitUntil([&] { return !GridCoversTheBars(desk); }, 10))
      << "Esc without a menu did not leave full screen";
  EXPECT_EQ(0, kavo.Stop());
}

}  // namespace
