// The local record search on a real record tree: which files a by-file
// search lists under each filter, the day maps and file lists of the by-day
// search, and the file names from the disk that must never reach a map.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "core/GlobalLists.h"
#include "recording/LocalRecSearch.h"
#include "recording/RecordPaths.h"
#include "sys/TextCodec.h"
#include "tests/playback/RecordTree.h"
#include "tests/recording-files/MediaSamples.h"

using namespace recsearch;
using searchtest::Device;
using searchtest::RecordTree;

namespace {

const DevInfo kCam = Device(DEV_TYPE_IPC, "Cam1", "127.0.0.11", "SN-CAM1");
// The recorder's name and the channel's name together form the folder, NVR7-Channel-2.
const DevInfo kNvrCh2 = Device(DEV_TYPE_NVR, "Channel-2", "127.0.0.20", "SN-NVR", "NVR7", 2);
// The digit in the name matters: the day search finds this video server on channel 3.
const DevInfo kDvs = Device(DEV_TYPE_DVS, "Dvs3", "127.0.0.30");
// Here the 9 must not be taken for a channel: the device has a single one and is found on channel
// 0.
const DevInfo kRelayCam = Device(DEV_TYPE_VSS, "Gate9", "127.0.0.40");
// A name with separators and a Chinese character (GBK in the program, UTF-8 on disk).
const DevInfo kDoor = Device(DEV_TYPE_IPC, kavo::Utf8ToGbk("Door:1/\xe4\xb8\x9c").c_str(), "127.0.0.50");

// A day record as the page (or a peer) fills it before the day search.
_REC_DAY_INFO Day(const char* serial, const char* ip, int channel, int y, int m, int d) {
  // The map and the file list stay empty for the search to fill. An empty serial or address means
  // that the search is not given that key.
  _REC_DAY_INFO day;
  day.serial = serial;
  day.ipAddr = ip;
  day.channel = channel;
  day.year = static_cast<uint16_t>(y);
  day.month = static_cast<uint16_t>(m);
  day.day = static_cast<uint8_t>(d);
  return day;
}

// One tree for the whole suite: its real files take ffmpeg a moment.
// Range of the by-file cases: 2026-12-31 23:00:00 to 2027-01-02 01:00:00.
class LocalRecSearchTest : public ::testing::Test {
 protected:
  // Empty files are enough where a name or a size of zero is tested. Real ones are needed where a
  // length is read from the file. Tests share the tree, so none may change it.
  static void SetUpTestSuite() {
    tree = std::make_unique<RecordTree>();
    RecordTree& t = *tree;
    const std::string s1 = t.Folder("s1", "Cam1", "Schedule", 2026, 12, 31);
    t.Empty(s1, "225959-vv-1.avi");           // before the start time
    t.Real(s1, "230000-vv-1.avi", 130);       // minutes 23:00..23:02
    t.Real(s1, "235900-av-2.avi", 61, true);  // 61 s at 23:59: only minute 1439
    t.Empty(s1, "xx0000-vv-1.avi");           // no time in its name
    t.Empty(s1, "999999-vv-1.avi");           // a time past the day
    t.Empty(s1, "100000-vv-1.AVI");           // not the recorder's extension
    t.Empty(s1, "readme.txt");
    // 23:01 falls inside the 130 seconds of the schedule recording, so minute 1381 is claimed by
    // both.
    t.Real(t.Folder("s1", "Cam1", "IO", 2026, 12, 31), "230100-vv-1.avi", 60);  // alarm over the schedule
    const std::string mid = t.Folder("s1", "Cam1", "Motion", 2027, 1, 1);
    // The name gives no start time, yet the by-file search lists it, for its day lies wholly
    // inside the range. The day search leaves it out.
    t.Empty(mid, "-10000-vv-1.avi");
    t.Real(mid, "010000-vv-0.mp4", 30);  // the MP4 recorder's sub stream
    t.Empty(mid, "120000-vv-2.avi");
    t.Empty(t.Folder("s1", "Cam1", "Schedule", 2027, 1, 2), "005959-vv-1.avi");
    const std::string last = t.Folder("s3", "Cam1", "IO", 2027, 1, 2);
    t.Empty(last, "010000-av-1.mp4");  // exactly the end time
    t.Empty(last, "010001-vv-1.avi");  // after it
    // This folder belongs to the second strategy alone, which shows whether a search goes past the
    // first.
    t.Empty(t.Folder("s2", "Cam1", "Schedule", 2026, 12, 31), "231500-vv-1.avi");
    t.Real(t.Folder("s1", "NVR7-Channel-2", "Schedule", 2026, 12, 31), "080000-vv-1.avi", 60);
    t.Real(t.Folder("s1", "Dvs3", "Motion", 2026, 12, 31), "090000-vv-1.avi", 60);
    t.Real(t.Folder("s1", "Gate9", "Schedule", 2026, 12, 31), "100000-vv-1.avi", 60);
    const std::string door = t.Folder("s1", "Door_1_\xe4\xb8\x9c", "IO", 2026, 12, 31);
    t.Real(door, "120000-vv-1.avi", 60);
    // The byte 0xFF cannot occur in UTF-8, so this name cannot be turned into the program's text.
    t.Empty(door, "120100-vv-1\xff.avi");
    // The empty storage between s1 and s3 must be passed over without ending the search: the files
    // in s3 are expected below.
    t.AddStrategy({"s1", "", "s3"}, {kCam, kNvrCh2, kDvs, kRelayCam, kDoor});
    t.AddStrategy({"s2"}, {kCam});  // a second strategy naming the camera
  }
  static void TearDownTestSuite() { tree.reset(); }

  // Both ends belong to the range: a file at 01:00:00 on the last day is listed, one at 01:00:01
  // is not. The times apply to the first and last day, and the day between is taken whole.
  static RecFileCriteria Range() {
    RecFileCriteria c;
    c.startDate = QDate(2026, 12, 31);
    c.startSecond = 23 * 3600;
    c.endDate = QDate(2027, 1, 2);
    c.endSecond = 3600;
    return c;
  }

  // Paths are made relative to the tree, whose place on the disk is not fixed, so they can be
  // compared with the constants below.
  static std::vector<std::string> Names(const std::vector<_REC_FILE_INFO>& rows) {
    std::vector<std::string> out;
    for (const _REC_FILE_INFO& r : rows) out.push_back(searchtest::Relative(*tree, r.FilePath));
    return out;
  }

  static std::unique_ptr<RecordTree> tree;
};
std::unique_ptr<RecordTree> LocalRecSearchTest::tree;

// Month and day are not padded in folder names: 2027/1/1, not 2027/01/01.
const std::string kDay1 = "s1/Record/Cam1/Local/Schedule/2026/12/31/";
const std::string kDay1Io = "s1/Record/Cam1/Local/IO/2026/12/31/";
const std::string kDay2 = "s1/Record/Cam1/Local/Motion/2027/1/1/";
const std::string kDay3 = "s1/Record/Cam1/Local/Schedule/2027/1/2/";
const std::string kDay3Io = "s3/Record/Cam1/Local/IO/2027/1/2/";

// The order is part of the result. Days go before record types, so the schedule file of January 2
// comes after the motion files of January 1, and within a folder the names are sorted, "-10000"
// before "010000". The number at the name's end tells the stream: 1 is the main stream, 2 and the
// MP4's 0 are the sub stream. Media 0 takes both vv and av files, media 1 the av files alone.
TEST_F(LocalRecSearchTest, ByFileListsTheRangeThroughEachFilterInTreeOrder) {
  struct Case {
    const char* what;
    int recType, media, stream;
    int64_t minSize, maxSize;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"video, every type: the recordings made with sound too",
       0,
       0,
       0,
       -1,
       -1,
       {kDay1 + "230000-vv-1.avi", kDay1 + "235900-av-2.avi", kDay1 + "999999-vv-1.avi", kDay1Io + "230100-vv-1.avi",
        kDay2 + "-10000-vv-1.avi", kDay2 + "010000-vv-0.mp4", kDay2 + "120000-vv-2.avi", kDay3 + "005959-vv-1.avi",
        kDay3Io + "010000-av-1.mp4"}},
      {"audio and video", 0, 1, 0, -1, -1, {kDay1 + "235900-av-2.avi", kDay3Io + "010000-av-1.mp4"}},
      {"main stream",
       0,
       0,
       1,
       -1,
       -1,
       {kDay1 + "230000-vv-1.avi", kDay1 + "999999-vv-1.avi", kDay1Io + "230100-vv-1.avi", kDay2 + "-10000-vv-1.avi",
        kDay3 + "005959-vv-1.avi", kDay3Io + "010000-av-1.mp4"}},
      {"sub stream takes the MP4 sub stream too",
       0,
       0,
       2,
       -1,
       -1,
       {kDay1 + "235900-av-2.avi", kDay2 + "010000-vv-0.mp4", kDay2 + "120000-vv-2.avi"}},
      {"sub stream with audio", 0, 1, 2, -1, -1, {kDay1 + "235900-av-2.avi"}},
      {"motion only",
       3,
       0,
       0,
       -1,
       -1,
       {kDay2 + "-10000-vv-1.avi", kDay2 + "010000-vv-0.mp4", kDay2 + "120000-vv-2.avi"}},
      {"input alarm only", 2, 1, 0, -1, -1, {kDay3Io + "010000-av-1.mp4"}},
      {"at least one byte",
       0,
       0,
       0,
       1,
       -1,
       {kDay1 + "230000-vv-1.avi", kDay1 + "235900-av-2.avi", kDay1Io + "230100-vv-1.avi", kDay2 + "010000-vv-0.mp4"}},
      {"at most zero bytes",
       0,
       0,
       0,
       -1,
       0,
       {kDay1 + "999999-vv-1.avi", kDay2 + "-10000-vv-1.avi", kDay2 + "120000-vv-2.avi", kDay3 + "005959-vv-1.avi",
        kDay3Io + "010000-av-1.mp4"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The criteria start afresh from Range, so no filter is carried over from the case before. In
    // the sizes -1 means no limit, while 0 is a real one: at most 0 bytes leaves just the empty
    // files.
    RecFileCriteria c = Range();
    c.recType = k.recType;
    c.media = k.media;
    c.stream = k.stream;
    c.minSize = k.minSize;
    c.maxSize = k.maxSize;
    std::vector<_REC_FILE_INFO> rows;
    ASSERT_EQ(SearchLocalRecFile(kCam, c, &rows), 0);
    // Whole lists are compared, so a file too many, a missing one or a changed order fails the
    // case.
    EXPECT_EQ(Names(rows), k.expected);
  }
}

// The size in bytes: read by the walk only where a size filter needs it,
// else for the rows the page shows.
TEST_F(LocalRecSearchTest, ByFileRowsCarryTheSizeInBytes) {
  RecFileCriteria c = Range();
  // Type 1 is the schedule, whose first file in the range is a real recording and whose last,
  // 005959 on January 2, is empty. The checks on the first and last row rest on that.
  c.recType = 1;
  std::vector<_REC_FILE_INFO> rows;
  ASSERT_EQ(SearchLocalRecFile(kCam, c, &rows), 0);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_TRUE(rows[0].FileLength.empty()) << "no file's size is read for the walk";
  // The sizes are filled in afterwards, row by row, as decimal text. An empty file gives "0",
  // which differs from the empty text of a size not yet read.
  for (_REC_FILE_INFO& row : rows) FillFileLength(&row);
  EXPECT_EQ(rows[0].FileLength, std::to_string(std::filesystem::file_size(rows[0].FilePath)));
  EXPECT_NE(rows[0].FileLength, "0");
  EXPECT_EQ(rows.back().FileLength, "0");
  // A lower limit of 0 shuts out no file but counts as a filter, so the same rows come back, now
  // with their sizes.
  c.minSize = 0;
  std::vector<_REC_FILE_INFO> filtered;
  ASSERT_EQ(SearchLocalRecFile(kCam, c, &filtered), 0);
  ASSERT_EQ(filtered.size(), rows.size());
  EXPECT_EQ(filtered[0].FileLength, rows[0].FileLength) << "a size filter reads the size on the walk";
}

TEST_F(LocalRecSearchTest, ByFileRefusesAWrongRangeAndAnUnlistedDevice) {
  // A row is put in beforehand to show that a refused search does not leave old results for the
  // page to display.
  std::vector<_REC_FILE_INFO> rows = {{"stale", "1"}};
  RecFileCriteria backwards = Range();
  std::swap(backwards.startDate, backwards.endDate);
  EXPECT_EQ(SearchLocalRecFile(kCam, backwards, &rows), 491);
  RecFileCriteria sameDay = Range();
  sameDay.endDate = sameDay.startDate;
  // One second backwards on the same day, 82799 after 82800, is enough for 491. Both days are
  // equal, so the seconds must be compared too.
  sameDay.endSecond = sameDay.startSecond - 1;
  EXPECT_EQ(SearchLocalRecFile(kCam, sameDay, &rows), 491);
  // 492 is another answer than 491: the range is good, but no strategy names the device.
  EXPECT_EQ(SearchLocalRecFile(Device(DEV_TYPE_IPC, "Nobody", "127.0.0.99"), Range(), &rows), 492);
  EXPECT_TRUE(rows.empty());
}

TEST_F(LocalRecSearchTest, ByFileMatchesNvrChannelsByAddressAndChannelAndSearchesOnlyTheFirstStrategy) {
  RecFileCriteria c = Range();
  // From midnight on, since the recorder's file begins at 08:00 and Range would start at 23:00. It
  // also brings the camera's 23:15 file of the second strategy into the range, so its absence
  // below is not due to the time.
  c.startSecond = 0;
  std::vector<_REC_FILE_INFO> rows;
  // A channel of the same recorder under another name still matches; the folder is the strategy's.
  ASSERT_EQ(SearchLocalRecFile(Device(DEV_TYPE_NVR, "renamed", "127.0.0.20", "", "NVR7", 2), c, &rows), 0);
  EXPECT_EQ(Names(rows),
            std::vector<std::string>{"s1/Record/NVR7-Channel-2/Local/Schedule/2026/12/31/080000-vv-1.avi"});
  // The address and the name fit, the channel does not, and that is enough to refuse.
  EXPECT_EQ(SearchLocalRecFile(Device(DEV_TYPE_NVR, "Channel-2", "127.0.0.20", "", "NVR7", 3), c, &rows), 492);
  // The camera is listed by the second strategy too, but its 23:15 file there is not found by file.
  ASSERT_EQ(SearchLocalRecFile(kCam, c, &rows), 0);
  // Searching backwards from position 0 can match just the beginning, so this asks whether the
  // path starts with s2/.
  for (const std::string& name : Names(rows)) EXPECT_EQ(name.rfind("s2/", 0), std::string::npos) << name;
}

// The map has one letter for a minute: C for nothing recorded, A for the schedule, B for an alarm.
// Unlike the by-file search, this one goes through the second strategy too, and sorts what it
// finds by start time, so the 23:15 file from s2 stands between those of s1.
TEST_F(LocalRecSearchTest, ByDayMapsMinutesAndListsFilesFromEveryStrategy) {
  _REC_DAY_INFO day = Day("SN-CAM1", "", 0, 2026, 12, 31);
  EXPECT_EQ(SearchLocalRecByDate(&day), 1);
  ASSERT_EQ(day.minuteMap.size(), 1440u);
  std::string expected(1440, 'C');
  // 23:00 is minute 23 * 60 = 1380, and 130 seconds reach into the third minute, so 1380 to 1382
  // are marked before the alarm takes 1381. The empty 23:15 file has no length and leaves minute
  // 1395 at C.
  expected[1380] = 'A';
  expected[1381] = 'B';  // the input alarm overwrites the schedule
  expected[1382] = 'A';
  expected[1439] = 'A';  // 61 s from 23:59 stops at the day's end
  EXPECT_EQ(day.minuteMap, expected);
  std::vector<std::string> names;
  std::vector<std::pair<int, int>> times;
  for (const _REC_FILE_ITEM& f : day.files) {
    names.push_back(std::filesystem::path(f.path).filename());
    times.emplace_back(f.startSecond, f.seconds);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"225959-vv-1.avi", "230000-vv-1.avi", "230100-vv-1.avi", "231500-vv-1.avi",
                                             "235900-av-2.avi"}));
  // Starts are seconds of the day: 22:59:59 is 82799 and 23:59 is 86340. The last file keeps its
  // full 61 seconds, though its marks end with the day. The file named 999999 is missing, as its
  // time lies past the day.
  EXPECT_EQ(times, (std::vector<std::pair<int, int>>{{82799, 0}, {82800, 130}, {82860, 60}, {83700, 0}, {86340, 61}}));
}

TEST_F(LocalRecSearchTest, ByDayLengthsAgreeWithFfprobe) {
  // No serial this time: the camera is found by its address.
  _REC_DAY_INFO day = Day("", "127.0.0.11", 0, 2027, 1, 1);
  SearchLocalRecByDate(&day);
  int checked = 0;
  for (const _REC_FILE_ITEM& f : day.files) {
    // An empty file has no duration that ffprobe could report.
    if (std::filesystem::file_size(f.path) == 0) continue;
    const double probed = std::stod(rectest::Probe(f.path).at("duration"));
    EXPECT_NEAR(f.seconds, probed, 1.0) << f.path;
    ++checked;
  }
  // Without this count the test would pass even if the search found nothing to compare. The one
  // file with content is the 30-second MP4.
  EXPECT_EQ(checked, 1);
  // 01:00 is minute 60, and 30 seconds stay within it. A motion recording is marked B, like the
  // input alarm.
  EXPECT_EQ(day.minuteMap.substr(60, 1), "B");
  EXPECT_EQ(day.minuteMap.find_first_not_of('C', 61), std::string::npos)
      << "the malformed and empty files mark nothing";
}

// The serial goes first when it is given: a foreign serial finds nothing even at the camera's own
// address. Without one the address decides, and the channel must fit in both cases.
TEST_F(LocalRecSearchTest, ByDayFindsEachDeviceKindOnItsChannel) {
  struct Case {
    const char* what;
    const char* serial;
    const char* ip;
    int channel;
    int markedMinute;  // -1: nothing found
  };
  const Case cases[] = {
      {"NVR channel by serial", "SN-NVR", "", 2, 8 * 60},
      {"another NVR channel", "SN-NVR", "", 1, -1},
      {"video server by its name digit", "", "127.0.0.30", 3, 9 * 60},
      {"video server, wrong channel", "", "127.0.0.30", 0, -1},
      {"single-channel device whatever its name's digit", "", "127.0.0.40", 0, 10 * 60},
      {"unknown device", "SN-NONE", "127.0.0.98", 0, -1},
      {"another serial at the camera's address", "SN-OTHER", "127.0.0.11", 0, -1},
      {"no serial asked: the address decides", "", "127.0.0.20", 2, 8 * 60},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    _REC_DAY_INFO day = Day(k.serial, k.ip, k.channel, 2026, 12, 31);
    SearchLocalRecByDate(&day);
    ASSERT_EQ(day.minuteMap.size(), 1440u);
    if (k.markedMinute < 0) {
      // A device that is not found still gets a full map of 1440 C, so the caller can draw the day
      // without a special case.
      EXPECT_EQ(day.minuteMap, std::string(1440, 'C'));
      EXPECT_TRUE(day.files.empty());
    } else {
      // The first minute that is not C must be the start of the file: 8 * 60 = 480 for a recording
      // from 08:00.
      EXPECT_EQ(day.minuteMap.find_first_not_of('C'), static_cast<size_t>(k.markedMinute));
      EXPECT_EQ(day.files.size(), 1u);
    }
  }
}

// Relay peers ask for days on their own threads while the operator edits
// the strategies: every answer is the same whole day.
TEST_F(LocalRecSearchTest, ByDayRunsOnPeerThreadsWhileStrategiesChange) {
  // The day to compare with is taken before the threads start, while the strategies are still at
  // rest.
  _REC_DAY_INFO expected = Day("SN-CAM1", "", 0, 2026, 12, 31);
  SearchLocalRecByDate(&expected);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0}, done{0};
  std::vector<std::thread> peers;
  for (int t = 0; t < 4; ++t)
    peers.emplace_back([&] {
      for (int i = 0; i < 40; ++i) {
        // Each round has its own day record, so what the threads share is the strategy list, the
        // expected day (read, not written) and the atomic counters.
        _REC_DAY_INFO day = Day("SN-CAM1", "", 0, 2026, 12, 31);
        SearchLocalRecByDate(&day);
        if (day.minuteMap != expected.minuteMap || day.files.size() != expected.files.size()) ++wrong;
      }
      ++done;
    });
  // The list is kept changing until the four peers have finished, so the changes fall among their
  // searches.
  while (done < 4) {
    auto* extra = new RecSchemeInfo();
    // The added strategy names a device nobody asks for, so a right answer is the same with it and
    // without it.
    extra->lstDevInfo.push_back(Device(DEV_TYPE_IPC, "Other", "127.0.0.77"));
    // Adding, removing and deleting happen under one hold of the lock. A search that takes the
    // same lock can therefore not meet the strategy after it is freed.
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    g_lstRecSchemeInfo.push_back(extra);
    g_lstRecSchemeInfo.pop_back();
    delete extra;
  }
  // The threads use this test's local variables by reference, so they must end before it does.
  for (std::thread& p : peers) p.join();
  EXPECT_EQ(wrong, 0);
}

// Six digits at the start are the whole condition: what follows them is free, as in "120000_1",
// and their range is not checked. "999999" therefore gives 99 * 3600 + 99 * 60 + 99 = 362439, more
// than the 86400 seconds of a day, and a caller that needs a time within the day must check that
// itself. The leading space and the minus sign are refused, though a common number parser would
// accept them.
TEST(RecordNames, StartSecondNeedsSixLeadingDigits) {
  struct Case {
    const char* name;
    bool ok;
    int second;
  };
  const Case cases[] = {
      {"000000-vv-1.avi", true, 0},
      {"235959-av-2.mp4", true, 86399},
      {"120000_1-vv-1.avi", true, 43200},
      {"-10000-vv-1.avi", false, 0},
      {"12ab56-vv-1.avi", false, 0},
      {"12345", false, 0},
      {"", false, 0},
      {" 12345-vv-1.avi", false, 0},
      {"999999.avi", true, 99 * 3600 + 99 * 60 + 99},
  };
  for (const Case& k : cases) {
    // -7 is no possible result, so a success that forgets to write the second is noticed. After a
    // failure the value is not looked at.
    int second = -7;
    EXPECT_EQ(ParseStartSecond(k.name, &second), k.ok) << k.name;
    if (k.ok) {
      EXPECT_EQ(second, k.second) << k.name;
    }
  }
}

TEST_F(LocalRecSearchTest, NamesLeaveTheTreeInTheProgramsTextAndUndecodableOnesAreSkipped) {
  // The folder holds two files, and the one whose name cannot be decoded must not keep the other
  // from being found.
  _REC_DAY_INFO day = Day("", "127.0.0.50", 0, 2026, 12, 31);
  SearchLocalRecByDate(&day);
  ASSERT_EQ(day.files.size(), 1u) << "the name that is not UTF-8 on disk is skipped";
  const std::string& path = day.files.front().path;
  // Paths are given in GBK, while the disk has UTF-8, so opening such a path needs RecordFsPath to
  // turn it back, as the next check does.
  EXPECT_EQ(path, kavo::Utf8ToGbk(tree->root() + "/s1/Record/Door_1_\xe4\xb8\x9c/Local/IO/2026/12/31/120000-vv-1.avi"));
  EXPECT_TRUE(std::filesystem::is_regular_file(RecordFsPath(path)));
  // Minute 720 is 12:00, marked B for the input alarm folder.
  EXPECT_EQ(day.minuteMap[720], 'B');
  RecFileCriteria c = Range();
  // The recording starts at 12:00, before the 23:00 of Range, so the search must begin at midnight
  // to reach it.
  c.startSecond = 0;
  std::vector<_REC_FILE_INFO> rows;
  ASSERT_EQ(SearchLocalRecFile(kDoor, c, &rows), 0);
  ASSERT_EQ(rows.size(), 1u);
  // Both searches must give the same text for the same file.
  EXPECT_EQ(rows[0].FilePath, path);
}

}  // namespace
