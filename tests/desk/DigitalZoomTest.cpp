// Digital zoom in a live window, used as the operator uses it: the toolbar's
// zoom button, then clicks and the wheel on the playing picture. What the
// window shows changes; the pointer button brings the whole picture back.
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

// How much of the upper half of the window (the test pattern's still colour
// bars) differs between two screenshots.
double ChangedShare(const Picture& a, const Picture& b, const Control& w) {
  const int h = w.height / 2 - 8;
  const size_t changed = a.Differing(b, w.x + 4, w.y + 4, w.width - 8, h);
  return double(changed) / double((w.width - 8) * h);
}

class DigitalZoomTest : public CamerasOnDesk {
 protected:
  DigitalZoomTest() : CamerasOnDesk({"Desk Gate"}) {}
};

TEST_F(DigitalZoomTest, ClicksAndTheWheelZoomTheLivePicture) {
  const auto window = desk.WaitForControl(KavoOnDesk::App(), "窗口 1");
  ASSERT_TRUE(window);
  WaitForCameraPicture(desk, *window);
  std::this_thread::sleep_for(1s);
  Picture before = desk.Screenshot();
  EXPECT_LT(ChangedShare(before, desk.Screenshot(), *window), 0.05) << "the still bars do not change by themselves";

  const auto zoomIn = desk.WaitForControl(KavoOnDesk::App(), "放大", "push button");
  ASSERT_TRUE(zoomIn);
  desk.Click(*zoomIn);
  desk.Click(window->x + window->width / 4, window->y + window->height / 4);
  std::this_thread::sleep_for(1s);
  const Picture zoomed = desk.Screenshot();
  EXPECT_GT(ChangedShare(before, zoomed, *window), 0.3) << "a click in zoom-in mode enlarges the picture";

  desk.Wheel(window->CenterX(), window->CenterY(), 3);
  std::this_thread::sleep_for(1s);
  EXPECT_GT(ChangedShare(zoomed, desk.Screenshot(), *window), 0.2) << "the wheel zooms on";

  const auto pointer = desk.WaitForControl(KavoOnDesk::App(), "指针", "push button");
  ASSERT_TRUE(pointer);
  desk.Click(*pointer);
  std::this_thread::sleep_for(1s);
  EXPECT_LT(ChangedShare(before, desk.Screenshot(), *window), 0.05) << "the pointer mode shows the whole picture again";
  EXPECT_EQ(0, kavo.Stop());
}

}  // namespace
