// The tour page and the add-tour dialog: the window and decoder lists, the
// points written into the page's list by the dialog with their checks,
// layout codes and stream suffixes, and Save into the tour file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabBar>

#include <filesystem>

#include "core/GlobalLists.h"
#include "core/PatrolInfo.h"
#include "devices/CTreeCtrl.h"
#include "settings/CAddPatrolDlg.h"
#include "settings/CConfigPatrol.h"
#include "settings/ISettingsHost.h"
#include "sys/StringTable.h"
#include "tests/settings/SettingsHostBase.h"
#include "tests/support/TestSupport.h"
#include "ui/CReportCtrl.h"

using namespace kavo::test;

namespace {

// Drives the tour page and its dialog directly, without the main window. The fixture fills the
// global device list, empties the tours and registers a host that records each message in said.
// CAddPatrolDlg writes rows into the page's m_lstPoint, where they stay pending until
// OnBnClickedSave turns them into a tour in PatrolList and in the file. The tests therefore add
// rows first, save, and then read the file back with LoadPatrolInfo.
struct MessageHost : kavo::test::SettingsHostBase {
  void ShowMainMessage(const QString& text) override { said.push_back(text.toStdString()); }
  std::vector<std::string> said;
};

DevInfo Dev(const char* name, const char* id, int type = DEV_TYPE_IPC, int channel = 0, const char* ip = "127.0.0.7") {
  DevInfo d = MakeZeroDevInfo();
  std::strcpy(d.DevName, name);
  std::strcpy(d.DevId, id);
  std::strcpy(d.IPAddr, ip);
  d.DevType = type;
  d.CurNVRChannel = channel;
  d.Online = 1;
  return d;
}

class PatrolPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder must exist for Save to write into, and the old file must go so that one test's
    // tours don't reach the next.
    std::filesystem::create_directories(std::filesystem::path(PatrolFilePath()).parent_path());
    std::filesystem::remove(PatrolFilePath());
    // Recorder and Channel-1 share the id nvr-1 and differ in channel, 0 for the recorder itself
    // and 1 for its camera. Wall and Wall5 have different types, yet both must appear in the
    // decoder list.
    g_lstDevInfo = {Dev("Cam", "cam-1"), Dev("Recorder", "nvr-1", DEV_TYPE_NVR, 0),
                    Dev("Channel-1", "nvr-1", DEV_TYPE_NVR, 1), Dev("Wall", "dec-1", DEV_TYPE_DECODER),
                    Dev("Wall5", "dec-5", 5)};
    PatrolList().clear();
    SetSettingsHost(&host);
  }
  void TearDown() override {
    // The registered pointer refers to a member of this fixture, so it is withdrawn before the
    // fixture is destroyed.
    SetSettingsHost(nullptr);
    g_lstDevInfo.clear();
    PatrolList().clear();
  }
  // Walks the tree in preorder and returns the first item with this text, or null when there is
  // none.
  QTreeWidgetItem* TreeItem(CTreeCtrl* tree, const std::string& text) {
    for (QTreeWidgetItem* it = tree->GetRootItem(); it; it = tree->GetNextItemPreOrder(it))
      if (tree->GetItemText(it) == text) return it;
    return nullptr;
  }
  std::vector<std::string> Row(CReportCtrl* list, int row, int cells) {
    std::vector<std::string> out;
    for (int c = 0; c < cells; ++c) out.push_back(list->GetItemText(row, c).toStdString());
    return out;
  }
  MessageHost host;
};

TEST_F(PatrolPageTest, WindowAndDecoderLists) {
  CConfigPatrol page(nullptr);
  ASSERT_EQ(page.m_lstName->count(), 64);
  // The windows as the rest of the program names them; the stored names stay.
  EXPECT_EQ(page.m_lstName->item(63)->text(), QString::fromUtf8("画面64"));
  EXPECT_STREQ(page.m_szDecodeName, "Player-1");
  EXPECT_EQ(page.m_lstPoint->columnCount(), 2);
  // Changing the screen renames both the listed windows and the stored key, from Player-1 to
  // PlayerEx1-1.
  page.m_radScreen[1]->click();
  EXPECT_EQ(page.m_lstName->item(0)->text(), QString::fromUtf8("扩展屏1画面1"));
  EXPECT_STREQ(page.m_szDecodeName, "PlayerEx1-1");
  // Taken before the tab changes: on the decoder tab the list starts 40 pixels higher with the
  // same bottom edge, so it grows by 40.
  const QRect playerPlace = page.m_lstName->geometry();
  page.m_tab->setCurrentIndex(1);
  ASSERT_EQ(page.m_lstName->count(), 2);
  EXPECT_STREQ(page.m_szDecodeName, "Wall");
  // Layout code, dwell time and 16 panes make 2 + 16 = 18 columns; a player point needs just
  // camera and dwell.
  EXPECT_EQ(page.m_lstPoint->columnCount(), 18);
  EXPECT_EQ(page.m_lstName->geometry().top(), playerPlace.top() - 40);
  EXPECT_EQ(page.m_lstName->geometry().bottom(), playerPlace.bottom());
  g_lstDevInfo.remove_if([](const DevInfo& d) { return d.DevType == DEV_TYPE_DECODER || d.DevType == 5; });
  // The page keeps its own copy of the names, so it has to be refreshed after the device list
  // changes.
  page.UpdatePatrolPage();
  EXPECT_EQ(page.m_lstName->count(), 0);
  EXPECT_STREQ(page.m_szDecodeName, "");
  EXPECT_EQ(page.OnBnClickedSave(), 1) << "no decoder: Save does nothing";
  EXPECT_TRUE(host.said.empty());
}

TEST_F(PatrolPageTest, PlayerPointsTheirChecksAndSave) {
  CConfigPatrol page(nullptr);
  {
    // The arguments are the decoder type (0 for a player window), 0 to add or 1 to modify, the row
    // to modify (-1 when adding), the list that receives the row, and the page.
    CAddPatrolDlg dlg(0, 0, -1, page.m_lstPoint, &page);
    EXPECT_EQ(dlg.m_edtStay->text(), "10");
    EXPECT_FALSE(dlg.m_radLayout[1]->isEnabled());
    emit dlg.m_tree->itemClicked(TreeItem(dlg.m_tree, "nvr-1"), 0);
    EXPECT_EQ(dlg.m_edtPane[0]->text(), "") << "the NVR itself fills nothing";
    emit dlg.m_tree->itemClicked(TreeItem(dlg.m_tree, "Channel-1"), 0);
    EXPECT_EQ(dlg.m_edtPane[0]->text(), "127.0.0.7:Channel-1");
    struct {
      const char* stay;
      const char* said;  // empty: accepted
    } dwell[] = {{"", "The dwell time is empty, please enter it!"},
                 {"9", "The dwell time must be at least 10 s."},
                 {"10", ""}};
    // The expected messages are English literals. The language goes back to 0 at the end of the
    // test because TearDown doesn't do it, and the window list test expects Chinese names.
    kavo::SelectLanguage(1);
    // The cases sit on the limit: 9 is refused and 10 accepted, so the minimum is inclusive.
    for (const auto& d : dwell) {
      host.said.clear();
      dlg.m_edtStay->setText(d.stay);
      dlg.OnBnClickedAdd();
      EXPECT_EQ(host.said, d.said[0] ? std::vector<std::string>{d.said} : std::vector<std::string>{}) << d.stay;
    }
    EXPECT_EQ(page.m_lstPoint->GetItemCount(), 1);
    dlg.OnBnClickedAdd();
    EXPECT_EQ(page.m_lstPoint->GetItemCount(), 2) << "pending rows are not checked for duplicates";
  }
  page.m_lstPoint->RemoveRow(1);
  EXPECT_EQ(page.OnBnClickedSave(), 0);
  EXPECT_EQ(host.said.back(), "Saved!");
  ASSERT_TRUE(FindPatrol(PatrolList(), "Player-1"));
  // Loading into a fresh list shows that the tour reached the file and not just PatrolList.
  std::list<PatrolInfo> stored;
  LoadPatrolInfo(stored);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_STREQ(stored.front().lstPoint.front().DevName[0], "127.0.0.7:Channel-1");

  // A camera already in a saved tour is refused; modifying a row without changing its camera is not.
  host.said.clear();
  {
    CAddPatrolDlg add(0, 0, -1, page.m_lstPoint, &page);
    add.m_edtPane[0]->setText("127.0.0.7:Channel-1");
    add.OnBnClickedAdd();
    EXPECT_EQ(host.said, std::vector<std::string>{LoadString(893).toStdString()});
  }
  host.said.clear();
  CAddPatrolDlg modify(0, 1, 0, page.m_lstPoint, &page);
  EXPECT_EQ(modify.m_edtStay->text(), "") << "modify starts with an empty dwell";
  EXPECT_EQ(modify.m_edtPane[0]->text(), "127.0.0.7:Channel-1");
  modify.m_edtStay->setText("30");
  modify.OnBnClickedAdd();
  EXPECT_TRUE(host.said.empty());
  EXPECT_EQ(Row(page.m_lstPoint, 0, 2), (std::vector<std::string>{"127.0.0.7:Channel-1", "30"}));
  // Every row deleted and saved: the tour goes.
  page.OnBnClickedDelete();
  page.m_lstPoint->RemoveRows();
  // Saving an empty list removes the tour instead of storing one without points.
  EXPECT_EQ(page.OnBnClickedSave(), 0);
  EXPECT_FALSE(FindPatrol(PatrolList(), "Player-1"));
  kavo::SelectLanguage(0);
}

TEST_F(PatrolPageTest, TvPointsLayoutCodesAndStreams) {
  CConfigPatrol page(nullptr);
  page.m_tab->setCurrentIndex(1);
  {
    CAddPatrolDlg dlg(2, 0, -1, page.m_lstPoint, &page);  // a type-2 decoder
    EXPECT_TRUE(dlg.m_radLayout[1]->isChecked());
    EXPECT_FALSE(dlg.m_radLayout[2]->isEnabled());
    EXPECT_FALSE(dlg.m_radLayout[3]->isEnabled());
    // This decoder type leaves no choice of stream: index 1, the sub stream, is fixed for all four
    // panes.
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(dlg.m_cmbStream[k]->currentIndex(), 1);
      EXPECT_FALSE(dlg.m_cmbStream[k]->isEnabled());
    }
    dlg.OnBnClickedAdd();
    EXPECT_EQ(host.said.back(), LoadString(908).toStdString());
    // Round-robin tree clicks fill panes 1, 2, ...; then pane 3 alone.
    emit dlg.m_tree->itemClicked(TreeItem(dlg.m_tree, "Cam"), 0);
    EXPECT_EQ(dlg.m_edtPane[0]->text(), "Cam");
    dlg.m_edtPane[0]->clear();
    // The blanks are trimmed before the stream suffix is added, so " Cam " is stored as
    // Cam:SubStream.
    dlg.m_edtPane[2]->setText(" Cam ");
    dlg.OnBnClickedAdd();
    ASSERT_EQ(page.m_lstPoint->GetItemCount(), 1);
    EXPECT_EQ(Row(page.m_lstPoint, 0, 6), (std::vector<std::string>{"1", "10", "", "", "Cam:SubStream", ""}));
    // Pane 3 still holds Cam after the accepted add, so the camera now stands twice in one point.
    // That is refused, although repeats between pending rows are allowed.
    dlg.m_edtPane[3]->setText("Cam");
    host.said.clear();
    dlg.OnBnClickedAdd();
    EXPECT_EQ(host.said, std::vector<std::string>{"Cam" + LoadString(1467).toStdString()});
  }
  {
    CAddPatrolDlg dlg(5, 0, -1, page.m_lstPoint, &page);
    dlg.m_radLayout[3]->click();
    // Pane k lands in column k + 2, so P16 at k = 15 is read from column 17 below.
    for (int k = 0; k < 16; ++k) dlg.m_edtPane[k]->setText(QString("P%1").arg(k + 1));
    dlg.OnBnClickedAdd();
    ASSERT_EQ(page.m_lstPoint->GetItemCount(), 2);
    EXPECT_EQ(page.m_lstPoint->GetItemText(1, 0), "16");
    EXPECT_EQ(page.m_lstPoint->GetItemText(1, 17), "P16:SubStream") << "panes 10-16 have no combo but sub streams";
    dlg.m_radLayout[2]->click();
    // Index 0 selects the main stream. P1 already stands in the pending 16-pane row, which doesn't
    // block adding it again here.
    dlg.m_cmbStream[0]->setCurrentIndex(0);
    dlg.OnBnClickedAdd();
    EXPECT_EQ(page.m_lstPoint->GetItemText(2, 0), "9");
    EXPECT_EQ(page.m_lstPoint->GetItemText(2, 2), "P1:MainStream");
  }
  // Modify reads the row back: layout, panes without suffix, stream combos.
  CAddPatrolDlg modify(5, 1, 2, page.m_lstPoint, &page);
  EXPECT_TRUE(modify.m_radLayout[2]->isChecked());
  EXPECT_EQ(modify.m_edtPane[0]->text(), "P1");
  EXPECT_EQ(modify.m_cmbStream[0]->currentIndex(), 0);
  EXPECT_EQ(page.OnBnClickedSave(), 0);
  std::list<PatrolInfo> stored;
  LoadPatrolInfo(stored);
  ASSERT_EQ(stored.size(), 1u);
  // The tour is stored under the decoder selected on the page, whatever type the dialogs were
  // opened with.
  EXPECT_STREQ(stored.front().DecodeName, "Wall");
  // Points keep the order of the rows, and the suffix hidden in the modify dialog is still part of
  // the stored name.
  EXPECT_STREQ(stored.front().lstPoint.back().DevName[0], "P1:MainStream");
}

}  // namespace
