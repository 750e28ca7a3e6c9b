// The rules of the device's own recordings without a device: the exact
// request texts, the answers' parse and its limits, the queue of relay
// peers (keyed by device, failing after its timeout), the local names of
// device files, the progress text, the frame checks, and the parsers over
// mutated hostile inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "playback/FrontEndPlayback.h"
#include "playback/FrontEndRecSearch.h"
#include "playback/RecDownloads.h"
#include "tests/playback/FrontEndFuzz.h"
#include "tests/support/FuzzMutations.h"

using namespace frontend;

namespace {

// The runs of tabs and spaces belong to the expected text, so a change of spacing in
// FileSearchRequest fails here just as a changed value does. The codes come out as words or
// digits: recType 2 as ALARM, media 1 as AUDIOVIDEO, stream 3 as it stands. The second argument is
// the page.
TEST(FrontEndRequest, FileSearchTextIsExact) {
  FileSearchCriteria c;
  c.recType = 2;
  c.start = "20240131 00:00:00";
  c.end = "20240131 23:59:59";
  c.media = 1;
  c.stream = 3;
  c.minSize = 1024;
  c.maxSize = -1;
  EXPECT_EQ(FileSearchRequest(c, 2),
            "<REQUEST_PARAM\t\t\t\t     RecordMode=\"ALARM\"\t\t\t\t\t StartTime=\"20240131 00:00:00\"\t\t\t\t\t "
            "EndTime=\"20240131 23:59:59\"\t\t\t\t\t MediaType=\"AUDIOVIDEO\"\t\t\t\t\t StreamIndex=\"3\"\t\t\t\t\t "
            "MinSize=\"1024\"\t\t\t\t\t MaxSize=\"-1\"\t\t\t\t\t Page=\"2\"\t\t            />");
  // A zero recType or stream leaves its attribute out, while the white space that stood around it
  // stays.
  c.recType = 0;
  c.stream = 0;
  c.media = 2;
  c.minSize = -7;  // any negative limit is "no limit"
  const std::string t = FileSearchRequest(c, 0);
  // 24 characters are the 14 of the tag, four tabs, five spaces and the first tab after the place
  // where RecordMode would stand.
  EXPECT_EQ(t.substr(0, 24), "<REQUEST_PARAM\t\t\t\t     \t");
  EXPECT_NE(t.find("MediaType=\"PICTURE\"\t\t\t\t\t \t\t\t\t\t MinSize=\"-1\""), std::string::npos);
  EXPECT_LE(t.size(), kMaxRequestChars);
}

TEST(FrontEndRequest, OnlyWellFormedTimesReachTheDevice) {
  FileSearchCriteria c;
  c.end = "20240131 23:59:59";
  // The texts are, in turn, empty, without seconds, without the space, with a quote in place of
  // the last digit, and with the letter O in place of a zero. The last two have the length of a
  // good time, so a check of the length alone would let them through, and the quote would end the
  // attribute early.
  for (const char* start : {"", "20240131 00:00", "2024013100:00:00", "20240131 00:00:0\"", "2024O131 00:00:00"}) {
    c.start = start;
    EXPECT_EQ(FileSearchRequest(c, 0), "") << start;
  }
  // The start is made good again, so the negative page alone can cause the empty text.
  c.start = "20240131 00:00:00";
  EXPECT_EQ(FileSearchRequest(c, -1), "");
}

TEST(FrontEndRequest, DayTextIsExact) {
  // The month is padded to two digits: 2024, 1, 31 becomes 20240131.
  EXPECT_EQ(DaySearchRequest(3, 2024, 1, 31),
            "<REQUEST_PARAM\t\t\t\t\t  ChannelId=\"3\"\t\t\t\t\t  Time=\"20240131\"\t\t\t\t\t  />");
}

// Being parsed and holding rows are separate results: a well-formed text under another root counts
// as parsed but gives no files. FileCount is what the device claims, not the number of rows kept,
// and a count of 0 keeps the rows out even when some follow. A count of 1234567890123 is cut to
// its first nine digits, which fit an int. Of three listed files two are equal in path and length,
// so two rows remain beside a count of 3.
TEST(FrontEndAnswer, FileListParse) {
  struct Case {
    const char* text;
    bool parsed;
    int count;
    size_t rows;
  } cases[] = {
      {"", false, 0, 0},
      {"not xml", false, 0, 0},
      {"<RESPONSE_PARAM FileCount=\"45\"><RECORD_FILE FilePath=\"/a\" FileLength=\"1\"/>", false, 0, 0},
      {"<OTHER FileCount=\"3\"><RECORD_FILE FilePath=\"/a\" FileLength=\"1\"/></OTHER>", true, 0, 0},
      {"<RESPONSE_PARAM FileCount=\"0\"><RECORD_FILE FilePath=\"/a\" FileLength=\"1\"/></RESPONSE_PARAM>", true, 0, 0},
      {"<RESPONSE_PARAM FileCount=\"&#10;5\"><RECORD_FILE FilePath=\"/a\" FileLength=\"1\"/></RESPONSE_PARAM>", true, 0,
       0},
      {"<RESPONSE_PARAM FileCount=\"1234567890123\"/>", true, 123456789, 0},
      {"<RESPONSE_PARAM FileCount=\"3\"><RECORD_FILE FilePath=\"/a\" FileLength=\"1\"/>"
       "<RECORD_FILE FilePath=\"/a\" FileLength=\"1\"/><RECORD_FILE FilePath=\"/a\" FileLength=\"2\"/>"
       "<OTHER FilePath=\"/b\"/></RESPONSE_PARAM>",
       true, 3, 2},
      {"<!DOCTYPE x [<!ENTITY a \"aaaa\">]><RESPONSE_PARAM FileCount=\"1\"/>", false, 0, 0},
  };
  for (const Case& c : cases) {
    // A new answer for each case, so that a refused text must show zero files and no rows of its
    // own.
    FileListAnswer a;
    EXPECT_EQ(ParseFileListAnswer(c.text, &a), c.parsed) << c.text;
    EXPECT_EQ(a.fileCount, c.count) << c.text;
    EXPECT_EQ(a.rows.size(), c.rows) << c.text;
  }
  // Overlong values are cut to their limits and the row is kept: 5000 characters of path and 400
  // digits of length still give one row.
  FileListAnswer a;
  const std::string longPath(5000, 'p');
  ASSERT_TRUE(ParseFileListAnswer("<RESPONSE_PARAM FileCount=\"1\"><RECORD_FILE FilePath=\"" + longPath +
                                      "\" FileLength=\"" + std::string(400, '9') + "\"/></RESPONSE_PARAM>",
                                  &a));
  ASSERT_EQ(a.rows.size(), 1u);
  EXPECT_EQ(a.rows[0].FilePath.size(), kMaxPathChars);
  EXPECT_EQ(a.rows[0].FileLength.size(), kMaxLengthChars);
}

// The map holds one character for a minute, 24 * 60 = 1440 of them, so the 2000 sent lose their
// last 560.
TEST(FrontEndAnswer, DayMapIsCutToADay) {
  DayMapAnswer a;
  ASSERT_TRUE(ParseDayMapAnswer("<RESPONSE_PARAM ChannelId=\"2\" Stream=\"" + std::string(2000, 'A') + "\"/>", &a));
  EXPECT_EQ(a.channel, 2);
  EXPECT_EQ(a.map.size(), 1440u);
  // The answer is reused on purpose: the 1440 characters of the parse before must not outlive a
  // text that brings no map. The channel is taken from the other root too, the map is not.
  ASSERT_TRUE(ParseDayMapAnswer("<OTHER ChannelId=\"5\" Stream=\"AB\"/>", &a));
  EXPECT_EQ(a.channel, 5);
  EXPECT_EQ(a.map, "");
  EXPECT_FALSE(ParseDayMapAnswer("<RESPONSE_PARAM", &a));
}

TEST(FrontEndPaging, CountsArePagesAndBounded) {
  // A page holds 20 rows, rounded up: 20 files fill one page, 21 need two and 45 need three. No
  // files, or a negative count, still make one page, and a huge count stops at kMaxRemotePages.
  for (auto [count, pages] : std::vector<std::pair<int, int>>{
           {-5, 1}, {0, 1}, {1, 1}, {20, 1}, {21, 2}, {45, 3}, {999999999, kMaxRemotePages}})
    EXPECT_EQ(RemotePageCount(count), pages) << count;
  std::vector<_REC_FILE_INFO> list{{"/a", "1"}};
  // A row is known by its path and length together, so "/a" with length 2 is new beside "/a" with
  // length 1.
  EXPECT_EQ(AppendNewRows(list, {{"/a", "1"}, {"/a", "2"}, {"/b", "1"}}), 2);
  // Rows equal in their first 255 characters count as one.
  const std::string base(255, 'x');
  // The first of the two is added and the second, differing at character 256, is taken for the
  // same row. The list then holds 1 + 2 + 1 = 4.
  EXPECT_EQ(AppendNewRows(list, {{base + "1", "1"}, {base + "2", "1"}}), 1);
  EXPECT_EQ(list.size(), 4u);
}

// The starting values tell a peer that was not answered (calls 0, result -1) from one answered
// with result 0.
struct Reply {
  int result = -1, count = -1;
  std::string text;
  bool withText = false;
  int calls = 0;
};
// The callback keeps a reference to r, so r must still exist when the queue answers. A null text
// is recorded in withText, since the copied string alone could not tell it from an empty one.
PendingPlatformSearches::Answer Into(Reply& r) {
  return [&r](int result, int count, const std::string* text) {
    r.result = result;
    r.count = count;
    r.withText = text != nullptr;
    r.text = text ? *text : "";
    ++r.calls;
  };
}

TEST(FrontEndPending, AnswersGoToTheirOwnDeviceInOrder) {
  using Clock = PendingPlatformSearches::Clock;
  PendingPlatformSearches q;
  const auto t0 = Clock::now();
  Reply x1, y1, x2;
  // The three entries share one time, so the order of the Add calls decides which entry of device
  // 7 is the oldest.
  q.Add(7, Into(x1), t0);
  q.Add(9, Into(y1), t0);
  q.Add(7, Into(x2), t0);
  FileListAnswer ofY{2, {{"/y/1.avi", "10"}, {"/y/2.avi", "20"}}};
  FileListAnswer empty{0, {}};
  EXPECT_FALSE(q.AnswerFor(8, ofY));  // nobody waits for device 8
  ASSERT_TRUE(q.AnswerFor(9, ofY));   // device 9's answer skips device 7's entries
  EXPECT_EQ(x1.calls, 0);
  EXPECT_EQ(y1.result, 0);
  EXPECT_EQ(y1.count, 2);
  // Rows are written as path, question mark, length and a closing bar, the last row included.
  EXPECT_EQ(y1.text, "/y/1.avi?10|/y/2.avi?20|");
  // An answer without files reaches the peer as result 1 with a null text, the same form a failure
  // takes below.
  ASSERT_TRUE(q.AnswerFor(7, empty));
  EXPECT_EQ(x1.calls, 1);
  EXPECT_EQ(x1.result, 1);
  EXPECT_FALSE(x1.withText);
  EXPECT_EQ(x2.calls, 0);  // the oldest of device 7 went first
  EXPECT_EQ(q.Size(), 1u);
}

// The time is handed to the queue as an argument, so the 30-second timeout is tested without
// waiting.
TEST(FrontEndPending, AnOverlongAnswerAndASilentDeviceFail) {
  using Clock = PendingPlatformSearches::Clock;
  PendingPlatformSearches q(std::chrono::seconds(30));
  const auto t0 = Clock::now();
  Reply big, silent, later;
  q.Add(1, Into(big), t0);
  // The path alone fills kMaxPeerAnswerBytes, and the separators and the length push the text past
  // it. The row is built by hand, as the parser would have cut such a path. AnswerFor still
  // returns true, because the waiting peer is served, with a failure.
  FileListAnswer huge{1, {{std::string(kMaxPeerAnswerBytes, 'p'), "1"}}};
  ASSERT_TRUE(q.AnswerFor(1, huge));
  EXPECT_EQ(big.result, 1);
  EXPECT_FALSE(big.withText);
  q.Add(2, Into(silent), t0);
  q.Add(2, Into(later), t0 + std::chrono::seconds(20));
  // The limit is inclusive: an entry 29 seconds old stays, one 30 seconds old fails. The later
  // entry is then 10 seconds old and keeps its place.
  EXPECT_EQ(q.ExpireOlderThanTimeout(t0 + std::chrono::seconds(29)), 0);
  EXPECT_EQ(q.ExpireOlderThanTimeout(t0 + std::chrono::seconds(30)), 1);
  EXPECT_EQ(silent.result, 1);
  EXPECT_EQ(silent.calls, 1);
  EXPECT_EQ(later.calls, 0);
  // The stale entry is gone: the device's next answer reaches the later peer.
  ASSERT_TRUE(q.AnswerFor(2, FileListAnswer{1, {{"/f", "1"}}}));
  EXPECT_EQ(later.result, 0);
  EXPECT_TRUE(q.Empty());
}

// The local name is the last part of the device's path, so a ".." further up does no harm:
// "/a/b/../c.avi" gives c.avi. An empty result means the name is refused. That happens when the
// last part is "..", "." or nothing, when the path does not start with a slash, and when the name
// holds a backslash or a control character.
TEST(FrontEndDownloadNames, DeviceNamesStayInTheFolder) {
  struct Case {
    const char* remote;
    const char* local;
  } cases[] = {
      {"/mnt/hdd/record/080000-av.avi", "/dl/080000-av.avi"},
      {"/a/b/../c.avi", "/dl/c.avi"},
      {"/mnt/../..", ""},
      {"/mnt/..", ""},
      {"/mnt/.", ""},
      {"/mnt/", ""},
      {"relative/x.avi", ""},
      {"", ""},
      {"/mnt/..\\..\\x.avi", ""},
      {"/mnt/a\nb.avi", ""},
      {"/mnt/\x7f.avi", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(recdownload::RemoteFileLocalPath("/dl/", c.remote), c.local) << c.remote;
  // An overlong name is refused, not cut.
  EXPECT_EQ(recdownload::RemoteFileLocalPath("/dl/", "/x/" + std::string(300, 'n')), "");
  // Slashes and dots become underscores before the two parts are joined by another one: "../cam"
  // turns into "___cam", hence four underscores in a row after ID_1.
  EXPECT_EQ(recdownload::ByTimeFolder("/r/Record/", "ID/1", "../cam"), "/r/Record/ID_1____cam/Remotion/");
  EXPECT_EQ(recdownload::ByTimeFileName(2024, 1, 31, 10, 0, 0, 10, 30, 0), "20240131_100000-103000.mp4");
}

// The share is held between 0 and 100: 500 of 100 shows 100%, -5 shows 0%. The largest 64-bit
// numbers must give 100%, which a plain received * 100 would overflow. A number too large for 64
// bits counts as 0. With a total of 0 or none there is nothing to divide by, and the label stands
// alone.
TEST(FrontEndDownloadProgress, TextAndItsLimits) {
  struct Case {
    const char* text;
    bool parsed;
    const char* shown;
  } cases[] = {
      {"<RESPONSE_PARAM start=\"42\" filesize=\"100\" />", true, "D (42%)..."},
      {"<RESPONSE_PARAM start=\"5\" filesize=\"0\" />", true, "D"},
      {"<RESPONSE_PARAM start=\"5\" />", true, "D"},
      {"<RESPONSE_PARAM start=\"500\" filesize=\"100\" />", true, "D (100%)..."},
      {"<RESPONSE_PARAM start=\"-5\" filesize=\"100\" />", true, "D (0%)..."},
      {"<RESPONSE_PARAM start=\"9223372036854775807\" filesize=\"9223372036854775807\" />", true, "D (100%)..."},
      {"<RESPONSE_PARAM start=\"99999999999999999999\" filesize=\"100\" />", true, "D (0%)..."},
      {"garbage", false, "D"},
  };
  for (const Case& c : cases) {
    int64_t received = 0, total = 0;
    EXPECT_EQ(recdownload::ParseDownloadProgress(c.text, &received, &total), c.parsed) << c.text;
    EXPECT_EQ(recdownload::ProgressText("D", received, total), c.shown) << c.text;
  }
}

TEST(FrontEndFrames, ShortFramesAndBadStampsAreDropped) {
  // 21 bytes are the 20 of the header and one of payload, the shortest frame accepted. At 20 bytes
  // there is a header but nothing to play.
  std::vector<unsigned char> frame(21, 0);
  ReplayFrameView v;
  for (long len : {-1L, 0L, 14L, 15L, 19L, 20L}) EXPECT_FALSE(SplitReplayFrame(frame.data(), len, &v)) << len;
  EXPECT_FALSE(SplitReplayFrame(nullptr, 21, &v));
  frame[14] = kNvrVideo;
  ASSERT_TRUE(SplitReplayFrame(frame.data(), 21, &v));
  EXPECT_EQ(v.type, kNvrVideo);
  EXPECT_EQ(v.length, 1);
  // The payload points into the caller's buffer, so the view is good only as long as the frame is.
  EXPECT_EQ(v.payload, frame.data() + 20);
  frame[14] = 4;
  EXPECT_FALSE(SplitReplayFrame(frame.data(), 21, &v));

  unsigned char info[16] = {};
  int64_t ms = 0;
  // A stamp is milliseconds of the day, from 0 up to but not including 24 * 3600 * 1000 =
  // 86400000. The check must come before the conversion, since turning NaN or 1e300 into an
  // integer is undefined.
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -1.0, 86400000.0, 1e300}) {
    SetFrameInfoStampMs(info, bad);
    EXPECT_FALSE(FrameInfoStampMs(info, 16, &ms)) << bad;
  }
  // The half millisecond is cut off. A block of 15 bytes is refused because the 8-byte stamp ends
  // at byte 16.
  SetFrameInfoStampMs(info, 3723000.5);
  EXPECT_FALSE(FrameInfoStampMs(info, 15, &ms));
  ASSERT_TRUE(FrameInfoStampMs(info, 16, &ms));
  EXPECT_EQ(ms, 3723000);
}

TEST(FrontEndFrames, MediaParametersAndSeeks) {
  MediaParamText p;
  // An overlong parameter is dropped whole, not cut, and does not spoil the other: the video text
  // stays. The length in seconds is cut to a day, 86400.
  const std::string video(716, 'A'), tooLong(717, 'A');
  ASSERT_TRUE(ParseMediaParamText("<RESPONSE_PARAM VideoParam=\"" + video + "\" AudioParam=\"" + tooLong +
                                      "\" VideoSeconds=\"99999999999999\" />",
                                  &p));
  EXPECT_EQ(p.video, video);
  EXPECT_EQ(p.audio, "");  // longer than a 276-byte block
  EXPECT_EQ(p.seconds, 86400);
  // The same p again: the video text of the parse before must be cleared, and a negative length
  // becomes 0.
  ASSERT_TRUE(ParseMediaParamText("<RESPONSE_PARAM VideoSeconds=\"-3\" />", &p));
  EXPECT_EQ(p.video, "");
  EXPECT_EQ(p.seconds, 0);
  EXPECT_FALSE(ParseMediaParamText("", &p));
  // A step of 600 lands on a multiple of 600: 1250 forward gives 1800, not 1850, and back gives
  // 600, not 650. An unset position of -1 counts as 0, the result stays within 0 and 86399, and a
  // step of 599 leaves 3599 where it is.
  for (auto [pos, step, second] : std::vector<std::tuple<int, int, int>>{
           {-1, 600, 600}, {0, -600, 0}, {1250, 600, 1800}, {1250, -600, 600}, {86000, 600, 86399}, {3599, 599, 3599}})
    EXPECT_EQ(NvrSeekSecond(pos, step), second) << pos << " " << step;
}

TEST(FrontEndFuzz, ParsersSurviveMutatedAnswers) {
  // 2000 open tags without an end test how the parser bears deep nesting.
  std::string deep;
  for (int i = 0; i < 2000; ++i) deep += "<a>";
  // The seeds open with a byte from 0 to 5 that goes with the kind of input behind it. Where that
  // byte is 0 the length must be given, as a plain literal would end at once and lose the seed.
  // The frame seed has 14 + 1 + 9 = 24 bytes, with type 2 at offset 14 and four bytes after the
  // header.
  const std::vector<std::string> seeds = {
      std::string("\0", 1) +
          "<RESPONSE_PARAM FileCount=\"45\"><RECORD_FILE FilePath=\"/a\" FileLength=\"1\"/>"
          "</RESPONSE_PARAM>",
      std::string("\0", 1) + deep,
      "\1<RESPONSE_PARAM ChannelId=\"1\" Stream=\"AAAABBBBCCCC\"/>",
      "\2<RESPONSE_PARAM VideoParam=\"SDI2NA==\" AudioParam=\"\" VideoSeconds=\"10\"/>",
      std::string("\3", 1) + std::string(14, '\0') + "\x02" + std::string(9, '\0'),
      "\4<RESPONSE_PARAM start=\"1\" filesize=\"2\"/>",
      "\5/mnt/hdd/record/../x.avi",
  };
  // Nothing is compared here: the test passes when no mutated input brings the program down.
  kavo::test::RunMutatedSeeds(
      seeds, 32103, 3000,
      [](const std::string& in) { FrontEndFuzzOne(reinterpret_cast<const uint8_t*>(in.data()), in.size()); },
      "<>\"=/.\\\n");
}

}  // namespace
