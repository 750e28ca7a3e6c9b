// The PTZ panel floats over the main window under a window manager, which
// minimises a window together with the window it belongs to: the panel's
// minimising must leave the operator the main window, not a black screen.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/desk/CamerasOnDesk.h"
#include "tests/desk/DemoCameras.h"
#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"

namespace {

using namespace kavo::desk;
using namespace std::chrono_literals;

class FloatingPanelTest : public CamerasOnDesk {
 protected:
  FloatingPanelTest() : CamerasOnDesk({"Desk Dome"}) {}
};

TEST_F(FloatingPanelTest, MinimisingThePtzPanelLeavesTheMainWindowShown) {
  // The panel steers the camera of the selected window.
  const auto window = desk.WaitForControl(KavoOnDesk::App(), "窗口 1");
  ASSERT_TRUE(window);
  ASSERT_TRUE(kavo.WaitForLog("Desk Dome", 30));
  std::this_thread::sleep_for(3s);
  desk.Click(*window);
  const auto ptz = desk.WaitForControl(KavoOnDesk::App(), "云台控制", "push button");
  ASSERT_TRUE(ptz);
  desk.Click(*ptz);
  std::vector<StackedWindow> panel;
  for (int i = 0; i < 40 && panel.empty(); ++i) {
    std::this_thread::sleep_for(250ms);
    panel = desk.WindowsTitled("云台控制");
  }
  ASSERT_EQ(1u, panel.size()) << "the PTZ panel did not open";
  // The window manager's minimise, as its title bar button gives it.
  desk.Run("xdotool windowminimize " + panel[0].id);
  std::this_thread::sleep_for(1500ms);
  bool mainShown = false;
  for (const StackedWindow& w : desk.Stacking())
    if (w.viewable && w.width == desk.Width() && w.height == desk.Height()) mainShown = true;
  EXPECT_TRUE(mainShown) << "the main window went with the panel";
  const Picture shot = desk.Screenshot();
  shot.SavePng("/tmp/desk-ptz-minimised.png");
  EXPECT_GT(shot.Colours(0, 0, desk.Width(), 120), 10u) << "the screen is black";
  // The panel's own button brings it back.
  desk.Click(*ptz);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(1u, desk.WindowsTitled("云台控制").size()) << "the panel does not come back with its button";
  EXPECT_EQ(0, kavo.Stop());
}

}  // namespace
