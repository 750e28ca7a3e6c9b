// The desk itself, and what every desk test relies on: the program's main
// window is mapped under the window manager, and each control it shows can
// be found by the name a screen reader reads, in the interface language.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "core/AppUtils.h"
#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kavo::desk;

// The program in the language of the parameter, its grid empty.
class DeskTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(desk.Ready(&why)) << why;
    kavo.SetLanguage(GetParam());
    // One camera, so that the start does not search the network for devices
    // (the search's box would be the active window, and tips show in the
    // active one only); port 1 of loopback refuses at once.
    kavo.WriteConfig("DevInfo.xml", DevInfoFor({{"Desk Gate", "DESK-GATE", 0}}, 1, "admin", "pw"));
    kavo.WriteConfig("Recover.xml", RecoverFor({}));
    ASSERT_TRUE(kavo.Start());
    ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  }

  Desk desk;
  KavoOnDesk kavo{desk};
};

TEST_P(DeskTest, EveryButtonOfTheMainWindowHasAName) {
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

// Each layout button, pointed at, tells in its tip how many windows it lays out.
TEST_P(DeskTest, EveryLayoutButtonTellsItsLayoutInATip) {
  const bool english = GetParam() == "English";
  std::string untold;
  for (const int count : {1, 4, 6, 8, 9, 10, 13, 16, 25, 36, 49, 64}) {
    const auto button = desk.WaitForControl(KavoOnDesk::App(), std::to_string(count), "push button");
    ASSERT_TRUE(button) << count;
    const std::string tip = count == 1 ? (english ? "1 window" : "单画面")
                                       : std::to_string(count) + (english ? " windows" : "画面");
    desk.MoveTo(button->CenterX(), button->CenterY());
    if (!desk.WaitForControl(KavoOnDesk::App(), tip, "tool tip", 5)) untold += " " + std::to_string(count);
    desk.MoveTo(desk.Width() / 2, desk.Height() - 20);  // off the button: the tip goes
  }
  EXPECT_EQ("", untold) << "layout buttons without their tip";
  EXPECT_EQ(0, kavo.Stop());
}

INSTANTIATE_TEST_SUITE_P(Languages, DeskTest, ::testing::Values("Simplified Chinese", "English"),
                         [](const auto& info) { return info.param == "English" ? "English" : "Chinese"; });

// A device file an editor saved as UTF-8 (its declaration says so, no byte
// mark): the device list shows the name as written, and the file the
// program leaves at its close is what its declaration says it is.
// The close with the exit password on, a wrong password typed: the box
// that says so stands clear of the password field, where the operator types
// the password again.
TEST(DeskClose, TheExitPasswordsRefusalLeavesItsFieldInSight) {
  Desk desk;
  std::string why;
  ASSERT_TRUE(desk.Ready(&why)) << why;
  KavoOnDesk kavo(desk);
  std::string users = kavo::test::SavedLoginUserInfo(GetMd5String("desk-2026"));
  const std::string off = "<ExitConfirm>0</ExitConfirm>";
  users.replace(users.find(off), off.size(), "<ExitConfirm>1</ExitConfirm>");
  kavo.WriteConfig("UserInfo.xml", users);
  kavo.WriteConfig("DevInfo.xml", DevInfoFor({{"Desk Gate", "DESK-GATE", 0}}, 1, "admin", "pw"));
  kavo.WriteConfig("Recover.xml", RecoverFor({}));
  ASSERT_TRUE(kavo.Start());
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  const std::string app = KavoOnDesk::App();
  const auto close = desk.WaitForControl(app, "关闭", "push button");
  ASSERT_TRUE(close);
  desk.Click(*close);
  const auto field = desk.WaitForControl(app, "密码", "password text", 10);
  ASSERT_TRUE(field) << "no exit password asked";
  desk.Fill(*field, "not-the-password");
  desk.Key("Return");
  ASSERT_TRUE(desk.WaitForControl(app, "密码不正确", "", 10)) << "the refusal was not told";
  // The box's window as the window manager placed it, its title bar included.
  std::optional<StackedWindow> box;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const StackedWindow& w : desk.WindowsTitled("Kavo"))
          if (w.width < desk.Width() / 2) box = w;
        return box.has_value();
      },
      10));
  constexpr int kTitleBar = 24;
  const bool covers = box->x < field->x + field->width && field->x < box->x + box->width &&
                      box->y - kTitleBar < field->y + field->height && field->y < box->y + box->height;
  desk.Screenshot().SavePng("/tmp/desk-exit-password-refused.png");
  EXPECT_FALSE(covers) << "the box (" << box->x << "," << box->y << " " << box->width << "x" << box->height
                       << ") covers the password field (" << field->x << "," << field->y << ")";
  EXPECT_EQ(0, kavo.Stop());
}

TEST(DeskFiles, AFileDeclaringUtf8IsShownRightAndLeftInTheEncodingItDeclares) {
  Desk desk;
  std::string why;
  ASSERT_TRUE(desk.Ready(&why)) << why;
  KavoOnDesk kavo(desk);
  kavo.WriteConfig("DevInfo.xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<DevInfo><DevList><Dev><DevType>1</DevType>"
                   "<DevId>gate-1</DevId><DevName>东门摄像机</DevName><GroupName>Default</GroupName>"
                   "<IPAddr>127.0.0.5</IPAddr><VideoPort>1</VideoPort><PtzPort>0</PtzPort></Dev></DevList>"
                   "<GroupList><Group><GroupName nType=\"1\">Default</GroupName></Group></GroupList></DevInfo>\n");
  ASSERT_TRUE(kavo.Start());
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  EXPECT_TRUE(desk.WaitForControl(KavoOnDesk::App(), "东门摄像机", "", 20)) << "the device list shows another name";
  EXPECT_EQ(0, kavo.Stop());
  int status = -1;
  const std::string said = desk.Run("xmllint --noout '" + kavo.Home() + "Config/DevInfo.xml' 2>&1", &status);
  EXPECT_EQ(status, 0) << said;
}

}  // namespace
