// What the main window does with device status reports: online states,
// status alarms, relay reports, NVR channel records, channel states and
// talk confirmations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/GlobalLists.h"
#include "devices/CDevStatusEvents.h"
#include "devices/CStreamSessions.h"
#include "live/LiveControls.h"
#include "sdk/mirtel/FakeMirtelCtrl.h"
#include "sys/TextCodec.h"
#include "tests/devices/DevicesTestSupport.h"

namespace {

using namespace devices_test;

const char kMac[] = "00-11-22-33-44-55";

// Each test starts with an emptied device model, fake session components, a recording host and a
// fixed clock. Tests add records, feed reports to the one shared CDevStatusEvents and then compare
// the records with the calls that the host and the fake control noted.
class DevStatusEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDeviceModel();
    UseFakeSessionComponents();
    // The events object is a singleton, so a clock that one test swaps in would stay for the next.
    // Setting it here before each test prevents that.
    events.now = [] {
      std::tm t{};
      // std::tm counts years from 1900 and months from 0, so these fields mean 17 May 2024,
      // 09:08:07, and the month must come out as 5 in the alarm block.
      t.tm_year = 2024 - 1900;
      t.tm_mon = 4;
      t.tm_mday = 17;
      t.tm_hour = 9;
      t.tm_min = 8;
      t.tm_sec = 7;
      return t;
    };
  }
  void TearDown() override {
    CStreamSessions::Instance().DeleteAll(nullptr);
    ResetDeviceModel();
  }
  // The record is taken by value, so the link to the fake control is set on the stored copy only,
  // and the returned reference is to that copy. AddNvr keeps using such a reference while it adds
  // more records, which needs a container that does not move its elements.
  DevInfo& Add(DevInfo d, int mirtelId) {
    d.MirtelId = mirtelId;
    d.pMirtelCtrl = &mirtel;
    g_lstDevInfo.push_back(d);
    return g_lstDevInfo.back();
  }
  // Channel ids follow the recorder's: with the default 20, Channel-1 has 21 and Channel-2 has 22.
  // The result is the front of the list, so it is the recorder only when the list was empty before
  // the call.
  DevInfo& AddNvr(int channels, int mirtelId = 20) {
    DevInfo& nvr = Add(MakeDev("NVR", "127.0.0.9", DEV_TYPE_NVR), mirtelId);
    nvr.NVRChannels = channels;
    for (int c = 1; c <= channels; ++c) Add(MakeChannel(nvr, c), mirtelId + c);
    return g_lstDevInfo.front();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const DevInfo& d : g_lstDevInfo) out.push_back(Utf8(d.DevName));
    return out;
  }
  // The records hold plain pointers to this object. TearDown runs before the members are
  // destroyed, so the model is reset while the fake still exists.
  FakeMirtelCtrl mirtel;
  RecordingHost host;
  // Declared after the host it points to, so it is destroyed first; swapping the two would leave
  // it holding a dead pointer for a moment.
  ScopedHost scoped{&host};
  CDevStatusEvents& events = CDevStatusEvents::Instance();
};

TEST_F(DevStatusEventsTest, CameraLoginWhileOfflineAlarmsReportsAndAsksForTheSystemInfo) {
  DevInfo& cam = Add(MakeDev("Cam", "127.0.0.5", DEV_TYPE_IPC), 7);
  // With the recording flag set before the login, two state reports are expected, ending in 1 and
  // then in 2.
  cam.IsRecording = 1;
  // Reports name a device by the number given to Add, here 7, and not by its device id. Type 4 is
  // the login.
  EXPECT_EQ(events.OnDevStatusResponse(7, 4), 1);
  EXPECT_EQ(cam.Online, 1);
  EXPECT_EQ(host.CallsOf("DispatchAlarm"), std::vector<std::string>{"DispatchAlarm(Cam,2)"});
  EXPECT_EQ(host.CallsOf("ReportDeviceState"),
            (std::vector<std::string>{"ReportDeviceState(00-11-22-33-44-55:127.0.0.5,0,1)",
                                      "ReportDeviceState(00-11-22-33-44-55:127.0.0.5,0,2)"}));
  EXPECT_EQ(host.Count("RefreshDevStatus"), 1);
  EXPECT_EQ(mirtel.CallsOf("SendSystemMsg"),
            std::vector<std::string>{"SendSystemMsg(7,SYSTEM_CONTROL_MESSAGE,1012,0,)"});
  // The block: zero but for the date, the time and the type at byte 36.
  ASSERT_EQ(host.alarms.size(), 1u);
  _DEV_ALARM_INFO expected;
  // memcmp below also compares padding and fields that nobody sets, so the whole block has to be
  // zeroed before the known fields are filled in.
  std::memset(&expected, 0, sizeof expected);
  expected.nYear = 2024, expected.nMonth = 5, expected.nDay = 17;
  expected.nHour = 9, expected.nMinute = 8, expected.nSecond = 7;
  expected.nAlarmType = 2;
  EXPECT_EQ(std::memcmp(&host.alarms[0], &expected, sizeof expected), 0);

  host.Clear();
  events.OnDevStatusResponse(7, 4);
  EXPECT_EQ(host.Count("DispatchAlarm"), 1) << "every login is an alarm entry";
  EXPECT_EQ(host.Count("ReportDeviceState"), 0) << "but no second report";
}

TEST_F(DevStatusEventsTest, OfflineTypesOnACamera) {
  DevInfo& cam = Add(MakeDev("Cam", "127.0.0.5", DEV_TYPE_IPC), 7);
  cam.Online = 1;
  // Type 5 is the offline type that leaves the error state -1, where type 2 below takes an online
  // camera to 0.
  events.OnDevStatusResponse(7, 5);
  EXPECT_EQ(cam.Online, -1);
  EXPECT_EQ(host.CallsOf("DispatchAlarm"), std::vector<std::string>{"DispatchAlarm(Cam,1)"});
  EXPECT_EQ(host.CallsOf("ReportDeviceState"),
            std::vector<std::string>{"ReportDeviceState(00-11-22-33-44-55:127.0.0.5,0,0)"});
  EXPECT_EQ(host.CallsOf("MaintDeleteDevice"), std::vector<std::string>{"MaintDeleteDevice(127.0.0.5)"});

  host.Clear();
  events.OnDevStatusResponse(7, 2);
  EXPECT_EQ(cam.Online, -1) << "a plain offline report keeps the error state";
  EXPECT_EQ(host.Count("DispatchAlarm"), 0) << "only a camera that was online gets the alarm";

  // Another id, a type without a rule, or an invalid date change nothing.
  cam.Online = 1;
  host.Clear();
  events.OnDevStatusResponse(99, 2);
  events.OnDevStatusResponse(7, 12);
  EXPECT_EQ(cam.Online, 1);
  events.now = [] { return std::tm{}; };  // year 1900, day 0
  // The state change does not depend on the clock: the camera still goes to 0, and only the alarm
  // entry is dropped.
  events.OnDevStatusResponse(7, 2);
  EXPECT_EQ(cam.Online, 0);
  EXPECT_EQ(host.Count("DispatchAlarm"), 0) << "no alarm entry without a valid date";
}

TEST_F(DevStatusEventsTest, APlatformDeviceGoesOverToPeerToPeer) {
  DevInfo& cam = Add(MakeDev("Cloud", "127.0.0.6", DEV_TYPE_IPC), 8);
  cam.Online = 1;
  cam.nPltDev = 1;
  // The same type 3 takes a recorder and its channels offline in NvrOfflineTypes. For a platform
  // device it switches the way of access instead and ends the login with id 8.
  events.OnDevStatusResponse(8, 3);
  EXPECT_EQ(cam.Online, 1) << "platform devices are not taken offline by the device control";
  EXPECT_EQ(cam.UseP2P, 1);
  EXPECT_EQ(cam.VisitMod, VISIT_P2P);
  EXPECT_EQ(mirtel.CallsOf("DeleteDevice"), std::vector<std::string>{"DeleteDevice(8)"});
}

TEST_F(DevStatusEventsTest, AVideoServerReportsEachOfItsStreams) {
  for (int s = 1; s <= 5; ++s) {
    // Only the first stream carries the id 30, the others have 0. A report for 30 therefore has to
    // reach them some other way than by that number; what the five share is the device id.
    DevInfo& d = Add(MakeDev("127.0.0.7-Stream" + std::to_string(s), "127.0.0.7", DEV_TYPE_DVS), s == 1 ? 30 : 0);
    d.Online = 1;
  }
  events.OnDevStatusResponse(30, 2);
  EXPECT_EQ(host.Count("DispatchAlarm"), 5);
  std::vector<std::string> expected;
  // The second field is the stream number, 1 to 5, where a single camera is reported with 0.
  for (int s = 1; s <= 5; ++s)
    expected.push_back("ReportDeviceState(00-11-22-33-44-55:127.0.0.7," + std::to_string(s) + ",0)");
  EXPECT_EQ(host.CallsOf("ReportDeviceState"), expected);
  for (const DevInfo& d : g_lstDevInfo) EXPECT_EQ(d.Online, 0);

  host.Clear();
  events.OnDevStatusResponse(30, 4);
  EXPECT_EQ(host.Count("ReportDeviceState"), 5);
  // The login is reported once for each stream, but the system message goes to the device once,
  // not five times.
  EXPECT_EQ(mirtel.CallsOf("SendSystemMsg").size(), 1u);
  for (const DevInfo& d : g_lstDevInfo) EXPECT_EQ(d.Online, 1);
}

TEST_F(DevStatusEventsTest, NvrOfflineTypes) {
  DevInfo& nvr = AddNvr(3);
  for (DevInfo& d : g_lstDevInfo) d.Online = 1;
  // One digit for each channel. Going offline has to empty this text as well as set the channel
  // records to 0.
  kavo::CopyField(nvr.NvrChannelState, "111");
  events.OnDevStatusResponse(20, 3);
  EXPECT_EQ(nvr.NvrChannelState[0], '\0');
  for (const DevInfo& d : g_lstDevInfo) EXPECT_EQ(d.Online, 0) << Utf8(d.DevName);
  EXPECT_EQ(host.Count("ReportDeviceState"), 0) << "an NVR's channels are reported by the channel states";

  events.OnDevStatusResponse(20, 5);
  EXPECT_EQ(nvr.Online, -1);
  // 21 is Channel-1, the first id after the recorder's 20. Its record stays at 0 instead of going
  // to -1, which also shows that the recorder's own error state was not passed on to its channels.
  events.OnDevStatusResponse(21, 5);  // a channel's own id: channel records are not taken
  EXPECT_EQ(std::next(g_lstDevInfo.begin())->Online, 0);
}

TEST_F(DevStatusEventsTest, ChannelCountAddsAfterTheLastChannelAndShrinks) {
  AddNvr(4);
  Add(MakeDev("Other", "127.0.0.8", DEV_TYPE_IPC), 40);
  // A baseline, so that only the logins made by the count report are compared below.
  const int loginsBefore = static_cast<int>(mirtel.CallsOf("AddDevice").size());
  // The recorder has 4 channels and now reports 8, so channels 5 to 8 are made. They must go in
  // behind Channel-4 and not at the end of the list, where "Other" stands.
  events.OnNvrChannelCount(20, "8");
  EXPECT_EQ(Names(), (std::vector<std::string>{"NVR", "Channel-1", "Channel-2", "Channel-3", "Channel-4", "Channel-5",
                                               "Channel-6", "Channel-7", "Channel-8", "Other"}));
  EXPECT_EQ(mirtel.CallsOf("AddDevice").size(), static_cast<size_t>(loginsBefore + 4)) << "one login per new channel";
  EXPECT_EQ(mirtel.CallsOf("SetTimeSync").size(), 4u);
  // "Other" is the last record, so the second from the end is the new Channel-8.
  auto ch8 = std::prev(g_lstDevInfo.end(), 2);
  EXPECT_EQ(ch8->CurNVRChannel, 8);
  EXPECT_EQ(ch8->Online, 0);
  EXPECT_NE(ch8->pRtspEvent1, nullptr) << "the new channel has sessions of its own";
  EXPECT_NE(ch8->pRtspEvent1, std::prev(ch8)->pRtspEvent1);
  EXPECT_EQ(g_lstDevInfo.front().Online, 1);
  EXPECT_EQ(host.Count("RefreshDevTree"), 1);
  EXPECT_EQ(host.Count("NotifyUpdateDeviceList"), 1);
  EXPECT_EQ(host.Count("RefreshDevStatus"), 1) << "the NVR came online";

  mirtel.ClearCalls();
  host.Clear();
  // From 8 down to 2 removes channels 3 to 8, hence the six DeleteDevice calls. "Other" behind
  // them must survive.
  events.OnNvrChannelCount(20, "2");
  EXPECT_EQ(Names(), (std::vector<std::string>{"NVR", "Channel-1", "Channel-2", "Other"}));
  EXPECT_EQ(mirtel.CallsOf("DeleteDevice").size(), 6u) << "the removed channels' logins end";
  EXPECT_EQ(host.Count("NotifyUpdateDeviceList"), 2);
  EXPECT_EQ(host.Count("RefreshDevTree"), 1);

  host.Clear();
  events.OnNvrChannelCount(20, "2");
  EXPECT_EQ(host.Count("RefreshDevTree"), 0) << "the same count changes nothing";
  // The size of 4 is the recorder, its two channels and "Other"; a zero must not be taken as an
  // order to remove the channels.
  events.OnNvrChannelCount(20, "0");
  EXPECT_EQ(g_lstDevInfo.size(), 4u) << "a count below 1 only marks the NVR online";
}

TEST_F(DevStatusEventsTest, AnAnswerWithTheStoredCountSetsTheRecorderOnline) {
  // The stored count is the recorder's: its answer changes no channel, but it
  // is the recorder's word that it is there.
  DevInfo& nvr = AddNvr(4);
  // Both the plain offline state and the error state have to give way to the answer.
  for (int before : {0, -1}) {
    nvr.Online = before;
    host.Clear();
    events.OnNvrChannelCount(20, "4");
    EXPECT_EQ(nvr.Online, 1) << before;
    EXPECT_EQ(host.Count("RefreshDevStatus"), 1) << before;
    EXPECT_EQ(host.Count("RefreshDevTree"), 0) << "no channel changed";
  }
  host.Clear();
  events.OnNvrChannelCount(20, "4");
  EXPECT_EQ(host.Count("RefreshDevStatus"), 0) << "already online: nothing to redraw";
}

TEST_F(DevStatusEventsTest, AChannelCountNoRecorderHasIsRefusedWhole) {
  AddNvr(4);
  const size_t records = g_lstDevInfo.size();
  const size_t logins = mirtel.CallsOf("AddDevice").size();
  // The first text fits an int but is far too large, 129 is one above the accepted 128, and the
  // twenty digits do not fit a 64-bit integer, so the conversion has to cope with overflow too.
  for (const char* text : {"99999999", "129", "99999999999999999999"}) {
    events.OnNvrChannelCount(20, text);
    EXPECT_EQ(g_lstDevInfo.size(), records) << text;
    EXPECT_EQ(g_lstDevInfo.front().NVRChannels, 4) << text;
  }
  EXPECT_EQ(mirtel.CallsOf("AddDevice").size(), logins) << "no login for channels that cannot exist";
  EXPECT_EQ(host.Count("NotifyUpdateDeviceList"), 0) << "DevInfo.xml is not rewritten";
  // The upper bound is inclusive: 128 is taken where 129 was refused.
  events.OnNvrChannelCount(20, "128");
  EXPECT_EQ(g_lstDevInfo.front().NVRChannels, 128) << "the largest recorder still gets its channels";
}

TEST_F(DevStatusEventsTest, ARenamedChannelIsNotMadeAgain) {
  AddNvr(4);
  // The third record after the recorder is Channel-3. Looking for missing channels by the name
  // "Channel-3" would find none and add a second record; only Channel-5 may be new.
  kavo::CopyField(std::next(g_lstDevInfo.begin(), 3)->DevName, Gbk("后门"));
  events.OnNvrChannelCount(20, "5");
  EXPECT_EQ(Names(), (std::vector<std::string>{"NVR", "Channel-1", "Channel-2", "后门", "Channel-4", "Channel-5"}));
}

TEST_F(DevStatusEventsTest, ChannelStatesApplyOnlyChanges) {
  AddNvr(3);
  // Digits go to channels by position: "1" sets Channel-1 online, "0" leaves Channel-2 offline,
  // and Channel-3 has no digit and keeps its 0. The leading 1 in the expected list is the recorder
  // itself. Only Channel-1 changed, so there is one report.
  events.OnNvrChannelState(20, "10");
  std::vector<int> online;
  for (const DevInfo& d : g_lstDevInfo) online.push_back(d.Online);
  EXPECT_EQ(online, (std::vector<int>{1, 1, 0, 0}));
  EXPECT_EQ(host.CallsOf("ReportDeviceState"),
            std::vector<std::string>{"ReportDeviceState(00-11-22-33-44-55:127.0.0.9,1,1)"});
  EXPECT_EQ(host.Count("RefreshDevStatus"), 1);
  host.Clear();
  events.OnNvrChannelState(20, "10");
  EXPECT_EQ(host.Calls().size(), 0u) << "the same text changes nothing";
  EXPECT_EQ(events.OnNvrChannelState(20, nullptr), 1);

  // A platform recorder's states come with its login stream id.
  g_lstDevInfo.front().nPltDev = 1;
  g_lstDevInfo.front().LoginStreamId = 77;
  // With 77 as the id, "011" turns Channel-1 off and Channel-3 on, which proves that the recorder
  // was found by LoginStreamId and not by its 20.
  events.OnNvrChannelState(77, "011");
  EXPECT_EQ(std::next(g_lstDevInfo.begin())->Online, 0);
  EXPECT_EQ(std::next(g_lstDevInfo.begin(), 3)->Online, 1);
}

TEST_F(DevStatusEventsTest, ConnectCodesOfTheStreamSessions) {
  DevInfo& nvr = AddNvr(2);
  for (DevInfo& d : g_lstDevInfo) d.Online = 1;
  kavo::CopyField(nvr.NvrChannelState, "11");
  // Stream sessions name the device by its id text. Code 6 is a lost connection and takes the
  // recorder and its channels down together.
  events.OnDevConnectStatus("127.0.0.9", 6);
  for (const DevInfo& d : g_lstDevInfo) EXPECT_EQ(d.Online, 0);
  EXPECT_EQ(nvr.NvrChannelState[0], '\0');
  EXPECT_EQ(host.Count("RefreshDevStatus"), 1);
  // The host is not cleared in between, so a count that is still 1 means the repeated code caused
  // no redraw.
  events.OnDevConnectStatus("127.0.0.9", 6);
  EXPECT_EQ(host.Count("RefreshDevStatus"), 1);
  events.OnDevConnectStatus("127.0.0.9", 5);
  EXPECT_EQ(nvr.Online, 1);
  // Code 64, an unknown id and a null id must each leave the recorder online as code 5 has set it.
  events.OnDevConnectStatus("127.0.0.9", 64);
  events.OnDevConnectStatus("unknown", 6);
  events.OnDevConnectStatus(nullptr, 6);
  EXPECT_EQ(nvr.Online, 1);
  // A refused login takes the device offline as well.
  events.OnDevConnectStatus("127.0.0.9", 65);
  EXPECT_EQ(nvr.Online, 0);
}

// A camera whose device control logs in is online while its control is: a
// stream that fails (a dead video port) or comes up says nothing of it. A
// camera that only its stream reaches, an ONVIF camera and a cloud camera
// still go on- and offline with their streams.
TEST_F(DevStatusEventsTest, TheStreamSaysWhetherACameraIsOnlineOnlyWhereNoDeviceControlDoes) {
  // The port alone does not settle it: the cloud row has the same 8091 as the device control row,
  // and the ONVIF row has a port as well, yet both follow their stream.
  struct Case {
    const char* what;
    int ptzPort, onvif, platform;
    bool followsStream;
  } cases[] = {
      {"device control", 8091, 0, 0, false},
      {"stream only", 0, 0, 0, true},
      {"ONVIF", 80, 1, 0, true},
      {"cloud", 8091, 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row uses the same device id, so the camera of the row before has to go or the report
    // could reach it instead.
    g_lstDevInfo.clear();
    DevInfo& cam = Add(MakeDev("Cam", "127.0.0.5", DEV_TYPE_IPC), 7);
    cam.PtzPort = c.ptzPort;
    cam.OnvifDev = c.onvif;
    cam.nPltDev = c.platform;
    cam.Online = 1;
    events.OnDevConnectStatus("127.0.0.5", 6);
    EXPECT_EQ(cam.Online, c.followsStream ? 0 : 1) << "the stream is lost";
    // Online is set by hand before each report so that both directions are tested apart: a camera
    // with device control keeps 1 when the stream is lost and keeps 0 when it comes up.
    cam.Online = 0;
    events.OnDevConnectStatus("127.0.0.5", 5);
    EXPECT_EQ(cam.Online, c.followsStream ? 1 : 0) << "the stream came up";
  }
}

TEST_F(DevStatusEventsTest, TalkStartedGoesToTheWindowThatAsked) {
  // mainResult is what manager window 0 answers. A 0 means that it took the talk, and -1 passes
  // the talk on to window 1. When both other windows asked, the map video window wins.
  struct Case {
    bool mapAsked, linkAsked;
    int mainResult;
    const char* expected;
    int speakTarget;
  } cases[] = {
      {true, true, -1, "SetTalkWindowStatus(2,Cam,1)", 2},
      {false, true, -1, "SetTalkWindowStatus(1,Cam,1)", 1},
      {false, false, 0, "SetMgrSpeakStatus(0,Cam,1)", 2},
      {false, false, -1, "SetMgrSpeakStatus(1,Cam,1)", 2},
  };
  DevInfo& cam = Add(MakeDev("Cam", "127.0.0.5", DEV_TYPE_IPC), 7);
  // The sessions must exist before the loop, which reads and writes pRtspEvent1.
  CStreamSessions::Instance().CreateFor(cam, nullptr);
  cam.StreamId1 = 3;
  host.mgrCount = 3;
  // Window 1 accepts in each row, so window 2 of the three must not be asked at all.
  host.results["SetMgrSpeakStatus1"] = 0;
  for (const Case& c : cases) {
    host.Clear();
    // Reset for each row, because the alarm linkage row leaves a 1 here that would otherwise carry
    // over to the next ones.
    cam.pRtspEvent1->m_nSpeakTarget = 2;
    host.talkRequested[IDevicesHost::kTalkMapVideo] = c.mapAsked;
    host.talkRequested[IDevicesHost::kTalkAlarmLink] = c.linkAsked;
    host.results["SetMgrSpeakStatus0"] = c.mainResult;
    events.OnDevStatusResponse(7, 6);
    const auto calls = host.Calls();
    EXPECT_EQ(calls.back(), c.expected);
    EXPECT_EQ(host.Count("SetMgrSpeakStatus") > 0, !c.mapAsked && !c.linkAsked);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetMgrSpeakStatus(2,Cam,1)"), 0) << "stops at the first";
    EXPECT_EQ(cam.pRtspEvent1->m_nSpeakTarget, c.speakTarget);
  }
}

TEST_F(DevStatusEventsTest, BroadcastTalkAndTalkFailures) {
  DevInfo& nvr = AddNvr(1);
  CStreamSessions::Instance().CreateFor(nvr, nullptr);
  // A 1 is a broadcast waiting for its confirmation. Type 6 moves it to 2 and sets the speak flag
  // on both sessions, and type 7 takes it back to 0, in both cases without telling a window.
  nvr.AudioTalkState = 1;
  events.OnDevStatusResponse(20, 6);
  EXPECT_EQ(nvr.AudioTalkState, 2);
  EXPECT_EQ(nvr.pRtspEvent1->m_nSpeakFlag, 1);
  EXPECT_EQ(nvr.pRtspEvent2->m_nSpeakFlag, 1);
  EXPECT_EQ(host.Calls().size(), 0u) << "no window is told";

  events.OnDevStatusResponse(20, 7);
  EXPECT_EQ(nvr.AudioTalkState, 0);
  EXPECT_EQ(nvr.pRtspEvent1->m_nSpeakFlag, 0);
  EXPECT_EQ(host.Count("ShowMgrMessage") + host.Count("ShowTalkWindowMessage"), 0);

  // A talk that a window asked for: its own box shows "Talk failed!".
  host.talkRequested[IDevicesHost::kTalkAlarmLink] = true;
  host.talkRequested[IDevicesHost::kTalkMapVideo] = true;
  // The broadcast state is 0 by now, so the same type 7 counts as a window's failed talk. On
  // success the map video window came first; here it is alarm linkage.
  events.OnDevStatusResponse(20, 7);
  EXPECT_EQ(host.CallsOf("SetTalkWindowStatus"), std::vector<std::string>{"SetTalkWindowStatus(1,127.0.0.9-NVR,0)"})
      << "alarm linkage first on failure";
  EXPECT_EQ(host.CallsOf("ShowTalkWindowMessage").size(), 1u);

  host.Clear();
  host.talkRequested.clear();
  host.mgrCount = 2;
  // Neither talk window asked any more, so the managers are tried. Only window 1 is given a 0 to
  // answer with, and the message appears there.
  host.results["SetMgrSpeakStatus1"] = 0;
  events.OnDevStatusResponse(21, 7);  // a channel's talk is taken for types 6 to 9
  EXPECT_EQ(host.CallsOf("ShowMgrMessage"), std::vector<std::string>{"ShowMgrMessage(1,对讲失败！)"});
}

}  // namespace
