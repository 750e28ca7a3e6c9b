// What peers may find and read of the record tree: the request codes, the
// search over a real tree (time range across months and any number of
// years, every strategy once, the filters), the confinement of requested
// paths to the named device's record files, and replay pacing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>

#include "platform/CReplayByDateThread.h"
#include "platform/ReplayPacing.h"
#include "platform/ServedRecords.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kavo::serving;
namespace fs = std::filesystem;

// Checks what a peer can find and fetch from the recordings, using a real folder tree in a
// temporary directory. Put writes files into the layout the search expects, Strategy registers the
// storages and the device that lead to them, and Names runs the search and reduces it to sorted
// file names. The strategies stay owned by the fixture, which deletes them after each test. The
// tests outside the fixture need no files: they check the peer codes, replay speeds and pacing,
// the lookup of a file within a day, and the query text sent to a device.
std::tm At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  std::tm t{};
  // tm counts years from 1900 and months from 0, so At(2024, 5, 1) stores 124 and 4. Weekday and
  // day of the year stay 0, as nothing normalizes the value.
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return t;
}

class ServedTree : public ::testing::Test {
 protected:
  void SetUp() override { root = kavo::test::MakeTempDir("served"); }
  // The list holds raw pointers, including those Strategy returned, so a test must not delete a
  // strategy itself.
  void TearDown() override {
    for (RecSchemeInfo* s : schemes) delete s;
  }
  // <root><storage>/Record/<device>/Local/<type>/y/m/d/<name>
  std::string Put(const std::string& storage, const std::string& type, int y, int m, int d, const std::string& name,
                  size_t bytes = 10, const std::string& device = "Cam") {
    // root and storage are joined as plain text here and in Strategy; both have to do it alike, or
    // the search looks beside the files. Month and day carry no leading zero: 2024/5/1.
    const fs::path dir = fs::path(root + storage) / "Record" / device / "Local" / type / std::to_string(y) /
                         std::to_string(m) / std::to_string(d);
    fs::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the size on disk is final
    // before a search reads it.
    std::ofstream(dir / name) << std::string(bytes, 'x');
    return (dir / name).string();
  }
  RecSchemeInfo* Strategy(std::vector<std::string> storages, const char* device = "Cam") {
    auto* s = new RecSchemeInfo();
    char* fields[] = {s->StoragePath1, s->StoragePath2, s->StoragePath3};
    for (size_t i = 0; i < storages.size(); ++i) std::snprintf(fields[i], 1024, "%s", (root + storages[i]).c_str());
    DevInfo dev{};
    std::snprintf(dev.DevName, sizeof dev.DevName, "%s", device);
    std::snprintf(dev.IPAddr, sizeof dev.IPAddr, "%s", "10.1.1.5");
    dev.DevType = DEV_TYPE_IPC;
    s->lstDevInfo.push_back(dev);
    schemes.push_back(s);
    return s;
  }
  std::vector<std::string> Names(const SearchCriteria& c) {
    std::vector<std::string> names;
    for (const FoundFile& f : SearchLocalRecFile(schemes, c)) names.push_back(fs::path(f.path).filename().string());
    // Sorting makes the comparison independent of the search order. Duplicates are kept, so a file
    // found twice makes a test fail.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string root;
  std::list<RecSchemeInfo*> schemes;
};

}  // namespace

TEST(ServedRecordCodes, BothEndsReadOneTable) {
  EXPECT_EQ(StreamFromPeer(2), StreamFilter::All);
  EXPECT_EQ(StreamFromPeer(3), StreamFilter::All);
  EXPECT_EQ(StreamFromPeer(1), StreamFilter::MainOnly);
  EXPECT_EQ(StreamFromPeer(0), StreamFilter::SubOnly);
  EXPECT_EQ(MediaFromPeer(3), MediaFilter::VideoOnly);
  EXPECT_EQ(MediaFromPeer(2), MediaFilter::VideoOnly);
  EXPECT_EQ(MediaFromPeer(1), MediaFilter::AudioVideo);
  EXPECT_EQ(MediaFromPeer(0), MediaFilter::Any);
  struct {
    int code, type;
  } types[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {0, 0}, {9, 0}};
  // Codes 1 to 4 map to the type one lower, so a peer's 4 becomes 3, motion. Codes outside that
  // range fall back to 0, which sets no type.
  for (auto t : types) EXPECT_EQ(RecTypeFromPeer(t.code), t.type) << t.code;
  EXPECT_EQ(SizeLimitFromPeer(-2), -1);
  EXPECT_EQ(SizeLimitFromPeer(500), 500);
  std::tm t{};
  EXPECT_TRUE(ParsePeerTime("2024-01-10 12:00:05", t));
  EXPECT_EQ(t.tm_mday, 10);
  EXPECT_EQ(t.tm_sec, 5);
  EXPECT_TRUE(ParsePeerTime("2024/01/10 12:00:05", t));
  // Both separators are accepted, but not mixed within one date. The whole text has to match: a
  // missing time, month 13, hour 24 and trailing text are all refused.
  for (const char* bad : {"", "2024-01-10", "2024-13-01 00:00:00", "2024-01-10 24:00:00", "2024-01/10 00:00:00",
                          "2024-01-10 00:00:00 trailing", "x"})
    EXPECT_FALSE(ParsePeerTime(bad, t)) << bad;
}

TEST_F(ServedTree, TheRangeIsCompareWholeDateTimesAcrossMonthsAndYears) {
  Strategy({"s1"});
  Put("s1", "Schedule", 2023, 11, 20, "095959-vv-1.avi");  // before the start
  Put("s1", "Schedule", 2023, 11, 20, "100000-vv-1.avi");
  Put("s1", "Schedule", 2023, 12, 10, "130000-vv-1.avi");  // mid-range, though after the end's time of day
  Put("s1", "Schedule", 2023, 12, 20, "090000-vv-1.avi");  // mid-range, though before the start's time of day
  Put("s1", "Motion", 2024, 1, 10, "120000-vv-1.avi");     // the end itself
  Put("s1", "Motion", 2024, 1, 10, "120001-vv-1.avi");     // after it
  Put("s1", "IO", 2024, 1, 10, "000000-vv-1.mp4");         // never an MP4
  SearchCriteria c;
  c.address = "10.1.1.5";
  // Both ends are inclusive: the file of 10:00:00 on the first day and that of 12:00:00 on the
  // last are found, the ones a second outside are not.
  c.start = At(2023, 11, 20, 10, 0, 0);
  c.end = At(2024, 1, 10, 12, 0, 0);
  EXPECT_EQ(Names(c),
            (std::vector<std::string>{"090000-vv-1.avi", "100000-vv-1.avi", "120000-vv-1.avi", "130000-vv-1.avi"}));
  c.recType = 3;  // motion only
  EXPECT_EQ(Names(c), (std::vector<std::string>{"120000-vv-1.avi"}));
  // No strategy lists this address, so the result is empty although the tree holds files in the
  // range.
  c.address = "10.1.1.6";
  EXPECT_TRUE(Names(c).empty());
}

TEST_F(ServedTree, EveryStrategyIsSearchedAndASharedFolderOnce) {
  Strategy({"s1"});
  // Storage s1 is now reachable through both strategies. Its file must still appear once, which
  // the unfiltered duplicates in Names would reveal.
  Strategy({"s2", "s1"});  // a second strategy of the device: its own path and the first's
  Put("s1", "Schedule", 2024, 5, 1, "080000-vv-1.avi");
  Put("s2", "Motion", 2024, 5, 1, "090000-vv-1.avi");
  SearchCriteria c;
  c.address = "10.1.1.5";
  c.start = At(2024, 5, 1);
  // The end carries the last second of the day; with At(2024, 5, 1) alone the range would stop at
  // midnight, before both files.
  c.end = At(2024, 5, 1, 23, 59, 59);
  EXPECT_EQ(Names(c), (std::vector<std::string>{"080000-vv-1.avi", "090000-vv-1.avi"}));
}

TEST_F(ServedTree, FiltersOfMediaStreamAndSize) {
  Strategy({"s1"});
  // A name consists of time, media and stream: "vv" is video only, "av" has audio as well, and the
  // last number is 1 for the main stream and 2 for the sub stream.
  Put("s1", "Schedule", 2024, 5, 1, "080000-vv-1.avi", 100);
  Put("s1", "Schedule", 2024, 5, 1, "081000-av-1.avi", 200);
  Put("s1", "Schedule", 2024, 5, 1, "082000-vv-2.avi", 300);
  Put("s1", "Schedule", 2024, 5, 1, "notatime-vv-1.avi", 300);  // a name that is no recording
  SearchCriteria c;
  c.address = "10.1.1.5";
  c.start = At(2024, 5, 1);
  c.end = At(2024, 5, 2);
  using V = std::vector<std::string>;
  // The criteria object is reused, so each filter is set back to Any or All before the next one is
  // tried. Otherwise they would add up.
  c.media = MediaFilter::VideoOnly;
  EXPECT_EQ(Names(c), (V{"080000-vv-1.avi", "082000-vv-2.avi"}));
  c.media = MediaFilter::AudioVideo;
  EXPECT_EQ(Names(c), (V{"081000-av-1.avi"}));
  c.media = MediaFilter::Any;
  c.stream = StreamFilter::SubOnly;
  EXPECT_EQ(Names(c), (V{"082000-vv-2.avi"}));
  c.stream = StreamFilter::MainOnly;
  EXPECT_EQ(Names(c), (V{"080000-vv-1.avi", "081000-av-1.avi"}));
  c.stream = StreamFilter::All;
  // Of the sizes 100, 200 and 300, only 200 lies between 150 and 250.
  c.minSize = 150;
  c.maxSize = 250;
  EXPECT_EQ(Names(c), (V{"081000-av-1.avi"}));
  const std::string text = FileListText(SearchLocalRecFile(schemes, c), 2096127);
  // Each entry is the path, a question mark, the size in bytes and a closing bar.
  EXPECT_NE(text.find("081000-av-1.avi?200|"), std::string::npos) << text;
  EXPECT_EQ(FileListText(SearchLocalRecFile(schemes, c), 5), "") << "over the limit: nothing, never a part";
}

TEST_F(ServedTree, OnlyTheNamedDevicesRecordFilesAreServed) {
  RecSchemeInfo* scheme = Strategy({"s1"});
  DevInfo other{};
  std::snprintf(other.DevName, sizeof other.DevName, "%s", "Other");
  std::snprintf(other.IPAddr, sizeof other.IPAddr, "%s", "10.1.1.6");
  other.DevType = DEV_TYPE_IPC;
  scheme->lstDevInfo.push_back(other);
  const std::string inside = Put("s1", "Schedule", 2024, 5, 1, "080000-vv-1.avi");
  const std::string othersFile = Put("s1", "Schedule", 2024, 5, 1, "080000-vv-1.avi", 10, "Other");
  const std::string notes = Put("s1", "Schedule", 2024, 5, 1, "notes.txt");
  const std::string mp4 = Put("s1", "Schedule", 2024, 5, 1, "090000-vv-1.mp4");
  // Two steps up from the file is the month folder, so this well-named recording lies one level
  // too high.
  const std::string misplaced = fs::path(inside).parent_path().parent_path().string() + "/100000-vv-1.avi";
  std::ofstream(misplaced) << "x";
  const std::string secret = root + "secret.avi";
  std::ofstream(secret) << "x";
  // The link has a proper name in a proper day folder, but its target lies outside the record
  // tree. The check has to look at the target, not just at the name.
  const std::string link = fs::path(inside).parent_path() / "090000-vv-1.avi";
  fs::create_symlink(secret, link);
  const std::vector<std::string> roots = RecordRoots(schemes, "10.1.1.5");
  ASSERT_EQ(roots.size(), 1u);
  // An accepted path comes back in canonical form, so the expected value is made canonical too;
  // the temporary directory may itself lie behind a link.
  EXPECT_EQ(ConfineToRecordFiles(inside, roots), fs::canonical(inside).string());
  // The other device's file is accepted with that device's own roots and refused below with Cam's,
  // so the roots decide, not the file.
  EXPECT_EQ(ConfineToRecordFiles(othersFile, RecordRoots(schemes, "10.1.1.6")), fs::canonical(othersFile).string());
  // This resolves to the same file as inside, yet it is refused because the path contains "..".
  const std::string dotted = fs::path(inside).parent_path().string() + "/../1/080000-vv-1.avi";
  // An empty result means refused, so callers have to test for it before opening anything. A
  // relative path, a folder and an empty path are refused in the same way.
  for (const std::string& refused :
       {othersFile, notes, mp4, misplaced, dotted, secret, link, std::string("/etc/passwd"),
        std::string("s1/Record/Cam/Local/Schedule/2024/5/1/080000-vv-1.avi"), fs::path(inside).parent_path().string(),
        std::string()})
    EXPECT_EQ(ConfineToRecordFiles(refused, roots), "") << refused;
  EXPECT_TRUE(RecordRoots(schemes, "10.1.1.7").empty()) << "an address no strategy lists has no recordings";
}

TEST_F(ServedTree, ASearchOfAnyWidthFindsWhatTheTreeHolds) {
  Strategy({"s1"});
  Put("s1", "Schedule", 2007, 3, 1, "080000-vv-1.avi");
  Put("s1", "Motion", 2026, 12, 18, "100000-vv-1.avi");
  fs::create_directories(root + "s1/Record/Cam/Local/Schedule/02007/3/1");  // no folder the recorder makes
  fs::create_directories(root + "s1/Record/Cam/Local/Schedule/notayear");
  SearchCriteria c;
  c.address = "10.1.1.5";
  using V = std::vector<std::string>;
  // The third range starts one second after the older file and ends exactly on the newer one, so
  // one file remains. The fourth is a day shorter at both ends and finds none, although both year
  // folders are still touched.
  const struct {
    std::tm start, end;
    V names;
  } cases[] = {
      {At(2005, 1, 1), At(2026, 12, 31, 23, 59, 59), {"080000-vv-1.avi", "100000-vv-1.avi"}},
      {At(1970, 1, 1), At(9999, 12, 31, 23, 59, 59), {"080000-vv-1.avi", "100000-vv-1.avi"}},
      {At(2007, 3, 1, 8, 0, 1), At(2026, 12, 18, 10, 0, 0), {"100000-vv-1.avi"}},
      {At(2007, 3, 2), At(2026, 12, 17, 23, 59, 59), {}},
  };
  for (const auto& k : cases) {
    c.start = k.start;
    c.end = k.end;
    EXPECT_EQ(Names(c), k.names) << k.start.tm_year + 1900 << "-" << k.end.tm_year + 1900;
  }
  // Files come in date order, whatever order the folders are listed in.
  c.start = At(2005, 1, 1);
  c.end = At(2026, 12, 31);
  // Calls the search directly, because Names sorts and would hide the order.
  const std::vector<FoundFile> found = SearchLocalRecFile(schemes, c);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_NE(found[0].path.find("/2007/3/1/"), std::string::npos);
  // The flag is set before the run, so the search must check it before it returns a file. It is
  // passed by pointer, which lets another thread set it during a long search.
  const std::atomic<bool> cancelled{true};
  EXPECT_TRUE(RunLocalSearch(PlanLocalSearch(schemes, c), c, &cancelled).empty()) << "a cancelled search stops";
}

TEST(ReplayPacing, SpeedRowsAndTheLatenessRule) {
  // The start row is used for code 0, except that the factor becomes 0. Its interval of 38 differs
  // from the 40 of code 1, so the two cannot be confused.
  const SpeedRow start{38, 21, 4.0, 1};
  struct Row {
    int code, interval, marker;
    double threshold;
    int factor;
  } rows[] = {{1, 40, 21, 4.0, 1},    {2, 15, 11, 2.0, 2},     {3, 10, 6, 1.0, 4},        {4, 5, 3, 0.5, 8},
              {5, 2, 2, 0.25, 16},    {6, 1, 1, 0.125, 32},    {7, 80, 41, 8.0, 0},       {8, 160, 81, 16.0, 0},
              {9, 320, 161, 32.0, 0}, {10, 640, 321, 64.0, 0}, {11, 1280, 641, 128.0, 0}, {0, 38, 21, 4.0, 0},
              {12, 40, 21, 4.0, 1}};
  for (const Row& r : rows) {
    // With a period of 40, the slow codes 7 to 11 double the interval step by step, from 80 to
    // 1280, and have factor 0.
    const SpeedRow got = FileSpeedRow(r.code, 40, start);
    EXPECT_EQ(got.interval, r.interval) << r.code;
    EXPECT_EQ(got.marker, r.marker) << r.code;
    // Exact comparison of doubles works here because the thresholds are powers of two.
    EXPECT_EQ(got.threshold, r.threshold) << r.code;
    EXPECT_EQ(got.factor, r.factor) << r.code;
  }
  // The day table is not the file table: code 11 has threshold 256 here and 128 there.
  EXPECT_EQ(DaySpeedRow(11, start).threshold, 256.0);
  EXPECT_EQ(DaySpeedRow(4, start).interval, 5);
  EXPECT_EQ(FramePeriodMs(0), 40) << "a rate of 0 plays as 25";
  EXPECT_EQ(FramePeriodMs(-5), 40);
  EXPECT_EQ(FramePeriodMs(10), 100);
  // Slow speeds have intervals beyond the lateness bound and still play.
  EXPECT_EQ(Pace(1000, 1000, 1280, 60), PaceStep::Wait);
  EXPECT_EQ(Pace(2280, 1000, 1280, 60), PaceStep::Go);
  EXPECT_EQ(Pace(2330, 1000, 1280, 60), PaceStep::Go);
  EXPECT_EQ(Pace(2341, 1000, 1280, 60), PaceStep::Late);
}

TEST(DayReplay, TheFileForASecondOfTheDay) {
  CReplayByDateThread thread(nullptr);
  // The numbers are length and start second: a.avi covers 3600 to 4199, b.avi 7200 to 7259. A
  // second in a gap leads to the start of the next file, so 4300 gives file 2 at offset 0, and
  // 3700 gives file 1 at offset 100.
  thread.Day().files = {{"/r/a.avi", 600, 3600}, {"/r/b.avi", 60, 7200}};
  struct Case {
    int second;
    bool found;
    int file, offset;
  } cases[] = {{0, true, 1, 0},          {3600, true, 1, 0},  {3700, true, 1, 100}, {4300, true, 2, 0},
               {7200 + 59, true, 2, 59}, {7260, false, 0, 0}, {86399, false, 0, 0}};
  for (const Case& c : cases) {
    int offset = -1;
    EXPECT_EQ(thread.FindFileBySecond(c.second, &offset), c.found) << c.second;
    // When nothing is found, the current file and the offset carry no meaning and are not
    // compared.
    if (!c.found) continue;
    // curFile counts from 1, so 2 stands for b.avi.
    EXPECT_EQ(thread.Day().curFile, c.file) << c.second;
    EXPECT_EQ(offset, c.offset) << c.second;
  }
  int offset = 0;
  // The lookup for second 0 makes a.avi current, which gives GetNextFile its starting point.
  ASSERT_TRUE(thread.FindFileBySecond(0, &offset));
  EXPECT_TRUE(thread.GetNextFile());
  EXPECT_EQ(thread.CurrentFile()->path, "/r/b.avi");
  EXPECT_FALSE(thread.GetNextFile()) << "the day ends after its last file";
}

TEST(DeviceRecordQuery, EveryAttributeAfterItsRunAnEmptyOneKeepsItsPlace) {
  SearchCriteria c;
  c.start = At(2024, 5, 1, 8, 0, 0);
  c.end = At(2024, 5, 1, 9, 30, 5);
  c.recType = 3;
  c.media = MediaFilter::VideoOnly;
  c.stream = StreamFilter::SubOnly;
  c.minSize = -1;
  c.maxSize = 1000;
  // Four tabs and three spaces stand before each attribute and before the closing mark. The device
  // query is compared character by character, so this spacing is part of the format.
  const std::string run = "\t\t\t\t   ";
  EXPECT_EQ(DeviceRecordQuery(c, 2), "<REQUEST_PARAM" + run + "RecordMode=\"MOTION\"" + run +
                                         "StartTime=\"20240501 08:00:00\"" + run + "EndTime=\"20240501 09:30:05\"" +
                                         run + "MediaType=\"VIDEO\"" + run + "StreamIndex=\"2\"" + run +
                                         "MinSize=\"-1\"" + run + "MaxSize=\"1000\"" + run + "Page=\"2\"" + run + "/>");
  c.recType = 0;
  c.stream = StreamFilter::All;
  c.media = MediaFilter::Any;
  const std::string any = DeviceRecordQuery(c, 0);
  // rfind with position 0 tests how the text begins. Type 0 writes no RecordMode but keeps its
  // run, so two runs stand in a row.
  EXPECT_EQ(any.rfind("<REQUEST_PARAM" + run + run + "StartTime=", 0), 0u) << any;
  // StreamFilter::All drops StreamIndex in the same way, while MediaFilter::Any is not left out
  // but written as PICTURE.
  EXPECT_NE(any.find("MediaType=\"PICTURE\"" + run + run + "MinSize"), std::string::npos) << any;
}
