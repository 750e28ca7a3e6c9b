// Pages moved onto extension screens and back, on the offscreen platform
// with three screens: the primary 1280 x 1024, screen 1 (1024 x 768 at
// x 1280) and screen 2 (800 x 600 at x 2304).
#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>

#include <cstdlib>
#include <string>

#include "app/CPageDlg.h"
#include "app/PopupMenu.h"
#include "playback/CPlayBackTollBar.h"
#include "settings/CSetSwitchStreamDlg.h"
#include "settings/CSysSettingDlg.h"
#include "sys/PreTranslate.h"
#include "tests/pages/PagesTestSupport.h"
#include "ui/CXImageButton.h"

namespace {
// Before the test main creates the application: the three-screen offscreen
// platform, unless the run names its own (Xvfb with three screens).
// A plain "offscreen" (as the test script exports it) becomes the
// three-screen one; any other platform is the run's own choice.
const int kScreens = [] {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  // The last argument of setenv allows overwriting. With 0, a run that exports plain "offscreen"
  // would keep that value and the fixture's screen count would fail.
  if (!platform || std::string(platform) == "offscreen")
    setenv("QT_QPA_PLATFORM", "offscreen:configfile=" KAVO_SCREENS_JSON, 1);
  return 0;
}();

using namespace pages_test;

// Both rectangles are in desktop coordinates, side by side: screen 1 starts where the primary
// ends, at 1280, and screen 2 at 1280 + 1024 = 2304. They have to agree with the layout in
// KAVO_SCREENS_JSON.
const QRect kScreen1(1280, 0, 1024, 768), kScreen2(2304, 0, 800, 600);

// Each test starts with the main window shown on three screens. Pages are moved the way an
// operator does it, by a right-click on a tab and a menu command, and the result is read from the
// page, from the screen's entry in m_lstExtScreen and from the main window's flags.
class ScreensTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a wrong platform is reported
    // here and not as a step past the end of the screen list in Ext().
    ASSERT_EQ(QGuiApplication::screens().size(), 3) << "the offscreen platform reads " KAVO_SCREENS_JSON;
    MainWindowFixture::SetUp();
    dlg->show();
  }
  CXImageButton* Tab(int k) { return dlg->m_pPageDlg->Tab(k); }
  // Screens count from 1, as in the menu: Ext(1) is the first list entry. There is no range check,
  // so n must lie between 1 and the list's size.
  ExtScreenInfo& Ext(int n) { return *std::next(dlg->m_lstExtScreen.begin(), n - 1); }

  // Right-clicks tab k and, when the menu comes, reads its items and chooses
  // `command` (0: none). Returns whether the menu came.
  bool RightClick(int k, UINT command, std::vector<std::pair<QString, bool>>* items = nullptr) {
    bool shown = false;
    // The runner stands in for the popup, which would otherwise wait for an operator. It reads the
    // check marks before the command is returned, so items show the state before the move.
    PopupMenuRunner previous = SetPopupMenuRunner([&](QMenu* menu, const QPoint&) -> QAction* {
      shown = true;
      if (items)
        for (QAction* a : menu->actions()) items->emplace_back(a->text(), a->isChecked());
      return FindMenuCommand(menu, command);
    });
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    // The press goes straight to the pre-translate step. The menu has to run within this call,
    // because the runner is taken away and `shown` is read right after it.
    kavo::RunPreTranslate(Tab(k), &press);
    // The lambda holds references to locals of this call, so it must not stay installed after the
    // return.
    SetPopupMenuRunner(previous);
    return shown;
  }
  QRect PageArea() const {
    // The top strip scales with the window height in whole numbers: 1024 * 52 / 768 = 69. The page
    // area then runs from 235 to 1272 across and from 69 + 39 = 108 to 1014 down.
    const int T = 1024 * 52 / 768;
    return RectFromLTRB(235, T + 39, 1280 - 8, 1024 - 10);
  }
};

TEST_F(ScreensTest, ExtensionScreensHaveTheirOwnVideoManagers) {
  ASSERT_EQ(dlg->m_lstExtScreen.size(), 2u);
  EXPECT_EQ(Ext(1).rcMonitor, kScreen1);
  EXPECT_EQ(Ext(2).rcMonitor, kScreen2);
  EXPECT_TRUE(Ext(1).pVideoMgr->isVisible());
  EXPECT_EQ(Ext(1).pVideoMgr->geometry(), kScreen1);
  EXPECT_EQ(Ext(2).pVideoMgr->m_nMonitorNum, 2);
}

TEST_F(ScreensTest, RecordPageToScreenOneAndBack) {
  std::string logPath = kavo::test::MakeTempDir("menulog") + "clientlog.txt";
  OpenLog(logPath.c_str());
  std::vector<std::pair<QString, bool>> items;
  // Starts from a view mode other than 1, so that the 1 expected after the move shows that the
  // move itself set it.
  dlg->m_pSearchRecDlg->m_pDevListDlg->m_nViewMode = 2;
  ASSERT_TRUE(RightClick(2, ID_MOVE_TO_SCREEN1, &items));
  // The menu has three items even though this desk has only two extension screens.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0], std::make_pair(QString::fromUtf8("移至扩展屏1"), false));
  EXPECT_EQ(items[2], std::make_pair(QString::fromUtf8("移至扩展屏3"), false));

  CSearchRecDlg* rec = dlg->m_pSearchRecDlg;
  EXPECT_TRUE(rec->isWindow());
  EXPECT_TRUE(rec->isVisible());
  EXPECT_EQ(rec->geometry(), kScreen1);
  EXPECT_EQ(rec->m_bExtScreen, 1);
  EXPECT_EQ(rec->m_nMonitor, 1);
  // nPage names the page standing on the screen: 1 for the record page here, 2 for the alarm
  // search in a later test, 0 when the screen is free.
  EXPECT_EQ(Ext(1).nPage, 1);
  EXPECT_FALSE(Ext(1).pVideoMgr->isVisible());
  EXPECT_EQ(dlg->m_bPageOnExtScreen, 1);
  EXPECT_EQ(rec->m_pDevListDlg->m_nViewMode, 1) << "its own list back in the group view";
  EXPECT_EQ(rec->m_pTimeBar->View().size(), rec->m_pTimeBar->size()) << "the timeline is drawn for the screen";
  Shot(rec, "record-page-on-screen-1");

  // RightClick appends to the list, so without this items[0] would still be the unchecked entry of
  // the first menu.
  items.clear();
  ASSERT_TRUE(RightClick(2, ID_MOVE_TO_SCREEN1, &items));  // the same screen again: home
  EXPECT_TRUE(items[0].second) << "the screen the page is on is checked";
  EXPECT_FALSE(items[1].second);
  EXPECT_FALSE(rec->isWindow());
  EXPECT_EQ(rec->parentWidget(), dlg.get());
  EXPECT_TRUE(rec->isHidden());
  EXPECT_EQ(rec->geometry(), PageArea());
  EXPECT_EQ(rec->m_bExtScreen, 0);
  EXPECT_EQ(rec->m_nMonitor, 0);
  EXPECT_EQ(Ext(1).nPage, 0);
  EXPECT_TRUE(Ext(1).pVideoMgr->isVisible());
  EXPECT_EQ(dlg->m_bPageOnExtScreen, 0);
  CloseLog();
  const std::string log = kavo::test::ReadFile(logPath);
  // Each right-click logs the monitor the page stood on before the command ran: 0 for the first, 1
  // for the second.
  EXPECT_NE(log.find("CPageDlg: init record button menu, nMonitor=0"), std::string::npos);
  EXPECT_NE(log.find("CPageDlg: init record button menu, nMonitor=1"), std::string::npos);

  dlg->m_pPageDlg->Tab(2)->click();
  EXPECT_TRUE(rec->isVisible()) << "back home it is an ordinary page again";
}

TEST_F(ScreensTest, FromScreenOneToScreenTwo) {
  RightClick(2, ID_MOVE_TO_SCREEN1);
  placeholder::ClearCalls();
  RightClick(2, ID_MOVE_TO_SCREEN2);
  CSearchRecDlg* rec = dlg->m_pSearchRecDlg;
  EXPECT_EQ(rec->geometry(), kScreen2);
  EXPECT_EQ(rec->m_nMonitor, 2);
  EXPECT_TRUE(Ext(1).pVideoMgr->isVisible()) << "screen 1 gets its video manager back";
  EXPECT_EQ(Ext(1).nPage, 0);
  EXPECT_FALSE(Ext(2).pVideoMgr->isVisible());
  EXPECT_EQ(Ext(2).nPage, 1);
  std::vector<std::pair<QString, bool>> items;
  // Command 0 chooses nothing, so the menu is only read and the page stays on screen 2.
  RightClick(2, 0, &items);
  EXPECT_TRUE(items[1].second) << "item 2 checked with the page on screen 2";
}

TEST_F(ScreensTest, APageTakingAnOccupiedScreenSendsTheOtherHome) {
  dlg->m_pTVWallManager->m_pDevListDlg->m_nViewMode = 2;
  RightClick(5, ID_MOVE_TO_SCREEN1);  // TV wall
  EXPECT_EQ(dlg->m_pTVWallManager->m_rcScreen, kScreen1);
  EXPECT_EQ(dlg->m_pTVWallManager->m_pDevListDlg->m_nViewMode, 1);
  placeholder::ClearCalls();
  RightClick(3, ID_MOVE_TO_SCREEN1);  // alarm search onto the same screen
  CTVWallManager* wall = dlg->m_pTVWallManager;
  EXPECT_FALSE(wall->isWindow());
  EXPECT_TRUE(wall->isHidden());
  EXPECT_EQ(wall->m_bExtScreen, 0);
  EXPECT_EQ(wall->m_rcScreen, PageArea());
  EXPECT_EQ(dlg->m_pSearchAlarmDlg->geometry(), kScreen1);
  // The screen's entry must change from the wall to the alarm search, not fall back to 0 when the
  // wall goes home.
  EXPECT_EQ(Ext(1).nPage, 2);
  EXPECT_FALSE(Ext(1).pVideoMgr->isVisible()) << "the screen's video manager stays hidden";
  // One page left and another arrived, so the main window still counts a page as being out.
  EXPECT_EQ(dlg->m_bPageOnExtScreen, 1);
}

TEST_F(ScreensTest, ConfigurationAndMapArrive) {
  // A sub-page other than 0, so that the reset by the move can be seen.
  g_nCfgPage = 1;
  RightClick(4, ID_MOVE_TO_SCREEN2);
  EXPECT_EQ(g_nCfgPage, 0) << "always on its device sub-page";
  EXPECT_EQ(dlg->m_pCfgManagerDlg->geometry(), kScreen2);
  CMapVideodlg* video = dlg->m_pMapManagerDlg->m_pMapDlg->m_pMapVideoDlg;
  // The video is shown again before each move, since a window that was hidden already would prove
  // nothing.
  video->show();
  RightClick(6, ID_MOVE_TO_SCREEN1);
  EXPECT_TRUE(video->isHidden()) << "the map video closes when the page moves";
  EXPECT_TRUE(dlg->MapPageOnExtScreen());
  video->show();
  RightClick(6, ID_MOVE_TO_SCREEN1);
  EXPECT_TRUE(video->isHidden()) << "and on the way home";
  EXPECT_FALSE(dlg->MapPageOnExtScreen());
}

// The system dialog's extension-screen box applies at once: off, every
// screen's video manager is hidden and emptied and a page standing on a
// screen comes home; on, the managers show again.
TEST_F(ScreensTest, SwitchingTheExtensionScreensOffBringsThePagesHome) {
  RightClick(2, ID_MOVE_TO_SCREEN1);
  CSearchRecDlg* rec = dlg->m_pSearchRecDlg;
  ASSERT_EQ(rec->m_nMonitor, 1);
  // Screen 1 holds a page and screen 2 a running video, so one click on the box has to deal with
  // both cases.
  ShowDevice(Ext(2).pVideoMgr->m_pVideoWnd[0], "Cam", "c1");
  dlg->OnSysConfig();
  auto* box = static_cast<QAbstractButton*>(
      dlg->m_pSysSettingDlg->m_pSwitchStream->Ctrl(CSetSwitchStreamDlg::IDC_CHECK_MONITOR));
  ASSERT_TRUE(box->isChecked());
  box->click();
  EXPECT_EQ(g_nMonitorMode, 0);
  EXPECT_EQ(rec->m_nMonitor, 0);
  EXPECT_EQ(rec->m_bExtScreen, 0);
  EXPECT_FALSE(rec->isWindow()) << "a page of the main window again";
  EXPECT_EQ(Ext(1).nPage, 0);
  for (int n : {1, 2}) EXPECT_FALSE(Ext(n).pVideoMgr->isVisible()) << n;
  EXPECT_EQ(Ext(2).pVideoMgr->m_pVideoWnd[0]->m_bWatching, 0) << "its videos stopped";
  // The record page went home with the first click, so screen 1 is free and its manager is
  // expected back along with that of screen 2.
  box->click();
  EXPECT_EQ(g_nMonitorMode, 1);
  for (int n : {1, 2}) EXPECT_TRUE(Ext(n).pVideoMgr->isVisible()) << n;
}

TEST_F(ScreensTest, APageOnAScreenStaysThereWhileTheMainWindowSwitches) {
  RightClick(2, ID_MOVE_TO_SCREEN1);
  CSearchRecDlg* rec = dlg->m_pSearchRecDlg;
  // The preview comes last, so the current page noted after the loop is not the record page.
  for (int k : {3, 4, 5, 6, 1}) {
    Tab(k)->click();
    EXPECT_TRUE(rec->isVisible()) << k;
    EXPECT_EQ(rec->geometry(), kScreen1);
  }
  const int page = g_nCurPage;
  Tab(2)->click();
  EXPECT_EQ(g_nCurPage, page) << "its tab does nothing";
  DevInfo dev = MakeDev("Cam", "c1");
  // The main window is on the preview now, yet the selected device must still be handed to the
  // record page on its screen.
  dlg->OnDevTreeSelDev(&dev);
  EXPECT_STREQ(rec->m_oDevInfo.DevName, "Cam") << "device clicks still reach it";
  dlg->OnBnClickedBtnMax();
  EXPECT_EQ(dlg->m_bMaximized, 1) << "no restore while a page is on a screen";
}

TEST_F(ScreensTest, TVWallLayoutDialogFollowsTheWall) {
  QWidget* layout = dlg->m_pDrawTVwallDlg;
  layout->resize(300, 200);
  dlg->ShowTVWallLayoutDlg();
  // Half of the 300 x 200 dialog is taken off the window's centre. For a 1280 x 1024 window that
  // is (639, 511) - (150, 100) = (489, 411).
  const QPoint centred = dlg->rect().center() - QPoint(150, 100);
  EXPECT_EQ(layout->pos(), centred);
  EXPECT_FALSE(layout->isHidden());
  RightClick(5, ID_MOVE_TO_SCREEN1);
  dlg->ShowTVWallLayoutDlg();
  // The same offset is moved by the screen's corner, not centred anew in the smaller screen: (489,
  // 411) becomes (1769, 411).
  EXPECT_EQ(layout->pos(), centred + kScreen1.topLeft()) << "over the wall on its screen";
}

TEST_F(ScreensTest, WhenTheMenuIsOffered) {
  EXPECT_FALSE(RightClick(1, 0)) << "the preview has no screen menu";
  Tab(2)->click();
  EXPECT_FALSE(RightClick(2, 0)) << "not for the current page";
  g_nRightAlarm = 0;
  EXPECT_FALSE(RightClick(3, 0)) << "not for a page the user may not open";
  g_nRightAlarm = 1;
  g_nMonitorMode = 0;
  EXPECT_FALSE(RightClick(3, 0)) << "not while extension screens are off";
  // With the mode off no menu comes to record the clicked tab, so it is set by hand. The move
  // itself must refuse too, not just the menu.
  dlg->m_pPageDlg->m_hRClickTab = Tab(3);
  dlg->MovePageToScreen(1);
  EXPECT_EQ(dlg->m_pSearchAlarmDlg->m_bExtScreen, 0);
  g_nMonitorMode = 1;
  dlg->OnMoveToScreen3();  // only two screens
  EXPECT_EQ(dlg->m_pSearchAlarmDlg->m_bExtScreen, 0);
  // With the right and the mode restored the same tab offers its menu, which shows that the
  // refusals above came from those settings.
  EXPECT_TRUE(RightClick(3, 0));
}

TEST_F(ScreensTest, WatchesUseTheExtensionScreensToo) {
  DevInfo dev = MakeDev("Cam", "c1");
  // The grid's AddWatch selects the window it opens in and makes its grid the active one.
  for (int i = 0; i < CVideoManagerDlg::kWndCount; ++i) ShowDevice(dlg->m_pVideoManagerDlg->m_pVideoWnd[i], "x", "y");
  Ext(1).pVideoMgr->m_nSelWnd = 4;
  dlg->OpenWatchInCurWnd(&dev);
  EXPECT_EQ(dlg->m_pActiveVideoMgr, Ext(1).pVideoMgr);
  EXPECT_EQ(Ext(1).pVideoMgr->m_nSelWnd, 4);
  // A drop names its window, so the watch must open in window 6 of screen 2 and not in the grid
  // that was active before.
  dlg->OnDropDevOnVideoWnd(Surface(Ext(2).pVideoMgr->m_pVideoWnd[6]), &dev);
  EXPECT_EQ(dlg->m_pActiveVideoMgr, Ext(2).pVideoMgr);
  EXPECT_EQ(Ext(2).pVideoMgr->m_nSelWnd, 6);

  ShowDevice(Ext(2).pVideoMgr->m_pVideoWnd[1], "Cam", "c1");
  ShowDevice(dlg->m_pVideoManagerDlg->m_pVideoWnd[3], "Cam", "c1");
  // The same camera is open in two grids. Stopping it must reach the extension grid even with the
  // mode off.
  g_nMonitorMode = 0;
  dlg->OnStopWatch(&dev, 0);
  EXPECT_FALSE(dlg->m_pVideoManagerDlg->m_pVideoWnd[3]->m_bWatching);
  EXPECT_FALSE(Ext(2).pVideoMgr->m_pVideoWnd[1]->m_bWatching);

  Ext(1).pVideoMgr->m_bTalkOn = 1;
  dlg->m_pActiveVideoMgr = Ext(1).pVideoMgr;
  EXPECT_EQ(dlg->CheckTalkBusy(), 0) << "the manager that has the focus may talk on";
  // The talk is still on in screen 1's manager. Only the active manager has changed, and that
  // alone turns the answer from 0 to -1.
  dlg->m_pActiveVideoMgr = dlg->m_pVideoManagerDlg;
  EXPECT_EQ(dlg->CheckTalkBusy(), -1);
  Ext(1).pVideoMgr->m_bTalkOn = 0;
  Ext(2).pVideoMgr->m_bSoundOn = 1;
  // g_nMonitorMode is still 0 from above, so this also covers closing sound on an extension grid
  // while the mode is off.
  EXPECT_EQ(dlg->CloseAllSound(), 0);
  EXPECT_EQ(Ext(2).pVideoMgr->m_bSoundOn, 0);
}

}  // namespace
