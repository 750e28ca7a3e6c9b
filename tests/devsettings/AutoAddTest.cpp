// The main window's automatic LAN add at start (timers 1006 and 1007)
// against devsim: the count-down, the offer to move devices of other
// subnets, the add and the second run after a move.
#include <QApplication>
#include <QThread>

#include <cstring>
#include <memory>

#include "app/CLumoraDlg.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "devices/CModifyIPDlg.h"
#include "live/LiveControls.h"
#include "sdk/findra/FindraCtrl.h"
#include "sdk/mirtel/MirtelCtrl.h"
#include "sys/DialogService.h"
#include "sys/StringTable.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/devctl/DevctlSupport.h"
#include "tests/devsettings/DevSettingsSupport.h"
#include "tests/devsettings/PageTestSupport.h"
#include "ui/CCountDownDlg.h"
#include "ui/WinStyles.h"

using namespace devsettings_test;

namespace {

// Three devices lie in 127.0.0.x, while "far" in 127.0.1.x is treated as belonging to another
// subnet. The tests that use this set wait for a device count of 4.
const std::string kDevices = devctl_test::DevSimConfigText({
    {"cam1", "ipc", "127.0.0.2"},
    {"dvs1", "dvs", "127.0.0.4"},
    {"dec1", "decoder", "127.0.0.5"},
    {"far", "ipc", "127.0.1.9", "serial = FAR0001"},
});

// Runs the real main window against a simulated network. Tests fire the window's timers by hand
// instead of waiting for them, answer the count-down through EndCountDown and read the message box
// texts from questions.
class AutoAdd : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLists();
    app_test::PrepareMainWindow();
    devices_test::UseFakeSessionComponents();
    sim = devctl_test::StartDevSim(kDevices);
    ASSERT_TRUE(sim);
    // Installed before the dialog exists, so boxes raised during its start are recorded too.
    // Yes/No boxes get the answer in yesNo, and other boxes get Ok.
    kavo::SetMsgBoxHandler([this](const kavo::MsgBoxRequest& r) {
      questions.push_back(r.text);
      return r.buttons == kavo::MsgBoxButtons::YesNo ? yesNo : kavo::MsgBoxAnswer::Ok;
    });
    dlg = std::make_unique<CLumoraDlg>();
    dlg->OnInitDialog();
    // Assigned after OnInitDialog, as is the search below, so the runs use the fast options and
    // look for devices on the simulator.
    g_pMirtelCtrl = new CMirtelCtrl(devctl_test::FastOptions());
    dlg->m_pLanSearchCtrl = devctl_test::FastSearch(*sim);
    // Offers one fixed free address, which is where a moved device ends up. The return value is
    // the number of slots filled, so it is 0 when there is no room.
    CModifyIPDlg::SetDefaultFreeIpProvider([](IpSlot* out, int max) {
      if (max < 1) return 0;
      std::strcpy(out[0], "127.0.0.93");
      return 1;
    });
    CModifyIPDlg::SetDefaultDeviceInterval(10);
  }
  void TearDown() override {
    // The window closes while the message box handler is still in place. That handler captures
    // this fixture and must be removed before the fixture dies; the CModifyIPDlg defaults are
    // static and would otherwise carry over into later tests.
    app_test::CloseMainWindow(dlg);
    kavo::SetMsgBoxHandler({});
    CModifyIPDlg::SetDefaultFreeIpProvider({});
    CModifyIPDlg::SetDefaultDeviceInterval(CModifyIPDlg::kDeviceIntervalMs);
    ResetLists(false);
  }
  // Ends the next count-down once the search has seen `devices`, with `result`.
  void EndCountDown(long devices, int result, int* seconds = nullptr) {
    // Must be registered before the timer is fired, because FireTimer does not return until the
    // modal count-down has ended. The seconds pointer is written from inside that call, so its
    // target has to live until then.
    OnNextModal([this, devices, result, seconds](QWidget* box) {
      auto* countDown = dynamic_cast<CCountDownDlg*>(box);
      ASSERT_TRUE(countDown);
      if (seconds) *seconds = countDown->Seconds();
      // Polls for at most 1500 × 20 ms, or 30 seconds. After that the box is closed anyway, and a
      // device that was not found shows up as a failed expectation in the test.
      for (int i = 0; i < 1500 && dlg->m_pLanSearchCtrl->GetDevCount() < devices; ++i) QThread::msleep(20);
      countDown->done(result);
    });
  }
  // Declared before dlg, so it is destroyed after it: the dialog's search was built on this
  // simulator.
  std::unique_ptr<CDevSim> sim;
  std::unique_ptr<CLumoraDlg> dlg;
  std::vector<QString> questions;
  kavo::MsgBoxAnswer yesNo = kavo::MsgBoxAnswer::No;
};

TEST_F(AutoAdd, AnEmptyListAddsTheFoundDevicesAfterTheCountDownAndPlaysDefault) {
  ASSERT_EQ(dlg->TimerPeriod(ID_TIMER_AUTOADD), 1500u);
  int seconds = 0;
  EndCountDown(4, kavo::ui::IDOK, &seconds);
  dlg->FireTimer(ID_TIMER_AUTOADD);
  EXPECT_EQ(seconds, 10);
  ASSERT_EQ(questions.size(), 1u);
  // 127.0.1.9 is outside this subnet: the question names what was found first.
  const QStringList asked = questions.front().split('\n');
  // The question has a heading, one "address: text" line per device of this subnet, then the far
  // device, a blank line and the closing question.
  EXPECT_EQ(asked.front(), LoadString(9902));
  for (const char* address : {"127.0.0.2", "127.0.0.4", "127.0.0.5"})
    EXPECT_TRUE(asked.contains(address + QString(": ") + LoadString(9900))) << address;
  EXPECT_EQ(asked.mid(asked.size() - 3), (QStringList{"127.0.1.9: " + LoadString(9903), QString(), LoadString(1499)}));
  // Answered No: everything found is added, local devices first.
  EXPECT_EQ(DevNames(),
            (std::vector<std::string>{"127.0.0.2", "127.0.0.4-Stream1", "127.0.0.4-Stream2", "127.0.0.4-Stream3",
                                      "127.0.0.4-Stream4", "127.0.0.4-Stream5", "127.0.0.5", "127.0.1.9"}));
  EXPECT_STREQ(FindDev("127.0.0.5")->GroupName, "Decoder");
  EXPECT_STREQ(FindDev("127.0.0.2")->GroupName, "Default");
  // The five streams of dvs1 are separate records, so four devices make eight entries. The far one
  // is eighth, and its PtzAddr is 8.
  EXPECT_EQ(FindDev("127.0.1.9")->PtzAddr, 8);
  EXPECT_TRUE(sim->Journal().WaitFor("cam1 login ok", 10000));
  // The 5 matches the five stream records made for this one device.
  EXPECT_TRUE(sim->Journal().WaitFor("dvs1 login ok", 10000, 5));
  EXPECT_EQ(dlg->TimerPeriod(ID_TIMER_PLAY_DEFAULT_GROUP), 4000u);
  // Firing this timer also ends it, so the default group is started once.
  dlg->FireTimer(ID_TIMER_PLAY_DEFAULT_GROUP);
  EXPECT_FALSE(dlg->IsTimerActive(ID_TIMER_PLAY_DEFAULT_GROUP));
}

TEST_F(AutoAdd, ACancelledCountDownAddsNothingAndPlaysNothing) {
  // Cancel ends the run before anything is added, so no question appears and the play timer is not
  // started.
  EndCountDown(1, kavo::ui::IDCANCEL);
  dlg->FireTimer(ID_TIMER_AUTOADD);
  EXPECT_TRUE(g_lstDevInfo.empty());
  EXPECT_FALSE(dlg->IsTimerActive(ID_TIMER_PLAY_DEFAULT_GROUP));
  EXPECT_TRUE(questions.empty());
}

TEST_F(AutoAdd, DevicesOfOtherSubnetsAreMovedAndTheNextRunAddsThem) {
  // Set before the timer fires, since the question is answered inside FireTimer.
  yesNo = kavo::MsgBoxAnswer::Yes;
  EndCountDown(4, kavo::ui::IDOK);
  dlg->FireTimer(ID_TIMER_AUTOADD);
  EXPECT_TRUE(FindDev("127.0.0.2")) << "the devices of this subnet are added before the question";
  EXPECT_FALSE(FindDev("127.0.1.9")) << "the far one waits for its move";
  // The far device is given the address from the fixture's provider. The move marks m_bIpModified
  // and arms the timer again with 1000, and that next run counts down from 15 instead of 10.
  EXPECT_TRUE(sim->Journal().WaitFor("far netset ip=127.0.0.93", 5000));
  EXPECT_EQ(dlg->m_bIpModified, 1);
  ASSERT_EQ(dlg->TimerPeriod(ID_TIMER_AUTOADD), 1000u);
  int seconds = 0;
  EndCountDown(4, kavo::ui::IDOK, &seconds);
  dlg->FireTimer(ID_TIMER_AUTOADD);
  EXPECT_EQ(seconds, 15);
  EXPECT_EQ(questions.size(), 1u) << "the move is offered once a run";
  // The moved device is listed under its new address, with no record left for the old one.
  EXPECT_TRUE(FindDev("127.0.0.93"));
  EXPECT_FALSE(FindDev("127.0.1.9"));
  // A later run, asked for (the one-key add), adds no duplicates and names
  // each device it found listed already.
  const size_t count = g_lstDevInfo.size();
  questions.clear();
  // This flag makes the run report devices that are already listed. The second run above met three
  // such devices without it and raised no box.
  dlg->m_bAutoAddAsked = 1;  // as the one-key add starts it
  dlg->SetTimer(ID_TIMER_AUTOADD, 1500);
  EndCountDown(4, kavo::ui::IDOK);
  dlg->FireTimer(ID_TIMER_AUTOADD);
  EXPECT_EQ(g_lstDevInfo.size(), count);
  ASSERT_EQ(questions.size(), 1u);
  for (const char* address : {"127.0.0.2", "127.0.0.4", "127.0.0.5", "127.0.0.93"})
    EXPECT_TRUE(questions.back().contains(address + QString(": ") + LoadString(1476)))
        << address << " in " << questions.back().toStdString();
}

TEST_F(AutoAdd, ADeviceThatRefusesTheFactoryLoginIsLeftOutAndNamedOnce) {
  // Two devices in this subnet: one on the factory login, one with its own.
  dlg->m_pLanSearchCtrl.reset();
  // The old search was built on the old simulator, so it is released before this assignment
  // destroys that simulator. A new search is then made on the new one.
  sim = devctl_test::StartDevSim(devctl_test::DevSimConfigText({
      {"cam1", "ipc", "127.0.0.2"},
      {"own", "nvr", "127.0.0.6", "serial = OWN0001\npassword = changed-Pw1"},
  }));
  ASSERT_TRUE(sim);
  dlg->m_pLanSearchCtrl = devctl_test::FastSearch(*sim);
  EndCountDown(2, kavo::ui::IDOK);
  dlg->FireTimer(ID_TIMER_AUTOADD);
  EXPECT_EQ(DevNames(), (std::vector<std::string>{"127.0.0.2"})) << "no record that never goes online";
  ASSERT_EQ(questions.size(), 1u) << "the first start tells once";
  // Without the asked flag, the message is a heading followed by the refused device; cam1, which
  // was added, is not mentioned.
  EXPECT_EQ(questions.front(), LoadString(9901) + "\n127.0.0.6: " + LoadString(1904));
  EXPECT_TRUE(sim->Journal().WaitFor("own login refused", 5000));
  EXPECT_EQ(dlg->TimerPeriod(ID_TIMER_PLAY_DEFAULT_GROUP), 4000u) << "what was added still plays";

  // The one-key add names every device: listed already, refused.
  questions.clear();
  dlg->m_bAutoAddAsked = 1;
  dlg->SetTimer(ID_TIMER_AUTOADD, 1500);
  EndCountDown(2, kavo::ui::IDOK);
  dlg->FireTimer(ID_TIMER_AUTOADD);
  ASSERT_EQ(questions.size(), 1u);
  const QStringList lines = questions.back().split('\n');
  // An asked run gives one line per device and no heading, so two devices make exactly two lines.
  EXPECT_EQ(lines.size(), 2) << questions.back().toStdString();
  EXPECT_TRUE(lines.contains("127.0.0.2: " + LoadString(1476)));
  EXPECT_TRUE(lines.contains("127.0.0.6: " + LoadString(1904)));
  // The refused device is reported again but still gets no record, and cam1 is not added twice.
  EXPECT_EQ(g_lstDevInfo.size(), 1u);
}

}  // namespace
