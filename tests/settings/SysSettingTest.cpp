// The system configuration dialog of the real main window, opened from its
// settings menu: tabs in a local and a cloud login, the page switch, and the
// Switch Stream page whose settings apply at once.
#include <gtest/gtest.h>
#include "devices/CTreeCtrl.h"
#include "settings/CDlgBroadcast.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <QTabBar>

#include "settings/CForwardDlg.h"
#include "settings/CSetSwitchStreamDlg.h"
#include "settings/CSettingSavePath.h"
#include "settings/CSysSettingDlg.h"
#include "sys/TextCodec.h"
#include "tests/settings/SettingsTestSupport.h"

namespace {

using namespace settings_test;
using Sys = CSysSettingDlg;
using Stream = CSetSwitchStreamDlg;

// Gives the tests short ways into the dialog and its Switch Stream page. The accessors read the
// pointers afresh on each call, so they need the main window that SetUp builds.
class SysSetting : public SettingsWindowTest {
 protected:
  Sys* sys() const { return dlg->m_pSysSettingDlg; }
  Stream* stream() const { return sys()->m_pSwitchStream; }
  // Goes through the main window's own handler, then lets pending events run so visibility and
  // geometry are settled before they are checked.
  void Open() {
    dlg->OnSysConfig();
    QApplication::processEvents();
  }
  std::vector<QString> Titles() const {
    std::vector<QString> out;
    for (int i = 0; i < sys()->TabBar()->count(); ++i) out.push_back(sys()->TabBar()->tabText(i));
    return out;
  }
  // The pages, each once, in the order the dialog made them.
  std::vector<std::string> CreationOrder() const {
    // QObject keeps children in the order they were added. The pages are told from the dialog's
    // other children by an object name that starts with C, as class names do here.
    std::vector<std::string> out;
    for (QObject* child : sys()->children())
      if (child->objectName().startsWith('C')) out.push_back(child->objectName().toStdString());
    return out;
  }
  void Select(int tab) { sys()->TabBar()->setCurrentIndex(tab); }
  void ShotEveryTab(const std::string& prefix) {
    for (int t = 0; t < sys()->TabBar()->count(); ++t) {
      Select(t);
      QApplication::processEvents();
      Shot(sys(), prefix + "-tab" + std::to_string(t));
    }
  }
  // The cast is unchecked: the number must belong to a button of the Switch Stream page.
  QAbstractButton* Button(int id) const { return static_cast<QAbstractButton*>(stream()->Ctrl(id)); }
  QComboBox* Modes() const { return static_cast<QComboBox*>(stream()->Ctrl(Stream::IDC_COMBO_DISP_MODE)); }
};

TEST_F(SysSetting, EightTabsInALocalLoginAndThePageOfEach) {
  Open();
  EXPECT_TRUE(sys()->isVisible());
  EXPECT_EQ(sys()->windowTitle(), LoadString(1050));
  EXPECT_EQ(Titles(), (std::vector<QString>{LoadString(1052), LoadString(1053), LoadString(1054), LoadString(1055),
                                            LoadString(1056), LoadString(294), LoadString(1069), LoadString(1059)}));
  // This list follows construction, not the tab row, so it is checked apart from the titles.
  EXPECT_EQ(CreationOrder(),
            (std::vector<std::string>{"CSettingSavePath", "CConfigPatrol", "CSettingPtzProtocol", "CKbConfig",
                                      "CSetSwitchStreamDlg", "CForwardDlg", "CDlgBroadcast", "CSettingAlarmAudio"}));
  EXPECT_EQ(sys()->TabBar()->currentIndex(), 0);
  // Every pair of tab and page is checked, so a page left visible under the chosen one is caught
  // as well as a page that never appears.
  for (int t = 0; t < Sys::kTabCount; ++t) {
    Select(t);
    for (int other = 0; other < Sys::kTabCount; ++other)
      EXPECT_EQ(sys()->Page(static_cast<Sys::Tab>(other))->isVisible(), other == t) << t << " " << other;
    EXPECT_EQ(sys()->Page(static_cast<Sys::Tab>(t))->geometry().topLeft(), QPoint(10, 30));
  }
  // The storage tab refills its path box, the broadcast tab its device tree.
  placeholder::ClearCalls();
  // The tree is emptied first; a root item found afterwards can only come from the refill on
  // selecting the tab.
  sys()->m_pBroadcast->m_treeAll->DeleteAllItems();
  Select(Sys::kBroadcast);
  EXPECT_NE(sys()->m_pBroadcast->m_treeAll->GetRootItem(), nullptr) << "the device tree is refilled";
  // Typed text that was never saved must be lost when the tab is chosen. The held path is GBK and
  // is converted before the comparison.
  sys()->m_pSavePath->PathEdit()->setText("/typed/but/not/saved");
  Select(Sys::kStorage);
  EXPECT_EQ(sys()->m_pSavePath->PathEdit()->text(), kavo::FromGbk(sys()->m_pSavePath->HeldPath()))
      << "the path box shows the path the page holds again";

  // Closing hides; the next showing keeps the tab last chosen.
  Select(Sys::kSwitchStream);
  sys()->close();
  EXPECT_FALSE(sys()->isVisible());
  Open();
  EXPECT_EQ(sys()->TabBar()->currentIndex(), Sys::kSwitchStream);
  // A dialog would by default close on Escape and may press its default button on Return or Enter.
  // The events are sent straight to the dialog, so keyboard focus plays no part.
  for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(sys(), &press);
    EXPECT_TRUE(sys()->isVisible()) << "key " << key << " never closes the dialog";
  }
  ShotEveryTab("sys-local");
}

// The same dialog after a cloud login; Start(true) sets g_nLoginType to 1 before the window is
// built.
class SysSettingCloud : public SysSetting {
 protected:
  void SetUp() override { Start(true); }
};

TEST_F(SysSettingCloud, SixTabsAndTheBroadcastAndForwardPagesOutOfReach) {
  Open();
  EXPECT_EQ(Titles().size(), 6u);
  EXPECT_EQ(Titles().back(), LoadString(294));
  // Both pages are still created in a cloud login and only lack a tab, so code that reaches them
  // through these pointers does not meet null.
  ASSERT_NE(sys()->m_pBroadcast, nullptr);
  ASSERT_NE(sys()->m_pForward, nullptr);
  // Walks all six tabs, because a wrong mapping from tab to page could bring up a page that has no
  // tab.
  for (int t = 0; t < 6; ++t) {
    Select(t);
    EXPECT_FALSE(sys()->m_pBroadcast->isVisible());
    EXPECT_FALSE(sys()->m_pForward->isVisible());
  }
  ShotEveryTab("sys-cloud");
}

TEST_F(SysSetting, SwitchStreamControlsWriteTheirSettingsAtOnce) {
  Open();
  Select(Sys::kSwitchStream);
  struct {
    int id;
    int* setting;
  } boxes[] = {{Stream::IDC_CHECK_AUTO_SWITCH, &g_nAutoSwitchStream},
               {Stream::IDC_CHECK_LAST_FRAME, &g_nShowLastFrame},
               {Stream::IDC_CHECK_MONITOR, &g_nMonitorMode},
               {Stream::IDC_CHECK_EXIT_PWD, &g_nExitConfirm}};
  // Each box is clicked twice: the first click must flip the setting at once, with no save step,
  // and the second puts back the value it started from.
  for (const auto& b : boxes) {
    const int before = *b.setting;
    Button(b.id)->click();
    EXPECT_EQ(*b.setting, before ? 0 : 1) << b.id;
    Button(b.id)->click();
    EXPECT_EQ(*b.setting, before) << b.id;
  }
  // The rows expect 2, 0 and 1 in turn, so no row can pass on the value the row before it left
  // behind.
  struct {
    int id, format;
  } radios[] = {{Stream::IDC_RADIO_BMP, 2}, {Stream::IDC_RADIO_YUV, 0}, {Stream::IDC_RADIO_JPG, 1}};
  for (const auto& r : radios) {
    Button(r.id)->click();
    EXPECT_EQ(g_nCapturePicFmt, r.format) << r.id;
  }
}

TEST(SwitchStreamModes, PositionsAndStoredValues) {
  // The position in this table is the position in the combo box: 0 stands for 1 window, 11 for 64.
  // Both directions are checked for each entry.
  const int modes[] = {1, 4, 6, 8, 9, 10, 13, 16, 25, 36, 49, 64};
  for (int p = 0; p < Stream::kDisplayModeCount; ++p) {
    EXPECT_EQ(Stream::DisplayModeAt(p), modes[p]);
    EXPECT_EQ(Stream::DisplayModePosition(modes[p]), p);
  }
  // A count that is not in the table gives position 1, which is the entry for 4 windows; 7 and -1
  // both end there.
  for (int other : {0, 2, 7, 65, -1}) EXPECT_EQ(Stream::DisplayModePosition(other), 1) << other;
  // There are 12 modes, so 12 is the first position past the end. It gives 4 like a negative
  // position, which no selection produces.
  EXPECT_EQ(Stream::DisplayModeAt(12), 4);
  EXPECT_EQ(Stream::DisplayModeAt(-1), 4);
}

// Starts with stored settings that differ from the usual ones, among them a window count of 7 that
// the combo box does not offer.
class SysSettingStored : public SysSetting {
 protected:
  // Set before the window is built, so the pages find these values from the start.
  void BeforeWindow() override {
    g_nDefDisplayMode = 7;
    g_nCapturePicFmt = 1;
  }
  // The settings are globals, so they are put back to 4 and 0 once the window is gone, and later
  // tests do not inherit them.
  void TearDown() override {
    SysSetting::TearDown();
    g_nDefDisplayMode = 4;
    g_nCapturePicFmt = 0;
  }
};

TEST_F(SysSettingStored, AnUnlistedWindowCountShowsFourAndChangesNothingUntilAPick) {
  Open();
  Select(Sys::kSwitchStream);
  // 7 is not listed, so position 1 is shown, the entry "4". The stored 7 must stay, as merely
  // opening the page is not a choice.
  EXPECT_EQ(Modes()->currentText(), "4");
  EXPECT_EQ(g_nDefDisplayMode, 7);
  EXPECT_TRUE(Button(Stream::IDC_RADIO_JPG)->isChecked());
  // Changing the index from code does not emit activated, the signal Qt keeps for a choice by the
  // user, so the setting must not follow.
  Modes()->setCurrentIndex(11);
  EXPECT_EQ(g_nDefDisplayMode, 7) << "only the operator's pick counts";
  // Emitted by hand to play the operator's pick; position 11 then stores 64.
  emit Modes()->activated(11);
  EXPECT_EQ(g_nDefDisplayMode, 64);
}

TEST_F(SysSetting, TheExitPasswordBoxFollowsTheSettingAtEveryShowing) {
  g_nExitConfirm = 1;
  Open();
  EXPECT_TRUE(Button(Stream::IDC_CHECK_EXIT_PWD)->isChecked());
  // The dialog is hidden, not destroyed, so the second Open shows the same box again and it must
  // reread the setting, not keep its old check mark.
  sys()->hide();
  g_nExitConfirm = 0;  // as the login dialog clears it
  Open();
  EXPECT_FALSE(Button(Stream::IDC_CHECK_EXIT_PWD)->isChecked());
}

}  // namespace
