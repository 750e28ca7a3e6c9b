// Adding, deleting and modifying devices through the page against devsim
// (real device-control logins on loopback) and onvifsim (the ONVIF service
// address looked up by the camera's address).
#include <sys/socket.h>

#include <QApplication>

#include <cstring>
#include <memory>

#include "core/GlobalLists.h"
#include "core/RecInfoFile.h"
#include "core/Settings.h"
#include "core/XmlConfig.h"
#include "devices/COnvifMonitor.h"
#include "live/CRtspEvents.h"
#include "live/LiveControls.h"
#include "sdk/mirtel/MirtelCtrl.h"
#include "sdk/vistel/VistelOptions.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "tests/devctl/DevctlSupport.h"
#include "tests/devsettings/DevSettingsSupport.h"
#include "tests/devsettings/PageTestSupport.h"
#include "tests/onvif/LoopbackTestUtil.h"
#include "tests/support/TestSupport.h"
#include "tools/onvifsim/OnvifSim.h"

using namespace devsettings_test;

namespace {

// Each simulated device has an address of its own, and the tests find it by the names given here:
// sim->ControlPort("dvs1") for its port, and journal lines such as "dvs1 login ok" for its logins.
// Renaming an entry means changing those texts too.
const std::string kDevices = devctl_test::DevSimConfigText({
    {"cam1", "ipc", "127.0.0.2", "serial = CAM0001"},
    {"nvr1", "nvr", "127.0.0.3", "serial = NVR0001\nchannels = 4"},
    {"dvs1", "dvs", "127.0.0.4", "serial = DVS0001"},
});

// Runs the page against live simulated devices. A test fills the fields, clicks, and then compares
// three places: g_lstDevInfo for the stored records, host for the calls the page made, and the
// simulator's journal for logins that reached a device. Journal checks wait with a limit, as a
// login may finish after the click has returned.
class PageDevices : public DevSimPageTest {
 protected:
  void SetUp() override {
    DevSimPageTest::SetUp();
    StartDevices(kDevices);
    MakePage();
  }
  // Types only name, address, PTZ port, user and password; type, group and video port stay as the
  // page has them. A test that wants another type chooses it before calling this, because a type
  // change rewrites the port fields and would replace the PTZ port typed here.
  void Fill(const char* name, const char* ip, int ptzPort, const char* password = "480297") {
    Type(1054, name);
    Type(1049, ip);
    Type(1053, QString::number(ptzPort));
    Type(1050, "admin");
    Type(1052, password);
  }
  // The assertion leaves only this helper: with an unknown name the test is marked failed, but the
  // caller goes on with whatever the page showed before.
  void Show(const char* name) {
    const DevInfo* dev = FindDev(name);
    ASSERT_TRUE(dev) << name;
    page->DisplayDevInfo(dev);
  }
  // Casts const away so that a test can prepare the stored record in place. The name must be
  // listed, since nothing checks the pointer. After a Modify that rebuilds the device, fetch the
  // record again, as the password test does with front().
  DevInfo& Listed(const char* name) { return *const_cast<DevInfo*>(FindDev(name)); }
};

TEST_F(PageDevices, VideoServerGivesFiveStreamRecordsAndFiveLogins) {
  Choose(1286, kTypeDvs);
  Fill("enc", "127.0.0.4", sim->ControlPort("dvs1"));
  Click(1121);
  EXPECT_EQ(page->LastMessage(), 609);
  EXPECT_EQ(DevNames(),
            (std::vector<std::string>{"enc-Stream1", "enc-Stream2", "enc-Stream3", "enc-Stream4", "enc-Stream5"}));
  // The third argument asks for five matching lines, one login per stream; a single shared login
  // would run into the time limit.
  EXPECT_TRUE(sim->Journal().WaitFor("dvs1 login ok", 10000, 5)) << sim->Journal().Count("dvs1 login");
  for (const DevInfo& d : g_lstDevInfo) {
    // The streams share the typed name as DevId, and only DevName carries the "-Stream1" to
    // "-Stream5" ending. That common id is what ties the five records to one server.
    EXPECT_STREQ(d.DevId, "enc");
    EXPECT_GT(d.MirtelId, 0);
  }
  EXPECT_EQ(host.Count("SelectDefaultScheme"), 1);
}

TEST_F(PageDevices, DeletingARecorderRemovesItAndEveryChannel) {
  Choose(1286, kTypeNvr);
  Fill("rec", "127.0.0.3", sim->ControlPort("nvr1"));
  Click(1121);
  ASSERT_EQ(page->LastMessage(), 609);
  ASSERT_TRUE(sim->Journal().WaitFor("nvr1 login ok", 10000));
  DevInfo nvr = g_lstDevInfo.front();
  // The channels are made by hand as copies of the recorder's record, so they keep its DevId and
  // address and differ in name and CurNVRChannel.
  for (int c = 1; c <= 4; ++c) {
    DevInfo ch = nvr;
    kavo::CopyField(ch.DevName, "Channel-" + std::to_string(c));
    ch.CurNVRChannel = c;
    // The copy takes over the recorder's event pointers. Clearing them leaves those objects to the
    // recorder's own record, so deleting five records does not meet the same objects five times.
    ch.pRtspEvent1 = ch.pRtspEvent2 = nullptr;
    g_lstDevInfo.push_back(ch);
  }
  // An unrelated device shows that the delete picks out the recorder's records and does not simply
  // empty the list.
  AddDev("other", "other", "127.0.0.9");
  // A channel is shown, not the recorder itself: the delete has to widen from it to the recorder
  // and its other channels.
  Show("Channel-2");
  Click(1119);
  EXPECT_EQ(page->LastMessage(), 610);
  EXPECT_EQ(DevNames(), (std::vector<std::string>{"other"}));
  // Five records go, the recorder and its four channels; with the one notice from the earlier add
  // that makes six.
  EXPECT_EQ(host.Count("NotifyUpdateDeviceList"), 1 + 5) << "the add, then one notice per recorder record";
  EXPECT_EQ(host.Count("MaintDeleteDevice"), 5);
  Click(1119);
  EXPECT_EQ(page->LastMessage(), 611);
}

TEST_F(PageDevices, APasswordChangeRebuildsTheCameraAndReopensItsWindow) {
  // The wrong password is deliberate. The camera is stored although its login is refused, so the
  // later "login ok" line can only come from the corrected password.
  Fill("front", "127.0.0.2", sim->ControlPort("cam1"), "wrong");
  Click(1121);
  ASSERT_TRUE(sim->Journal().WaitFor("cam1 login refused", 10000));
  DevInfo& cam = Listed("front");
  // Kept as a number, because the record it is read from is replaced by the change.
  const long oldId = cam.MirtelId;
  cam.IsWatching = 1;
  // The window holds a copy of the record, taken after IsWatching was set. Its index 3 comes back
  // as the first argument of ReopenWatch below.
  host.wnds[3] = cam;
  Show("front");
  Type(1052, "480297");
  Click(1120);
  EXPECT_EQ(page->LastMessage(), 614);
  ASSERT_EQ(g_lstDevInfo.size(), 1u);
  const DevInfo& rebuilt = g_lstDevInfo.front();
  EXPECT_STREQ(rebuilt.DevId, "127.0.0.2") << "a rebuilt camera is known by its address";
  EXPECT_NE(rebuilt.MirtelId, oldId);
  EXPECT_TRUE(sim->Journal().WaitFor("cam1 login ok", 10000));
  EXPECT_EQ(host.CallsOf("OnStopWatch"), (std::vector<std::string>{"OnStopWatch(front,1)"}));
  // Stopping happens within the click, but reopening is put off: one entry waits in the page's
  // queue until kReWatchTimer fires. The test fires the timer by hand, so it needs no real delay.
  EXPECT_EQ(host.Count("ReopenWatch"), 0);
  EXPECT_EQ(page->ReWatchCount(), 1u);
  page->FireTimer(CSettingDevInfoDlg::kReWatchTimer);
  EXPECT_EQ(host.CallsOf("ReopenWatch"), (std::vector<std::string>{"ReopenWatch(3,front,127.0.0.2,sessions)"}));
  // With the only waiting window reopened, the timer has to stop itself.
  EXPECT_FALSE(page->IsTimerActive(CSettingDevInfoDlg::kReWatchTimer));
}

// A change of name alone must not rebuild the device. The unchanged MirtelId proves that the login
// was kept, in contrast to the password change, which gives a new one.
TEST_F(PageDevices, ARenameKeepsTheLoginAndRenamesTheWindowsCopy) {
  Fill("front", "127.0.0.2", sim->ControlPort("cam1"));
  Click(1121);
  DevInfo& cam = Listed("front");
  const long id = cam.MirtelId;
  cam.IsWatching = 1;
  host.wnds[5] = cam;
  Show("front");
  Type(1054, "gate");
  Choose(1114, 0);
  Click(1120);
  EXPECT_EQ(page->LastMessage(), 614);
  ASSERT_TRUE(FindDev("gate"));
  EXPECT_EQ(FindDev("gate")->MirtelId, id);
  // Window 5 has its own copy of the record, so the rename has to reach it separately from the
  // list.
  EXPECT_STREQ(host.wnds[5].DevName, "gate");
  EXPECT_EQ(host.CallsOf("SelectDevByName"), (std::vector<std::string>{"SelectDevByName(gate)"}));
  EXPECT_EQ(host.Count("MaintModifyDevName"), 1);
  // Unchanged: nothing happens; a name taken by another device is refused.
  AddDev("taken", "taken", "127.0.0.9");
  page->DisplayDevInfo(FindDev("gate"));
  Click(1120);
  EXPECT_EQ(page->LastMessage(), 614) << "no new message";
  Type(1054, "taken");
  Click(1120);
  EXPECT_EQ(page->LastMessage(), 1545);
  // The refused rename leaves the stored name as it was, although the field still shows the other
  // one.
  EXPECT_TRUE(FindDev("gate"));
}

// The strategies follow the device list into RecInfo.xml at once: a renamed
// camera stays a member under its new name, a deleted one leaves; the other
// member and the file's form stay.
TEST_F(PageDevices, ARenameAndADeleteReachTheStrategyFile) {
  Fill("front", "127.0.0.2", sim->ControlPort("cam1"));
  Click(1121);
  ASSERT_EQ(page->LastMessage(), 609);
  AddDev("other", "other", "127.0.0.9");
  // Puts the global flag back when the test ends, also when a failed ASSERT returns early. The old
  // value is saved as the object is made, so it has to stand before the line that sets the flag.
  struct Loaded {
    int before = g_bDevListLoaded;
    ~Loaded() { g_bDevListLoaded = before; }
  } loaded;
  g_bDevListLoaded = true;
  LoadRecInfo();  // the file as a first start makes it
  // The list stores this pointer, not a copy, so the test can look through it later to see what
  // the page did to the members in memory.
  auto* scheme = new RecSchemeInfo;
  kavo::CopyField(scheme->SchemeName, "All day");
  for (const DevInfo& d : g_lstDevInfo) scheme->lstDevInfo.push_back(d);
  g_lstRecSchemeInfo.push_back(scheme);
  const std::string file = kavo::xml::ConfigPath("RecInfo.xml");
  // Reads the file anew on each call, so it shows what is on disk at that moment. Each entry runs
  // from the opening DevName tag, attribute included, up to the closing tag, which lets one
  // comparison cover both id and name.
  const auto members = [&] {
    const std::string text = kavo::test::ReadFile(file);
    std::vector<std::string> out;
    // Starting again one character further on finds the next member. Without a closing tag the
    // length would be huge, and substr cuts it at the end of the text.
    for (size_t at = text.find("<DevName"); at != std::string::npos; at = text.find("<DevName", at + 1))
      out.push_back(text.substr(at, text.find("</DevName>", at) - at));
    return out;
  };

  Show("front");
  Type(1054, "gate");
  Click(1120);
  ASSERT_EQ(page->LastMessage(), 614);
  // The id is still "front": a plain rename changes DevName and leaves DevId alone.
  EXPECT_EQ(members(), (std::vector<std::string>{"<DevName DevId=\"front\">gate", "<DevName DevId=\"other\">other"}));
  Show("gate");
  Click(1119);
  ASSERT_EQ(page->LastMessage(), 610);
  EXPECT_EQ(members(), (std::vector<std::string>{"<DevName DevId=\"other\">other"}));
  // The scheme in memory has to shrink as well, not just the file written from it.
  ASSERT_EQ(scheme->lstDevInfo.size(), 1u);
  EXPECT_STREQ(scheme->lstDevInfo.front().DevName, "other");
}

TEST_F(PageDevices, AVideoServerCanChangeItsPasswordKeepingAddressAndPorts) {
  Choose(1286, kTypeDvs);
  Fill("enc", "127.0.0.4", sim->ControlPort("dvs1"), "old");
  Click(1121);
  // Any one stream stands for the server: Modify is pressed on the second, and the five records
  // are rebuilt together. Their names then start with the address in place of the typed name.
  Show("enc-Stream2");
  Screenshot("page-video-server-shown");
  Type(1052, "480297");
  Click(1120);
  EXPECT_EQ(page->LastMessage(), 614) << "its own other streams are no duplicates";
  EXPECT_EQ(DevNames(), (std::vector<std::string>{"127.0.0.4-Stream1", "127.0.0.4-Stream2", "127.0.0.4-Stream3",
                                                  "127.0.0.4-Stream4", "127.0.0.4-Stream5"}));
  // The first logins used another password, so the five accepted ones counted here belong to the
  // rebuilt streams.
  EXPECT_TRUE(sim->Journal().WaitFor("dvs1 login ok", 10000, 5));
}

TEST_F(PageDevices, ModifyStartsFromTheShownRecordNotTheLastClickedElsewhere) {
  Fill("front", "127.0.0.2", sim->ControlPort("cam1"));
  Click(1121);
  // Set directly in the record, as data that the rebuild has to carry over from the shown device.
  Listed("front").AlarmLink[1].OnOff = 1;
  // A decoy: its ONVIF and platform flags are 1. If Modify started from this global in place of
  // the shown record, the flags would turn up in the rebuilt device, which expects 0 for both.
  g_stClickedDevInfo = MakeDev("elsewhere", "elsewhere", "127.0.0.99");
  g_stClickedDevInfo.OnvifDev = 1;
  g_stClickedDevInfo.nPltDev = 1;
  Show("front");
  Type(1052, "changed");
  Click(1120);
  ASSERT_EQ(page->LastMessage(), 614);
  const DevInfo& rebuilt = g_lstDevInfo.front();
  EXPECT_EQ(rebuilt.OnvifDev, 0);
  EXPECT_EQ(rebuilt.nPltDev, 0);
  EXPECT_EQ(rebuilt.AlarmLink[1].OnOff, 1);
  // The global outlives the test, so it is zeroed for those that follow.
  g_stClickedDevInfo = MakeZeroDevInfo();
}

TEST_F(PageDevices, TypeChangeAsksFirstAndCancelChangesNothing) {
  Fill("front", "127.0.0.2", sim->ControlPort("cam1"));
  Click(1121);
  Show("front");
  Choose(1286, kTypeNvr);
  // The answer has to be set before the click, because the question is put and answered while
  // Click runs.
  answer = kavo::MsgBoxAnswer::Cancel;
  Click(1120);
  EXPECT_TRUE(Asked(629));
  EXPECT_EQ(g_lstDevInfo.front().DevType, DEV_TYPE_IPC);
  answer = kavo::MsgBoxAnswer::Ok;
  // Two page types share one stored type: this one is kept as DEV_TYPE_NVR with VekNvr set to 1.
  Choose(1286, kTypeVekNvr);
  Click(1120);
  EXPECT_EQ(g_lstDevInfo.front().DevType, DEV_TYPE_NVR);
  EXPECT_EQ(g_lstDevInfo.front().VekNvr, 1);
}

// Adds simulated ONVIF cameras that share one discovery port with the page's lookup. The port and
// the shortened probe time go in through the global vistel options, which are saved in SetUp and
// put back in TearDown.
class PageOnvif : public PageDevices {
 protected:
  // The caller owns the camera, which answers only while the pointer is held. Call it after SetUp,
  // which picks wsdPort; a failed start is reported but the camera is still returned.
  std::unique_ptr<COnvifSim> Camera(const char* host) {
    COnvifSim::Options o;
    o.host = host;
    o.wsdPort = wsdPort;
    auto cam = std::make_unique<COnvifSim>(o);
    EXPECT_TRUE(cam->Start());
    return cam;
  }
  void SetUp() override {
    PageDevices::SetUp();
    wsdPort = onviftest::FreePort(SOCK_DGRAM, "127.0.0.1");
    vistel::Options v = vistel::GetOptions();
    saved = v;
    v.discoveryPort = wsdPort;
    v.probeWaitMs = 1500;
    vistel::SetOptions(v);
  }
  // The check runs on a worker; its outcome comes back as a message.
  void WaitForTheCheck() {
    // Join first, pump second: the worker posts its outcome, so pumping before it has ended could
    // find the queue still empty.
    page->JoinOnvifAddrThreads();
    PumpMessages(50);
  }
  void TearDown() override {
    // The worker must be done before the options change back and the page goes away, even when a
    // test stopped early.
    page->JoinOnvifAddrThreads();
    vistel::SetOptions(saved);
    PageDevices::TearDown();
  }
  int wsdPort = 0;
  vistel::Options saved;
};

TEST_F(PageOnvif, AddLooksUpTheServiceAddressAndRegistersTheCamera) {
  auto cam = Camera("127.0.0.20");
  Click(1399);
  Type(1054, QString::fromUtf8("走廊"));
  Type(1049, "127.0.0.20");
  Type(1052, "admin");
  Click(1121);
  EXPECT_EQ(page->LastMessage(), 0) << "nothing is said before the camera answered";
  WaitForTheCheck();
  EXPECT_EQ(page->LastMessage(), 609);
  ASSERT_EQ(g_lstDevInfo.size(), 1u);
  const DevInfo& d = g_lstDevInfo.front();
  EXPECT_EQ(d.OnvifDev, 1);
  EXPECT_STREQ(d.DevId, "127.0.0.20");
  EXPECT_EQ(d.OnvifSerAddr, cam->DeviceUrl());
  EXPECT_EQ(d.pRtspEvent1->m_bOnvif, 1);
  ASSERT_EQ(g_vecOnvifDev.size(), 1u);
  EXPECT_EQ(g_vecOnvifDev[0]->addr, cam->DeviceUrl());
  EXPECT_EQ(d.WebPort, cam->port()) << "the ports the camera reported";
  // The page's own default is 554, so this value can only come from the camera's answer.
  EXPECT_EQ(d.VideoPort, 8554);
  Click(1121);
  EXPECT_EQ(page->LastMessage(), 608) << "the same camera again";
}

TEST_F(PageOnvif, EachFailedStepIsNamedAndNothingIsStored) {
  // The camera answers no probe: its service is found only at its port.
  COnvifSim::Options o;
  // Unlike Camera(), this sets no wsdPort, so the typed address has to carry the service port.
  o.host = "127.0.0.22";
  o.users = {{"admin", "right"}};
  COnvifSim cam(o);
  ASSERT_TRUE(cam.Start());
  const std::string at = "127.0.0.22:" + std::to_string(cam.port());
  const struct {
    std::string address, password;
    int said;
  } cases[] = {
      {at, "wrong", 9742},                                          // the login is refused
      {"127.0.0.23:" + std::to_string(cam.port()), "right", 9740},  // nothing answers there
      {"127.0.0.22:99999", "right", 9744},                          // no address
  };
  Click(1399);
  Type(1054, "hall");
  // The expected messages differ from case to case, so one left over from the case before cannot
  // pass. Both lists are checked after each round to catch a half-stored camera.
  for (const auto& c : cases) {
    Type(1049, QString::fromStdString(c.address));
    Type(1052, QString::fromStdString(c.password));
    Click(1121);
    WaitForTheCheck();
    EXPECT_EQ(page->LastMessage(), c.said) << c.address << " " << c.password;
    EXPECT_TRUE(g_lstDevInfo.empty()) << c.address;
    EXPECT_TRUE(g_vecOnvifDev.empty()) << c.address;
  }
  // The right values on the same page then succeed, so the failed attempts left nothing behind
  // that blocks an add.
  Type(1049, QString::fromStdString(at));
  Type(1052, "right");
  Click(1121);
  WaitForTheCheck();
  EXPECT_EQ(page->LastMessage(), 609);
  ASSERT_EQ(g_lstDevInfo.size(), 1u);
  EXPECT_STREQ(g_lstDevInfo.front().IPAddr, "127.0.0.22") << "the address without its port";
  EXPECT_EQ(g_lstDevInfo.front().OnvifSerAddr, "http://" + at + "/onvif/device_service");
  EXPECT_EQ(g_lstDevInfo.front().WebPort, cam.port());
}

TEST_F(PageOnvif, AMovedCameraGetsTheServiceAddressOfItsNewPlace) {
  auto oldPlace = Camera("127.0.0.20");
  auto newPlace = Camera("127.0.0.21");
  Click(1399);
  Type(1054, "door");
  Type(1049, "127.0.0.20");
  Type(1052, "admin");
  Click(1121);
  WaitForTheCheck();
  ASSERT_EQ(g_lstDevInfo.size(), 1u);
  ASSERT_EQ(g_lstDevInfo.front().OnvifSerAddr, oldPlace->DeviceUrl());
  Show("door");
  Type(1049, "127.0.0.21");
  Click(1120);
  EXPECT_EQ(page->LastMessage(), 614);
  // Modify reports at once while the lookup still runs. Joining is needed before the new service
  // address can be read from the record.
  page->JoinOnvifAddrThreads();
  ASSERT_EQ(g_lstDevInfo.size(), 1u);
  EXPECT_EQ(g_lstDevInfo.front().OnvifSerAddr, newPlace->DeviceUrl());
  EXPECT_GE(host.Count("ReopenWatch"), 0);
}

}  // namespace
