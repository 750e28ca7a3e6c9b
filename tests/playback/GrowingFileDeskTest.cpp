// A recording still being written, played from the record search page as
// an operator plays it: the real program on a desk of the test's own
// records a camera of the test RTSP server; the operator opens the record
// page, picks the camera, queries today and double-clicks the file. Its
// play bar, read in the screen's pixels, fills to its end once the file
// has played what it held when it was opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "recording/RecordPaths.h"
#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"
#include "tests/devctl/DevctlSupport.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/devsim/DevSim.h"
#include "tools/rtspserver/RtspTestServer.h"

namespace {

using namespace kavo::desk;
namespace fs = std::filesystem;

// Today's folder of the camera's schedule recordings.
std::string TodaysFolder(const std::string& storage, const std::string& camera) {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return RecordDayFolder(storage, camera, "Schedule", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

TEST(GrowingFileDeskTest, AFileBeingRecordedPlaysToTheEndOfWhatItHolds) {
  std::string why;
  if (!kavo::CRtspTestServer::Available(&why)) GTEST_SKIP() << why;
  Desk desk;
  ASSERT_TRUE(desk.Ready(&why)) << why;
  kavo::CRtspTestServer server;
  ASSERT_TRUE(server.Start(&why)) << why;
  auto sim = devctl_test::StartDevSim(devctl_test::DevSimConfigText(
      {{"Door", "ipc", "127.0.0.1", std::string("user = admin\npassword = ") + server.Password()}}));
  ASSERT_TRUE(sim);
  KavoOnDesk kavo(desk);
  kavo.SetLanguage("English");
  const std::string storage = kavo.Home().substr(0, kavo.Home().size() - 1);
  kavo.WriteConfig("DevInfo.xml", DevInfoFor({{"Door", "127.0.0.1", sim->ControlPort("Door")}}, server.Port(),
                                             server.User(), server.Password()));
  kavo.WriteConfig("RecInfo.xml", AllDayStrategyFor({{"Door", "127.0.0.1"}}, storage));
  ASSERT_TRUE(kavo.Start());
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  std::string file;
  ASSERT_TRUE(kavo::test::WaitUntil(
      [&] {
        file = LastFileIn(TodaysFolder(storage, "Door"));
        std::error_code ec;
        return !file.empty() && fs::file_size(file, ec) > (400 << 10);
      },
      60000))
      << kavo.Log();

  const auto page = desk.WaitForControl(KavoOnDesk::App(), "Record Query", "push button");
  ASSERT_TRUE(page);
  desk.Click(*page);
  const auto camera = desk.WaitForControl(KavoOnDesk::App(), "Door", "table cell");
  ASSERT_TRUE(camera);
  desk.Click(*camera);
  const auto query = desk.WaitForControl(KavoOnDesk::App(), "Query", "push button");
  ASSERT_TRUE(query);
  desk.Click(*query);
  const auto row = desk.WaitForControl(KavoOnDesk::App(), file, "table cell");
  ASSERT_TRUE(row) << "the file being written is listed";
  desk.DoubleClick(*row);
  // The first playback window, where the double click plays the file.
  std::optional<Control> window;
  for (const Control& c : desk.Controls(KavoOnDesk::App()))
    if (!window && c.role == "filler" && c.x > page->x && c.y > page->y + page->height + 40 && c.width > 300 &&
        c.width < 700)
      window = c;
  ASSERT_TRUE(window);
  // The play bar's track: its played part red, the rest grey.
  const auto played = [&] {
    const Picture shot = desk.Screenshot();
    const int top = window->y + window->height - 26;
    const size_t red = shot.Near(0xC82828, window->x, top, window->width, 26, 10);
    const size_t grey = shot.Near(0x5A5A60, window->x, top, window->width, 26, 6);
    return red + grey > 0 ? double(red) / double(red + grey) : 0.0;
  };
  EXPECT_TRUE(kavo::test::WaitUntil([&] { return played() > 0.97; }, 30000))
      << "the bar reaches its end (" << played() << " of it played)";
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR"))
    desk.Screenshot().SavePng(std::string(dir) + "/growing-file-played.png");
  EXPECT_EQ(0, kavo.Stop());
}

}  // namespace
