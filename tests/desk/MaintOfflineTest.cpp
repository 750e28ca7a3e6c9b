// The remote maintenance page, used with the mouse: a camera chosen in the
// tree shows its storage, and when the camera goes offline its figures and
// its format and unmount buttons go with it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/desk/CamerasOnDesk.h"
#include "tests/desk/DemoCameras.h"
#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"

namespace {

using namespace kavo::desk;
using namespace std::chrono_literals;

// The total-space label of the first storage panel ("总空间:..." once a
// device answered, "总空间:" before), or nothing when it is not shown.
std::optional<Control> TotalLabel(const Desk& desk) {
  for (const Control& c : desk.Controls(KavoOnDesk::App()))
    if (c.role == "label" && c.name.rfind("总空间:", 0) == 0) return c;
  return std::nullopt;
}

// Waits until the label says whether figures are shown.
bool WaitForFigures(const Desk& desk, bool shown, int seconds) {
  for (int i = 0; i < seconds * 4; ++i) {
    const auto label = TotalLabel(desk);
    if (label && (label->name != "总空间:") == shown) return true;
    std::this_thread::sleep_for(250ms);
  }
  return false;
}

class MaintOfflineTest : public CamerasOnDesk {
 protected:
  MaintOfflineTest() : CamerasOnDesk({"Desk Gate"}, false) {}
};

TEST_F(MaintOfflineTest, AnOfflineCameraLeavesNoFiguresAndNoButtons) {

  ASSERT_TRUE(desk.ClickInTurn(KavoOnDesk::App(), {"配置管理", "远程维护"}));
  const auto camera = desk.WaitForControl(KavoOnDesk::App(), "Desk Gate", "", 10);
  ASSERT_TRUE(camera);
  // The camera logs in a moment after the start; a click before is told "offline".
  bool figures = false;
  for (int attempt = 0; attempt < 10 && !figures; ++attempt) {
    desk.Click(*camera);
    figures = WaitForFigures(desk, true, 2);
    if (!figures) desk.Key("Return");  // the offline notice, if it came
  }
  ASSERT_TRUE(figures) << "the camera's storage never showed\n" << kavo.Log();
  const auto format = desk.WaitForControl(KavoOnDesk::App(), "格式化", "push button", 5);
  ASSERT_TRUE(format && format->enabled);

  cameras.Control()->Stop();
  EXPECT_TRUE(WaitForFigures(desk, false, 30)) << "the offline camera's storage is still shown";
  const auto after = desk.WaitForControl(KavoOnDesk::App(), "格式化", "push button", 5);
  ASSERT_TRUE(after);
  EXPECT_FALSE(after->enabled) << "a format button that can act on nothing";
  if (HasFailure()) desk.ReportScreen(KavoOnDesk::App(), "/tmp/desk-maint-offline.png");
  EXPECT_EQ(0, kavo.Stop());
}

}  // namespace
