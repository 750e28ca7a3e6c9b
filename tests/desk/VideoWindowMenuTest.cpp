// A video window's context menu, used with the mouse on a desk with a sound
// server: sound and talk switched on and off and the window stopped from the
// menu, while the window plays a camera with sound.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>

#include "tests/desk/DemoCameras.h"
#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"

namespace {

using namespace kavo::desk;
using namespace std::chrono_literals;

class VideoWindowMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(desk.Ready(&why)) << why;
    if (!cameras.Ready(&why)) GTEST_SKIP() << why;
    ASSERT_TRUE(desk.HasSound());
    cameras.InstallInto(kavo);
    ASSERT_TRUE(kavo.Start());
    ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
    auto found = desk.WaitForControl(KavoOnDesk::App(), "窗口 1");
    ASSERT_TRUE(found);
    window = *found;
    ASSERT_TRUE(WaitForCameraPicture(desk, window)) << "the first window never showed its camera";
  }
  void TearDown() override {
    if (HasFailure())
      std::cerr << "kavo's log:\n" << kavo.Log().substr(kavo.Log().size() > 6000 ? kavo.Log().size() - 6000 : 0);
  }
  // Opens the window's context menu with the right button and picks an item.
  bool PickFromMenu(const std::string& item) {
    for (const Control& entry : desk.MenuAfter(KavoOnDesk::App(), [&] { desk.Click(window, 3); }))
      if (entry.name == item) {
        desk.Click(entry);
        return true;
      }
    desk.Screenshot().SavePng("/tmp/desk-menu.png");
    std::string shown;
    for (const Control& entry : desk.MenuAfter(KavoOnDesk::App(), [&] { desk.Click(window, 3); }))
      shown += " '" + entry.name + "'";
    ADD_FAILURE() << "no '" << item << "' in the menu:" << shown;
    desk.Key("Escape");
    return false;
  }

  Desk desk;
  DemoCameras cameras{{"Desk Gate"}};
  KavoOnDesk kavo{desk};
  Control window;
};

// Closing the sound from the menu shut the audio output down inside the
// menu's own handler, and the menu was freed under it: a heap corruption
// that aborted the program (and cut every recording).
TEST_F(VideoWindowMenuTest, SoundOnAndOffFromTheMenuKeepsTheProgramAndIsHeard) {
  const int rounds = std::getenv("KAVO_DESK_ROUNDS") ? std::atoi(std::getenv("KAVO_DESK_ROUNDS")) : 5;
  for (int round = 0; round < rounds; ++round) {
    ASSERT_TRUE(PickFromMenu("打开声音")) << "round " << round;
    EXPECT_TRUE(WaitUntil([&] { return desk.SoundLevel(0.5) > 50.0; }, 10, 0))
        << "round " << round << ": the sink hears nothing while the sound is on";
    ASSERT_TRUE(PickFromMenu("关闭声音")) << "round " << round;
    ASSERT_TRUE(kavo.Alive()) << "round " << round << ": " << kavo.CrashReport();
    EXPECT_TRUE(WaitUntil([&] { return desk.SoundLevel(0.5) < 50.0; }, 10, 0))
        << "round " << round << ": still heard after the sound was switched off";
  }
  EXPECT_EQ("", kavo.CrashReport());
  EXPECT_EQ(0, kavo.Stop());
}

// The device answers a talk with a 400 Hz tone (the camera's own sound is
// 440 Hz). Its output was made, fed and ended on the decode thread, which
// has no event loop for the audio objects; it now lives on the UI thread.
TEST_F(VideoWindowMenuTest, TalkOnAndOffAndStopFromTheMenuKeepTheProgramAndTheAnswerIsHeard) {
  constexpr double kTalkTone = 400;
  const int rounds = std::getenv("KAVO_DESK_ROUNDS") ? std::atoi(std::getenv("KAVO_DESK_ROUNDS")) : 3;
  for (int round = 0; round < rounds; ++round) {
    ASSERT_TRUE(PickFromMenu("开始对讲")) << "round " << round;
    EXPECT_TRUE(WaitUntil([&] { return desk.ToneLevel(0.5, kTalkTone) > 200.0; }, 10, 0))
        << "round " << round << ": the device's answer is not heard";
    ASSERT_TRUE(PickFromMenu("停止对讲")) << "round " << round;
    ASSERT_TRUE(kavo.Alive()) << "round " << round << ": " << kavo.CrashReport();
    EXPECT_TRUE(WaitUntil([&] { return desk.ToneLevel(0.5, kTalkTone) < 200.0; }, 10, 0))
        << "round " << round << ": still heard after the talk ended";
  }
  // The talk's packets are not logged one by one (fifty lines a second).
  EXPECT_EQ(kavo.Log().find("pack_seq"), std::string::npos) << "a log line per talk packet";
  // Qt's word for an audio object used on a thread without an event loop.
  EXPECT_EQ(kavo.Errors().find("can only be used with threads started with QThread"), std::string::npos)
      << kavo.Errors();
  ASSERT_TRUE(PickFromMenu("打开声音"));
  EXPECT_TRUE(WaitUntil([&] { return desk.SoundLevel(0.5) > 50.0; }, 10, 0)) << "the sound does not come on";
  ASSERT_TRUE(PickFromMenu("停止"));
  ASSERT_TRUE(kavo.Alive()) << kavo.CrashReport();
  EXPECT_TRUE(WaitUntil([&] { return desk.SoundLevel(0.5) < 50.0; }, 10, 0)) << "a stopped window is still heard";
  EXPECT_EQ(0, kavo.Stop());
}

}  // namespace
