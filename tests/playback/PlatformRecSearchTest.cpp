// Searching another client's recordings through the relay: the codes a file
// search sends, the device key and channel, the file list a peer sends (cut
// to its bounds, never read past its end), and the record search page taking
// the answers: pages of rows, failures, answers for another device, and a
// platform day drawn on the timeline row that asked for it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QTest>

#include <cstring>
#include <memory>

#include "core/AppUtils.h"
#include "core/Settings.h"
#include "live/VssDevInfo.h"
#include "playback/CPlayBackTollBar.h"
#include "playback/CSearchRecDlg.h"
#include "playback/PlatformRecSearch.h"
#include "sdk/relk/RelkRecords.h"
#include "sys/StringTable.h"
#include "ui/CReportCtrl.h"
#include "ui/CResMsgDlg.h"
#include "ui/CTransparentStatic.h"

using P = CSearchRecDlg;
using namespace platformrec;

namespace {

TEST(PlatformSearchCodes, ComboEntriesAndLimitsBecomeThePlatformsCodes) {
  struct Case {
    int recType, media, stream;
    int64_t minSize, maxSize;
    SearchCodes want;
  };
  const Case cases[] = {
      {0, 0, 0, -1, -1, {1, 3, 2, -2, -2, 1}},
      {1, 1, 1, 0, 1000, {2, 1, 1, 0, 1000, 1}},
      {2, 2, 2, 5, -1, {3, 1, 0, 5, -2, 1}},
      {3, 0, 7, -1, 9, {4, 3, 0, -2, 9, 1}},
  };
  for (const Case& c : cases) {
    recsearch::RecFileCriteria criteria;
    criteria.recType = c.recType;
    criteria.media = c.media;
    criteria.stream = c.stream;
    criteria.minSize = c.minSize;
    criteria.maxSize = c.maxSize;
    const SearchCodes got = CodesFromCriteria(criteria);
    SCOPED_TRACE(testing::Message() << "type " << c.recType << " media " << c.media << " stream " << c.stream);
    EXPECT_EQ(got.recType, c.want.recType);
    EXPECT_EQ(got.media, c.want.media);
    EXPECT_EQ(got.stream, c.want.stream);
    EXPECT_EQ(got.minSize, c.want.minSize);
    EXPECT_EQ(got.maxSize, c.want.maxSize);
    EXPECT_EQ(got.source, 1);
  }
}

_VSS_DEV_INFO Item(const char* mac, const char* ip, const char* name, int kind) {
  _VSS_DEV_INFO item{};
  std::snprintf(item.item.szMac, sizeof item.item.szMac, "%s", mac);
  std::snprintf(item.item.szIP, sizeof item.item.szIP, "%s", ip);
  std::snprintf(item.item.szName, sizeof item.item.szName, "%s", name);
  item.item.nType = kind;
  return item;
}

TEST(PlatformSearchCodes, KeyIsMacColonIpAndOnlyKindZeroTakesItsNamesDigit) {
  EXPECT_EQ(DeviceKey(Item("AA-BB-CC-DD-EE-FF", "127.0.0.9", "x", 0).item), "AA-BB-CC-DD-EE-FF:127.0.0.9");
  EXPECT_EQ(DeviceChannel(Item("m", "i", "Gate3", 0).item), 3);
  EXPECT_EQ(DeviceChannel(Item("m", "i", "Gate3", 1).item), 0);
  EXPECT_EQ(DeviceChannel(Item("m", "i", "Gate", 0).item), 0);
  // A name filling its whole field (no terminator from the peer) is read within it.
  _VSS_DEV_INFO full = Item("m", "i", "", 0);
  std::memset(full.item.szName, '7', sizeof full.item.szName);
  EXPECT_EQ(DeviceChannel(full.item), 7);
}

TEST(PlatformFileList, RowsAreClosedByBarsAndCutToTheirFields) {
  using Rows = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* text;
    Rows want;
  };
  const Case cases[] = {
      {"a?1|b?2|", {{"a", "1"}, {"b", "2"}}},
      {"a?1|b?2", {{"a", "1"}}},  // the unclosed last file is dropped
      {"x|", {{"", "x"}}},
      {"", {}},
      {"|?|", {{"", ""}, {"", ""}}},
      {"/rec/10:00?12|/rec/b.avi?99|trailing", {{"/rec/10:00", "12"}, {"/rec/b.avi", "99"}}},
  };
  for (const Case& c : cases) {
    std::vector<_REC_FILE_INFO> rows(3);
    ASSERT_TRUE(ParseRecFileList(c.text, &rows)) << c.text;
    Rows got;
    for (const _REC_FILE_INFO& r : rows) got.emplace_back(r.FilePath, r.FileLength);
    EXPECT_EQ(got, c.want) << c.text;
  }
  // Oversized fields keep their bounds.
  const std::string path(5000, 'p'), length(600, '9');
  std::vector<_REC_FILE_INFO> rows;
  ASSERT_TRUE(ParseRecFileList((path + "?" + length + "|").c_str(), &rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].FilePath.size(), kMaxFilePath);
  EXPECT_EQ(rows[0].FileLength.size(), kMaxFileLength);
  // A null text changes nothing, not even an old list.
  EXPECT_FALSE(ParseRecFileList(nullptr, &rows));
  EXPECT_EQ(rows.size(), 1u);
}

TEST(PlatformFileList, AnUnterminatedTextIsNotReadPastItsBound) {
  // No terminator within the bound: only what lies inside it is read.
  const char text[] = {'a', '?', '1', '|', 'b', '?', '2', '|', 'c', '?', '3', '|'};
  std::vector<_REC_FILE_INFO> rows;
  ASSERT_TRUE(ParseRecFileList(text, &rows, 8));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].FilePath, "b");
}

TEST(PlatformDayRows, ADayGoesOnlyToTheRowThatAskedForIt) {
  VssRowTable rows;
  rows.Row(2).row = 2;
  rows.Row(2).key = "K:1";
  rows.Row(2).channel = 0;
  std::string map(kMinutesPerDay + 100, 'B');
  map[10] = 'A';
  EXPECT_EQ(rows.TakeDay("K:1", 1, map.c_str(), map.size(), 2026, 12, 18), -1) << "other channel";
  EXPECT_EQ(rows.TakeDay("K:2", 0, map.c_str(), map.size(), 2026, 12, 18), -1) << "unknown key";
  EXPECT_EQ(rows.TakeDay("K:1", 0, nullptr, 0, 2026, 12, 18), -1) << "no map";
  EXPECT_EQ(rows.Row(2).minuteMap, std::string(kMinutesPerDay, kMapNone));
  ASSERT_EQ(rows.TakeDay("K:1", 0, map.c_str(), map.size(), 2026, 12, 18), 2);
  EXPECT_EQ(rows.Row(2).minuteMap.size(), static_cast<size_t>(kMinutesPerDay)) << "cut to a day";
  EXPECT_EQ(rows.Row(2).minuteMap[10], 'A');
  EXPECT_EQ(rows.Row(2).day, 18);
  // A short map fills the rest of the day with "no record".
  ASSERT_EQ(rows.TakeDay("K:1", 0, "AB", 1440, 2026, 12, 19), 2);
  EXPECT_EQ(rows.Row(2).minuteMap.substr(0, 3), "ABC");
  EXPECT_EQ(rows.Row(2).minuteMap.size(), static_cast<size_t>(kMinutesPerDay));
  rows.Row(2).Release();
  EXPECT_EQ(rows.TakeDay("K:1", 0, map.c_str(), map.size(), 2026, 12, 18), -1) << "released";
}

class PlatformSearchPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kavo::SelectLanguage(1);
    g_nLanguage = 1;
  }
  void SetUp() override {
    g_nLoginType = 0;
    g_nScreenWidth = 1280;
    page = std::make_unique<CSearchRecDlg>(QRect(235, 91, 781, 667), nullptr);
    page->m_strRecordRoot = GetAppPath() + "downloads";
    page->show();
    QCoreApplication::processEvents();
  }
  template <class T = QWidget>
  T* C(int id) const {
    return static_cast<T*>(page->Ctrl(id));
  }
  QString Label(int id) const { return C<CTransparentStatic>(id)->text(); }
  void Click(int id) { QTest::mouseClick(C(id), Qt::LeftButton); }
  void Answer(const char* key, int result, int count, const char* text) {
    _RELK_SEARCH_RSP rsp{};
    std::snprintf(rsp.szKey, sizeof rsp.szKey, "%s", key);
    rsp.nResult = result;
    rsp.nCount = count;
    rsp.pText = const_cast<char*>(text);
    page->m_pMsgDlg->ShowMessage(QString(), 2, 0);
    page->OnReplaySearchResponse(&rsp);
  }

  std::unique_ptr<CSearchRecDlg> page;
  _VSS_DEV_INFO item = Item("AA-BB-CC-DD-EE-FF", "127.0.0.9", "Lobby", 1);
  const char* key = "AA-BB-CC-DD-EE-FF:127.0.0.9";
};

TEST_F(PlatformSearchPageTest, AnswersFillPagesAndFailuresAndStrangersAreRefused) {
  page->SetSearchVssDevInfo(&item);
  ASSERT_EQ(page->m_bVssMode, 1);
  // Query in platform mode sends the search and waits for its answer.
  Click(P::IDC_BTN_QUERY);
  EXPECT_EQ(Label(P::IDC_PAGE_TEXT), LoadString(507));
  EXPECT_EQ(page->m_pList->GetItemCount(), 0);

  std::string text;
  for (int i = 0; i < 25; ++i) text += "/rec/f" + std::to_string(i) + ".avi?" + std::to_string(1000 + i) + "|";
  // The peer claims more files than it lists: the pages follow the rows sent.
  Answer(key, 0, 400, text.c_str());
  ASSERT_EQ(page->m_pList->GetItemCount(), 20);
  EXPECT_EQ(page->m_pList->GetItemText(0, 0), "/rec/f0.avi");
  EXPECT_EQ(page->m_pList->GetItemText(0, 1), "1000");
  EXPECT_EQ(page->m_paging.pageCount, 2);
  Click(P::IDC_BTN_NEXT);
  ASSERT_EQ(page->m_pList->GetItemCount(), 5);
  EXPECT_FALSE(C(P::IDC_BTN_NEXT)->isEnabled()) << "no page past the rows sent";

  // An answer about a device nobody chose leaves the list as it is.
  Answer("11-22-33-44-55-66:127.0.0.5", 0, 1, "/rec/other.avi?1|");
  EXPECT_EQ(page->m_pList->GetItemCount(), 5);
  EXPECT_EQ(page->m_pMsgDlg->Text(), "");

  struct Failure {
    int result;
    const char* text;
  };
  for (const Failure& f : {Failure{1, "a?1|"}, Failure{0, nullptr}}) {
    Answer(key, f.result, 1, f.text);
    EXPECT_EQ(page->m_pMsgDlg->Text(), LoadString(489)) << f.result;
    EXPECT_EQ(Label(P::IDC_PAGE_TEXT), "");
  }
  page->m_pMsgDlg->ShowMessage(QString(), 2, 0);
  page->OnReplaySearchResponse(nullptr);
  EXPECT_EQ(page->m_pMsgDlg->Text(), LoadString(489));
}

TEST_F(PlatformSearchPageTest, QueryIsRefusedForAWrongRangeOrOutsidePlatformMode) {
  EXPECT_FALSE(page->SearchPlatformRecFile(0)) << "not in platform mode";
  page->SetSearchVssDevInfo(&item);
  const QDateTime now(QDate(2026, 12, 18), QTime(12, 0, 0));
  C<QDateTimeEdit>(P::IDC_TIME_FROM)->setDateTime(now.addSecs(1));
  C<QDateTimeEdit>(P::IDC_TIME_TO)->setDateTime(now);
  EXPECT_FALSE(page->SearchPlatformRecFile(0));
  EXPECT_EQ(page->m_pMsgDlg->Text(), LoadString(491));
  C<QDateTimeEdit>(P::IDC_TIME_FROM)->setDateTime(now);
  EXPECT_TRUE(page->SearchPlatformRecFile(0)) << "start equal to end";
}

TEST_F(PlatformSearchPageTest, APlatformDayIsDrawnOnTheRowThatAskedAndALateAnswerIsDropped) {
  Click(P::IDC_BTN_PLAY_BY_TIME);
  C<QDateEdit>(P::IDC_DAY)->setDate(QDate(2026, 12, 18));
  page->SetSearchVssDevInfo(&item);
  const int row = page->m_vssRows.FindAssigned(key, 0);
  ASSERT_EQ(row, 0);
  EXPECT_EQ(page->m_bVssMode, 0) << "a by-time choice only fills a row";
  // A second choice of the same device takes no second row.
  page->SetSearchVssDevInfo(&item);
  EXPECT_EQ(page->m_vssRows.Row(1).row, -1);

  std::string map(kMinutesPerDay, kMapNone);
  map.replace(600, 60, 60, kMapSchedule);
  map.replace(700, 5, 5, kMapAlarm);
  page->OnReplaySearchByDateResponse("AA-BB-CC-DD-EE-FF:127.0.0.1", 0, map.c_str(), 2026, 12, 18);  // unknown
  EXPECT_EQ(page->m_vssRows.Row(row).minuteMap, std::string(kMinutesPerDay, kMapNone));
  page->OnReplaySearchByDateResponse(key, 0, map.c_str(), 2026, 12, 18);
  EXPECT_EQ(page->m_vssRows.Row(row).minuteMap, map);
  const QImage& bar = page->m_pTimeBar->RowsImage();
  EXPECT_EQ(bar.pixelIndex(630, row * 24 + 10), CPlayBackTollBar::kSchedule);
  EXPECT_EQ(bar.pixelIndex(702, row * 24 + 10), CPlayBackTollBar::kAlarm);
  EXPECT_NE(bar.pixelIndex(800, row * 24 + 10), CPlayBackTollBar::kSchedule);

  // A local device choosing the same row frees the platform entry: its late answer is dropped.
  for (int r = 1; r < kTimelineRows; ++r) page->m_rows.Row(r).playing = 1, page->m_rows.Row(r).key = "busy";
  DevInfo cam{};
  std::snprintf(cam.DevName, sizeof cam.DevName, "Cam1");
  std::snprintf(cam.IPAddr, sizeof cam.IPAddr, "127.0.1.1");
  page->m_rows.Row(0).key = "x";  // neither free nor the same device: the first not playing is taken
  page->SetSearchDevInfo(&cam);
  for (int r = 1; r < kTimelineRows; ++r) page->m_rows.Row(r).playing = 0;
  EXPECT_EQ(page->m_vssRows.FindAssigned(key, 0), -1);
  page->OnReplaySearchByDateResponse(key, 0, map.c_str(), 2026, 12, 18);
  EXPECT_EQ(page->m_vssRows.Row(row).minuteMap, std::string(kMinutesPerDay, kMapNone));
}

}  // namespace
