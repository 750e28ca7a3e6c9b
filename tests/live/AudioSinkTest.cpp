// Talk-back sound reaching a real sound server: a PulseAudio daemon of the
// test's own (its own runtime folder and socket, a null sink as the only
// output), the decoder fed devsim's mu-law tone in real time, the sink's
// monitor recorded with parec and measured with sox.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "live/CAudioCodec.h"
#include "tests/live/TestSoundServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"
#include "tools/devsim/SimMedia.h"

using namespace kavo::test;

namespace {

const char* MissingSoundTool() {
  static const std::string missing = TestSoundServer::MissingTool({"pulseaudio", "pactl", "parec", "sox"});
  return missing.empty() ? nullptr : missing.c_str();
}

// Waits for `done` up to a minute (a loaded machine is slow, never this slow).
bool WaitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

// Feeds 2 s of devsim's 400 Hz mu-law tone to the decoder in real time while
// parec records the null sink's monitor. sox's report of the recording goes
// to *stat, followed by how the server saw the talk's stream at its end and
// the server's log: what a failure needs to say why.
void PlayToneAndMeasure(std::string* stat) {
  TestSoundServer server;
  ASSERT_TRUE(server.Start()) << server.Output();
  // This process talks to the test's daemon only.
  server.UseInThisProcess();
  const std::string recorded = server.Dir() + "talk.raw";
  ChildProcess recorder({"parec", "-d", "kavo_null.monitor", "--raw", "--format=s16le", "--rate=8000", "--channels=1",
                         recorded},
                        server.Env());
  // parec connects on its own time; the tone must not start before it records.
  ASSERT_TRUE(server.WaitForRecorder()) << "parec records from the null sink's monitor\n" << server.Output();
  CAudioCodec codec;
  ASSERT_EQ(codec.OpenDec(nullptr), 0);
  uint32_t phase = 0;
  const auto start = std::chrono::steady_clock::now();
  for (uint32_t k = 0; k < 100; ++k) {                                // 2 s of 20 ms packets
    const std::string packet = TalkPacket(k, ToneMuLaw(phase, 160));  // as devsim sends it
    ASSERT_EQ(codec.InputData(reinterpret_cast<const BYTE*>(packet.data()), static_cast<int>(packet.size())), 0);
    std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * (k + 1)));
  }
  EXPECT_TRUE(WaitFor([&] { return codec.QueuedPackets() == 0; })) << "the decoder took every packet";
  // The recording runs on past the fed tone (2 s of 16-bit samples at 8 kHz).
  EXPECT_TRUE(WaitFor([&] {
    std::error_code ec;
    return std::filesystem::file_size(recorded, ec) >= 2 * 16000 + 8000;
  })) << "parec wrote 2.5 s";
  // How the server saw the talk's stream (corked, volume, latency), for a failure.
  const std::string streams = server.PactlOutput("list sink-inputs");
  codec.CloseDec();
  recorder.Stop(SIGINT);
  int status = -1;
  *stat = RunCommand("sox -t raw -r 8000 -e signed -b 16 -c 1 " + recorded + " -n stat 2>&1", &status);
  ASSERT_EQ(status, 0) << *stat;
  server.Stop();
  *stat += "the talk's stream at its end:\n" + streams + "sound server log:\n" + server.Output();
}

void ExpectTheTone(const std::string& stat) {
  // The tone is 8000/32768 of full scale at 400 Hz; the sink plays it at about -0.7 dB.
  EXPECT_GT(SoxValue(stat, "Maximum amplitude"), 0.15) << stat;
  EXPECT_GT(SoxValue(stat, "Length \\(seconds\\)"), 1.0) << stat;
  EXPECT_NEAR(SoxValue(stat, "Rough\\s+frequency"), 400, 60) << stat;
}

TEST(AudioSink, MuLawToneFromDevsimPlaysIntoAPulseAudioNullSink) {
  if (const char* missing = MissingSoundTool()) GTEST_SKIP() << missing << " is not installed";
  std::string stat;
  ASSERT_NO_FATAL_FAILURE(PlayToneAndMeasure(&stat));
  ExpectTheTone(stat);
}

}  // namespace
