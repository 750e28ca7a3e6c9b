// Relay chains the way an operator meets them: B is the real program on a
// desk of the test's own, logged into C (the program on a second desk, with
// the camera of a real RTSP test server) and serving a peer A of its own
// (an SDK instance in this test). A watches C's camera through B first; then
// the operator double-clicks the camera in B's tree. B's window plays, and
// A still gets every frame once, beside B's window.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "sdk/relk/RelkEngine.h"
#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"
#include "tests/devctl/DevctlSupport.h"
#include "tests/relay/FrameDigests.h"
#include "tests/relay/RelayConfigs.h"
#include "tests/relk/RelkTestSupport.h"
#include "tools/devsim/DevSim.h"
#include "tools/rtspserver/RtspTestServer.h"

namespace {

using namespace kavo::desk;
using relay_test::FreePort;
using relay_test::Listening;

constexpr char kPassword[] = "desk-2026";  // the saved login of a program on the desk
constexpr char kCameraKey[] = "0C-00-00-00-00-0C:127.0.0.1";

bool WaitUntil(const std::function<bool()>& done, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// A peer of B, with the frames of the camera it watches.
struct Viewer {
  kavo::relk::RelkEngine engine;
  relk_test::RelkWindow wnd{engine};
  relay_test::FrameDigests frames;
  intptr_t login = 0;
};

// C: the program on a desk of its own, serving its one camera (a real RTSP
// test server, with the simulated device control that tells C it is online)
// at `port`, as many videos at once as `videos` says.
struct CameraServer {
  explicit CameraServer(const Desk& farDesk) : program(farDesk, "kavo-c") {}
  bool Start(std::string* why, int videos = 10) {
    if (!rtsp.Start(why, 0, "320x240")) return false;
    sim = devctl_test::StartDevSim(devctl_test::DevSimConfigText(
        {{"cam1", "ipc", "127.0.0.1", std::string("user = admin\npassword = ") + kavo::CRtspTestServer::Password()}}));
    if (!sim) return *why = "no device control", false;
    program.WriteConfig("DevInfo.xml", DevInfoFor({{"Front Door", "127.0.0.1", sim->ControlPort("cam1")}}, rtsp.Port(),
                                                  "admin", kavo::CRtspTestServer::Password()));
    program.WriteConfig("ForwardInfo.xml", relay_test::ForwardInfoXml(port, 10, videos));
    if (!program.Start({"autologin"}, {"KAVO_LOCAL_MAC=0C-00-00-00-00-0C"})) return *why = "C does not start", false;
    // The service comes back 10 s after the window opens.
    if (!WaitUntil([&] { return Listening(port); }, 40)) return *why = "C does not serve\n" + program.Log(), false;
    return true;
  }
  kavo::CRtspTestServer rtsp;
  std::unique_ptr<CDevSim> sim;
  KavoOnDesk program;
  int port = FreePort();
};

// The viewer logs into the server at `port` and watches C's camera through
// it. The camera comes online once C's stream of it has connected: until
// then C refuses, and the viewer asks again.
bool Watch(Viewer& viewer, int port) {
  viewer.login = viewer.engine.Login("127.0.0.1", port, "admin", kPassword);
  if (viewer.login <= 0) return false;
  viewer.engine.SetRealDataCallback(&relay_test::FrameDigests::OnFrame, kCameraKey, 1, 0, &viewer.frames);
  return relk_test::WaitFor(
      [&] {
        const int answers = viewer.wnd.CountOf(WM_RELK_RSP_DEVICE_VIDEO);
        viewer.engine.InviteDeviceVideo(viewer.login, kCameraKey, 1, 0);
        relk_test::WaitFor([&] { return viewer.wnd.CountOf(WM_RELK_RSP_DEVICE_VIDEO) > answers; }, 5000);
        const relk_test::Received* answer = viewer.wnd.Last(WM_RELK_RSP_DEVICE_VIDEO);
        if (answer && relk_test::RelkWindow::As<_RELK_VIDEO_RSP>(*answer).video.szCodec[0]) return true;
        relk_test::WaitFor([] { return false; }, 1000);
        return false;
      },
      40000);
}

void StopWatching(Viewer& viewer) {
  viewer.engine.SetRealDataCallback(nullptr, kCameraKey, 1, 0, nullptr);
  viewer.engine.LoginOut(viewer.login);
}

// The camera's row under its server's row in the program's tree (the
// accessible tree may still hold a row of an earlier drawing higher up).
std::optional<Control> CameraRowUnder(const Desk& desk, const std::string& server, const std::string& camera) {
  std::optional<Control> item;
  WaitUntil(
      [&] {
        std::optional<Control> serverRow;
        item.reset();
        const std::vector<Control> shown = desk.Controls(KavoOnDesk::App());
        for (const Control& c : shown)
          if (c.name == server) serverRow = c;
        for (const Control& c : shown)
          if (serverRow && c.name == camera && c.y == serverRow->y + serverRow->height) item = c;
        return item.has_value();
      },
      20);
  return item;
}

Desk::Options QuietDesk() {
  Desk::Options quiet;
  quiet.windowManager = false;
  quiet.sound = false;
  return quiet;
}

// The operator's desk, and C on a desk of its own on which nothing is clicked.
class RelayOnTheDesk : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!kavo::CRtspTestServer::Available(&why)) GTEST_SKIP() << why;
    ASSERT_TRUE(desk.Ready(&why) && farDesk.Ready(&why)) << why;
  }
  Desk desk;
  Desk farDesk{QuietDesk()};
  CameraServer c{farDesk};
};

TEST_F(RelayOnTheDesk, TheServersWindowPlaysBesideItsPeerAndThePeerGetsEachFrameOnce) {
  std::string why;
  ASSERT_TRUE(c.Start(&why)) << why;
  const int portC = c.port, portB = FreePort();
  KavoOnDesk b(desk, "kavo-b");
  b.SetLanguage("English");
  b.WriteConfig("VssInfo.xml", relay_test::VssInfoXml("Relay C", portC, kPassword));
  b.WriteConfig("ForwardInfo.xml", relay_test::ForwardInfoXml(portB));
  b.WriteConfig("Recover.xml", RecoverFor({}));
  ASSERT_TRUE(b.Start({"autologin"}, {"KAVO_LOCAL_MAC=0B-00-00-00-00-0B"}));
  ASSERT_TRUE(b.WaitForMainWindow()) << b.Log();
  ASSERT_TRUE(WaitUntil([&] { return Listening(portB); }, 40)) << "B serves";
  const auto camera = desk.WaitForControl(KavoOnDesk::App(), "Front Door", "", 40);
  ASSERT_TRUE(camera) << "B's tree lists C's camera";

  // A first: it watches C's camera through B.
  Viewer a;
  ASSERT_TRUE(Watch(a, portB)) << "B answers A's invitation with C's video; answers "
                               << a.wnd.CountOf(WM_RELK_RSP_DEVICE_VIDEO) << "\nB: " << b.Log()
                               << "\nC: " << c.program.Log();
  ASSERT_TRUE(relk_test::WaitFor([&] { return a.frames.Count() >= 10; }, 20000)) << "A watches through B";

  // Then the operator opens the camera in B's window.
  const auto window = desk.WaitForControl(KavoOnDesk::App(), "Window 1");
  ASSERT_TRUE(window);
  const Picture before = desk.Screenshot();
  const std::optional<Control> item = CameraRowUnder(desk, "Relay C", "Front Door");
  ASSERT_TRUE(item) << "the camera's row under Relay C";
  desk.DoubleClick(*item);
  auto playing = [&] {
    const Picture now = desk.Screenshot();
    return now.Colours(window->x, window->y, window->width, window->height) > 50;
  };
  const bool played = WaitUntil(playing, 20);
  const Picture shown = desk.Screenshot();
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR"))
    shown.SavePng(std::string(dir) + "/relay-desk-b-window.png");
  EXPECT_TRUE(played) << "B's window shows the camera although A opened it first";
  EXPECT_GT(shown.Differing(before, window->x, window->y, window->width, window->height), 1000u);

  const size_t from = a.frames.Count();
  relk_test::WaitFor([] { return false; }, 3000);
  const auto [frames, repeated] = a.frames.CountFrom(from);
  EXPECT_GE(frames, 20u) << "A's picture goes on beside B's window";
  EXPECT_EQ(repeated, 0u) << "frames A got twice, of " << frames;
  StopWatching(a);
  EXPECT_EQ(0, b.Stop());
  EXPECT_EQ(0, c.program.Stop());
}

// C forwards one video at a time, and A watches C's camera. The operator of
// B (logged into C) double-clicks the camera: the video window's box says
// which camera was not opened and that C's limit is reached, and B's log
// says so too; before, the window stayed black without a word.
TEST_F(RelayOnTheDesk, AVideoOverTheServersLimitIsToldInTheBoxOfTheVideoWindows) {
  std::string why;
  ASSERT_TRUE(c.Start(&why, 1)) << why;
  Viewer a;
  ASSERT_TRUE(Watch(a, c.port)) << "C answers A's invitation\nC: " << c.program.Log();

  KavoOnDesk b(desk, "kavo-b");
  b.SetLanguage("English");
  b.WriteConfig("VssInfo.xml", relay_test::VssInfoXml("Relay C", c.port, kPassword));
  // A camera of its own (a first start with none searches the network behind
  // a box), at an address of its own: C's camera is not B's.
  b.WriteConfig("DevInfo.xml", DevInfoFor({{"Desk Gate", "DESK-GATE", 0, 1, "127.0.0.9"}}, 1, "admin", "pw"));
  b.WriteConfig("Recover.xml", RecoverFor({}));
  ASSERT_TRUE(b.Start({"autologin"}, {"KAVO_LOCAL_MAC=0B-00-00-00-00-0B"}));
  ASSERT_TRUE(b.WaitForMainWindow()) << b.Log();
  EXPECT_EQ(desk.AnswerMessage(KavoOnDesk::App(), 40), "Remote devices added");
  const bool listed = desk.WaitForControl(KavoOnDesk::App(), "Front Door", "", 20).has_value();
  if (!listed) desk.ReportScreen(KavoOnDesk::App(), ::testing::TempDir() + "relay-video-limit-tree.png");
  ASSERT_TRUE(listed) << "B's tree lists C's camera";
  const std::optional<Control> item = CameraRowUnder(desk, "Relay C", "Front Door");
  ASSERT_TRUE(item) << "the camera's row under Relay C";
  const size_t logFrom = b.LogSize();
  desk.DoubleClick(*item);
  const std::string told = desk.AnswerMessage(KavoOnDesk::App(), 20, [&] {
    desk.Screenshot().SavePng(::testing::TempDir() + "relay-video-limit.png");
  });
  EXPECT_NE(told.find(
                "Front Door was not opened: the relay server Relay C forwards as many videos as its limit allows"),
            std::string::npos)
      << "told: \"" << told << "\"\n"
      << b.Log();
  EXPECT_TRUE(b.WaitForLog("Front Door of the relay server Relay C (127.0.0.1:" + std::to_string(c.port) +
                               ") was not opened: the server forwards as many videos as its limit allows",
                           5, logFrom));
  StopWatching(a);
  EXPECT_EQ(0, b.Stop());
  EXPECT_EQ(0, c.program.Stop());
}

}  // namespace
