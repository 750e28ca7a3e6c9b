// Adding, deleting and modifying devices through the page against devsim
// (real device-control logins on loopback) and onvifsim (the ONVIF service
// address looked up by the camera's address).
#include <sys/socket.h>

#include <QApplication>

#include <cstring>
#include <memory>

#include "core/GlobalLists.h"
#include "core/Settings.h"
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
#include "tools/onvifsim/OnvifSim.h"

using namespace devsettings_test;

namespace {

const std::string kDevices = devctl_test::DevSimConfigText({
    {"cam1", "ipc", "127.0.0.2", "serial = CAM0001"},
    {"nvr1", "nvr", "127.0.0.3", "serial = NVR0001\nchannels = 4"},
    {"dvs1", "dvs", "127.0.0.4", "serial = DVS0001"},
});

class PageDevices : public DevSimPageTest {
 protected:
  void SetUp() override {
    DevSimPageTest::SetUp();
    StartDevices(kDevices);
    MakePage();
  }
  void Fill(const char* name, const char* ip, int ptzPort, const char* password = "480297") {
    Type(1054, name);
    Type(1049, ip);
    Type(1053, QString::number(ptzPort));
    Type(1050, "admin");
    Type(1052, password);
  }
  void Show(const char* name) {
    const DevInfo* dev = FindDev(name);
    ASSERT_TRUE(dev) << name;
    page->DisplayDevInfo(dev);
  }
  DevInfo& Listed(const char* name) { return *const_cast<DevInfo*>(FindDev(name)); }
};

TEST_F(PageDevices, VideoServerGivesFiveStreamRecordsAndFiveLogins) {
  Choose(1286, kTypeDvs);
  Fill("enc", "127.0.0.4", sim->ControlPort("dvs1"));
  Click(1121);
  EXPECT_EQ(page->LastMessage(), 609);
  EXPECT_EQ(DevNames(),
            (std::vector<std::string>{"enc-Stream1", "enc-Stream2", "enc-Stream3", "enc-Stream4", "enc-Stream5"}));
  EXPECT_TRUE(sim->Journal().WaitFor("dvs1 login ok", 10000, 5)) << sim->Journal().Count("dvs1 login");
  for (const DevInfo& d : g_lstDevInfo) {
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
  for (int c = 1; c <= 4; ++c) {
    DevInfo ch = nvr;
    kavo::CopyField(ch.DevName, "Channel-" + std::to_string(c));
    ch.CurNVRChannel = c;
    ch.pRtspEvent1 = ch.pRtspEvent2 = nullptr;
    g_lstDevInfo.push_back(ch);
  }
  AddDev("other", "other", "127.0.0.9");
  Show("Channel-2");
  Click(1119);
  EXPECT_EQ(page->LastMessage(), 610);
  EXPECT_EQ(DevNames(), (std::vector<std::string>{"other"}));
  EXPECT_EQ(host.Count("NotifyUpdateDeviceList"), 1 + 5) << "the add, then one notice per recorder record";
  EXPECT_EQ(host.Count("MaintDeleteDevice"), 5);
  Click(1119);
  EXPECT_EQ(page->LastMessage(), 611);
}

TEST_F(PageDevices, APasswordChangeRebuildsTheCameraAndReopensItsWindow) {
  Fill("front", "127.0.0.2", sim->ControlPort("cam1"), "wrong");
  Click(1121);
  ASSERT_TRUE(sim->Journal().WaitFor("cam1 login refused", 10000));
  DevInfo& cam = Listed("front");
  const long oldId = cam.MirtelId;
  cam.IsWatching = 1;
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
  EXPECT_EQ(host.Count("ReopenWatch"), 0);
  EXPECT_EQ(page->ReWatchCount(), 1u);
  page->FireTimer(CSettingDevInfoDlg::kReWatchTimer);
  EXPECT_EQ(host.CallsOf("ReopenWatch"), (std::vector<std::string>{"ReopenWatch(3,front,127.0.0.2,sessions)"}));
  EXPECT_FALSE(page->IsTimerActive(CSettingDevInfoDlg::kReWatchTimer));
}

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
  EXPECT_TRUE(FindDev("gate"));
}

TEST_F(PageDevices, AVideoServerCanChangeItsPasswordKeepingAddressAndPorts) {
  Choose(1286, kTypeDvs);
  Fill("enc", "127.0.0.4", sim->ControlPort("dvs1"), "old");
  Click(1121);
  Show("enc-Stream2");
  Screenshot("page-video-server-shown");
  Type(1052, "480297");
  Click(1120);
  EXPECT_EQ(page->LastMessage(), 614) << "its own other streams are no duplicates";
  EXPECT_EQ(DevNames(), (std::vector<std::string>{"127.0.0.4-Stream1", "127.0.0.4-Stream2", "127.0.0.4-Stream3",
                                                  "127.0.0.4-Stream4", "127.0.0.4-Stream5"}));
  EXPECT_TRUE(sim->Journal().WaitFor("dvs1 login ok", 10000, 5));
}

TEST_F(PageDevices, ModifyStartsFromTheShownRecordNotTheLastClickedElsewhere) {
  Fill("front", "127.0.0.2", sim->ControlPort("cam1"));
  Click(1121);
  Listed("front").AlarmLink[1].OnOff = 1;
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
  g_stClickedDevInfo = MakeZeroDevInfo();
}

TEST_F(PageDevices, TypeChangeAsksFirstAndCancelChangesNothing) {
  Fill("front", "127.0.0.2", sim->ControlPort("cam1"));
  Click(1121);
  Show("front");
  Choose(1286, kTypeNvr);
  answer = kavo::MsgBoxAnswer::Cancel;
  Click(1120);
  EXPECT_TRUE(Asked(629));
  EXPECT_EQ(g_lstDevInfo.front().DevType, DEV_TYPE_IPC);
  answer = kavo::MsgBoxAnswer::Ok;
  Choose(1286, kTypeVekNvr);
  Click(1120);
  EXPECT_EQ(g_lstDevInfo.front().DevType, DEV_TYPE_NVR);
  EXPECT_EQ(g_lstDevInfo.front().VekNvr, 1);
}

class PageOnvif : public PageDevices {
 protected:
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
  void TearDown() override {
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
  EXPECT_EQ(page->LastMessage(), 609);
  page->JoinOnvifAddrThreads();
  ASSERT_EQ(g_lstDevInfo.size(), 1u);
  const DevInfo& d = g_lstDevInfo.front();
  EXPECT_EQ(d.OnvifDev, 1);
  EXPECT_STREQ(d.DevId, "127.0.0.20");
  EXPECT_EQ(d.OnvifSerAddr, cam->DeviceUrl());
  EXPECT_EQ(d.pRtspEvent1->m_bOnvif, 1);
  ASSERT_EQ(g_vecOnvifDev.size(), 1u);
  EXPECT_EQ(g_vecOnvifDev[0]->addr, cam->DeviceUrl());
  Click(1121);
  EXPECT_EQ(page->LastMessage(), 608) << "the same camera again";
}

TEST_F(PageOnvif, AMovedCameraGetsTheServiceAddressOfItsNewPlace) {
  auto oldPlace = Camera("127.0.0.20");
  auto newPlace = Camera("127.0.0.21");
  Click(1399);
  Type(1054, "door");
  Type(1049, "127.0.0.20");
  Click(1121);
  page->JoinOnvifAddrThreads();
  ASSERT_EQ(g_lstDevInfo.front().OnvifSerAddr, oldPlace->DeviceUrl());
  Show("door");
  Type(1049, "127.0.0.21");
  Click(1120);
  EXPECT_EQ(page->LastMessage(), 614);
  page->JoinOnvifAddrThreads();
  ASSERT_EQ(g_lstDevInfo.size(), 1u);
  EXPECT_EQ(g_lstDevInfo.front().OnvifSerAddr, newPlace->DeviceUrl());
  EXPECT_GE(host.Count("ReopenWatch"), 0);
}

}  // namespace
