// Two cameras of one name (a device file that came that way), recorded by
// one strategy as the real program on a desk of the test's own runs it:
// each camera's own stream lands in a record folder of its own (the first
// in the folder of the name, the second in one named with its id), the
// files read by ffprobe; the operator then finds each camera's file on the
// record page by picking that camera in the tree and querying today.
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
#include "tests/media/MediaTestSupport.h"
#include "tests/recording-files/MediaSamples.h"
#include "tests/support/TestSupport.h"
#include "tools/rtspserver/RtspTestServer.h"

namespace {

using namespace kavo::desk;
namespace fs = std::filesystem;

std::string TodaysFolder(const std::string& storage, const std::string& deviceFolder) {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return RecordDayFolder(storage, deviceFolder, "Schedule", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

TEST(SharedNameDeskTest, TwoCamerasOfOneNameRecordApartAndTheRecordPageFindsEach) {
  std::string why;
  if (!kavo::CRtspTestServer::Available(&why)) GTEST_SKIP() << why;
  Desk desk;
  ASSERT_TRUE(desk.Ready(&why)) << why;
  // Two cameras, told apart by their pictures' sizes.
  kavo::CRtspTestServer first, second;
  ASSERT_TRUE(first.Start(&why, 0, "320x240")) << why;
  ASSERT_TRUE(second.Start(&why, 0, "352x288")) << why;
  const std::vector<DemoCamera> cameras{{"Door", "door-1", 0, first.Port()}, {"Door", "door-2", 0, second.Port()}};
  KavoOnDesk kavo(desk);
  kavo.SetLanguage("English");
  const std::string storage = kavo.Home().substr(0, kavo.Home().size() - 1);
  kavo.WriteConfig("DevInfo.xml", DevInfoFor(cameras, first.Port(), first.User(), first.Password()));
  kavo.WriteConfig("RecInfo.xml", AllDayStrategyFor(cameras, storage));
  ASSERT_TRUE(kavo.Start());
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();

  struct Expected {
    std::string folder, width;
  };
  const std::vector<Expected> expected{{"Door", "320"}, {"door-2-Door", "352"}};
  std::vector<std::string> files(expected.size());
  const bool recorded = kavo::test::WaitUntil(
      [&] {
        for (size_t i = 0; i < expected.size(); ++i) {
          files[i] = LastFileIn(TodaysFolder(storage, expected[i].folder));
          if (SizeOf(files[i]) < (300 << 10)) return false;
        }
        return true;
      },
      60000);
  ASSERT_TRUE(recorded) << "both cameras record, each into its own folder\n" << kavo.Log();
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR"))
    desk.Screenshot().SavePng(std::string(dir) + "/shared-name-box.png");
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(files[i]);
    const auto probed = rectest::Probe(files[i]);
    EXPECT_EQ(probed.count("error"), 0u);
    EXPECT_EQ(probed.at("width"), expected[i].width) << "the camera's own stream";
  }

  const auto page = desk.WaitForControl(KavoOnDesk::App(), "Record Query", "push button");
  ASSERT_TRUE(page);
  desk.Click(*page);
  std::vector<Control> doors;
  kavo::test::WaitUntil([&] {
    doors.clear();
    for (const Control& c : desk.Controls(KavoOnDesk::App()))
      if (c.role == "table cell" && c.name == "Door") doors.push_back(c);
    return doors.size() == 2;
  });
  ASSERT_EQ(doors.size(), 2u) << "both cameras in the record page's tree";
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].folder);
    desk.Click(doors[i]);
    const auto query = desk.WaitForControl(KavoOnDesk::App(), "Query", "push button");
    ASSERT_TRUE(query);
    desk.Click(*query);
    EXPECT_TRUE(desk.WaitForControl(KavoOnDesk::App(), files[i], "table cell", 15)) << "the camera's file is listed";
    const std::string other = files[1 - i];
    EXPECT_FALSE(desk.WaitForControl(KavoOnDesk::App(), other, "table cell", 1)) << "the other camera's is not";
  }
  if (HasFailure()) desk.ReportScreen(KavoOnDesk::App(), "/tmp/desk-shared-name.png");
  EXPECT_EQ(0, kavo.Stop());
}

}  // namespace
