// The PTZ panel floats over the main window under a window manager, which
// minimises a window together with the window it belongs to: the panel's
// minimising must leave the operator the main window, not a black screen.
#include <gtest/gtest.h>

#include "tests/desk/CamerasOnDesk.h"
#include "tests/desk/DemoCameras.h"
#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"

namespace {

using namespace kavo::desk;

class FloatingPanelTest : public CamerasOnDesk {
 protected:
  FloatingPanelTest() : CamerasOnDesk({"Desk Dome"}) {}
};

TEST_F(FloatingPanelTest, MinimisingThePtzPanelLeavesTheMainWindowShown) {
  // The panel steers the camera of the selected window.
  const auto window = desk.WaitForControl(KavoOnDesk::App(), "窗口 1");
  ASSERT_TRUE(window);
  ASSERT_TRUE(kavo.WaitForLog("Desk Dome", 30));
  // The camera plays in its window and its device control logged in: the
  // panel has a camera to steer.
  ASSERT_TRUE(WaitUntil(
      [&] {
        const Picture shot = desk.Screenshot();
        return !shot.Empty() && shot.Colours(window->x + 4, window->y + 4, window->width - 8, window->height - 8) > 20;
      },
      30, 500))
      << "the camera does not play";
  ASSERT_TRUE(cameras.Control()->Journal().WaitFor("login ok", 30000)) << kavo.Log();
  const auto ptz = desk.WaitForControl(KavoOnDesk::App(), "云台控制", "push button");
  ASSERT_TRUE(ptz);
  // A click the busy program did not take yet is given again.
  std::vector<StackedWindow> panel;
  for (int attempt = 0; attempt < 3 && panel.empty(); ++attempt) {
    desk.Click(*window);
    desk.Click(*ptz);
    WaitUntil([&] { return !(panel = desk.WindowsTitled("云台控制")).empty(); }, 5, 250);
  }
  ASSERT_EQ(1u, panel.size()) << "the PTZ panel did not open";
  // The window manager's minimise, as its title bar button gives it.
  desk.Run("xdotool windowminimize " + panel[0].id);
  EXPECT_TRUE(WaitUntil([&] { return desk.WindowsTitled("云台控制").empty(); }, 10, 250)) << "the panel stays";
  // The window manager takes the main window down with its panel; the
  // program gives it back.
  auto mainShown = [&] {
    for (const StackedWindow& w : desk.Stacking())
      if (w.viewable && w.width == desk.Width() && w.height == desk.Height()) return true;
    return false;
  };
  EXPECT_TRUE(WaitUntil(mainShown, 10, 250)) << "the main window went with the panel";
  const Picture shot = desk.Screenshot();
  shot.SavePng("/tmp/desk-ptz-minimised.png");
  EXPECT_GT(shot.Colours(0, 0, desk.Width(), 120), 10u) << "the screen is black";
  // The panel's own button brings it back.
  desk.Click(*ptz);
  EXPECT_TRUE(WaitUntil([&] { return desk.WindowsTitled("云台控制").size() == 1; }, 10, 250))
      << "the panel does not come back with its button";
  EXPECT_EQ(0, kavo.Stop());
}

}  // namespace
