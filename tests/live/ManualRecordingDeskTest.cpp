// The operator's own recording, made as an operator makes it: the real
// program on a desk of the test's own shows a camera of the test RTSP
// server in window 1, the operator selects the window and presses the
// toolbar's record button, and the file lands in the record folder the
// login names. What becomes of it is read where the operator meets it: the
// button's name on the accessibility bus, the window's red mark in the
// screen's pixels, the file by ffprobe after the next start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/AppUtils.h"
#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/recording-files/MediaSamples.h"
#include "tests/support/TestSupport.h"
#include "tools/rtspserver/RtspTestServer.h"

namespace {

using namespace kavo::desk;
namespace fs = std::filesystem;

// The record mark a video window draws while it records.
constexpr uint32_t kRecordMark = 0xE61414;

struct Texts {
  std::string language, window, startRecord, stopRecord;
};
const Texts kEnglish{"English", "Window 1", "Start Manual Recording", "Stop Manual Recording"};
const Texts kChinese{"Simplified Chinese", "窗口 1", "开始选择设备录像片段", "停止选择设备录像片段"};
void PrintTo(const Texts& texts, std::ostream* out) { *out << texts.language; }

// The login's UserInfo.xml with the operator's record folder set.
std::string UserInfoWithRecordFolder(const std::string& folder) {
  std::string text = kavo::test::SavedLoginUserInfo(GetMd5String("desk-2026"));
  const std::string after = "<LastUsingFlg>1</LastUsingFlg>";
  text.insert(text.find(after) + after.size(), "<SavePath>" + folder + "</SavePath>");
  return text;
}

// Today's folder of the camera's manual recordings.
std::string ManualDayFolder(const std::string& folder, const std::string& camera) {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char day[16];
  std::snprintf(day, sizeof day, "%04d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return folder + "/" + camera + "/" + day;
}

std::string BiggestFileIn(const std::string& folder) {
  std::string best;
  uintmax_t size = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file() && e.file_size() >= size) best = e.path().string(), size = e.file_size();
  return best;
}

uintmax_t SizeOf(const std::string& file) {
  std::error_code ec;
  const auto n = fs::file_size(file, ec);
  return ec ? 0 : n;
}

class ManualRecordingDeskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!kavo::CRtspTestServer::Available(&why)) GTEST_SKIP() << why;
    ASSERT_TRUE(desk.Ready(&why)) << why;
    ASSERT_TRUE(server.Start(&why)) << why;
  }

  // The program with the camera in window 1 and `folder` as the record
  // folder; the operator starts the recording from the toolbar. The file
  // being written, once it holds some seconds.
  std::string StartManualRecording(const Texts& texts, const std::string& folder) {
    kavo.SetLanguage(texts.language);
    kavo.WriteConfig("UserInfo.xml", UserInfoWithRecordFolder(folder));
    const std::vector<DemoCamera> cameras{{"Door", "127.0.0.1"}};
    kavo.WriteConfig("DevInfo.xml", DevInfoFor(cameras, server.Port(), server.User(), server.Password()));
    kavo.WriteConfig("Recover.xml", RecoverFor(cameras));
    EXPECT_TRUE(kavo.Start());
    EXPECT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
    window = desk.WaitForControl(KavoOnDesk::App(), texts.window);
    if (!window) return ADD_FAILURE() << "no " << texts.window << "\n" << kavo.Log(), "";
    // The camera's picture is there before the operator records it.
    EXPECT_TRUE(
        kavo::test::WaitUntil([&] { return WindowPicture().Colours(0, 0, window->width, window->height) > 6; }, 30000))
        << kavo.Log();
    desk.Click(*window);
    const auto button = desk.WaitForControl(KavoOnDesk::App(), texts.startRecord, "push button");
    if (!button) return ADD_FAILURE() << "no record button\n" << kavo.Log(), "";
    desk.Click(*button);
    EXPECT_TRUE(desk.WaitForControl(KavoOnDesk::App(), texts.stopRecord, "push button", 10))
        << "the button says the window records\n"
        << kavo.Log();
    std::string file;
    kavo::test::WaitUntil(
        [&] {
          file = BiggestFileIn(ManualDayFolder(folder, "Door"));
          return SizeOf(file) > (300 << 10);
        },
        30000);
    EXPECT_GT(SizeOf(file), uintmax_t(300 << 10)) << kavo.Log();
    return file;
  }

  // Window 1 as it shows on the screen now.
  Picture WindowPicture() const {
    const Picture screen = desk.Screenshot();
    Picture part;
    part.width = window->width, part.height = window->height;
    for (int y = 0; y < window->height; ++y)
      for (int x = 0; x < window->width; ++x) {
        const uint32_t c = screen.At(window->x + x, window->y + y);
        part.rgb.insert(part.rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
      }
    return part;
  }
  // Pixels of the record mark in the window's top right corner.
  size_t RecordMarkPixels() {
    window = desk.WaitForControl(KavoOnDesk::App(), window->name);  // where it is now
    const Picture p = WindowPicture();
    return p.Near(kRecordMark, p.width * 4 / 5, 0, p.width / 5, p.height / 5, 20);
  }

  Desk desk;
  KavoOnDesk kavo{desk};
  kavo::CRtspTestServer server;
  std::optional<Control> window;
};

// What ffprobe says of a record file: no error, and a duration that agrees
// with the frames it holds.
void ExpectPlayable(const std::string& file) {
  SCOPED_TRACE(file);
  int status = -1;
  EXPECT_EQ(rectest::Run("ffprobe -v error -i '" + file + "' 2>&1 >/dev/null", &status), "");
  EXPECT_EQ(status, 0);
  auto probed = rectest::Probe(file);
  const double frames = std::atof(probed["nb_read_frames"].c_str());
  const double seconds = std::atof(probed["duration"].c_str());
  EXPECT_GT(frames, 25) << "at least a second of video";
  EXPECT_NEAR(seconds, frames / 25.0, frames / 25.0 * 0.05) << "duration within 5% of the frames on disk";
}

// A kill while the operator records: the next start finishes the file in
// its day folder below the record folder.
TEST_F(ManualRecordingDeskTest, AManualRecordingAKillLeftOpenIsRepairedAtTheNextStart) {
  std::string folder = kavo::test::MakeTempDir("operator-records");
  folder.pop_back();  // as the settings page stores it
  const std::string file = StartManualRecording(kEnglish, folder);
  ASSERT_FALSE(file.empty());
  kill(kavo.Pid(), SIGKILL);
  EXPECT_TRUE(kavo::test::WaitUntil([&] { return !kavo.Alive(); }, 10000));

  const size_t from = kavo.LogSize();
  ASSERT_TRUE(kavo.Start());
  EXPECT_TRUE(kavo.WaitForLog("Recording: start-up recovery: 1 AVI repaired", 60, from)) << kavo.Log().substr(from);
  EXPECT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  EXPECT_EQ(0, kavo.Stop());
  ExpectPlayable(file);
}

class ManualRecordingFullDiskTest : public ManualRecordingDeskTest, public ::testing::WithParamInterface<Texts> {};

// The record folder's disk fills while the operator records: the window's
// mark goes, the button offers to record again, the operator is told, and
// what was recorded stays.
TEST_P(ManualRecordingFullDiskTest, AManualRecordingOnAFullDiskEndsAndSaysSo) {
  const Texts& texts = GetParam();
  std::string why;
  const std::string folder = kavo::test::MountSmallVolume("operator-disk", 24 << 20, &why);
  if (folder.empty()) GTEST_SKIP() << "no small disk can be mounted here: " << why;
  struct Unmount {
    std::string folder;
    ~Unmount() { umount2(folder.c_str(), MNT_DETACH); }
  } unmount{folder};
  const std::string file = StartManualRecording(texts, folder);
  ASSERT_FALSE(file.empty());
  EXPECT_GT(RecordMarkPixels(), 40u) << "the window shows that it records";
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR"))
    desk.Screenshot().SavePng(std::string(dir) + "/manual-record-running-" + texts.language + ".png");

  kavo::test::FillVolume(folder);
  EXPECT_TRUE(kavo.WaitForLog("CVideoManagerDlg: the manual recording of Door ended", 30)) << kavo.Log();
  EXPECT_TRUE(desk.WaitForControl(KavoOnDesk::App(), texts.startRecord, "push button", 10))
      << "the button no longer says the window records\n"
      << kavo.Log();
  EXPECT_TRUE(kavo::test::WaitUntil([&] { return RecordMarkPixels() < 5; }, 5000))
      << "the window's record mark is gone (" << RecordMarkPixels() << " pixels)";
  // The box names the folder that could not be written.
  const auto told = [&] {
    for (const Control& c : desk.Controls(KavoOnDesk::App()))
      if (c.name.find(folder + "/Door/") != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(kavo::test::WaitUntil(told, 5000)) << "the operator is told";
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR"))
    desk.Screenshot().SavePng(std::string(dir) + "/manual-record-disk-full-" + texts.language + ".png");
  EXPECT_TRUE(fs::exists(file)) << "what was recorded stays";
  EXPECT_EQ(0, kavo.Stop());
}

INSTANTIATE_TEST_SUITE_P(Languages, ManualRecordingFullDiskTest, ::testing::Values(kChinese, kEnglish),
                         [](const auto& info) { return info.param.language == "English" ? "English" : "Chinese"; });

}  // namespace
