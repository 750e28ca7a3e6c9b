// The live player's sound output switched on, off and on again against a
// real sound server (a PulseAudio daemon of the test's own with a null
// sink): each time it is on, the sink plays what is pushed.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "sdk/flowen/CAudioOut.h"
#include "sys/MsgTarget.h"
#include "tests/live/TestSoundServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

using namespace kavo::test;

namespace {

// 20 ms of a 440 Hz tone at 8 kHz mono, a quarter of full scale.
std::string TonePacket(uint32_t& phase) {
  std::string pcm(320, '\0');
  for (int i = 0; i < 160; ++i, ++phase) {
    const auto s = static_cast<int16_t>(8192 * std::sin(2 * M_PI * 440 * phase / 8000.0));
    memcpy(&pcm[2 * i], &s, 2);
  }
  return pcm;
}

// How many times the recording (16-bit, 8 kHz) goes from quiet to loud,
// judged over 100 ms windows.
int LoudStretches(const std::string& pcm, std::string* pattern) {
  int stretches = 0;
  bool loud = false;
  for (size_t at = 0; at + 1600 <= pcm.size(); at += 1600) {
    double sum = 0;
    for (size_t i = at; i < at + 1600; i += 2) {
      int16_t s;
      memcpy(&s, pcm.data() + i, 2);
      sum += double(s) * s;
    }
    const bool now = std::sqrt(sum / 800) > 1000;
    *pattern += now ? '#' : '.';
    if (now && !loud) ++stretches;
    loud = now;
  }
  return stretches;
}

TEST(AudioOutRestart, EachTimeTheSoundIsOnTheSinkPlaysIt) {
  if (!TestSoundServer::MissingTool({"pulseaudio", "pactl", "parec"}).empty()) GTEST_SKIP();
  TestSoundServer server;
  ASSERT_TRUE(server.Start()) << server.Output();
  server.UseInThisProcess();
  const std::string recorded = server.Dir() + "sink.raw";
  // To standard output with a short latency: a file parec names itself keeps
  // a buffer that the stop may drop.
  ChildProcess recorder({"sh", "-c",
                         "exec parec -d kavo_null.monitor --raw --format=s16le --rate=8000 --channels=1 "
                         "--latency-msec=20 > " +
                             recorded},
                        server.Env());
  ASSERT_TRUE(server.WaitForRecorder()) << server.Output();
  // The recording has begun once the sink's silence arrives in the file.
  for (int i = 0; i < 600 && ReadFile(recorded).size() < 3200; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kavo::CAudioOut out;
  uint32_t phase = 0;
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(out.Start(8000, 1)) << "round " << round;
    // Pushed as a decoder pushes it, 20 ms at a time.
    for (int k = 0; k < 50; ++k) {
      out.Push(TonePacket(phase));
      PumpMessages(20);
    }
    PumpMessages(300);  // what the output still holds plays out
    out.Stop();
    PumpMessages(700);  // off: the sink is quiet
  }
  recorder.Stop(SIGINT);
  std::string pattern;
  EXPECT_EQ(3, LoudStretches(ReadFile(recorded), &pattern))
      << "each of the three times the sound was on is heard (100 ms a mark: " << pattern << ")";
}

}  // namespace
