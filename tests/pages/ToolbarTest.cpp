// The preview toolbar in a real main window on the offscreen platform: its
// buttons' places in local and cloud mode (with pictures to look at), and
// what each press does to the grids, the messages and the broadcast.
#include <QApplication>

#include "app/CVideoToolbarDlg.h"
#include "core/BroadcastInfo.h"
#include "core/PatrolInfo.h"
#include "live/CVideoManagerDlg.h"
#include "live/LiveControls.h"
#include "sdk/mirtel/FakeMirtelCtrl.h"
#include "sys/StringTable.h"
#include "tests/pages/PagesTestSupport.h"

namespace {
using namespace pages_test;

// Runs the toolbar inside a real main window. Buttons are pressed by their control ids, and the
// outcome is read from the grid, the message box or the fake broadcast control. The login type,
// the broadcast settings and the tour list are globals, so the fixture sets them to a known state
// around each test.
class ToolbarTest : public MainWindowFixture {
 protected:
  void BeforeWindow() override {
    // The login type must be set before the window is built, so `cloud` has to hold its value
    // before MainWindowFixture::SetUp runs.
    g_nLoginType = cloud ? 1 : 0;
    g_nScreenWidth = 1280;
  }
  void SetUp() override {
    MainWindowFixture::SetUp();
    bar = dlg->m_pVideoToolbarDlg;
    Broadcast() = BroadcastSettings{};
    PatrolList().clear();
    dlg->show();
  }
  void TearDown() override {
    g_nLoginType = 0;
    Broadcast() = BroadcastSettings{};
    MainWindowFixture::TearDown();
  }
  void Press(int id) { bar->Button(id)->click(); }
  // isVisibleTo asks whether the button would show along with the bar, so the answer does not
  // depend on the windows around it.
  bool Shown(int id) { return bar->Button(id)->isVisibleTo(bar); }
  int X(int id) { return bar->Button(id)->x(); }
  // Reads the message and closes it, so the next call reports only what was said since. Tests that
  // go on to answer the box use Message() instead.
  QString Said() {
    const QString m = Message();
    HideMessage();
    return m;
  }
  void ShotBar(const std::string& name) {
    Shot(dlg.get(), name + "-window");  // copies the skin on first use
    bar->update();
    QImage image = bar->grab().toImage();
    ASSERT_FALSE(image.isNull());
    if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR")) image.save(QString(dir) + "/" + name.c_str() + ".png");
  }

  bool cloud = false;
  CVideoToolbarDlg* bar = nullptr;
};

// Sets the flag before the base SetUp, which builds the window. Set afterwards, it would leave the
// toolbar in local mode.
class CloudToolbarTest : public ToolbarTest {
 protected:
  void SetUp() override {
    cloud = true;
    ToolbarTest::SetUp();
  }
};

TEST_F(ToolbarTest, ButtonsSitWhereTheTableSaysWithTheirTips) {
  // From 1017 to 1289 the buttons stand 33 pixels apart: the first at 200, the fourteenth at 200 +
  // 13 * 33 = 629. A tip of 0 means that the tip is not checked.
  struct {
    int id, x, tip;
  } rows[] = {{1352, 50, 314},  {1017, 200, 300},  {1018, 233, 301}, {1020, 266, 303}, {1021, 299, 304},
              {1022, 332, 305}, {1374, 365, 1083}, {1286, 398, 311}, {1284, 431, 309}, {1282, 464, 307},
              {1283, 497, 308}, {1288, 530, 313},  {1019, 563, 302}, {1281, 596, 306}, {1289, 629, 318},
              {1023, 683, 0},   {1034, 958, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_TRUE(Shown(r.id));
    EXPECT_EQ(bar->Button(r.id)->geometry(), QRect(r.x, 10, 22, 22));
    if (r.tip) EXPECT_EQ(bar->Button(r.id)->TipText(), LoadString(r.tip));
  }
  EXPECT_EQ(bar->Button(1385)->width(), 7);
  EXPECT_FALSE(Shown(1285)) << "the TV-wall drawing belongs to the TV-wall set";
  EXPECT_FALSE(Shown(1505));
  EXPECT_TRUE(bar->ClockRunning());
  ShotBar("toolbar-local");
}

TEST_F(CloudToolbarTest, CloudModeClosesTheGapOfMainSubAndBroadcast) {
  EXPECT_FALSE(Shown(1018));
  EXPECT_FALSE(Shown(1374));
  const int row[] = {1020, 1021, 1022, 1286, 1284, 1282, 1283, 1288, 1019, 1281, 1289};
  // 1020 takes the place of the hidden 1018 at 233, and the eleventh button ends up at 233 + 33 *
  // 10 = 563.
  for (int k = 0; k < 11; ++k) EXPECT_EQ(X(row[k]), 233 + 33 * k) << row[k];
  // The preview's own set: talk goes too, the others close up.
  bar->SetPlaybackMode(0, 0);
  EXPECT_FALSE(Shown(1021));
  const int live[] = {1020, 1022, 1286, 1284, 1282, 1283, 1288, 1019, 1281, 1289};
  for (int k = 0; k < 10; ++k) EXPECT_EQ(X(live[k]), 233 + 33 * k) << live[k];
  ShotBar("toolbar-cloud");
}

TEST_F(ToolbarTest, LayoutStopAllAndTourActOnTheMainGrid) {
  CVideoManagerDlg* grid = dlg->m_pVideoManagerDlg;
  Press(1029);  // 25 windows
  EXPECT_EQ(grid->m_nDispMode, 25);
  Press(1281);
  EXPECT_EQ(Said(), QString()) << "nothing open: no question";
  ShowDevice(grid->Wnd(3), "Cam", "cam-1");
  // The press only asks. The box must stay open here, because the watch stops when OK is pressed
  // and not before.
  Press(1281);
  EXPECT_EQ(Message(), LoadString(319));
  EXPECT_TRUE(dlg->m_pResMsgDlg->IsStopAllPending());
  dlg->m_pResMsgDlg->OnBnClickedOk();
  EXPECT_EQ(grid->Wnd(3)->m_bWatching, 0);
  // SetUp emptied the tour list, so the grid answers in its own message window, not in the main
  // window's box.
  Press(1284);
  EXPECT_TRUE(grid->m_pMsgDlg->isVisible());
  EXPECT_EQ(grid->m_pMsgDlg->Text(), LoadString(442)) << "no tour configured";
}

TEST_F(ToolbarTest, RecordAllNeedsTheRightAndLockSparesAlarmAndLock) {
  g_nRightRecord = 0;
  Press(1289);
  EXPECT_EQ(Said(), LoadString(285));
  Press(1288);
  EXPECT_EQ(bar->m_bLocked, 1);
  EXPECT_FALSE(dlg->m_pVideoManagerDlg->isEnabled());
  EXPECT_FALSE(dlg->m_pPageDlg->isEnabled());
  for (int id : {1017, 1021, 1023, 1281, 1289, 1352, 1374}) EXPECT_FALSE(bar->Button(id)->isEnabled()) << id;
  // The lock button has to stay usable, or the lock could not be released from the bar.
  EXPECT_TRUE(bar->Button(1282)->isEnabled());
  EXPECT_TRUE(bar->Button(1288)->isEnabled());
}

TEST_F(ToolbarTest, BroadcastChecksThenStartsOnceAndStops) {
  FakeMirtelCtrl mirtel;
  IMirtelCtrl* saved = g_pMirtelCtrl;
  // The fake lives on this function's stack, so the global pointer and the device that refers to
  // it are both put back at the end.
  g_pMirtelCtrl = &mirtel;
  Press(1374);
  EXPECT_EQ(Said(), LoadString(1081)) << "an empty list";
  DevInfo dev = MakeDev("Door", "door-1");
  dev.Online = 1;
  dev.MirtelId = 42;
  dev.pMirtelCtrl = &mirtel;
  g_lstDevInfo.push_back(dev);
  // "gone-1" is in the broadcast list but not among the known devices, so only device 42 may be
  // added.
  Broadcast().lstDev = {{"door-1", "Door"}, {"gone-1", "Gone"}};
  // Open sound blocks the broadcast with a message, and the same press succeeds once it is off.
  dlg->m_pVideoManagerDlg->m_bSoundOn = 1;
  Press(1374);
  EXPECT_EQ(Said(), LoadString(1088));
  dlg->m_pVideoManagerDlg->m_bSoundOn = 0;
  Press(1374);
  EXPECT_EQ(bar->m_bBroadcast, 1);
  EXPECT_EQ(mirtel.CallsOf("StartBroadcast"), std::vector<std::string>{"StartBroadcast(0,8000,16,1)"});
  EXPECT_EQ(mirtel.CallsOf("AddBroadcastDevice"), std::vector<std::string>{"AddBroadcastDevice(42)"});
  EXPECT_EQ(g_lstDevInfo.back().AudioTalkState, 1);
  Press(1021);
  EXPECT_EQ(Said(), LoadString(1079)) << "no talk while broadcasting";
  // The codec changes while the broadcast runs. The next press must only stop it, and the new
  // format, 16000 with codec 1, appears with the start after that.
  Broadcast().nAudioCodec = 1;
  Press(1374);
  EXPECT_EQ(bar->m_bBroadcast, 0);
  EXPECT_EQ(mirtel.CallsOf("StartBroadcast").size(), 1u) << "stopping starts nothing";
  EXPECT_EQ(mirtel.CallsOf("StopBroadcast").size(), 1u);
  EXPECT_EQ(g_lstDevInfo.back().AudioTalkState, 0);
  Press(1374);
  EXPECT_EQ(mirtel.CallsOf("StartBroadcast").back(), "StartBroadcast(1,16000,16,2)");
  EXPECT_EQ(Said(), "") << "the microphone opened: nothing to say";
  Press(1374);
  // No microphone opens in the broadcast's format: the devices are told all
  // the same, and the operator learns they hear nothing.
  mirtel.SetResult("StartBroadcast", MIRTEL_E_NO_VOICE);
  Press(1374);
  EXPECT_EQ(bar->m_bBroadcast, 1);
  // One call for each of the three starts: codec 0, codec 1 and the one without a voice.
  EXPECT_EQ(mirtel.CallsOf("AddBroadcastDevice").size(), 3u);
  Shot(dlg->m_pResMsgDlg, "broadcast-without-voice");
  EXPECT_EQ(Said(), LoadString(9870));
  Press(1374);
  g_lstDevInfo.pop_back();
  g_pMirtelCtrl = saved;
}

TEST_F(ToolbarTest, FillModeAlarmLinkAndClock) {
  // The starting value is kept because the test checks the toggle, not a particular default.
  const int before = g_nFullDisp;
  Press(1283);
  EXPECT_EQ(g_nFullDisp, !before);
  Press(1283);
  EXPECT_EQ(g_nFullDisp, before);
  const int link = dlg->m_pAlarmListDlg->m_bAlarmLinkage;
  Press(1282);
  EXPECT_EQ(dlg->m_pAlarmListDlg->m_bAlarmLinkage, !link);
  g_nScreenWidth = 1024;
  {
    // A second toolbar is built while the width is 1024, and its block ends before the width goes
    // back to 1280.
    CVideoToolbarDlg small(dlg.get(), CVideoToolbarDlg::kEMap);
    EXPECT_FALSE(small.ClockRunning()) << "a 1024-pixel screen has no clock";
    small.ResizeWindow(TRUE);
    EXPECT_FALSE(small.ClockRunning());
  }
  g_nScreenWidth = 1280;
  bar->ResizeWindow(TRUE);
  EXPECT_TRUE(bar->ClockRunning());
  // The bar spans the screen less its margins: 1280 - 8 - 10 = 1262.
  EXPECT_EQ(bar->geometry().width(), 1280 - 8 - 10);
  bar->ResizeWindow(FALSE);
  EXPECT_FALSE(bar->ClockRunning());
}

}  // namespace
