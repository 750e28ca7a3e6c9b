// The maker's protocol on a network segment, not on loopback: two network
// namespaces made by the test and joined by a veth pair, the simulated
// camera (devsim) at 10.92.0.2 in one, the real program at 10.92.0.1 in the
// other with KAVO_NET_SCOPE unset, on a desk of the test's own. The
// operator's LAN search finds the camera, it is added, plays and is
// recorded, and its network change reaches the device (its journal). The
// namespaces have no other link and no route: nothing leaves them, and they
// go when the test ends, however it ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/recording-files/MediaSamples.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/NamespacePair.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kavo::desk;
namespace fs = std::filesystem;
using kavo::test::ChildProcess;
using kavo::test::RunCommand;

constexpr char kApp[] = "kavo";
constexpr char kKavoAddress[] = "10.92.0.1";
constexpr char kCameraAddress[] = "10.92.0.2";
constexpr char kMovedAddress[] = "10.92.0.3";

// The camera: the maker's IPC on the segment, on the factory login, its
// live streams in the maker's protocol.
std::string CameraConfig() {
  return std::string("[search]\nport = 9610\n[device cam]\nkind = ipc\naddress = ") + kCameraAddress +
         "\nport = 8091\nserial = SEG00001\nmodel = Kelvar-H5\nnetmask = 255.255.255.0\ngateway = " + kKavoAddress +
         "\ndns1 = " + kKavoAddress + "\nlive = 1\nvideo_port = 8554\n";
}

std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) files.push_back(it->path().string());
  return files;
}

class LanSegmentDeskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "making network namespaces needs root (CI runs this as root)";
    if (RunCommand("command -v ip >/dev/null 2>&1 && echo yes") != "yes\n")
      GTEST_SKIP() << "the ip tool (iproute2) is missing";
    std::string why;
    // The camera's address after its network change is its place too.
    if (!segment.Make({std::string(kKavoAddress) + "/24"},
                      {std::string(kCameraAddress) + "/24", std::string(kMovedAddress) + "/24"}, &why))
      GTEST_SKIP() << "cannot make the test's network namespaces: " << why;
    ASSERT_TRUE(desk.Ready(&why)) << why;
  }
  void TearDown() override {
    if (HasFailure() && kavo) {
      desk.ReportScreen(kApp, ::testing::TempDir() + "lan-segment.png");
      kavo::test::WriteFile(::testing::TempDir() + "lan-segment.log", kavo->Log());
    }
    if (kavo && kavo->Alive()) kavo->Stop();
    if (camera) camera->Stop(SIGTERM);
  }

  Control Need(const std::optional<Control>& c, const std::string& what) const {
    if (!c) ADD_FAILURE() << what << " is not on the screen";
    return c.value_or(Control{});
  }
  std::string AnswerMessage(int seconds) const { return desk.AnswerMessage(kApp, seconds); }
  bool Plays(const Control& w) const {
    const Picture shot = desk.Screenshot();
    return !shot.Empty() && shot.Colours(w.x + 4, w.y + 4, w.width - 8, w.height - 8) > 50;
  }

  // Declared first, so that it goes last: after the programs inside it.
  kavo::test::NamespacePair segment;
  Desk desk;
  std::unique_ptr<ChildProcess> camera;
  std::unique_ptr<KavoOnDesk> kavo;
};

TEST_F(LanSegmentDeskTest, TheLanSearchFindsTheCameraWhichIsAddedPlaysRecordsAndTakesANetworkChange) {
  // Nothing reaches beyond the segment: no route but its own in either namespace.
  EXPECT_EQ(segment.Routes(segment.First()),
            "10.92.0.0/24 dev " + segment.FirstLink() + " proto kernel scope link src " + kKavoAddress + " \n");
  EXPECT_EQ(segment.Routes(segment.Second()),
            "10.92.0.0/24 dev " + segment.SecondLink() + " proto kernel scope link src " + kCameraAddress + " \n");

  const std::string folder = kavo::test::MakeTempDir("lan-segment");
  const std::string journal = folder + "camera-journal.txt";
  kavo::test::WriteFile(folder + "camera.ini", CameraConfig());
  camera = std::make_unique<ChildProcess>(std::vector<std::string>{"ip", "netns", "exec", segment.Second(), DEVSIM_PATH,
                                                                   "--config", folder + "camera.ini", "--journal",
                                                                   journal});
  ASSERT_NE(camera->ReadUntil("devsim: ready"), "") << camera->Output();

  KavoOnDesk::Program program;
  program.netNamespace = segment.First();
  kavo = std::make_unique<KavoOnDesk>(desk, program);
  kavo->SetLanguage("English");
  std::string records = kavo::test::MakeTempDir("lan-segment-records");
  records.pop_back();  // as the settings page stores it
  kavo->SetRecordFolder(records);
  // One device listed already keeps the first start from adding what it
  // finds by itself: the operator adds the camera.
  std::vector<DemoCamera> listed{{"Other", "other", 0}};
  std::string devices = DevInfoFor(listed, 554, "admin", "admin");
  devices.replace(devices.find("127.0.0.1"), 9, "10.92.0.99");  // nothing is there
  kavo->WriteConfig("DevInfo.xml", devices);
  kavo->WriteConfig("Recover.xml", RecoverFor({}));
  ASSERT_TRUE(kavo->Start());
  ASSERT_TRUE(kavo->WaitForMainWindow()) << kavo->Log();

  // Found by the LAN search and added.
  desk.Click(Need(desk.WaitForControl(kApp, "Config Management", "push button"), "Config Management"));
  desk.Click(Need(desk.WaitForControl(kApp, "Search Camera", "push button"), "Search Camera"));
  ASSERT_TRUE(desk.WaitForControl(kApp, "SEG00001", "", 20)) << "the search lists no camera\n" << kavo->Log();
  desk.Click(Need(desk.WaitForControl(kApp, "All", "check box"), "All"));
  desk.Click(Need(desk.WaitForControl(kApp, "Batch Add", "push button"), "Batch Add"));
  ASSERT_EQ(AnswerMessage(30), std::string("Device added. ") + kCameraAddress + ": Added");

  // Played in window 1 by a double click in the device list.
  desk.Click(Need(desk.WaitForControl(kApp, "Video View", "push button"), "Video View"));
  const Control window = Need(desk.WaitForControl(kApp, "Window 1"), "Window 1");
  desk.Click(window);
  desk.DoubleClick(Need(desk.WaitForControl(kApp, kCameraAddress, "table cell"), "the camera in the device list"));
  ASSERT_TRUE(kavo::test::WaitUntil([&] { return Plays(window); }, 30000)) << "no picture\n" << kavo->Log();
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR"))
    desk.Screenshot().SavePng(std::string(dir) + "/lan-segment-playing.png");

  // Recorded by the operator's record button into the record folder.
  desk.Click(window);
  desk.Click(Need(desk.WaitForControl(kApp, "Start Manual Recording", "push button"), "Record"));
  std::string file;
  EXPECT_TRUE(kavo::test::WaitUntil(
      [&] {
        for (const std::string& f : FilesBelow(records))
          if (SizeOf(f) > (200 << 10)) file = f;
        return !file.empty();
      },
      30000))
      << "nothing recorded\n"
      << kavo->Log();
  desk.Click(Need(desk.WaitForControl(kApp, "Stop Manual Recording", "push button"), "Stop"));
  if (!file.empty()) {
    const auto probed = rectest::Probe(file);
    EXPECT_EQ(probed.count("error"), 0u) << file;
    EXPECT_GT(std::atoi(probed.count("nb_read_frames") ? probed.at("nb_read_frames").c_str() : "0"), 25) << file;
  }

  // The network change: the found camera's row, its new address, Modify IP.
  desk.Click(Need(desk.WaitForControl(kApp, "Config Management", "push button"), "Config Management"));
  desk.Click(Need(desk.WaitForControl(kApp, "Search Camera", "push button"), "Search Camera"));
  desk.Click(Need(desk.WaitForControl(kApp, "SEG00001", "", 20), "the camera's row"));
  desk.Fill(Need(FieldBeside(desk.Controls(kApp), "IP Address"), "IP Address"), kMovedAddress);
  desk.Click(Need(desk.WaitForControl(kApp, "Modify IP", "push button"), "Modify IP"));
  EXPECT_EQ(AnswerMessage(30), "The camera's network settings were changed.");
  EXPECT_TRUE(kavo::test::WaitUntil(
      [&] {
        return kavo::test::ReadFile(journal).find(std::string("cam netset ip=") + kMovedAddress) != std::string::npos;
      },
      10000))
      << kavo::test::ReadFile(journal);
  EXPECT_EQ(kavo->Stop(), 0);
  EXPECT_EQ(kavo->CrashReport(), "");
}

}  // namespace
