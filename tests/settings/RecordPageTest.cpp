// The recording strategy page in a real main window: the default strategy
// made from the candidate storage folders, strategies created, modified and
// deleted through the controls and kept in RecInfo.xml, the device trees,
// the storage-path browser and the trigger-dependent controls. The rules
// themselves are tested by table in tests/recording.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyleOptionViewItem>
#include <QTimeEdit>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "app/CVideoToolbarDlg.h"
#include "core/GlobalLists.h"
#include "core/RecInfoFile.h"
#include "core/WindowMessages.h"
#include "core/XmlConfig.h"
#include "devices/CTreeCtrl.h"
#include "devices/DevTreeRules.h"
#include "devices/IDevicesHost.h"
#include "recording/RecSchemeRules.h"
#include "settings/CSettingRecordDlg.h"
#include "sys/TextCodec.h"
#include "tests/settings/SettingsTestSupport.h"
#include "ui/CGdipButton.h"
#include "ui/CTransparentStatic.h"
#include "ui/FilePickers.h"

namespace {

using Page = CSettingRecordDlg;
using Bar = CConfigToolDlg;
constexpr uint64_t kGiB = 1ull << 30;

DevInfo Dev(const char* name, const char* id, int type, int channel = 0, int online = 1) {
  DevInfo d = pages_test::MakeDev(name, id, channel);
  d.DevType = type;
  d.Online = online;
  return d;
}

void ClearSchemes() {
  for (RecSchemeInfo* s : g_lstRecSchemeInfo) delete s;
  g_lstRecSchemeInfo.clear();
}

std::vector<std::string> ItemTexts(CTreeCtrl* tree) {
  std::vector<std::string> out;
  for (HTREEITEM c = tree->GetChildItem(tree->GetRootItem()); c; c = tree->GetNextSiblingItem(c))
    out.push_back(tree->GetItemText(c));
  return out;
}

// A left click as the mouse gives it: press, then release, at one point.
void MouseClick(QWidget* w, const QPoint& at) {
  const QPointF local(at), global(w->mapToGlobal(at));
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

HTREEITEM ItemNamed(CTreeCtrl* tree, const std::string& text) {
  for (HTREEITEM c = tree->GetChildItem(tree->GetRootItem()); c; c = tree->GetNextSiblingItem(c))
    if (tree->GetItemText(c) == text) return c;
  return nullptr;
}

void WriteText(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

class RecordPage : public settings_test::SettingsWindowTest {
 protected:
  void SetUp() override {
    kavo::SelectLanguage(1);
    std::filesystem::remove(kavo::xml::ConfigPath("RecInfo.xml"));
    ClearSchemes();
    Start(false);
    g_nLanguage = 1;
    // Storage folders of the test: their free space is what the table says.
    for (const char* name : {"exact", "short", "unreadable", "big1", "big2", "big3"}) {
      folders[name] = GetAppPath() + "vol-" + name;
      std::filesystem::create_directories(folders[name]);
    }
    space = {{folders["exact"], 5 * kGiB},
             {folders["short"], 5 * kGiB - 1},
             {folders["big1"], 80 * kGiB},
             {folders["big2"], 80 * kGiB},
             {folders["big3"], 80 * kGiB}};
    // A folder lies on the volume of the longest table entry it starts with.
    page()->SetFreeSpaceProvider([this](const std::string& p) -> std::optional<uint64_t> {
      std::optional<uint64_t> found;
      size_t longest = 0;
      for (const auto& [path, bytes] : space)
        if (p.compare(0, path.size(), path) == 0 && path.size() > longest) found = bytes, longest = path.size();
      return found;
    });
    page()->SetStorageCandidates(
        {folders["short"], folders["unreadable"], folders["exact"], folders["big1"], folders["big2"], folders["big3"]});
  }
  void TearDown() override {
    kavo::ui::SetPickHandler(nullptr);
    SettingsWindowTest::TearDown();
    ClearSchemes();
    g_nLanguage = 0;
    kavo::SelectLanguage(0);
  }
  // The devices the program has now: cameras, an NVR with two channels, a decoder.
  static void AddDevices() {
    g_lstDevInfo.push_back(Dev("Door", "cam1", DEV_TYPE_IPC));
    g_lstDevInfo.push_back(Dev("Store", "NVR01", DEV_TYPE_NVR, 0));
    g_lstDevInfo.push_back(Dev("Ch1", "NVR01", DEV_TYPE_NVR, 1, 0));
    g_lstDevInfo.push_back(Dev("Ch2", "NVR01", DEV_TYPE_NVR, 2));
    g_lstDevInfo.push_back(Dev("Wall", "dec1", DEV_TYPE_DECODER));
    g_lstDevInfo.push_back(Dev("Gate", "cam2", DEV_TYPE_IPC, 0, 0));
  }
  Page* page() const { return Mgr()->m_pSettingRecordDlg; }
  // The record management view with the page beside the strategy list.
  void OpenPage() {
    OpenConfigPage();
    ClickBar(Bar::IDC_BTN_REC_MANAGE);
    Mgr()->m_btnDetail->click();
    QApplication::processEvents();
  }
  QLineEdit* Edit(int id) const { return static_cast<QLineEdit*>(page()->Ctrl(id)); }
  QComboBox* Combo(int id) const { return static_cast<QComboBox*>(page()->Ctrl(id)); }
  QCheckBox* Check(int id) const { return static_cast<QCheckBox*>(page()->Ctrl(id)); }
  QTimeEdit* Time(int id) const { return static_cast<QTimeEdit*>(page()->Ctrl(id)); }
  void Click(int id) const { static_cast<QAbstractButton*>(page()->Ctrl(id))->click(); }
  void SetSpan(int n, int day, QTime from, QTime to) const {
    Check(Page::kSpanCheck[size_t(n - 1)])->setChecked(true);
    Combo(Page::kSpanDay[size_t(n - 1)])->setCurrentIndex(day);
    Time(Page::kSpanStart[size_t(n - 1)])->setTime(from);
    Time(Page::kSpanEnd[size_t(n - 1)])->setTime(to);
  }
  // Browse for path n, the folder browser answering `folder` ("" cancels).
  void Browse(int n, const std::string& folder) const {
    kavo::ui::SetPickHandler([folder](const kavo::ui::PickRequest& r) {
      EXPECT_EQ(r.kind, kavo::ui::PickRequest::Folder);
      EXPECT_EQ(r.title, LoadString(776));
      return QString::fromStdString(folder);
    });
    Click(Page::IDC_BTN_BROWSE1 + n - 1);
  }
  void TickDevice(CTreeCtrl* tree, const std::string& text) const {
    HTREEITEM item = ItemNamed(tree, text);
    ASSERT_NE(item, nullptr) << text;
    item->setCheckState(0, Qt::Checked);
  }
  std::string Message() const { return page()->LastMessage(); }
  // The strategies as RecInfo.xml holds them.
  static std::vector<std::string> StoredNames() {
    std::list<RecSchemeInfo*> kept;
    kept.swap(g_lstRecSchemeInfo);
    LoadRecInfo();
    std::vector<std::string> names;
    for (RecSchemeInfo* s : g_lstRecSchemeInfo) names.push_back(s->SchemeName);
    ClearSchemes();
    kept.swap(g_lstRecSchemeInfo);
    return names;
  }
  void PagePicture(const std::string& name) {
    page()->MsgDlg()->hide();
    Picture(name);
  }

  std::map<std::string, std::string> folders;
  std::map<std::string, uint64_t> space;
};

TEST_F(RecordPage, TheDefaultStrategyIsMadeOnceFromTheCandidateFoldersWithEveryListableDevice) {
  OpenPage();
  EXPECT_TRUE(g_lstRecSchemeInfo.empty()) << "no devices, no default strategy";
  EXPECT_EQ(page()->m_bDefSchemeCreated, 0);

  AddDevices();
  ClickBar(Bar::IDC_BTN_DEV_MANAGE);
  ClickBar(Bar::IDC_BTN_REC_MANAGE);
  ASSERT_EQ(g_lstRecSchemeInfo.size(), 1u);
  RecSchemeInfo* def = g_lstRecSchemeInfo.front();
  EXPECT_EQ(page()->CurScheme(), def);
  EXPECT_EQ(page()->m_bDefSchemeCreated, 1);
  EXPECT_STREQ(def->SchemeName, "Default Strategy");
  // The first three folders with 5 GiB: exactly 5 GiB passes, a byte less
  // and a volume that cannot be read do not.
  EXPECT_EQ(def->StoragePath1, folders["exact"]);
  EXPECT_EQ(def->StoragePath2, folders["big1"]);
  EXPECT_EQ(def->StoragePath3, folders["big2"]);
  EXPECT_EQ(Edit(Page::IDC_EDIT_PATH1)->text().toStdString(), folders["exact"]);
  EXPECT_EQ(Edit(Page::IDC_EDIT_NAME)->text(), "Default Strategy");
  EXPECT_EQ(Combo(Page::IDC_COMBO_STORAGE)->currentIndex(), 1);
  EXPECT_EQ(Combo(Page::IDC_COMBO_FILE_TIME)->currentText(), "30");
  EXPECT_EQ(Combo(Page::IDC_COMBO_PRE_REC)->currentText(), "5");
  EXPECT_EQ(Combo(Page::IDC_COMBO_STREAM)->currentIndex(), 1);
  EXPECT_TRUE(Check(Page::kSpanCheck[0])->isChecked());
  EXPECT_EQ(Combo(Page::kSpanDay[0])->currentText(), "Every Day");
  EXPECT_EQ(Time(Page::kSpanEnd[0])->time(), QTime(23, 59, 59));
  EXPECT_FALSE(page()->Ctrl(Page::IDC_BTN_DEL_SCHEME)->isEnabled()) << "the default strategy stays";
  // Both trees list what can record: no decoder, no NVR record of its own.
  const std::vector<std::string> listable = {"Door", "Store-Ch1", "Store-Ch2", "Gate"};
  EXPECT_EQ(ItemTexts(page()->AllDevTree()), listable);
  EXPECT_EQ(ItemTexts(page()->SchemeTree()), listable);
  EXPECT_EQ(page()->AllDevTree()->GetItemText(page()->AllDevTree()->GetRootItem()), "Device List");
  EXPECT_EQ(page()->AllDevTree()->GetItemImage(ItemNamed(page()->AllDevTree(), "Door")), kImgCamOnline);
  EXPECT_EQ(page()->AllDevTree()->GetItemImage(ItemNamed(page()->AllDevTree(), "Gate")), kImgCamOffline);
  Mgr()->m_btnDetail->click();
  PagePicture("record-page-default");

  // Kept in RecInfo.xml as made.
  EXPECT_EQ(StoredNames(), std::vector<std::string>{"Default Strategy"});

  // Devices added later in this run join it, each name once.
  DevInfo lobby = Dev("Lobby", "cam3", DEV_TYPE_IPC);
  EXPECT_TRUE(DevicesHost().DefaultSchemeReady());
  DevicesHost().AddDevToDefaultScheme(lobby);
  DevicesHost().AddDevToDefaultScheme(lobby);
  EXPECT_EQ(def->lstDevInfo.size(), 5u);
  EXPECT_STREQ(def->lstDevInfo.back().DevName, "Lobby");

  // Gone, it is not made a second time in one run.
  ClearSchemes();
  ClickBar(Bar::IDC_BTN_DEV_MANAGE);
  ClickBar(Bar::IDC_BTN_REC_MANAGE);
  EXPECT_TRUE(g_lstRecSchemeInfo.empty());
}

TEST_F(RecordPage, StrategiesAreCreatedModifiedAndDeletedAndKeptInTheFile) {
  AddDevices();
  OpenPage();
  ASSERT_EQ(g_lstRecSchemeInfo.size(), 1u);
  RecSchemeInfo* def = g_lstRecSchemeInfo.front();
  // The default strategy, switched on, records Door on Mondays only from now on.
  page()->ResetTimeSpans();
  SetSpan(1, 1, QTime(0, 0, 0), QTime(7, 59, 59));
  Combo(Page::IDC_COMBO_ONOFF)->setCurrentIndex(1);
  Click(Page::IDC_BTN_MODIFY);
  EXPECT_EQ(Message(), "Recording strategy modified.");
  EXPECT_EQ(def->lstRecTime.front().DayOfWeek, 2);

  // A new strategy typed into the page.
  Edit(Page::IDC_EDIT_NAME)->setText("Night");
  Browse(1, "");
  Browse(2, "");
  Browse(3, "");
  EXPECT_TRUE(Edit(Page::IDC_EDIT_PATH1)->text().isEmpty()) << "cancel empties the path";
  Click(Page::IDC_BTN_ADD_SCHEME);
  EXPECT_EQ(Message(), "Please enter the storage path!");
  Browse(1, folders["big3"]);
  Combo(Page::IDC_COMBO_ONOFF)->setCurrentIndex(1);
  Combo(Page::IDC_COMBO_FILE_TIME)->setCurrentIndex(5);
  page()->ResetTimeSpans();
  Click(Page::IDC_BTN_ADD_SCHEME);
  EXPECT_EQ(Message(), "Please set the record time!");
  SetSpan(2, 1, QTime(9, 0, 0), QTime(8, 0, 0));
  Click(Page::IDC_BTN_ADD_SCHEME);
  EXPECT_EQ(Message(), "Period 2: Wrong record time!");
  SetSpan(2, 1, QTime(7, 0, 0), QTime(12, 0, 0));  // Monday, over the default's hours
  // The devices: Door and Ch2 ticked, "<==" pressed twice.
  page()->SchemeTree()->DeleteAllItems();
  page()->SchemeTree()->InsertItem("Device List", 0);
  TickDevice(page()->AllDevTree(), "Door");
  TickDevice(page()->AllDevTree(), "Store-Ch2");
  Click(Page::IDC_BTN_ADD_DEV);
  Click(Page::IDC_BTN_ADD_DEV);
  EXPECT_EQ(ItemTexts(page()->SchemeTree()), (std::vector<std::string>{"Door", "Store-Ch2"}));
  Click(Page::IDC_BTN_ADD_SCHEME);
  EXPECT_EQ(Message(), "Door Record time conflict!");
  EXPECT_EQ(g_lstRecSchemeInfo.size(), 1u) << "nothing half made";
  SetSpan(2, 1, QTime(8, 0, 0), QTime(12, 0, 0));  // starts when the default's slot has ended
  Click(Page::IDC_BTN_ADD_SCHEME);
  EXPECT_EQ(Message(), "Recording strategy added.");
  ASSERT_EQ(g_lstRecSchemeInfo.size(), 2u);
  RecSchemeInfo* night = g_lstRecSchemeInfo.back();
  EXPECT_EQ(page()->CurScheme(), night);
  EXPECT_STREQ(night->SchemeName, "Night");
  EXPECT_EQ(night->StoragePath1, folders["big3"]);
  EXPECT_EQ(night->RecFileTime, 3600);
  EXPECT_EQ(night->OnOff, 1);
  ASSERT_EQ(night->lstDevInfo.size(), 2u);
  EXPECT_STREQ(night->lstDevInfo.back().DevName, "Ch2");
  PagePicture("record-page-added");
  Click(Page::IDC_BTN_ADD_SCHEME);
  EXPECT_EQ(Message(), "The strategy name already exists!");

  // RecInfo.xml read back gives the same strategies.
  std::list<RecSchemeInfo*> kept;
  kept.swap(g_lstRecSchemeInfo);
  LoadRecInfo();
  ASSERT_EQ(g_lstRecSchemeInfo.size(), 2u);
  const RecSchemeInfo& back = *g_lstRecSchemeInfo.back();
  EXPECT_STREQ(back.SchemeName, "Night");
  EXPECT_STREQ(back.StoragePath1, night->StoragePath1);
  EXPECT_EQ(back.RecFileTime, night->RecFileTime);
  EXPECT_EQ(back.OnOff, 1);
  ASSERT_EQ(back.lstRecTime.size(), 1u);
  EXPECT_EQ(back.lstRecTime.front().TimeDuration, 2);
  EXPECT_EQ(back.lstRecTime.front().DayOfWeek, 2);
  EXPECT_EQ(recscheme::SecondOfDay(back.lstRecTime.front().StartTime), 8 * 3600);
  EXPECT_EQ(recscheme::SecondOfDay(back.lstRecTime.front().EndTime), 12 * 3600);
  ASSERT_EQ(back.lstDevInfo.size(), 2u);
  EXPECT_STREQ(back.lstDevInfo.back().DevId, "NVR01");
  ClearSchemes();
  kept.swap(g_lstRecSchemeInfo);

  // Modify: Door was recording for Night; its recording ends, the
  // scheduler starts it again under the new settings.
  DevInfo& door = g_lstDevInfo.front();
  door.IsRecording = 1;
  kavo::CopyField(door.RecSchemeName, "Night");
  door.RecTimeDuration = 2;
  door.MotionAlarmCode = 14;
  Combo(Page::IDC_COMBO_ONOFF)->setCurrentIndex(0);
  SetSpan(3, 3, QTime(20, 0, 0), QTime(22, 0, 0));
  Edit(Page::IDC_EDIT_NAME)->setText("Default Strategy");
  Click(Page::IDC_BTN_MODIFY);
  EXPECT_EQ(Message(), "The strategy name already exists!");
  Edit(Page::IDC_EDIT_NAME)->setText("Night shift");
  dlg->m_bAllRecording = 1;
  Click(Page::IDC_BTN_MODIFY);
  EXPECT_EQ(Message(), "Recording strategy modified.");
  EXPECT_EQ(g_lstRecSchemeInfo.back(), night) << "the stored strategy keeps its place";
  EXPECT_STREQ(night->SchemeName, "Night shift");
  EXPECT_EQ(night->lstRecTime.size(), 2u);
  EXPECT_EQ(night->OnOff, 0);
  EXPECT_EQ(door.IsRecording, 0);
  EXPECT_STREQ(door.RecSchemeName, "");
  EXPECT_EQ(door.RecTimeDuration, 0);
  EXPECT_EQ(door.MotionAlarmCode, 0);
  EXPECT_EQ(dlg->m_bAllRecording, 0) << "a strategy switched off ends record-all";
  EXPECT_EQ(dlg->m_pVideoToolbarDlg->m_btnDefaultRec->TipText(), LoadString(318));
  EXPECT_TRUE(page()->IsTimerActive(Page::ID_TIMER_REFRESH));
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Default Strategy", "Night shift"}));

  // The default strategy keeps its name; switched on, the record button says so.
  page()->ShowSchemeInfo(def);
  Edit(Page::IDC_EDIT_NAME)->setText("Renamed");
  Click(Page::IDC_BTN_MODIFY);
  EXPECT_EQ(Message(), "Not allowed to modify default strategy name!");
  Edit(Page::IDC_EDIT_NAME)->setText("Default Strategy");
  Combo(Page::IDC_COMBO_ONOFF)->setCurrentIndex(0);
  Click(Page::IDC_BTN_MODIFY);
  EXPECT_EQ(Mgr()->m_btnRecord->Caption(), LoadString(252));
  Combo(Page::IDC_COMBO_ONOFF)->setCurrentIndex(1);
  Click(Page::IDC_BTN_MODIFY);
  EXPECT_EQ(Message(), "Recording strategy modified.");
  EXPECT_EQ(Mgr()->m_btnRecord->Caption(), LoadString(253));
  EXPECT_EQ(dlg->m_pVideoToolbarDlg->m_btnDefaultRec->TipText(), "Stop Recording All")
      << "the toolbar's record-all button shows recording: its tip says what a click does";

  // Delete: the strategy goes from the list and the file, the page still
  // shows it; a second Delete changes nothing, Modify finds it gone.
  page()->ShowSchemeInfo(night);
  EXPECT_TRUE(page()->Ctrl(Page::IDC_BTN_DEL_SCHEME)->isEnabled());
  Click(Page::IDC_BTN_DEL_SCHEME);
  EXPECT_EQ(Message(), "Recording strategy removed.");
  EXPECT_EQ(g_lstRecSchemeInfo.size(), 1u);
  EXPECT_EQ(Edit(Page::IDC_EDIT_NAME)->text(), "Night shift");
  EXPECT_EQ(StoredNames(), std::vector<std::string>{"Default Strategy"});
  Click(Page::IDC_BTN_DEL_SCHEME);
  EXPECT_EQ(Message(), "Recording strategy removed.");
  EXPECT_EQ(g_lstRecSchemeInfo.size(), 1u);
  Click(Page::IDC_BTN_MODIFY);
  EXPECT_EQ(Message(), "The strategy to modify no longer exists!");
  PagePicture("record-page-deleted");
}

TEST_F(RecordPage, StoragePathsNeedSpaceAndDifferFromTheOthers) {
  AddDevices();
  OpenPage();  // the default strategy shows three paths
  for (int n = 1; n <= 3; ++n) Browse(n, "");
  Browse(1, folders["big1"]);
  Browse(2, folders["big2"]);
  struct {
    int path;
    std::string folder;
    std::string message;  // "" when taken
    std::string shown;
  } rows[] = {
      {2, folders["short"], "The chosen storage path has less than 5 GB free, please check!", folders["big2"]},
      {2, GetAppPath() + "no-such-volume", "The chosen storage path has less than 5 GB free, please check!",
       folders["big2"]},
      {2, folders["big1"] + "/", "The storage path is already used, please choose another!", folders["big2"]},
      {3, folders["big2"], "The storage path is already used, please choose another!", folders["exact"]},
      {3, folders["big1"] + "/sub", "", folders["big1"] + "/sub"},
  };
  std::filesystem::create_directories(folders["big1"] + "/sub");
  Browse(3, folders["exact"]);
  for (const auto& r : rows) {
    page()->MsgDlg()->hide();
    const std::string before = Message();
    Browse(r.path, r.folder);
    EXPECT_EQ(Edit(Page::IDC_EDIT_PATH1 + r.path - 1)->text().toStdString(), r.shown) << r.folder;
    if (!r.message.empty()) EXPECT_EQ(Message(), r.message) << r.folder;
    else EXPECT_EQ(Message(), before) << r.folder;
  }
}

TEST_F(RecordPage, TheTriggerSetsWhatCanBeEdited) {
  AddDevices();
  OpenPage();
  QComboBox* trigger = Combo(Page::IDC_COMBO_TRIGGER);
  EXPECT_FALSE(page()->Ctrl(Page::IDC_COMBO_PRE_REC)->isEnabled());
  EXPECT_FALSE(page()->Ctrl(Page::IDC_EDIT_DET_TIME)->isEnabled());
  struct {
    int item;
    bool alarm;
    UINT label;
  } rows[] = {{1, true, 746}, {2, true, 1421}, {0, false, 1421}};
  for (const auto& r : rows) {
    Combo(Page::IDC_COMBO_REC_TYPE)->setCurrentIndex(1);
    trigger->setCurrentIndex(r.item);
    emit trigger->activated(r.item);
    EXPECT_EQ(page()->Ctrl(Page::IDC_COMBO_FILE_TIME)->isEnabled(), !r.alarm) << r.item;
    EXPECT_EQ(page()->Ctrl(Page::IDC_EDIT_DET_TIME)->isEnabled(), r.alarm);
    EXPECT_EQ(page()->Ctrl(Page::IDC_COMBO_PRE_REC)->isEnabled(), r.alarm);
    EXPECT_EQ(page()->Ctrl(Page::IDC_COMBO_REC_TYPE)->isEnabled(), !r.alarm);
    EXPECT_EQ(Combo(Page::IDC_COMBO_REC_TYPE)->currentText(), "AVI");
    if (r.alarm) EXPECT_EQ(Combo(Page::IDC_COMBO_PRE_REC)->currentText(), "10");
    bool labelled = false;
    for (auto* l : page()->findChildren<CTransparentStatic*>()) labelled |= l->text() == LoadString(r.label);
    EXPECT_TRUE(labelled) << r.item;
    if (r.item == 2) PagePicture("record-page-io-trigger");
  }
}

// A click on the root gives its devices the opposite of the tick the root
// had when the click began: on the box the root flips with them, on the
// label it stays as it was.
TEST_F(RecordPage, ClickingTheRootTicksOrClearsItsDevices) {
  AddDevices();
  OpenPage();
  CTreeCtrl* tree = page()->AllDevTree();
  QTreeWidgetItem* root = tree->GetRootItem();
  const QRect row = tree->visualItemRect(root);
  QStyleOptionViewItem opt;
  opt.initFrom(tree);
  opt.rect = row;
  opt.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration |
                 QStyleOptionViewItem::HasDisplay;
  opt.decorationSize = tree->iconSize();
  const QRect box = tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, tree);
  const QPoint label(row.right() - 5, row.center().y());
  auto devices = [&] {
    std::string ticks;
    for (int i = 0; i < root->childCount(); ++i) ticks += root->child(i)->checkState(0) == Qt::Checked ? 'x' : '-';
    return ticks;
  };
  MouseClick(tree->viewport(), box.center());
  EXPECT_EQ(root->checkState(0), Qt::Checked);
  EXPECT_EQ(devices(), "xxxx");
  MouseClick(tree->viewport(), label);
  EXPECT_EQ(root->checkState(0), Qt::Checked) << "the label leaves the root's tick";
  EXPECT_EQ(devices(), "----");
  MouseClick(tree->viewport(), label);
  EXPECT_EQ(devices(), "----");
  MouseClick(tree->viewport(), box.center());
  EXPECT_EQ(root->checkState(0), Qt::Unchecked);
  EXPECT_EQ(devices(), "----") << "the opposite of the root's tick before the click";
  MouseClick(tree->viewport(), label);
  EXPECT_EQ(root->checkState(0), Qt::Unchecked);
  EXPECT_EQ(devices(), "xxxx");
  // A device's own click only selects it.
  QTreeWidgetItem* door = root->child(0);
  MouseClick(tree->viewport(), tree->visualItemRect(door).center());
  EXPECT_EQ(tree->currentItem(), door);
  EXPECT_EQ(devices(), "xxxx");

  // Remove deletes the ticked members only.
  TickDevice(page()->SchemeTree(), "Door");
  TickDevice(page()->SchemeTree(), "Gate");
  Click(Page::IDC_BTN_REMOVE_DEV);
  EXPECT_EQ(ItemTexts(page()->SchemeTree()), (std::vector<std::string>{"Store-Ch1", "Store-Ch2"}));
}

// A RecInfo.xml that cannot be parsed does not swallow the page's changes:
// it is moved aside and the strategies are written afresh.
TEST_F(RecordPage, ADamagedFileIsReplacedAndAnUnwritableOneIsTold) {
  AddDevices();
  OpenPage();
  const std::string file = kavo::xml::ConfigPath("RecInfo.xml");
  WriteText(file, "<?xml version=\"1.0\"?><RecInfo><RecScheme><SchemeName>broken");
  Edit(Page::IDC_EDIT_NAME)->setText("Weekend");
  page()->ResetTimeSpans();
  SetSpan(1, 0, QTime(0, 0, 0), QTime(23, 59, 59));
  page()->SchemeTree()->DeleteAllItems();
  page()->SchemeTree()->InsertItem("Device List", 0);
  Click(Page::IDC_BTN_ADD_SCHEME);
  EXPECT_EQ(Message(), "Recording strategy added.");
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Default Strategy", "Weekend"}));

  // A file that cannot be written is told, not reported as saved.
  std::filesystem::remove(file);
  std::filesystem::create_directories(file);
  Edit(Page::IDC_EDIT_NAME)->setText("Holiday");
  SetSpan(1, 3, QTime(0, 0, 0), QTime(23, 59, 59));
  Click(Page::IDC_BTN_ADD_SCHEME);
  EXPECT_EQ(Message(), "The record strategies could not be saved!");
  EXPECT_EQ(g_lstRecSchemeInfo.size(), 3u) << "kept in the list, saved with the next change";
  std::filesystem::remove_all(file);
}

// Members whose device has gone are not shown and leave the strategy at
// its next Modify; device items look their record up by name and id.
TEST_F(RecordPage, MembersWithoutADeviceAreDroppedByTheNextModify) {
  AddDevices();
  OpenPage();
  RecSchemeInfo* def = g_lstRecSchemeInfo.front();
  g_lstDevInfo.remove_if([](const DevInfo& d) { return std::strcmp(d.DevName, "Gate") == 0; });
  page()->ShowSchemeInfo(def);
  EXPECT_EQ(ItemTexts(page()->SchemeTree()), (std::vector<std::string>{"Door", "Store-Ch1", "Store-Ch2"}));
  // Deleted while shown: the stale item is skipped.
  g_lstDevInfo.remove_if([](const DevInfo& d) { return std::strcmp(d.DevName, "Ch1") == 0; });
  Click(Page::IDC_BTN_MODIFY);
  EXPECT_EQ(Message(), "Recording strategy modified.");
  std::vector<std::string> names;
  for (const DevInfo& m : def->lstDevInfo) names.push_back(m.DevName);
  EXPECT_EQ(names, (std::vector<std::string>{"Door", "Ch2"}));
  // The icons follow the records on the refresh message.
  g_lstDevInfo.front().IsWatching = 1;
  g_lstDevInfo.front().IsRecording = 1;
  page()->OnMessage(WM_REFRESH_TREE_STATE, 0, 0);
  EXPECT_EQ(page()->SchemeTree()->GetItemImage(ItemNamed(page()->SchemeTree(), "Door")), kImgCamShownRecording);
}

}  // namespace

namespace {

// Under a cloud login every strategy the page stores records the sub stream.
class RecordPageCloud : public settings_test::SettingsWindowTest {
 protected:
  void SetUp() override {
    ClearSchemes();
    std::filesystem::remove(kavo::xml::ConfigPath("RecInfo.xml"));
    Start(true);
  }
  void TearDown() override {
    SettingsWindowTest::TearDown();
    ClearSchemes();
  }
};

TEST_F(RecordPageCloud, TheStreamIsTheSubStreamAndCannotBeChosen) {
  CSettingRecordDlg* page = Mgr()->m_pSettingRecordDlg;
  auto* stream = static_cast<QComboBox*>(page->Ctrl(CSettingRecordDlg::IDC_COMBO_STREAM));
  EXPECT_FALSE(stream->isEnabled());
  EXPECT_EQ(stream->currentIndex(), 0);
  g_lstDevInfo.push_back(Dev("Door", "cam1", DEV_TYPE_IPC));
  page->SetStorageCandidates({});
  page->SelectDefaultScheme();
  ASSERT_EQ(g_lstRecSchemeInfo.size(), 1u);
  EXPECT_EQ(g_lstRecSchemeInfo.front()->RecStreamType, 0) << "the default strategy";
  EXPECT_STREQ(g_lstRecSchemeInfo.front()->StoragePath1, "") << "no folder with room: no path";

  static_cast<QLineEdit*>(page->Ctrl(CSettingRecordDlg::IDC_EDIT_NAME))->setText("Cloud");
  static_cast<QLineEdit*>(page->Ctrl(CSettingRecordDlg::IDC_EDIT_PATH1))->setText("/srv/cloud");
  page->SchemeTree()->DeleteAllItems();  // Door records every day in the default strategy
  stream->setCurrentIndex(1);            // even a main stream left in the list
  static_cast<QAbstractButton*>(page->Ctrl(CSettingRecordDlg::IDC_BTN_ADD_SCHEME))->click();
  ASSERT_EQ(g_lstRecSchemeInfo.size(), 2u) << page->LastMessage();
  EXPECT_EQ(g_lstRecSchemeInfo.back()->RecStreamType, 0);
}

}  // namespace
