// The page's state without widgets: pages of 20 rows and their texts, the
// rows of the by-time mode, the synchronous play's choice and the download
// folders.
#include <gtest/gtest.h>

#include "playback/IPlaybackWindows.h"
#include "playback/PlatformRecSearch.h"
#include "playback/SearchRecState.h"
#include "sys/StringTable.h"
#include "tests/playback/PlaybackWindowsBase.h"
#include "tests/playback/RecordTree.h"

using searchtest::Device;

namespace {

// Numbers run from 1, so Rows(45) ends with /rec/45.avi, and Rows(0) is an empty result.
std::vector<_REC_FILE_INFO> Rows(int n) {
  std::vector<_REC_FILE_INFO> rows;
  for (int i = 1; i <= n; ++i) rows.push_back({"/rec/" + std::to_string(i) + ".avi", "1"});
  return rows;
}

// The field order matters, since the tests fill it by braces: {41, 45, true, false, 3} is rows 41
// to 45, back enabled, forward disabled, page 3.
struct Shown {
  int first, last;  // 1-based, inclusive
  bool prev, next;
  int page;
};

// PageBegin counts from 0 and PageEnd is one past the last row. Adding 1 to the first alone gives
// the inclusive range: 20 and 40 on page 2 become rows 21 to 40.
Shown Showing(const RecFilePaging& p) {
  return {p.PageBegin() + 1, p.PageEnd(), p.PrevEnabled(), p.NextEnabled(), p.curPage};
}

// Compares field by field, so a failure names the value that differs.
void ExpectShown(const RecFilePaging& p, Shown want) {
  const Shown got = Showing(p);
  EXPECT_EQ(got.first, want.first);
  EXPECT_EQ(got.last, want.last);
  EXPECT_EQ(got.prev, want.prev);
  EXPECT_EQ(got.next, want.next);
  EXPECT_EQ(got.page, want.page);
}

TEST(RecFilePaging, PagesOfTwentyRowsForwardAndBack) {
  RecFilePaging p;
  p.Reset();
  p.SetLocalResult(Rows(45));
  EXPECT_EQ(p.pageCount, 3);
  ExpectShown(p, {1, 20, false, true, 1});
  EXPECT_TRUE(p.NextPage());
  ExpectShown(p, {21, 40, true, true, 2});
  EXPECT_TRUE(p.NextPage());
  ExpectShown(p, {41, 45, true, false, 3});
  EXPECT_FALSE(p.NextPage()) << "no page after the last";
  // Landing on page 2 also shows that the refused NextPage left the page at 3.
  EXPECT_TRUE(p.PrevPage());
  ExpectShown(p, {21, 40, true, true, 2});
  EXPECT_TRUE(p.PrevPage());
  EXPECT_FALSE(p.PrevPage());
  ExpectShown(p, {1, 20, false, true, 1});
}

TEST(RecFilePaging, PageCountsAtTheBoundaries) {
  // Pairs of row count and page count. The division rounds up, so 21 rows need a second page, and
  // no rows means no pages at all.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {20, 1}, {21, 2}, {40, 2}, {41, 3}};
  for (auto [rows, pages] : cases) {
    RecFilePaging p;
    p.Reset();
    p.SetLocalResult(Rows(rows));
    EXPECT_EQ(p.pageCount, pages) << rows;
    EXPECT_EQ(p.NextEnabled(), pages > 1) << rows;
    // With 0 rows begin and end are equal, so a loop over the page does nothing.
    EXPECT_EQ(p.PageEnd() - p.PageBegin(), std::min(rows, 20)) << rows;
  }
}

TEST(RecFilePaging, ALocalResultReplacesAnEarlierAnswersCount) {
  RecFilePaging p;
  // Set before Reset on purpose: if the 45 survived, there would be 3 pages and an enabled next
  // button for only 10 rows.
  p.fileCount = 45;  // what a device reported before
  p.Reset();
  p.SetLocalResult(Rows(10));
  EXPECT_EQ(p.pageCount, 1);
  EXPECT_FALSE(p.NextEnabled());
  EXPECT_FALSE(p.NextPage());
  ExpectShown(p, {1, 10, false, false, 1});
}

TEST(RecFilePaging, APageChangeForgetsWhichWindowPlaysWhichRow) {
  RecFilePaging p;
  p.Reset();
  // 30 rows make two pages, so the NextPage below really moves; on a single page it would be
  // refused.
  p.SetLocalResult(Rows(30));
  p.wndListRow[3] = 7;
  p.NextPage();
  for (int w : p.wndListRow) EXPECT_EQ(w, -1);
}

TEST(RecFilePaging, PageTextInEnglishAndChinese) {
  ASSERT_TRUE(kavo::SelectLanguage(1));
  // The page count is the first argument and the current page the second, the reverse of their
  // order in the English text.
  EXPECT_EQ(PageText(3, 1), "Page 1 of 3");
  ASSERT_TRUE(kavo::SelectLanguage(0));
  EXPECT_EQ(PageText(2, 2), QString::fromUtf8("共 2 页, 当前第 2 页"));
  // The chosen language outlasts the test, so English is put back for those that follow.
  kavo::SelectLanguage(1);
}

// Address and ids are the same for each channel, so the channel number alone must tell the rows
// apart.
DevInfo NvrChannel(int ch) { return Device(DEV_TYPE_NVR, "Channel", "127.0.0.20", "SN", "NVR7", ch); }

TEST(TimeRowTable, TheSameChannelReusesItsRowAnotherTakesANewOne) {
  TimeRowTable t;
  const QDate d(2026, 12, 31);
  // ChooseRow only picks a row and Assign records who holds it. Without the Assign, the next
  // ChooseRow could not recognise the channel.
  auto choose = [&](const DevInfo& dev) {
    const int r = t.ChooseRow(dev.IPAddr, DeviceChannel(dev));
    if (r >= 0) t.Assign(r, dev, DeviceChannel(dev), d, false);
    return r;
  };
  EXPECT_EQ(choose(NvrChannel(2)), 0);
  EXPECT_EQ(choose(NvrChannel(3)), 1);
  EXPECT_EQ(choose(NvrChannel(2)), 0);
  // The next row follows the row chosen last (0), not the highest one used. Row 1 is held by
  // channel 3, though, so the new device below goes to row 2.
  EXPECT_EQ(t.NextRow(), 1);
  const DevInfo dvs = Device(DEV_TYPE_DVS, "Dvs5", "127.0.0.30");
  EXPECT_EQ(choose(dvs), 2);
  EXPECT_EQ(choose(dvs), 2) << "a video server channel comes back to its row";
  EXPECT_EQ(t.Row(2).dayInfo.channel, 5);
  EXPECT_EQ(t.Row(2).key, "127.0.0.30");
  // A newly assigned day holds one letter for each of its 24 * 60 minutes, all C, meaning no
  // record.
  EXPECT_EQ(t.Row(2).dayInfo.minuteMap, std::string(1440, 'C'));
}

TEST(TimeRowTable, TheNinthDeviceTakesTheFirstRowNotPlaying) {
  TimeRowTable t;
  for (int i = 0; i < 8; ++i) {
    const std::string ip = "127.0.0." + std::to_string(i + 1);
    const DevInfo dev = Device(DEV_TYPE_IPC, "cam", ip.c_str());
    ASSERT_EQ(t.ChooseRow(ip, 0), i);
    t.Assign(i, dev, 0, QDate(2026, 1, 1), false);
  }
  // All eight rows are assigned but none plays, so the first gives way. ChooseRow changes nothing
  // itself, which lets the same question be asked again below.
  EXPECT_EQ(t.ChooseRow("127.0.0.99", 0), 0);
  t.Row(0).playing = 1;
  t.Row(1).playing = 1;
  EXPECT_EQ(t.ChooseRow("127.0.0.99", 0), 2);
  for (int r = 0; r < 8; ++r) t.Row(r).playing = 1;
  EXPECT_EQ(t.ChooseRow("127.0.0.99", 0), -1) << "every row playing: nothing is taken";
}

TEST(TimeRowTable, ACloudLoginKeysRowsByDeviceId) {
  TimeRowTable t;
  const DevInfo dev = Device(DEV_TYPE_IPC, "cam", "127.0.0.5", "", "cloud-42");
  // The last argument makes the device id the row's key in place of the address.
  t.Assign(3, dev, 0, QDate(2026, 1, 1), true);
  EXPECT_EQ(t.Row(3).key, "cloud-42");
  // Both key and channel must match; the address no longer finds the row.
  EXPECT_TRUE(t.HoldsAssigned("cloud-42", 0));
  EXPECT_FALSE(t.HoldsAssigned("cloud-42", 1));
  EXPECT_FALSE(t.HoldsAssigned("127.0.0.5", 0));
}

// Stands in for the playback windows, with the playing flags set directly by the test.
class FakeWindows : public kavo::test::PlaybackWindowsBase {
 public:
  bool IsPlaying(int w) const override { return playing[w]; }
  bool playing[kPlaybackWindows] = {};
};

TEST(SyncPlay, StartsTheFirstEligibleRowsUpToTheFreeWindows) {
  TimeRowTable t;
  for (int r = 0; r < 6; ++r) {
    t.Assign(r, Device(DEV_TYPE_IPC, "cam", ("127.0.0." + std::to_string(r + 1)).c_str()), 0, QDate(2026, 1, 1), false);
    // A single recorded minute (600 is 10:00) is enough to make a row eligible.
    if (r != 1) t.Row(r).dayInfo.minuteMap[600] = 'A';  // row 1 has no record
  }
  // Window 0 is not playing according to the fake; the row's claim alone must make it count as
  // taken.
  t.Row(2).playing = 1;
  t.Row(2).window = 0;
  FakeWindows windows;
  windows.playing[1] = true;
  // Four windows shown: 0 named by row 2, 1 playing, so two are free.
  EXPECT_EQ(CountFreeWindows(windows, t, 4), 2);
  // Row 1 has no record and row 2 already plays, so the first two eligible rows are 0 and 3.
  EXPECT_EQ(t.SyncPlayRows(2), (std::vector<int>{0, 3}));
  EXPECT_EQ(t.SyncPlayRows(9), (std::vector<int>{0, 3, 4, 5}));
  EXPECT_TRUE(t.SyncPlayRows(0).empty());
  // A split count of 16 or more counts only the nine windows there are.
  EXPECT_EQ(CountFreeWindows(windows, t, 36), 7);

  // Platform days on rows 6 and 7 take part as well; one of them (not yet
  // shown) already holds window 2, which is then no longer free.
  platformrec::VssRowTable platform;
  for (int r : {6, 7}) {
    platform.Row(r).row = r;
    platform.Row(r).minuteMap[600] = 'A';
  }
  platform.Row(7).playing = 1;
  platform.Row(7).window = 2;
  // Of windows 0 to 3, row 2 holds 0, 1 is playing and platform row 7 holds 2, which leaves window
  // 3.
  EXPECT_EQ(CountFreeWindows(windows, t, 4, &platform), 1);
  // Platform rows join in row order; row 7 is left out because it already plays.
  EXPECT_EQ(t.SyncPlayRows(9, &platform), (std::vector<int>{0, 3, 4, 5, 6}));
  platform.Row(6).minuteMap.assign(1440, 'C');
  EXPECT_EQ(t.SyncPlayRows(9, &platform), (std::vector<int>{0, 3, 4, 5})) << "a platform day without records";
  EXPECT_EQ(ClampSplitCount(16), 9);
  EXPECT_EQ(ClampSplitCount(25), 9);
  EXPECT_EQ(ClampSplitCount(4), 4);
}

TEST(DownloadFolder, DefaultUnlessAStrategyRecordsTheDevice) {
  searchtest::RecordTree tree;
  const DevInfo cam = Device(DEV_TYPE_IPC, "Cam1", "127.0.0.11", "", "ID-1");
  const DevInfo nvr = Device(DEV_TYPE_NVR, "Ch-2", "127.0.0.20", "", "NVR7", 2);
  const DevInfo stray = Device(DEV_TYPE_IPC, "Stray", "127.0.0.12", "", "../ID");
  const std::string root = tree.root();
  EXPECT_EQ(LocalDownloadFolder(cam, root + "/Record"), root + "/Record/ID-1/Remotion/");
  // The empty first path is passed over for e1/, whose trailing slash must not be doubled in the
  // folder.
  tree.AddStrategy({"", "e1/"}, {cam});
  tree.AddStrategy({"", "", ""}, {cam});  // no storage path: changes nothing
  tree.AddStrategy({"f1"}, {nvr});
  // Under a strategy the folder carries the camera's name, while the default folder above carries
  // its id.
  EXPECT_EQ(LocalDownloadFolder(cam, root + "/Record"), root + "/e1/Record/Cam1/Remotion/");
  EXPECT_EQ(LocalDownloadFolder(nvr, root + "/Record/"), root + "/f1/Record/NVR7-Ch-2/Remotion/");
  // Both dots and the slash of the id become underscores, so it stays one folder name and cannot
  // climb out of Record.
  EXPECT_EQ(LocalDownloadFolder(stray, root + "/Record"), root + "/Record/___ID/Remotion/");
  tree.AddStrategy({"g1"}, {cam});
  EXPECT_EQ(LocalDownloadFolder(cam, root + "/Record"), root + "/g1/Record/Cam1/Remotion/") << "the last one decides";
}

}  // namespace
