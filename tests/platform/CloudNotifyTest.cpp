// Device notifications of the alarm server: the record an added device
// gets, the changed-address text, and the whole road through the main
// window against the simulated alarm server and cloud platform.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/CLumoraDlg.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "devices/CSettingDevInfoDlg.h"
#include "platform/CloudNotify.h"
#include "sdk/cloud/CloudAccount.h"
#include "sdk/cloud/CloudSettings.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tools/alarmsim/AlarmSim.h"
#include "tools/cloudsim/CloudSim.h"

using namespace platform_test;

namespace {

// Checks the record built from a cloud device item and the parsing of a changed-address text on
// their own, then drives the main window with notifications. The window tests share a fixture that
// starts both simulators, points the cloud settings at their ports and fills the globals before
// the dialog is opened. A notification travels from the alarm simulator to the dialog's UDP client
// and ends as a change in g_lstDevInfo, which the tests poll. The clock is a fake one, so timeouts
// pass only when a test moves g_now.
const char kDigest[] = "21232F297A57A5A743894A0E4A801FC3";

// The two P2P servers differ on purpose, so a test can tell which one was copied. replyIp and
// regInfo stay unset here, and the case for a device on the client's own network fills them in.
CloudDevItem Item(int type, int ptzPort) {
  CloudDevItem item;
  item.devId = "2002";
  item.devSn = "SN2002";
  item.devIp = "198.51.100.7";
  item.devType = type;
  item.ptzPort = ptzPort;
  item.videoPort = 554;
  item.loginUser = "admin";
  item.loginPass = "secret";
  item.rootP2pServer = "p2p.root:7000";
  item.p2pServer = "p2p.own:7000";
  item.relayList = "relay:7001";
  return item;
}

TEST(CloudNotify, AddedDeviceRecordByTypeAndPort) {
  // The type decides DevType and the RTP mode, while a control port of 0 changes only how the
  // device is reached. Type 200 with port 8000 gives VISIT_VEK and RTP 2; with port 0 it becomes
  // VISIT_P2P with UseP2P 1, but RTP stays 2.
  struct Row {
    int type, ptzPort, devType, visitMod, rtp, useP2P;
  } rows[] = {
      {100, 8000, DEV_TYPE_IPC, VISIT_RTSP, 1, 0}, {200, 8000, DEV_TYPE_NVR, VISIT_VEK, 2, 0},
      {400, 8000, DEV_TYPE_NVR, VISIT_VEK, 2, 0},  {300, 8000, DEV_TYPE_DVS, VISIT_RTSP, 1, 0},
      {201, 8000, DEV_TYPE_DVS, VISIT_RTSP, 1, 0},  // this handler does not know the family
      {100, 0, DEV_TYPE_IPC, VISIT_P2P, 1, 1},     {200, 0, DEV_TYPE_NVR, VISIT_P2P, 2, 1},
  };
  for (const Row& r : rows) {
    DevInfo dev;
    ASSERT_TRUE(NotifiedDevRecord(Item(r.type, r.ptzPort), "", dev));
    SCOPED_TRACE(testing::Message() << "type " << r.type << " port " << r.ptzPort);
    EXPECT_EQ(dev.DevType, r.devType);
    EXPECT_EQ(dev.VisitMod, r.visitMod);
    EXPECT_EQ(dev.RtpOverRtsp, r.rtp);
    EXPECT_EQ(dev.UseP2P, r.useP2P);
    EXPECT_EQ(dev.nPltDev, 1);
    EXPECT_STREQ(dev.Resolution, "cif");
    EXPECT_STREQ(dev.DefRes, "cif");
    EXPECT_STREQ(dev.GroupName, "Default");
    EXPECT_STREQ(dev.p2pSvr, r.useP2P ? "p2p.root:7000" : "") << "the reply's own server, not the device's";
    EXPECT_STREQ(dev.LoginPsw, "secret");
  }
  DevInfo dev;
  CloudDevItem noAddress = Item(100, 80);
  // With a nonzero control port and no address the conversion returns false, so a caller must
  // check the result before using the record.
  noAddress.devIp.clear();
  EXPECT_FALSE(NotifiedDevRecord(noAddress, "", dev));
  ASSERT_TRUE(NotifiedDevRecord(Item(100, 80), "V1", dev));
  EXPECT_STREQ(dev.LoginPsw, "5EF50BDFAEBA5BE9DABDC9804099A663") << "MD5(secret) with a vendor number";

  CloudDevItem local = Item(100, 80);
  // An equal reply address and device address mark both ends as sharing one public address. The
  // registered address and ports then replace the public ones: control port 80 becomes 5000 and
  // video port 554 becomes 5554.
  local.replyIp = local.devIp;
  local.regInfo.present = true;
  local.regInfo.ip = "192.0.2.5";
  local.regInfo.ptz = 5000;
  local.regInfo.video = 5554;
  local.regInfo.web = 8080;
  ASSERT_TRUE(NotifiedDevRecord(local, "", dev));
  EXPECT_STREQ(dev.IPAddr, "192.0.2.5") << "behind the client's own public address";
  EXPECT_EQ(dev.PtzPort, 5000);
  EXPECT_EQ(dev.VideoPort, 5554);
  EXPECT_EQ(dev.WebPort, 8080);
}

TEST(CloudNotify, ChangedTextNeedsFiveLinesAndNumericPorts) {
  // Only non-empty lines count: the second row has leading, doubled and trailing breaks and still
  // makes five. The third row shows that a doubled colon is taken as one separator. Port 99999
  // fails because it is above 65535.
  struct Row {
    const char* text;
    bool ok;
    const char* ip = "";
    int ptz = 0, video = 0;
  } rows[] = {
      {"ip:10.1.1.9\r\nptz:8001\r\nweb:80\r\nvideo:554\r\nsn:X", true, "10.1.1.9", 8001, 554},
      {"\r\nip:10.1.1.9\r\n\r\nptz:8001\r\nweb:80\r\nvideo:554\r\nsn:X\r\n", true, "10.1.1.9", 8001, 554},
      {"ip::10.1.1.9\r\nptz:8001\r\nweb:80\r\nvideo:554\r\nsn:X", true, "10.1.1.9", 8001, 554},
      {"ip:10.1.1.9\r\nptz:8001\r\nweb:80\r\nvideo:554", false},                  // four lines
      {"ip:10.1.1.9\r\nptz:8001\r\nweb:80\r\nvideo:554\r\nsn:X\r\nmore", false},  // six
      {"ip:10.1.1.9\r\nptz:80x1\r\nweb:80\r\nvideo:554\r\nsn:X", false},          // a port that is no number
      {"ip:10.1.1.9\r\nptz:99999\r\nweb:80\r\nvideo:554\r\nsn:X", false},
      {"ip\r\nptz:8001\r\nweb:80\r\nvideo:554\r\nsn:X", false},  // no address
      {"", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    ChangedAddress a;
    ASSERT_EQ(ParseChangedText(r.text, a), r.ok);
    // A rejected text promises nothing about the address fields, so they are compared for accepted
    // rows only.
    if (!r.ok) continue;
    EXPECT_EQ(a.ip, r.ip);
    EXPECT_EQ(a.ptzPort, r.ptz);
    EXPECT_EQ(a.videoPort, r.video);
  }
}

// ---- through the main window ----------------------------------------------

const DevInfo* Find(const char* id) {
  for (const DevInfo& d : g_lstDevInfo)
    if (std::strcmp(d.DevId, id) == 0) return &d;
  return nullptr;
}

// Counts every match because Find stops at the first one and would hide a duplicate record.
int CountId(const char* id) {
  int n = 0;
  for (const DevInfo& d : g_lstDevInfo) n += std::strcmp(d.DevId, id) == 0;
  return n;
}

class NotifyThroughMainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tick source is installed before the dialog exists, so the UDP client it creates starts
    // on the fake clock at 5000.
    g_now = 5000;
    CUdpLogin::SetDefaultTickSource(FakeTick);
    CloudSimConfig cloudConfig;
    cloudConfig.publicIp = "203.0.113.10";
    CloudSimAccount account;
    account.user = "ops";
    account.digest = kDigest;
    account.devicesXml =
        "<ls><DevID>2002</DevID><devsn>SN2002</devsn><devname>Yard</devname><devtype>100</devtype>"
        "<devip>198.51.100.7</devip><devptzport>0</devptzport><devvideoport>554</devvideoport></ls>";
    cloudConfig.accounts.push_back(account);
    cloud = std::make_unique<CCloudSim>(cloudConfig);
    std::string error;
    // Port 0 lets each simulator choose a free port. The real numbers are known only after Start,
    // which is why the settings are filled in below and not earlier.
    ASSERT_TRUE(cloud->Start(0, &error)) << error;
    ASSERT_TRUE(alarms.Start(0, &error)) << error;

    CloudSettings s;
    s.port = cloud->Port();
    s.alarmHost = "127.0.0.1";
    s.alarmPort = alarms.Port();
    s.timeoutMs = 2000;
    SetCloudSettings(s);
    std::strcpy(g_szLoginSvrAddr, "127.0.0.1");
    std::strcpy(g_szCurUserName, "ops");
    std::strcpy(g_szCurUserPwd, kDigest);

    app_test::PrepareMainWindow();
    g_nLoginType = 1;
    // Gate is the device the online, offline, change and remove steps work on. It must be in the
    // list before the first notification, since those predicates use Find("1001") without a null
    // check.
    DevInfo gate = MakeZeroDevInfo();
    std::strcpy(gate.DevId, "1001");
    std::strcpy(gate.DevName, "Gate");
    std::strcpy(gate.IPAddr, "198.51.100.1");
    gate.nPltDev = 1;
    g_lstDevInfo.push_back(gate);
    dlg = std::make_unique<CLumoraDlg>();
    dlg->OnInitDialog();
    // The page is handed to the configuration manager; the fixture keeps a plain pointer and does
    // not delete it.
    devPage = new CSettingDevInfoDlg(dlg->m_pCfgManagerDlg);
    dlg->m_pCfgManagerDlg->m_pSettingDevInfoDlg = devPage;
    // Firing the timer by hand starts the UDP login at once. Waiting for LoggedIn matters because
    // the tests send notifications straight away and need a client that is already known to the
    // alarm simulator.
    dlg->FireTimer(ID_TIMER_UDP_LOGIN);
    ASSERT_TRUE(WaitFor([&] { return dlg->m_pUdpLogin && dlg->m_pUdpLogin->LoggedIn(); }));
  }
  void TearDown() override {
    // The window is closed first, while the lists, the tick source and the alarm simulator it uses
    // still exist.
    app_test::CloseMainWindow(dlg);
    {
      // The configuration manager made the default strategy for the cloud's devices.
      std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
      // The list holds raw pointers, so each scheme is deleted before the list is cleared, or the
      // next test would find dangling entries.
      for (RecSchemeInfo* scheme : g_lstRecSchemeInfo) delete scheme;
      g_lstRecSchemeInfo.clear();
    }
    g_nLoginType = 0;
    CUdpLogin::SetDefaultTickSource(nullptr);
    SetCloudSettings(CloudSettings{});
    alarms.Stop();
  }
  // Returns false both when the datagram cannot be sent and when the expected effect does not show
  // within 5 seconds. The predicate is not tried at all after a failed send.
  bool Notify(uint64_t id, int type, const std::string& text, const std::function<bool()>& done) {
    return alarms.SendNotify(id, type, text) && WaitFor(done, 5000);
  }

  std::unique_ptr<CCloudSim> cloud;
  CAlarmSim alarms;
  std::unique_ptr<CLumoraDlg> dlg;
  CSettingDevInfoDlg* devPage = nullptr;
};

// The steps build on each other: device 2002 added here is the one that must survive the later
// repeat and the removal of an unknown id.
TEST_F(NotifyThroughMainWindow, NotificationsAddChangeFlipAndRemoveDevices) {
  ASSERT_TRUE(Notify(1001, NOTIFY_DEV_ONLINE, "", [] { return Find("1001")->Online == 1; }));
  ASSERT_TRUE(Notify(1001, NOTIFY_DEV_OFFLINE, "", [] { return Find("1001")->Online == 0; }));

  ASSERT_TRUE(Notify(2002, NOTIFY_DEV_ADDED, "", [] { return Find("2002") != nullptr; }));
  const DevInfo* yard = Find("2002");
  EXPECT_STREQ(yard->DevName, "Yard");
  EXPECT_EQ(yard->VisitMod, VISIT_P2P) << "a control port of 0 is a device reached by P2P";
  EXPECT_STREQ(yard->p2pSvr, "127.0.0.1:7000");
  EXPECT_TRUE(yard->pRtspEvent1 && yard->pRtspEvent2) << "the record gets its two stream sessions";
  // The same serial again adds nothing.
  ASSERT_TRUE(Notify(2002, NOTIFY_DEV_ADDED2, "", [&] { return cloud->CountRequests("/client/login.php") == 2; }));
  // The predicate is never true, so this is a plain 200 ms pause that gives a wrong second record
  // time to appear before the count.
  WaitFor([] { return false; }, 200);
  EXPECT_EQ(CountId("2002"), 1);

  // A malformed change leaves the device as it was; a good one moves it.
  ASSERT_TRUE(alarms.SendNotify(1001, NOTIFY_DEV_CHANGED, "ip:10.0.0.9\r\nptz:8001\r\nweb:80\r\nvideo:554"));
  WaitFor([] { return false; }, 300);
  ASSERT_NE(Find("1001"), nullptr);
  EXPECT_STREQ(Find("1001")->IPAddr, "198.51.100.1");
  // The predicate tests the pointer first, so it also holds if the record is taken out and put
  // back during the change. The count below then shows that a single record is left.
  ASSERT_TRUE(Notify(1001, NOTIFY_DEV_CHANGED, "ip:10.0.0.9\r\nptz:8001\r\nweb:80\r\nvideo:5554\r\nsn:X",
                     [] { return Find("1001") && std::strcmp(Find("1001")->IPAddr, "10.0.0.9") == 0; }));
  EXPECT_EQ(Find("1001")->PtzPort, 8001);
  EXPECT_EQ(Find("1001")->VideoPort, 5554);
  EXPECT_EQ(CountId("1001"), 1);

  ASSERT_TRUE(Notify(1001, NOTIFY_DEV_REMOVED, "", [] { return Find("1001") == nullptr; }));
  // There is no effect to wait for, so the predicate is true at once and the pause below leaves
  // time for the message to be handled.
  ASSERT_TRUE(Notify(99, NOTIFY_DEV_REMOVED, "", [] { return true; }));
  WaitFor([] { return false; }, 200);
  EXPECT_EQ(CountId("2002"), 1) << "removing an unknown id changes nothing";
}

TEST_F(NotifyThroughMainWindow, ALostServerIsLoggedIntoAgain) {
  // The second simulator must take over the same port, because the cloud settings still point
  // there.
  const int port = alarms.Port();
  // The serial identifies one client object. A different serial at the end proves that a new
  // client logged in and the old one did not just recover.
  const unsigned first = dlg->m_pUdpLogin->Serial();
  alarms.Stop();
  std::string error;
  // This server is a local and is destroyed before TearDown closes the window, so the client's
  // thread has to be stopped inside the test.
  CAlarmSim restarted;
  ASSERT_TRUE(restarted.Start(port, &error)) << error;
  g_now += 22001;  // no keep-alive answer for 22 s
  ASSERT_TRUE(WaitFor([&] { return restarted.Count(5) == 1; }, 5000));
  ASSERT_TRUE(WaitFor([&] { return dlg->m_pUdpLogin && dlg->m_pUdpLogin->LoggedIn(); }));
  EXPECT_NE(dlg->m_pUdpLogin->Serial(), first);
  dlg->m_pUdpLogin->StopThread();  // before the server object goes
}

TEST_F(NotifyThroughMainWindow, AFailingClientIsRetriedAfterAPauseAndARefusalStopsIt) {
  // A late state of a client that was replaced changes nothing.
  const unsigned serial = dlg->m_pUdpLogin->Serial();
  dlg->OnMessage(WM_UDPLOGIN_STATE, UDPLOGIN_RESOLVE, serial + 1000);
  EXPECT_EQ(dlg->m_pUdpLogin->Serial(), serial);

  // With the current serial the same state takes effect: the client is dropped and the timer is
  // set to 5 seconds for the next try.
  dlg->OnMessage(WM_UDPLOGIN_STATE, UDPLOGIN_RESOLVE, serial);
  EXPECT_EQ(dlg->m_pUdpLogin, nullptr);
  EXPECT_EQ(dlg->TimerPeriod(ID_TIMER_UDP_LOGIN), 5000u) << "no tight restart loop";
  dlg->FireTimer(ID_TIMER_UDP_LOGIN);
  ASSERT_NE(dlg->m_pUdpLogin, nullptr);

  // The serial is read again because the timer made a new client; the earlier value would be
  // ignored as a late state.
  dlg->OnMessage(WM_UDPLOGIN_STATE, UDPLOGIN_REFUSED, dlg->m_pUdpLogin->Serial());
  EXPECT_EQ(dlg->m_pUdpLogin, nullptr);
  EXPECT_FALSE(dlg->IsTimerActive(ID_TIMER_UDP_LOGIN)) << "a refused login is not retried";
}

}  // namespace
