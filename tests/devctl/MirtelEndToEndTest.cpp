// The device-control component against devsim over loopback sockets.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "core/CBase64.h"
#include "core/DeviceBlocks.h"
#include "sdk/findra/FactoryLogin.h"
#include "sdk/mirtel/MirtelCtrl.h"
#include "tests/devctl/DevctlSupport.h"
#include "tests/support/TestSupport.h"

using devctl_test::RecordingSink;
using devctl_test::SinkEvent;

namespace {

// Each device carries the trait some test relies on: cam1 restarts quickly and replays 5 frames,
// cam2 refuses talk and runs 3600 seconds behind, nvr1 has 8 channels, and locked has a password
// other than the factory one. The registry's port 0 leaves the choice of a free port to the
// system; SetUp reads the real one back.
const std::string kDevices = devctl_test::DevSimConfigText(
    {
        {"cam1", "ipc", "127.0.0.2", "reboot_ms = 100\nreplay_frames = 5"},
        {"cam2", "ipc", "127.0.0.3", "talk = 0\nclock_offset = -3600"},
        {"nvr1", "nvr", "127.0.0.4", "channels = 8\nchannel_states = 10101010\nreplay_frames = 3"},
        {"locked", "ipc", "127.0.0.5", "password = s3cret-Pw"},
    },
    "[registry]\nport = 0\n");

// Every test gets a fresh simulator and component, so journal counts and status lists start empty.
// Most tests act through ctrl, wait on sink for the resulting event, and then compare what the
// device noted in the simulator's journal. Waiting comes first because commands return before the
// device has answered.
class MirtelEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    sim = devctl_test::StartDevSim(kDevices, /*tap=*/true);
    ASSERT_TRUE(sim);
    MirtelOptions options = devctl_test::FastOptions();
    options.registry = "127.0.0.1:" + std::to_string(sim->RegistryPort());
    ctrl = std::make_unique<CMirtelCtrl>(options);
    ctrl->Advise(&sink);
  }
  // The component goes before the simulator, so it does not see its devices vanish and start
  // reconnecting during teardown.
  void TearDown() override {
    ctrl.reset();
    sim.reset();
  }

  // The default password is looked up at each call and fits the devices that set none of their
  // own; locked needs its password passed explicitly.
  long Add(const std::string& device, const std::string& password = findra::GetFactoryLogin().password) {
    return ctrl->AddDevice(sim->Address(device).c_str(), sim->ControlPort(device), "admin", password.c_str());
  }
  // Uses EXPECT because ASSERT can only be used in functions returning void; on a timeout the id
  // is still returned and the test goes on.
  long Login(const std::string& device) {
    long id = Add(device);
    EXPECT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_LOGIN_OK)) << device;
    return id;
  }
  // The reply to a system-information request: everything the device sent
  // before it has been delivered.
  SinkEvent Roundtrip(long id) {
    // Counting first makes the wait ask for one more reply than before, so an earlier answer
    // cannot satisfy it.
    size_t before = sink.Of("aux", id).size();
    EXPECT_EQ(ctrl->SendSystemMsg(id, "SYSTEM_CONTROL_MESSAGE", 1012, 0, ""), MIRTEL_OK);
    EXPECT_TRUE(sink.WaitForKind("aux", id, before + 1));
    auto replies = sink.Of("aux", id);
    // After a timeout with no reply at all, an empty event is returned instead of calling back()
    // on an empty vector.
    return replies.empty() ? SinkEvent{} : replies.back();
  }

  std::unique_ptr<CDevSim> sim;
  RecordingSink sink;
  std::unique_ptr<CMirtelCtrl> ctrl;
};

TEST_F(MirtelEndToEnd, LoginReportsExactlyOneLoginStatus) {
  long id = Login("cam1");
  EXPECT_GT(id, 0);
  // A duplicate login status sent ahead of this reply would have arrived by now, so the exact
  // comparison can catch it.
  Roundtrip(id);
  EXPECT_EQ(sink.Statuses(id), std::vector<long>{MIRTEL_STATUS_LOGIN_OK});
  EXPECT_EQ(sim->Journal().Count("cam1 login ok user=admin"), 1u);
}

TEST_F(MirtelEndToEnd, WrongPasswordReportsErrorOnceAndBacksOff) {
  long bad = Add("locked", "wrong");
  ASSERT_TRUE(sink.WaitForStatus(bad, MIRTEL_STATUS_LOGIN_ERROR));
  // Another device that needs several quick reconnects meanwhile.
  ASSERT_TRUE(sim->SetPowered("cam1", false));
  long other = Add("cam1");
  ASSERT_TRUE(sink.WaitForStatus(other, MIRTEL_STATUS_CONNECT_FAILED));
  ASSERT_TRUE(sim->SetPowered("cam1", true));
  ASSERT_TRUE(sink.WaitForStatus(other, MIRTEL_STATUS_LOGIN_OK));
  // One attempt in all: a wrong password must not be retried at the pace of a lost connection.
  EXPECT_EQ(sim->LoginAttempts("locked"), 1);
  EXPECT_EQ(sink.Statuses(bad), std::vector<long>{MIRTEL_STATUS_LOGIN_ERROR});
  EXPECT_EQ(sim->Journal().Count("locked login refused user=admin"), 1u);
}

TEST_F(MirtelEndToEnd, CorrectPasswordOfNonFactoryDeviceLogsIn) {
  long id = Add("locked", "s3cret-Pw");
  EXPECT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_LOGIN_OK));
}

TEST_F(MirtelEndToEnd, PowerCycleReportsLossAndLoginAgain) {
  long id = Login("cam1");
  ASSERT_TRUE(sim->SetPowered("cam1", false));
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_CONNECTION_LOST));
  ASSERT_TRUE(sim->SetPowered("cam1", true));
  // The last argument is the number of such statuses to wait for; the first LOGIN_OK is already
  // recorded, so 2 means the login after the power cycle.
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_LOGIN_OK, 2));
  // No CONNECT_FAILED stands between the loss and the new login: attempts made while the device is
  // off are not reported after a loss.
  EXPECT_EQ(sink.Statuses(id),
            (std::vector<long>{MIRTEL_STATUS_LOGIN_OK, MIRTEL_STATUS_CONNECTION_LOST, MIRTEL_STATUS_LOGIN_OK}));
}

TEST_F(MirtelEndToEnd, RefusedFirstConnectReportsConnectFailedOnce) {
  ASSERT_TRUE(sim->SetPowered("cam1", false));
  long id = Add("cam1");
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_CONNECT_FAILED));
  ASSERT_TRUE(sim->SetPowered("cam1", true));
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_LOGIN_OK));
  // However many attempts failed while the device was off, one CONNECT_FAILED is reported before
  // the login.
  EXPECT_EQ(sink.Statuses(id), (std::vector<long>{MIRTEL_STATUS_CONNECT_FAILED, MIRTEL_STATUS_LOGIN_OK}));
}

TEST_F(MirtelEndToEnd, RecorderReportsChannelCountThenStates) {
  long id = Login("nvr1");
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_CHANNEL_STATES));
  auto statuses = sink.Of("status", id);
  // Login, channel count, channel states, in that order and nothing else.
  ASSERT_EQ(statuses.size(), 3u);
  EXPECT_EQ(statuses[1].a, MIRTEL_STATUS_CHANNEL_COUNT);
  EXPECT_EQ(statuses[1].text, "8");
  EXPECT_EQ(statuses[2].text, "10101010");
  // Channels count from 1 here: setting channel 2 changes the second character, so 10101010
  // becomes 11101010, and the whole string is reported again.
  ASSERT_TRUE(sim->SetChannelState("nvr1", 2, true));
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_CHANNEL_STATES, 2));
  EXPECT_EQ(sink.Of("status", id).back().text, "11101010");
}

// Bodies a peer makes as hard to read as it can, near the frame limit:
// devsim reads them in one pass, journals at most a line's worth with the
// password still masked, and goes on answering.
TEST_F(MirtelEndToEnd, TheSimulatorSurvivesHugeHostileBodies) {
  long cam = Login("cam1");
  const size_t size = 250 * 1024;
  std::string quotes;
  while (quotes.size() < size) quotes += "a=\"";
  std::string names = "<REQUEST_PARAM Password=\"Secret-9\" ";
  while (names.size() < size) names += "DevName = \"sd1\" x";
  const std::string bodies[] = {quotes, names, std::string(size, '<'), "Password = \"" + std::string(size, 'p')};
  for (const std::string& body : bodies) {
    // Counted anew for each body, so every one of them must draw its own reply before the next is
    // sent.
    size_t before = sink.Of("aux", cam).size();
    ASSERT_EQ(ctrl->SendSystemMsg(cam, "SYSTEM_CONTROL_MESSAGE", 1017, 0, body.c_str()), MIRTEL_OK);
    ASSERT_TRUE(sink.WaitForKind("aux", cam, before + 1)) << body.substr(0, 40);
  }
  EXPECT_EQ(MirtelWordResult(Roundtrip(cam).a), 0) << "still answering";
  for (const std::string& line : sim->Journal().Lines()) {
    EXPECT_LT(line.size(), CSimJournal::kMaxLine + 64);
    // Secret-9 is the Password attribute at the start of the second body, so it would be in the
    // part that gets journalled if it were not masked.
    EXPECT_EQ(line.find("Secret-9"), std::string::npos);
  }
}

TEST_F(MirtelEndToEnd, CommandsGetTheDevicesReplies) {
  long cam = Login("cam1");
  long nvr = Login("nvr1");
  // Only the beginning of a reply is compared, which leaves the variable rest free. An empty
  // replyStart compares zero characters and so accepts any text; those rows test the result alone.
  struct Case {
    long id;
    const char* type;
    long code;
    const char* body;
    long result;
    const char* replyStart;
  } cases[] = {
      {cam, "SYSTEM_CONTROL_MESSAGE", 1012, "", 0, "<RESPONSE_PARAM FileSystemVersion=\"V4.2.1\" />"},
      {cam, "SYSTEM_CONTROL_MESSAGE", 1014, "", 0, "<RESPONSE_PARAM><STORAGE DevName=\"sd1\""},
      {cam, "SYSTEM_CONTROL_MESSAGE", 1017, "<REQUEST_PARAM DevName = \"sd2\" />", 0, ""},
      {cam, "SYSTEM_CONTROL_MESSAGE", 1017, "<REQUEST_PARAM DevName = \"hd9\" />", 1, ""},
      {cam, "SYSTEM_CONTROL_MESSAGE", 1021, "<REQUEST_PARAM StartTime=\"20240301 00:00:00\" Page=\"2\" />", 0,
       "<RESPONSE_PARAM FileCount=\"45\"><RECORD_FILE FilePath=\"/mnt/sd/record/20240301/064000-av.avi\""},
      {nvr, "NVR_REPLAY_MESSAGE", 3001, "<REQUEST_PARAM ChannelId=\"1\" Time=\"20240301\" />", 0,
       "<RESPONSE_PARAM ChannelId=\"1\" Stream=\"CCC"},
      {cam, "NVR_REPLAY_MESSAGE", 3001, "<REQUEST_PARAM ChannelId=\"1\" Time=\"20240301\" />", 1, ""},
      {cam, "SYSTEM_CONFIG_SET_MESSAGE", 2001, "<REQUEST_PARAM A=\"1\" />", 0, ""},
      {cam, "SYSTEM_CONTROL_MESSAGE", 4242, "", 1, ""},
  };
  for (const Case& c : cases) {
    size_t before = sink.Of("aux", c.id).size();
    ASSERT_EQ(ctrl->WriteAUXStringEx(c.id, c.type, c.code, 0, c.body), MIRTEL_OK);
    ASSERT_TRUE(sink.WaitForKind("aux", c.id, before + 1)) << c.code;
    SinkEvent reply = sink.Of("aux", c.id).back();
    // The word a reply carries holds both the result and the code of the command, so each half is
    // taken out and checked separately.
    EXPECT_EQ(MirtelWordResult(reply.a), c.result) << c.code;
    EXPECT_EQ(MirtelWordCode(reply.a), c.code);
    EXPECT_EQ(reply.text.compare(0, std::strlen(c.replyStart), c.replyStart), 0) << reply.text;
  }
  EXPECT_EQ(sim->Journal().Count("cam1 aux SYSTEM_CONTROL_MESSAGE 1012 flag=0 body="), 1u);
  EXPECT_EQ(sim->Journal().Count("nvr1 aux NVR_REPLAY_MESSAGE 3001 flag=0"), 1u);
}

TEST_F(MirtelEndToEnd, CommandsToUnknownOrOfflineDevicesAreRefused) {
  // No device was added yet, so 999 cannot be a known id. A known device without a connection
  // gives a different error, checked below.
  EXPECT_EQ(ctrl->SendSystemMsg(999, "SYSTEM_CONTROL_MESSAGE", 1012, 0, ""), MIRTEL_E_UNKNOWN_ID);
  ASSERT_TRUE(sim->SetPowered("cam1", false));
  long id = Add("cam1");
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_CONNECT_FAILED));
  EXPECT_EQ(ctrl->SendSystemMsg(id, "SYSTEM_CONTROL_MESSAGE", 1012, 0, ""), MIRTEL_E_OFFLINE);
  EXPECT_EQ(ctrl->SendPtzCmd(id, "<xml><cmd>Orbit</cmd></xml>"), MIRTEL_E_OFFLINE);
}

TEST_F(MirtelEndToEnd, PtzCommandsKeepPresetsOnTheDevice) {
  long id = Login("cam1");
  // Presets 3, 7 and 12 are set and 3 is cleared again, which leaves two on the device.
  for (const char* text : {"<xml>\t\t\t\t\t  <cmd>setpreset</cmd>\t\t\t\t\t  <preset>3</preset><flag>1</flag></xml>",
                           "<xml><cmd>setpreset</cmd><preset>7</preset><flag>1</flag></xml>",
                           "<xml><cmd>setpreset</cmd><preset>12</preset><flag>1</flag></xml>",
                           "<xml><cmd>clearpreset</cmd><preset>3</preset></xml>"})
    ASSERT_EQ(ctrl->SendPtzCmd(id, text), MIRTEL_OK);
  ASSERT_EQ(ctrl->SendPtzCmd(id, "<channelid>0</channelid>\n<xml>\n<cmd>GetPresetList</cmd>\n</xml>"), MIRTEL_OK);
  ASSERT_TRUE(sink.WaitForKind("ptz", id));
  SinkEvent reply = sink.Of("ptz", id).front();
  // The list begins with the number of presets, then gives each one, with a caret after every
  // number: two presets, 7 and 12.
  EXPECT_EQ(reply.text, "2^7^12^");
  EXPECT_EQ(MirtelWordResult(reply.a), 0);
  // Three set commands, one clear and one list request.
  EXPECT_EQ(sim->Journal().Count("cam1 ptz "), 5u);
}

TEST_F(MirtelEndToEnd, AlarmArrivesAsOneWholeBlock) {
  long id = Login("cam1");
  ASSERT_TRUE(sim->RaiseAlarm("cam1", 14, 0));
  ASSERT_TRUE(sink.WaitForKind("alarm", id));
  // A second block or a stray fragment sent with the alarm would be delivered before this reply,
  // so the count of one below means something.
  Roundtrip(id);
  auto alarms = sink.Of("alarm", id);
  ASSERT_EQ(alarms.size(), 1u);
  // The size is asserted before the copy, since memcpy reads a whole _DEV_ALARM_INFO from the
  // text.
  ASSERT_EQ(alarms[0].text.size(), sizeof(_DEV_ALARM_INFO));
  _DEV_ALARM_INFO info;
  std::memcpy(&info, alarms[0].text.data(), sizeof info);
  EXPECT_EQ(info.nAlarmType, 14);
  // The alarm was raised on channel 0, and it arrives as flag 1.
  EXPECT_EQ(info.nChannelFlag, 1);
  EXPECT_EQ(info.nState, 1);
  EXPECT_GE(info.nYear, 2024);
  EXPECT_STREQ(info.szText, "Motion Detect");
}

TEST_F(MirtelEndToEnd, DeletedDeviceGetsNoMoreEvents) {
  long gone = Login("cam1");
  long kept = Login("cam2");
  ASSERT_EQ(ctrl->DeleteDevice(gone), MIRTEL_OK);
  EXPECT_EQ(ctrl->DeleteDevice(gone), MIRTEL_E_UNKNOWN_ID);
  // The statuses so far are kept, and only growth counts as a failure, because the login was
  // reported before the delete.
  size_t before = sink.Of("status", gone).size();
  ASSERT_TRUE(sim->RaiseAlarm("cam1", 14, 0));
  ASSERT_TRUE(sim->RaiseAlarm("cam2", 16, 0));
  // The alarm of cam2 was raised after the one of cam1, so its arrival, the disconnect and a round
  // trip together give a wrongly delivered alarm every chance to show up.
  ASSERT_TRUE(sink.WaitForKind("alarm", kept));
  ASSERT_TRUE(sim->Journal().WaitFor("cam1 disconnect", 10000));
  Roundtrip(kept);
  EXPECT_TRUE(sink.Of("alarm", gone).empty());
  EXPECT_EQ(sink.Of("status", gone).size(), before);
}

TEST_F(MirtelEndToEnd, DeleteFromInsideTheSinkIsSafe) {
  long id = 0;
  sink.onEvent = [&](const SinkEvent& ev) {
    // Uses ev.id rather than the local id: the login can be reported before Add has returned and
    // the local variable has been assigned.
    if (ev.kind == "status" && ev.a == MIRTEL_STATUS_LOGIN_OK) ctrl->DeleteDevice(ev.id);
  };
  id = Add("nvr1");
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_LOGIN_OK));
  // nvr1 would send its channel count and states right after the login; a complete login of
  // another device gives them time to arrive if the delete had not taken effect.
  long other = Login("cam1");
  (void)other;
  EXPECT_EQ(sink.Statuses(id), std::vector<long>{MIRTEL_STATUS_LOGIN_OK});  // no 26/27 after the delete
}

TEST_F(MirtelEndToEnd, CloseEndsEveryEvent) {
  long id = Login("cam1");
  size_t before = sink.Events().size();
  ASSERT_EQ(ctrl->Close(), MIRTEL_OK);
  // The device has seen the connection end before the alarm is raised, so the unchanged event
  // count covers both the disconnect and the alarm.
  ASSERT_TRUE(sim->Journal().WaitFor("cam1 disconnect", 10000));
  sim->RaiseAlarm("cam1", 14, 0);
  EXPECT_EQ(sink.Events().size(), before);
  // After Close no device can be added, and the ids handed out earlier are no longer known.
  EXPECT_LT(ctrl->AddDevice("127.0.0.2", 8091, "admin", "x"), 0);
  EXPECT_EQ(ctrl->SendSystemMsg(id, "SYSTEM_CONTROL_MESSAGE", 1012, 0, ""), MIRTEL_E_UNKNOWN_ID);
}

TEST_F(MirtelEndToEnd, IdsArePositiveAndNeverReused) {
  long a = Add("cam1");
  ctrl->DeleteDevice(a);
  long b = Add("cam1");
  // Even an empty address gets an id; the failure comes later as a status, not as an error from
  // the call.
  long c = ctrl->AddDevice("", 0, "", "");
  EXPECT_GT(a, 0);
  EXPECT_GT(b, a);
  EXPECT_GT(c, b);
  EXPECT_TRUE(sink.WaitForStatus(c, MIRTEL_STATUS_CONNECT_FAILED));
}

TEST_F(MirtelEndToEnd, TimeSyncSetsAClockThatIsOff) {
  long id = Login("cam2");  // one hour behind
  ASSERT_EQ(ctrl->SetTimeSync(id, 1, 10, 60), MIRTEL_OK);
  ASSERT_TRUE(sim->Journal().WaitFor("cam2 time set ", 10000));
  long inStep = Login("cam1");
  ASSERT_EQ(ctrl->SetTimeSync(inStep, 1, 10, 60), MIRTEL_OK);
  // The clock of cam1 is asked for but, being in step, not set. The round trip after the query
  // leaves room for a wrong set request to reach the journal before it is counted.
  ASSERT_TRUE(sim->Journal().WaitFor("cam1 time get", 10000));
  Roundtrip(inStep);
  EXPECT_EQ(sim->Journal().Count("cam1 time set"), 0u);
}

TEST_F(MirtelEndToEnd, TalkStartsStreamsAndEnds) {
  long id = Login("cam1");
  ASSERT_EQ(ctrl->SetTalk(id, 1), MIRTEL_OK);
  ASSERT_TRUE(sink.WaitForKind("media_data", id, 3));
  auto param = sink.Of("media_param", id);
  ASSERT_EQ(param.size(), 1u);
  EXPECT_EQ(param[0].a, MIRTEL_MEDIA_TALK);
  EXPECT_NE(param[0].text.find("<MESSAGE_BODY><RA_START_RESPONSE AudioCodec=\"G711U\" Samplerate=\"8000\""),
            std::string::npos);
  SinkEvent packet = sink.Of("media_data", id).front();
  EXPECT_EQ(packet.a, MIRTEL_MEDIA_TALK);
  // A talk packet: its 20-byte header announcing 160 bytes of G.711, then those.
  ASSERT_EQ(packet.text.size(), 180u);
  // The length is stored low byte first: 0xA0 in byte 10 and 0 in byte 11 make 160. Without the
  // casts a signed char would turn 0xA0 into -96.
  EXPECT_EQ(static_cast<unsigned char>(packet.text[10]) | static_cast<unsigned char>(packet.text[11]) << 8, 160);
  // Starting talk twice is accepted by the call; that it changed nothing is reported as a status.
  ASSERT_EQ(ctrl->SetTalk(id, 1), MIRTEL_OK);
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_NO_EFFECT));
  ASSERT_EQ(ctrl->SetTalk(id, 0), MIRTEL_OK);
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_TALK_ENDED));
  EXPECT_EQ(sink.Statuses(id).at(1), MIRTEL_STATUS_TALK_OK);

  // The configuration of cam2 has talk = 0, so the request goes out and the refusal comes back as
  // a status.
  long mute = Login("cam2");
  ASSERT_EQ(ctrl->SetTalk(mute, 1), MIRTEL_OK);
  EXPECT_TRUE(sink.WaitForStatus(mute, MIRTEL_STATUS_TALK_FAILED));
}

TEST_F(MirtelEndToEnd, KeyFrameAndBroadcastRequestsReachTheDevice) {
  long id = Login("cam1");
  // A device can join only a running broadcast, so the same call fails here and succeeds after
  // StartBroadcast.
  EXPECT_EQ(ctrl->AddBroadcastDevice(id), MIRTEL_E_BAD_ARGUMENT);  // no broadcast started
  ASSERT_EQ(ctrl->RequestIFrame(id, 1), MIRTEL_OK);
  ASSERT_EQ(ctrl->StartBroadcast(0, 8000, 16, 1), MIRTEL_OK);
  ASSERT_EQ(ctrl->AddBroadcastDevice(id), MIRTEL_OK);
  ASSERT_EQ(ctrl->StopBroadcast(), MIRTEL_OK);
  // The off line is the last one expected, so once it is in the journal the earlier ones are there
  // too and their order can be compared.
  ASSERT_TRUE(sim->Journal().WaitFor("cam1 broadcast off", 10000));
  auto lines = sim->Journal().Lines();
  std::vector<std::string> cam;
  for (auto& l : lines)
    if (l.find("cam1 iframe") == 0 || l.find("cam1 broadcast") == 0) cam.push_back(l);
  EXPECT_EQ(cam, (std::vector<std::string>{"cam1 iframe 1", "cam1 broadcast on codec=0 rate=8000 bits=16 channels=1",
                                           "cam1 broadcast off"}));
}

// The voice opens in the format the devices are told; without a microphone
// the devices are told all the same and the caller hears of it.
TEST_F(MirtelEndToEnd, ABroadcastOpensItsVoiceInTheToldFormat) {
  struct Case {
    bool microphone;
    long result;
  } cases[] = {{true, MIRTEL_OK}, {false, MIRTEL_E_NO_VOICE}};
  for (const Case& c : cases) {
    std::vector<std::string> opened;
    MirtelOptions options = devctl_test::FastOptions();
    // Records every attempt to open a voice, successful or not. The lambda holds opened and c by
    // reference, so the component has to be gone before the loop body ends.
    options.voiceSource = [&](const kavo::TalkFormat& f) -> std::unique_ptr<kavo::ITalkSource> {
      opened.push_back(std::to_string(f.codec) + " " + std::to_string(f.sampleRate) + " " + std::to_string(f.channels));
      struct Silent : kavo::ITalkSource {
        std::string Take() override { return {}; }
      };
      if (!c.microphone) return nullptr;
      return std::make_unique<Silent>();
    };
    ctrl = std::make_unique<CMirtelCtrl>(options);
    RecordingSink own;  // ids start again at 1 in a new component
    ctrl->Advise(&own);
    // The journal lasts through both cases, so the second one must wait for one line more than it
    // already holds.
    const size_t told = sim->Journal().Count("cam1 broadcast on codec=1 rate=16000 bits=16 channels=2");
    long id = Add("cam1");
    ASSERT_TRUE(own.WaitForStatus(id, MIRTEL_STATUS_LOGIN_OK));
    EXPECT_EQ(ctrl->StartBroadcast(1, 16000, 16, 2), c.result);
    EXPECT_EQ(ctrl->StartBroadcast(1, 16000, 16, 2), c.result) << "started again: the same voice goes on";
    ASSERT_EQ(ctrl->AddBroadcastDevice(id), MIRTEL_OK);
    EXPECT_TRUE(sim->Journal().WaitFor("cam1 broadcast on codec=1 rate=16000 bits=16 channels=2", 10000, told + 1));
    ASSERT_EQ(ctrl->StartBroadcast(0, 8000, 16, 1), c.result);
    ASSERT_EQ(ctrl->StopBroadcast(), MIRTEL_OK);
    // The component still points to own and to the lambda's captures, which all end with this
    // iteration.
    ctrl.reset();
    // With a microphone the repeated start keeps the open voice, so there is one opening per
    // format. Without one there is nothing to keep, and the second start tries again: two attempts
    // at 16000 and one at 8000.
    const std::vector<std::string> expected = c.microphone
                                                  ? std::vector<std::string>{"1 16000 2", "0 8000 1"}
                                                  : std::vector<std::string>{"1 16000 2", "1 16000 2", "0 8000 1"};
    EXPECT_EQ(opened, expected) << "microphone " << c.microphone;
  }
}

TEST_F(MirtelEndToEnd, FilePlaybackDeliversParametersFramesAndEnd) {
  long id = Login("cam1");
  EXPECT_EQ(ctrl->QueryReplayReady(id), 1);
  EXPECT_EQ(ctrl->QueryPlayerMode(id), 1);
  ASSERT_EQ(ctrl->ReplayFile(id, "/mnt/sd/record/20240301/000000-av.avi"), MIRTEL_OK);
  // Playback and download exclude each other on a device; this is the reverse of the refusal a
  // running download gives to playback.
  EXPECT_EQ(ctrl->DownloadByTime(id, 0, "20240301000000", "20240301000100", "x"), MIRTEL_E_REPLAYING);
  ASSERT_TRUE(sink.WaitForKind("replay", id));
  auto params = sink.Of("media_param", id);
  ASSERT_EQ(params.size(), 1u);
  EXPECT_EQ(params[0].a, MIRTEL_MEDIA_FILE_REPLAY);
  std::string video, audio;
  // Both attribute openings, name, equals sign and quote, are 12 characters long, so adding 12
  // lands on the first character of the Base64 value; it runs to the next quote.
  size_t v = params[0].text.find("VideoParam=\"") + 12, a = params[0].text.find("AudioParam=\"") + 12;
  ASSERT_TRUE(CBase64::Decode(params[0].text.substr(v, params[0].text.find('"', v) - v), video));
  ASSERT_TRUE(CBase64::Decode(params[0].text.substr(a, params[0].text.find('"', a) - a), audio));
  EXPECT_EQ(video.size(), 536u);
  EXPECT_EQ(audio.size(), 276u);
  auto frames = sink.Of("media_data", id);
  // Five is the replay_frames setting of cam1.
  ASSERT_EQ(frames.size(), 5u);
  for (auto& f : frames) {
    // The packets carry the recorder's media kind even though the parameters were announced as a
    // file replay, so a receiver cannot tell the two apart by the packets' kind.
    EXPECT_EQ(f.a, MIRTEL_MEDIA_NVR_REPLAY);
    ASSERT_GT(f.text.size(), 20u);
    EXPECT_EQ(f.text[14], 0);  // video
  }
  SinkEvent end = sink.Of("replay", id).front();
  // A file has no channel, so the end event gives -1; playback from a recorder gives the channel
  // number there instead.
  EXPECT_EQ(end.a, 7);
  EXPECT_EQ(end.b, -1);
}

TEST_F(MirtelEndToEnd, RecorderPlaybackCarriesTheTimeOfDay) {
  long id = Login("nvr1");
  ASSERT_EQ(ctrl->NvrReplayStart(id, 2, "20240301010203"), MIRTEL_OK);
  ASSERT_TRUE(sink.WaitForKind("replay", id));
  EXPECT_EQ(sink.Of("media_param", id).at(0).a, MIRTEL_MEDIA_NVR_REPLAY);
  SinkEvent first = sink.Of("media_data", id).at(0);
  EXPECT_EQ(first.text[14], 2);  // video with the recorder's time stamp
  // The stamp is a double in bytes 8 to 15 of the frame info, copied out because the buffer need
  // not be aligned for it. The start time 01:02:03 is 3600 + 120 + 3 = 3723 seconds, or 3723000
  // milliseconds.
  double stamp;
  std::memcpy(&stamp, first.info.data() + 8, sizeof stamp);
  EXPECT_EQ(stamp, 3723000.0);
  EXPECT_EQ(sink.Of("replay", id).at(0).b, 2);
  ASSERT_EQ(ctrl->NvrReplayControl(id, 2, 7, 0, nullptr), MIRTEL_OK);
  EXPECT_TRUE(sim->Journal().WaitFor("nvr1 replay control ch=2 code=7 value=0 time=", 10000));
}

TEST_F(MirtelEndToEnd, SerialNumberLoginGoesThroughTheRegistry) {
  // Only the serial number is given, with port 0; the address and port come from the registry's
  // answer.
  long id = ctrl->AddDeviceNat("SIM00000001", 0, "admin", findra::GetFactoryLogin().password.c_str());
  EXPECT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_LOGIN_OK));
  EXPECT_EQ(sim->Journal().Count("cam1 login ok"), 1u);
  long unknown = ctrl->AddDeviceNat("NOSUCHSERIAL", 0, "admin", "x");
  // An unknown serial ends in the same status as a device that cannot be reached.
  EXPECT_TRUE(sink.WaitForStatus(unknown, MIRTEL_STATUS_CONNECT_FAILED));
}

TEST_F(MirtelEndToEnd, PasswordsNeverCrossTheWire) {
  // This login uses the factory password and the next one the device's own, so both are looked for
  // in the recorded traffic.
  Login("cam1");
  long id = Add("locked", "s3cret-Pw");
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_LOGIN_OK));
  std::string wire = sim->WireTap();
  // Shows that the tap recorded real frames; on an empty recording the searches below would pass
  // without proving anything.
  ASSERT_NE(wire.find("MRTL"), std::string::npos);
  EXPECT_EQ(wire.find("s3cret-Pw"), std::string::npos);
  EXPECT_EQ(wire.find(findra::GetFactoryLogin().password), std::string::npos);
  for (const std::string& line : sim->Journal().Lines()) EXPECT_EQ(line.find("s3cret-Pw"), std::string::npos);
}

// Polls a progress figure until it reaches `want` (10 s at most).
bool ProgressReaches(const std::function<long()>& progress, long want) {
  for (int i = 0; i < 1000; ++i) {
    // Tests for equality, so want should be a figure that stays, such as 100; a value passed
    // between two polls would be missed.
    if (progress() == want) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(MirtelEndToEnd, ConfigurationUploadReachesTheDevice) {
  long id = Login("cam1");
  std::string dir = kavo::test::MakeTempDir("upload");
  kavo::test::WriteFile(dir + "cfg.xml", std::string(200000, 'c'));
  EXPECT_EQ(ctrl->GetUploadProgress(id), MIRTEL_PROGRESS_NONE);
  // A file that cannot be opened is refused by the call itself, and the device stays free for the
  // upload that follows.
  EXPECT_EQ(ctrl->UploadFile(id, 0, (dir + "missing.xml").c_str()), MIRTEL_E_FILE);
  ASSERT_EQ(ctrl->UploadFile(id, 0, (dir + "cfg.xml").c_str()), MIRTEL_OK);
  EXPECT_TRUE(ProgressReaches([&] { return ctrl->GetUploadProgress(id); }, 100));
  // Progress reaches 100 only with the device's result, so its journal line needs no further wait.
  EXPECT_EQ(sim->Journal().Count("cam1 upload kind=0 name=cfg.xml size=200000 ok"), 1u);
}

TEST_F(MirtelEndToEnd, FirmwareUpgradeEndsWithARestart) {
  long id = Login("cam1");
  std::string path = kavo::test::MakeTempDir("firmware") + "fw.bin";
  kavo::test::WriteFile(path, std::string(70000, '\x5a'));
  ASSERT_EQ(ctrl->UploadFile(id, 1, path.c_str()), MIRTEL_OK);
  ASSERT_TRUE(sink.WaitForKind("aux", id));
  SinkEvent done = sink.Of("aux", id).front();
  // The result of the upgrade comes as a system reply with code 1009, ahead of the restart that
  // cuts the connection.
  EXPECT_EQ(MirtelWordCode(done.a), 1009);
  EXPECT_EQ(MirtelWordResult(done.a), 0);
  EXPECT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_CONNECTION_LOST));
  EXPECT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_LOGIN_OK, 2));
  // The finished figure outlives the lost connection and the new login.
  EXPECT_EQ(ctrl->GetUploadProgress(id), 100);
}

TEST_F(MirtelEndToEnd, ConfigurationDownloadWritesTheFile) {
  long id = Login("cam1");
  std::string dir = kavo::test::MakeTempDir("download");
  ASSERT_EQ(ctrl->DownloadFile(id, 0, "/mnt/nand/config.xml", (dir + "cam1.xml").c_str()), MIRTEL_OK);
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_DOWNLOAD_DONE));
  std::string content = kavo::test::ReadFile(dir + "cam1.xml");
  EXPECT_NE(content.find("<Config Model=\"Kelvar-H5\" Serial=\"SIM00000001\""), std::string::npos);
  EXPECT_EQ(ctrl->GetDownloadProgress(id), 100);
  std::string size = std::to_string(content.size());
  // The last status is DOWNLOAD_DONE, so the one before it is the size report; on completion its
  // start equals the file size.
  EXPECT_EQ(sink.Of("status", id).end()[-2].text,
            "<RESPONSE_PARAM start=\"" + size + "\" filesize=\"" + size + "\" />");

  ASSERT_EQ(ctrl->DownloadFile(id, 0, "/mnt/nand/nothing.xml", (dir + "none.xml").c_str()), MIRTEL_OK);
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_DOWNLOAD_FAILED));
  EXPECT_EQ(ctrl->GetDownloadProgress(id), MIRTEL_PROGRESS_FAILED);
  // A failed download leaves neither the target nor the partial file behind.
  EXPECT_FALSE(std::filesystem::exists(dir + "none.xml"));
  EXPECT_FALSE(std::filesystem::exists(dir + "none.xml.part"));
}

TEST_F(MirtelEndToEnd, DownloadByTimeReportsRisingProgress) {
  long id = Login("nvr1");
  std::string dir = kavo::test::MakeTempDir("bytime");
  ASSERT_EQ(ctrl->DownloadByTime(id, 1, "20240301000000", "20240301020000", (dir + "big.avi").c_str()), MIRTEL_OK);
  ASSERT_TRUE(sink.WaitFor([&](const std::vector<SinkEvent>& events) {
    // Progress events arrive one by one, so the test waits until the newest event is the final
    // 100; the empty check protects back().
    return !events.empty() && events.back().kind == "download" && events.back().a == 100;
  }));
  auto progress = sink.Of("download", id);
  EXPECT_GT(progress.size(), 2u);
  // Strictly greater: a percentage that is reported twice fails as well.
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i].a, progress[i - 1].a);
  EXPECT_EQ(std::filesystem::file_size(dir + "big.avi"), 1024u * 1024u);
  // The completed download no longer blocks playback.
  EXPECT_EQ(ctrl->QueryReplayReady(id), 1);
}

}  // namespace
