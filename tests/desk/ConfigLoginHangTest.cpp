// A recorder whose device control answers but whose configuration login is
// never answered (a recorder whose second service hangs), met the way an
// operator meets it: Kavo in Chinese, "配置管理", "远程配置", a click on the
// recorder. The program takes input meanwhile, and a close during that login
// ends at once, cleanly.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "tests/desk/DemoRecorderDesk.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kavo::desk;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kApp = KavoOnDesk::App();
// The close's bound is 2 s; the harness notices the end within 50 ms. The
// sanitizer builds (where these tests run too) run the program slower.
constexpr double kCloseBoundSeconds = 2.2 * kavo::test::kCpuBoundFactor;
constexpr int kHungCloseSeconds = 20;
// How soon a click on another page is acted on.
constexpr double kActedBoundSeconds = 0.5 * kavo::test::kCpuBoundFactor;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

class HangingConfigLogin : public DemoRecorderDesk {
 protected:
  std::string RecorderExtras() const override { return "recorder_hang_login = 1\n"; }

  // Clicks the recorder until one read of the screen shows the page saying
  // that it connects together with its way to leave: the "Cancel" button.
  // The login gives up after 3 s, which a loaded desk's reads of the
  // accessibility tree can outlast; a login that gave up first is clicked
  // again, its result box closed by Return.
  std::optional<Control> CatchTheConnectingPage(const std::string& connecting, const std::string& cancel) {
    const Control item = Need(desk.WaitForControl(kApp, "Demo Recorder", "", 20), "the recorder in the list");
    for (int attempt = 0; attempt < 10; ++attempt) {
      desk.Click(item);
      if (recorder->ReadUntil("recorder SDK session", 2000) == "") {
        desk.Key("Return");
        continue;
      }
      const Clock::time_point began = Clock::now();
      while (SecondsSince(began) < 3) {
        bool says = false;
        std::optional<Control> leave;
        for (const Control& c : desk.Controls(kApp)) {
          says = says || c.name == connecting;
          if (c.name == cancel && c.role == "push button") leave = c;
        }
        if (says && leave) return leave;
        if (!says && SecondsSince(began) > 1) break;  // the login gave up already
      }
      desk.Key("Return");
    }
    return std::nullopt;
  }
};

// 0.7 s after the click the session ends (SIGTERM) or the operator clicks
// the main window's "关闭": the program ends within the bound, with exit
// code 0 and no crash report.
TEST_F(HangingConfigLogin, TheCloseDuringTheLoginEndsAtOnceAndCleanly) {
  struct Close {
    const char* what;
    // Gives the close, setting the time it was given; the exit code.
    std::function<int(Clock::time_point&)> close;
  };
  Control closeButton;  // found before the recorder is clicked, clicked on time
  const Close closes[] = {
      {"SIGTERM",
       [this](Clock::time_point& given) {
         given = Clock::now();
         return kavo.Stop(kHungCloseSeconds);
       }},
      {"the close button",
       [&](Clock::time_point& given) {
         given = Clock::now();
         desk.Click(closeButton);
         while (kavo.Alive() && SecondsSince(given) < kHungCloseSeconds) std::this_thread::sleep_for(20ms);
         return kavo.Alive() ? kavo.Stop(1) : kavo.ExitCode();
       }},
  };
  for (const Close& c : closes) {
    SCOPED_TRACE(c.what);
    StartKavo(DemoRecord(), "Simplified Chinese");
    closeButton = Need(desk.WaitForControl(kApp, "关闭", "push button", 20), "\"关闭\"");
    const auto clicked = ClickTheRecorderUntilItsLoginBegins();
    ASSERT_TRUE(clicked) << "the configuration login never began\n" << recorder->Output() << kavo.Log();
    std::this_thread::sleep_until(*clicked + 700ms);
    Clock::time_point given;
    const int exitCode = c.close(given);
    const double seconds = SecondsSince(given);
    std::printf("close by %s during the configuration login: %.2f s\n", c.what, seconds);
    EXPECT_EQ(0, exitCode) << kavo.Log();
    EXPECT_LT(seconds, kCloseBoundSeconds);
    EXPECT_EQ("", kavo.CrashReport());
  }
}

// 0.3 s after the click on the recorder the operator clicks "视频浏览": the
// page shows within 0.5 s, while the login still waits; the configuration
// page showed meanwhile that it connects.
TEST_F(HangingConfigLogin, AnotherPageIsActedOnWhileTheLoginWaits) {
  StartKavo(DemoRecord(), "Simplified Chinese");
  const Control videoView = Need(desk.WaitForControl(kApp, "视频浏览", "push button", 20), "\"视频浏览\"");
  const auto clicked = ClickTheRecorderUntilItsLoginBegins();
  ASSERT_TRUE(clicked) << "the configuration login never began\n" << recorder->Output() << kavo.Log();
  // The middle of the desk, where the page stands.
  const int x = desk.Width() / 4, y = desk.Height() / 4, w = desk.Width() / 2, h = desk.Height() / 2;
  std::this_thread::sleep_until(*clicked + 250ms);
  const Picture before = desk.Grab(x, y, w, h);
  ASSERT_FALSE(before.Empty());
  std::this_thread::sleep_until(*clicked + 300ms);
  desk.Click(videoView);
  const Clock::time_point pressed = Clock::now();
  double actedAfter = -1;
  while (SecondsSince(pressed) < 5) {
    const Picture now = desk.Grab(x, y, w, h);
    if (!now.Empty() && now.Differing(before, 0, 0, w, h) > static_cast<size_t>(w) * h / 5) {
      actedAfter = SecondsSince(pressed);
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  std::printf("\"视频浏览\" acted on after %.2f s\n", actedAfter);
  if (const char* shots = std::getenv("KAVO_SCREENSHOT_DIR"))
    desk.ReportScreen(kApp, std::string(shots) + "/desk-config-login-video-view.png");
  EXPECT_GE(actedAfter, 0) << "the page never changed";
  EXPECT_LT(actedAfter, kActedBoundSeconds) << "the click waited for the login";
  EXPECT_TRUE(desk.WaitForControl(kApp, "窗口 1", "", 5)) << "the video view did not show";
  EXPECT_EQ(0, kavo.Stop());
}

// While the login waits the page says so, with a way to leave, in the
// language chosen; leaving gives the page back, and the next click opens the
// login again.
TEST_F(HangingConfigLogin, ThePageShowsThatItConnectsAndCanBeLeft) {
  struct Language {
    const char* name;
    const char *configPages, *remoteConfig, *connecting, *cancel;
  };
  const Language languages[] = {
      {"Simplified Chinese", "配置管理", "远程配置", "正在连接设备，请稍候...", "取消"},
      {"English", "Config Management", "Remote Config", "Connecting to the device, please wait...", "Cancel"},
  };
  for (const Language& l : languages) {
    SCOPED_TRACE(l.name);
    StartKavo(DemoRecord(), l.name);
    OpenShowing(l.configPages, l.remoteConfig, "push button");
    ClickNamed(l.remoteConfig, "push button");
    const auto leave = CatchTheConnectingPage(l.connecting, l.cancel);
    ASSERT_TRUE(leave) << "the page never said that it connects with a way to leave\n"
                       << recorder->Output() << kavo.Log();
    if (const char* shots = std::getenv("KAVO_SCREENSHOT_DIR"))
      desk.Screenshot().SavePng(std::string(shots) + "/desk-config-login-connecting-" + l.name + ".png");
    desk.Click(*leave);
    const auto connecting = [&] {
      for (const Control& c : desk.Controls(kApp))
        if (c.name == l.connecting) return true;
      return false;
    };
    const Clock::time_point left = Clock::now();
    while (connecting() && SecondsSince(left) < 5) std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(connecting()) << "the page still waits";
    EXPECT_FALSE(desk.WaitForControl(kApp, l.cancel, "push button", 0)) << "the way to leave stays";
    const Control item = Need(desk.WaitForControl(kApp, "Demo Recorder", "", 5), "the recorder in the list");
    desk.Click(item);
    EXPECT_NE(recorder->ReadUntil("recorder SDK session", 5000), "") << "the next click does not log in again";
    EXPECT_TRUE(desk.WaitForControl(kApp, l.connecting, "", 5));
    EXPECT_EQ(0, kavo.Stop());
  }
}

}  // namespace
