// The operator's microphone in an AAC broadcast: a PulseAudio daemon of the
// test's own whose only source is a 400 Hz sine, captured by the device
// control's voice source in the format the device is told (AAC-LC, 16 kHz,
// two channels), and what devsim received read back as an ADTS stream by
// ffprobe, decoded by ffmpeg and measured by sox.
#include <gtest/gtest.h>

#include "sdk/findra/FactoryLogin.h"
#include "sdk/flowen/CMicTalkSource.h"
#include "sdk/mirtel/MirtelCtrl.h"
#include "tests/devctl/DevctlSupport.h"
#include "tests/live/TestSoundServer.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/devsim/DevSim.h"

using namespace kavo::test;

namespace {

TEST(MicBroadcast, AnAacBroadcastCarriesTheMicrophoneAtTheToldRate) {
  const std::string missing = TestSoundServer::MissingTool({"pulseaudio", "pactl", "sox", "ffmpeg", "ffprobe"});
  if (!missing.empty()) GTEST_SKIP() << missing << " is not installed";
  TestSoundServer server;
  ASSERT_TRUE(server.Start({"module-sine-source source_name=kavo_voice rate=8000 frequency=400"})) << server.Output();
  ASSERT_TRUE(server.Pactl("set-default-source kavo_voice"));
  server.UseInThisProcess();

  std::unique_ptr<CDevSim> sim =
      devctl_test::StartDevSim(devctl_test::DevSimConfigText({{"cam1", "ipc", "127.0.0.2", ""}}), /*tap=*/true);
  ASSERT_TRUE(sim);
  MirtelOptions options = devctl_test::FastOptions();
  options.voiceSource = &kavo::CMicTalkSource::Open;
  CMirtelCtrl ctrl(options);
  devctl_test::RecordingSink sink;
  ctrl.Advise(&sink);
  const long id = ctrl.AddDevice(sim->Address("cam1").c_str(), sim->ControlPort("cam1"), "admin",
                                 findra::GetFactoryLogin().password.c_str());
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_LOGIN_OK));
  EXPECT_EQ(ctrl.StartBroadcast(1, 16000, 16, 2), MIRTEL_OK) << "the microphone opens for AAC";
  ASSERT_EQ(ctrl.AddBroadcastDevice(id), MIRTEL_OK);
  ASSERT_TRUE(sim->Journal().WaitFor("cam1 broadcast on codec=1 rate=16000 bits=16 channels=2", 10000));
  // Three seconds of voice at some 6 kB a second.
  ASSERT_TRUE(WaitUntil([&] { return sim->TalkAudio("cam1").size() >= 18000; }, 30000))
      << "heard " << sim->TalkAudio("cam1").size() << " bytes\n"
      << server.Output();
  ASSERT_EQ(ctrl.StopBroadcast(), MIRTEL_OK);
  ctrl.Unadvise();
  ctrl.Close();

  const std::string heard = server.Dir() + "heard.aac";
  WriteFile(heard, sim->TalkAudio("cam1"));
  int status = -1;
  const std::string probe = RunCommand(
      "ffprobe -v error -f aac -show_entries stream=codec_name,profile,sample_rate,channels -of default=nw=1 " + heard +
          " 2>&1",
      &status);
  ASSERT_EQ(status, 0) << probe;
  EXPECT_NE(probe.find("codec_name=aac"), std::string::npos) << probe;
  EXPECT_NE(probe.find("profile=LC"), std::string::npos) << probe;
  EXPECT_NE(probe.find("sample_rate=16000"), std::string::npos) << probe;
  EXPECT_NE(probe.find("channels=2"), std::string::npos) << probe;
  // Every byte received is part of a whole frame: ffmpeg decodes without a complaint.
  const std::string wav = server.Dir() + "heard.wav";
  const std::string decode = RunCommand("ffmpeg -v error -xerror -f aac -i " + heard + " -ac 1 " + wav + " 2>&1",
                                        &status);
  ASSERT_EQ(status, 0) << decode;
  EXPECT_EQ(decode, "");
  // The first half second is the encoder's start; the tone follows.
  EXPECT_EQ(ToneMismatch(wav + " -n trim 0.5", 400), "");
  server.Stop();
}

}  // namespace
