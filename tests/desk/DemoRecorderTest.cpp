// HaldenConfig opened from Kavo on the demo's recorder, the way the README
// tells an operator: the recorder started as scripts/run.sh starts it (the
// devsim program with tools/devsim/demo-recorder.ini) and listed with the
// demo's device record (tools/devsim/demo-recorder.xml), Kavo in English.
// The recorder goes online in the device list, and Config Management, Remote
// Config and a click on the recorder open HaldenConfig's pages, which it
// asks of the recorder over the recorder SDK on that same port.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kavo::desk;
using namespace std::chrono_literals;

// Clicks `name` (the page tab, the sub-page button) once it shows.
::testing::AssertionResult ClickNamed(const Desk& desk, const std::string& name, const std::string& role) {
  const auto control = desk.WaitForControl(KavoOnDesk::App(), name, role, 20);
  if (!control) return ::testing::AssertionFailure() << "no " << role << " \"" << name << "\"";
  desk.Click(*control);
  return ::testing::AssertionSuccess();
}

TEST(DemoRecorder, GoesOnlineAndRemoteConfigOpensHaldenConfig) {
  Desk desk;
  std::string why;
  ASSERT_TRUE(desk.Ready(&why)) << why;
  const std::string folder = kavo::test::MakeTempDir("demo-recorder");
  const std::string config = folder + "devsim.ini";
  kavo::test::WriteFile(config, "[search]\nport = 0\n" + kavo::test::ReadFile(KAVO_DEMO_RECORDER_INI));
  kavo::test::ChildProcess recorder({DEVSIM_PATH, "--config", config, "--journal", "-"});
  ASSERT_NE(recorder.ReadUntil("ready"), "") << recorder.Output();

  KavoOnDesk kavo(desk);
  kavo.WriteConfig("DevInfo.xml", "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<DevInfo><DevList>" +
                                      kavo::test::ReadFile(KAVO_DEMO_RECORDER_XML) +
                                      "</DevList><GroupList><Group><GroupName nType=\"1\">Default</GroupName>"
                                      "</Group></GroupList></DevInfo>\n");
  kavo.WriteConfig("Recover.xml", RecoverFor({}));
  kavo.SetLanguage("English");
  ASSERT_TRUE(kavo.Start());
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();

  // Online: the device list's online view counts it.
  ASSERT_TRUE(ClickNamed(desk, "Online", "push button"));
  EXPECT_TRUE(desk.WaitForControl(KavoOnDesk::App(), "Online(1)", "", 30)) << "the recorder never went online\n"
                                                                           << recorder.Output() << kavo.Log();
  ASSERT_TRUE(ClickNamed(desk, "Groups", "push button"));

  ASSERT_TRUE(ClickNamed(desk, "Config Management", "push button"));
  ASSERT_TRUE(ClickNamed(desk, "Remote Config", "push button"));
  const auto item = desk.WaitForControl(KavoOnDesk::App(), "Demo Recorder", "", 20);
  ASSERT_TRUE(item);
  // The recorder's family is known once it told its version; a click before
  // that, or before it is online, is told so in a box that Return closes.
  std::optional<Control> page;
  for (int attempt = 0; attempt < 15 && !page; ++attempt) {
    desk.Click(*item);
    page = desk.WaitForControl(KavoOnDesk::App(), "Record Schedule", "", 2);
    if (!page) desk.Key("Return");
  }
  if (const char* shots = std::getenv("KAVO_SCREENSHOT_DIR"))
    desk.ReportScreen(KavoOnDesk::App(), std::string(shots) + "/desk-demo-recorder-haldenconfig.png");
  ASSERT_TRUE(page) << "HaldenConfig did not open on the recorder\n" << recorder.Output() << kavo.Log();
  // Its first page shows what the recorder answered over the recorder SDK.
  EXPECT_TRUE(desk.WaitForControl(KavoOnDesk::App(), "General Settings", "", 10));
  EXPECT_NE(recorder.ReadUntil("recorder SDK session", 5000), "") << recorder.Output();
  EXPECT_EQ(0, kavo.Stop());
}

}  // namespace
