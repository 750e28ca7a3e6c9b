// The alarm-linkage pop-up as the operator meets it under a window manager:
// with linkage switched on from the toolbar, a camera's motion alarm opens
// the pop-up above the screen-filling main window, at the first alarm and
// after a click into the main window.
#include <gtest/gtest.h>

#include "tests/desk/DemoCameras.h"
#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"

namespace {

using namespace kavo::desk;

constexpr int kMotionAlarm = 14;

// The position in the stacking (bottom 0) of the viewable window of that
// size, -1 when none is mapped; the main window is the one that fills the screen.
int StackedAt(const std::vector<StackedWindow>& stack, int width, int height) {
  for (size_t i = 0; i < stack.size(); ++i)
    if (stack[i].viewable && stack[i].width == width && stack[i].height == height) return static_cast<int>(i);
  return -1;
}

TEST(AlarmPopupTest, TheLinkagePopupShowsAboveTheMainWindow) {
  Desk desk;
  std::string why;
  ASSERT_TRUE(desk.Ready(&why)) << why;
  DemoCameras cameras({"Desk Gate"});
  if (!cameras.Ready(&why)) GTEST_SKIP() << why;
  KavoOnDesk kavo(desk);
  cameras.InstallInto(kavo, false);
  ASSERT_TRUE(kavo.Start());
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  ASSERT_TRUE(kavo.WaitForLog("Desk Gate", 30));
  const auto linkage = desk.WaitForControl(KavoOnDesk::App(), "报警联动", "push button");
  ASSERT_TRUE(linkage);
  desk.Click(*linkage);
  // Online first: an alarm of a camera whose control is not yet logged in is not heard.
  ASSERT_TRUE(cameras.Control()->Journal().WaitFor("login ok", 30000)) << kavo.Log();
  for (int alarm = 0; alarm < 2; ++alarm) {
    // Raised again while no pop-up shows: the program may still be taking the login in.
    int popup = -1, main = -1;
    WaitUntil(
        [&] {
          if (!cameras.Control()->RaiseAlarm("Desk Gate", kMotionAlarm, 0)) return false;
          return WaitUntil(
              [&] {
                const auto stack = desk.Stacking();
                popup = StackedAt(stack, 820, 330);
                main = StackedAt(stack, desk.Width(), desk.Height());
                return popup >= 0;
              },
              3, 250);
        },
        30);
    ASSERT_GE(popup, 0) << "alarm " << alarm << ": the pop-up is not mapped\n" << kavo.Log();
    EXPECT_GT(popup, main) << "alarm " << alarm << ": the pop-up lies below the main window";
    desk.Screenshot().SavePng("/tmp/desk-alarm-popup.png");
    // A click into the main window (its device list) must not bury it.
    desk.Click(100, 500);
    EXPECT_TRUE(HoldsFor(
        [&] {
          const auto stack = desk.Stacking();
          return StackedAt(stack, 820, 330) > StackedAt(stack, desk.Width(), desk.Height());
        },
        1.5, 250))
        << "alarm " << alarm << ": a click into the main window buried the pop-up";
  }
  EXPECT_EQ(0, kavo.Stop());
}

}  // namespace
