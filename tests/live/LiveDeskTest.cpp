// The live page of the real program on a desk of the test's own, read where
// the operator meets it: the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"
#include "tools/rtspserver/RtspTestServer.h"
#include "tools/silentcam/SilentCamera.h"

namespace {

using namespace kavo::desk;
using kavo::CRtspTestServer;

// Pixels of the window's notice text (its orange on black).
size_t NoticePixels(const Picture& shot, const Control& window) {
  size_t n = 0;
  for (int y = window.y; y < window.y + window.height && y < shot.height; ++y)
    for (int x = window.x; x < window.x + window.width && x < shot.width; ++x) {
      const uint32_t c = shot.At(x, y);
      const int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
      n += r > 180 && g > 60 && g < 200 && b < 120;
    }
  return n;
}

// Colours of the picture inside the window's frame: the test pattern has
// many, a black window with its frame a few.
size_t PictureColours(const Picture& shot, const Control& window) {
  return shot.Colours(window.x + 6, window.y + 6, window.width - 12, window.height - 12);
}

// An ONVIF camera that takes the connection and never answers, in the first
// of the saved windows: the window says it waits while the next one plays,
// and the session's end closes the program at once.
TEST(LiveDesk, AWindowWaitingForASilentCameraSaysSoWhileTheNextOnePlays) {
  Desk desk;
  std::string why;
  ASSERT_TRUE(desk.Ready(&why)) << why;
  CRtspTestServer server;
  ASSERT_TRUE(server.Start(&why)) << why;
  kavo::test::CSilentCamera silent;
  ASSERT_TRUE(silent.Start());
  KavoOnDesk kavo(desk);
  kavo.SetLanguage("English");
  const DemoCamera gate{"Gate", "gate-1", 0}, mute{"Mute", "mute-1", 0};
  std::string devices = DevInfoFor({gate}, server.Port(), CRtspTestServer::User(), CRtspTestServer::Password());
  devices.insert(devices.find("</DevList>"),
                 "<Dev><DevType>1</DevType><DevId>mute-1</DevId><DevName>Mute</DevName><GroupName>Default</GroupName>"
                 "<IPAddr>127.0.0.1</IPAddr><LoginName>admin</LoginName><LoginPsw>admin</LoginPsw>"
                 "<OnvifDev>1</OnvifDev><OnvifSerAddr>" +
                     silent.DeviceUrl() + "</OnvifSerAddr></Dev>");
  kavo.WriteConfig("DevInfo.xml", devices);
  kavo.WriteConfig("Recover.xml", RecoverFor({mute, gate}));
  ASSERT_TRUE(kavo.Start());
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  const auto waiting = desk.WaitForControl(KavoOnDesk::App(), "Window 1");
  const auto playing = desk.WaitForControl(KavoOnDesk::App(), "Window 2");
  ASSERT_TRUE(waiting && playing);
  Picture shot;
  bool seen = false;
  for (int i = 0; i < 60 && !seen; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    shot = desk.Screenshot();
    seen = !shot.Empty() && PictureColours(shot, *playing) > 50 && NoticePixels(shot, *waiting) > 20;
  }
  shot.SavePng(::testing::TempDir() + "live-desk-waiting-window.png");
  EXPECT_TRUE(seen) << "window 1 says it waits (" << NoticePixels(shot, *waiting) << " notice pixels) while window 2 "
                    << "plays (" << PictureColours(shot, *playing) << " colours)\n"
                    << kavo.Log();
  EXPECT_GT(silent.Accepted(), 0) << "the camera is being asked";
  EXPECT_EQ(0, kavo.Stop(5)) << "the close does not wait for the camera\n" << kavo.Log();
}

}  // namespace
