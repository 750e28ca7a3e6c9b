// The storage cleaner on a temporary record tree with disks the test sets:
// which strategies it cleans, how free space adds up over volumes, the
// order in which days go, and what it never deletes.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/GlobalLists.h"
#include "recording/CRecFileManager.h"
#include "recording/RecordPaths.h"
#include "tests/recording/RecordTestSupport.h"

using namespace kavo::test;
namespace fs = std::filesystem;

namespace {

// Each test starts at noon on 10 March 2024 with three empty storage folders. Strategies live in a
// global list, so they are cleared under its lock at the end; otherwise the next test would clean
// for them too.
class StorageCleanerTest : public ::testing::Test {
 protected:
  StorageCleanerTest() {
    env.now = LocalTime(2024, 3, 10, 12, 0, 0);
    a = tree.Make("a");
    b = tree.Make("b");
    c = tree.Make("c");
  }
  ~StorageCleanerTest() override {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    ClearSchemes();
  }
  // A recorded day of a device with one file in it, closed early that day
  // (by the test's clock); returns the folder.
  std::string Recorded(const std::string& root, const char* dev, const char* type, int y, int m, int d,
                       const char* file = "120000-vv-1.avi") {
    // The date is used as given, even an impossible one: 2024, 2, 31 makes a folder for 31
    // February, while the file's time rolls over to 2 March because mktime normalizes it.
    const std::string folder = RecordDayFolder(root, dev, type, y, m, d);
    fs::create_directories(folder);
    WriteAt(folder + "/" + file, LocalTime(y, m, d, 0, 30, 0), 6);
    return folder;
  }
  // A file of `bytes` bytes last written at that local time.
  static void WriteAt(const std::string& path, std::tm when, size_t bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are on file before
    // utimes runs. A stream still open would flush later and overwrite the time set below.
    std::ofstream(path) << std::string(bytes, 'f');
    // With -1 mktime works out itself whether summer time holds on that date, so the local hour
    // comes out as asked.
    when.tm_isdst = -1;
    const timeval times[2] = {{std::mktime(&when), 0}, {std::mktime(&when), 0}};
    utimes(path.c_str(), times);
  }
  static void Member(RecSchemeInfo* s, const char* name) {
    // A name in an otherwise zeroed record is enough here, since the record folders are built from
    // the device name.
    DevInfo d = MakeZeroDevInfo();
    std::snprintf(d.DevName, sizeof d.DevName, "%s", name);
    s->lstDevInfo.push_back(d);
  }
  // Free space that grows by one GiB for each of the folders that is gone.
  void FreeGrowsAsTheyGo(double base, std::vector<std::string> folders) {
    // The folders are captured by value because the function outlives this call. It looks at the
    // real tree each time it is asked, so a deletion shows up as free space within the same pass.
    env.space->freeFn = [base, folders](const std::string&) -> std::optional<uint64_t> {
      double free = base;
      for (const std::string& f : folders)
        if (!fs::exists(f)) free += 1;
      return GiB(free);
    };
  }
  void Pass() {
    // Pass is called with the device lock held, as the strategies it reads are in a shared list.
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    cleaner.Pass();
  }

  TestEnv env;
  TempTree tree;
  std::string a, b, c;
  // Declared after env because members are built in order and this one takes its environment from
  // it.
  CRecFileManager cleaner{nullptr, env.Env()};
};

TEST_F(StorageCleanerTest, OldestDaysGoFirstUntilThereIsEnough) {
  RecSchemeInfo* s = AddScheme("s", 0, a);
  Member(s, "Door");
  const std::string newYear = Recorded(a, "Door", "Schedule", 2023, 12, 31);
  const std::string feb = Recorded(a, "Door", "Motion", 2024, 2, 28);
  const std::string march = Recorded(a, "Door", "IO", 2024, 3, 1);
  const std::string sameDay = Recorded(a, "Door", "Schedule", 2024, 3, 1);
  const std::string yesterday = Recorded(a, "Door", "Schedule", 2024, 3, 9);
  const std::string today = Recorded(a, "Door", "Schedule", 2024, 3, 10);
  // 17.5 GiB grows to 18.5, 19.5 and 20.5 as the three days go, and 20.5 is the first figure to
  // reach 20. The fourth folder, sameDay, adds nothing to the sum, so its loss shows that a date
  // is removed across all types before space decides again.
  FreeGrowsAsTheyGo(17.5, {newYear, feb, march});
  Pass();
  EXPECT_FALSE(fs::exists(newYear));
  EXPECT_FALSE(fs::exists(feb)) << "the walk goes on across the month's end";
  EXPECT_FALSE(fs::exists(march));
  EXPECT_FALSE(fs::exists(sameDay)) << "a day goes in every type folder";
  EXPECT_TRUE(fs::exists(yesterday + "/120000-vv-1.avi")) << "20 GiB were free again";
  EXPECT_TRUE(fs::exists(today + "/120000-vv-1.avi"));
}

TEST_F(StorageCleanerTest, FreeSpaceCountsEachVolumeOnce) {
  // With 7 GiB on each path, three volumes give 21 GiB, which is enough, while any two paths on
  // one volume leave 14 and cleaning starts. When all are one volume, 19.9 counts once and not as
  // 59.7, and exactly 20 is already enough.
  struct Case {
    const char* name;
    uint64_t v1, v2, v3;
    double f1, f2, f3;
    bool cleaned;
  } cases[] = {
      {"all different", 1, 2, 3, 7, 7, 7, false},
      {"1=2", 1, 1, 3, 7, 7, 7, true},
      {"1=3", 1, 2, 1, 7, 7, 7, true},
      {"2=3", 1, 2, 2, 7, 7, 7, true},
      {"all one", 1, 1, 1, 19.9, 19.9, 19.9, true},
      {"all one, enough", 1, 1, 1, 20, 20, 20, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Held for the whole round, since the strategy list is rebuilt here and the manager's Pass is
    // called directly, without the fixture's helper that takes the lock.
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    ClearSchemes();
    RecSchemeInfo* s = AddScheme(k.name, 0, a, b, c);
    Member(s, "Door");
    // Made again in each round, because a round that cleans has deleted it.
    const std::string old = Recorded(a, "Door", "Schedule", 2024, 1, 5);
    env.space = std::make_shared<FakeSpace>();
    env.space->SetVolume(a, k.v1), env.space->SetVolume(b, k.v2), env.space->SetVolume(c, k.v3);
    env.space->SetFree(a, GiB(k.f1)), env.space->SetFree(b, GiB(k.f2)), env.space->SetFree(c, GiB(k.f3));
    // A manager of its own, built only after the new fake space is in place, so that it takes this
    // round's volumes and figures.
    CRecFileManager own(nullptr, env.Env());
    own.Pass();
    EXPECT_EQ(!fs::exists(old), k.cleaned);
  }
}

TEST_F(StorageCleanerTest, OnlySwitchedOnOverwritingStrategiesAreCleaned) {
  RecSchemeInfo* keep = AddScheme("keep", 0, a);
  // Each strategy differs from the default in one setting only, this one in StorageScheme and the
  // next in OnOff, so either setting must be enough to keep the days.
  keep->StorageScheme = 0;
  Member(keep, "Keep");
  RecSchemeInfo* off = AddScheme("off", 0, b);
  off->OnOff = 0;
  Member(off, "Off");
  const std::string kept = Recorded(a, "Keep", "Schedule", 2024, 1, 1);
  const std::string offDay = Recorded(b, "Off", "Schedule", 2024, 1, 1);
  // No space at all is the strongest reason to clean, so the old days can survive only through the
  // settings above.
  env.space->freeFn = [](const std::string&) { return std::optional<uint64_t>(0); };
  Pass();
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_TRUE(fs::exists(offDay));
}

TEST_F(StorageCleanerTest, StrategiesOnOneVolumeAreCleanedTogether) {
  RecSchemeInfo* rec = AddScheme("rec", 0, a);
  Member(rec, "Door");
  RecSchemeInfo* cam = AddScheme("cam", 1, b);
  Member(cam, "Gate");
  RecSchemeInfo* elsewhere = AddScheme("elsewhere", 0, c);
  Member(elsewhere, "Yard");
  env.space->SetVolume(a, 1), env.space->SetVolume(b, 1), env.space->SetVolume(c, 2);
  env.space->SetFree(c, GiB(500));
  const std::string door = Recorded(a, "Door", "Schedule", 2024, 3, 2);
  const std::string gate = Recorded(b, "Gate", "Motion", 2024, 3, 1);
  const std::string yard = Recorded(c, "Yard", "Schedule", 2023, 1, 1);
  const std::string later = Recorded(a, "Door", "Schedule", 2024, 3, 5);
  // Paths a and b get the same figure, as they share a volume: 19 GiB, then 19.5 without gate and
  // 20 without door. That is enough, so the day of 5 March stays. Yard is older than all of them,
  // but its volume has 500 GiB free.
  env.space->freeFn = [&](const std::string& path) -> std::optional<uint64_t> {
    if (path == c) return GiB(500);
    return GiB(19 + (fs::exists(door) ? 0 : 0.5) + (fs::exists(gate) ? 0 : 0.5));
  };
  Pass();
  EXPECT_FALSE(fs::exists(gate)) << "the other strategy's oldest day on the volume goes first";
  EXPECT_FALSE(fs::exists(door));
  EXPECT_TRUE(fs::exists(later));
  EXPECT_TRUE(fs::exists(yard)) << "another volume is not touched";
}

TEST_F(StorageCleanerTest, OnlyRealDatesAreDeletedAndEmptyFoldersGo) {
  RecSchemeInfo* s = AddScheme("s", 0, a);
  Member(s, "Door");
  const std::string type = RecordTypeRoot(a, "Door", "Schedule");
  const std::string notADate = Recorded(a, "Door", "Schedule", 2024, 2, 31);
  // A valid date, but later than the test's clock, so it is not a past day and stays however short
  // the space is.
  const std::string farFuture = Recorded(a, "Door", "Schedule", 3000, 1, 1);
  const std::string stray = Recorded(a, "Door", "Schedule", 5, 1, 1);
  fs::create_directories(type + "/2022");       // a year without months
  fs::create_directories(type + "/2023/5");     // a month without days
  fs::create_directories(type + "/notes/1/1");  // no number at all
  // The figure never rises, so the pass runs on through everything it may delete. What is left
  // afterwards was kept by a rule and not because there was enough space.
  env.space->freeFn = [](const std::string&) { return std::optional<uint64_t>(GiB(1)); };
  Pass();
  EXPECT_FALSE(fs::exists(stray)) << "a stray year is just the oldest day, found without a walk from year 5";
  EXPECT_TRUE(fs::exists(notADate + "/120000-vv-1.avi")) << "31 February is no day";
  EXPECT_TRUE(fs::exists(farFuture));
  EXPECT_FALSE(fs::exists(type + "/2022"));
  EXPECT_FALSE(fs::exists(type + "/2023/5"));
  EXPECT_TRUE(fs::exists(type + "/notes/1/1"));
}

TEST_F(StorageCleanerTest, FilesOpenForRecordingStay) {
  RecSchemeInfo* s = AddScheme("s", 0, a);
  Member(s, "Door");
  const std::string old = Recorded(a, "Door", "Schedule", 2024, 3, 1, "done.avi");
  // Writing now gives this file the real present as its last write, which is later than the test's
  // clock, and the handle stays open during the first pass. The finished file beside it carries a
  // time of 1 March.
  std::FILE* writing = std::fopen((old + "/093000-vv-1.mp4.tmp").c_str(), "wb");
  ASSERT_NE(writing, nullptr);
  std::fputs("open", writing);
  std::fflush(writing);
  env.space->freeFn = [](const std::string&) { return std::optional<uint64_t>(GiB(1)); };
  Pass();
  EXPECT_FALSE(fs::exists(old + "/done.avi"));
  EXPECT_TRUE(fs::exists(old + "/093000-vv-1.mp4.tmp")) << "the recorder still writes it";
  std::fclose(writing);
  // Both signs of a recording are taken away, the open handle and the fresh time, so the second
  // pass can remove the file and then the emptied day.
  WriteAt(old + "/093000-vv-1.mp4.tmp", LocalTime(2024, 3, 1, 9, 40, 0), 4);  // closed long ago
  Pass();
  EXPECT_FALSE(fs::exists(old));
}

TEST_F(StorageCleanerTest, OldDaysGoWhileTodayHasRoomAndLinksAreNotFollowed) {
  RecSchemeInfo* s = AddScheme("s", 0, a);
  Member(s, "Door");
  const std::string today = Recorded(a, "Door", "Schedule", 2024, 3, 10);
  const std::string old = Recorded(a, "Door", "Schedule", 2024, 3, 2);
  const std::string outside = tree.Make("outside");
  std::ofstream(outside + "/precious") << "x";
  // Deleting the day must remove the link itself and leave its target alone, yet still go down
  // into real subfolders, which the nested file below checks.
  fs::create_directory_symlink(outside, old + "/link");
  fs::create_directories(old + "/sub/deeper");
  WriteAt(old + "/sub/deeper/f", LocalTime(2024, 3, 2, 8, 0, 0), 1);
  // 1 GiB is far below the 20 GiB that protect past days, so the old day goes, but today's files
  // are measured against a much smaller need.
  env.space->freeFn = [](const std::string&) { return std::optional<uint64_t>(GiB(1)); };
  Pass();
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(outside + "/precious"));
  EXPECT_TRUE(fs::exists(today + "/120000-vv-1.avi")) << "1 GiB is room enough for the next file of the day";
}

TEST_F(StorageCleanerTest, TheThreadStopsCooperatively) {
  RecordEnv e = env.Env();
  e.passMs = 5;
  CRecFileManager running(nullptr, e);
  EXPECT_EQ(running.StartThread(), 0);
  // A second start is refused with -1 while the first thread runs. StopThread must have ended it
  // on return, as IsRunning is checked at once without waiting.
  EXPECT_EQ(running.StartThread(), -1);
  running.StopThread();
  EXPECT_FALSE(running.IsRunning());
}

// A volume under 20 GiB that is all the strategy has (a small disk, an SD
// card): the day being recorded keeps what fits. Its files go oldest first
// and only while the disk is short of the room the next file needs; one
// closed in the last minutes (the part a full disk left) never goes.
TEST_F(StorageCleanerTest, OnASmallVolumeTheDayBeingRecordedKeepsWhatFits) {
  // The files are 1 MiB each. With 9 MiB free nothing goes; from 6.5 MiB two deletions lead to
  // 8.5, and one would leave 7.5, still short of 8. From 0 three go and 3 MiB is still too little,
  // but the fourth was closed one minute before the clock's noon and stays.
  constexpr uint64_t kMiB = 1 << 20;
  struct Case {
    const char* name;
    uint64_t freeBefore;  // with all four files there
    std::vector<bool> kept;
  } cases[] = {
      {"room for the next file", 9 * kMiB, {true, true, true, true}},
      {"short by one and a half files", 6 * kMiB + kMiB / 2, {false, false, true, true}},
      {"full", 0, {false, false, false, true}},
  };
  const char* names[] = {"100000-vv-1.avi", "103000-vv-1.avi", "110000-vv-1.avi", "115900-vv-1.avi"};
  const std::tm closed[] = {LocalTime(2024, 3, 10, 10, 29, 59), LocalTime(2024, 3, 10, 10, 59, 59),
                            LocalTime(2024, 3, 10, 11, 29, 59), LocalTime(2024, 3, 10, 11, 59, 0)};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    ClearSchemes();
    RecSchemeInfo* s = AddScheme("small", 0, a);
    Member(s, "Door");
    const std::string today = RecordDayFolder(a, "Door", "Schedule", 2024, 3, 10);
    // The tree is shared by all rounds, so files kept by the round before have to go first.
    fs::remove_all(a + "/Record");
    fs::create_directories(today);
    for (int i = 0; i < 4; ++i) WriteAt(today + "/" + names[i], closed[i], kMiB);
    env.space = std::make_shared<FakeSpace>();
    // 16 GiB in total can never reach 20 GiB free, which is what makes this a small volume.
    env.space->SetTotal(a, GiB(16));
    env.space->freeFn = [&, k](const std::string&) -> std::optional<uint64_t> {
      uint64_t free = k.freeBefore;
      for (const char* n : names)
        if (!fs::exists(today + "/" + n)) free += kMiB;
      return free;
    };
    CRecFileManager own(nullptr, env.Env());
    own.Pass();
    own.Pass();  // a second pass finds nothing more to do
    for (int i = 0; i < 4; ++i) EXPECT_EQ(fs::exists(today + "/" + names[i]), k.kept[i]) << names[i];
    EXPECT_TRUE(fs::is_directory(today));
  }
}

// On such a volume the days before go file by file, oldest first, down to a
// fifth of the volume: never the whole history at once.
TEST_F(StorageCleanerTest, OnASmallVolumePastDaysGoFileByFile) {
  RecSchemeInfo* s = AddScheme("small", 0, a);
  Member(s, "Door");
  const std::string before = Recorded(a, "Door", "Schedule", 2024, 3, 8, "220000-vv-1.avi");
  const std::string yesterday = Recorded(a, "Door", "Schedule", 2024, 3, 9, "010000-vv-1.avi");
  Recorded(a, "Door", "Schedule", 2024, 3, 9, "020000-vv-1.avi");
  env.space->SetTotal(a, GiB(10));  // two GiB free make a fifth
  // 1.5 GiB rises to 1.8 after the first file and to 2.1 after the second, past the 2 GiB wanted.
  // Checking only after a whole day would have taken the 02:00 file too.
  env.space->freeFn = [&](const std::string&) -> std::optional<uint64_t> {
    double free = 1.5;
    for (const std::string& f : {before + "/220000-vv-1.avi", yesterday + "/010000-vv-1.avi"})
      if (!fs::exists(f)) free += 0.3;
    return GiB(free);
  };
  Pass();
  EXPECT_FALSE(fs::exists(before)) << "the oldest file went, and its emptied day with it";
  EXPECT_FALSE(fs::exists(yesterday + "/010000-vv-1.avi"));
  EXPECT_TRUE(fs::exists(yesterday + "/020000-vv-1.avi")) << "2.1 GiB free: enough";
}

// A past day with today's number (the 10th of last month on the 10th) goes
// with its folder, and is not found again on the next pass.
TEST_F(StorageCleanerTest, APastDayWithTodaysNumberGoesWithItsFolder) {
  RecSchemeInfo* s = AddScheme("s", 0, a);
  Member(s, "Door");
  const std::string lastMonth = Recorded(a, "Door", "Schedule", 2024, 2, 10);
  // Space stays short throughout, so only a mistaken match with today, by day number alone, could
  // keep the folder.
  env.space->freeFn = [](const std::string&) { return std::optional<uint64_t>(GiB(1)); };
  Pass();
  EXPECT_FALSE(fs::exists(lastMonth));
}

}  // namespace
