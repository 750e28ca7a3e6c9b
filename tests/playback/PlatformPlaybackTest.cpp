// Playing another client's recordings: the parameter blocks a peer sends,
// re-packed for the player (a configuration longer than its field is
// refused), play-bar commands as the peer's requests, frames from a relay
// thread reaching the UI thread whole and in order, the page opening,
// feeding and freeing a window for a start answer, and a platform row's
// day started, set up by its stream, driven and freed in the page's windows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "live/VssDevInfo.h"
#include "playback/CPlayBackTollBar.h"
#include "playback/CPlayBackWindows.h"
#include "playback/CSearchRecDlg.h"
#include "playback/IPlaybackWindows.h"
#include "playback/PlatformPlayback.h"
#include "sdk/relk/FakeRelk.h"
#include "sdk/rewo/FakeRewoCtrl.h"
#include "sdk/rewo/IRewoCtrl.h"
#include "sys/StringTable.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/playback/PlaybackWindowsBase.h"
#include "tests/support/TestSupport.h"
#include "ui/CReportCtrl.h"

using namespace platformrec;

namespace {

QByteArray Decoded(const QString& base64) { return QByteArray::fromBase64(base64.toLatin1()); }

// Goes through base64 and back into a structure, so each field is checked where the player would
// read it.
TEST(PlatformBlocks, VideoIsCopiedWithItsThirdIntZeroAndAnOversizedConfigurationRefused) {
  _VIDEO_PARAM video{};
  std::strcpy(video.szCodec, "H264");
  std::memset(video.reserved, 'x', sizeof video.reserved);  // not copied
  video.nWidth = 640;
  video.nHeight = 480;
  video.nReserved = 77;
  video.nFrameRate = 25;
  video.nBitRate = 512;
  // The length says four while five bytes are placed, so the fifth, 0xAA, shows whether the copy
  // stops at the stated length.
  video.nPrivLen = 4;
  std::memcpy(video.priv, "\0\0\1\x67\xAA", 5);
  QString text;
  ASSERT_TRUE(RepackVideo(video, &text));
  const QByteArray bytes = Decoded(text);
  ASSERT_EQ(bytes.size(), 536);
  _VIDEO_PARAM back;
  std::memcpy(&back, bytes.data(), sizeof back);
  EXPECT_STREQ(back.szCodec, "H264");
  EXPECT_EQ(back.reserved[0], 0);
  EXPECT_EQ(back.nWidth, 640);
  EXPECT_EQ(back.nHeight, 480);
  EXPECT_EQ(back.nReserved, 0);
  EXPECT_EQ(back.nFrameRate, 25);
  EXPECT_EQ(back.nBitRate, 512);
  EXPECT_EQ(back.nPrivLen, 4);
  EXPECT_EQ(back.priv[3], 0x67);
  EXPECT_EQ(back.priv[4], 0) << "only the stated length";

  // One past the 256-byte field, a negative length that a check of the upper bound alone would let
  // through, and a huge one.
  for (int length : {257, -1, 1 << 30}) {
    video.nPrivLen = length;
    EXPECT_FALSE(RepackVideo(video, &text)) << length;
  }
  video.nPrivLen = 256;
  EXPECT_TRUE(RepackVideo(video, &text));
  // A codec name filling its field is cut within it.
  std::memset(video.szCodec, 'H', sizeof video.szCodec);
  ASSERT_TRUE(RepackVideo(video, &text));
  std::memcpy(&back, Decoded(text).data(), sizeof back);
  EXPECT_EQ(strnlen(back.szCodec, sizeof back.szCodec), sizeof back.szCodec - 1);
  // No name, no block.
  video.szCodec[0] = 0;
  // A missing block is a success with an empty text, unlike the false given for a block that
  // cannot be taken. The text still held the previous block, so this also shows that it is
  // cleared.
  ASSERT_TRUE(RepackVideo(video, &text));
  EXPECT_TRUE(text.isEmpty());
}

TEST(PlatformBlocks, AudioKeepsItsNameAndFiveInts) {
  _AUDIO_PARAM audio{};
  QString text;
  ASSERT_TRUE(RepackAudio(audio, &text));
  EXPECT_TRUE(text.isEmpty());
  std::strcpy(audio.szCodec, "G711A");
  audio.nSampleRate = 8000;
  audio.nBitsPerSample = 16;
  audio.nChannels = 1;
  audio.nCodedBits = 8;
  audio.nBitRate = 64000;
  ASSERT_TRUE(RepackAudio(audio, &text));
  const QByteArray bytes = Decoded(text);
  ASSERT_EQ(bytes.size(), 276);
  // The whole structure can be compared because value initialization left the rest of the name
  // field zero, as it is in the re-packed block.
  EXPECT_EQ(std::memcmp(bytes.data(), &audio, sizeof audio), 0);
}

// The 16 bytes hold the first int at offset 0, zeros at 4 to 7 and the double at offset 8. The
// feed tests below read the time stamp back from that same offset.
TEST(PlatformBlocks, FrameInfoKeepsTheFirstIntAndTheTimeStamp) {
  _RELK_FRAME_INFO info{1, 99, 1234.5, 7, 8};
  unsigned char out[16];
  FrameInfo16(&info, out);
  int32_t flag;
  double stamp;
  std::memcpy(&flag, out, 4);
  std::memcpy(&stamp, out + 8, 8);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(stamp, 1234.5);
  EXPECT_EQ(out[4] | out[5] | out[6] | out[7], 0) << "the second int is not passed";
}

TEST(PlatformCommands, PlayBarCommandsBecomeThePeersRequests) {
  using R = PlatformRequest;
  struct Case {
    int command, value;
    R::Kind kind;
    int code;
  };
  // Fast factors that are powers of two give the exponent plus 1 (8 is 2^3, so 4) and slow ones
  // the exponent plus 6 (8 gives 9). Other factors, such as 3 or 5, fall back to speed 1. Fast
  // with 0 or 1 is not a speed but control 6 or 7, and an unknown command gives kNone.
  const Case cases[] = {
      {kavo::kRewoCmdContinue, 0, R::kControl, 4}, {kavo::kRewoCmdPause, 0, R::kControl, 3},
      {kavo::kRewoCmdStop, 0, R::kControl, 5},     {kavo::kRewoCmdPrevious, 0, R::kControl, 1},
      {kavo::kRewoCmdNext, 0, R::kControl, 2},     {kavo::kRewoCmdFast, 0, R::kControl, 6},
      {kavo::kRewoCmdFast, 1, R::kControl, 7},     {kavo::kRewoCmdFast, 2, R::kSpeed, 2},
      {kavo::kRewoCmdFast, 8, R::kSpeed, 4},       {kavo::kRewoCmdFast, 32, R::kSpeed, 6},
      {kavo::kRewoCmdFast, 3, R::kSpeed, 1},       {kavo::kRewoCmdSlow, 2, R::kSpeed, 7},
      {kavo::kRewoCmdSlow, 8, R::kSpeed, 9},       {kavo::kRewoCmdSlow, 32, R::kSpeed, 11},
      {kavo::kRewoCmdSlow, 5, R::kSpeed, 1},       {kavo::kRewoCmdNormalSpeed, 0, R::kSpeed, 0},
      {kavo::kRewoCmdSeek, 42, R::kSeek, 42},      {99, 0, R::kNone, 0},
  };
  for (const Case& c : cases) {
    const R r = RequestOfCommand(c.command, c.value);
    EXPECT_EQ(r.kind, c.kind) << c.command << "/" << c.value;
    EXPECT_EQ(r.value, c.code) << c.command << "/" << c.value;
  }
}

// Each frame carries its number in its first four bytes and has a length derived from it, so a
// cut, mixed up or reordered frame shows in what arrives.
TEST(PlatformFeed, FramesFromARelayThreadArriveWholeAndInOrder) {
  std::vector<uint32_t> got;
  bool wrongThread = false;
  ReplayFeed feed([&](const ReplayFrame& f) {
    wrongThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
    uint32_t n;
    std::memcpy(&n, f.data.data(), 4);
    // A frame with a wrong length or file name is left out, and the count waited for below is then
    // not reached.
    if (f.data.size() == 4 + n % 100 && f.file == "/rec/a.avi") got.push_back(n);
  });
  constexpr uint32_t kFrames = 2000;
  std::thread relay([&] {
    for (uint32_t n = 0; n < kFrames; ++n) {
      std::vector<BYTE> data(4 + n % 100, 0xEE);
      std::memcpy(data.data(), &n, 4);
      // Numbers divisible by 25 are key frames. They are also divisible by 5, so they do not fall
      // on the audio frames, which are those with n % 5 == 4.
      _RELK_FRAME_INFO info{n % 25 == 0 ? 1 : 0, 0, double(n * 40), n, 0};
      ReplayFeed::OnReplay(n % 5 == 4 ? 1 : 0, data.data(), static_cast<int>(data.size()), &info, "/rec/a.avi", &feed);
    }
  });
  // The UI thread is blocked here until the relay has sent everything, so OnReplay must return
  // without waiting for a frame to be taken; otherwise this join would hang.
  relay.join();
  ASSERT_TRUE(kavo::test::WaitUntil([&] { return got.size() == kFrames; }, 20000)) << got.size();
  for (uint32_t n = 0; n < kFrames; ++n) ASSERT_EQ(got[n], n);
  EXPECT_FALSE(wrongThread);
  // The default bound had to hold the whole burst at once: 2000 frames with 107000 bytes of data.
  EXPECT_EQ(feed.Dropped(), 0u);
}

TEST(PlatformFeed, AFullQueueDropsVideoUpToTheNextKeyFrame) {
  std::vector<std::pair<uint32_t, bool>> got;
  ReplayFeed feed(
      [&](const ReplayFrame& f) {
        // The time stamp carries the frame's number through the feed.
        double stamp;
        std::memcpy(&stamp, f.info + 8, sizeof stamp);
        got.emplace_back(static_cast<uint32_t>(stamp), f.key);
      },
      1000);
  // With a bound of 1000 and 400 bytes a frame, 800 queued bytes still let the third frame in and
  // 1200 refuse the fourth, so the queue may pass its bound by part of a frame.
  std::vector<BYTE> data(400, 1);
  // Nothing is handed over until the loop runs: the bound is reached after three frames.
  for (int n = 0; n < 10; ++n) {
    // Frame 7 is a key frame but comes while the queue is full, so it is dropped like its
    // neighbours.
    _RELK_FRAME_INFO info{n == 0 || n == 7 ? 1 : 0, 0, double(n), 0, 0};
    ReplayFeed::OnReplay(0, data.data(), static_cast<int>(data.size()), &info, "f", &feed);
  }
  ASSERT_TRUE(kavo::test::WaitUntil([&] { return got.size() >= 3; }, 10000));
  // The wait ends at three frames; one more turn of the loop would bring in a fourth that should
  // not be there.
  QCoreApplication::processEvents();
  EXPECT_EQ(got.size(), 3u);
  EXPECT_EQ(feed.Dropped(), 7u) << "frames 3 to 9 are dropped while the queue is full";
  // Drained: the next frames wait for a key frame.
  for (int n = 10; n < 13; ++n) {
    // Frame 10 finds room but is no key frame. It would build on pictures that were dropped, so
    // delivery resumes with 11.
    _RELK_FRAME_INFO info{n == 11 ? 1 : 0, 0, double(n), 0, 0};
    ReplayFeed::OnReplay(0, data.data(), static_cast<int>(data.size()), &info, "f", &feed);
  }
  ASSERT_TRUE(kavo::test::WaitUntil([&] { return got.size() >= 5; }, 10000));
  EXPECT_EQ(got[3].first, 11u);
  EXPECT_TRUE(got[3].second);
  EXPECT_EQ(got[4].first, 12u);
}

// Day frames and file frames go through one queue, and the bound may cost pictures but not the
// announcement of a file's parameters, without which the window could not be set up for it.
TEST(PlatformFeed, DayFramesKeepTheirOrderWithFileFramesAndTheirParametersSurviveAFullQueue) {
  std::vector<std::string> got;
  ReplayFeed feed(
      [&](const ReplayFrame& f) {
        double stamp;
        std::memcpy(&stamp, f.info + 8, sizeof stamp);
        // One line a frame: key/channel or file, then @milliseconds:media, and for an announcing
        // frame also codec, total seconds and base second.
        std::string what = (f.byDate ? f.deviceKey + "/" + std::to_string(f.channel) : f.file) + "@" +
                           std::to_string(static_cast<int>(stamp)) + ":" + std::to_string(f.media);
        if (f.paramFlag)
          what += " " + std::string(f.video.szCodec) + "," + std::to_string(f.totalSeconds) + "," +
                  std::to_string(f.baseSecond);
        got.push_back(what);
      },
      2000);
  _VIDEO_PARAM video{};
  std::memset(video.szCodec, 'H', sizeof video.szCodec);  // a name filling its field is ended inside it
  std::vector<BYTE> data(400, 1);
  // Sends a day frame for channel 2 of a 60 s file starting at second 36000, 10:00:00. The video
  // block goes along only with the flag, and the audio block is null throughout, which must be
  // accepted.
  auto day = [&](double ms, int flag, int key) {
    _RELK_FRAME_INFO info{key, 0, ms, 0, 0};
    return ReplayFeed::OnReplayByDate("K:1", 2, 0, data.data(), static_cast<int>(data.size()), &info,
                                      flag ? &video : nullptr, nullptr, flag, 60, 36000, &feed);
  };
  _RELK_FRAME_INFO fileInfo{1, 0, 5, 0, 0};
  EXPECT_EQ(day(0, 1, 1), 1);
  ReplayFeed::OnReplay(0, data.data(), static_cast<int>(data.size()), &fileInfo, "/f.avi", &feed);
  // Three frames of 400 bytes make 1200, under the bound of 2000, so the full queue expected next
  // depends on the first frame's parameters being counted as well.
  day(40, 0, 0);
  // The queue is full now: a frame announcing parameters goes on as parameters only.
  day(80, 1, 0);
  day(120, 0, 0);
  // A day frame without a device key could not be matched to a row, so it is refused with 0.
  EXPECT_EQ(ReplayFeed::OnReplayByDate(nullptr, 2, 0, data.data(), 4, &fileInfo, nullptr, nullptr, 0, 0, 0, &feed), 0);
  ASSERT_TRUE(kavo::test::WaitUntil([&] { return got.size() >= 4; }, 10000));
  QCoreApplication::processEvents();
  const std::string name(sizeof video.szCodec - 1, 'H');
  // The frame at 80 ms arrives with media -1, meaning parameters without data, and the plain frame
  // at 120 ms does not arrive at all.
  EXPECT_EQ(got, (std::vector<std::string>{"K:1/2@0:0 " + name + ",60,36000", "/f.avi@5:0", "K:1/2@40:0",
                                           "K:1/2@80:-1 " + name + ",60,36000"}));
  EXPECT_EQ(feed.Dropped(), 2u);
}

// A day is many files one after another. A restart is due when a codec name, the picture size, the
// third video int or the sample format changes; differences in rates or configuration alone let
// the window play on.
TEST(PlatformBlocks, OnlyTheNamesAndFirstThreeIntsOfADayStreamsBlocksRestartIt) {
  _VIDEO_PARAM v{};
  std::strcpy(v.szCodec, "H264");
  v.nWidth = 160, v.nHeight = 120, v.nFrameRate = 10, v.nBitRate = 100, v.nPrivLen = 4;
  _AUDIO_PARAM a{};
  std::strcpy(a.szCodec, "G711A");
  a.nSampleRate = 8000, a.nBitsPerSample = 16, a.nChannels = 1, a.nCodedBits = 8, a.nBitRate = 64000;
  struct Case {
    const char* what;
    std::function<void(_VIDEO_PARAM&, _AUDIO_PARAM&)> change;
    bool restarts;
  };
  const Case cases[] = {
      {"nothing", [](_VIDEO_PARAM&, _AUDIO_PARAM&) {}, false},
      {"video codec", [](_VIDEO_PARAM& x, _AUDIO_PARAM&) { std::strcpy(x.szCodec, "H265"); }, true},
      {"width", [](_VIDEO_PARAM& x, _AUDIO_PARAM&) { x.nWidth = 320; }, true},
      {"height", [](_VIDEO_PARAM& x, _AUDIO_PARAM&) { x.nHeight = 240; }, true},
      {"third int", [](_VIDEO_PARAM& x, _AUDIO_PARAM&) { x.nReserved = 1; }, true},
      {"frame rate", [](_VIDEO_PARAM& x, _AUDIO_PARAM&) { x.nFrameRate = 25; }, false},
      {"bit rate", [](_VIDEO_PARAM& x, _AUDIO_PARAM&) { x.nBitRate = 9; }, false},
      {"configuration", [](_VIDEO_PARAM& x, _AUDIO_PARAM&) { x.priv[0] = 7, x.nPrivLen = 1; }, false},
      {"audio codec", [](_VIDEO_PARAM&, _AUDIO_PARAM& y) { std::strcpy(y.szCodec, "G711U"); }, true},
      {"sample rate", [](_VIDEO_PARAM&, _AUDIO_PARAM& y) { y.nSampleRate = 16000; }, true},
      {"sample bits", [](_VIDEO_PARAM&, _AUDIO_PARAM& y) { y.nBitsPerSample = 8; }, true},
      {"channels", [](_VIDEO_PARAM&, _AUDIO_PARAM& y) { y.nChannels = 2; }, true},
      {"coded bits", [](_VIDEO_PARAM&, _AUDIO_PARAM& y) { y.nCodedBits = 4; }, false},
      {"audio gone", [](_VIDEO_PARAM&, _AUDIO_PARAM& y) { y = _AUDIO_PARAM{}; }, true},
  };
  for (const Case& c : cases) {
    // Fresh copies for each case, so that one change at a time is compared with the original
    // blocks.
    _VIDEO_PARAM v2 = v;
    _AUDIO_PARAM a2 = a;
    c.change(v2, a2);
    EXPECT_EQ(StreamParamsChanged(v, a, v2, a2), c.restarts) << c.what;
  }
}

// Windows that record the streams and frames the page hands them.
struct StreamWindows : kavo::test::PlaybackWindowsBase {
  // An accepted stream gets window 1, which is why the tests look at index 1 of the page's own
  // table. A false free stands for a page with no window left, answered with -1.
  int PlayStream(const std::string& name, const QString& v, const QString& a, int total) override {
    if (!free) return -1;
    streams.push_back({name, v, a, total});
    playing[1] = true;
    return 1;
  }
  // Keeps the length but not the bytes, since the pointers need not outlive the call.
  void InputStreamFrame(int window, int media, const unsigned char*, long length, const unsigned char*) override {
    frames.push_back({window, media, length});
  }
  // Counts a stop of an idle window too, so a repeated stop notice that reaches the windows is
  // noticed.
  void StopWindow(int window) override { playing[window] = false, ++stops; }
  bool IsPlaying(int w) const override { return playing[w]; }
  bool Exists(int w) const override { return w >= 0 && w < 9; }
  struct Stream {
    std::string name;
    QString video, audio;
    int total;
  };
  struct Frame {
    int window, media;
    long length;
  };
  bool free = true;
  bool playing[9] = {};
  std::vector<Stream> streams;
  std::vector<Frame> frames;
  int stops = 0;
};

}  // namespace

// Pages of these tests speak English.
class EnglishPageTest : public ::testing::Test {
 protected:
  // Runs once for each suite built on this fixture, before its pages exist. The string table and
  // the global language number are set together so that both name the same language.
  static void SetUpTestSuite() {
    kavo::SelectLanguage(1);
    g_nLanguage = 1;
  }
};

namespace {

class PlatformPlaybackPageTest : public EnglishPageTest {
 protected:
  void SetUp() override {
    g_nScreenWidth = 1280;
    page = std::make_unique<CSearchRecDlg>(QRect(235, 91, 781, 667), nullptr);
    page->SetPlaybackWindows(&windows);
  }
  // The member windows is declared after page and so is destroyed before it; the page has to let
  // go of the pointer here, or its destructor could reach a dead object.
  void TearDown() override { page->SetPlaybackWindows(nullptr); }
  // A successful start answer, as nError stays 0. privLen is written as given, so a test can state
  // a length the configuration field cannot hold.
  _RELK_REPLAY_START_RSP Answer(const char* file, int privLen) {
    _RELK_REPLAY_START_RSP a{};
    std::snprintf(a.szKey, sizeof a.szKey, "AA-BB:127.0.0.9");
    a.nWord40 = 1;
    a.nWord44 = 3;
    std::strcpy(a.video.szCodec, "H264");
    a.video.nPrivLen = privLen;
    a.nTotal = 70;
    std::snprintf(a.szPath, sizeof a.szPath, "%s", file);
    return a;
  }
  ReplayFrame Frame(const std::string& file, int media) {
    ReplayFrame f;
    f.media = media;
    f.data.assign(10, 1);
    f.file = file;
    return f;
  }
  std::unique_ptr<CSearchRecDlg> page;
  StreamWindows windows;
};

// The file name ties a stream to its window: the start answer stores it, frames and stop notices
// are compared with it, and the stop clears it so that later ones match nothing.
TEST_F(PlatformPlaybackPageTest, AnAnswerOpensAWindowThatTakesOnlyItsFilesFramesUntilItsStopNotice) {
  const _RELK_REPLAY_START_RSP answer = Answer("/rec/a.avi", 4);
  page->OnReplayStartResponse(&answer);
  ASSERT_EQ(windows.streams.size(), 1u);
  EXPECT_EQ(windows.streams[0].name, "/rec/a.avi");
  EXPECT_FALSE(windows.streams[0].video.isEmpty());
  EXPECT_TRUE(windows.streams[0].audio.isEmpty()) << "no audio codec, no audio block";
  EXPECT_EQ(windows.streams[0].total, 70);
  EXPECT_EQ(page->m_vssReplay[1].file, "/rec/a.avi");
  // The first 48 bytes of the answer are kept as they came, to identify the peer's replay
  // afterwards.
  EXPECT_EQ(std::memcmp(page->m_vssReplay[1].identity, &answer, 48), 0);
  EXPECT_EQ(page->m_paging.wndListRow[1], -1) << "a file not in the list takes no row";

  page->OnReplayData(Frame("/rec/a.avi", 0));
  page->OnReplayData(Frame("/rec/other.avi", 0));
  page->OnReplayData(Frame("/rec/a.avi", 1));
  // Two of the three frames got in; the one for the other file was passed over without disturbing
  // the stream.
  ASSERT_EQ(windows.frames.size(), 2u);
  EXPECT_EQ(windows.frames[1].media, 1);

  page->OnReplayStop("/rec/other.avi");
  EXPECT_EQ(windows.stops, 0);
  page->OnReplayStop("/rec/a.avi");
  EXPECT_EQ(windows.stops, 1);
  EXPECT_TRUE(page->m_vssReplay[1].file.empty());
  page->OnReplayStop("/rec/a.avi");
  EXPECT_EQ(windows.stops, 1) << "a second notice changes nothing";
  page->OnReplayData(Frame("/rec/a.avi", 0));
  EXPECT_EQ(windows.frames.size(), 2u);
}

// Three separate reasons to open nothing: a configuration of 300 bytes for a 256-byte field, no
// window left, and an answer that reports an error.
TEST_F(PlatformPlaybackPageTest, AnOversizedBlockOrNoFreeWindowOpensNothing) {
  const _RELK_REPLAY_START_RSP oversized = Answer("/rec/a.avi", 300);
  page->OnReplayStartResponse(&oversized);
  EXPECT_TRUE(windows.streams.empty());
  windows.free = false;
  // An empty configuration is valid, so the lack of a window is the only thing that can stop this
  // start.
  const _RELK_REPLAY_START_RSP answer = Answer("/rec/a.avi", 0);
  page->OnReplayStartResponse(&answer);
  EXPECT_TRUE(windows.streams.empty());
  // A file name left behind here would make the page feed later frames to a window that was not
  // opened.
  for (const platformrec::VssReplayWindow& v : page->m_vssReplay) EXPECT_TRUE(v.file.empty());
  _RELK_REPLAY_START_RSP failed = Answer("/rec/a.avi", 0);
  failed.nError = 1;
  // Windows are available again, which leaves the error as the one reason for refusal.
  windows.free = true;
  page->OnReplayStartResponse(&failed);
  EXPECT_TRUE(windows.streams.empty()) << "a failed start shows nothing";
}

}  // namespace

namespace {

TEST(PlatformDownloadNames, OnlyTheLastComponentNamesTheFileInsideTheFolder) {
  struct Case {
    const char* remote;
    const char* base;
  };
  // Both kinds of slash separate components, and only the last extension is cut, so a.b.c.avi
  // keeps a.b.c. The control byte and the question mark each become an underscore, and a name with
  // nothing usable left becomes a single one.
  const Case cases[] = {
      {"/rec/2026/12/18/100000-vv-1.avi", "100000-vv-1"},
      {"D:\\Record\\cam\\090000.mp4", "090000"},
      {"../../../etc/passwd", "passwd"},
      {"/rec/..", "_"},
      {"", "_"},
      {"/rec/a.b.c.avi", "a.b.c"},
      {"/rec/evil\x01name?.avi", "evil_name_"},
  };
  for (const Case& c : cases) {
    std::string tmp, avi;
    DownloadNames("/dl/", c.remote, &tmp, &avi);
    EXPECT_EQ(tmp, std::string("/dl/") + c.base + ".tmp") << c.remote;
    EXPECT_EQ(avi, std::string("/dl/") + c.base + ".avi") << c.remote;
  }
}

// Bytes are collected in a .tmp file, and Finish compares their number with the announced total
// before the .avi name is given.
TEST(PlatformDownloadNames, OnlyACompleteDownloadBecomesAviAndAnExistingOneIsKept) {
  const std::string folder = kavo::test::MakeTempDir("platform-dl");
  struct Case {
    const char* remote;
    uint64_t total;  // announced
    bool aviBefore;
    bool complete;
  };
  const unsigned char bytes[] = "0123456789";
  // Ten bytes are sent each time: enough for the first and third case, half of the 20 announced
  // for the second.
  for (const Case& c : {Case{"/r/full.avi", 10, false, true}, Case{"/r/short.avi", 20, false, false},
                        Case{"/r/kept.avi", 10, true, true}}) {
    std::string tmp, avi;
    DownloadNames(folder, c.remote, &tmp, &avi);
    if (c.aviBefore) kavo::test::WriteFile(avi, "old");
    PlatformDownloadFile file;
    file.Start(c.remote, folder);
    // Refused bytes must not count either: in the short case, ten of them plus the ten below would
    // make 20 of 20 and pass for complete.
    EXPECT_FALSE(file.Append("/r/other.avi", bytes, 10, c.total)) << "bytes of another file";
    ASSERT_TRUE(file.Append(c.remote, bytes, 10, c.total));
    EXPECT_EQ(file.Finish(), c.complete) << c.remote;
    // Finish still reports success when the .avi was there before; the old content stays and the
    // new .tmp is removed.
    if (c.aviBefore) {
      EXPECT_EQ(kavo::test::ReadFile(avi), "old") << "never overwritten";
      EXPECT_FALSE(std::filesystem::exists(tmp));
    } else {
      EXPECT_EQ(std::filesystem::exists(avi), c.complete) << c.remote;
      EXPECT_EQ(std::filesystem::exists(tmp), !c.complete) << "a short download stays .tmp";
    }
  }
  // Stopped by the operator: what came stays as .tmp.
  PlatformDownloadFile stopped;
  stopped.Start("/r/stopped.avi", folder);
  ASSERT_TRUE(stopped.Append("/r/stopped.avi", bytes, 5, 10));
  stopped.Abandon();
  // The names are joined without a separator, so folder has to end in one.
  EXPECT_TRUE(std::filesystem::exists(folder + "stopped.tmp"));
  EXPECT_FALSE(std::filesystem::exists(folder + "stopped.avi"));
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) entries += e.is_regular_file();
  // The four are full.avi, short.tmp, kept.avi and stopped.tmp.
  EXPECT_EQ(entries, 4u) << "nothing but the four names in the folder";
}

}  // namespace

namespace {

// A platform device's day on timeline row 2, played in the page's real
// windows (recording players) through a recording relay SDK.
class PlatformDayPageTest : public EnglishPageTest {
 protected:
  // Sets up one logged-in server with one device, a page with real windows over fake players, and
  // a day assigned to row 2. The device's MAC and IP, joined by a colon, are the key the row and
  // the requests use.
  void SetUp() override {
    g_nScreenWidth = 1280;
    g_nScreenHeight = 1024;
    relk.askResult = true;
    _VSS_DEV_INFO item{};
    std::strcpy(item.item.szMac, "AA-BB-CC-DD-EE-FF");
    std::strcpy(item.item.szIP, "127.0.0.9");
    devices.push_back(item);
    _VSS_NODE_INFO server{};
    // Asked() expects this handle in each request, which shows that the page found the server
    // through the device's key.
    server.lLoginHandle = 41;
    // The node keeps a pointer to the fixture's list, so the list must outlive the node's place in
    // g_lstVssNode.
    server.pDevList = &devices;
    g_lstVssNode.push_back(server);
    page = std::make_unique<CSearchRecDlg>(QRect(235, 91, 781, 667), nullptr);
    // The factory notes the players as they are created, and the tests use fakes[w] as the player
    // of window w.
    windows = new CPlayBackWindows(page.get(), [this](QWidget* parent) -> CPlayBackAtl* {
      auto* fake = new kavo::FakeRewoCtrl(parent);
      fakes.push_back(fake);
      return fake;
    });
    page->SetPlaybackWindows(windows);
    page->show();
    page->OnBnClickedBtnPlayByTime();
    QCoreApplication::processEvents();
    // Calls made while the page was being built and shown would otherwise appear in the first
    // comparison of a test.
    for (kavo::FakeRewoCtrl* f : fakes) f->ClearCalls();
    platformrec::_VSS_PB_STATUS& e = page->m_vssRows.Row(kRow);
    e.row = kRow;
    e.key = kKey;
    e.channel = 3;
    e.year = 2026, e.month = 12, e.day = 18;
    // Minutes 600 to 659 are 10:00 to 10:59, and the map keeps its length because 60 letters
    // replace 60. The start at second 36030 used below falls in minute 600.
    e.minuteMap.replace(600, 60, 60, kMapSchedule);
    page->m_pTimeBar->SetRowRecord(e.minuteMap.c_str(), kKey, kRow);
  }
  void TearDown() override {
    // The page goes first, while the node list is still filled. The list is cleared next because
    // its entry points at devices, which goes away with the fixture.
    page.reset();
    g_lstVssNode.clear();
  }
  platformrec::_VSS_PB_STATUS& Entry() { return page->m_vssRows.Row(kRow); }
  // Reading also clears, so each comparison covers just the calls made since the previous one.
  std::string Calls(int w) {
    const std::string text = fakes[w]->CallText();
    fakes[w]->ClearCalls();
    return text;
  }
  // The requests sent since the last look, as "type:second" (a start also
  // names its day, every request its key and channel).
  std::vector<std::string> Asked() {
    // The relay's record keeps growing; seen marks how far it was read, so a request is reported
    // once. Many tests therefore call this just to skip what came before.
    std::vector<std::string> out;
    const auto asks = relk.Asks();
    for (size_t i = seen; i < asks.size(); ++i) {
      const auto& a = asks[i];
      EXPECT_EQ(a.login, 41);
      // The size is compared before the copy, so a body of another length is listed as unexpected
      // instead of being read as this structure.
      if (a.type == WM_RELK_REQ_REPLAY_START_BYDATE && a.body.size() == sizeof(_RELK_DATE_REQ)) {
        _RELK_DATE_REQ req;
        std::memcpy(&req, a.body.data(), sizeof req);
        EXPECT_STREQ(req.szKey, kKey);
        EXPECT_EQ(req.nChannel, 3);
        out.push_back("start " + std::to_string(req.nYear) + "-" + std::to_string(req.nMonth) + "-" +
                      std::to_string(req.nDay) + " " + std::to_string(req.nSecond));
      } else if (a.body.size() == sizeof(_RELK_DATE_CTRL)) {
        _RELK_DATE_CTRL req;
        std::memcpy(&req, a.body.data(), sizeof req);
        EXPECT_STREQ(req.szKey, kKey);
        EXPECT_EQ(req.nChannel, 3) << "the row's channel, a seek's too";
        const char* kind = a.type == WM_RELK_REQ_REPLAY_SEEK_BYDATE      ? "seek"
                           : a.type == WM_RELK_REQ_REPLAY_SPEED_BYDATE   ? "speed"
                           : a.type == WM_RELK_REQ_REPLAY_CONTROL_BYDATE ? "control"
                                                                         : "other";
        out.push_back(std::string(kind) + " " + std::to_string(req.nValue));
      } else {
        out.push_back("unexpected " + std::to_string(a.type));
      }
    }
    seen = asks.size();
    return out;
  }
  // A frame of the row's day, by default one that announces its file. base is the second of the
  // day at which the file starts and ms the position within the file, so 36000 with 30000 ms is
  // 10:00:30.
  ReplayFrame Day(const char* codec, int total, int base, double ms, int media = 0, bool flag = true) {
    ReplayFrame f;
    f.byDate = true;
    f.deviceKey = kKey;
    f.channel = 3;
    f.media = media;
    f.data.assign(10, 1);
    std::memcpy(f.info + 8, &ms, sizeof ms);
    f.paramFlag = flag;
    std::strcpy(f.video.szCodec, codec);
    f.video.nWidth = 160;
    f.video.nHeight = 120;
    f.totalSeconds = total;
    f.baseSecond = base;
    return f;
  }
  // Row 2 started at 10:00:30 in window 0 and set up by its first frame.
  void Start() {
    // The asserts end only this helper when they fail, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    page->OnTimeBarDblClk(kRow, 36030);
    ASSERT_EQ(Asked(), std::vector<std::string>{"start 2026-12-18 36030"});
    ASSERT_EQ(page->OnReplayByDateData(Day("H264", 60, 36000, 30000)), 1);
    // The calls that set up the window are dropped, so the tests start from an empty record.
    Calls(0);
  }

  static constexpr int kRow = 2;
  static constexpr const char* kKey = "AA-BB-CC-DD-EE-FF:127.0.0.9";
  kavo::relk::FakeRelk relk;
  size_t seen = 0;
  std::list<_VSS_DEV_INFO> devices;
  std::unique_ptr<CSearchRecDlg> page;
  CPlayBackWindows* windows = nullptr;  // owned by the page
  std::vector<kavo::FakeRewoCtrl*> fakes;
};

// Follows a row from double click to seek. The request goes out first and reserves the window, and
// the player is configured later, when a frame brings the parameters.
TEST_F(PlatformDayPageTest, TheRowsDayStartsItsWindowIsSetUpByTheStreamAndASecondDoubleClickSeeks) {
  page->OnTimeBarDblClk(kRow, 36030);
  EXPECT_EQ(Asked(), std::vector<std::string>{"start 2026-12-18 36030"});
  EXPECT_EQ(Entry().playing, 1);
  EXPECT_EQ(Entry().window, 0) << "the selected window, free";
  EXPECT_EQ(Calls(0), "") << "the window waits for the stream";
  EXPECT_EQ(page->OnReplayByDateData(Day("H264", 60, 36000, 30000, 0, false)), 1)
      << "a frame before the parameters only goes in";
  Calls(0);

  // The first frame of a file announces it: the window restarts with its blocks.
  ASSERT_EQ(page->OnReplayByDateData(Day("H264", 60, 36000, 30000)), 1);
  // 716 is the base64 length of the 536-byte video block (179 groups of four), and no audio text
  // follows. The range is set before Play and the position after it, 30000 ms becoming 30 s. The
  // frame itself goes in last, with 10 data bytes and 16 bytes of frame info.
  EXPECT_EQ(Calls(0),
            "Stop() SetControl(8,0) SetMediaParam(716,536,0) SetPlayTime(0,60) Play() SetPlayFlag(1) "
            "SetPlayTime(1,30) InputVideoData(10,16)");
  EXPECT_EQ(Entry().baseSecond, 36000);
  // The next file with the same parameters only moves the range and position.
  ASSERT_EQ(page->OnReplayByDateData(Day("H264", 4, 37800, 0)), 1);
  EXPECT_EQ(Calls(0), "SetPlayTime(0,4) SetPlayTime(1,0) InputVideoData(10,16)");
  EXPECT_EQ(Entry().baseSecond, 37800);
  ASSERT_EQ(page->OnReplayByDateData(Day("H264", 4, 37800, 40, 1, false)), 1);
  EXPECT_EQ(Calls(0), "InputAudioData(10,16)");
  // Another codec restarts the window.
  ASSERT_EQ(page->OnReplayByDateData(Day("H265", 4, 37800, 0)), 1);
  // The first 23 characters are the start of a restart, Stop and SetControl with the blank after
  // each.
  EXPECT_EQ(Calls(0).substr(0, 23), "Stop() SetControl(8,0) ");

  // Frames of another channel, another key, or parameters the player cannot take: dropped.
  ReplayFrame other = Day("H264", 4, 37800, 0, 0, false);
  other.channel = 0;
  EXPECT_EQ(page->OnReplayByDateData(other), 0);
  other.channel = 3;
  other.deviceKey = "AA-BB-CC-DD-EE-FF:127.0.0.1";
  EXPECT_EQ(page->OnReplayByDateData(other), 0);
  // A new codec would call for a restart, but the configuration is one byte too long. The empty
  // record below shows that the running window is not stopped before the block is found unusable.
  ReplayFrame oversized = Day("MJPEG", 4, 37800, 0);
  oversized.video.nPrivLen = 257;
  EXPECT_EQ(page->OnReplayByDateData(oversized), 0);
  EXPECT_EQ(Calls(0), "");

  // The player's progress moves the row's mark from the file's start second.
  fakes[0]->RaiseNotify(kavo::kRewoNotifyProgress, "7");
  // The player reports seconds within the file: 37800 + 7 = 37807.
  EXPECT_EQ(page->m_pTimeBar->GetPlayPos(kRow), 37807);
  // A second double click seeks the day, on the row's own channel.
  page->OnTimeBarDblClk(kRow, 40000);
  // The peer gets the second of the day as it was clicked, 40000 or 11:06:40, not an offset into
  // the current file.
  EXPECT_EQ(Asked(), std::vector<std::string>{"seek 40000"});
  EXPECT_EQ(Entry().position, 40000);
  EXPECT_EQ(Entry().window, 0);
}

// While a platform row owns the window, the play bar steers the peer, and the local player is left
// alone until Stop.
TEST_F(PlatformDayPageTest, PlayBarCommandsOfTheRowsWindowGoToTheDay) {
  ASSERT_NO_FATAL_FAILURE(Start());
  struct Case {
    int command, value;
    const char* asked;
  };
  // The bar's seek counts from the start of the file and the peer's from midnight, so 12 becomes
  // 36000 + 12 = 36012.
  const Case cases[] = {
      {kavo::kRewoCmdPause, 0, "control 3"},     {kavo::kRewoCmdContinue, 0, "control 4"},
      {kavo::kRewoCmdFast, 0, "control 6"},      {kavo::kRewoCmdFast, 1, "control 7"},
      {kavo::kRewoCmdFast, 4, "speed 3"},        {kavo::kRewoCmdSlow, 8, "speed 9"},
      {kavo::kRewoCmdNormalSpeed, 0, "speed 0"}, {kavo::kRewoCmdNext, 0, "control 2"},
      {kavo::kRewoCmdPrevious, 0, "control 1"},  {kavo::kRewoCmdSeek, 12, "seek 36012"},
  };
  for (const Case& c : cases) {
    fakes[0]->RaiseCtrlCmd(c.command, c.value);
    EXPECT_EQ(Asked(), std::vector<std::string>{c.asked}) << c.command << "/" << c.value;
  }
  EXPECT_EQ(Entry().position, 36012);
  fakes[1]->RaiseCtrlCmd(kavo::kRewoCmdPause, 0);
  EXPECT_TRUE(Asked().empty()) << "a window no row plays in";
  EXPECT_EQ(Calls(0), "");

  fakes[0]->RaiseCtrlCmd(kavo::kRewoCmdStop, 0);
  EXPECT_EQ(Asked(), std::vector<std::string>{"control 5"});
  // The window is stopped at once, without waiting for the peer's stop notice.
  EXPECT_EQ(Calls(0), "Stop()");
  EXPECT_EQ(Entry().playing, 0);
  EXPECT_EQ(Entry().window, -1);
  EXPECT_EQ(Entry().row, kRow) << "the row keeps its day";
  // With the stored codec name cleared, the next start has no old parameters to compare with and
  // sets the window up afresh.
  EXPECT_EQ(Entry().video.szCodec[0], 0);
  EXPECT_EQ(page->m_pTimeBar->GetPlayPos(kRow), 0);
  EXPECT_EQ(page->OnReplayByDateData(Day("H264", 4, 37800, 0)), 0) << "later frames find no row";
}

// Two ways to end a day: the peer's notice frees the window but leaves the day on the row, ready
// for another start, while a double click on the name also takes the day off the row.
TEST_F(PlatformDayPageTest, TheStopNoticeFreesTheRowAndTheNameDoubleClickReleasesIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  page->m_pTimeBar->SetPlayPos(kRow, 36100);
  // The key matches but the channel does not, and both are needed to find the row.
  page->OnReplayByDateStop(kKey, 0);  // another channel
  EXPECT_EQ(Entry().playing, 1);
  page->OnReplayByDateStop(kKey, 3);
  EXPECT_EQ(Calls(0), "Stop()");
  EXPECT_EQ(page->m_pTimeBar->GetPlayPos(kRow), 0);
  EXPECT_EQ(Entry().playing, 0);
  EXPECT_EQ(Entry().window, -1);
  EXPECT_EQ(Entry().baseSecond, 0);
  page->OnReplayByDateStop(kKey, 3);
  EXPECT_EQ(Calls(0), "") << "a second notice changes nothing";
  EXPECT_TRUE(Asked().empty()) << "the peer ended it: nothing is asked";

  // Started again, then a double click on the row's name: the window stops,
  // the peer is told and the row lets its day go.
  ASSERT_NO_FATAL_FAILURE(Start());
  // The page asks the player for its state before stopping it, as the call list below shows, so
  // the fake has to report a running stream.
  fakes[0]->playState = kavo::kRewoStream;
  page->OnTimeBarDblClk(kRow, -100);
  EXPECT_EQ(Calls(0), "GetPlayState() Stop()");
  EXPECT_EQ(Asked(), std::vector<std::string>{"control 5"});
  EXPECT_EQ(Entry().row, -1);
  EXPECT_EQ(Entry().playing, 0);
  EXPECT_TRUE(Entry().key.empty());
  // Lookups by key and channel must miss the row as well, or late frames of the ended day would
  // still find it.
  EXPECT_EQ(page->m_vssRows.FindAssigned(kKey, 3), -1);
  page->OnTimeBarDblClk(kRow, 36030);
  EXPECT_TRUE(Asked().empty()) << "a released row plays nothing";
}

TEST_F(PlatformDayPageTest, TheRowsWindowIsKeptFromOtherRowsAndARequestThatDidNotGoOutStartsNothing) {
  // The fake relay now reports that the request could not be sent. The row has to give its window
  // back at once.
  relk.askResult = false;
  page->OnTimeBarDblClk(kRow, 36030);
  EXPECT_EQ(Entry().playing, 0) << "no stop notice would ever free it";
  EXPECT_EQ(Entry().window, -1);
  relk.askResult = true;
  // Skips the failed attempt, since Start() expects exactly one new request.
  Asked();
  ASSERT_NO_FATAL_FAILURE(Start());
  // A local row asking while the selected window belongs to the platform row: nothing starts.
  _PB_STATUS& local = page->m_rows.Row(5);
  local.nIndex = 5;
  local.key = "127.0.1.5";
  local.dayInfo.files = {{"/r/010000.avi", 600, 3600}};
  fakes[0]->playState = kavo::kRewoIdle;  // not playing, but named by the platform row
  page->OnTimeBarDblClk(5, 3700);
  EXPECT_EQ(local.playing, 0);
  // The local row does not move on to another window by itself; it depends on the selected one
  // being available.
  for (int w = 1; w < 9; ++w) EXPECT_EQ(Calls(w), "") << w;
  // With another window selected, the local row takes that one.
  page->m_nCurWnd = 1;
  page->OnTimeBarDblClk(5, 3700);
  EXPECT_EQ(local.window, 1);
  // The page closing stops the day at the peer.
  Asked();
  page->StopAllReplay();
  // One request for the platform row; the local row playing in window 1 has no peer to tell.
  EXPECT_EQ(Asked(), std::vector<std::string>{"control 5"});
}

}  // namespace
