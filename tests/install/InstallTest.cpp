// The program as an operator gets it from `cmake --install`: the program
// folder under the prefix holds the program and what it reads beside itself,
// none of the build's tests, tools or simulators; started from there through
// the command on the path, with no KAVO_HOME, it keeps its data in the
// user's ~/.config/Kavo/ and shows its skin.
#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using kavo::desk::Desk;
using kavo::desk::KavoOnDesk;
using kavo::desk::Picture;

bool PollUntil(const std::function<bool()>& done, int milliseconds) {
  for (int waited = 0; waited < milliseconds; waited += 100) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

// What the prefix gets; the install's own lines when it fails.
std::string Install(const std::string& prefix, int* status) {
  return kavo::test::RunCommand(std::string(KAVO_CMAKE_COMMAND) + " --install '" KAVO_BUILD_DIR "' --prefix '" +
                                    prefix + "' 2>&1",
                                status);
}

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// The picture file as the window draws it: stretched over the window.
Picture Stretched(const std::string& file, int width, int height) {
  const QImage image = QImage(QString::fromStdString(file))
                           .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_RGB888);
  Picture p;
  if (image.isNull()) return p;
  p.width = width;
  p.height = height;
  for (int y = 0; y < height; ++y)
    p.rgb.insert(p.rgb.end(), image.constScanLine(y), image.constScanLine(y) + width * 3);
  return p;
}

class InstalledProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix = kavo::test::MakeTempDir("kavo-install");
    output = Install(prefix, &status);
  }
  static std::string prefix, output;
  static int status;
  std::string Folder() const { return prefix + "lib/kavo/"; }
};
std::string InstalledProgram::prefix, InstalledProgram::output;
int InstalledProgram::status = -1;

TEST_F(InstalledProgram, TheProgramFolderHoldsWhatTheProgramReadsAndNoTestOrTool) {
  ASSERT_EQ(status, 0) << output;
  const std::set<std::string> expected = {"kavo",
                                          "kavoctl",
                                          "libkavo_sys.so",
                                          "libkavo_core.so",
                                          "libHaldenConfig.so",
                                          "libTessar.so",
                                          "libKavoRemoteConfig.so",
                                          "libtamrik.so",
                                          "Images",
                                          "MapData",
                                          "Alarm1.wav",
                                          "Alarm2.wav",
                                          "Alarm3.wav",
                                          "Alarm4.wav",
                                          "Alarm5.wav",
                                          "HaldenLANG_EN.txt",
                                          "HaldenLANG_TW.txt",
                                          "Installed.txt"};
  EXPECT_EQ(Entries(Folder()), expected);
  EXPECT_EQ(Entries(prefix + "bin"), (std::set<std::string>{"kavo", "kavoctl"}));
  for (const char* program : {"kavo", "kavoctl"})
    EXPECT_EQ(fs::canonical(prefix + "bin/" + program), fs::canonical(Folder() + program)) << program;
  EXPECT_EQ(Entries(Folder() + "Images"), Entries(std::string(KAVO_BUILD_DIR) + "/bin/Images"));
}

TEST_F(InstalledProgram, StartedOnAFreshHomeItKeepsItsDataInTheUsersConfigurationAndShowsItsSkin) {
  ASSERT_EQ(status, 0) << output;
  Desk desk;
  std::string why;
  ASSERT_TRUE(desk.Ready(&why)) << why;
  const std::string home = kavo::test::MakeTempDir("kavo-install-home");
  KavoOnDesk kavo(desk, {prefix + "bin/kavo", home});
  ASSERT_EQ(kavo.Home(), home + ".config/Kavo/");
  ASSERT_TRUE(kavo.Start({}));

  // A fresh data folder's first window is the login box (the initial admin
  // login must be changed first, so nothing logs in by itself).
  constexpr int kLoginWidth = 352, kLoginHeight = 206;
  kavo::desk::StackedWindow login;
  ASSERT_TRUE(PollUntil(
                  [&] {
                    for (const auto& w : desk.Stacking())
                      if (w.viewable && w.width == kLoginWidth && w.height == kLoginHeight) login = w;
                    return login.viewable || !kavo.Alive();
                  },
                  30000) &&
              login.viewable)
      << "no login box; the log:\n"
      << kavo.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // painted
  const Picture shot = desk.Screenshot();
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR")) shot.SavePng(std::string(dir) + "/installed-login.png");

  // The login box draws the skin's picture over itself: its top band, above
  // the fields, is that picture.
  const Picture skin = Stretched(Folder() + "Images/Login_ch.jpg", kLoginWidth, kLoginHeight);
  ASSERT_FALSE(skin.Empty());
  Picture band;
  band.width = kLoginWidth;
  band.height = 30;
  for (int y = 0; y < band.height; ++y)
    for (int x = 0; x < band.width; ++x) {
      const uint32_t c = shot.At(login.x + x, login.y + y);
      band.rgb.insert(band.rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    }
  const size_t differing = skin.Differing(band, 0, 0, band.width, band.height);
  EXPECT_LT(differing, size_t(band.width * band.height / 10)) << "the login box is not skinned";
  EXPECT_GT(skin.Colours(0, 0, band.width, band.height), 8u) << "the skin's picture has a picture in that band";

  EXPECT_TRUE(fs::exists(kavo.Home() + "Config/UserInfo.xml")) << "the data folder is the user's";
  EXPECT_TRUE(fs::exists(kavo.Home() + "Registry.ini") || fs::exists(kavo.Home() + "Config"));
  EXPECT_FALSE(fs::exists(Folder() + "Config")) << "nothing is written into the program folder";
  EXPECT_FALSE(fs::exists(Folder() + "Kavo-Log"));
  const std::string log = kavo.Log();
  EXPECT_NE(log, "") << "the log is in the user's data folder";
  EXPECT_EQ(log.find("missing"), std::string::npos) << log;
  EXPECT_EQ(kavo.CrashReport(), "");
  kavo.Stop();
}

}  // namespace
