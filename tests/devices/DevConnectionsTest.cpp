// The device connections at start: stream sessions for every record, login
// streams for peer-to-peer devices, the device-control logins by kind, the
// ONVIF registration and the cloud state poll; then the whole chain against
// simulated devices, with the state changes reaching a device tree.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "core/WindowMessages.h"
#include "devices/CDevStatusEvents.h"
#include "devices/CDevTree.h"
#include "devices/COnvifMonitor.h"
#include "devices/CStreamSessions.h"
#include "devices/CloudDevState.h"
#include "live/CMirtelEvents.h"
#include "live/ILiveHost.h"
#include "live/LiveControls.h"
#include "live/LiveMessages.h"
#include "sdk/mirtel/FakeMirtelCtrl.h"
#include "sdk/mirtel/MirtelCtrl.h"
#include "sdk/pulvex/FakePulvexCtrl.h"
#include "sys/TextCodec.h"
#include "tests/devices/DevicesTestSupport.h"
#include "tests/live/LiveHostBase.h"
#include "tools/devsim/DevSim.h"

namespace {

using namespace devices_test;

// The camera and the recorder differ only in the "-0" after the recorder's server list. A record
// with a channel number gets no URL of its own. PlatformHost drops the first label, and returns a
// name without a dot whole.
TEST(CloudDevState, LoginUrlsHostsAndReplies) {
  DevInfo cam = MakeDev("cam", "P2P-1", DEV_TYPE_IPC);
  kavo::CopyField(cam.p2pSvr, "127.0.0.1:7000");
  kavo::CopyField(cam.p2pSvrList, "127.0.0.1:7000,127.0.0.2:7000");
  EXPECT_EQ(P2pLoginUrl(cam), "p2p://P2P-1@127.0.0.1:7000/mpeg4cif#127.0.0.1:7000,127.0.0.2:7000\r\nonlylogin=true");
  DevInfo nvr = cam;
  nvr.DevType = DEV_TYPE_NVR;
  EXPECT_EQ(P2pLoginUrl(nvr), "p2p://P2P-1@127.0.0.1:7000/mpeg4cif#127.0.0.1:7000,127.0.0.2:7000-0\r\nonlylogin=true");
  nvr.CurNVRChannel = 1;
  EXPECT_EQ(P2pLoginUrl(nvr), "");
  EXPECT_EQ(PlatformHost("P2P-1.cloud.local"), "cloud.local");
  EXPECT_EQ(PlatformHost("cloud"), "cloud");

  // Records start with Online at 9, so a 9 in the result means the reply left that record alone.
  // The first error code sets the device to -1 and leaves its channels, although the reply also
  // says it is online; error -5 does not stop the rest from being applied. A state string shorter
  // than the count reads as 0 for the missing channels. In the last case the huge count does no
  // harm, and the character x counts as 0.
  struct Case {
    const char* reply;
    int online, ch1, ch2;
  } cases[] = {
      {"<r><ls><devisonline>1</devisonline><devchannelcount>2</devchannelcount>"
       "<devchannelstate>10</devchannelstate></ls></r>",
       1, 1, 0},
      {"<r><err>-8378952</err><ls><devisonline>1</devisonline></ls></r>", -1, 9, 9},
      {"<r><err>-5</err><ls><devisonline>0</devisonline><devchannelcount>2</devchannelcount>"
       "<devchannelstate>1</devchannelstate></ls></r>",
       0, 1, 0},
      {"<r><ls><devchannelcount>99999999</devchannelcount><devchannelstate>x1</devchannelstate></ls></r>", 9, 0, 1},
  };
  for (const Case& c : cases) {
    DevInfoList poll;
    DevInfo n = MakeDev("nvr", "P2P-2", DEV_TYPE_NVR);
    n.Online = 9;
    poll.push_back(n);
    // The channels are copies of the recorder's record, so they carry its 9 as well.
    poll.push_back(MakeChannel(n, 1));
    poll.push_back(MakeChannel(n, 2));
    EXPECT_TRUE(ApplyCloudDevState(c.reply, poll.front(), poll)) << c.reply;
    EXPECT_EQ(poll.front().Online, c.online) << c.reply;
    EXPECT_EQ(std::next(poll.begin())->Online, c.ch1) << c.reply;
    EXPECT_EQ(std::next(poll.begin(), 2)->Online, c.ch2) << c.reply;
  }
  // A reply that cannot be parsed is the case that returns false.
  DevInfoList poll{cam};
  EXPECT_FALSE(ApplyCloudDevState("not xml <", poll.front(), poll));
}

// The main window's part: the device messages go to their handlers.
class MainStandIn : public MessageSink {
 public:
  LRESULT OnMessage(UINT msg, WPARAM w, LPARAM l) override {
    // The base class sees each message first, so Received also lists those that have no handler
    // here, such as WM_DEV_ALARM.
    MessageSink::OnMessage(msg, w, l);
    CDevStatusEvents& ev = CDevStatusEvents::Instance();
    switch (msg) {
      case WM_DEV_STATUS_RESPONSE: return ev.OnDevStatusResponse(static_cast<long>(w), static_cast<long>(l));
      case WM_NVR_CHANNEL_COUNT:
        return ev.OnNvrChannelCount(static_cast<long>(w), MsgPayload<LiveTextMsg>(l)->text.c_str());
      case WM_AUX_RESPONSE_TEXT:
        return ev.OnNvrChannelState(static_cast<long>(w), MsgPayload<LiveTextMsg>(l)->text.c_str());
      default: return 0;
    }
  }
};

class TestLiveHost : public kavo::test::LiveHostBase {
 public:
  explicit TestLiveHost(CMsgTarget* main) : m_main(main) {}
  CMsgTarget* MainWnd() override { return m_main; }

 private:
  CMsgTarget* m_main;
};

// A host whose state refreshes and rebuilds go to a real device tree.
class TreeHost : public RecordingHost {
 public:
  CTreeCtrl tree;
  void RefreshDevStatus() override {
    // The base call still records the refresh, so CallsOf works on this host too.
    RecordingHost::RefreshDevStatus();
    CDevTree::GetInstance()->RefreshDevIcons(&tree);
  }
  void RefreshDevTree() override {
    RecordingHost::RefreshDevTree();
    CDevTree::GetInstance()->InitDevTree(&tree, FALSE);
  }
};

// The code under test keeps its state in globals, so SetUp and TearDown put back the device list,
// the controls, the event sink and the live host around each test.
class DevConnectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDeviceModel();
    UseFakeSessionComponents();
    host.target = &main;
    SetLiveHost(&live);
    // With no delay the cloud poll starts at once, and a test can wait for it with
    // JoinStateThread.
    CDevTree::GetInstance()->m_nPollDelayMs = 0;
  }
  // The order matters. The state thread is joined first because it works on the records that are
  // reset below. The sink is taken off the control before it is deleted, and the sessions are
  // deleted while g_pPulvexCtrl still points at the control that holds their streams. The controls
  // themselves are members or locals of the tests, so only the pointers are cleared.
  void TearDown() override {
    CDevTree::GetInstance()->JoinStateThread();
    if (g_pMirtelCtrl) g_pMirtelCtrl->Unadvise();
    CStreamSessions::Instance().DeleteAll(g_pPulvexCtrl);
    delete g_pMirtelEvents;
    g_pMirtelEvents = nullptr;
    g_pMirtelCtrl = nullptr;
    g_pPulvexCtrl = nullptr;
    SetLiveHost(nullptr);
    std::lock_guard<std::mutex> lock(g_csOnvifDev);
    for (OnvifDevEntry* e : g_vecOnvifDev) delete e;
    g_vecOnvifDev.clear();
    ResetDeviceModel();
    // Messages still queued are delivered now, so they do not turn up in the next test.
    PumpMessages();
  }
  // Returns a reference into the list, which stays valid while more records are added; the tests
  // use it to change a record later and to read the id it was given. The login and port 5000 set
  // here are what the recorded AddDevice calls show.
  DevInfo& Add(DevInfo d) {
    kavo::CopyField(d.LoginName, "admin");
    kavo::CopyField(d.LoginPsw, "pw");
    d.PtzPort = 5000;
    g_lstDevInfo.push_back(d);
    return g_lstDevInfo.back();
  }
  void UseFakes() {
    g_pMirtelCtrl = &mirtel;
    g_pPulvexCtrl = &pulvex;
  }
  // Members are destroyed in reverse order, so main outlives live, which keeps a bare pointer to
  // it.
  MainStandIn main;
  TestLiveHost live{&main};
  TreeHost host;
  ScopedHost scoped{&host};
  FakeMirtelCtrl mirtel;
  kavo::FakePulvexCtrl pulvex;
};

TEST_F(DevConnectionsTest, EachKindOfRecordIsConnectedItsWay) {
  UseFakes();
  // These three values come back in the recorded call SetTimeSync(1,1,5,120), after the login id.
  g_nSyncTimeEnable = 1;
  g_nSyncTimeDiff = 5;
  g_nSyncTimeInterval = 120;
  Add(MakeDev("IPC", "127.0.0.5", DEV_TYPE_IPC));
  DevInfo& nvr = Add(MakeDev("NVR", "127.0.0.9", DEV_TYPE_NVR));
  Add(MakeChannel(nvr, 1));
  // Five stream records of one video server at a single address; they must share one login.
  for (int s = 1; s <= 5; ++s) Add(MakeDev("127.0.0.7-Stream" + std::to_string(s), "127.0.0.7", DEV_TYPE_DVS));
  DevInfo& onvif = Add(MakeDev("ONVIF", "127.0.0.11", DEV_TYPE_IPC));
  onvif.OnvifDev = 1;
  kavo::CopyField(onvif.OnvifSerAddr, "http://127.0.0.11/onvif/device_service");
  DevInfo& nat = Add(MakeDev("NAT", "SERIAL-9", DEV_TYPE_IPC));
  nat.VisitMod = VISIT_STREAM_NAME;
  Add(MakeDev("Decoder", "127.0.0.13", DEV_TYPE_DECODER));

  ASSERT_EQ(CDevTree::GetInstance()->Init(), 0);
  EXPECT_EQ(mirtel.CallsOf("AddDevice"),
            (std::vector<std::string>{"AddDevice(127.0.0.5,5000,admin,pw)", "AddDevice(127.0.0.9,5000,admin,pw)",
                                      "AddDevice(127.0.0.9,5000,admin,pw)", "AddDevice(127.0.0.7,5000,admin,pw)",
                                      "AddDevice(127.0.0.13,5000,admin,pw)"}));
  EXPECT_EQ(mirtel.CallsOf("AddDeviceNat"), std::vector<std::string>{"AddDeviceNat(SERIAL-9,5000,admin,pw)"});
  // Five AddDevice calls and one AddDeviceNat make six logins; without the video server's, five
  // remain.
  EXPECT_EQ(mirtel.CallsOf("SetTimeSync").size(), 5u) << "every login but the video server's";
  EXPECT_EQ(mirtel.CallsOf("SetTimeSync")[0], "SetTimeSync(1,1,5,120)");
  std::vector<int> dvsIds;
  for (const DevInfo& d : g_lstDevInfo) {
    EXPECT_NE(d.pRtspEvent1, nullptr) << Utf8(d.DevName);
    EXPECT_NE(d.pRtspEvent1, d.pRtspEvent2);
    EXPECT_EQ(d.pMirtelCtrl, &mirtel);
    EXPECT_EQ(d.pMirtelEvents, g_pMirtelEvents);
    if (d.DevType == DEV_TYPE_DVS) dvsIds.push_back(d.MirtelId);
  }
  // Ids follow list order: 1 for the camera, 2 for the recorder, 3 for its channel, 4 for the
  // video server. The other four stream records stay at 0.
  EXPECT_EQ(dvsIds, (std::vector<int>{4, 0, 0, 0, 0})) << "one login, kept by the first stream record";
  EXPECT_EQ(onvif.MirtelId, 0);
  EXPECT_EQ(onvif.pRtspEvent1->m_bOnvif, 1);
  EXPECT_EQ(onvif.pRtspEvent2->m_bOnvif, 1);
  {
    std::lock_guard<std::mutex> lock(g_csOnvifDev);
    ASSERT_EQ(g_vecOnvifDev.size(), 1u);
    EXPECT_STREQ(g_vecOnvifDev[0]->addr, onvif.OnvifSerAddr);
  }
  EXPECT_EQ(mirtel.Sink(), g_pMirtelEvents) << "the sink is advised on the control";
  // Each record has two sessions, so the eleven records here make 22.
  EXPECT_EQ(CStreamSessions::Instance().Count(), 2 * g_lstDevInfo.size());
  // The poll reports by a posted message, so the queue is emptied before checking that none came.
  PumpMessages();
  EXPECT_TRUE(main.Received(WM_REFRESH_DEVTREE).empty()) << "no peer-to-peer device: no poll";
}

TEST_F(DevConnectionsTest, PeerToPeerDevicesGetALoginStreamAndTheCloudPoll) {
  UseFakes();
  // The camera is first in the list, so its login stream gets this id.
  pulvex.nextStreamId = 41;
  auto p2p = [](DevInfo d) {
    d.UseP2P = 1;
    kavo::CopyField(d.p2pSvr, "127.0.0.1:7000");
    kavo::CopyField(d.p2pSvrList, "127.0.0.1:7000");
    kavo::CopyField(d.DevDomainName, std::string(d.DevId) + ".127.0.0.1");
    return d;
  };
  DevInfo& cam = Add(p2p(MakeDev("Cam", "P2P-1", DEV_TYPE_IPC)));
  DevInfo& nvr = Add(p2p(MakeDev("NVR", "P2P-2", DEV_TYPE_NVR)));
  for (int c = 1; c <= 4; ++c) Add(p2p(MakeChannel(nvr, c)));
  // Both devices get this same reply. The camera has no channel records, so only its online flag
  // matters there; the recorder's channels 1 to 4 become 1, 0, 1, 0.
  host.cloudReply =
      "<r><ls><devisonline>1</devisonline><devchannelcount>4</devchannelcount>"
      "<devchannelstate>1010</devchannelstate></ls></r>";
  CDevTree::GetInstance()->Init();
  auto adds = pulvex.Calls();
  EXPECT_NE(std::find(adds.begin(), adds.end(),
                      "AddStream p2p://P2P-1@127.0.0.1:7000/mpeg4cif#127.0.0.1:7000\r\nonlylogin=true admin 0"),
            adds.end());
  EXPECT_NE(std::find(adds.begin(), adds.end(),
                      "AddStream p2p://P2P-2@127.0.0.1:7000/mpeg4cif#127.0.0.1:7000-0\r\nonlylogin=true admin 0"),
            adds.end());
  EXPECT_EQ(cam.LoginStreamId, 41);
  EXPECT_TRUE(mirtel.CallsOf("AddDevice").empty()) << "peer-to-peer devices are not logged in";
  // The poll writes Online from its own thread, so the records are read only once it has ended.
  CDevTree::GetInstance()->JoinStateThread();
  EXPECT_EQ(host.CallsOf("CloudGetDevInfo"),
            (std::vector<std::string>{"CloudGetDevInfo(127.0.0.1,80,P2P-1,admin,pw,20480)",
                                      "CloudGetDevInfo(127.0.0.1,80,P2P-2,admin,pw,20480)"}))
      << "channel copies are not asked for";
  std::vector<int> online;
  for (const DevInfo& d : g_lstDevInfo) online.push_back(d.Online);
  // In list order: the camera, the recorder, then its four channels.
  EXPECT_EQ(online, (std::vector<int>{1, 1, 1, 0, 1, 0}));
  PumpMessages();
  // One refresh is posted for the whole poll, not one for each device.
  EXPECT_EQ(main.Received(WM_REFRESH_DEVTREE).size(), 1u);
}

// The stream sessions and the login stream are still made in this mode; what must stay away are
// the device-control logins and the state poll.
TEST_F(DevConnectionsTest, InCloudModeNothingIsLoggedIn) {
  UseFakes();
  g_nLoginType = 1;
  DevInfo& cam = Add(MakeDev("Cam", "P2P-1", DEV_TYPE_IPC));
  cam.nPltDev = 1;
  CDevTree::GetInstance()->Init();
  EXPECT_TRUE(mirtel.Calls().empty());
  EXPECT_NE(cam.pRtspEvent1, nullptr);
  EXPECT_GT(cam.LoginStreamId, 0);
  CDevTree::GetInstance()->JoinStateThread();
  EXPECT_TRUE(host.CallsOf("CloudGetDevInfo").empty());
}

// Simulated devices on loopback: logins, a device switched off and on again,
// the recorder's channel states and an alarm, all through the real device
// control and its sink into the records and a device tree.
TEST_F(DevConnectionsTest, SimulatedDevicesDriveTheTree) {
  DevSimConfig config;
  std::string error;
  // Port 0 lets the system choose, so runs do not collide; ControlPort tells the real port
  // afterwards. The state string turns the odd channels on and the even ones off.
  ASSERT_TRUE(ParseDevSimConfig(
      "[search]\nport = 0\n"
      "[device cam]\nkind = ipc\naddress = 127.0.0.5\nport = 0\nuser = admin\npassword = pw\n"
      "[device nvr]\nkind = nvr\naddress = 127.0.0.9\nport = 0\nuser = admin\npassword = pw\nchannels = 8\n"
      "channel_states = 10101010\n",
      config, &error))
      << error;
  CDevSim sim(config);
  ASSERT_TRUE(sim.Start(&error)) << error;
  LoadDevInfoXml(DevInfoFixture());
  // The fixture's records are pointed at the simulator: same addresses, but its login and the
  // ports it was given.
  for (DevInfo& d : g_lstDevInfo) {
    kavo::CopyField(d.LoginName, "admin");
    kavo::CopyField(d.LoginPsw, "pw");
    if (std::strcmp(d.IPAddr, "127.0.0.5") == 0) d.PtzPort = sim.ControlPort("cam");
    if (std::strcmp(d.IPAddr, "127.0.0.9") == 0) d.PtzPort = sim.ControlPort("nvr");
  }
  // Only the simulated devices: the others would wait for peers that are not there.
  g_lstDevInfo.remove_if([](const DevInfo& d) {
    return std::strcmp(d.IPAddr, "127.0.0.5") != 0 && std::strcmp(d.IPAddr, "127.0.0.9") != 0;
  });
  MirtelOptions fast;
  // A short reconnect time lets the camera return well within the wait below once it is switched
  // on again.
  fast.reconnectMs = 50;
  auto* ctrl = new CMirtelCtrl(fast);
  g_pMirtelCtrl = ctrl;
  // This fake is a local, so its sessions are deleted and the global pointer cleared before the
  // test returns.
  kavo::FakePulvexCtrl pull;
  g_pPulvexCtrl = &pull;
  CDevTree::GetInstance()->Init();
  CDevTree::GetInstance()->InitDevTree(&host.tree, FALSE);

  // Image 3 is a device that is online, image 2 one that is offline.
  auto image = [&](const char* utf8) { return host.tree.GetItemImage(Find(host.tree, utf8)); };
  // Status changes reach the tree through posted messages, so waiting has to pump them on this
  // thread; a plain sleep would never see the icons change. It gives up after 2000 rounds, and the
  // final call decides the result.
  auto waitFor = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) PumpMessages(5);
    return done();
  };
  ASSERT_TRUE(waitFor([&] { return image("大门摄像机") == 3; })) << Dump(host.tree);
  ASSERT_TRUE(waitFor([&] { return image("Channel-3") == 3 && image("Channel-2") == 2; })) << Dump(host.tree);
  EXPECT_EQ(image("Channel-1"), 3);
  EXPECT_EQ(image("Channel-8"), 2);

  sim.SetPowered("cam", false);
  ASSERT_TRUE(waitFor([&] { return image("大门摄像机") == 2; })) << "a device switched off goes offline";
  // Going offline also raises an alarm through the host, besides the change of icon.
  EXPECT_FALSE(host.CallsOf("DispatchAlarm").empty());
  sim.SetPowered("cam", true);
  ASSERT_TRUE(waitFor([&] { return image("大门摄像机") == 3; })) << "and comes back";

  sim.SetChannelState("nvr", 2, true);
  // Channels are numbered from 1 here: channel 2 was off in 10101010 and now turns on.
  ASSERT_TRUE(waitFor([&] { return image("Channel-2") == 3; }));

  const long camId = g_lstDevInfo.front().MirtelId;
  ASSERT_TRUE(sim.RaiseAlarm("cam", 14, 0, "motion"));
  ASSERT_TRUE(waitFor([&] { return !main.Received(WM_DEV_ALARM).empty(); }));
  // The alarm must carry the login id of the camera, the first record, so that it can be traced to
  // its device.
  EXPECT_EQ(main.Received(WM_DEV_ALARM)[0].alarm.src.nMirtelId, camId);
  EXPECT_EQ(main.Received(WM_DEV_ALARM)[0].alarm.info.nAlarmType, 14);

  // The control is silenced and closed while the sink and the sessions still exist, and is deleted
  // last. Clearing the globals keeps TearDown from calling Unadvise on a deleted object.
  ctrl->Unadvise();
  ctrl->Close();
  CStreamSessions::Instance().DeleteAll(&pull);
  g_pPulvexCtrl = nullptr;
  g_pMirtelCtrl = nullptr;
  delete ctrl;
  sim.Stop();
}

}  // namespace
