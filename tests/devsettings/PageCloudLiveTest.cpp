// Devices of the own protocol watched for real: a camera added by its id on
// the page's cloud source (cloudsim's platform, rendezvous and relay) and one
// reached by its serial number (devsim's registry) play in the grid, the
// cloud camera takes PTZ texts and talk on its stream, holds its login
// stream, and goes offline when its plug is pulled and online when it is
// back.
//
// KAVO_SCREENSHOT_DIR=<folder> keeps the grid's screenshot there.
#include <QDir>
#include <QImage>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "core/WindowMessages.h"
#include "devices/CStreamSessions.h"
#include "live/CRtspEvents.h"
#include "live/CVideoManagerDlg.h"
#include "live/CVideoWnd.h"
#include "live/LiveControls.h"
#include "sdk/cloud/CloudSettings.h"
#include "sdk/findra/FactoryLogin.h"
#include "sdk/flowen/CFlowenCtrl.h"
#include "sdk/mirtel/FakeMirtelCtrl.h"
#include "sdk/pulvex/CPulvexCtrl.h"
#include "sys/TextCodec.h"
#include "tests/devsettings/PageTestSupport.h"
#include "tests/live/LiveTestSupport.h"
#include "tools/cloudsim/CloudSim.h"
#include "tools/cloudsim/CloudSimRendezvous.h"

using namespace devsettings_test;

namespace {

// Ports are given as 0 here and the real ones are read back from the started simulator through
// VideoPort and RegistryPort. No test may assume a fixed port.
const char kDevices[] =
    "[search]\nport = 0\n[registry]\nport = 0\n"
    "[device gate]\nkind = ipc\naddress = 127.0.0.2\nport = 0\nvideo_port = 0\nlive = 1\nserial = SN-GATE-01\n"
    "[device yard]\nkind = ipc\naddress = 127.0.0.3\nport = 0\nvideo_port = 0\nlive = 1\nserial = SN-YARD-01\n";

// Returns 0 when the window has no session, or its player is missing or of another kind, so
// callers can poll from before the stream starts.
uint64_t Painted(CVideoWnd* w) {
  CRtspEvents* s = w->RenderingSession();
  auto* player = dynamic_cast<kavo::CFlowenCtrl*>(s ? s->MainPlayer() : nullptr);
  return player ? player->GetStats().paintedFrames : 0;
}

class PageCloudLive : public PageTest {
 protected:
  // The order matters. The device simulator starts first because the cloud account's reply must
  // contain its real video port. The rendezvous and the cloud follow, then the stream control is
  // configured and made global. The page is built last, so that it finds all of them in place.
  void SetUp() override {
    PageTest::SetUp();
    CRtspEvents::SetComponents({});  // real players
    DevSimConfig parsed;
    std::string error;
    ASSERT_TRUE(ParseDevSimConfig(kDevices, parsed, &error)) << error;
    sim = std::make_unique<CDevSim>(parsed);
    ASSERT_TRUE(sim->Start(&error)) << error;
    // The simulated camera accepts its factory password, so the same text goes into the platform's
    // reply and into the login the tests type.
    const std::string pw = findra::GetFactoryLogin().password;
    CloudSimConfig config;
    config.accounts.push_back(
        {"owner", std::string(32, 'A'),
         "<ls><DevID>G1</DevID><devsn>SN-GATE-01</devsn><devname>Gate</devname><devtype>100</devtype>"
         "<devip>127.0.0.2</devip><devvideoport>" +
             std::to_string(sim->VideoPort("gate")) +
             "</devvideoport><devisonline>1</devisonline><devloginuser>admin</devloginuser><devloginpass>" + pw +
             "</devloginpass></ls>"});
    ASSERT_TRUE(rendezvous.Start(config, 0, 0, &error)) << error;
    cloud = std::make_unique<CCloudSim>(config);
    ASSERT_TRUE(cloud->Start(0, &error)) << error;
    saved = UseCloudAt(cloud->Port());
    host.realCloud = true;
    pulvex = std::make_unique<kavo::CPulvexCtrl>(kavo::test::FastTiming());
    kavo::VekOptions options;
    options.registry = "127.0.0.1:" + std::to_string(sim->RegistryPort());
    pulvex->SetVekOptions(options);
    pulvex->Advise(&watcher);
    g_pPulvexCtrl = pulvex.get();
    g_pMirtelCtrl = &mirtel;  // records keep a copy; cloud devices do not use it
    g_nAutoSwitchStream = 0;
    g_nShowLastFrame = 1;
    g_nCurPage = 0;
    MakePage();
    Click(1398);  // the cloud source
  }
  // The video windows go first, while the stream control they play through still exists. The
  // globals are cleared before that control is closed and freed. It can be null here, since
  // TearDown also runs after a failed assertion in SetUp.
  void TearDown() override {
    mgr.reset();
    PageTest::TearDown();
    g_pPulvexCtrl = nullptr;
    g_pMirtelCtrl = nullptr;
    if (pulvex) {
      pulvex->Unadvise(&watcher);
      pulvex->Close();
    }
    pulvex.reset();
    CRtspEvents::SetComponents({});
    SetCloudSettings(saved);
  }
  // Counts from the frames painted so far, so a still picture left from earlier does not pass. If
  // 40 frames were painted at the call, it waits for 45.
  bool WaitPainted(CVideoWnd* w, uint64_t more = 5) {
    const uint64_t start = Painted(w);
    return kavo::test::WaitUntil([&] { return Painted(w) >= start + more; });
  }
  // Lists the connection codes sent to the main window in order of arrival, which lets a test look
  // only at those after a given point.
  std::vector<long> ConnectCodes() const {
    std::vector<long> codes;
    for (const auto& m : live.main.Of(WM_DEV_CONNECT_STATUS)) codes.push_back(static_cast<long>(m.wParam));
    return codes;
  }

  std::unique_ptr<CDevSim> sim;
  CCloudSimRendezvous rendezvous;
  std::unique_ptr<CCloudSim> cloud;
  CloudSettings saved;
  std::unique_ptr<kavo::CPulvexCtrl> pulvex;
  kavo::test::RecordingSink watcher;
  FakeMirtelCtrl mirtel;
  kavo::test::TestHost live;
  // Declared before the manager window, so it is destroyed after it. The manager is its child
  // widget and is also owned by a unique_ptr, so it must be deleted before its parent would do so.
  QWidget mainWnd;
  std::unique_ptr<CVideoManagerDlg> mgr;
};

TEST_F(PageCloudLive, CloudAndSerialCamerasPlayInTheGridAndTakePtzAndTalk) {
  const std::string pw = findra::GetFactoryLogin().password;
  // The text up to the first dot is the device id, G1, and the rest is the address of the cloud
  // server, 127.0.0.1.
  Type(1049, "G1.127.0.0.1");
  Type(1050, "admin");
  Type(1052, QString::fromStdString(pw));
  Click(1121);
  ASSERT_EQ(g_lstDevInfo.size(), 1u) << (boxes.empty() ? "" : boxes.back().toStdString());
  DevInfo& gate = g_lstDevInfo.front();
  EXPECT_EQ(gate.VisitMod, 3);
  EXPECT_EQ(gate.nPltDev, 1);
  ASSERT_GT(gate.LoginStreamId, 0);
  ASSERT_TRUE(sim->Journal().WaitFor("gate stream hold mpeg4cif", 10000)) << "the login stream is held";

  // The yard camera by its serial number (connect mode 2).
  DevInfo yard = kavo::test::MakeDev("Yard", "yard-1");
  yard.VisitMod = 2;
  kavo::CopyField(yard.DevSN, "SN-YARD-01");
  yard.VideoPort = sim->VideoPort("yard");
  yard.pMirtelCtrl = &mirtel;
  kavo::CopyField(yard.LoginName, "admin");
  kavo::CopyField(yard.LoginPsw, pw.c_str());
  g_lstDevInfo.push_back(yard);
  // Works on the stored record, not on the local copy made above, so the session belongs to the
  // device that the grid is given later.
  CStreamSessions::Instance().CreateFor(g_lstDevInfo.back(), pulvex.get());

  mainWnd.resize(800, 600);
  mainWnd.show();
  mgr = std::make_unique<CVideoManagerDlg>(0, 0, 800, 600, &mainWnd, 0);
  mgr->show();
  mgr->SetDisplayMode(4, 0, 0);
  ASSERT_EQ(mgr->AddWatch(0, &g_lstDevInfo.front(), 0, 0, 0, 1, 0, 1), 0);
  ASSERT_EQ(mgr->AddWatch(1, &g_lstDevInfo.back(), 0, 0, 0, 1, 0, 1), 0);
  EXPECT_TRUE(WaitPainted(mgr->Wnd(0))) << "the cloud camera";
  EXPECT_TRUE(WaitPainted(mgr->Wnd(1))) << "the serial camera";
  EXPECT_TRUE(sim->Journal().WaitFor("yard stream open", 1000));
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR")) {
    QDir().mkpath(dir);
    mgr->grab().toImage().save(QString::fromStdString(std::string(dir) + "/cloud-and-serial-grid.png"));
  }

  // PTZ of the cloud camera goes over its stream connection, exactly, and
  // not through the device control.
  const std::string text = "<PTZ><cmd>right</cmd><speed>4</speed></PTZ>";
  EXPECT_EQ(mgr->Wnd(0)->PtzAction(text.c_str()), 0);
  EXPECT_TRUE(sim->Journal().WaitFor("gate ptz " + text, 10000));
  for (const std::string& call : mirtel.Calls()) EXPECT_EQ(call.find("SendPtzCmd"), std::string::npos) << call;
  // Talk too.
  EXPECT_EQ(mgr->Wnd(0)->SwitchSpeak(), 0);
  EXPECT_TRUE(sim->Journal().WaitFor("gate talk on", 10000));
  EXPECT_EQ(mgr->Wnd(0)->SwitchSpeak(), 0);
  EXPECT_TRUE(sim->Journal().WaitFor("gate talk off", 10000));

  // The plug of the cloud camera is pulled, and put back.
  ASSERT_TRUE(sim->SetPowered("gate", false));
  ASSERT_TRUE(kavo::test::WaitUntil([&] {
    auto codes = ConnectCodes();
    return std::count(codes.begin(), codes.end(), kavo::kStatusOffline) > 0;
  })) << ::testing::PrintToString(ConnectCodes());
  // Remembers how many codes had arrived by the time the camera was offline. The search for online
  // starts at that position, because the code from the first connection would otherwise satisfy it
  // at once.
  const size_t offlineAt = ConnectCodes().size();
  ASSERT_TRUE(sim->SetPowered("gate", true));
  ASSERT_TRUE(kavo::test::WaitUntil([&] {
    auto codes = ConnectCodes();
    return std::find(codes.begin() + offlineAt, codes.end(), kavo::kStatusOnline) != codes.end();
  })) << ::testing::PrintToString(ConnectCodes());
  EXPECT_TRUE(WaitPainted(mgr->Wnd(0))) << "the picture is back";
}

}  // namespace
