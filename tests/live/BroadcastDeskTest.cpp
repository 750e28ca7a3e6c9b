// The audio broadcast as an operator starts it: the real program on a desk
// of the test's own whose microphone is a 400 Hz sine of the desk's sound
// server, a broadcast file that chose AAC (as the page's default file does
// from the second start on) with one camera of a simulated device control,
// and the toolbar's broadcast button pressed through the X server. What the
// camera received is read as an ADTS stream by ffprobe and measured by sox.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

#include "tests/desk/DemoCameras.h"
#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"
#include "tests/live/TestSoundServer.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kavo::desk;
using namespace std::chrono_literals;

TEST(BroadcastDeskTest, TheToolbarsAacBroadcastCarriesTheMicrophoneAt16kHz) {
  const std::string missing = kavo::test::TestSoundServer::MissingTool({"pactl", "sox", "ffmpeg", "ffprobe"});
  if (!missing.empty()) GTEST_SKIP() << missing << " is not installed";
  Desk desk;
  std::string why;
  ASSERT_TRUE(desk.Ready(&why)) << why;
  ASSERT_TRUE(desk.HasSound());
  DemoCameras cameras{{"Desk Gate"}};
  if (!cameras.Ready(&why)) GTEST_SKIP() << why;
  int status = -1;
  const std::string loaded = desk.Run(
      "pactl load-module module-sine-source source_name=kavo_voice rate=8000 frequency=400 2>&1 && "
      "pactl set-default-source kavo_voice 2>&1",
      &status);
  ASSERT_EQ(status, 0) << loaded;

  KavoOnDesk kavo{desk};
  cameras.InstallInto(kavo, /*openInWindows=*/false);
  const DemoCamera& gate = cameras.Cameras().front();
  kavo.WriteConfig("BroadcastInfo.xml",
                   "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<BroadcastList audio=\"0\">\n"
                   "<DevInfo DevId=\"" +
                       gate.id + "\" DevName=\"" + gate.name + "\" />\n</BroadcastList>\n");
  ASSERT_TRUE(kavo.Start());
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  const auto shown = std::chrono::steady_clock::now();
  CDevSim* sim = cameras.Control();
  ASSERT_TRUE(sim->Journal().WaitFor(gate.name + " login ok", 30000)) << kavo.Log();
  auto button = desk.WaitForControl(KavoOnDesk::App(), "广播音频");
  ASSERT_TRUE(button);
  // The page reads the broadcast file 3 s after it is made; the program
  // hears of the camera's login a moment after the camera.
  std::this_thread::sleep_until(std::max(shown + 4s, std::chrono::steady_clock::now() + 1s));
  desk.Click(*button);
  const std::string told = gate.name + " broadcast on codec=1 rate=16000 bits=16 channels=2";
  ASSERT_TRUE(sim->Journal().WaitFor(told, 10000)) << kavo.Log();
  EXPECT_TRUE(kavo::test::WaitUntil([&] { return sim->TalkAudio(gate.name).size() >= 18000; }, 30000))
      << "three seconds of the operator's voice; heard " << sim->TalkAudio(gate.name).size() << " bytes";
  desk.Click(*button);
  EXPECT_TRUE(sim->Journal().WaitFor(gate.name + " broadcast off", 10000));

  const std::string dir = kavo::test::MakeTempDir("broadcast-desk");
  const std::string heard = dir + "heard.aac", wav = dir + "heard.wav";
  kavo::test::WriteFile(heard, sim->TalkAudio(gate.name));
  const std::string probe = kavo::test::RunCommand(
      "ffprobe -v error -f aac -show_entries stream=codec_name,sample_rate,channels -of default=nw=1 " + heard +
          " 2>&1",
      &status);
  EXPECT_EQ(probe, "codec_name=aac\nsample_rate=16000\nchannels=2\n");
  const std::string decode = kavo::test::RunCommand("ffmpeg -v error -xerror -f aac -i " + heard + " -ac 1 " + wav +
                                                        " 2>&1",
                                                    &status);
  ASSERT_EQ(status, 0) << decode;
  EXPECT_EQ(kavo::test::ToneMismatch(wav + " -n trim 0.5", 400), "");
  EXPECT_EQ(0, kavo.Stop());
  if (HasFailure()) std::cerr << "kavo's log:\n" << kavo.Log();
}

}  // namespace
