// Pure parts of the pull client: urls, parameter sets, timestamps, queues,
// FFmpeg's log routing.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavutil/log.h>
}

#include <cstring>
#include <mutex>
#include <thread>

#include "core/SecretMemory.h"
#include "sdk/pulvex/BurstPacer.h"
#include "sdk/pulvex/FfmpegLog.h"
#include "sdk/pulvex/FrameQueue.h"
#include "sdk/pulvex/PullUrl.h"
#include "sdk/pulvex/RetryPlan.h"
#include "sdk/pulvex/StreamClock.h"
#include "sdk/pulvex/StreamParams.h"
#include "sys/SysLog.h"

namespace kavo {
namespace {

TEST(PullUrl, TargetsByScheme) {
  struct Case {
    const char* url;
    const char* user;
    const char* pwd;
    long transport;
    bool ok;
    const char* expectUrl;
    const char* expectTransport;
    bool loginOnly;
  } cases[] = {
      {"rtsp://10.0.0.5:554/mpeg4", "", "", 1, true, "rtsp://10.0.0.5:554/mpeg4", "tcp", false},
      {"rtsp://10.0.0.5:554/mpeg4", "", "", 0, true, "rtsp://10.0.0.5:554/mpeg4", "udp", false},
      {"rtsp://10.0.0.5:554/h264cif", "admin", "12345", 1, true, "rtsp://admin:12345@10.0.0.5:554/h264cif", "tcp",
       false},
      // Credentials with url delimiters are percent-encoded.
      {"rtsp://h:554/x", "ad min", "p@ss:w/rd%", 0, true, "rtsp://ad%20min:p%40ss%3Aw%2Frd%25@h:554/x", "udp", false},
      // An url that carries its own user info keeps it.
      {"rtsp://u:p@h/x", "admin", "1", 1, true, "rtsp://u:p@h/x", "tcp", false},
      // vek speaks the device protocol (the device protocol forms have their own table).
      {"vek://h:8000/mpeg4-2", "a", "", 0, true, "", "tcp", false},
      {"rtsp://h/x\r\nonlylogin=true", "", "", 1, true, "rtsp://h/x", "tcp", true},
      {"http://h/x", "", "", 1, false, "", "", false},
      {"p2p://dev@svr/mpeg4#list", "", "", 1, true, "", "tcp", false},
      {"rtsp:///nohost", "", "", 1, false, "", "", false},
      {"not a url", "", "", 1, false, "", "", false},
  };
  for (const auto& c : cases) {
    PullTarget t;
    EXPECT_EQ(MakePullTarget(c.url, c.user, c.pwd, c.transport, t), c.ok) << c.url;
    if (!c.ok) continue;
    EXPECT_EQ(t.url, c.expectUrl) << c.url;
    EXPECT_EQ(t.transport, c.expectTransport) << c.url;
    EXPECT_EQ(t.loginOnly, c.loginOnly) << c.url;
  }
}

TEST(PullUrl, LoginOnlySuffixIsExact) {
  std::string url = "p2p://a@b/mpeg4#c\r\nonlylogin=true";
  EXPECT_TRUE(SplitLoginOnly(url));
  EXPECT_EQ(url, "p2p://a@b/mpeg4#c");
  std::string other = "rtsp://h/x\nonlylogin=true";
  EXPECT_FALSE(SplitLoginOnly(other));
  EXPECT_STREQ(kLoginOnlySuffix, "\r\nonlylogin=true");
}

std::vector<uint8_t> Bytes(std::initializer_list<int> v) { return std::vector<uint8_t>(v.begin(), v.end()); }

// The target keeps the password (and the url that carries it) for
// reconnecting, in memory that core dumps leave out; logs name the url
// without its user info.
TEST(PullUrl, CredentialsStayInSecretMemoryAndOutOfLogs) {
  PullTarget rtsp, vek;
  ASSERT_TRUE(MakePullTarget("rtsp://h:554/x", "admin", "pw", 1, rtsp));
  ASSERT_TRUE(MakePullTarget("vek://h:8000/mpeg4", "admin", "pw", 1, vek));
  EXPECT_TRUE(IsSecretMemory(rtsp.url.c_str()));
  EXPECT_TRUE(IsSecretMemory(vek.pwd.c_str()));
  const struct {
    const char* url;
    const char* logged;
  } cases[] = {
      {"rtsp://admin:pw@h:554/x", "rtsp://h:554/x"},
      {"rtsp://ad%20min:p%40ss%3Aw%2Frd%25@h/x?a@b", "rtsp://h/x?a@b"},
      {"rtsp://h:554/x@y", "rtsp://h:554/x@y"},
      {"rtsp://h", "rtsp://h"},
      {"not a url", "not a url"},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlWithoutUserInfo(c.url), c.logged) << c.url;
}

TEST(StreamParams, KeyFramesByFirstPictureNal) {
  struct Case {
    AVCodecID codec;
    std::vector<uint8_t> data;
    bool key;
  } cases[] = {
      {AV_CODEC_ID_H264, Bytes({0, 0, 0, 1, 0x67, 1, 2, 0, 0, 1, 0x68, 3, 0, 0, 1, 0x65, 0x88}), true},
      {AV_CODEC_ID_H264, Bytes({0, 0, 0, 1, 0x06, 5, 0, 0, 1, 0x41, 0x9a}), false},
      // an IDR after the first slice does not make it a key frame
      {AV_CODEC_ID_H264, Bytes({0, 0, 1, 0x41, 0x9a, 0, 0, 1, 0x65}), false},
      {AV_CODEC_ID_HEVC, Bytes({0, 0, 0, 1, 0x40, 1, 0, 0, 1, 0x42, 1, 0, 0, 1, 0x26, 1, 0xaf}), true},  // IDR_W_RADL
      {AV_CODEC_ID_HEVC, Bytes({0, 0, 0, 1, 0x02, 1, 0xd0}), false},                                     // TRAIL_R
      {AV_CODEC_ID_MPEG4, Bytes({0, 0, 1, 0xB6, 0x10}), true},
      {AV_CODEC_ID_MPEG4, Bytes({0, 0, 1, 0xB6, 0x50}), false},
      {AV_CODEC_ID_H264, Bytes({0, 0}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsKeyFrameData(c.codec, c.data.data(), c.data.size()), c.key);
}

TEST(StreamParams, ParameterSetsAndSequenceHeaders) {
  auto frame = Bytes({0, 0, 0, 1, 0x67, 0xAA, 0, 0, 0, 1, 0x68, 0xBB, 0, 0, 1, 0x06, 0xCC, 0, 0, 1, 0x65, 0xDD});
  std::string sets = ParameterSets(AV_CODEC_ID_H264, frame.data(), frame.size());
  EXPECT_EQ(sets, std::string("\0\0\0\1\x67\xAA\0\0\0\1\x68\xBB", 12));
  std::string seq = SequenceHeaders(AV_CODEC_ID_H264, frame.data(), frame.size());
  EXPECT_EQ(seq, std::string("\0\0\0\1\x67\xAA", 6));
  // Sets repeated in one access unit count once; a different one is kept.
  auto repeated = Bytes({0,    0, 0, 1, 0x67, 0xAA, 0,    0, 0, 1, 0x68, 0xBB, 0, 0, 0, 1,    0x67,
                         0xAA, 0, 0, 0, 1,    0x68, 0xBB, 0, 0, 1, 0x67, 0xAB, 0, 0, 1, 0x65, 0xDD});
  EXPECT_EQ(SequenceHeaders(AV_CODEC_ID_H264, repeated.data(), repeated.size()),
            std::string("\0\0\0\1\x67\xAA\0\0\0\1\x67\xAB", 12));
  EXPECT_EQ(ParameterSets(AV_CODEC_ID_H264, repeated.data(), repeated.size()),
            std::string("\0\0\0\1\x67\xAA\0\0\0\1\x68\xBB\0\0\0\1\x67\xAB", 18));
  auto slice = Bytes({0, 0, 1, 0x41, 0x11});
  EXPECT_TRUE(SequenceHeaders(AV_CODEC_ID_H264, slice.data(), slice.size()).empty());
}

TEST(StreamParams, AvccExtradataBecomesAnnexB) {
  // version 1, profile/compat/level, length size, 1 SPS of 3 bytes, 1 PPS of 2.
  auto avcc = Bytes({1, 0x42, 0, 0x1e, 0xff, 0xe1, 0, 3, 0x67, 0x42, 0x1e, 1, 0, 2, 0x68, 0xce});
  std::string annexB = ExtradataToAnnexB(AV_CODEC_ID_H264, avcc.data(), avcc.size());
  EXPECT_EQ(annexB, std::string("\0\0\0\1\x67\x42\x1e\0\0\0\1\x68\xce", 13));
  // Truncated records stop, never read past the end.
  auto cut = Bytes({1, 0x42, 0, 0x1e, 0xff, 0xe1, 0, 9, 0x67});
  EXPECT_TRUE(ExtradataToAnnexB(AV_CODEC_ID_H264, cut.data(), cut.size()).empty());
  // A record that claims more units than it holds is refused before the
  // filter would grow its output unit by unit (an hvcC with one VPS array
  // of 65535 units and nothing after the count).
  std::vector<uint8_t> forged(23, 0);
  forged[0] = 1;
  forged[22] = 1;
  forged.insert(forged.end(), {0x20, 0xFF, 0xFF});
  EXPECT_TRUE(ExtradataToAnnexB(AV_CODEC_ID_HEVC, forged.data(), forged.size()).empty());
}

TEST(StreamParams, CodecTextsRoundTrip) {
  for (const char* name : {"H264", "H265", "MPEG4", "MJPEG", "G711U", "G711A", "AAC"})
    EXPECT_STREQ(CodecText(CodecFromText(name)), name);
  EXPECT_EQ(CodecFromText("VP9"), AV_CODEC_ID_NONE);
  EXPECT_EQ(CodecFromText(nullptr), AV_CODEC_ID_NONE);
}

TEST(StreamParams, LongParameterSetsLeavePrivateDataEmpty) {
  AVCodecParameters par{};
  par.codec_id = AV_CODEC_ID_H264;
  par.width = 1920;
  par.height = 1080;
  _VIDEO_PARAM v;
  FillVideoParam(&par, 25, std::string(300, 'x'), v);
  EXPECT_EQ(v.nPrivLen, 0);
  EXPECT_STREQ(v.szCodec, "H264");
  EXPECT_EQ(v.nWidth, 1920);
  EXPECT_EQ(v.nFrameRate, 25);
  FillVideoParam(&par, 0, std::string(256, 'x'), v);
  EXPECT_EQ(v.nPrivLen, 256);
}

TEST(StreamParams, KeyFramesWithoutParameterSetsGetThemInFront) {
  const std::string sets("\0\0\0\1\x67\x42\x1e\0\0\0\1\x68\xce", 13);
  auto idr = Bytes({0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21});
  CParamSetInserter inserter;
  ASSERT_TRUE(inserter.Reset(AV_CODEC_ID_H264, sets));
  std::vector<uint8_t> out;
  ASSERT_TRUE(inserter.Apply(idr.data(), idr.size(), out));
  EXPECT_EQ(std::string(out.begin(), out.end()), sets + std::string(idr.begin(), idr.end()));
  // Every key frame gets them, not only the first.
  ASSERT_TRUE(inserter.Apply(idr.data(), idr.size(), out));
  EXPECT_EQ(out.size(), sets.size() + idr.size());
  // No sets known: nothing to insert.
  EXPECT_FALSE(inserter.Reset(AV_CODEC_ID_H264, ""));
  EXPECT_FALSE(inserter.Active());
  EXPECT_FALSE(inserter.Apply(idr.data(), idr.size(), out));
}

TEST(RetryPlan, AtOnceThenDoublingToTheCapAndAMinuteAfterARefusedLogin) {
  CRetryPlan plan(1000, 10000, 60000, 10000);
  std::vector<int> waits;
  for (int i = 0; i < 7; ++i) waits.push_back(plan.Next(false, 0));
  EXPECT_EQ(waits, (std::vector<int>{0, 1000, 2000, 4000, 8000, 10000, 10000}));
  EXPECT_EQ(plan.Next(false, 10000), 0) << "a stream that ran is tried again at once";
  EXPECT_EQ(plan.Next(false, 0), 1000);
  EXPECT_EQ(plan.Next(false, 50), 2000) << "one that fell at once goes on with the backoff";
  EXPECT_EQ(plan.Next(false, 9999), 4000);
  // A refused login is tried once more as any failure, then once a minute.
  EXPECT_EQ(plan.Next(true, 0), 8000);
  EXPECT_EQ(plan.Next(true, 0), 60000);
  EXPECT_EQ(plan.Next(true, 0), 60000);
  EXPECT_EQ(plan.Next(false, 0), 10000) << "another failure goes on with the backoff";
  EXPECT_EQ(plan.Next(true, 20000), 0) << "refused after the stream ran: once more at once";
}

TEST(StreamClock, MillisecondsFromStartAlwaysForwards) {
  CStreamClock clock;
  EXPECT_DOUBLE_EQ(clock.Map(90000.0), 0);
  EXPECT_DOUBLE_EQ(clock.Map(90040.0), 40);
  EXPECT_DOUBLE_EQ(clock.Map(90030.0), 41);  // small step back: a step forward
  EXPECT_DOUBLE_EQ(clock.Map(90040.0), 42);  // and so is a repeated time
  EXPECT_DOUBLE_EQ(clock.Map(90080.0), 80);
  EXPECT_DOUBLE_EQ(clock.Map(90120.0), 120);
  // A resynchronisation jump backwards is bridged by one frame interval.
  EXPECT_DOUBLE_EQ(clock.Map(1000.0), 160);
  EXPECT_DOUBLE_EQ(clock.Map(1040.0), 200);
  // and so is a jump far ahead
  EXPECT_DOUBLE_EQ(clock.Map(500000.0), 240);
  // A reconnect continues after the last timestamp.
  clock.Restart();
  EXPECT_DOUBLE_EQ(clock.Map(7.0), 280);
  EXPECT_DOUBLE_EQ(clock.Map(47.0), 320);
}

FramePtr MakeFrame(int flag, size_t size = 10) {
  auto f = std::make_shared<PulledFrame>();
  f->data.assign(size, 0);
  f->info.nFlag = flag;
  return f;
}

TEST(FrameQueue, OverflowDropsUntilNextKeyFrame) {
  CFrameQueue q(3, 1 << 20);
  q.Push(MakeFrame(1), true);
  q.Push(MakeFrame(0), true);
  q.Push(MakeFrame(0), true);
  q.Push(MakeFrame(0), true);  // overflow: all dropped, wait for a key frame
  EXPECT_EQ(q.Size(), 0u);
  q.Push(MakeFrame(0), true);
  EXPECT_EQ(q.Size(), 0u);
  q.Push(MakeFrame(1), true);
  q.Push(MakeFrame(0), true);
  ASSERT_EQ(q.Size(), 2u);
  EXPECT_EQ(q.Pop(0)->info.nFlag, 1);
  EXPECT_EQ(q.Dropped(), 5u);
}

TEST(FrameQueue, AudioDropsOldestAndByteLimitHolds) {
  CFrameQueue q(100, 25);
  for (int i = 0; i < 5; ++i) q.Push(MakeFrame(0, 10), false);
  EXPECT_EQ(q.Size(), 2u);
  EXPECT_EQ(q.Pop(0)->data.size(), 10u);
}

TEST(FrameQueue, AbortWakesAWaitingReader) {
  CFrameQueue q(3, 100);
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    q.Abort();
  });
  EXPECT_EQ(q.Pop(5000), nullptr);
  t.join();
}

TEST(FfmpegLog, CredentialsNeverReachTheLog) {
  std::mutex m;
  std::vector<std::string> lines;
  SetLogSink([&](int, const std::string& line) {
    std::lock_guard<std::mutex> lock(m);
    lines.push_back(line);
  });
  InstallFfmpegLog();
  av_log(nullptr, AV_LOG_ERROR, "Opening rtsp://admin:s3cret@10.1.1.1:554/x failed\n");
  av_log(nullptr, AV_LOG_DEBUG, "debug rtsp://admin:s3cret@h/x\n");
  SetLogSink(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find("s3cret"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("rtsp://***@10.1.1.1:554/x failed"), std::string::npos) << lines[0];
}

TEST(FfmpegLog, LevelMapping) {
  EXPECT_EQ(FfmpegLogLevel(AV_LOG_FATAL), 3);
  EXPECT_EQ(FfmpegLogLevel(AV_LOG_ERROR), 3);
  EXPECT_EQ(FfmpegLogLevel(AV_LOG_WARNING), 5);
  EXPECT_EQ(FfmpegLogLevel(AV_LOG_INFO), 0);
}

// How many of 300 pictures the stream's thread pauses after, for pictures
// that take `plain` wake-ups to read without a pause before them and
// `paused` after one, with a sound packet of `sound` wake-ups between.
struct PacerCase {
  const char* name;
  long plain, paused, sound;
  int pauses;  // of 300
};

TEST(BurstPacer, PausesOnlyWhereThePictureComesInSeveralRuns) {
  const PacerCase cases[] = {
      {"one run each (small pictures, a quick sender)", 1, 1, 0, 0},
      {"a backlog: every packet already waiting", 0, 0, 0, 0},
      {"packets one by one, gathered by the pause", 5, 1, 0, 297},
      {"two runs each", 2, 1, 0, 297},
      {"sound between pictures counts with them", 1, 0, 1, 297},
  };
  for (const PacerCase& c : cases) {
    CBurstPacer pacer;
    bool pausedBefore = false;
    int pauses = 0;
    for (int i = 0; i < 300; ++i) {
      EXPECT_FALSE(pacer.AfterRead(c.sound, false)) << c.name;
      pausedBefore = pacer.AfterRead(pausedBefore ? c.paused : c.plain, true);
      pauses += pausedBefore;
    }
    EXPECT_EQ(pauses, c.pauses) << c.name;
  }
}

}  // namespace
}  // namespace kavo
