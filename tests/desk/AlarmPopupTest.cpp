// The alarm-linkage pop-up as the operator meets it under a window manager:
// with linkage switched on from the toolbar, a camera's motion alarm opens
// the pop-up above the screen-filling main window, at the first alarm and
// after a click into the main window.
#include <gtest/gtest.h>

#include <optional>

#include "tests/desk/DemoCameras.h"
#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"

namespace {

using namespace kavo::desk;

constexpr int kMotionAlarm = 14;
// The demo cameras' sound.
constexpr double kCameraTone = 440;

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

// The pop-up plays the alarm's camera with a player of its own while a grid
// window plays it too; its "Sound On" is heard on the sink, the grid
// window's own sound staying off.
TEST(AlarmPopupTest, ThePopupsSoundIsHeardWhileItsCameraPlaysInTheGrid) {
  Desk desk;
  std::string why;
  ASSERT_TRUE(desk.Ready(&why)) << why;
  ASSERT_TRUE(desk.HasSound());
  DemoCameras cameras({"Desk Gate"});
  if (!cameras.Ready(&why)) GTEST_SKIP() << why;
  KavoOnDesk kavo(desk);
  cameras.InstallInto(kavo, true);
  ASSERT_TRUE(kavo.Start());
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  const auto window = desk.WaitForControl(KavoOnDesk::App(), "窗口 1");
  ASSERT_TRUE(window);
  ASSERT_TRUE(WaitForCameraPicture(desk, *window)) << "the grid window never showed its camera";
  const auto linkage = desk.WaitForControl(KavoOnDesk::App(), "报警联动", "push button");
  ASSERT_TRUE(linkage);
  desk.Click(*linkage);
  std::optional<Control> soundOn;
  for (int i = 0; i < 10 && !soundOn; ++i) {
    // Raised again until the pop-up shows: an alarm of a camera whose control
    // is not yet logged in is not heard.
    ASSERT_TRUE(cameras.Control()->RaiseAlarm("Desk Gate", kMotionAlarm, 0));
    soundOn = desk.WaitForControl(KavoOnDesk::App(), "打开声音", "push button", 3);
  }
  ASSERT_TRUE(soundOn) << "the pop-up never showed\n" << kavo.Log();
  EXPECT_LT(desk.ToneLevel(1.0, kCameraTone), 200.0) << "the camera heard before its sound was switched on";
  desk.Click(*soundOn);
  ASSERT_TRUE(desk.WaitForControl(KavoOnDesk::App(), "关闭声音", "push button", 5));
  double level = 0;
  for (int i = 0; i < 6 && level <= 200.0; ++i) level = desk.ToneLevel(1.0, kCameraTone);
  EXPECT_GT(level, 200.0) << "the pop-up's sound is not heard\n" << kavo.Log();
  EXPECT_EQ(0, kavo.Stop());
}

}  // namespace
