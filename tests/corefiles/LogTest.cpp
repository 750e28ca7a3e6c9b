#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "core/Log.h"
#include "core/Settings.h"
#include "sys/SysLog.h"
#include "tests/corefiles/CoreFilesSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using kavo::test::LogCapture;
using kavo::test::ReadFile;
using kavo::test::UdpListener;

std::time_t g_now = 0;
std::time_t FixedClock() { return g_now; }

std::time_t Utc(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  return timegm(&tm);
}

// A file of exactly `size` bytes (sparse: cheap to make at 10 MiB).
void Seed(const std::string& path, long long size) {
  kavo::test::WriteFile(path, "");
  ASSERT_EQ(truncate(path.c_str(), size), 0);
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    g_now = Utc(2026, 1, 2, 9, 7, 3);
    SetLogClock(FixedClock);
    std::snprintf(g_szCurUserName, sizeof g_szCurUserName, "%s", "admin");
  }
  void TearDown() override {
    CloseLog();
    SetLogClock(nullptr);
  }
};

TEST_F(LogTest, LineIsAsctimeStampTwoBlanksAndTextInFileAndDatagram) {
  LogCapture log;
  WriteLog(6, "AppInit: %s %d", "step", 5);
  const std::string line = "[Kavo2]:Fri Jan  2 09:07:03  AppInit: step 5\n";
  EXPECT_EQ(log.Text(), line);
  auto datagrams = log.sink.WaitFor(1);
  ASSERT_EQ(datagrams.size(), 1u);
  EXPECT_EQ(datagrams[0], line) << "one datagram per line, no terminating zero";
}

TEST_F(LogTest, EveryLevelWithABitInTheMaskIsWritten) {
  LogCapture log;
  const struct {
    int level;
    bool written;
  } cases[] = {{0, false}, {256, false}, {-2, true}, {1, true}, {2, true}, {3, true}, {5, true}, {6, true}};
  std::string expected;
  for (const auto& c : cases) {
    WriteLog(c.level, "level %d", c.level);
    if (c.written) expected += "[Kavo2]:Fri Jan  2 09:07:03  level " + std::to_string(c.level) + "\n";
  }
  EXPECT_EQ(log.Text(), expected);
  EXPECT_EQ(log.sink.WaitFor(6).size(), 6u);
}

TEST_F(LogTest, OpenAndCloseResults) {
  std::string dir = kavo::test::MakeTempDir("results");
  EXPECT_EQ(CloseLog(), -3);
  EXPECT_EQ(OpenLog((dir + "missing/clientlog.txt").c_str()), -2);
  ASSERT_EQ(mkfifo((dir + "fifo").c_str(), 0600), 0);
  EXPECT_EQ(OpenLog((dir + "fifo").c_str()), -4) << "a file without a size";
  EXPECT_FALSE(IsLogOpen());
  ASSERT_EQ(OpenLog((dir + "clientlog.txt").c_str()), 0);
  EXPECT_EQ(OpenLog((dir + "clientlog.txt").c_str()), -1);
  EXPECT_EQ(GetLogFolder(), dir);
  EXPECT_EQ(CloseLog(), 0);
  EXPECT_EQ(CloseLog(), -3);
}

TEST_F(LogTest, ClosedLogWritesAndSendsNothing) {
  UdpListener sink;
  SetLogViewer("127.0.0.1", sink.port());
  {
    LogCapture log;
    SetLogViewer("127.0.0.1", sink.port());
    WriteLog(6, "while open");
    CloseLog();
    WriteLog(6, "after close");
    EXPECT_EQ(log.Text(), "[Kavo2]:Fri Jan  2 09:07:03  while open\n");
  }
  // A marker from a newly opened log shows that nothing came in between.
  LogCapture marker;
  SetLogViewer("127.0.0.1", sink.port());
  WriteLog(6, "marker");
  auto got = sink.WaitFor(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "[Kavo2]:Fri Jan  2 09:07:03  while open\n");
  EXPECT_EQ(got[1], "[Kavo2]:Fri Jan  2 09:07:03  marker\n");
}

TEST_F(LogTest, FullFileRotatesAfterTheLineWithTheLoginUserTrailer) {
  std::string dir = kavo::test::MakeTempDir("rotate");
  Seed(dir + "clientlog.txt", kLogRotateSize);
  UdpListener sink;
  SetLogViewer("127.0.0.1", sink.port());
  g_now = Utc(2026, 12, 17, 1, 18, 58);
  ASSERT_EQ(OpenLog((dir + "clientlog.txt").c_str()), 0);
  WriteLog(6, "first");
  WriteLog(6, "second");

  const std::string rotated = dir + "clientlog-26-12-17-01-18-58.txt";
  std::string old = ReadFile(rotated);
  ASSERT_EQ(old.size(), static_cast<size_t>(kLogRotateSize) + 35 + 55);
  EXPECT_EQ(old.substr(static_cast<size_t>(kLogRotateSize)),
            "[Kavo2]:Thu Dec 17 01:18:58  first\n"
            "================= LOGIN USER : admin=================\r\n");
  EXPECT_EQ(ReadFile(dir + "clientlog.txt"), "[Kavo2]:Thu Dec 17 01:18:58  second\n");
  EXPECT_EQ(sink.WaitFor(2).size(), 2u) << "the trailer is not sent";
}

TEST_F(LogTest, TheLineThatReachesTheLimitIsTheLastInTheFile) {
  std::string dir = kavo::test::MakeTempDir("limit");
  const std::string line = "[Kavo2]:Fri Jan  2 09:07:03  0123456789\n";  // 40 bytes
  Seed(dir + "clientlog.txt", kLogRotateSize - 80);
  ASSERT_EQ(OpenLog((dir + "clientlog.txt").c_str()), 0);
  WriteLog(6, "0123456789");
  WriteLog(6, "0123456789");  // reaches the limit exactly
  WriteLog(6, "0123456789");
  std::string old = ReadFile(dir + "clientlog-26-01-02-09-07-03.txt");
  EXPECT_EQ(old.substr(static_cast<size_t>(kLogRotateSize) - 80),
            line + line + "================= LOGIN USER : admin=================\r\n");
  EXPECT_EQ(ReadFile(dir + "clientlog.txt"), line);
}

TEST_F(LogTest, ASecondRotationInTheSameSecondKeepsBothFiles) {
  std::string dir = kavo::test::MakeTempDir("twice");
  Seed(dir + "clientlog.txt", kLogRotateSize);
  ASSERT_EQ(OpenLog((dir + "clientlog.txt").c_str()), 0);
  WriteLog(6, "one");
  const std::string rotated = dir + "clientlog-26-01-02-09-07-03.txt";
  const std::string first = ReadFile(rotated);
  // The new file fills up within the same second.
  CloseLog();
  Seed(dir + "clientlog.txt", kLogRotateSize);
  ASSERT_EQ(OpenLog((dir + "clientlog.txt").c_str()), 0);
  WriteLog(6, "two");
  WriteLog(6, "three");
  EXPECT_EQ(ReadFile(rotated), first) << "the earlier rotated file is never replaced";
  std::string current = ReadFile(dir + "clientlog.txt");
  EXPECT_EQ(current.substr(static_cast<size_t>(kLogRotateSize)),
            "[Kavo2]:Fri Jan  2 09:07:03  two\n"
            "================= LOGIN USER : admin=================\r\n"
            "[Kavo2]:Fri Jan  2 09:07:03  three\n")
      << "the full file is continued, its count restarted";
  WriteLog(6, "four");
  EXPECT_FALSE(std::filesystem::exists(dir + "clientlog-26-01-02-09-07-03.txt-1"));
}

TEST_F(LogTest, AFailedReopenLeavesNoFileButTheDatagramsGoOn) {
  std::string dir = kavo::test::MakeTempDir("reopen");
  // The rotation target is taken and clientlog.txt cannot be opened as a file.
  std::filesystem::create_directories(dir + "clientlog.txt");
  kavo::test::WriteFile(dir + "clientlog-26-01-02-09-07-03.txt", "earlier");
  Seed(dir + "main.txt", kLogRotateSize);
  UdpListener sink;
  SetLogViewer("127.0.0.1", sink.port());
  ASSERT_EQ(OpenLog((dir + "main.txt").c_str()), 0);
  WriteLog(6, "fills");
  WriteLog(6, "only sent");
  auto got = sink.WaitFor(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1], "[Kavo2]:Fri Jan  2 09:07:03  only sent\n");
  EXPECT_EQ(ReadFile(dir + "main.txt").find("only sent"), std::string::npos);
  EXPECT_EQ(ReadFile(dir + "clientlog-26-01-02-09-07-03.txt"), "earlier");
  EXPECT_EQ(CloseLog(), 0) << "a log without a file can still be closed";
  WriteLog(6, "after close");
  ASSERT_EQ(OpenLog((dir + "other.txt").c_str()), 0);
  WriteLog(6, "marker");
  got = sink.WaitFor(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2], "[Kavo2]:Fri Jan  2 09:07:03  marker\n") << "nothing was sent after the close";
}

TEST_F(LogTest, DefaultViewerIsPort3000OnLoopback) {
  CloseLog();
  SetLogViewer("", 3000);
  UdpListener viewer(3000);
  if (!viewer.ok()) GTEST_SKIP() << "port 3000 is in use on this machine";
  std::string dir = kavo::test::MakeTempDir("viewer");
  ASSERT_EQ(OpenLog((dir + "clientlog.txt").c_str()), 0);
  const std::string token = "viewer-check-" + std::to_string(getpid());
  WriteLog(6, "%s", token.c_str());
  bool seen = false;
  for (int tries = 1; tries < 50 && !seen; ++tries) {
    // Other programs on this machine may send here too: look for ours.
    for (const std::string& d : viewer.WaitFor(static_cast<size_t>(tries)))
      seen = seen || d == "[Kavo2]:Fri Jan  2 09:07:03  " + token + "\n";
  }
  EXPECT_TRUE(seen);
}

// A flood of rotations keeps the newest kLogKeptFiles rotated files; files
// of other names in the folder stay.
TEST_F(LogTest, RotationKeepsOnlyTheNewestRotatedFiles) {
  std::string dir = kavo::test::MakeTempDir("rotate-bound");
  for (int i = 0; i < kLogKeptFiles + 5; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "clientlog-25-01-01-00-00-%02d.txt", i);
    kavo::test::WriteFile(dir + name, "old");
  }
  kavo::test::WriteFile(dir + "notes.txt", "mine");
  Seed(dir + "clientlog.txt", kLogRotateSize);
  g_now = Utc(2026, 12, 17, 1, 18, 58);
  ASSERT_EQ(OpenLog((dir + "clientlog.txt").c_str()), 0);
  WriteLog(6, "rotates");
  std::set<std::string> rotated;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("clientlog-", 0) == 0) rotated.insert(name);
  }
  EXPECT_EQ(rotated.size(), static_cast<size_t>(kLogKeptFiles));
  EXPECT_TRUE(rotated.count("clientlog-26-12-17-01-18-58.txt")) << "the file just rotated stays";
  EXPECT_FALSE(rotated.count("clientlog-25-01-01-00-00-05.txt")) << "the oldest go";
  EXPECT_TRUE(rotated.count("clientlog-25-01-01-00-00-06.txt"));
  EXPECT_EQ(ReadFile(dir + "notes.txt"), "mine");
}

// The same text over and over (a device that floods one status) is written
// kLogRepeatsShown times a window; after the window one line tells how often
// it was held back. Other lines pass meanwhile.
TEST_F(LogTest, ALineRepeatedTooOftenIsHeldBackAndCounted) {
  LogCapture log;
  for (int i = 0; i < 1000; ++i) {
    WriteLog(6, "Mirtel: status flood");
    if (i % 100 == 0) WriteLog(6, "other %d", i);
  }
  g_now += kLogRepeatWindow;
  WriteLog(6, "Mirtel: status flood");
  const std::string text = log.Text();
  size_t shown = 0;
  for (size_t pos = 0; (pos = text.find("  Mirtel: status flood\n", pos)) != std::string::npos; ++pos) ++shown;
  EXPECT_EQ(shown, static_cast<size_t>(kLogRepeatsShown) + 1);
  EXPECT_NE(text.find("  other 900\n"), std::string::npos);
  const std::string summary = "(the next line was held back " + std::to_string(1000 - kLogRepeatsShown) + " times in " +
                              std::to_string(kLogRepeatWindow) + " s)\n";
  EXPECT_NE(text.find(summary + "[Kavo2]:Fri Jan  2 09:07:13  Mirtel: status flood\n"), std::string::npos) << text;
  EXPECT_LT(text.size(), 2000u);
}

TEST_F(LogTest, EightThreadsNeverInterleaveALine) {
  LogCapture log;
  constexpr int kThreads = 8, kLines = 200;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) WriteLog(6, "thread %d line %d %s", t, i, std::string(100, 'a' + t).c_str());
    });
  for (auto& w : writers) w.join();

  const std::regex whole(R"(\[Kavo2\]:Fri Jan  2 09:07:03  thread (\d) line (\d+) ([a-h])\3{99}\n)");
  auto check = [&](const std::vector<std::string>& lines, const char* where) {
    std::set<std::pair<int, int>> seen;
    for (const std::string& l : lines) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(l, m, whole)) << where << ": " << l;
      EXPECT_EQ(m[3].str()[0], 'a' + std::stoi(m[1].str())) << where;
      seen.insert({std::stoi(m[1].str()), std::stoi(m[2].str())});
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines)) << where;
  };
  std::vector<std::string> fileLines;
  std::string text = log.Text();
  for (size_t pos = 0, nl; (nl = text.find('\n', pos)) != std::string::npos; pos = nl + 1)
    fileLines.push_back(text.substr(pos, nl - pos + 1));
  check(fileLines, "file");
  check(log.sink.WaitFor(kThreads * kLines), "datagrams");
}

TEST_F(LogTest, OverlongMessagesAreCutAtACharacterBoundary) {
  LogCapture log;
  WriteLog(6, "%s", std::string(6000, 'x').c_str());
  std::string zhang = kavo::test::Gbk("张");
  std::string chinese;
  for (int i = 0; i < 3000; ++i) chinese += zhang;
  WriteLog(6, "x%s", chinese.c_str());  // odd offset: a cut could fall inside a character
  std::string text = log.Text();
  size_t first = text.find('\n');
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(first + 1, static_cast<size_t>(kLogLineMax - 1));
  std::string second = text.substr(first + 1);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.back(), '\n');
  std::string body = second.substr(29, second.size() - 30);  // after the stamp, before the newline
  ASSERT_EQ(body[0], 'x');
  EXPECT_EQ((body.size() - 1) % 2, 0u) << "no half character";
  EXPECT_TRUE(body.substr(1) == chinese.substr(0, body.size() - 1));
}

TEST_F(LogTest, LowerLayersLogThroughTheSinkWithoutCredentials) {
  LogCapture log;
  kavo::SysLog(3, "stream rtsp://admin:secret@127.0.0.1:554/live failed");
  WriteLog(6, "open rtsp://user:pw@127.0.0.1/a");
  std::string text = log.Text();
  EXPECT_NE(text.find("  stream rtsp://***@127.0.0.1:554/live failed\n"), std::string::npos);
  EXPECT_NE(text.find("  open rtsp://***@127.0.0.1/a\n"), std::string::npos);
  EXPECT_EQ(text.find("secret"), std::string::npos);
  EXPECT_EQ(text.find("pw@"), std::string::npos);
}

}  // namespace
