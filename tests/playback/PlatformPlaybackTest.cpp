// Playing another client's recordings: the parameter blocks a peer sends,
// re-packed for the player (a configuration longer than its field is
// refused), play-bar commands as the peer's requests, frames from a relay
// thread reaching the UI thread whole and in order, and the page opening,
// feeding and freeing a window for a start answer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <cstring>
#include <filesystem>
#include <thread>

#include "core/Settings.h"
#include "playback/CSearchRecDlg.h"
#include "playback/IPlaybackWindows.h"
#include "playback/PlatformPlayback.h"
#include "sdk/rewo/IRewoCtrl.h"
#include "sys/StringTable.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/CReportCtrl.h"

using namespace platformrec;

namespace {

QByteArray Decoded(const QString& base64) { return QByteArray::fromBase64(base64.toLatin1()); }

TEST(PlatformBlocks, VideoIsCopiedWithItsThirdIntZeroAndAnOversizedConfigurationRefused) {
  _VIDEO_PARAM video{};
  std::strcpy(video.szCodec, "H264");
  std::memset(video.reserved, 'x', sizeof video.reserved);  // not copied
  video.nWidth = 640;
  video.nHeight = 480;
  video.nReserved = 77;
  video.nFrameRate = 25;
  video.nBitRate = 512;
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
  EXPECT_EQ(std::memcmp(bytes.data(), &audio, sizeof audio), 0);
}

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

TEST(PlatformFeed, FramesFromARelayThreadArriveWholeAndInOrder) {
  std::vector<uint32_t> got;
  bool wrongThread = false;
  ReplayFeed feed([&](const ReplayFrame& f) {
    wrongThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
    uint32_t n;
    std::memcpy(&n, f.data.data(), 4);
    if (f.data.size() == 4 + n % 100 && f.file == "/rec/a.avi") got.push_back(n);
  });
  constexpr uint32_t kFrames = 2000;
  std::thread relay([&] {
    for (uint32_t n = 0; n < kFrames; ++n) {
      std::vector<BYTE> data(4 + n % 100, 0xEE);
      std::memcpy(data.data(), &n, 4);
      _RELK_FRAME_INFO info{n % 25 == 0 ? 1 : 0, 0, double(n * 40), n, 0};
      ReplayFeed::OnReplay(n % 5 == 4 ? 1 : 0, data.data(), static_cast<int>(data.size()), &info, "/rec/a.avi",
                           &feed);
    }
  });
  relay.join();
  ASSERT_TRUE(kavo::test::WaitUntil([&] { return got.size() == kFrames; }, 20000)) << got.size();
  for (uint32_t n = 0; n < kFrames; ++n) ASSERT_EQ(got[n], n);
  EXPECT_FALSE(wrongThread);
  EXPECT_EQ(feed.Dropped(), 0u);
}

TEST(PlatformFeed, AFullQueueDropsVideoUpToTheNextKeyFrame) {
  std::vector<std::pair<uint32_t, bool>> got;
  ReplayFeed feed(
      [&](const ReplayFrame& f) {
        double stamp;
        std::memcpy(&stamp, f.info + 8, sizeof stamp);
        got.emplace_back(static_cast<uint32_t>(stamp), f.key);
      },
      1000);
  std::vector<BYTE> data(400, 1);
  // Nothing is handed over until the loop runs: the bound is reached after three frames.
  for (int n = 0; n < 10; ++n) {
    _RELK_FRAME_INFO info{n == 0 || n == 7 ? 1 : 0, 0, double(n), 0, 0};
    ReplayFeed::OnReplay(0, data.data(), static_cast<int>(data.size()), &info, "f", &feed);
  }
  ASSERT_TRUE(kavo::test::WaitUntil([&] { return got.size() >= 3; }, 10000));
  QCoreApplication::processEvents();
  EXPECT_EQ(got.size(), 3u);
  EXPECT_EQ(feed.Dropped(), 7u) << "frames 3 to 9 are dropped while the queue is full";
  // Drained: the next frames wait for a key frame.
  for (int n = 10; n < 13; ++n) {
    _RELK_FRAME_INFO info{n == 11 ? 1 : 0, 0, double(n), 0, 0};
    ReplayFeed::OnReplay(0, data.data(), static_cast<int>(data.size()), &info, "f", &feed);
  }
  ASSERT_TRUE(kavo::test::WaitUntil([&] { return got.size() >= 5; }, 10000));
  EXPECT_EQ(got[3].first, 11u);
  EXPECT_TRUE(got[3].second);
  EXPECT_EQ(got[4].first, 12u);
}

// Windows that record the streams and frames the page hands them.
struct StreamWindows : IPlaybackWindows {
  int PlayStream(const std::string& name, const QString& v, const QString& a, int total) override {
    if (!free) return -1;
    streams.push_back({name, v, a, total});
    playing[1] = true;
    return 1;
  }
  void InputStreamFrame(int window, int media, const unsigned char*, long length, const unsigned char*) override {
    frames.push_back({window, media, length});
  }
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

class PlatformPlaybackPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kavo::SelectLanguage(1);
    g_nLanguage = 1;
  }
  void SetUp() override {
    g_nScreenWidth = 1280;
    page = std::make_unique<CSearchRecDlg>(QRect(235, 91, 781, 667), nullptr);
    page->SetPlaybackWindows(&windows);
  }
  void TearDown() override { page->SetPlaybackWindows(nullptr); }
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

TEST_F(PlatformPlaybackPageTest, AnAnswerOpensAWindowThatTakesOnlyItsFilesFramesUntilItsStopNotice) {
  const _RELK_REPLAY_START_RSP answer = Answer("/rec/a.avi", 4);
  page->OnReplayStartResponse(&answer);
  ASSERT_EQ(windows.streams.size(), 1u);
  EXPECT_EQ(windows.streams[0].name, "/rec/a.avi");
  EXPECT_FALSE(windows.streams[0].video.isEmpty());
  EXPECT_TRUE(windows.streams[0].audio.isEmpty()) << "no audio codec, no audio block";
  EXPECT_EQ(windows.streams[0].total, 70);
  EXPECT_EQ(page->m_vssReplay[1].file, "/rec/a.avi");
  EXPECT_EQ(std::memcmp(page->m_vssReplay[1].identity, &answer, 48), 0);
  EXPECT_EQ(page->m_paging.wndListRow[1], -1) << "a file not in the list takes no row";

  page->OnReplayData(Frame("/rec/a.avi", 0));
  page->OnReplayData(Frame("/rec/other.avi", 0));
  page->OnReplayData(Frame("/rec/a.avi", 1));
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

TEST_F(PlatformPlaybackPageTest, AnOversizedBlockOrNoFreeWindowOpensNothing) {
  const _RELK_REPLAY_START_RSP oversized = Answer("/rec/a.avi", 300);
  page->OnReplayStartResponse(&oversized);
  EXPECT_TRUE(windows.streams.empty());
  windows.free = false;
  const _RELK_REPLAY_START_RSP answer = Answer("/rec/a.avi", 0);
  page->OnReplayStartResponse(&answer);
  EXPECT_TRUE(windows.streams.empty());
  for (const platformrec::VssReplayWindow& v : page->m_vssReplay) EXPECT_TRUE(v.file.empty());
  _RELK_REPLAY_START_RSP failed = Answer("/rec/a.avi", 0);
  failed.nError = 1;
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

TEST(PlatformDownloadNames, OnlyACompleteDownloadBecomesAviAndAnExistingOneIsKept) {
  const std::string folder = kavo::test::MakeTempDir("platform-dl");
  struct Case {
    const char* remote;
    uint64_t total;  // announced
    bool aviBefore;
    bool complete;
  };
  const unsigned char bytes[] = "0123456789";
  for (const Case& c : {Case{"/r/full.avi", 10, false, true}, Case{"/r/short.avi", 20, false, false},
                        Case{"/r/kept.avi", 10, true, true}}) {
    std::string tmp, avi;
    DownloadNames(folder, c.remote, &tmp, &avi);
    if (c.aviBefore) kavo::test::WriteFile(avi, "old");
    PlatformDownloadFile file;
    file.Start(c.remote, folder);
    EXPECT_FALSE(file.Append("/r/other.avi", bytes, 10, c.total)) << "bytes of another file";
    ASSERT_TRUE(file.Append(c.remote, bytes, 10, c.total));
    EXPECT_EQ(file.Finish(), c.complete) << c.remote;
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
  EXPECT_TRUE(std::filesystem::exists(folder + "stopped.tmp"));
  EXPECT_FALSE(std::filesystem::exists(folder + "stopped.avi"));
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) entries += e.is_regular_file();
  EXPECT_EQ(entries, 4u) << "nothing but the four names in the folder";
}

}  // namespace
