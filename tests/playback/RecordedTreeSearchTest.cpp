// The search on a tree the project's own recorder wrote: the scheduler's
// thread records two cameras of the test RTSP server (AVI and MP4), then the
// by-file and by-day searches find those files, with the lengths ffprobe
// reads.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/GlobalLists.h"
#include "recording/LocalRecSearch.h"
#include "recording/RecordPaths.h"
#include "tests/recording-files/MediaSamples.h"
#include "tests/recording/ScheduledStreams.h"

using namespace kavo::test;
namespace fs = std::filesystem;

namespace {

class RecordedTreeSearchTest : public ScheduledStreamsTest {
 protected:
  // Both cameras are streams of one server, so one address: the day search tells them by serial.
  DevInfo* Camera(const char* name) {
    DevInfo* d = ScheduledStreamsTest::Camera(name);
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    std::snprintf(d->DevSN, sizeof d->DevSN, "SN-%s", name);
    return d;
  }
  bool HasOpenMp4(const std::string& folder) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
      const std::string n = e.path().filename().string();
      if (n.size() > 8 && n.compare(n.size() - 8, 8, ".mp4.tmp") == 0) return true;
    }
    return false;
  }
};

TEST_F(RecordedTreeSearchTest, FindsWhatTheRecorderWroteByFileAndByDay) {
  DevInfo* avi = Camera("Door");
  DevInfo* mp4 = Camera("Gate");
  Strategy("avi", 0, avi);
  Strategy("mp4", 1, mp4);
  RunScheduler();
  ASSERT_TRUE(WaitUntil([&] { return Recording(avi) && Recording(mp4); }, 30000));
  ASSERT_TRUE(WaitUntil([&] { return HasOpenMp4(DayOf("Gate")); }, 20000));
  WaitUntil([] { return false; }, 3000);
  StopAll();

  for (DevInfo* dev : {avi, mp4}) {
    SCOPED_TRACE(dev->DevName);
    // By file: the whole day, every filter open but the media (the test cameras send no sound).
    recsearch::RecFileCriteria c;
    c.startDate = c.endDate = QDate(2024, 3, 7);
    c.endSecond = 86399;
    std::vector<_REC_FILE_INFO> rows;
    ASSERT_EQ(recsearch::SearchLocalRecFile(*dev, c, &rows), 0);
    ASSERT_EQ(rows.size(), 1u);
    recsearch::FillFileLength(&rows[0]);
    EXPECT_EQ(rows[0].FileLength, std::to_string(fs::file_size(RecordFsPath(rows[0].FilePath))));
    c.stream = 2;  // the main stream was recorded
    std::vector<_REC_FILE_INFO> sub;
    recsearch::SearchLocalRecFile(*dev, c, &sub);
    EXPECT_TRUE(sub.empty());

    // By day: the file with its length and its minutes.
    _REC_DAY_INFO day;
    day.serial = dev->DevSN;
    day.ipAddr = dev->IPAddr;
    day.year = 2024;
    day.month = 3;
    day.day = 7;
    recsearch::SearchLocalRecByDate(&day);
    ASSERT_EQ(day.files.size(), 1u);
    const _REC_FILE_ITEM& item = day.files.front();
    EXPECT_EQ(item.path, rows[0].FilePath);
    const double probed = std::stod(rectest::Probe(RecordFsPath(item.path).string()).at("duration"));
    EXPECT_GE(item.seconds, 1);
    EXPECT_NEAR(item.seconds, probed, 1.5);
    const int minute = item.startSecond / 60;
    const int marked = (item.seconds + 59) / 60;
    EXPECT_EQ(day.minuteMap.find('A'), static_cast<size_t>(minute));
    EXPECT_EQ(std::count(day.minuteMap.begin(), day.minuteMap.end(), 'A'), std::min(marked, 1440 - minute));
  }
}

}  // namespace
