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
#include <memory>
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

// The program records the camera; the file being written once it holds
// some seconds, the record page opened.
class GrowingFileDeskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!kavo::CRtspTestServer::Available(&why)) GTEST_SKIP() << why;
    ASSERT_TRUE(desk.Ready(&why)) << why;
    ASSERT_TRUE(server.Start(&why)) << why;
    sim = devctl_test::StartDevSim(devctl_test::DevSimConfigText(
        {{"Door", "ipc", "127.0.0.1", std::string("user = admin\npassword = ") + server.Password()}}));
    ASSERT_TRUE(sim);
    kavo.SetLanguage("English");
    const std::string storage = kavo.Home().substr(0, kavo.Home().size() - 1);
    kavo.WriteConfig("DevInfo.xml", DevInfoFor({{"Door", "127.0.0.1", sim->ControlPort("Door")}}, server.Port(),
                                               server.User(), server.Password()));
    kavo.WriteConfig("RecInfo.xml", AllDayStrategyFor({{"Door", "127.0.0.1"}}, storage, recAudio != 0));
    ASSERT_TRUE(kavo.Start());
    ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
    ASSERT_TRUE(kavo::test::WaitUntil(
        [&] {
          file = LastFileIn(TodaysFolder(storage, "Door"));
          std::error_code ec;
          return !file.empty() && fs::file_size(file, ec) > (400 << 10);
        },
        60000))
        << kavo.Log();
    page = desk.WaitForControl(KavoOnDesk::App(), "Record Query", "push button");
    ASSERT_TRUE(page);
    desk.Click(*page);
  }
  // Clicks the control of that name and role once it shows; false when it does not.
  bool Press(const std::string& name, const std::string& role) {
    const auto control = desk.WaitForControl(KavoOnDesk::App(), name, role);
    if (control) desk.Click(*control);
    return control.has_value();
  }
  // The first playback window, where a double click plays the file.
  std::optional<Control> PlaybackWindow() const {
    for (const Control& c : desk.Controls(KavoOnDesk::App()))
      if (c.role == "filler" && c.x > page->x && c.y > page->y + page->height + 40 && c.width > 300 && c.width < 700)
        return c;
    return std::nullopt;
  }

  int recAudio = 0;  // set before SetUp: the camera's sound recorded too
  Desk desk;
  kavo::CRtspTestServer server;
  std::unique_ptr<CDevSim> sim;
  KavoOnDesk kavo{desk};
  std::string file;
  std::optional<Control> page;
};

TEST_F(GrowingFileDeskTest, AFileBeingRecordedPlaysToTheEndOfWhatItHolds) {
  ASSERT_TRUE(Press("Door", "table cell"));
  ASSERT_TRUE(Press("Query", "push button"));
  const auto row = desk.WaitForControl(KavoOnDesk::App(), file, "table cell");
  ASSERT_TRUE(row) << "the file being written is listed";
  desk.DoubleClick(*row);
  const std::optional<Control> window = PlaybackWindow();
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

// The camera's sound is recorded too.
class GrowingFileWithSoundDeskTest : public GrowingFileDeskTest {
 protected:
  GrowingFileWithSoundDeskTest() { recAudio = 1; }
};

// The query as the page opens, its Media Type "Video", lists the recording
// made with sound: every recording holds video.
TEST_F(GrowingFileWithSoundDeskTest, TheDefaultMediaTypeFindsARecordingMadeWithSound) {
  ASSERT_NE(file.find("-av-"), std::string::npos) << file << " is recorded with its sound";
  ASSERT_TRUE(Press("Door", "table cell"));
  ASSERT_TRUE(Press("Query", "push button"));
  EXPECT_TRUE(desk.WaitForControl(KavoOnDesk::App(), file, "table cell")) << "the recording is listed\n" << kavo.Log();
  EXPECT_EQ(0, kavo.Stop());
}

// The schedule colour of the timeline's recorded minutes.
constexpr uint32_t kScheduleGreen = 0x00DC00;

// By time, the camera's row shows the file being written as recorded up to
// the minute it has reached, and a double click there plays it.
TEST_F(GrowingFileDeskTest, TheFileBeingRecordedShowsOnTheTimelineAndADoubleClickPlaysIt) {
  ASSERT_TRUE(Press("By Time", "push button"));
  ASSERT_TRUE(Press("Door", "table cell"));
  // The rightmost pixel of the recorded minutes on the screen, below the page's tabs.
  int greenX = -1, greenY = -1;
  const auto findGreen = [&] {
    const Picture shot = desk.Screenshot();
    greenX = -1;
    for (int y = page->y + page->height; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x)
        if (shot.Near(kScheduleGreen, x, y, 1, 1, 10) && x > greenX) greenX = x, greenY = y;
    return greenX >= 0;
  };
  EXPECT_TRUE(kavo::test::WaitUntil(findGreen, 20000)) << "the minutes being recorded show\n" << kavo.Log();
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR"))
    desk.Screenshot().SavePng(std::string(dir) + "/growing-file-timeline.png");
  ASSERT_GE(greenX, 0);
  const std::optional<Control> window = PlaybackWindow();
  ASSERT_TRUE(window);
  desk.Click(greenX, greenY, 1, 2);
  const auto pictured = [&] {
    const Picture shot = desk.Screenshot();
    return shot.Colours(window->x, window->y, window->width, window->height - 30) > 6;
  };
  EXPECT_TRUE(kavo::test::WaitUntil(pictured, 15000)) << "the double click plays the file\n" << kavo.Log();
  EXPECT_EQ(0, kavo.Stop());
}

}  // namespace
