// The PTZ panel against a simulated camera over the real device-control
// connection on loopback: every button at several speeds reaches the camera
// as its exact text, and presets and timed tasks set on the pages come back
// in the camera's reply and fill the pages.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "core/Records.h"
#include "live/CMirtelEvents.h"
#include "live/ILiveHost.h"
#include "ptz/CPTZDlg.h"
#include "ptz/CPTZSubPages.h"
#include "ptz/IPtzHost.h"
#include "ptz/PtzCommands.h"
#include "sdk/findra/FactoryLogin.h"
#include "sdk/mirtel/MirtelCtrl.h"
#include "sys/DialogService.h"
#include "sys/MsgTarget.h"
#include "tests/devctl/DevctlSupport.h"
#include "tests/live/LiveHostBase.h"
#include "tests/ptz/PtzHostBase.h"
#include "tests/ptz/PtzTestSupport.h"
#include "ui/CGdipButton.h"

using namespace ptz;

namespace {

using ptz_test::PumpUntil;

struct PanelLiveHost : kavo::test::LiveHostBase {
  CMsgTarget* panel = nullptr;
  CMsgTarget* PtzPanel() override { return panel; }
};

// The selected window shows cam1 over device control.
struct DeviceHost : kavo::test::PtzHostBase {
  DevInfo dev = MakeZeroDevInfo();
  IMirtelCtrl* ctrl = nullptr;
  DevInfo* GetSelWndDev() override { return &dev; }
  void SendPtzCmd(const char* text) override { ctrl->SendPtzCmd(dev.MirtelId, text); }
};

// The live sink, which also tells when the client's login is done (the
// camera journals its side of the login a moment earlier).
struct LoginAwareEvents : CMirtelEvents {
  std::atomic<bool> loggedIn{false};
  long StatusNotify(long id, long type, const char* text) override {
    if (type == MIRTEL_STATUS_LOGIN_OK) loggedIn = true;
    return CMirtelEvents::StatusNotify(id, type, text);
  }
};

class PtzDevsim : public ::testing::Test {
 protected:
  void SetUp() override {
    sim = devctl_test::StartDevSim(devctl_test::DevSimConfigText({{"cam1", "ipc", "127.0.0.2", ""}}));
    ASSERT_TRUE(sim);
    ctrl = std::make_unique<CMirtelCtrl>(devctl_test::FastOptions());
    ctrl->Advise(&events);
    host.ctrl = ctrl.get();
    host.dev.MirtelId = static_cast<int32_t>(ctrl->AddDevice(sim->Address("cam1").c_str(), sim->ControlPort("cam1"),
                                                             "admin", findra::GetFactoryLogin().password.c_str()));
    ASSERT_TRUE(PumpUntil([this] { return events.loggedIn.load(); }));
    SetPtzHost(&host);
    panel = new CPTZDlg(nullptr);
    live.panel = panel;
    SetLiveHost(&live);
    panel->show();
  }
  void TearDown() override {
    ctrl.reset();  // no event after this
    SetLiveHost(nullptr);
    delete panel;
    SetPtzHost(nullptr);
    sim.reset();
  }
  // Waits for the camera's journal to hold `count` PTZ lines and returns the last.
  std::string LastPtz(size_t count) {
    EXPECT_TRUE(sim->Journal().WaitFor("cam1 ptz ", 10000, count));
    std::string last;
    for (const std::string& l : sim->Journal().Lines())
      if (l.rfind("cam1 ptz ", 0) == 0) last = l.substr(9);
    return last;
  }
  size_t PtzLines() { return sim->Journal().Count("cam1 ptz "); }
  void AskList() {
    const size_t before = replies();
    host.SendPtzCmd(kPresetListRequest);
    ASSERT_TRUE(PumpUntil([&] { return replies() > before; }));
  }
  size_t replies() { return sim->Journal().Count("GetPresetList"); }

  std::unique_ptr<CDevSim> sim;
  std::unique_ptr<CMirtelCtrl> ctrl;
  LoginAwareEvents events;
  DeviceHost host;
  PanelLiveHost live;
  CPTZDlg* panel = nullptr;
};

}  // namespace

TEST_F(PtzDevsim, EveryButtonAtEverySpeedReachesTheCameraExactly) {
  size_t lines = 0;
  for (int pan : {1, 5, 10})
    for (int tilt : {1, 10}) {
      panel->m_cmbPanSpeed->setCurrentIndex(pan - 1);
      panel->m_cmbTiltSpeed->setCurrentIndex(tilt - 1);
      for (int i = 0; i < kMotionButtonCount; ++i) {
        const bool isAuto = kMotionButtons[i].kind == MotionKind::Auto;
        const MotionStep down = PlanMotion(i, true, false, false);
        QTest::mousePress(panel->m_btnMotion[i], Qt::LeftButton, {}, QPoint(3, 3));
        EXPECT_EQ(LastPtz(++lines),
                  down.withSpeeds ? MoveText(down.name, pan, tilt, down.sep) : CmdText(down.name, down.sep))
            << kMotionButtons[i].id;
        // Released off the button, on the panel's backdrop.
        QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(215, 125));
        if (isAuto) {
          QTest::mousePress(panel->m_btnMotion[i], Qt::LeftButton, {}, QPoint(3, 3));  // second press stops
          QTest::mouseRelease(panel->m_btnMotion[i], Qt::LeftButton, {}, QPoint(3, 3));
          EXPECT_EQ(LastPtz(++lines), MoveText("stop", pan, tilt, kSepDiagonal));
          continue;
        }
        const MotionStep up = PlanMotion(i, false, false, false);
        EXPECT_EQ(LastPtz(++lines), CmdText(up.name, up.sep)) << kMotionButtons[i].id;
      }
    }
  EXPECT_EQ(PtzLines(), lines);
}

TEST_F(PtzDevsim, PresetsAndTimedTasksComeBackFromTheCamera) {
  std::vector<QString> boxes;
  kavo::SetMsgBoxHandler([&](const kavo::MsgBoxRequest& r) {
    boxes.push_back(r.text);
    return kavo::MsgBoxAnswer::Ok;
  });
  for (int n = 1; n <= 2; ++n) {
    panel->m_pPresetDlg->OnBnClickedBtnAdd();
    AskList();
    ASSERT_TRUE(PumpUntil([&] { return panel->m_pPresetDlg->List()->rowCount() == n; }));
  }
  EXPECT_EQ(panel->m_cmbCall->count(), 2);
  panel->m_pHomingDlg->SetTimes(8 * 60, 9 * 60);
  panel->m_pHomingDlg->OnBnClickedBtnAdd();
  panel->m_pPatrolDlg->SetTimes(9 * 60, 10 * 60);  // touches the homing task: allowed
  panel->m_pPatrolDlg->OnBnClickedBtnAdd();
  panel->m_pScanDlg->SetTimes(9 * 60 + 30, 11 * 60);  // overlaps the patrol (once it is known)
  AskList();
  ASSERT_TRUE(PumpUntil([&] { return panel->m_pPatrolDlg->List()->rowCount() == 1; }));
  EXPECT_EQ(panel->m_pHomingDlg->List()->rowCount(), 1);
  EXPECT_EQ(panel->m_pHomingDlg->List()->item(0, 0)->text(), "1#08:00-09:00");
  EXPECT_EQ(panel->m_pPatrolDlg->List()->item(0, 0)->text(), "s1#09:00-10:00");
  EXPECT_EQ(panel->m_cmbAll->count(), 3);  // 1#08:00-09:00, 2, s1#...
  EXPECT_EQ(panel->m_cmbCall->count(), 1);
  const size_t before = PtzLines();
  panel->m_pScanDlg->OnBnClickedBtnAdd();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].endsWith(": s1#09:00-10:00")) << boxes[0].toStdString();
  EXPECT_EQ(PtzLines(), before);
  // Patrol runs and stops; the scan page's commands go out as they stand.
  panel->m_pPatrolDlg->OnBnClickedBtnRun();
  EXPECT_EQ(LastPtz(before + 1), "<xml><cmd>Orbit</cmd></xml>");
  panel->m_pPatrolDlg->OnBnClickedBtnStop();
  EXPECT_EQ(LastPtz(before + 2), "<xml><cmd>OrbitStop</cmd></xml>");
  panel->m_pScanDlg->OnBnClickedBtnRun();
  EXPECT_EQ(LastPtz(before + 3), "<xml><cmd>ScanOn</cmd></xml>");
  // Removing the patrol empties the camera's patrol list.
  panel->m_pPatrolDlg->List()->setCurrentCell(0, 0);
  panel->m_pPatrolDlg->OnBnClickedBtnRemove();
  EXPECT_EQ(LastPtz(before + 5), "<xml> <cmd>GetPresetList</cmd> </xml>") << "the lists are asked for again";
  EXPECT_EQ(sim->Journal().Count("cam1 ptz " + PresetText("DelOrbit", "1", kSepPresetPage)), 1u);
  AskList();
  ASSERT_TRUE(PumpUntil([&] { return panel->m_pPatrolDlg->List()->rowCount() == 0; }));
  kavo::SetMsgBoxHandler(nullptr);
}
