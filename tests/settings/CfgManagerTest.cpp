// The configuration manager in the real main window: its bar, the refusals
// by right, the cloud login, the sub-page switches with their device-list
// views, the default-strategy button, the layout, and a picture of every
// sub-page.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "settings/RemoteConfigLibs.h"

#include <cstring>

#include "core/GlobalLists.h"
#include "core/RecInfoFile.h"
#include "devices/CDeviceListDlg.h"
#include "devices/CTreeCtrl.h"
#include "recording/RecSchemeRules.h"
#include "settings/CSettingRecordDlg.h"
#include "settings/CSysSettingDlg.h"
#include "settings/ISettingsHost.h"
#include "tests/settings/SettingsTestSupport.h"
#include "ui/CGdipButton.h"

namespace {

using namespace settings_test;
using Bar = CConfigToolDlg;

// Checks the configuration manager from its button bar inwards, apart from this first test inside
// the real main window. A test opens the configuration page, presses bar buttons through ClickBar
// and reads the effect from g_nCfgPage, the caption colours and the visible windows. Globals such
// as g_nLanguage, g_szCurUserName, g_nRightRecord and the strategy list steer what the pages do,
// so they must be set before the click that reads them. The later fixtures repeat this under a
// cloud login and in English.
TEST(ConfigBar, ButtonsStandInOrderWithTheirFaces) {
  struct {
    int language, width, face;
  } rows[] = {{0, 100, 190}, {1, 100, 190}, {3, 160, 329}};
  for (const auto& r : rows) {
    // The language is set before the bar is built, so that the bar takes the width for it. The
    // global goes back to 0 after the loop for the tests that follow.
    g_nLanguage = r.language;
    CConfigToolDlg bar;
    bar.resize(1000, 40);
    for (int i = 0; i < Bar::kButtonCount; ++i) {
      CGdipButton* b = bar.Button(Bar::kButtonIds[i]);
      // The buttons stand side by side without a gap: at width 160 button 2 starts at x = 2 * 160
      // = 320.
      EXPECT_EQ(b->geometry(), QRect(i * r.width, 5, r.width, 28)) << r.language << " " << i;
      EXPECT_TRUE(b->HasFace());
    }
    bar.SelectDevButton();
    for (int id : Bar::kButtonIds)
      EXPECT_EQ(bar.Button(id)->CaptionColor(), id == Bar::IDC_BTN_DEV_MANAGE ? Bar::kSelectedCaption : 0u);
  }
  g_nLanguage = 0;
}

class CfgManager : public SettingsWindowTest {};

// Walks a table of user, recording right and button. Page 0 is expected both for a refusal, which
// also shows a message, and for the alarm linkage button, which changes no sub-page and says
// nothing.
TEST_F(CfgManager, EachButtonShowsItsSubPageUnlessRefused) {
  struct Row {
    const char* user;
    int recordRight;
    int button;
    int page;      // g_nCfgPage after the click
    UINT refusal;  // message in the device page's box, 0 none
  } rows[] = {
      {"admin", 1, Bar::IDC_BTN_USER_MANAGE, 1, 0},
      {"Admin", 1, Bar::IDC_BTN_USER_MANAGE, 0, 556},  // by name, exactly
      {"bob", 1, Bar::IDC_BTN_USER_MANAGE, 0, 556},
      {"bob", 1, Bar::IDC_BTN_REC_MANAGE, 2, 0},
      {"admin", 0, Bar::IDC_BTN_REC_MANAGE, 0, 285},
      {"bob", 0, Bar::IDC_BTN_REMOTE_CONFIG, 3, 0},
      {"bob", 0, Bar::IDC_BTN_REMOTE_MAINT, 4, 0},
      {"bob", 0, Bar::IDC_BTN_ALARM_LINK, 0, 0},
  };
  OpenConfigPage();
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.user) + " " + std::to_string(r.button));
    // Each row starts from the device sub-page, so a g_nCfgPage of 0 after a refused click means
    // that the page did not move.
    ClickBar(Bar::IDC_BTN_DEV_MANAGE);
    ASSERT_EQ(g_nCfgPage, 0);
    // Hidden so that a refusal from the row before is not taken for this row's message.
    Mgr()->m_pSettingDevInfoDlg->MsgDlg()->hide();
    // User and right change while the window is open, just before the click, so the bar has to
    // check them at the click and not when the window starts.
    kavo::CopyField(g_szCurUserName, r.user);
    g_nRightRecord = r.recordRight;
    ClickBar(r.button);
    EXPECT_EQ(g_nCfgPage, r.page);
    EXPECT_EQ(BarMessage(), r.refusal ? LoadString(r.refusal) : QString());
    // The mark stays on the device button when the click was refused or the button has no
    // sub-page; otherwise it moves to the pressed button.
    const int shown = r.refusal || r.button == Bar::IDC_BTN_ALARM_LINK ? Bar::IDC_BTN_DEV_MANAGE : r.button;
    for (int id : Bar::kButtonIds)
      EXPECT_EQ(Bar()->Button(id)->CaptionColor(), id == shown ? Bar::kSelectedCaption : 0u) << id;
  }
  kavo::CopyField(g_szCurUserName, "");
}

// Clicks each button twice: the first click changes the sub-page, the second must leave both the
// repaint count and the recorded calls as they were.
TEST_F(CfgManager, TheShownSubPagesButtonDoesNothing) {
  kavo::CopyField(g_szCurUserName, "admin");
  OpenConfigPage();
  for (int id : {Bar::IDC_BTN_USER_MANAGE, Bar::IDC_BTN_REC_MANAGE, Bar::IDC_BTN_REMOTE_CONFIG,
                 Bar::IDC_BTN_REMOTE_MAINT, Bar::IDC_BTN_DEV_MANAGE}) {
    ClickBar(id);
    // Taken after the first click, whose own repaint must not count.
    const int repaints = Bar()->Repaints();
    placeholder::ClearCalls();
    ClickBar(id);
    EXPECT_EQ(Bar()->Repaints(), repaints) << id << ": not even a repaint";
    EXPECT_TRUE(placeholder::Calls().empty()) << id;
  }
}

TEST_F(CfgManager, SubPagesShowTheirListAndPageAndCloseWhatTheyLeave) {
  kavo::CopyField(g_szCurUserName, "admin");
  OpenConfigPage();
  struct Row {
    int button;
    QWidget* page;
    // A null page, as in the record row, matches none of the windows, so there the device list
    // alone may be visible until Detail is pressed.
    QWidget* list;
  } rows[] = {
      {Bar::IDC_BTN_USER_MANAGE, Mgr()->m_pSettingUserInfoDlg, Mgr()->m_pUserListDlg},
      {Bar::IDC_BTN_REMOTE_CONFIG, Mgr()->m_pDlgRemoteConfig, Mgr()->m_pDevListDlg},
      {Bar::IDC_BTN_REMOTE_MAINT, Mgr()->m_pSettingMaintDlg, Mgr()->m_pDevListDlg},
      {Bar::IDC_BTN_DEV_MANAGE, Mgr()->m_pSettingDevInfoDlg, Mgr()->m_pDevListDlg},
      {Bar::IDC_BTN_REC_MANAGE, nullptr, Mgr()->m_pDevListDlg},
  };
  // Every window that could be left open by mistake. m_pSettingLongDlg is in no row, so it must be
  // hidden on each sub-page.
  QWidget* all[] = {Mgr()->m_pSettingUserInfoDlg, Mgr()->m_pDlgRemoteConfig,  Mgr()->m_pSettingMaintDlg,
                    Mgr()->m_pSettingDevInfoDlg,  Mgr()->m_pSettingRecordDlg, Mgr()->m_pUserListDlg,
                    Mgr()->m_pDevListDlg,         Mgr()->m_pSettingLongDlg};
  for (const Row& r : rows) {
    ClickBar(r.button);
    for (QWidget* w : all)
      EXPECT_EQ(w->isVisible(), w == r.page || w == r.list) << r.button << " " << w->objectName().toStdString();
    EXPECT_EQ(Mgr()->m_btnRecord->isVisible(), r.button == Bar::IDC_BTN_REC_MANAGE);
    EXPECT_EQ(Mgr()->m_btnDetail->isVisible(), r.button == Bar::IDC_BTN_REC_MANAGE);
  }
  // Detail shows the strategy page below the two buttons.
  Mgr()->m_btnDetail->click();
  EXPECT_TRUE(Mgr()->m_pSettingRecordDlg->isVisible());
  // Starts at y = 80 and is H - 90 high, so it ends 10 pixels above the manager's lower edge.
  EXPECT_EQ(Mgr()->m_pSettingRecordDlg->geometry(), QRect(225, 80, Mgr()->width() - 225, Mgr()->height() - 90));

  // Leaving the remote configuration closes the window open in it; leaving
  // the device page stops its search.
  ClickBar(Bar::IDC_BTN_REMOTE_CONFIG);
  // The configuration libraries are taken from the folder of the test program, so ShowConfig finds
  // one to open.
  remotecfg::LoadLibrariesFrom(QCoreApplication::applicationDirPath().toStdString() + "/");
  DevInfo cam = MakeZeroDevInfo();
  cam.DevType = DEV_TYPE_IPC;
  cam.Online = 1;
  kavo::CopyField(cam.IPAddr, "127.0.0.5");
  Mgr()->m_pDlgRemoteConfig->ShowConfig(&cam);
  // A handle above 0 means that a configuration window is open; without one the check for -1 after
  // leaving would prove nothing.
  ASSERT_GT(Mgr()->m_pDlgRemoteConfig->m_hCfgHandle, 0);
  ClickBar(Bar::IDC_BTN_REMOTE_MAINT);
  EXPECT_EQ(Mgr()->m_pDlgRemoteConfig->m_hCfgHandle, -1);
  ClickBar(Bar::IDC_BTN_DEV_MANAGE);
  const std::string logPath = kavo::test::MakeTempDir("cfglog") + "clientlog.txt";
  // The log is open just around this one click, so the line looked for must come from leaving the
  // device page. It is closed before it is read.
  OpenLog(logPath.c_str());
  ClickBar(Bar::IDC_BTN_USER_MANAGE);
  CloseLog();
  EXPECT_NE(kavo::test::ReadFile(logPath).find("CSettingDevInfoDlg::OnStopSearch()"), std::string::npos);
}

// Follows the device list through three changes: to the strategy tree, back to the view it had for
// the remote configuration, and to the group view for device management.
TEST_F(CfgManager, DeviceListViewsFollowTheSubPages) {
  kavo::CopyField(g_szCurUserName, "admin");
  DevGroupInfo group{};
  kavo::CopyField(group.GroupName, "Default");
  g_lstDevGroupInfo.push_back(group);
  // The global list holds plain pointers, so the test owns this object and deletes it at the end,
  // before clearing the list.
  auto* scheme = new RecSchemeInfo();
  kavo::CopyField(scheme->SchemeName, "Night");
  g_lstRecSchemeInfo.push_back(scheme);
  CDeviceListDlg* list = Mgr()->m_pDevListDlg;
  CTreeCtrl* tree = list->Tree();
  OpenConfigPage();
  list->OnBnClickedBtnProperty();  // the online view
  ASSERT_EQ(list->m_nViewMode, 2);

  ClickBar(Bar::IDC_BTN_REC_MANAGE);
  // The name Night belongs to the strategy and to no device or group, so finding it shows that the
  // strategy tree is up, and missing it that the tree was replaced.
  bool strategyShown = false;
  for (HTREEITEM i = tree->GetRootItem(); i; i = tree->GetNextItemPreOrder(i))
    strategyShown |= tree->GetItemText(i) == "Night";
  EXPECT_TRUE(strategyShown) << "the strategy tree";

  ClickBar(Bar::IDC_BTN_REMOTE_CONFIG);
  EXPECT_EQ(list->m_nViewMode, 2) << "rebuilt in the view it had";
  for (HTREEITEM i = tree->GetRootItem(); i; i = tree->GetNextItemPreOrder(i)) EXPECT_NE(tree->GetItemText(i), "Night");

  ClickBar(Bar::IDC_BTN_REC_MANAGE);
  ClickBar(Bar::IDC_BTN_DEV_MANAGE);
  // The list stood in view 2 before, so 1 shows that the device page sets its own view and does
  // not restore the last one.
  EXPECT_EQ(list->m_nViewMode, 1) << "back to the group view";
  EXPECT_FALSE(list->ViewButton(CDeviceListDlg::IDC_BTN_MAPLIST)->isEnabled());

  g_lstDevGroupInfo.clear();
  for (RecSchemeInfo* s : g_lstRecSchemeInfo) delete s;
  g_lstRecSchemeInfo.clear();
}

// Needs two strategies: the default one first and off, Night second and on. Pressing the button
// twice turns the default on and off again, and the toolbar button, the strategy page and the file
// must follow each time.
TEST_F(CfgManager, DefaultStrategyButtonTogglesAndTheToolbarFollows) {
  for (const std::string& name : {recscheme::DefaultSchemeName(), std::string("Night")}) {
    auto* s = new RecSchemeInfo();
    kavo::CopyField(s->SchemeName, name);
    s->OnOff = name == "Night" ? 1 : 0;
    g_lstRecSchemeInfo.push_back(s);
  }
  OpenConfigPage();
  ClickBar(Bar::IDC_BTN_REC_MANAGE);
  CGdipButton* recordAll = dlg->m_pVideoToolbarDlg->m_btnDefaultRec;
  struct {
    int onOff, allOn;
    UINT caption, tip;
  } steps[] = {{1, 1, 253, 332}, {0, 0, 252, 318}};
  for (const auto& s : steps) {
    placeholder::ClearCalls();
    Mgr()->m_btnRecord->click();
    EXPECT_EQ(g_lstRecSchemeInfo.front()->OnOff, s.onOff);
    EXPECT_EQ(dlg->m_bAllRecording, s.allOn);
    EXPECT_EQ(recordAll->TipText(), LoadString(s.tip));
    EXPECT_EQ(Mgr()->m_pSettingRecordDlg->CurScheme(), g_lstRecSchemeInfo.front()) << "the page shows it";
    // Saved at once: the strategies as the file holds them now.
    for (RecSchemeInfo* r : g_lstRecSchemeInfo) delete r;
    g_lstRecSchemeInfo.clear();
    // Fills the emptied list from disk, so the OnOff checked next can only be the saved one. The
    // next step then works on these new objects; pointers to the old ones are no longer valid.
    LoadRecInfo();
    ASSERT_FALSE(g_lstRecSchemeInfo.empty());
    EXPECT_EQ(g_lstRecSchemeInfo.front()->OnOff, s.onOff);
  }
  for (RecSchemeInfo* r : g_lstRecSchemeInfo) delete r;
  g_lstRecSchemeInfo.clear();
}

// Compares with fixed numbers rather than with the layout function, so a changed table shows up
// here. The bar is 40 high, the lists are 220 wide, and the pages start at 225, which leaves a gap
// of 5.
TEST_F(CfgManager, PlacesItsPartsByTheTable) {
  OpenConfigPage();
  const int W = Mgr()->width(), H = Mgr()->height();
  EXPECT_EQ(Bar()->geometry(), QRect(0, 0, W, 40));
  EXPECT_EQ(Mgr()->m_pDevListDlg->geometry(), QRect(0, 40, 220, H - 40));
  EXPECT_EQ(Mgr()->m_pUserListDlg->geometry(), QRect(0, 40, 220, H - 40));
  EXPECT_EQ(Mgr()->m_btnRecord->geometry(), QRect(230, 45, 77, 28));
  // The first button ends at 230 + 77 = 307, so 309 leaves 2 pixels between the two.
  EXPECT_EQ(Mgr()->m_btnDetail->geometry(), QRect(309, 45, 77, 28));
  EXPECT_EQ(Mgr()->m_pSettingRecordDlg->geometry(), QRect(225, 80, W - 225, H - 90));
  for (QWidget* page :
       std::initializer_list<QWidget*>{Mgr()->m_pSettingDevInfoDlg, Mgr()->m_pSettingUserInfoDlg,
                                       Mgr()->m_pSettingLongDlg, Mgr()->m_pSettingMaintDlg, Mgr()->m_pDlgRemoteConfig})
    EXPECT_EQ(page->geometry(), QRect(225, 40, W - 225, H - 40)) << page->objectName().toStdString();
  EXPECT_EQ(CfgManagerLayoutFor(1000, 700, true).recordPage.top(), 90) << "on an extension screen";

  Mgr()->ResizeDlg(0);
  // The top is 1024 * 52 / 768 - 1 in whole numbers: 53248 / 768 gives 69, less 1 is 68. The
  // two-point QRect includes both corners, so the size is 1006 by 690.
  EXPECT_EQ(Mgr()->geometry(), QRect(QPoint(10, 1024 * 52 / 768 - 1), QPoint(1015, 757)));
  Mgr()->ResizeDlg(1);
  // The same upper left corner, with the lower right one now measured from the 1280 by 1024
  // screen: (1271, 1013).
  EXPECT_EQ(Mgr()->geometry(), QRect(QPoint(10, 1024 * 52 / 768 - 1), QPoint(1280 - 9, 1024 - 11)));
}

TEST_F(CfgManager, PicturesOfEverySubPage) {
  kavo::CopyField(g_szCurUserName, "admin");
  OpenConfigPage();
  const std::pair<int, const char*> pages[] = {
      {Bar::IDC_BTN_USER_MANAGE, "cfg-user"},
      {Bar::IDC_BTN_REC_MANAGE, "cfg-record"},
      {Bar::IDC_BTN_REMOTE_CONFIG, "cfg-remote-config"},
      {Bar::IDC_BTN_REMOTE_MAINT, "cfg-maintenance"},
      {Bar::IDC_BTN_DEV_MANAGE, "cfg-device"},
  };
  for (const auto& [button, name] : pages) {
    ClickBar(button);
    Picture(name);
  }
  // The loop ended on the device page; the record sub-page must be shown again before Detail can
  // be pressed.
  ClickBar(Bar::IDC_BTN_REC_MANAGE);
  Mgr()->m_btnDetail->click();
  Picture("cfg-record-detail");
}

class CfgManagerCloud : public SettingsWindowTest {
 protected:
  // Starts the same window with a cloud login instead of a local one.
  void SetUp() override { Start(true); }
};

TEST_F(CfgManagerCloud, OnlyRecordConfigAndAlarmLinkageCanBePressed) {
  OpenConfigPage();
  // No bar button has been pressed yet, so the page number comes from opening the configuration
  // page alone.
  EXPECT_EQ(g_nCfgPage, 2) << "a cloud login starts on the record sub-page";
  for (int id : Bar::kButtonIds) {
    EXPECT_EQ(Bar()->Button(id)->isEnabled(), id == Bar::IDC_BTN_REC_MANAGE || id == Bar::IDC_BTN_ALARM_LINK) << id;
    EXPECT_EQ(Bar()->Button(id)->CaptionColor(), id == Bar::IDC_BTN_REC_MANAGE ? Bar::kSelectedCaption : 0u)
        << id << ": the shown sub-page's button is marked";
  }
  Picture("cfg-cloud");
}

}  // namespace

namespace {

// The English texts are longer: the pages are looked at in English too.
class CfgManagerEnglish : public settings_test::SettingsWindowTest {
 protected:
  void SetUp() override {
    // The language must be chosen before Start, because the windows load their texts while they
    // are built.
    kavo::SelectLanguage(1);
    Start(false);
    g_nLanguage = 1;
  }
  void TearDown() override {
    // The window goes first, while English is still selected; then both language settings return
    // to 0 for the tests that follow.
    SettingsWindowTest::TearDown();
    g_nLanguage = 0;
    kavo::SelectLanguage(0);
  }
};

TEST_F(CfgManagerEnglish, PicturesOfTheUserPageAndTheSystemDialog) {
  kavo::CopyField(g_szCurUserName, "admin");
  OpenConfigPage();
  // Language 1 keeps the narrow buttons, as in the table of the bar test.
  EXPECT_EQ(Bar()->Button(CConfigToolDlg::IDC_BTN_USER_MANAGE)->geometry().width(), 100);
  ClickBar(CConfigToolDlg::IDC_BTN_USER_MANAGE);
  Picture("en-cfg-user");
  dlg->OnSysConfig();
  // Brings the wanted tab to the front, since the picture shows the current one.
  dlg->m_pSysSettingDlg->TabBar()->setCurrentIndex(CSysSettingDlg::kSwitchStream);
  Shot(dlg->m_pSysSettingDlg, "en-sys-switch-stream");
}

}  // namespace
