// The live picture as the operator sees it: the real program on a desk of
// its own shows a red camera in a video window of the four-window layout,
// scaled to the window, red edge to edge inside it and in its place on the
// screen, in Chinese and in English.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"
#include "tools/rtspserver/RtspTestServer.h"

namespace {

using namespace kavo::desk;

bool IsRed(uint32_t rgb) { return (rgb >> 16 & 0xff) > 200 && (rgb >> 8 & 0xff) < 60 && (rgb & 0xff) < 60; }

class LivePictureDeskTest : public ::testing::TestWithParam<std::string> {};

TEST_P(LivePictureDeskTest, RedCameraIsRedAcrossItsWindow) {
  std::string why;
  if (!kavo::CRtspTestServer::Available(&why)) GTEST_SKIP() << why;
  kavo::CRtspTestServer server;
  server.SetCameraPattern("red");
  ASSERT_TRUE(server.Start(&why, 0, "704x576")) << why;
  Desk desk;
  ASSERT_TRUE(desk.Ready(&why)) << why;
  KavoOnDesk kavo(desk);
  kavo.SetLanguage(GetParam());
  const std::vector<DemoCamera> cameras{{"Red camera", "red-cam-1"}};
  kavo.WriteConfig("DevInfo.xml", DevInfoFor(cameras, server.Port(), kavo::CRtspTestServer::User(),
                                             kavo::CRtspTestServer::Password()));
  kavo.WriteConfig("Recover.xml", RecoverFor(cameras));
  ASSERT_TRUE(kavo.Start());
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  const bool english = GetParam() == "English";
  const std::string first = english ? "Window 1" : "窗口 1";
  ASSERT_TRUE(desk.WaitForControl(KavoOnDesk::App(), first)) << "no first video window";

  // The picture inside the window's frame: 704x576 keeps its aspect in the
  // window, so its middle third across and its middle rows are the
  // camera's. The window's place is read again each time: the layout
  // settles after the window first shows.
  desk.MoveTo(0, desk.Height() - 1);  // the pointer off the picture
  std::optional<Control> window;
  Picture shot;
  int red = 0, total = 0;
  for (int attempt = 0; attempt < 50 && (total == 0 || red < total); ++attempt) {
    if (attempt > 0) usleep(200 * 1000);
    window = desk.WaitForControl(KavoOnDesk::App(), first);
    ASSERT_TRUE(window);
    shot = desk.Screenshot();
    red = total = 0;
    for (int y = window->y + window->height / 4; y < window->y + window->height * 3 / 4; ++y)
      for (int x = window->x + window->width / 3; x < window->x + window->width * 2 / 3; ++x, ++total)
        red += IsRed(shot.At(x, y));
  }
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR"))
    shot.SavePng(std::string(dir) + "/live-red-" + (english ? "en" : "zh") + ".png");
  EXPECT_EQ(red, total) << "red pixels in the middle of window 1 (" << window->x << "," << window->y << " "
                        << window->width << "x" << window->height << ")";
  // Across the middle row the picture reaches the window's frame on both sides.
  int across = 0;
  for (int x = window->x; x < window->x + window->width; ++x) across += IsRed(shot.At(x, window->CenterY()));
  EXPECT_GE(across, window->width - 10) << "red pixels across the middle row of window 1";
  // Beside it, window 2 stays without a picture: nothing of the red one
  // reaches the next window.
  const auto second = desk.WaitForControl(KavoOnDesk::App(), english ? "Window 2" : "窗口 2");
  ASSERT_TRUE(second);
  int redInSecond = 0;
  for (int y = second->y; y < second->y + second->height; ++y)
    for (int x = second->x; x < second->x + second->width; ++x) redInSecond += IsRed(shot.At(x, y));
  EXPECT_EQ(redInSecond, 0);
  EXPECT_EQ(0, kavo.Stop());
}

INSTANTIATE_TEST_SUITE_P(Languages, LivePictureDeskTest, ::testing::Values("Simplified Chinese", "English"),
                         [](const auto& info) { return info.param == "English" ? "English" : "Chinese"; });

}  // namespace
