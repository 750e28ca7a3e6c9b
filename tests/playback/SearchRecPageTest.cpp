// The record search page under the offscreen platform: its first state, the
// two modes, Query with pages of 20 rows on a real record tree, the timeline
// rows of the by-time mode, and the calls it makes to its playback windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QTest>
#include <QTimeEdit>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "core/AppUtils.h"
#include "core/Settings.h"
#include "devices/CDeviceListDlg.h"
#include "live/VssDevInfo.h"
#include "playback/CPlayBackTollBar.h"
#include "playback/CSearchRecDlg.h"
#include "playback/IPlaybackWindows.h"
#include "recording/CCropDlg.h"
#include "sdk/mirtel/FakeMirtelCtrl.h"
#include "sys/StringTable.h"
#include "tests/playback/PlaybackWindowsBase.h"
#include "tests/playback/RecordTree.h"
#include "ui/CGdipButton.h"
#include "ui/CReportCtrl.h"
#include "ui/CResMsgDlg.h"
#include "ui/CTransparentStatic.h"
#include "ui/SkinTheme.h"

using searchtest::Device;
using searchtest::RecordTree;
using P = CSearchRecDlg;

namespace {

// The day whose folders the fixture fills; a query for records has to name it rather than today.
const QDate kDay(2026, 12, 18);

// Windows that record what the page asks of them.
struct FakeWindows : kavo::test::PlaybackWindowsBase {
  void Attach(QWidget* area) override { attached = area; }
  void Layout(int n) override { layouts.push_back(n); }
  int PlayFile(int row, const std::string& path) override {
    files.emplace_back(row, path);
    // The comma marks the first free shown window as playing and then returns its number; -1 means
    // that none was free.
    for (int w = 0; w < shown; ++w)
      if (!playing[w]) return playing[w] = true, w;
    return -1;
  }
  int PlayTimeRow(int row, int second, const _PB_STATUS& status) override {
    rows.emplace_back(row, second);
    // Notes which window the page has selected at the moment of the call, as a sync start changes
    // the selection only for its duration.
    selectedDuringPlay.push_back(page->m_nCurWnd);
    EXPECT_EQ(status.nIndex, row);
    // Looks at all nine windows, not just the shown ones, so keeping to the shown windows is left
    // to the page.
    for (int w = 0; w < 9; ++w)
      if (!playing[w]) return playing[w] = true, w;
    return -1;
  }
  bool IsPlaying(int w) const override { return playing[w]; }
  bool Exists(int w) const override { return w >= 0 && w < 9; }
  void StopAll() override { ++stops; }
  // Window 1 alone has a file; the clip test relies on the others answering with an empty path.
  std::string WindowFile(int w) const override { return w == 1 ? "/rec/Record/Hall/080000-vv-1.avi" : ""; }

  // PlayTimeRow reads through this pointer, so it must be set before the page can play a row;
  // SetUp does it.
  CSearchRecDlg* page = nullptr;
  QWidget* attached = nullptr;
  // Limits PlayFile only. Layout records the count it gets but does not change this one.
  int shown = 4;
  bool playing[9] = {};
  std::vector<int> layouts;
  std::vector<std::pair<int, std::string>> files;
  std::vector<std::pair<int, int>> rows;
  std::vector<int> selectedDuringPlay;
  int stops = 0;
};

class SearchRecPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The language is set before a page is built, as the tests compare labels and messages with
    // English texts.
    kavo::SelectLanguage(1);
    g_nLanguage = 1;
    kavo::ui::ApplySkin();  // the program's style, font and pictures
    tree = std::make_unique<RecordTree>();
    RecordTree& t = *tree;
    // 45 files of one day for the list's pages.
    const std::string day = t.Folder("disk1", "Hall", "Schedule", 2026, 12, 18);
    // Six files an hour, ten minutes apart: i = 0 gives 080000, i = 20 gives 112000 and i = 44
    // gives 152000. The paging test counts on these names.
    for (int i = 0; i < 45; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "%02d%02d00-vv-1.avi", 8 + i / 6, (i % 6) * 10);
      t.Empty(day, name);
    }
    std::vector<DevInfo> cams;
    for (int c = 1; c <= 8; ++c)
      cams.push_back(
          Device(DEV_TYPE_IPC, ("Cam" + std::to_string(c)).c_str(), ("127.0.1." + std::to_string(c)).c_str()));
    cams.push_back(Device(DEV_TYPE_IPC, "Hall", "127.0.1.50", "", "ID-50"));
    t.AddStrategy({"disk1"}, cams);
  }
  // The tree ends here rather than at static destruction, because its destructor still locks and
  // clears the global list.
  static void TearDownTestSuite() { tree.reset(); }

  // Eight cameras' days for the timeline, made from three real files when a
  // test first needs them (encoding takes a few seconds).
  static void MakeCameraDays() {
    // The files stay in the suite's shared tree, so the next test that asks for them skips the
    // encoding.
    static bool made = false;
    if (made) return;
    made = true;
    RecordTree& t = *tree;
    // The sources lie in a storage that no strategy names, so searches do not find them beside
    // their copies.
    const std::string work = t.Folder("work", "x", "Schedule", 2026, 1, 1);
    // One frame a second of plain colour keeps the encoding of these long files short.
    const std::string m20 = t.Real(work, "a.avi", 20 * 60, false, 1, "color");
    const std::string m45 = t.Real(work, "b.avi", 45 * 60, false, 1, "color");
    const std::string m90 = t.Real(work, "c.mp4", 90 * 60, false, 1, "color");
    for (int c = 1; c <= 8; ++c) {
      const std::string name = "Cam" + std::to_string(c);
      const std::string sched = t.Folder("disk1", name, "Schedule", 2026, 12, 18);
      const std::string motion = t.Folder("disk1", name, "Motion", 2026, 12, 18);
      // Every third hour starts a 45-minute AVI at :00 and a 90-minute MP4 at :30, which together
      // cover two hours and leave the third free. Cam1 has 00:00 to 02:00, 03:00 to 05:00 and so
      // on. For Cam3 and Cam6 the last MP4 starts at 23:30 and runs past midnight.
      for (int h = c - 1; h < 24; h += 3) {
        char n[32];
        std::snprintf(n, sizeof n, "%02d0000-vv-1.avi", h);
        t.CopyOf(m45, sched, n);
        std::snprintf(n, sizeof n, "%02d3000-vv-0.mp4", h);
        t.CopyOf(m90, sched, n);
      }
      // Cam1 gets 110000 and Cam8 180000, so the name has six digits without padding. The hour 10
      // + c is always one the schedule leaves free: Cam1 records until 11:00 and again from 12:00.
      t.CopyOf(m20, motion, std::to_string(100000 + c * 10000) + "-vv-1.avi");
    }
  }

  void SetUp() override {
    // Set for each test, so that a cloud login left behind by a test that ended early does not
    // reach the next one.
    g_nLoginType = 0;
    g_nScreenWidth = 1280;
    page = std::make_unique<CSearchRecDlg>(QRect(235, 91, 781, 667), nullptr);
    // Save folders of devices without a strategy are made below this root, which keeps them inside
    // the temporary tree.
    page->m_strRecordRoot = tree->root() + "/downloads";
    windows.page = page.get();
    // Child controls report themselves visible only once their page is shown, and the tests ask
    // for that.
    page->show();
    QCoreApplication::processEvents();
  }

  template <class T = QWidget>
  T* C(int id) const {
    // The cast is unchecked: the caller must name the class the control really has, or a base of
    // it.
    return static_cast<T*>(page->Ctrl(id));
  }
  QString Label(int id) const { return C<CTransparentStatic>(id)->text(); }
  void Click(int id) { QTest::mouseClick(C(id), Qt::LeftButton); }
  // Query, and the answer of the local walk shown.
  void Query() {
    Click(P::IDC_BTN_QUERY);
    // A query that is refused starts no local walk, so the wait ends at once. A failed ASSERT
    // leaves only this helper, and the test goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->LocalSearching(); }, 10000));
  }
  void Shot(const char* name) {
    QCoreApplication::processEvents();
    // Pictures are saved only when the variable names a folder; the pending events are processed
    // either way.
    if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR")) page->grab().save(QString(dir) + "/" + name + ".png");
  }
  // Both hours count in full: SetDay(8, 23) runs from 08:00:00 to 23:59:59. A first hour after the
  // last one gives a reversed range.
  void SetDay(int fromH, int toH) {
    C<QDateTimeEdit>(P::IDC_TIME_FROM)->setDateTime(QDateTime(kDay, QTime(fromH, 0, 0)));
    C<QDateTimeEdit>(P::IDC_TIME_TO)->setDateTime(QDateTime(kDay, QTime(toH, 59, 59)));
  }
  std::vector<QString> ListColumn0() const {
    // Holds the rows of the page on show, not the whole result.
    std::vector<QString> out;
    for (int r = 0; r < page->m_pList->GetItemCount(); ++r) out.push_back(page->m_pList->GetItemText(r, 0));
    return out;
  }

  // One tree serves the whole suite, while the page and the fake windows are new for each test.
  static std::unique_ptr<RecordTree> tree;
  std::unique_ptr<CSearchRecDlg> page;
  FakeWindows windows;
};
std::unique_ptr<RecordTree> SearchRecPageTest::tree;

TEST_F(SearchRecPageTest, StartsInPlayByFileWithTodaysRangeAndNoLimits) {
  EXPECT_EQ(page->m_bPlayByTime, 0);
  const QDate today = QDate::currentDate();
  EXPECT_EQ(C<QDateTimeEdit>(P::IDC_TIME_FROM)->dateTime(), QDateTime(today, QTime(0, 0, 0)));
  EXPECT_EQ(C<QDateTimeEdit>(P::IDC_TIME_TO)->dateTime(), QDateTime(today, QTime(23, 59, 59)));
  EXPECT_EQ(C<QDateTimeEdit>(P::IDC_TIME_FROM)->displayFormat(), "yyyy-MM-dd    HH:mm:ss");
  EXPECT_EQ(C<QLineEdit>(P::IDC_EDIT_MIN)->text(), "-1");
  EXPECT_EQ(C<QLineEdit>(P::IDC_EDIT_MAX)->text(), "-1");
  // The order counts as well as the texts, since other tests choose entries by index, such as 1
  // for Schedule or Main Stream.
  const std::pair<int, QStringList> combos[] = {{P::IDC_COMBO_SOURCE, {"Local", "On Device"}},
                                                {P::IDC_COMBO_TYPE, {"All", "Schedule", "IO Alarm", "Motion"}},
                                                {P::IDC_COMBO_MEDIA, {"Video", "Video+Audio"}},
                                                {P::IDC_COMBO_STREAM, {"All", "Main Stream", "Sub Stream"}}};
  for (const auto& [id, texts] : combos) {
    auto* combo = C<QComboBox>(id);
    EXPECT_EQ(combo->currentIndex(), 0) << id;
    QStringList got;
    for (int i = 0; i < combo->count(); ++i) got << combo->itemText(i);
    EXPECT_EQ(got, texts) << id;
  }
  // Without a device, a result or sync there is nothing to play or download yet.
  for (int id : {P::IDC_BTN_PLAY, P::IDC_SYNC_TIME, P::IDC_BTN_DOWNLOAD, P::IDC_BTN_STOP_DOWNLOAD,
                 P::IDC_BTN_DL_BY_TIME, P::IDC_BTN_DL_STOP})
    EXPECT_FALSE(C(id)->isEnabled()) << id;
  EXPECT_FALSE(C<QCheckBox>(P::IDC_CHECK_SYNC)->isChecked());
  for (int id : {P::IDC_DL_LABEL, P::IDC_DL_START, P::IDC_BTN_DL_BY_TIME, P::IDC_DAY})
    EXPECT_FALSE(C(id)->isVisible()) << id;
  EXPECT_TRUE(C(P::IDC_BTN_CLIP)->isVisible()) << "the clip button stands beside the mode buttons";
  EXPECT_FALSE(page->m_pTimeBar->isVisible());
  EXPECT_EQ(Label(P::IDC_DEVICE_NAME), "Please select a device in the device list on the left.");
  // Columns from the list's width (integer division), each at least as wide
  // as its title; the path takes what they leave.
  const int w = page->m_pList->width();
  int others = 0;
  for (int c = 1; c < 4; ++c) {
    const int title = page->m_pList->fontMetrics().horizontalAdvance(page->m_pList->horizontalHeaderItem(c)->text());
    EXPECT_GE(page->m_pList->columnWidth(c), std::max(w / 4 - 100, title)) << c;
    others += page->m_pList->columnWidth(c);
  }
  // The 300 and the three 100s cancel out, so the columns fill 4 * (w / 4): a width of 763 gives
  // 760. A title wider than w / 4 - 100 takes its extra pixels from the path column.
  EXPECT_EQ(page->m_pList->columnWidth(0) + others, w / 4 + 300 + 3 * (w / 4 - 100));
  EXPECT_EQ(page->m_pList->horizontalHeaderItem(3)->text(), "Play Status");
  EXPECT_EQ(page->m_pList->GetCheckMode(), 1);
  Shot("record_page_initial");
}

// Goes to the by-time mode and back. Visibility follows the mode, while the play button and its
// time field follow the sync check box.
TEST_F(SearchRecPageTest, ModesShowTheirOwnControlsAndKeepEverythingElse) {
  Click(P::IDC_BTN_PLAY_BY_TIME);
  EXPECT_EQ(page->m_bPlayByTime, 1);
  for (int id :
       {P::IDC_DAY, P::IDC_CHECK_SYNC, P::IDC_BTN_PLAY, P::IDC_LEGEND_ALARM, P::IDC_DL_START, P::IDC_BTN_DL_BY_TIME})
    EXPECT_TRUE(C(id)->isVisible()) << id;
  EXPECT_TRUE(page->m_pTimeBar->isVisible());
  for (int id : {P::IDC_LIST_RECORD, P::IDC_BTN_QUERY, P::IDC_COMBO_SOURCE, P::IDC_BTN_STOP_DOWNLOAD})
    EXPECT_FALSE(C(id)->isVisible()) << id;
  Click(P::IDC_BTN_PLAY_BY_FILE);
  EXPECT_EQ(page->m_bPlayByTime, 0);
  EXPECT_TRUE(C(P::IDC_LIST_RECORD)->isVisible());
  EXPECT_FALSE(page->m_pTimeBar->isVisible());
  EXPECT_FALSE(C(P::IDC_BTN_STOP_DOWNLOAD)->isVisible()) << "not shown again by the file mode";
  C<QCheckBox>(P::IDC_CHECK_SYNC)->setChecked(true);
  // setChecked changes the box without sending clicked, so the handler is called by hand.
  page->OnBnClickedCheckSync();
  EXPECT_TRUE(C(P::IDC_BTN_PLAY)->isEnabled());
  EXPECT_TRUE(C(P::IDC_SYNC_TIME)->isEnabled());
  C<QCheckBox>(P::IDC_CHECK_SYNC)->setChecked(false);
  page->OnBnClickedCheckSync();
  EXPECT_FALSE(C(P::IDC_BTN_PLAY)->isEnabled());
}

// Walks through the refusals first, then a result of 45 rows in pages of 20, 20 and 5, and at last
// an empty result.
TEST_F(SearchRecPageTest, QueryListsPagesOfTwentyWithTheirTexts) {
  // No device is chosen yet, and that is reported before anything is searched.
  Query();
  EXPECT_EQ(page->m_pMsgDlg->Text(), "Select the device to search!");
  DevInfo hall = Device(DEV_TYPE_IPC, "Hall", "127.0.1.50", "", "ID-50");
  page->SetSearchDevInfo(&hall);
  EXPECT_EQ(Label(P::IDC_DEVICE_NAME), "Hall");
  EXPECT_EQ(Label(P::IDC_HINT), "Double-click a recording to play it.");
  // The device is in a strategy, so its save folder lies in that strategy's storage. Choosing the
  // device already creates it.
  EXPECT_EQ(page->m_strSavePath, tree->root() + "/disk1/Record/Hall/Remotion/");
  EXPECT_TRUE(std::filesystem::is_directory(page->m_strSavePath));
  // Gives 12:00:00 to 00:59:59 of the same day, a range that ends before it starts.
  SetDay(12, 0);
  Query();
  EXPECT_EQ(page->m_pMsgDlg->Text(), "Wrong time range, please set it again!");
  SetDay(8, 23);
  C<QComboBox>(P::IDC_COMBO_TYPE)->setCurrentIndex(1);
  C<QComboBox>(P::IDC_COMBO_STREAM)->setCurrentIndex(1);
  Query();
  ASSERT_EQ(page->m_paging.rows.size(), 45u);
  EXPECT_EQ(page->m_pList->GetItemCount(), 20);
  EXPECT_EQ(Label(P::IDC_PAGE_TEXT), "Page 1 of 3");
  EXPECT_TRUE(ListColumn0().front().endsWith("/Hall/Local/Schedule/2026/12/18/080000-vv-1.avi"));
  // The files were made empty, hence the zero.
  EXPECT_EQ(page->m_pList->GetItemText(0, 1), "0");
  EXPECT_TRUE(C(P::IDC_BTN_NEXT)->isEnabled());
  EXPECT_FALSE(C(P::IDC_BTN_PREV)->isEnabled());
  EXPECT_TRUE(C(P::IDC_BTN_STOP_DOWNLOAD)->isEnabled());
  Shot("record_page_list_page1");
  // Two steps lead to the last page, rows 41 to 45, where Next has nowhere left to go.
  Click(P::IDC_BTN_NEXT);
  Click(P::IDC_BTN_NEXT);
  EXPECT_EQ(page->m_pList->GetItemCount(), 5);
  EXPECT_TRUE(ListColumn0().back().endsWith("152000-vv-1.avi"));
  EXPECT_EQ(Label(P::IDC_PAGE_TEXT), "Page 3 of 3");
  EXPECT_FALSE(C(P::IDC_BTN_NEXT)->isEnabled());
  Shot("record_page_list_page3");
  Click(P::IDC_BTN_PREV);
  EXPECT_EQ(page->m_pList->GetItemCount(), 20);
  EXPECT_TRUE(ListColumn0().front().endsWith("112000-vv-1.avi")) << "rows 21 to 40";
  EXPECT_EQ(Label(P::IDC_PAGE_TEXT), "Page 2 of 3");
  // A query that finds nothing says so and shows no pages.
  SetDay(0, 1);
  // The range ends at 01:59:59 and the first file starts at 08:00.
  Query();
  EXPECT_EQ(page->m_pMsgDlg->Text(), "Query result is empty!");
  EXPECT_EQ(page->m_pList->GetItemCount(), 0);
  EXPECT_EQ(Label(P::IDC_PAGE_TEXT), "");
  EXPECT_FALSE(C(P::IDC_BTN_NEXT)->isEnabled());
}

// The walk runs off the page: meanwhile the page says it searches and the
// Query button stops it; a stopped search shows nothing, even if its answer
// was already on the way.
TEST_F(SearchRecPageTest, QueryStopsTheSearchThatRuns) {
  DevInfo hall = Device(DEV_TYPE_IPC, "Hall", "127.0.1.50", "", "ID-50");
  page->SetSearchDevInfo(&hall);
  SetDay(8, 23);
  auto* query = C<CGdipButton>(P::IDC_BTN_QUERY);
  EXPECT_EQ(query->Caption(), LoadString(461));
  // A bare click, because Query() would wait until the search is over.
  Click(P::IDC_BTN_QUERY);
  ASSERT_TRUE(page->LocalSearching());
  EXPECT_EQ(Label(P::IDC_PAGE_TEXT), LoadString(507));
  EXPECT_EQ(query->Caption(), LoadString(626)) << "while it searches the button stops it";
  Click(P::IDC_BTN_QUERY);
  EXPECT_FALSE(page->LocalSearching());
  EXPECT_EQ(query->Caption(), LoadString(461));
  EXPECT_EQ(Label(P::IDC_PAGE_TEXT), "");
  // Lets the event loop run, so that a late answer of the stopped walk would arrive and show up in
  // the list.
  QTest::qWait(100);
  EXPECT_EQ(page->m_pList->GetItemCount(), 0);
  EXPECT_TRUE(page->m_paging.rows.empty());
  // Searched to the end, the same query lists the day.
  Query();
  EXPECT_EQ(page->m_pList->GetItemCount(), 20);
  // A search still running when another device is chosen ends with the choice.
  Click(P::IDC_BTN_QUERY);
  ASSERT_TRUE(page->LocalSearching());
  DevInfo cam = Device(DEV_TYPE_IPC, "Cam1", "127.0.1.1");
  page->SetSearchDevInfo(&cam);
  EXPECT_FALSE(page->LocalSearching());
  QTest::qWait(100);
  // Zero also means that the 20 rows of the finished query are gone.
  EXPECT_EQ(page->m_pList->GetItemCount(), 0);
}

// Covers queries that start no local walk: a device without a strategy, the device's own storage,
// and a platform device.
TEST_F(SearchRecPageTest, UnlistedDevicesAndOtherSourcesAnswerWithoutSearching) {
  DevInfo stray = Device(DEV_TYPE_IPC, "Stray", "127.0.1.99", "", "ID-9");
  page->SetSearchDevInfo(&stray);
  // Without a strategy the save folder falls back to the page's record root, in a folder named by
  // the device's id.
  EXPECT_EQ(page->m_strSavePath, tree->root() + "/downloads/ID-9/Remotion/");
  Query();
  EXPECT_EQ(page->m_pMsgDlg->Text(), "The device is in no recording strategy, so it has no storage path.");
  EXPECT_EQ(Label(P::IDC_PAGE_TEXT), "");
  C<QComboBox>(P::IDC_COMBO_SOURCE)->setCurrentIndex(1);
  // Setting the index from code does not send activated as a user's choice does, so the handler is
  // called directly.
  page->OnCbnSelchangeRecSource();
  EXPECT_EQ(C<QComboBox>(P::IDC_COMBO_MEDIA)->count(), 3) << "the device's storage offers pictures";
  Query();  // the device's storage, but no control to ask it through
  EXPECT_EQ(page->m_pMsgDlg->Text(), LoadString(490));
  EXPECT_EQ(Label(P::IDC_PAGE_TEXT), "");
  EXPECT_EQ(page->m_pList->GetItemCount(), 0);
  // A platform device: the source holds only local records; a query waits for the peer's answer.
  _VSS_DEV_INFO item{};
  std::snprintf(item.item.szMac, sizeof item.item.szMac, "00:11:22:33:44:55");
  std::snprintf(item.item.szIP, sizeof item.item.szIP, "127.0.2.1");
  // A name with path characters, to see what becomes of it in the label and in the save path.
  std::snprintf(item.item.szName, sizeof item.item.szName, "../Lobby");
  page->SetSearchVssDevInfo(&item);
  EXPECT_EQ(page->m_bVssMode, 1);
  EXPECT_EQ(C<QComboBox>(P::IDC_COMBO_SOURCE)->count(), 1);
  EXPECT_EQ(C<QComboBox>(P::IDC_COMBO_MEDIA)->count(), 2);
  EXPECT_EQ(Label(P::IDC_DEVICE_NAME), "../Lobby") << "named as the tree names it, not by its key";
  // Both dots and the slash turn into underscores, so the name stays a single folder below NoName.
  EXPECT_EQ(page->m_strSavePath, tree->root() + "/disk1/Record/VSS/NoName/___Lobby/");
  // Starts no local walk, so the helper returns at once while the page still shows its searching
  // text.
  Query();
  EXPECT_EQ(Label(P::IDC_PAGE_TEXT), LoadString(507));
  // A local device again gives the front-end source back.
  DevInfo cam = Device(DEV_TYPE_IPC, "Cam1", "127.0.1.1");
  page->SetSearchDevInfo(&cam);
  EXPECT_EQ(C<QComboBox>(P::IDC_COMBO_SOURCE)->count(), 2);
  EXPECT_EQ(page->m_bVssMode, 0);
}

TEST_F(SearchRecPageTest, OnAnExtensionScreenTheListStaysInsideThePage) {
  page->setGeometry(0, 0, 1280, 1024);
  page->SetExtScreenMode(TRUE);
  QCoreApplication::processEvents();
  EXPECT_TRUE(page->m_pDevListDlg->isVisible());
  // The list ends at x = 5 + 220 = 225, where the playback area begins, and at y = 45 + 979 =
  // 1024, the page's lower edge.
  EXPECT_EQ(page->m_pDevListDlg->geometry(), QRect(5, 45, 220, 1024 - 40 - 5));
  EXPECT_EQ(page->PlaybackArea()->geometry().left(), 225);
  for (QWidget* w : {C(P::IDC_LIST_RECORD), C(P::IDC_GROUP), C(P::IDC_BTN_DOWNLOAD)}) {
    // QRect::right() is left + width - 1, so 1279 is the last column of a page 1280 wide.
    EXPECT_LE(w->geometry().right(), 1279) << w->objectName().toStdString();
    EXPECT_GE(w->geometry().left(), 225) << w->objectName().toStdString();
  }
  const int w = page->m_pList->width();
  EXPECT_EQ(page->m_pList->columnWidth(0), w / 4 + 300) << "the columns follow the list's new width";
  Shot("record_page_extension_screen");
  page->SetExtScreenMode(FALSE);
  EXPECT_FALSE(page->m_pDevListDlg->isVisible());
}

TEST_F(SearchRecPageTest, ADownloadRunningRefusesADeviceChange) {
  DevInfo cam = Device(DEV_TYPE_IPC, "Cam1", "127.0.1.1");
  // Only the flag is set, no download runs; the empty name below shows that the device was not
  // taken over.
  page->m_bDownload = 1;
  page->SetSearchDevInfo(&cam);
  EXPECT_EQ(page->m_oDevInfo.DevName[0], '\0');
  page->m_bDownload = 0;
}

// Fills all eight rows, checks each minute map against the files MakeCameraDays laid out, and then
// chooses a known camera and a ninth one.
TEST_F(SearchRecPageTest, EightCamerasFillTheTimelineFromTheTree) {
  MakeCameraDays();
  Click(P::IDC_BTN_PLAY_BY_TIME);
  // The date comes before the devices, as choosing a device fills its row with the records of the
  // day set here.
  C<QDateEdit>(P::IDC_DAY)->setDate(kDay);
  for (int c = 1; c <= 8; ++c) {
    DevInfo cam = Device(DEV_TYPE_IPC, ("Cam" + std::to_string(c)).c_str(), ("127.0.1." + std::to_string(c)).c_str());
    page->SetSearchDevInfo(&cam);
  }
  for (int r = 0; r < 8; ++r) {
    SCOPED_TRACE(r);
    const _PB_STATUS& row = page->m_rows.Row(r);
    EXPECT_EQ(row.nIndex, r);
    // With login type 0 a row is known by the camera's address; a cloud login uses the device id
    // instead.
    EXPECT_EQ(row.key, "127.0.1." + std::to_string(r + 1));
    const std::string& map = row.dayInfo.minuteMap;
    // One letter for each of the 24 * 60 minutes: A for scheduled records, B for motion and C for
    // none.
    ASSERT_EQ(map.size(), 1440u);
    const int h = r * 60;  // the camera's first hour
    // Row 0 is Cam1: its AVI starts at minute 0 and its MP4 covers minutes 30 to 119, so minute
    // 120 is the first empty one.
    EXPECT_EQ(map[h], 'A');
    EXPECT_EQ(map[h + 119], 'A') << "the 90-minute MP4 from :30";
    EXPECT_EQ(map[h + 120], 'C');
    // The start hour of the motion file in minutes: for row 0, 110000 / 10000 = 11 and 11 * 60 =
    // 660. Its 20 minutes end with minute 679.
    const int alarm = ((100000 + (r + 1) * 10000) / 10000) * 60;
    EXPECT_EQ(map[alarm], 'B');
    EXPECT_EQ(map[alarm + 19], 'B');
    // The timeline draws what the row holds.
    EXPECT_EQ(page->m_pTimeBar->RowsImage().pixelIndex(h, r * 24 + 10), CPlayBackTollBar::kSchedule);
  }
  Shot("record_page_timeline_day");
  // A quarter along the bar is 06:00 in the day view, ten pixels into the first row. The closer
  // views after it are only drawn and pictured, not compared.
  QTest::mouseClick(page->m_pTimeBar, Qt::LeftButton, {}, QPoint(84 + page->m_pTimeBar->BarWidth() / 4, 28 + 10));
  page->m_pTimeBar->OnBnClickedBtnMinute();
  Shot("record_page_timeline_minutes");
  page->m_pTimeBar->OnBnClickedBtnSecond();
  Shot("record_page_timeline_seconds");
  // The same camera again comes back to its row; a ninth takes the first row not playing.
  DevInfo again = Device(DEV_TYPE_IPC, "Cam3", "127.0.1.3");
  page->SetSearchDevInfo(&again);
  // Cam3 went back to row 2, so the row after it is next.
  EXPECT_EQ(page->m_rows.NextRow(), 3);
  // All rows are taken. With row 0 playing, the ninth camera gets row 1, the first idle one from
  // the top, and not row 3.
  page->m_rows.Row(0).playing = 1;
  DevInfo ninth = Device(DEV_TYPE_IPC, "Cam9", "127.0.1.9");
  page->SetSearchDevInfo(&ninth);
  EXPECT_EQ(page->m_rows.Row(1).key, "127.0.1.9");
  EXPECT_EQ(page->m_rows.Row(1).dayInfo.minuteMap, std::string(1440, 'C')) << "no strategy lists it";
}

// The same channel is chosen twice, first without a device control and then with one, to tell
// apart what depends on the control.
TEST_F(SearchRecPageTest, ARecorderChannelByTimeBecomesTheDownloadTargetAndIsAskedForItsDay) {
  Click(P::IDC_BTN_PLAY_BY_TIME);
  C<QDateEdit>(P::IDC_DAY)->setDate(kDay);
  // Keeps the calls made to it, so the test can read the message the page sends.
  FakeMirtelCtrl control;
  DevInfo ch = Device(DEV_TYPE_NVR, "Channel-2", "127.0.1.60", "SN-N", "NVR7", 2);
  ch.MirtelId = 3;
  page->SetSearchDevInfo(&ch);
  EXPECT_EQ(page->m_rows.Row(0).nIndex, 0) << "the channel takes a row; its day comes from the recorder";
  EXPECT_EQ(page->m_rows.Row(0).dayInfo.channel, 2);
  // The target is named by the recorder's id and the channel's name, joined with an underscore.
  EXPECT_EQ(Label(P::IDC_DL_DEVICE), "NVR7_Channel-2");
  EXPECT_FALSE(C(P::IDC_BTN_DL_BY_TIME)->isEnabled()) << "a target without a device control";
  ch.pMirtelCtrl = &control;
  page->SetSearchDevInfo(&ch);
  const auto asked = control.CallsOf("SendSystemMsg");
  // Exactly one message: the first choice had no control to send through.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("NVR_REPLAY_MESSAGE"), std::string::npos) << asked[0];
  EXPECT_NE(asked[0].find("3001"), std::string::npos) << asked[0];
  // The day asked for is the one in the page's date field, written without separators.
  EXPECT_NE(asked[0].find("Time=\"20261218\""), std::string::npos) << asked[0];
  EXPECT_TRUE(C(P::IDC_BTN_DL_BY_TIME)->isEnabled());
  EXPECT_TRUE(C(P::IDC_BTN_DL_STOP)->isEnabled());
  // A camera without a control id disables them again.
  DevInfo cam = Device(DEV_TYPE_IPC, "Cam1", "127.0.1.1");
  page->SetSearchDevInfo(&cam);
  EXPECT_FALSE(C(P::IDC_BTN_DL_BY_TIME)->isEnabled());
}

// With login type 0 a camera chosen again returns to its row; here the second choice is turned
// down.
TEST_F(SearchRecPageTest, ACloudLoginRefusesADeviceAlreadyOnARow) {
  MakeCameraDays();
  g_nLoginType = 1;
  Click(P::IDC_BTN_PLAY_BY_TIME);
  C<QDateEdit>(P::IDC_DAY)->setDate(kDay);
  DevInfo cam = Device(DEV_TYPE_IPC, "Cam2", "127.0.1.2", "", "cloud-2");
  page->SetSearchDevInfo(&cam);
  EXPECT_EQ(page->m_rows.Row(0).key, "cloud-2");
  // Cam2's first file starts at 01:00, which is minute 60.
  EXPECT_EQ(page->m_rows.Row(0).dayInfo.minuteMap[60], 'A');
  page->SetSearchDevInfo(&cam);
  // An index of -1 marks a row that no device has taken.
  EXPECT_EQ(page->m_rows.Row(1).nIndex, -1) << "refused: the row stays free";
  g_nLoginType = 0;
}

// Six rows compete for three free windows, so the test shows which rows the page picks and that it
// stops when the shown windows are used up.
TEST_F(SearchRecPageTest, SyncPlayStartsTheFirstRowsWithRecordsInFreeWindows) {
  MakeCameraDays();
  page->SetPlaybackWindows(&windows);
  EXPECT_EQ(windows.attached, page->PlaybackArea());
  Click(P::IDC_BTN_PLAY_BY_TIME);
  C<QDateEdit>(P::IDC_DAY)->setDate(kDay);
  const int cams[] = {1, 2, 3, 4, 5};
  for (int c : cams) {
    DevInfo cam = Device(DEV_TYPE_IPC, ("Cam" + std::to_string(c)).c_str(), ("127.0.1." + std::to_string(c)).c_str());
    page->SetSearchDevInfo(&cam);
  }
  DevInfo empty = Device(DEV_TYPE_IPC, "Nobody", "127.0.1.77");
  page->SetSearchDevInfo(&empty);  // row 5, all 'C'
  windows.playing[3] = true;       // four shown, one playing: three free
  // A selection other than the first window, so that the check after the start can tell whether it
  // was restored.
  page->m_nCurWnd = 2;
  C<QCheckBox>(P::IDC_CHECK_SYNC)->setChecked(true);
  page->OnBnClickedCheckSync();
  // 01:02:03 is 3600 + 120 + 3 = 3723 seconds, the value each started row must get.
  C<QTimeEdit>(P::IDC_SYNC_TIME)->setTime(QTime(1, 2, 3));
  Click(P::IDC_BTN_PLAY);
  // Row 2 is started although Cam3's first record begins at 02:00: a row counts when it has
  // records on that day, not at that second.
  EXPECT_EQ(windows.rows, (std::vector<std::pair<int, int>>{{0, 3723}, {1, 3723}, {2, 3723}}));
  // While it starts the rows the page sets its selection to 200, which is no window, and
  // afterwards puts the old one back.
  EXPECT_EQ(windows.selectedDuringPlay, (std::vector<int>{200, 200, 200}));
  EXPECT_EQ(page->m_nCurWnd, 2);
  EXPECT_EQ(page->m_rows.Row(0).window, 0);
  EXPECT_EQ(page->m_rows.Row(1).playing, 1);
  // Every shown window now playing or named by a row: nothing more starts.
  windows.rows.clear();
  // Rows 3 and 4 still have records and the fake still has windows 4 to 8 free, so it is the page
  // that stops at the four shown.
  Click(P::IDC_BTN_PLAY);
  EXPECT_TRUE(windows.rows.empty());
  // A double click on the timeline plays that row from that second.
  page->SetSplitCount(9);
  EXPECT_EQ(windows.layouts.back(), 9);
  page->SetSplitCount(36);
  EXPECT_EQ(windows.layouts.back(), 9) << "only nine windows exist";
  // Second 600 is 00:10, long before Cam5's first record at 04:00; the row and the second are
  // passed on unchanged.
  page->OnTimeBarDblClk(4, 600);
  EXPECT_EQ(windows.rows, (std::vector<std::pair<int, int>>{{4, 600}}));
  page->OnTimeBarDblClk(7, 600);  // an empty row
  EXPECT_EQ(windows.rows.size(), 1u);
}

// Plays from the by-file list. The fake would refuse a fifth file too, but the page must not even
// ask it.
TEST_F(SearchRecPageTest, ADoubleClickedRowPlaysInAFreeShownWindow) {
  page->SetPlaybackWindows(&windows);
  DevInfo hall = Device(DEV_TYPE_IPC, "Hall", "127.0.1.50");
  page->SetSearchDevInfo(&hall);
  SetDay(8, 23);
  Query();
  ASSERT_EQ(page->m_pList->GetItemCount(), 20);
  // The handler takes no row, it works on the selected one, so the row is selected first.
  page->m_pList->selectRow(2);
  page->OnNMDblclkListRecord();
  ASSERT_EQ(windows.files.size(), 1u);
  EXPECT_EQ(windows.files[0].first, 2);
  EXPECT_EQ(windows.files[0].second, page->m_paging.rows[2].FilePath);
  // The page remembers which list row plays in window 0, the number PlayFile returned.
  EXPECT_EQ(page->m_paging.wndListRow[0], 2);
  // Window 0 was marked by the fake when the first file started, so now all four shown windows
  // play.
  for (int w = 1; w < 4; ++w) windows.playing[w] = true;
  page->m_pList->selectRow(3);
  page->OnNMDblclkListRecord();
  EXPECT_EQ(windows.files.size(), 1u) << "every shown window plays, though hidden ones are free";
  page->StopAllReplay();
  EXPECT_EQ(windows.stops, 1);
}

// The clip button opens the clip tool on the selected window's file, or
// empty for a window never given one.
TEST_F(SearchRecPageTest, TheClipButtonOpensTheClipToolOnTheSelectedWindowsFile) {
  page->SetPlaybackWindows(&windows);
  std::vector<std::string> sources;
  // Window 1 is the one the fake has a file for; window 0 gives the empty case.
  for (int selected : {1, 0}) {
    page->m_nCurWnd = selected;
    // Queued before the button's handler is called, because the handler returns only when the clip
    // tool closes. The timer fires in the dialog's own event loop.
    QTimer::singleShot(0, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* crop = dynamic_cast<CCropDlg*>(w)) {
          sources.push_back(crop->Source());
          // Closes the dialog and so lets the handler below return; without it the test would
          // hang.
          crop->reject();
        }
    });
    page->OnBnClickedBtnCut();
  }
  EXPECT_EQ(sources, (std::vector<std::string>{"/rec/Record/Hall/080000-vv-1.avi", ""}));
}
}  // namespace
