// The forwarding service switched on from the system settings with the
// mouse and the keyboard, on a loopback port another program listens on:
// the box does not stay ticked, and the operator is told why.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>

#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kavo::desk;

class ForwardPortInUseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(desk.Ready(&why)) << why;
    holder = kavo::test::BindLoopback(SOCK_STREAM, &port);
    ASSERT_GE(holder, 0);
    // One camera, so that the start does not search the network for devices;
    // port 1 of loopback refuses at once.
    kavo.WriteConfig("DevInfo.xml", DevInfoFor({{"Desk Gate", "DESK-GATE", 0}}, 1, "admin", "pw"));
    ASSERT_TRUE(kavo.Start());
    ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  }
  void TearDown() override {
    if (holder >= 0) close(holder);
    if (!HasFailure()) return;
    desk.Screenshot().SavePng("/tmp/desk-forward-port.png");
    for (const Control& c : desk.Controls(KavoOnDesk::App()))
      std::cerr << c.role << " | " << c.name << " @" << c.x << "," << c.y << "\n";
  }
  // Replaces the text of the field at the control's place.
  void Retype(const Control& field, const std::string& text) {
    desk.Click(field);
    desk.Key("ctrl+a");
    desk.Type(text);
  }

  Desk desk;
  KavoOnDesk kavo{desk};
  int holder = -1, port = 0;
};

TEST_F(ForwardPortInUseTest, TheBoxIsUntickedAndTheOperatorIsTold) {
  const auto settings = desk.WaitForControl(KavoOnDesk::App(), "设置", "push button");
  ASSERT_TRUE(settings);
  std::optional<Control> configure;
  for (const Control& item : desk.MenuAfter(KavoOnDesk::App(), [&] { desk.Click(*settings); })) {
    if (item.name.rfind("系统配置", 0) == 0) configure = item;  // the text ends in a space
  }
  ASSERT_TRUE(configure) << "no system configuration in the settings menu";
  desk.Click(*configure);
  const auto tab = desk.WaitForControl(KavoOnDesk::App(), "转发服务设置", "", 10);
  ASSERT_TRUE(tab);
  desk.Click(*tab);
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
  EXPECT_EQ(0, kavo.Stop());
}

}  // namespace
