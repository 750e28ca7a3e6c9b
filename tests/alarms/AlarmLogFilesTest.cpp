// The alarm log on disk: exact bytes, day folders, file names that cannot
// leave their folder, pruning that spares the operator's folders, reading
// back with the installed TinyXML, the search across midnight, and the
// saver thread on a clock the test moves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "alarms/AlarmLogFiles.h"
#include "alarms/CAlarmLogSaver.h"
#include "core/Log.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using kavo::test::MakeTempDir;
using kavo::test::ReadFile;
using kavo::test::WriteFile;

namespace {

// Local time of a wall-clock date (the tests pin TZ).
time_t Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  // Zeroing first matters: mktime reads the whole struct, so a field left unset would feed it
  // garbage.
  tm t{};
  // tm counts years from 1900 and months from 0, so 7 May 2024 is stored as 124, 4, 7.
  t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi, t.tm_sec = s;
  // With -1 mktime works out daylight saving from the zone; a 0 would claim standard time whatever
  // the date.
  t.tm_isdst = -1;
  return mktime(&t);
}

// The defaults form a motion alarm, so a test spells out type and text where they matter to it.
AlarmLogEntry Entry(const std::string& name, int64_t when, int type = 14, const std::string& info = "Motion Detect") {
  return AlarmLogEntry{name, when, type, info};
}

class AlarmLogTest : public ::testing::Test {
 protected:
  // TZ has to be in place before a test calls Local, because mktime and the day folder names
  // depend on it. The tests append "Alarm/" directly to root, so the path must end with a
  // separator.
  void SetUp() override {
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    root = MakeTempDir("alarmroot");
  }
  // TZ belongs to the whole process. Removing it is not enough: tzset makes the C library drop the
  // zone it had loaded.
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
  std::string root;
};

TEST_F(AlarmLogTest, NewFileThenOneLineAnAlarm) {
  // 1715045400 is 09:30:00 on this day in Shanghai, the same moment as now. The folder is named
  // from now, while DateTime is copied from the entry.
  const time_t now = Local(2024, 5, 7, 9, 30);
  ASSERT_EQ(AppendAlarmLog(root, Entry("Cam1", 1715045400), now), AlarmWrite::Written);
  ASSERT_EQ(AppendAlarmLog(root, Entry("Cam1", 1715045401, 15, "Alarm input high to low"), now), AlarmWrite::Written);
  // Comparing the whole file pins the declaration being written once, at creation, the attribute
  // order and the CRLF after each line.
  EXPECT_EQ(
      ReadFile(root + "Alarm/2024-5-7/Cam1.xml"),
      "<?xml version=\"1.0\" encoding=\"gb2312\" />\r\n"
      "<AlarmLog DevName=\"Cam1\" DateTime=\"1715045400\" Type=\"14\" AlarmInfo=\"Motion Detect\" />\r\n"
      "<AlarmLog DevName=\"Cam1\" DateTime=\"1715045401\" Type=\"15\" AlarmInfo=\"Alarm input high to low\" />\r\n");
  // The device name gives the file its name, so an entry without one is passed over, with a result
  // of its own rather than an error.
  EXPECT_EQ(AppendAlarmLog(root, Entry("", 1), now), AlarmWrite::Skipped);
}

TEST_F(AlarmLogTest, NamesBecomeOneHarmlessFileName) {
  const time_t now = Local(2024, 5, 7, 9, 30);
  struct Row {
    std::string name, file;
  } rows[] = {
      {"Lobby:1", "Lobby_1"},
      {"../x", "___x"},
      {"a/b\\c", "a_b_c"},
      {"q\"<>|?*", "q______"},
      {"..", "__"},
      {"\xB4\xF3\xC3\xC5:2", "\xB4\xF3\xC3\xC5_2"},  // 大门:2, the double-byte characters kept whole
      {"\xB4|x", "\xB4|x"},                          // '|' as the trail byte of a character
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The last row gets just this check. Its '|' follows a double-byte lead byte, and the test
    // leaves open what becomes of it.
    EXPECT_EQ(AlarmLogFileName(r.name).find('/'), std::string::npos);
    if (r.name != "\xB4|x") EXPECT_EQ(AlarmLogFileName(r.name), r.file);
  }
  // Both dots and the slash turn into underscores, so the file is ___x.xml inside the day folder.
  ASSERT_EQ(AppendAlarmLog(root, Entry("../x", 1), now), AlarmWrite::Written);
  // This is where "../x.xml" would end up if it were resolved from the day folder.
  EXPECT_FALSE(fs::exists(root + "Alarm/x.xml")) << "nothing lands beside the day folders";
  EXPECT_EQ(std::distance(fs::directory_iterator(root + "Alarm/2024-5-7"), fs::directory_iterator{}), 1);

  ASSERT_EQ(AppendAlarmLog(root, Entry("Gate \"A\" & <B>", 7), now), AlarmWrite::Written);
  // The path needs the cleaned file name, but the reader gets the raw name, because it is matched
  // against the DevName stored inside the file.
  const auto back = ReadAlarmLogFile(root + "Alarm/2024-5-7/" + AlarmLogFileName("Gate \"A\" & <B>") + ".xml",
                                     "Gate \"A\" & <B>");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_STREQ(back[0].DevName, "Gate \"A\" & <B>") << "escaped on the way out, the same text back";
  EXPECT_STREQ(back[0].DateTime, "7");
  // An apostrophe can stay as it is because the attributes are quoted with double quotes. The
  // returned line has no CRLF; that is added when it goes to the file.
  EXPECT_EQ(AlarmLogLine(Entry("O'Hara", 1, 14, "")),
            "<AlarmLog DevName=\"O'Hara\" DateTime=\"1\" Type=\"14\" AlarmInfo=\"\" />")
      << "only the four characters are escaped";
}

TEST_F(AlarmLogTest, DayFolderIsTheDayOfWritingAndAFolderThatCannotBeMadeIsReported) {
  // Month and day carry no leading zero. This moment and the next are six seconds apart, yet they
  // fall into different folders.
  EXPECT_EQ(AlarmDayFolderName(Local(2024, 5, 7, 23, 59, 58)), "2024-5-7");
  EXPECT_EQ(AlarmDayFolderName(Local(2024, 5, 8, 0, 0, 4)), "2024-5-8");
  EXPECT_EQ(AlarmDayFolderName(Local(2024, 12, 25)), "2024-12-25");
  // A plain file in the folder's place makes creation fail for a privileged user too, whom a
  // read-only directory would not stop.
  WriteFile(root + "Alarm", "a file where the folder should be");
  EXPECT_EQ(AppendAlarmLog(root, Entry("Cam", 1), Local(2024, 5, 7)), AlarmWrite::NoFolder);
}

TEST_F(AlarmLogTest, PruningDeletesOnlyOldDayFolders) {
  for (const char* folder : {"2024-5-5", "2024-5-6", "2024-05-01", "Backup", "My-Alarm-Backup", "1-2-3x", "2024-5-20"})
    fs::create_directories(root + "Alarm/" + folder);
  WriteFile(root + "Alarm/2024-5-5/Cam.xml", "x");
  WriteFile(root + "Alarm/2023-1-1", "a plain file named like a day");
  // Seen from 20 May, 2024-5-6 lies 14 days back and stays, while 2024-5-5 lies 15 days back and
  // goes. 2024-05-01 counts as a day despite its zeros; 1-2-3x does not, because of the trailing
  // letter.
  EXPECT_EQ(PruneAlarmFolders(root, Local(2024, 5, 20, 8, 0)), 2);
  for (const char* gone : {"2024-5-5", "2024-05-01"}) EXPECT_FALSE(fs::exists(root + "Alarm/" + gone)) << gone;
  for (const char* kept : {"2024-5-6", "Backup", "My-Alarm-Backup", "1-2-3x", "2024-5-20", "2023-1-1"})
    EXPECT_TRUE(fs::exists(root + "Alarm/" + kept)) << kept;
}

TEST_F(AlarmLogTest, ReadingTakesTopLevelAlarmLogsOfThatNameOnly) {
  fs::create_directories(root + "Alarm/2024-5-7");
  const std::string path = root + "Alarm/2024-5-7/Cam.xml";
  // Of the four elements after the declaration, Other fails on its element name and Cam2 on its
  // device name. The last one has no DateTime and an 80-character text, to test defaults and
  // truncation.
  WriteFile(path,
            "<?xml version=\"1.0\" encoding=\"gb2312\" />\r\n"
            "<AlarmLog DevName=\"Cam\" DateTime=\"10\" Type=\"14\" AlarmInfo=\"Motion Detect\" />\r\n"
            "<Other DevName=\"Cam\" />\r\n"
            "<AlarmLog DevName=\"Cam2\" DateTime=\"11\" Type=\"14\" />\r\n"
            "<AlarmLog DevName=\"Cam\" Type=\"12\" AlarmInfo=\"" +
                std::string(80, 'i') + "\" />\r\n");
  auto records = ReadAlarmLogFile(path, "Cam");
  ASSERT_EQ(records.size(), 2u) << "the gb2312 declaration closed by '/>' and no root are read as stored";
  EXPECT_STREQ(records[1].DateTime, "") << "a missing attribute reads empty";
  EXPECT_EQ(std::string(records[1].AlarmInfo).size(), 49u) << "cut to the field's width less one";
  // The text stops inside the DateTime value, as if writing had been interrupted, so there is no
  // complete element to return.
  WriteFile(path, "<?xml version=\"1.0\" encoding=\"gb2312\" />\r\n<AlarmLog DevName=\"Cam\" DateTime=\"1");
  EXPECT_TRUE(ReadAlarmLogFile(path, "Cam").empty()) << "a half-written file gives nothing";
  EXPECT_TRUE(ReadAlarmLogFile(root + "Alarm/none.xml", "Cam").empty());
}

TEST_F(AlarmLogTest, SearchBySpanAndTypeAcrossMidnight) {
  // Alarms of 7 May, one of them written after midnight into 8 May's folder.
  const int64_t t2300 = Local(2024, 5, 7, 23, 0), t2359 = Local(2024, 5, 7, 23, 59, 58),
                t0030 = Local(2024, 5, 8, 0, 30);
  // The last argument is the moment of writing, a few seconds after the alarm itself. For the
  // 23:59:58 alarm those seconds cross midnight, so its line lies in 2024-5-8.
  AppendAlarmLog(root, Entry("Cam", t2300, 14), Local(2024, 5, 7, 23, 0, 5));
  AppendAlarmLog(root, Entry("Cam", t2359, 12, "Video Loss"), Local(2024, 5, 8, 0, 0, 4));
  AppendAlarmLog(root, Entry("Cam", t0030, 18, "Record Begin"), Local(2024, 5, 8, 0, 30, 5));
  AppendAlarmLog(root, Entry("Cam", t0030 + 1, 16), Local(2024, 5, 8, 0, 30, 5));
  AppendAlarmLog(root, Entry("Other", t2300, 14), Local(2024, 5, 7, 23, 0, 5));

  AlarmSearch s;
  s.devName = "Cam";
  s.all = true;
  s.from = Local(2024, 5, 7, 0, 0);
  s.to = Local(2024, 5, 7, 23, 59, 59);
  // The range ends on 7 May but one match lies in the next day's folder. The search must therefore
  // look past the last day and decide by DateTime, not by folder.
  auto found = SearchAlarmLog(root, s);
  ASSERT_EQ(found.size(), 2u) << "the alarm written after midnight is found on its own day";
  EXPECT_STREQ(found[1].Type, "12");

  // Four alarms of Cam now lie in the range, with types 14, 12, 18 and 16. Dropping 18 leaves
  // three.
  s.to = Local(2024, 5, 8, 1, 0);
  EXPECT_EQ(SearchAlarmLog(root, s).size(), 3u) << "Record Begin is never found";
  s.all = false;
  EXPECT_TRUE(SearchAlarmLog(root, s).empty()) << "no kind chosen, nothing found";
  s.codes = {16, 12};
  EXPECT_EQ(SearchAlarmLog(root, s).size(), 2u);
  s.codes = {14};
  // Both ends of the range are inclusive; with either one exclusive this would find nothing.
  s.from = s.to = t2300;
  EXPECT_EQ(SearchAlarmLog(root, s).size(), 1u) << "a range of one second finds that second";
  s.devName = "Nobody";
  EXPECT_TRUE(SearchAlarmLog(root, s).empty());
}

// ---- the saver thread -----------------------------------------------------

std::atomic<time_t> g_now{0};

TEST_F(AlarmLogTest, SaverWritesEveryTenSecondsAndAtItsStop) {
  const std::string log = MakeTempDir("saverlog") + "clientlog.txt";
  OpenLog(log.c_str());
  // This folder is 36 days older than the clock's date, well past the limit for pruning.
  fs::create_directories(root + "Alarm/2024-4-1");
  g_now = Local(2024, 5, 7, 9, 0, 0);
  CAlarmLogSaver saver(root, [] { return g_now.load(); });
  // This sets how often the thread looks at the clock, in real milliseconds. The ten seconds
  // between passes are measured on g_now, so the test need not wait for them.
  saver.SetCheckIntervalMs(10);
  saver.Start();
  // Pruning happens on the saver's thread, so the test polls for up to a second instead of
  // checking once.
  for (int i = 0; i < 100 && fs::exists(root + "Alarm/2024-4-1"); ++i) usleep(10000);
  EXPECT_FALSE(fs::exists(root + "Alarm/2024-4-1")) << "old days go at the start";

  saver.Queue(Entry("Cam", 1));
  // The clock stands still during these 100 ms, which is time for several checks. An entry leaving
  // the queue here would mean that a pass does not wait for the clock.
  usleep(100000);
  EXPECT_EQ(saver.QueuedCount(), 1u) << "nine seconds are not yet a pass";
  g_now += 10;
  // The queue empties first; the line is written outside the lock after it.
  const std::string file = root + "Alarm/2024-5-7/Cam.xml";
  // Counting line ends in the file shows that the write itself is done, which an empty queue would
  // not.
  auto lines = [&] {
    const std::string text = ReadFile(file);
    return std::count(text.begin(), text.end(), '\n');
  };
  for (int i = 0; i < 300 && lines() < 2; ++i) usleep(10000);
  EXPECT_EQ(lines(), 2) << "the declaration and the alarm";

  saver.Queue(Entry("Cam", 2));
  // The clock goes from 09:00:10 to 08:00:10, still on 7 May, so the line joins the same file.
  // Without this rule the saver would hold the alarm for over an hour.
  g_now -= 3600;  // a clock set back also counts as ten seconds
  for (int i = 0; i < 300 && lines() < 3; ++i) usleep(10000);
  EXPECT_EQ(lines(), 3);

  saver.Queue(Entry("Late", 3));
  // The clock is not moved this time, so the write must come from stopping. Stop has to return
  // after that write, because the next check does not wait.
  saver.Stop();
  EXPECT_TRUE(fs::exists(root + "Alarm/2024-5-7/Late.xml")) << "the last alarms are written at the exit";
  // The log is closed before it is read, so that the text compared is complete.
  CloseLog();
  const std::string text = ReadFile(log);
  EXPECT_NE(text.find("SaveAlmInfo: Begin save the alarm information..."), std::string::npos);
  EXPECT_NE(text.find("SaveAlmInfo: End save the alarm information..."), std::string::npos);
}

}  // namespace
