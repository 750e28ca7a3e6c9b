// Strategy recordings of real streams: the test RTSP server's two cameras,
// the real pull client, recorder and MP4 writer, the scheduler's own
// thread, and the files it leaves in the record tree read back by ffprobe.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "core/GlobalLists.h"
#include "recording/RecordPaths.h"
#include "tests/live/LiveTestSupport.h"
#include "tests/recording-files/MediaSamples.h"
#include "tests/recording/RecordTestSupport.h"
#include "tests/recording/ScheduledStreams.h"

using namespace kavo::test;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

using ScheduledRecordingTest = ScheduledStreamsTest;

TEST_F(ScheduledRecordingTest, TwoCamerasRecordToAviAndMp4) {
  DevInfo* avi = Camera("Door");
  DevInfo* mp4 = Camera("Gate");
  Strategy("avi", 0, avi);
  Strategy("mp4", 1, mp4);
  RunScheduler();
  ASSERT_TRUE(WaitUntil([&] { return Recording(avi) && Recording(mp4); }, 30000));
  // Some seconds of stream; the MP4 file is written under its temporary name meanwhile.
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const std::string& f : FilesIn(DayOf("Gate")))
          if (f.size() > 8 && f.compare(f.size() - 8, 8, ".mp4.tmp") == 0) return true;
        return false;
      },
      20000));
  WaitUntil([] { return false; }, 3000);
  StopAll();

  const std::regex aviName(R"(\d{6}-vv-1\.avi)"), mp4Name(R"(\d{6}-vv-1\.mp4)");
  const auto aviFiles = FilesIn(DayOf("Door"));
  const auto mp4Files = FilesIn(DayOf("Gate"));
  ASSERT_EQ(aviFiles.size(), 1u);
  ASSERT_EQ(mp4Files.size(), 1u) << "renamed at close: no .tmp is left";
  EXPECT_TRUE(std::regex_match(aviFiles[0], aviName)) << aviFiles[0];
  EXPECT_TRUE(std::regex_match(mp4Files[0], mp4Name)) << mp4Files[0];
  for (const std::string& file : {DayOf("Door") + "/" + aviFiles[0], DayOf("Gate") + "/" + mp4Files[0]}) {
    auto probed = rectest::Probe(file);
    EXPECT_EQ(probed.count("error"), 0u) << file << ": " << probed["error"];
    EXPECT_EQ(probed["codec_name"], "h264") << file;
    EXPECT_GT(std::atoi(probed["nb_read_frames"].c_str()), 25) << file;
  }
}

}  // namespace
