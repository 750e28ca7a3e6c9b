// Relay chains the way an operator meets them: B is the real program on a
// desk of the test's own, logged into C (the program on a second desk, with
// the camera of a real RTSP test server) and serving a peer A of its own
// (an SDK instance in this test). A watches C's camera through B first; then
// the operator double-clicks the camera in B's tree. B's window plays, and
// A still gets every frame once, beside B's window.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
};

TEST(RelayOnTheDesk, TheServersWindowPlaysBesideItsPeerAndThePeerGetsEachFrameOnce) {
  std::string why;
  if (!kavo::CRtspTestServer::Available(&why)) GTEST_SKIP() << why;
  kavo::CRtspTestServer rtsp;
  ASSERT_TRUE(rtsp.Start(&why, 0, "320x240")) << why;
  // The camera's device control, which tells C it is online.
  auto sim = devctl_test::StartDevSim(devctl_test::DevSimConfigText(
      {{"cam1", "ipc", "127.0.0.1", std::string("user = admin\npassword = ") + kavo::CRtspTestServer::Password()}}));
  ASSERT_TRUE(sim);
  Desk desk;
  ASSERT_TRUE(desk.Ready(&why)) << why;
  Desk::Options quiet;
  quiet.windowManager = false;
  quiet.sound = false;
  Desk farDesk(quiet);
  ASSERT_TRUE(farDesk.Ready(&why)) << why;

  const int portC = FreePort(), portB = FreePort();
  KavoOnDesk c(farDesk, "kavo-c");
  c.WriteConfig("DevInfo.xml", DevInfoFor({{"Front Door", "127.0.0.1", sim->ControlPort("cam1")}}, rtsp.Port(), "admin",
                                          kavo::CRtspTestServer::Password()));
  c.WriteConfig("ForwardInfo.xml", relay_test::ForwardInfoXml(portC));
  ASSERT_TRUE(c.Start({"autologin"}, {"KAVO_LOCAL_MAC=0C-00-00-00-00-0C"}));
  // The service comes back 10 s after the window opens; B's first login finds it.
  ASSERT_TRUE(WaitUntil([&] { return Listening(portC); }, 40)) << "C serves";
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
  const intptr_t login = a.engine.Login("127.0.0.1", portB, "admin", kPassword);
  ASSERT_GT(login, 0);
  a.engine.SetRealDataCallback(&relay_test::FrameDigests::OnFrame, kCameraKey, 1, 0, &a.frames);
  // C's camera comes online once C's stream of it has connected: until then C refuses.
  ASSERT_TRUE(relk_test::WaitFor(
      [&] {
        const int answers = a.wnd.CountOf(WM_RELK_RSP_DEVICE_VIDEO);
        a.engine.InviteDeviceVideo(login, kCameraKey, 1, 0);
        relk_test::WaitFor([&] { return a.wnd.CountOf(WM_RELK_RSP_DEVICE_VIDEO) > answers; }, 5000);
        const relk_test::Received* answer = a.wnd.Last(WM_RELK_RSP_DEVICE_VIDEO);
        if (answer && relk_test::RelkWindow::As<_RELK_VIDEO_RSP>(*answer).video.szCodec[0]) return true;
        relk_test::WaitFor([] { return false; }, 1000);
        return false;
      },
      40000))
      << "B answers A's invitation with C's video; answers " << a.wnd.CountOf(WM_RELK_RSP_DEVICE_VIDEO)
      << "\nB: " << b.Log() << "\nC: " << c.Log();
  ASSERT_TRUE(relk_test::WaitFor([&] { return a.frames.Count() >= 10; }, 20000)) << "A watches through B";

  // Then the operator opens the camera in B's window.
  const auto window = desk.WaitForControl(KavoOnDesk::App(), "Window 1");
  ASSERT_TRUE(window);
  const Picture before = desk.Screenshot();
  // The camera's row under its server's row (the accessible tree may still
  // hold a row of an earlier drawing of the tree higher up).
  std::optional<Control> item;
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::optional<Control> server;
        item.reset();
        for (const Control& c : desk.Controls(KavoOnDesk::App()))
          if (c.name == "Relay C") server = c;
        for (const Control& c : desk.Controls(KavoOnDesk::App()))
          if (server && c.name == "Front Door" && c.y == server->y + server->height) item = c;
        return item.has_value();
      },
      20))
      << "the camera's row under Relay C";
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
  a.engine.SetRealDataCallback(nullptr, kCameraKey, 1, 0, nullptr);
  a.engine.LoginOut(login);
  EXPECT_EQ(0, b.Stop());
  EXPECT_EQ(0, c.Stop());
}

}  // namespace
