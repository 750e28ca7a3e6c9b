// The operator's microphone reaching a device: a PulseAudio daemon of the
// test's own whose only source is a 400 Hz sine, captured by the talk
// source, sent as G.711 over a live stream to devsim, and what devsim heard
// measured with sox.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "sdk/findra/FactoryLogin.h"
#include "sdk/flowen/CMicTalkSource.h"
#include "sdk/pulvex/CPulvexCtrl.h"
#include "tests/live/LiveTestSupport.h"
#include "tests/live/TestSoundServer.h"
#include "tests/support/TestSupport.h"
#include "tools/devsim/DevSim.h"

using namespace kavo::test;

namespace {

TEST(MicTalk, TheMicrophoneIsHeardByTheDevice) {
  const std::string missing = TestSoundServer::MissingTool({"pulseaudio", "pactl", "sox"});
  if (!missing.empty()) GTEST_SKIP() << missing << " is not installed";
  TestSoundServer server;
  ASSERT_TRUE(server.Start({"module-sine-source source_name=kavo_voice rate=8000 frequency=400"})) << server.Output();
  ASSERT_TRUE(server.Pactl("set-default-source kavo_voice"));
  server.UseInThisProcess();

  DevSimConfig config;
  std::string error;
  ASSERT_TRUE(
      ParseDevSimConfig("[search]\nport = 0\n[device cam1]\nkind = ipc\naddress = 127.0.0.2\nport = 0\n"
                        "video_port = 0\nlive = 1\n",
                        config, &error))
      << error;
  CDevSim sim(config);
  ASSERT_TRUE(sim.Start(&error)) << error;
  kavo::CPulvexCtrl ctrl(FastTiming());
  kavo::VekOptions options;
  options.talkSource = &kavo::CMicTalkSource::Open;
  ctrl.SetVekOptions(options);
  RecordingSink sink;
  ctrl.Advise(&sink);
  const std::string url = "vek://127.0.0.2:" + std::to_string(sim.VideoPort("cam1")) + "/mpeg4";
  long id = ctrl.AddStream(url.c_str(), "admin", findra::GetFactoryLogin().password.c_str(), 2);
  ASSERT_TRUE(WaitUntil([&] { return sink.HasStatus(id, kavo::kStatusOnline); }));
  ASSERT_EQ(ctrl.SetTalk(id, 1), 0);
  ASSERT_TRUE(WaitUntil([&] { return sim.TalkAudio("cam1").size() >= 12000; })) << server.Output();
  ASSERT_EQ(ctrl.SetTalk(id, 0), 0);
  ctrl.Unadvise(&sink);
  ctrl.Close();

  const std::string heard = server.Dir() + "heard.ulaw";
  WriteFile(heard, sim.TalkAudio("cam1"));
  EXPECT_EQ(ToneMismatch("-t raw -r 8000 -e u-law -b 8 -c 1 " + heard + " -n", 400), "");
  server.Stop();
}

}  // namespace
