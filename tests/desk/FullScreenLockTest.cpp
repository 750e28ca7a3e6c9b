// A locked full-screen grid, unlocked as the operator unlocks it: Esc, the
// password typed into the box, the unlock button. The grid shows its
// cameras again at once, on top of the main window.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/desk/CamerasOnDesk.h"
#include "tests/desk/DemoCameras.h"
#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"

namespace {

using namespace kavo::desk;
using namespace std::chrono_literals;

// The first window of a four-window grid over the whole screen shows the
// camera's test pattern.
bool FirstQuarterPlays(const Desk& desk) {
  const Picture shot = desk.Screenshot();
  return !shot.Empty() && shot.Vivid(20, 20, desk.Width() / 2 - 40, desk.Height() / 2 - 40) > 0.3;
}

bool WaitFor(const std::function<bool()>& done, int seconds) {
  for (int i = 0; i < seconds * 4; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(250ms);
  }
  return done();
}

class FullScreenLockTest : public CamerasOnDesk {
 protected:
  FullScreenLockTest() : CamerasOnDesk({"Desk Gate"}) {}
};

TEST_F(FullScreenLockTest, UnlockingALockedFullScreenGridShowsItsCamerasAtOnce) {
  const auto full = desk.WaitForControl(KavoOnDesk::App(), "全屏", "push button");
  ASSERT_TRUE(full);
  std::this_thread::sleep_for(4s);  // the camera plays
  desk.Click(*full);
  ASSERT_TRUE(WaitFor([&] { return FirstQuarterPlays(desk); }, 20)) << "the full-screen grid does not play";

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
  std::this_thread::sleep_for(1s);

  desk.Key("Escape");
  const auto unlock = desk.WaitForControl(KavoOnDesk::App(), "解锁", "push button", 10);
  ASSERT_TRUE(unlock) << "Esc on a locked grid asks for the password";
  desk.Type("desk-2026");  // the password field has the focus
  // Pressed at its place on the screen: the box was reported at (0,0), over
  // the grid, so the click went to the grid and the box stayed.
  desk.Click(*unlock);
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(desk.WaitForControl(KavoOnDesk::App(), "解锁", "push button", 1)) << "the unlock box stays";
  desk.Screenshot().SavePng("/tmp/desk-unlocked.png");
  EXPECT_TRUE(FirstQuarterPlays(desk)) << "after the unlock the grid is not shown";
  EXPECT_EQ(0, kavo.Stop());
}

}  // namespace
