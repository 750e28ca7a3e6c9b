// A camera's live sound, switched on from its window's menu, goes on as
// long as the window's sound is on: a camera whose microphone sends AAC-LC
// at 48 kHz in stereo is heard on the sink for a minute without a gap.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "tests/desk/DemoCameras.h"
#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"

namespace {

using namespace kavo::desk;
using namespace std::chrono_literals;

// The demo cameras' sound.
constexpr double kCameraTone = 440;

TEST(LiveSoundTest, AnAac48kStereoCameraIsHeardForAMinute) {
  Desk desk;
  std::string why;
  ASSERT_TRUE(desk.Ready(&why)) << why;
  ASSERT_TRUE(desk.HasSound());
  DemoCameras cameras({"Desk Gate"}, true, "aac48");
  if (!cameras.Ready(&why)) GTEST_SKIP() << why;
  KavoOnDesk kavo(desk);
  cameras.InstallInto(kavo);
  ASSERT_TRUE(kavo.Start());
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  const auto window = desk.WaitForControl(KavoOnDesk::App(), "窗口 1");
  ASSERT_TRUE(window);
  ASSERT_TRUE(WaitForCameraPicture(desk, *window)) << "the window never showed its camera";
  std::optional<Control> soundOn;
  for (const Control& entry : desk.MenuAfter(KavoOnDesk::App(), [&] { desk.Click(*window, 3); }))
    if (entry.name == "打开声音") soundOn = entry;
  ASSERT_TRUE(soundOn) << "no sound item in the window's menu";
  desk.Click(*soundOn);
  double level = 0;
  for (int i = 0; i < 5 && level <= 200.0; ++i) level = desk.ToneLevel(1.0, kCameraTone);
  ASSERT_GT(level, 200.0) << "the camera's sound is not heard\n" << kavo.Log();
  // In blocks of two seconds: a stop anywhere in the minute shows as a quiet block.
  std::string levels;
  int quiet = 0;
  for (int block = 0; block < 30; ++block) {
    const double rms = desk.ToneLevel(2.0, kCameraTone);
    levels += " " + std::to_string(static_cast<int>(rms));
    if (rms <= 200.0) ++quiet;
  }
  EXPECT_EQ(kavo.Log().find("G711"), std::string::npos) << "an AAC stream's decoder logged as G.711";
  EXPECT_EQ(0, quiet) << "the sound stopped while it was on; the tone's level in 2-s blocks:" << levels << "\n"
                      << kavo.Errors();
  EXPECT_EQ(0, kavo.Stop());
}

}  // namespace
