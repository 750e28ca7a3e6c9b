// The operator's microphone reaching a device: a PulseAudio daemon of the
// test's own whose only source is a 400 Hz sine, captured by the talk
// source, sent as G.711 over a live stream to devsim, and what devsim heard
// measured with sox.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

#include "sdk/findra/FactoryLogin.h"
#include "sdk/flowen/CMicTalkSource.h"
#include "sdk/pulvex/CPulvexCtrl.h"
#include "tests/live/LiveTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"
#include "tools/devsim/DevSim.h"

using namespace kavo::test;

namespace {

bool OnPath(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) == 0; }

double SoxValue(const std::string& stat, const std::string& name) {
  std::smatch m;
  if (!std::regex_search(stat, m, std::regex(name + R"(:\s+(-?[0-9.]+))"))) return -1;
  return std::atof(m[1].str().c_str());
}

TEST(MicTalk, TheMicrophoneIsHeardByTheDevice) {
  for (const char* tool : {"pulseaudio", "pactl", "sox"})
    if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
  const std::string dir = MakeTempDir("pulse");
  const std::string socket = dir + "native";
  const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir, "HOME=" + dir, "PULSE_SERVER=unix:" + socket};
  ChildProcess daemon({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                       "--log-target=stderr", "-L", "module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
                       "-L", "module-null-sink sink_name=kavo_null rate=8000 channels=1", "-L",
                       "module-sine-source source_name=kavo_voice rate=8000 frequency=400"},
                      env);
  bool up = false;
  for (int i = 0; i < 100 && !up; ++i) {
    int status = -1;
    RunCommand("PULSE_SERVER=unix:" + socket + " pactl set-default-source kavo_voice >/dev/null 2>&1", &status);
    up = status == 0;
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(up) << daemon.Output();
  setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);

  DevSimConfig config;
  std::string error;
  ASSERT_TRUE(ParseDevSimConfig("[search]\nport = 0\n[device cam1]\nkind = ipc\naddress = 127.0.0.2\nport = 0\n"
                                "video_port = 0\nlive = 1\n",
                                config, &error))
      << error;
  CDevSim sim(config);
  ASSERT_TRUE(sim.Start(&error)) << error;
  kavo::CPulvexCtrl ctrl(FastTiming());
  kavo::VekOptions options;
  options.talkSource = [] { return std::make_unique<kavo::CMicTalkSource>(); };
  ctrl.SetVekOptions(options);
  RecordingSink sink;
  ctrl.Advise(&sink);
  const std::string url = "vek://127.0.0.2:" + std::to_string(sim.VideoPort("cam1")) + "/mpeg4";
  long id = ctrl.AddStream(url.c_str(), "admin", findra::GetFactoryLogin().password.c_str(), 2);
  ASSERT_TRUE(WaitUntil([&] { return sink.HasStatus(id, kavo::kStatusOnline); }));
  ASSERT_EQ(ctrl.SetTalk(id, 1), 0);
  ASSERT_TRUE(WaitUntil([&] { return sim.TalkAudio("cam1").size() >= 12000; })) << daemon.Output();
  ASSERT_EQ(ctrl.SetTalk(id, 0), 0);
  ctrl.Unadvise(&sink);
  ctrl.Close();

  const std::string heard = dir + "heard.ulaw";
  WriteFile(heard, sim.TalkAudio("cam1"));
  int status = -1;
  const std::string stat = RunCommand("sox -t raw -r 8000 -e u-law -b 8 -c 1 " + heard + " -n stat 2>&1", &status);
  ASSERT_EQ(status, 0) << stat;
  EXPECT_GT(SoxValue(stat, "Maximum amplitude"), 0.05) << stat;
  EXPECT_NEAR(SoxValue(stat, "Rough\\s+frequency"), 400, 60) << stat;
  daemon.Stop(SIGTERM);
}

}  // namespace
