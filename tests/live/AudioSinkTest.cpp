// Talk-back sound reaching a real sound server: a PulseAudio daemon of the
// test's own (its own runtime folder and socket, a null sink as the only
// output), the decoder fed devsim's mu-law tone in real time, the sink's
// monitor recorded with parec and measured with sox.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "live/CAudioCodec.h"
#include "tests/live/TestSoundServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"
#include "tools/devsim/SimMedia.h"

using namespace kavo::test;

namespace {

TEST(AudioSink, MuLawToneFromDevsimPlaysIntoAPulseAudioNullSink) {
  const std::string missing = TestSoundServer::MissingTool({"pulseaudio", "pactl", "parec", "sox"});
  if (!missing.empty()) GTEST_SKIP() << missing << " is not installed";
  TestSoundServer server;
  ASSERT_TRUE(server.Start()) << server.Output();
  // This process talks to the test's daemon only.
  server.UseInThisProcess();
  const std::string dir = server.Dir();
  const std::vector<std::string> env = server.Env();

  const std::string recorded = dir + "talk.raw";
  ChildProcess recorder({"parec", "-d", "kavo_null.monitor", "--raw", "--format=s16le", "--rate=8000",
                         "--channels=1", recorded},
                        env);
  CAudioCodec codec;
  ASSERT_EQ(codec.OpenDec(nullptr), 0);
  uint32_t phase = 0;
  const auto start = std::chrono::steady_clock::now();
  for (uint32_t k = 0; k < 100; ++k) {  // 2 s of 20 ms packets
    const std::string packet = TalkPacket(k, ToneMuLaw(phase, 160));  // as devsim sends it
    ASSERT_EQ(codec.InputData(reinterpret_cast<const BYTE*>(packet.data()), static_cast<int>(packet.size())), 0);
    std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * (k + 1)));
  }
  for (int i = 0; i < 300 && codec.QueuedPackets() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  codec.CloseDec();
  recorder.Stop(SIGINT);
  int status = -1;
  const std::string stat = RunCommand("sox -t raw -r 8000 -e signed -b 16 -c 1 " + recorded + " -n stat 2>&1", &status);
  ASSERT_EQ(status, 0) << stat;
  // The tone is 8000/32768 of full scale at 400 Hz; the sink plays it at about -0.7 dB.
  EXPECT_GT(SoxValue(stat, "Maximum amplitude"), 0.15) << stat;
  EXPECT_GT(SoxValue(stat, "Length \\(seconds\\)"), 1.0) << stat;
  const double freq = SoxValue(stat, "Rough\\s+frequency");
  EXPECT_NEAR(freq, 400, 60) << stat;
  server.Stop();
}

}  // namespace
