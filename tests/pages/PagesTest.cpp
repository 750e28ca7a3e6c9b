// Page switching, the tab bar and the forwarding methods of the main window,
// over the placeholder panels on the offscreen platform.
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>

#include <thread>

#include "app/CPageDlg.h"
#include "app/PopupMenu.h"
#include "core/WindowMessages.h"
#include "devices/CSettingDevInfoDlg.h"
#include "devices/CTreeCtrl.h"
#include "devices/DevTreeRules.h"
#include "recording/RecSchemeRules.h"
#include "sdk/mirtel/FakeMirtelCtrl.h"
#include "settings/CDlgRemoteConfig.h"
#include "settings/CSettingMaintDlg.h"
#include "settings/CSettingRecordDlg.h"
#include "settings/RemoteConfigLibs.h"
#include "sys/DlgItems.h"
#include "sys/PreTranslate.h"
#include "sys/StringTable.h"
#include "tests/pages/PagesTestSupport.h"
#include "ui/CReportCtrl.h"
#include "ui/CResMsgDlg.h"
#include "ui/CXImageButton.h"

namespace {
using namespace pages_test;

// The strip has 13 places: the odd ones are the six tabs, the even ones the narrow pieces between
// and around them. Tab k sits at place 2k-1, so tab 3 puts picture 2 at place 5, with 7 and 3 on
// either side of it. The end places have pictures of their own: place 0 changes from 1 to 8 once
// tab 1 is not chosen, and place 12 from 6 to 9 when tab 6 is.
TEST(TabBarFaces, PicturesAndPlacesPerChosenTab) {
  using F = std::array<int, 13>;
  EXPECT_EQ(TabFaces(1), (F{1, 2, 3, 4, 5, 4, 5, 4, 5, 4, 5, 4, 6}));
  EXPECT_EQ(TabFaces(3), (F{8, 4, 5, 4, 7, 2, 3, 4, 5, 4, 5, 4, 6}));
  EXPECT_EQ(TabFaces(6), (F{8, 4, 5, 4, 5, 4, 5, 4, 5, 4, 7, 2, 9}));

  // The pieces join without gaps: each left edge is the one before plus that piece's width, as in
  // 7 + 29 = 36 and 36 + 136 = 172. The second argument of TabGeometry moves the whole row right,
  // here by 3.
  const int xs[13] = {7, 36, 172, 201, 337, 366, 502, 531, 667, 696, 832, 861, 997};
  for (int k = 1; k <= 6; ++k) {
    const auto rects = TabGeometry(k, 3);
    for (int pos = 0; pos < 13; ++pos) {
      EXPECT_EQ(rects[pos].x(), 3 + xs[pos]);
      EXPECT_EQ(rects[pos].width(), pos % 2 ? 136 : 29);
      // The chosen tab and its two neighbours are 3 pixels taller than the rest. For k = 1 these
      // are places 0 to 2, for k = 6 places 10 to 12.
      const bool chosenOrBeside = std::abs(pos - (2 * k - 1)) <= 1;
      EXPECT_EQ(rects[pos].height(), chosenOrBeside ? 34 : 31) << "k " << k << " pos " << pos;
    }
  }
}

class PagesTest : public MainWindowFixture {
 protected:
  // k counts from 1, as on the bar, while g_nCurPage counts from 0, so tab k leads to page k - 1.
  CXImageButton* Tab(int k) { return dlg->m_pPageDlg->Tab(k); }
  void Click(int k) { Tab(k)->click(); }
};

// Each tab is clicked twice from another page: first with its right taken away, which must leave
// page and bar as they were, then with all rights back, which must switch both.
TEST_F(PagesTest, TabsCheckRightsAndShowTheRefusals) {
  // Indexed by tab number, so entry 0 is a filler. Tabs 5 and 6 depend on the same right,
  // g_nRightTVWall, but refuse with different texts, 290 and 293.
  const UINT refusals[7] = {0, 284, 285, 286, 287, 290, 293};
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    // Starting from another tab matters: a click on the page already showing would leave
    // g_nCurPage unchanged whether or not the right was checked.
    Click(k == 1 ? 2 : 1);
    const int page = g_nCurPage, chosen = dlg->m_pPageDlg->ChosenTab();
    HideMessage();
    Right(k) = 0;
    Click(k);
    EXPECT_EQ(Message(), LoadString(refusals[k]));
    EXPECT_EQ(g_nCurPage, page);
    EXPECT_EQ(dlg->m_pPageDlg->ChosenTab(), chosen) << "the bar does not change";
    GrantAll();
    HideMessage();
    Click(k);
    EXPECT_EQ(g_nCurPage, k - 1);
    EXPECT_EQ(Message(), QString());
    // The flag follows the page: the first three tabs set it to 1, the last three to 0. A new page
    // has to choose a value too, or it inherits that of the page before.
    EXPECT_EQ(g_bDevTreeShowChannel, k <= 3 ? 1 : 0);
    EXPECT_EQ(Tab(k)->TextColor(), CPageDlg::kChosenColor);
    EXPECT_EQ(Tab(k == 1 ? 2 : 1)->TextColor(), 0u);
    EXPECT_EQ(Tab(k)->height(), 34);
    EXPECT_EQ(dlg->m_pDeviceListDlg->ViewButton(CDeviceListDlg::IDC_BTN_MAPLIST)->isEnabled(), k == 6)
        << "map list only on the e-map";
    EXPECT_EQ(dlg->m_bMarqueeRedraw, 1);
  }
  EXPECT_EQ(LoadString(290), QString::fromUtf8("您没有电视墙管理权限，请与管理员联系！"));
}

TEST_F(PagesTest, SamePageAgainChangesNothingButTheBar) {
  Click(2);
  const int repaints = dlg->m_nPageStripRepaints;
  // The first click has done the real switch; its calls and the marquee flag are cleared so that
  // what is found below can come from the second click alone.
  placeholder::ClearCalls();
  dlg->m_bMarqueeRedraw = 0;
  Click(2);
  EXPECT_TRUE(placeholder::Calls().empty()) << "nothing hidden, shown or called";
  EXPECT_EQ(dlg->m_nPageStripRepaints, repaints);
  EXPECT_EQ(dlg->m_bMarqueeRedraw, 1) << "the bar still asks the marquee to repaint";
  // A real page change repaints the strip exactly once, which shows that the unchanged counter
  // above was not simply a dead one.
  Click(3);
  EXPECT_EQ(dlg->m_nPageStripRepaints, repaints + 1);
}

// What each page shows, where the left column goes and what the toolbar is told.
TEST_F(PagesTest, VisibilityAndPlacesPerPage) {
  // T is the title height scaled from a 768-line screen, in whole numbers: 1024 * 52 / 768 = 69.
  // The device list then starts at 69 + 39 = 108. On page 0 it is 1024 - 69 - 95 = 860 high and
  // ends at 968, where the PTZ button begins; elsewhere it is 906 high and ends at 1014, 10 above
  // the bottom edge.
  const int H = 1024, T = H * 52 / 768;
  struct Row {
    int page;
    std::vector<QWidget*> shown;
    int listHeight;            // 0: the device list is hidden
    std::vector<int> toolbar;  // of the probed buttons, those the toolbar shows
    int viewMode;              // of the device list: 1 groups, 3 maps
  };
  CLumoraDlg& d = *dlg;
  const std::vector<Row> rows = {
      {0,
       {d.m_pVideoToolbarDlg, d.m_pVideoManagerDlg, d.m_pDeviceListDlg, d.m_btnPtz, d.m_btnAlarm},
       H - T - 95,
       {1017, 1023, 1284, 1352},
       1},
      {1, {d.m_pVideoToolbarDlg, d.m_pDeviceListDlg, d.m_pSearchRecDlg}, H - T - 49, {1017, 1352, 1380}, 1},
      {2, {d.m_pDeviceListDlg, d.m_pSearchAlarmDlg}, H - T - 49, {}, 1},
      {3, {d.m_pCfgManagerDlg}, 0, {}, 1},
      {4, {d.m_pVideoToolbarDlg, d.m_pDeviceListDlg, d.m_pTVWallManager}, H - T - 49, {1284, 1285}, 1},
      {5, {d.m_pVideoToolbarDlg, d.m_pDeviceListDlg, d.m_pMapManagerDlg}, H - T - 49, {1352}, 3},
  };
  // Whatever is in this list but not in a row's shown set must be hidden, so a panel left over
  // from the previous page fails the test. A new panel has to be added here to be checked at all.
  const std::vector<QWidget*> all = {d.m_pVideoToolbarDlg, d.m_pVideoManagerDlg, d.m_pDeviceListDlg, d.m_btnPtz,
                                     d.m_btnAlarm,         d.m_pPTZDlg,          d.m_pAlarmListDlg,  d.m_pLogToolDlg,
                                     d.m_pSearchRecDlg,    d.m_pSearchAlarmDlg,  d.m_pCfgManagerDlg, d.m_pTVWallManager,
                                     d.m_pMapManagerDlg};
  // isVisible is false for a child of a window that is not shown, so the main window has to be up
  // before the rows are compared.
  d.show();
  for (const Row& row : rows) {
    SCOPED_TRACE("page " + std::to_string(row.page));
    Click(row.page == 0 ? 2 : 1);  // come from another page
    d.m_pAlarmListDlg->show();     // the alarm list and log bar up: every page closes them
    d.m_bAlarmListShown = 1;
    d.m_pLogToolDlg->show();
    // 2 is neither of the expected modes, so the 1 or 3 found afterwards must have been set by the
    // page switch.
    d.m_pDeviceListDlg->m_nViewMode = 2;
    placeholder::ClearCalls();
    Click(row.page + 1);
    for (QWidget* w : all) {
      const bool expected = std::find(row.shown.begin(), row.shown.end(), w) != row.shown.end();
      EXPECT_EQ(w->isVisible(), expected) << w->objectName().toStdString();
    }
    // Page 3 hides the list and gives no height, so its place is not compared there.
    if (row.listHeight) EXPECT_EQ(d.m_pDeviceListDlg->geometry(), QRect(10, T + 39, 219, row.listHeight));
    // An empty row means not checked, not that no button may show: pages 2 and 3 do not show the
    // toolbar.
    if (!row.toolbar.empty()) {
      // Live buttons, the tour, the TV-wall drawing, the mouse modes, the playback layouts.
      std::vector<int> toolbar;
      for (int id : {1017, 1023, 1284, 1285, 1352, 1380})
        if (d.m_pVideoToolbarDlg->Button(id)->isVisibleTo(d.m_pVideoToolbarDlg)) toolbar.push_back(id);
      EXPECT_EQ(toolbar, row.toolbar);
    }
    EXPECT_EQ(d.m_pDeviceListDlg->m_nViewMode, row.viewMode);
    if (row.page == 0) {
      EXPECT_EQ(d.m_bAlarmListShown, 0);
      // The two buttons stack under the list: PTZ from 968 to 991, alarm from 991 to 1014.
      EXPECT_EQ(d.m_btnPtz->geometry(), QRect(10, H - 56, 219, 23));
      EXPECT_EQ(d.m_btnAlarm->geometry(), QRect(10, H - 33, 219, 23));
    }
    Shot(&d, "page-" + std::to_string(row.page));
  }
  EXPECT_EQ(d.m_pTVWallManager->m_rcPage, RectFromLTRB(235, T + 39, 1280 - 8, 1024 - 10));
}

// Leaving the preview hides the PTZ panel, but entering it does not touch the panel. It is shown
// by hand on page 1 to prove this: an entry that reset the panel would hide it again.
TEST_F(PagesTest, PreviewKeepsThePtzPanelAsItWas) {
  dlg->m_pPTZDlg->show();
  Click(2);
  EXPECT_TRUE(dlg->m_pPTZDlg->isHidden());
  dlg->m_pPTZDlg->show();
  Click(1);
  EXPECT_FALSE(dlg->m_pPTZDlg->isHidden());
}

TEST_F(PagesTest, LeavingConfigurationAndMapCloseWhatTheyHost) {
  auto* devPage = new CSettingDevInfoDlg(dlg->m_pCfgManagerDlg);
  // The panel is exchanged before the configuration page is entered, so that the switch and the
  // later search stop work on this one.
  dlg->m_pCfgManagerDlg->m_pSettingDevInfoDlg = devPage;
  Click(4);
  // A camera's configuration window open on the remote-configuration sub-page.
  remotecfg::LoadLibrariesFrom(QCoreApplication::applicationDirPath().toStdString() + "/");
  CDlgRemoteConfig* remote = dlg->m_pCfgManagerDlg->m_pDlgRemoteConfig;
  DevInfo cam = MakeDev("Cam", "c9");
  cam.DevType = DEV_TYPE_IPC;
  cam.Online = 1;
  remote->ShowConfig(&cam);
  // Without an open handle the -1 expected after the switch would prove nothing, so the test stops
  // here if the window did not open.
  ASSERT_GT(remote->m_hCfgHandle, 0);
  const std::string logPath = kavo::test::MakeTempDir("searchlog") + "clientlog.txt";
  // The log is opened just before leaving and closed before it is read, so the line looked for
  // comes from the page switch and is written out by then.
  OpenLog(logPath.c_str());
  placeholder::ClearCalls();
  Click(2);
  CloseLog();
  EXPECT_NE(kavo::test::ReadFile(logPath).find("CSettingDevInfoDlg::OnStopSearch(): Stop IPC search."),
            std::string::npos)
      << "no LAN search outlives the page";
  EXPECT_EQ(remote->m_hCfgHandle, -1) << "the configuration window is closed";
  EXPECT_TRUE(remote->findChildren<QWidget*>("KavoRemoteConfigWindow").isEmpty());
  EXPECT_TRUE(remote->isHidden());
  EXPECT_TRUE(dlg->m_pMapManagerDlg->m_pMapDlg->m_pMapVideoDlg->isHidden())
      << "every page but the e-map closes its video";

  Click(6);
  CMapVideodlg* video = dlg->m_pMapManagerDlg->m_pMapDlg->m_pMapVideoDlg;
  // The video is shown by hand on the e-map page, so that going to the preview has something to
  // close.
  video->show();
  Click(1);
  EXPECT_TRUE(video->isHidden());
}

// g_nCfgPage is -1 after the fixture's set-up, meaning no sub-page chosen yet. After that it keeps
// the last sub-page while other pages show, and a return to the configuration uses it.
TEST_F(PagesTest, ConfigurationSubPageMemory) {
  Click(4);
  EXPECT_EQ(g_nCfgPage, 0) << "first entry after a local login: the device sub-page";
  EXPECT_FALSE(dlg->m_pCfgManagerDlg->m_pSettingDevInfoDlg->isHidden());
  const int T = 1024 * 52 / 768;
  // Numbers for a 1280 x 1024 window: left 10, top 69 - 1 = 68, right 1272, bottom 1014. The tool
  // row below lies in the page's own coordinates, hence 0, 0 and the width 1272 - 10 = 1262.
  EXPECT_EQ(dlg->m_pCfgManagerDlg->m_rcStored, RectFromLTRB(10, T - 1, 1280 - 8, 1024 - 10));
  EXPECT_EQ(dlg->m_pCfgManagerDlg->m_pConfigToolDlg->geometry(), QRect(0, 0, 1280 - 8 - 10, 40)) << "laid out";

  dlg->ShowCfgUserPage();
  Click(1);
  placeholder::ClearCalls();
  Click(4);
  EXPECT_EQ(g_nCfgPage, 1);
  EXPECT_FALSE(dlg->m_pCfgManagerDlg->isHidden());
  EXPECT_FALSE(dlg->m_pCfgManagerDlg->m_pSettingUserInfoDlg->isHidden()) << "shown as it was left";
  EXPECT_FALSE(dlg->m_pCfgManagerDlg->m_pUserListDlg->isHidden());

  g_lstDevInfo.push_back(MakeDev("Gate", "G1"));  // the default strategy is made for it
  dlg->ShowCfgRecordPage();
  CSettingRecordDlg* recordPage = dlg->m_pCfgManagerDlg->m_pSettingRecordDlg;
  RecSchemeInfo other;
  // Showing a strategy that is not the default makes the re-entry visible: had the sub-page merely
  // been shown again, it would still hold this one.
  recordPage->ShowSchemeInfo(&other);
  Click(1);
  Click(4);
  EXPECT_TRUE(recscheme::IsDefaultScheme(recordPage->CurScheme())) << "the record sub-page is entered again";
  // The global list holds plain pointers, so clearing it alone would leak the strategies made
  // during the test.
  for (RecSchemeInfo* s : g_lstRecSchemeInfo) delete s;
  g_lstRecSchemeInfo.clear();

  dlg->ShowCfgRemoteCfgPage();
  Click(1);
  Click(4);
  EXPECT_FALSE(dlg->m_pCfgManagerDlg->m_pDlgRemoteConfig->isHidden());
}

TEST_F(PagesTest, FirstConfigurationEntryAfterACloudLoginIsTheRecordSubPage) {
  // Login type 1 stands for the cloud login. With g_nCfgPage still at -1 it changes the first
  // sub-page from 0, the devices, to 2, the recording.
  g_nLoginType = 1;
  g_lstDevInfo.push_back(MakeDev("Gate", "G1"));
  Click(4);
  EXPECT_EQ(g_nCfgPage, 2);
  EXPECT_TRUE(recscheme::IsDefaultScheme(dlg->m_pCfgManagerDlg->m_pSettingRecordDlg->CurScheme()))
      << "the record sub-page shows the default strategy";
  for (RecSchemeInfo* s : g_lstRecSchemeInfo) delete s;
  g_lstRecSchemeInfo.clear();
  EXPECT_TRUE(dlg->m_pCfgManagerDlg->m_pSettingDevInfoDlg->isHidden());
}

TEST_F(PagesTest, TVWallAreaFollowsARestoredWindow) {
  // The window starts at the full 1280 x 1024, so this click restores it to 1024 x 768. T becomes
  // 52, and both the wall and the list run from 91 to 758.
  dlg->OnBnClickedBtnMax();
  Click(5);
  const int T = 768 * 52 / 768;
  EXPECT_EQ(dlg->m_pTVWallManager->geometry(), RectFromLTRB(235, T + 39, 1024 - 8, 768 - 10));
  EXPECT_EQ(dlg->m_pDeviceListDlg->geometry(), QRect(10, T + 39, 219, 768 - T - 49));
}

TEST_F(PagesTest, DeviceClicksAreRoutedByPage) {
  DevInfo dev = MakeDev("Cam", "c1");
  auto* devPage = new CSettingDevInfoDlg(dlg->m_pCfgManagerDlg);
  dlg->m_pCfgManagerDlg->m_pSettingDevInfoDlg = devPage;
  // Page and sub-page are set directly instead of by clicks, so nothing but the routing in
  // OnDevTreeSelDev decides who gets the device.
  g_nCurPage = 3;
  g_nCfgPage = 0;
  dlg->OnDevTreeSelDev(&dev);
  EXPECT_STREQ(devPage->ShownDevInfo().DevName, "Cam") << "the device page shows it";
  // An offline device: each configuration sub-page tells it in its own box.
  DevInfo offline = dev;
  offline.Online = 0;
  g_nCurPage = 3;
  g_nCfgPage = 3;
  dlg->m_pResMsgDlg->hide();
  dlg->OnDevTreeSelDev(&offline);
  EXPECT_EQ(dlg->m_pResMsgDlg->Text(), LoadString(821)) << "the remote configuration page answers";
  g_nCfgPage = 4;
  dlg->OnDevTreeSelDev(&offline);
  EXPECT_EQ(dlg->m_pCfgManagerDlg->m_pSettingMaintDlg->m_pResMsgDlg->Text(), LoadString(821))
      << "the maintenance page answers";
  // Outside the configuration the sub-page number plays no part; -1 makes sure no sub-page can
  // answer instead of the search.
  g_nCurPage = 1;
  g_nCfgPage = -1;
  dlg->OnDevTreeSelDev(&dev);
  EXPECT_STREQ(dlg->m_pSearchRecDlg->m_oDevInfo.DevName, "Cam") << "the record search takes it";
  g_nCurPage = 2;
  dlg->OnDevTreeSelDev(&dev);
  EXPECT_STREQ(dlg->m_pSearchAlarmDlg->m_DevInfo.DevName, "Cam") << "the alarm search takes it";
  // A page on an extension screen still gets the clicks.
  g_nCurPage = 0;
  // With a monitor number set, the record search takes the device although the main window is on
  // the preview, page 0.
  dlg->m_pSearchRecDlg->m_nMonitor = 2;
  DevInfo other = MakeDev("Gate", "c2");
  dlg->OnDevTreeSelDev(&other);
  EXPECT_STREQ(dlg->m_pSearchRecDlg->m_oDevInfo.DevName, "Gate");
  dlg->m_pSearchRecDlg->m_nMonitor = 0;
}

// Windows 5 and 9 both show the device and window 2 is selected, so ending on 5 means that the
// lowest matching window wins.
TEST_F(PagesTest, PreviewClickSelectsTheWindowShowingTheDevice) {
  CVideoManagerDlg* mgr = dlg->m_pVideoManagerDlg;
  ShowDevice(mgr->m_pVideoWnd[5], "Cam", "c1");
  ShowDevice(mgr->m_pVideoWnd[9], "Cam", "c1");
  mgr->m_nSelWnd = 2;
  DevInfo dev = MakeDev("Cam", "c1");
  dev.IsWatching = 1;
  dlg->OnDevTreeSelDev(&dev);
  EXPECT_EQ(mgr->m_nSelWnd, 5);
  EXPECT_EQ(mgr->m_pVideoWnd[5]->m_bSelected, 1);

  // A device that is not being watched removes the frame but leaves m_nSelWnd at 5, so index and
  // frame can disagree: code that needs the current window must read the index.
  dev.IsWatching = 0;
  dlg->OnDevTreeSelDev(&dev);
  EXPECT_EQ(mgr->m_nSelWnd, 5);
  EXPECT_EQ(mgr->m_pVideoWnd[5]->m_bSelected, 0) << "the focus frame goes";

  _VSS_DEV_INFO item{};
  std::strcpy(item.item.szMac, "AA-BB");
  std::strcpy(item.item.szName, "remote");
  item.item.nState = 2;
  // A remote device is recognised by the open flag together with the address and name in
  // m_VssDevInfo, so all three are filled in for window 7.
  mgr->m_pVideoWnd[7]->m_bVssOpen = 1;
  std::strcpy(mgr->m_pVideoWnd[7]->m_VssDevInfo.item.szMac, "AA-BB");
  std::strcpy(mgr->m_pVideoWnd[7]->m_VssDevInfo.item.szName, "remote");
  dlg->OnDevTreeSelRemoteDev(&item);
  EXPECT_EQ(mgr->m_nSelWnd, 7);
  EXPECT_EQ(mgr->m_pVideoWnd[7]->m_bSelected, 1);
  dlg->OnDevTreeSelRemoteDev(nullptr);
  EXPECT_EQ(mgr->m_pVideoWnd[7]->m_bSelected, 0);
  // The window was marked open by hand with no stream behind it; the mark is taken off before the
  // main window is closed.
  mgr->m_pVideoWnd[7]->ClearVssWatchInfo();
}

TEST_F(PagesTest, DropsAndDoubleClicksOpenInTheRightWindow) {
  // The grid's AddWatch selects the window it opens in, whatever it opens.
  DevInfo dev = MakeDev("Cam", "c1");
  CVideoManagerDlg* mgr = dlg->m_pVideoManagerDlg;
  CVideoWnd* wnd = mgr->m_pVideoWnd[12];
  // The drop target must be the video window itself or a widget exactly two levels below it. The
  // parent of the surface is one level down and finds no window. An expected 0 means that the
  // selection stayed at the value set before the drop, not that window 0 was chosen.
  const std::pair<QWidget*, int> drops[] = {{Surface(wnd), 12},
                                            {wnd, 12},
                                            {Surface(wnd)->parentWidget(), 0},  // one level down: no window
                                            {dlg->m_pDeviceListDlg, 0}};
  for (auto [target, selected] : drops) {
    mgr->m_nSelWnd = 0;
    dlg->OnDropDevOnVideoWnd(target, &dev);
    EXPECT_EQ(mgr->m_nSelWnd, selected);
  }
  // Without a drop target the device goes to the selected window, so the selection must still be
  // 3.
  mgr->m_nSelWnd = 3;
  dlg->OpenWatchInCurWnd(&dev);
  EXPECT_EQ(mgr->m_nSelWnd, 3);
  EXPECT_EQ(dlg->m_pActiveVideoMgr, mgr);
}

TEST_F(PagesTest, StopWatchStopsTheFirstMatchOnly) {
  std::string logPath = kavo::test::MakeTempDir("stoplog") + "clientlog.txt";
  OpenLog(logPath.c_str());
  CVideoWnd** wnd = dlg->m_pVideoManagerDlg->m_pVideoWnd;
  ShowDevice(wnd[4], "Cam", "c1");
  ShowDevice(wnd[8], "Cam", "c1");
  // Window 2 comes before 4 and has the same name but another id. Matching by name alone would
  // stop it first.
  ShowDevice(wnd[2], "Cam", "other-id");
  DevInfo dev = MakeDev("Cam", "c1");
  dlg->OnStopWatch(&dev, 1);
  CloseLog();
  EXPECT_FALSE(wnd[4]->m_bWatching);
  EXPECT_TRUE(wnd[8]->m_bWatching);
  EXPECT_TRUE(wnd[2]->m_bWatching);
  const std::string log = kavo::test::ReadFile(logPath);
  // A missing Begin line gives npos, the largest value, and fails here. A missing End line would
  // pass, which is why the next check looks for it separately.
  EXPECT_LT(log.find("CLumoraDlg::OnStopWatch(): Begin..."), log.find("CLumoraDlg::OnStopWatch(): End."));
  EXPECT_NE(log.find("CLumoraDlg::OnStopWatch(): End."), std::string::npos);
}

TEST_F(PagesTest, AlarmCodesGoToTheRecordsOfThatChannel) {
  // A record gets the code when both its device id and its channel match those of the alarm's
  // record. For ch1 these are ch1 and ch1b; nvr and ch2 differ in channel, cam in id.
  g_lstDevInfo = {MakeDev("nvr", "n1"), MakeDev("ch1", "n1", 1), MakeDev("ch2", "n1", 2), MakeDev("ch1b", "n1", 1),
                  MakeDev("cam", "c1", 1)};
  _DEV_ALARM_INFO info{};
  info.nAlarmType = 14;
  info.nYear = 2024, info.nMonth = 5, info.nDay = 7, info.nHour = 10;
  DevInfo* ch1 = &*std::next(g_lstDevInfo.begin());
  CReportCtrl* pane = dlg->m_pAlarmListDlg->m_lstAlarm;
  dlg->DispatchAlarm(ch1, &info);
  for (const DevInfo& d : g_lstDevInfo) EXPECT_EQ(d.MotionAlarmCode, 0) << "no scheduler, no codes";
  EXPECT_EQ(pane->GetItemCount(), 1) << "the alarm pane lists it";

  // The codes are stored for the recording scheduler, so from here on the same alarm also marks
  // the records, besides being listed in the pane.
  dlg->m_pRecSchemeManager = new CRecSchemeManager(dlg.get());
  dlg->DispatchAlarm(ch1, &info);
  // Type 14 goes to the motion field and 16 to the input field. The two are kept apart, so the
  // second alarm leaves the 14 in place.
  info.nAlarmType = 16;
  dlg->DispatchAlarm(ch1, &info);
  std::vector<int> motion, input;
  for (const DevInfo& d : g_lstDevInfo) {
    motion.push_back(d.MotionAlarmCode);
    input.push_back(d.IOAlarmCode);
  }
  EXPECT_EQ(motion, (std::vector<int>{0, 14, 0, 14, 0}));
  EXPECT_EQ(input, (std::vector<int>{0, 16, 0, 16, 0}));

  dlg->m_bExit = 1;
  dlg->DispatchAlarm(ch1, &info);
  // Three alarms came before the exit flag and one after it, so the count stays at 3.
  EXPECT_EQ(pane->GetItemCount(), 3) << "dropped once the exit has begun";
  dlg->m_bExit = 0;
  delete dlg->m_pRecSchemeManager;
  dlg->m_pRecSchemeManager = nullptr;
}

TEST_F(PagesTest, SmallForwardingRules) {
  DevInfo offline = MakeDev("dec", "d1");
  // Two monitors of the TV wall under the drop points (screen 10,20 and 30,40).
  CTVWallDlg* grid = dlg->m_pTVWallManager->GridView();
  std::vector<MonitorInfo>& monitors = grid->Model().Monitors();
  monitors.clear();
  for (QPoint at : {QPoint(10, 20), QPoint(30, 40)}) {
    // The drop methods take screen points while the grid stores its boxes in its own coordinates.
    // Each box reaches 5 pixels to every side of its point, and the points lie 20 apart, so the
    // boxes do not overlap.
    const QPoint p = grid->mapFromGlobal(at);
    MonitorInfo m;
    m.nIndex = static_cast<int>(monitors.size());
    m.Status = kMonitorEmpty;
    m.box = {p.x() - 5, p.y() - 5, p.x() + 5, p.y() + 5};
    monitors.push_back(m);
  }
  dlg->OnDropDecoderOnTVWall(10, 20, &offline);
  EXPECT_EQ(Message(), QString::fromUtf8("该设备不在线无法进行相关操作！"));
  EXPECT_EQ(monitors[0].Status, kMonitorEmpty) << "an offline decoder is refused before the drop";
  // From here on the record is online in spite of its name, and the same drop that was refused
  // binds the monitor.
  offline.Online = 1;
  dlg->OnDropDecoderOnTVWall(10, 20, &offline);
  EXPECT_EQ(monitors[0].Status, kMonitorBound);
  EXPECT_EQ(monitors[0].decoder, "dec");
  dlg->OnDropCameraOnTVWall(30, 40, &offline);
  EXPECT_EQ(grid->Model().Selection(), monitors[1].box) << "a camera on a monitor without decoder only selects";
  EXPECT_EQ(monitors[1].Status, kMonitorEmpty);
  CMapDlg* map = dlg->m_pMapManagerDlg->m_pMapDlg;
  dlg->OnDropDevOnMap(5, 6, &offline);
  const int icon = map->Model().FindIcon("dec");
  ASSERT_GE(icon, 0) << "the device is placed on the map";
  EXPECT_EQ(QPoint(map->Model().Devs()[icon].x, map->Model().Devs()[icon].y), map->mapFromGlobal(QPoint(5, 6)));

  g_lstDevInfo = {MakeDev("a", "1"), MakeDev("b", "2"), MakeDev("b", "3")};
  // A marker that is never dereferenced: a failed search must leave the caller's pointer as it
  // was, not set it to null.
  DevInfo* out = reinterpret_cast<DevInfo*>(0x1);
  EXPECT_EQ(dlg->FindDevByName(nullptr, &out), -1);
  EXPECT_EQ(dlg->FindDevByName("B", &out), -1) << "names compare with case";
  EXPECT_EQ(out, reinterpret_cast<DevInfo*>(0x1));
  // Two records are called b; the first in list order, id 2, is returned. The assertion stops the
  // test before out is used if nothing was found.
  ASSERT_EQ(dlg->FindDevByName("b", &out), 0);
  EXPECT_STREQ(out->DevId, "2");

  // The selected window's device takes the PTZ texts of the panel and of the keyboard.
  FakeMirtelCtrl mirtel;
  CVideoWnd* sel = dlg->m_pVideoManagerDlg->m_pVideoWnd[dlg->m_pVideoManagerDlg->m_nSelWnd];
  ShowDevice(sel, "ptzcam", "p1");
  sel->m_DevInfo.PtzAddr = 9;
  // The fake lives in this test body, and the window is closed only after the body has returned.
  // The pointer must therefore be taken out again below.
  sel->m_DevInfo.pMirtelCtrl = &mirtel;
  sel->m_DevInfo.MirtelId = 4;
  EXPECT_EQ(dlg->GetSelWndPtzAddr(), 9);
  dlg->SendPtzCmd("up");
  dlg->SendKeyboardPtzData("kb");
  dlg->SetZoomModeAll(2);
  dlg->UpdateFullDisplayAll();
  // Both ways send through the selected window's device, with its MirtelId 4 in front of the text.
  EXPECT_EQ(mirtel.CallsOf("SendPtzCmd"), (std::vector<std::string>{"SendPtzCmd(4,up)", "SendPtzCmd(4,kb)"}));
  EXPECT_EQ(sel->m_nZoomMode, 2);
  // Window 63 is not the selected one, so the zoom mode reached more than the current window.
  EXPECT_EQ(dlg->m_pVideoManagerDlg->m_pVideoWnd[63]->m_nZoomMode, 2);
  dlg->SetZoomModeAll(0);
  sel->m_DevInfo.pMirtelCtrl = nullptr;

  // After a cloud login the configuration page's tree is left as it is.
  g_lstDevInfo = {MakeDev("cam", "9")};
  // The device carries the name of the group made below, so a refreshed tree has an entry to put
  // it under.
  kavo::CopyField(g_lstDevInfo.front().GroupName, "Default");
  DevGroupInfo group{};
  kavo::CopyField(group.GroupName, "Default");
  group.nType = 1;
  g_lstDevGroupInfo = {group};
  CTreeCtrl* cfgTree = dlg->m_pCfgManagerDlg->m_pDevListDlg->Tree();
  const int cfgItems = cfgTree->GetCount();
  g_nLoginType = 1;
  dlg->RefreshDevTree();
  EXPECT_GT(dlg->m_pDeviceListDlg->Tree()->GetCount(), 0);
  // With the cloud login the refresh fills the main device list only. Back at login type 0 the
  // same call fills the configuration tree too.
  EXPECT_EQ(cfgTree->GetCount(), cfgItems);
  g_nLoginType = 0;
  dlg->RefreshDevTree();
  EXPECT_GT(cfgTree->GetCount(), cfgItems);
  g_lstDevGroupInfo.clear();
}

TEST_F(PagesTest, RefreshFromAnotherThreadGoesThroughTheQueue) {
  // With the record-strategy page showing, a refresh tells it to renew its marks.
  g_lstDevInfo.push_back(MakeDev("Gate", "G1"));
  dlg->show();
  dlg->ShowCfgRecordPage();
  dlg->m_pCfgManagerDlg->OnBnClickedBtnRecDetail();
  CTreeCtrl* all = dlg->m_pCfgManagerDlg->m_pSettingRecordDlg->AllDevTree();
  QTreeWidgetItem* gate = all->GetChildItem(all->GetRootItem());
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(all->GetItemImage(gate), kImgCamOffline);
  g_lstDevInfo.front().Online = 1;
  // Joining waits for the call to end without running this thread's message queue. The icon can
  // therefore still be the old one here and changes once the messages are pumped.
  std::thread([this] { dlg->RefreshDevStatus(); }).join();
  EXPECT_EQ(all->GetItemImage(gate), kImgCamOffline) << "no widget touched off the UI thread";
  PumpMessages();
  PumpMessages();
  EXPECT_EQ(all->GetItemImage(gate), kImgCamOnline);

  dlg->ShowCfgDevicePage();
  // With the device sub-page in front the strategy tree is left alone, so its icon stays online
  // although the record now says offline.
  g_lstDevInfo.front().Online = 0;
  dlg->RefreshDevStatus();
  PumpMessages();
  EXPECT_EQ(all->GetItemImage(gate), kImgCamOnline) << "only while the page shows";
  for (RecSchemeInfo* s : g_lstRecSchemeInfo) delete s;
  g_lstRecSchemeInfo.clear();
}

TEST_F(PagesTest, TabBarKeysAndScreenMenuWithoutExtensionScreens) {
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  EXPECT_EQ(dlg->m_pPageDlg->PreTranslateMessage(Tab(2), &esc), PreTranslateResult::Swallow);
  EXPECT_EQ(dlg->m_pPageDlg->PreTranslateMessage(Tab(2), &enter), PreTranslateResult::Swallow);
  int menus = 0;
  // The replacement counts menus and returns no choice, so no real menu can open and hold up the
  // test.
  PopupMenuRunner previous = SetPopupMenuRunner([&](QMenu*, const QPoint&) -> QAction* {
    ++menus;
    return nullptr;
  });
  QMouseEvent right(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  EXPECT_EQ(dlg->m_pPageDlg->PreTranslateMessage(Tab(2), &right), PreTranslateResult::Continue);
  EXPECT_EQ(menus, 0) << "no extension screen, no menu";
  // The runner refers to the local counter, so the previous one must be back before this function
  // returns.
  SetPopupMenuRunner(previous);
}

}  // namespace
