// The minute-map fuzz entry over hand-made names and maps and many
// deterministic mutations of them, in every build.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "playback/TimeBarGeometry.h"
#include "recording/RecordNames.h"
#include "tests/support/FuzzMutations.h"

// Runs hand-made inputs and 20000 repeatable mutations of them through the fuzz entry, where
// surviving is the whole check. The two tests after it pin exact results of marking a recording
// into a day's minute map and of cutting such a map into runs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Byte 0, then the four raw bytes of seconds in the machine's own order, then the name; the map
// seeds start with byte 1 and have no seconds.
std::string Name(int seconds, const std::string& name) {
  std::string s(1, '\0');
  s.append(reinterpret_cast<const char*>(&seconds), 4);
  return s + name;
}

TEST(MinuteMapFuzz, SurvivesSeedsAndTheirMutations) {
  const std::vector<std::string> seeds = {
      Name(61, "235900-av-2.avi"),
      Name(-5, "-10000-vv-1.avi"),
      Name(0x7fffffff, "000000-vv-0.mp4"),
      Name(600, "999999.mp4"),
      Name(30, "12ab56"),
      std::string("\x01") + "AAB",
      std::string("\x01") + std::string(1500, 'A'),
      std::string("\x01") + "ABCZ\0AB",
  };
  kavo::test::RunMutatedSeeds(
      seeds, 7, 20000,
      [](const std::string& in) { LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(in.data()), in.size()); },
      "0123456789ABC-.avimp4");
}

TEST(MinuteMapFuzz, MarksStayInsideTheDay) {
  struct Case {
    int start, seconds;
    bool ok;
    int first, count;
  };
  // Any part of a minute marks it whole. 23:59 plus 61 s would reach past midnight and is cut to
  // minute 1439; the largest int from 01:00 marks 1440 - 60 = 1380 minutes.
  const Case cases[] = {
      {23 * 3600 + 59 * 60, 61, true, 1439, 1},
      {0, 0, true, 0, 0},
      {0, 1, true, 0, 1},
      {3600, 0x7fffffff, true, 60, 1380},
      {24 * 3600, 60, false, 0, 0},
      {-1, 60, false, 0, 0},
      {600, -30, true, 10, 0},
  };
  for (const Case& c : cases) {
    std::string map(1440, 'C');
    EXPECT_EQ(recsearch::MarkRecordMinutes(&map, c.start, c.seconds, 'A'), c.ok) << c.start;
    EXPECT_EQ(std::count(map.begin(), map.end(), 'A'), c.count) << c.start;
    // With no mark there is no first position to compare.
    if (c.count) {
      EXPECT_EQ(map.find('A'), static_cast<size_t>(c.first)) << c.start;
    }
  }
  std::string shortMap = "AC";
  EXPECT_FALSE(recsearch::MarkRecordMinutes(&shortMap, 0, 60, 'A')) << "not a day's map";
}

TEST(MinuteMapFuzz, RunsOfAPeersMap) {
  const auto runs = timebar::StripRuns("AABZ\0AA", 7);
  ASSERT_EQ(runs.size(), 3u) << "the map ends at its zero";
  EXPECT_EQ(runs[0].first, 0);
  EXPECT_EQ(runs[0].last, 1);
  EXPECT_EQ(runs[0].index, 2);
  EXPECT_EQ(runs[1].index, 3);
  EXPECT_EQ(runs[2].index, 4) << "an unknown letter is no record";
  // 2000 letters are cut to the day's 1440 minutes.
  EXPECT_EQ(timebar::StripRuns(std::string(2000, 'B').c_str(), 2000).back().last, 1439);
  EXPECT_TRUE(timebar::StripRuns(nullptr, 10).empty());
}

}  // namespace
