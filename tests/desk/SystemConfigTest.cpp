// Pages of the system configuration, opened from the settings menu and used
// with the mouse and the keyboard: the forwarding service on a loopback port
// another program listens on, and the keyboard page's save.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kavo::desk;
using namespace std::chrono_literals;

class SystemConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(desk.Ready(&why)) << why;
    // One camera, so that the start does not search the network for devices;
    // port 1 of loopback refuses at once.
    kavo.WriteConfig("DevInfo.xml", DevInfoFor({{"Desk Gate", "DESK-GATE", 0}}, 1, "admin", "pw"));
    ASSERT_TRUE(kavo.Start());
    ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  }
  void TearDown() override {
    if (!HasFailure()) return;
    desk.ReportScreen(KavoOnDesk::App(), "/tmp/desk-system-config.png");
  }
  // Opens the system configuration from the settings menu, on that tab.
  bool OpenTab(const std::string& tabName) {
    const auto settings = desk.WaitForControl(KavoOnDesk::App(), "设置", "push button");
    if (!settings) return false;
    std::optional<Control> configure;
    for (const Control& item : desk.MenuAfter(KavoOnDesk::App(), [&] { desk.Click(*settings); }))
      if (item.name.rfind("系统配置", 0) == 0) configure = item;  // the text ends in a space
    if (!configure) return false;
    desk.Click(*configure);
    const auto tab = desk.WaitForControl(KavoOnDesk::App(), tabName, "page tab", 10);
    if (!tab) return false;
    desk.Click(*tab);
    return true;
  }
  // Opens the broadcast page and clicks its OK (the page's own, the last
  // button of that name).
  bool SaveTheBroadcastPage() {
    if (!OpenTab("广播设置")) return false;
    std::optional<Control> ok;
    for (const Control& c : desk.Controls(KavoOnDesk::App()))
      if (c.role == "push button" && c.name == "确定") ok = c;
    if (!ok) return false;
    desk.Click(*ok);
    return true;
  }
  // Replaces the text of the field at the control's place.
  void Retype(const Control& field, const std::string& text) {
    desk.Click(field);
    desk.Key("ctrl+a");
    desk.Type(text);
  }

  Desk desk;
  KavoOnDesk kavo{desk};
};

TEST_F(SystemConfigTest, AForwardingPortInUseUnticksTheBoxAndIsTold) {
  int port = 0;
  const int holder = kavo::test::BindLoopback(SOCK_STREAM, &port);
  ASSERT_GE(holder, 0);
  ASSERT_TRUE(OpenTab("转发服务设置"));
  const auto run = desk.WaitForControl(KavoOnDesk::App(), "运行视频转发服务", "check box", 10);
  const auto address = desk.WaitForControl(KavoOnDesk::App(), "本地IP", "text", 10);
  const auto portField = desk.WaitForControl(KavoOnDesk::App(), "本地端口", "text", 10);
  const auto ok = desk.WaitForControl(KavoOnDesk::App(), "确定", "push button", 10);
  ASSERT_TRUE(run && address && portField && ok);
  Retype(*address, "127.0.0.1");
  Retype(*portField, std::to_string(port));
  desk.Click(*run);
  const auto ticked = desk.WaitForControl(KavoOnDesk::App(), "运行视频转发服务", "check box", 5);
  ASSERT_TRUE(ticked && ticked->checked);
  desk.Click(*ok);
  EXPECT_TRUE(
      desk.WaitForControl(KavoOnDesk::App(), "转发服务启动失败，请检查本地IP和端口（端口可能已被占用）", "", 10))
      << "nothing said why the service did not start";
  desk.Screenshot().SavePng("/tmp/desk-forward-told.png");
  const auto after = desk.WaitForControl(KavoOnDesk::App(), "运行视频转发服务", "check box", 5);
  ASSERT_TRUE(after);
  EXPECT_FALSE(after->checked) << "the service does not run, the box must not say it does";
  close(holder);
  EXPECT_EQ(0, kavo.Stop());
}

// The box that says a page was saved carries the program's title, as every
// other box of the program does.
TEST_F(SystemConfigTest, TheSavedBoxIsTitled) {
  ASSERT_TRUE(OpenTab("云台"));
  const auto save = desk.WaitForControl(KavoOnDesk::App(), "保存", "push button", 10);
  ASSERT_TRUE(save);
  desk.Click(*save);
  ASSERT_TRUE(desk.WaitForControl(KavoOnDesk::App(), "保存成功！", "", 10));
  std::vector<StackedWindow> titled;
  for (int i = 0; i < 20 && titled.empty(); ++i) {
    for (const StackedWindow& w : desk.WindowsTitled("Kavo"))
      if (w.width < desk.Width() / 2) titled.push_back(w);  // not the main window
    if (titled.empty()) std::this_thread::sleep_for(250ms);
  }
  desk.Screenshot().SavePng("/tmp/desk-saved-box.png");
  EXPECT_FALSE(titled.empty()) << "the saved box has no title";
  EXPECT_EQ(0, kavo.Stop());
}

// A click on the system configuration while one of its pages' boxes is up
// leaves the box above it: the operator never loses a box under the dialog
// that raised it.
TEST_F(SystemConfigTest, ItsBoxStaysAboveTheDialogWhenTheDialogIsClicked) {
  ASSERT_TRUE(SaveTheBroadcastPage());
  ASSERT_TRUE(desk.WaitForControl(KavoOnDesk::App(), "已保存；广播列表中没有设备。", "", 10));
  // The stacking, bottom to top: where the dialog and the box are in it.
  struct Places {
    std::optional<StackedWindow> dialog;
    int dialogAt = -1, boxAt = -1;
  };
  const auto places = [&] {
    Places p;
    const std::vector<StackedWindow> stack = desk.Stacking();
    for (int i = 0; i < static_cast<int>(stack.size()); ++i) {
      if (!stack[i].viewable) continue;
      if (stack[i].title.rfind("系统配置", 0) == 0) p.dialog = stack[i], p.dialogAt = i;
      if (stack[i].title == "Kavo" && stack[i].width < desk.Width() / 2) p.boxAt = i;
    }
    return p;
  };
  ASSERT_TRUE(WaitUntil([&] { return places().dialog && places().boxAt >= 0; }, 10));
  const StackedWindow dialog = *places().dialog;
  // The dialog's bottom left corner, below its pages and away from the box
  // centred on the screen.
  desk.Click(dialog.x + 4, dialog.y + dialog.height - 4);
  const bool above = HoldsFor(
      [&] {
        const Places p = places();
        return p.boxAt > p.dialogAt;
      },
      2);
  desk.Screenshot().SavePng("/tmp/desk-box-over-system-config.png");
  EXPECT_TRUE(above) << "the box sank under the system configuration";
  EXPECT_EQ(0, kavo.Stop());
}

// The broadcast page's OK with no device in its list: the box says it was
// saved with no device, never that a broadcast device was added.
TEST_F(SystemConfigTest, BroadcastOkWithNoDeviceDoesNotSayOneWasAdded) {
  ASSERT_TRUE(SaveTheBroadcastPage());
  std::string told;
  for (int i = 0; i < 40 && told.empty(); ++i) {
    for (const Control& c : desk.Controls(KavoOnDesk::App()))
      if (c.role == "label" && (c.name == "添加广播设备成功" || c.name == "已保存；广播列表中没有设备。"))
        told = c.name;
    if (told.empty()) std::this_thread::sleep_for(250ms);
  }
  EXPECT_EQ(told, "已保存；广播列表中没有设备。");
  EXPECT_EQ(0, kavo.Stop());
}

// Config Management's record configuration: the button beside "Detail" is
// a command that says what it does ("Start Record" in English, not a page
// name), and once pressed the strategy it switched is shown with its state.
TEST(RecordConfigDeskTest, TheDefaultStrategyButtonSaysWhatItDoesAndShowsTheStrategy) {
  Desk desk;
  std::string why;
  ASSERT_TRUE(desk.Ready(&why)) << why;
  KavoOnDesk kavo{desk};
  kavo.WriteConfig("DevInfo.xml", DevInfoFor({{"Desk Gate", "DESK-GATE", 0}}, 1, "admin", "pw"));
  kavo.SetLanguage("English");
  ASSERT_TRUE(kavo.Start());
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  const std::string app = KavoOnDesk::App();
  const auto config = desk.WaitForControl(app, "Config Management", "push button");
  ASSERT_TRUE(config);
  desk.Click(*config);
  const auto record = desk.WaitForControl(app, "Record Config", "push button");
  ASSERT_TRUE(record);
  desk.Click(*record);
  ASSERT_TRUE(desk.WaitForControl(app, "Detail", "push button"));
  EXPECT_FALSE(desk.WaitForControl(app, "Record", "push button", 1)) << "a command named like a page";
  const auto start = desk.WaitForControl(app, "Start Record", "push button", 5);
  ASSERT_TRUE(start);
  desk.Click(*start);
  EXPECT_TRUE(desk.WaitForControl(app, "Stop Record", "push button", 5));
  EXPECT_TRUE(desk.WaitForControl(app, "Basic Settings", "", 5)) << "the switched strategy is not shown";
  desk.Screenshot().SavePng("/tmp/desk-record-config.png");
  EXPECT_EQ(0, kavo.Stop());
}

}  // namespace
