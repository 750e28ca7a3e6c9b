// The pull client against a real RTSP server on loopback.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "MediaTestSupport.h"
#include "sdk/pulvex/CPulvexCtrl.h"
#include "sdk/pulvex/StreamParams.h"
#include "sys/SysLog.h"

namespace kavo::test {
namespace {

class PulvexRtspTest : public RtspServerTest {
 protected:
  void SetUp() override {
    RtspServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ctrl = std::make_unique<CPulvexCtrl>(PullTestTiming());
    ctrl->Advise(&sink);
  }
  void TearDown() override {
    if (ctrl) {
      ctrl->Unadvise(&sink);
      ctrl->Close();
    }
    RtspServerTest::TearDown();
  }

  // Opens a stream with a reader and reads until enough frames came.
  long OpenAndRead(const std::string& path, long transport, size_t videoFrames, size_t audioFrames,
                   const char* user = "", const char* pwd = "") {
    long id = ctrl->AddStream(server.Url(path).c_str(), user, pwd, transport);
    EXPECT_GT(id, 0);
    EXPECT_EQ(ctrl->RegisterReader(id, id), 0);
    WaitUntil([&] {
      frames.Poll(*ctrl, id);
      return frames.video.size() >= videoFrames && frames.audio.size() >= audioFrames;
    });
    return id;
  }

  RecordingSink sink;
  std::unique_ptr<CPulvexCtrl> ctrl;
  ReadFrames frames;
};

void ExpectNonDecreasing(const std::vector<_FRAME_INFO>& infos, const char* what) {
  for (size_t i = 1; i < infos.size(); ++i)
    ASSERT_GE(infos[i].dTimestamp, infos[i - 1].dTimestamp) << what << " frame " << i;
}

struct PullCase {
  const char* path;
  long transport;  // 0 UDP, 1 TCP
  const char* videoCodec;
  bool audio;
};

void PrintTo(const PullCase& c, std::ostream* os) { *os << c.path << (c.transport ? "/tcp" : "/udp"); }

class PulvexPullTest : public PulvexRtspTest, public ::testing::WithParamInterface<PullCase> {};

TEST_P(PulvexPullTest, DeliversParametersAndFrames) {
  const PullCase& c = GetParam();
  long id = OpenAndRead(c.path, c.transport, 30, c.audio ? 20 : 0);
  ASSERT_GE(frames.video.size(), 30u) << "codes seen: " << ::testing::PrintToString(sink.Codes(id));
  EXPECT_TRUE(sink.HasStatus(id, kStatusConnecting));
  EXPECT_TRUE(sink.HasStatus(id, kStatusOnline));

  ASSERT_FALSE(sink.media.empty());
  const _MEDIA_PARAM& p = sink.media.front();
  EXPECT_EQ(sink.mediaTypes.front(), 0x11);
  EXPECT_STREQ(p.szName, "BrenloH264");
  EXPECT_EQ(p.bHaveVideo, 1);
  EXPECT_STREQ(p.video.szCodec, c.videoCodec);
  EXPECT_EQ(p.video.nWidth, 320);
  EXPECT_EQ(p.video.nHeight, 240);
  EXPECT_EQ(p.video.nFrameRate, 25);
  ASSERT_GT(p.video.nPrivLen, 4);
  EXPECT_EQ(memcmp(p.video.priv, "\0\0\0\1", 4), 0) << "parameter sets in Annex-B form";
  if (c.audio) {
    EXPECT_EQ(p.bHaveAudio, 1);
    EXPECT_STREQ(p.audio.szCodec, "G711U");
    EXPECT_EQ(p.audio.nSampleRate, 8000);
    EXPECT_EQ(p.audio.nChannels, 1);
    EXPECT_EQ(p.audio.nBitsPerSample, 16);
    EXPECT_EQ(p.audio.nCodedBits, 8);
    EXPECT_GE(frames.audio.size(), 20u);
    ExpectNonDecreasing(frames.audio, "audio");
  } else {
    EXPECT_EQ(p.bHaveAudio, 0);
    EXPECT_EQ(p.audio.nSampleRate, 0);
  }

  // Video starts on a key frame that carries its parameter sets in-band;
  // key frames recur once a second at 25 fps.
  EXPECT_EQ(frames.video.front().nFlag, 1);
  int keys = 0;
  for (const auto& f : frames.video) keys += f.nFlag == 1;
  EXPECT_GE(keys, 1);
  EXPECT_LT(keys, static_cast<int>(frames.video.size()));
  ExpectNonDecreasing(frames.video, "video");
  double span = frames.video.back().dTimestamp - frames.video.front().dTimestamp;
  double expected = (frames.video.size() - 1) * 40.0;
  EXPECT_NEAR(span, expected, expected * 0.25) << "timestamps in milliseconds at 25 fps";
  for (const auto& d : frames.videoData) ASSERT_TRUE(d.size() > 4 && d[0] == 0 && d[1] == 0);

  EXPECT_EQ(ctrl->DeleteStream(id), 0);
  EXPECT_EQ(ctrl->DeleteStream(id), -1);
}

INSTANTIATE_TEST_SUITE_P(Streams, PulvexPullTest,
                         ::testing::Values(PullCase{"h264", 1, "H264", false}, PullCase{"h264", 0, "H264", false},
                                           PullCase{"h265", 1, "H265", false}, PullCase{"h264a", 1, "H264", true},
                                           PullCase{"h265a", 0, "H265", true},
                                           // Streams as many cameras send them: parameter sets
                                           // only in the SDP, a server that speaks UDP only,
                                           // B-frames.
                                           PullCase{"sdponly", 1, "H264", false}, PullCase{"udponly", 0, "H264", false},
                                           PullCase{"bframes", 1, "H264", false}),
                         [](const auto& info) {
                           return std::string(info.param.path) + (info.param.transport ? "_tcp" : "_udp");
                         });

class PulvexLoginTest : public PulvexRtspTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PulvexLoginTest, PasswordWithUrlDelimitersLogsIn) {
  LogCapture capture;
  long id = OpenAndRead(GetParam(), 1, 5, 0, CRtspTestServer::User(), CRtspTestServer::Password());
  EXPECT_GE(frames.video.size(), 5u) << ::testing::PrintToString(sink.Codes(id));
  EXPECT_TRUE(sink.HasStatus(id, kStatusOnline));
  ctrl->DeleteStream(id);
  std::string log = capture.Text();
  EXPECT_EQ(log.find("p@ss"), std::string::npos) << log;
  EXPECT_EQ(log.find("p%40ss"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Schemes, PulvexLoginTest, ::testing::Values("auth/h264", "basic/h264"), [](const auto& info) {
  return std::string(info.param).substr(0, std::string(info.param).find('/'));
});

TEST_F(PulvexRtspTest, WrongPasswordReportsAuthFailureAndBacksOff) {
  LogCapture capture;
  long id = ctrl->AddStream(server.Url("auth/h264").c_str(), CRtspTestServer::User(), "wr0ngpass", 1);
  ASSERT_GT(id, 0);
  ctrl->RegisterReader(id, id);
  auto refusals = [&] {
    std::vector<long> codes = sink.Codes(id);
    return std::count(codes.begin(), codes.end(), long(kStatusAuthFailed));
  };
  ASSERT_TRUE(WaitUntil([&] { return refusals() >= 2; }));
  // Other failures retry within 300 ms here; a login refused twice waits a
  // minute, so the camera never locks the account.
  WaitUntil([] { return false; }, 1500);
  std::vector<long> codes = sink.Codes(id);
  EXPECT_EQ(codes, (std::vector<long>{kStatusConnecting, kStatusAuthFailed, kStatusReconnecting, kStatusAuthFailed}))
      << "the state stays: wrong password";
  EXPECT_FALSE(sink.HasStatus(id, kStatusOnline));
  EXPECT_TRUE(sink.media.empty());
  EXPECT_FALSE(frames.Poll(*ctrl, id));
  ctrl->DeleteStream(id);
  std::string log = capture.Text();
  EXPECT_EQ(log.find("wr0ngpass"), std::string::npos) << log;
}

TEST_F(PulvexRtspTest, StreamWithoutReaderRaisesDataEvents) {
  long id = ctrl->AddStream(server.Url("h264a").c_str(), "", "", 1);
  ASSERT_TRUE(WaitUntil([&] { return sink.videoEvents.size() >= 10 && sink.audioEvents >= 5; }));
  EXPECT_EQ(sink.videoEvents.front().nFlag, 1);
  // Once a reader registers, frames go to it instead of the events.
  ctrl->RegisterReader(id, id);
  size_t events = sink.videoEvents.size();
  WaitUntil([&] {
    frames.Poll(*ctrl, id);
    return frames.video.size() >= 10;
  });
  EXPECT_GE(frames.video.size(), 10u);
  EXPECT_LE(sink.videoEvents.size(), events + 3);  // at most those already queued
}

TEST_F(PulvexRtspTest, LateReaderStartsWithTheWholeCurrentGop) {
  long id = ctrl->AddStream(server.Url("h264").c_str(), "", "", 1);
  // The first frames go out as events (no reader yet), as they do while a
  // new session creates its player; the reader then registers mid-GOP.
  ASSERT_TRUE(WaitUntil([&] { return sink.videoEvents.size() >= 5 && sink.videoEvents.back().nFlag == 0; }));
  ctrl->RegisterReader(id, id);
  double lastKey = -1;
  for (const auto& e : sink.videoEvents)
    if (e.nFlag == 1) lastKey = e.dTimestamp;
  ASSERT_GE(lastKey, 0);
  WaitUntil([&] {
    frames.Poll(*ctrl, id);
    return frames.video.size() >= 30;
  });
  ASSERT_GE(frames.video.size(), 30u);
  EXPECT_EQ(frames.video.front().nFlag, 1);
  EXPECT_EQ(frames.video.front().dTimestamp, lastKey) << "the reader starts where the GOP began";
  for (size_t i = 1; i < frames.video.size(); ++i)
    ASSERT_LT(frames.video[i].dTimestamp - frames.video[i - 1].dTimestamp, 80) << "no frame left out, " << i;
}

std::set<long> ThreadIds() {
  std::set<long> ids;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
    ids.insert(std::stol(e.path().filename()));
  return ids;
}

// How often a thread of this process has slept and been woken.
long WakeUps(long tid) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(line.find(':') + 1));
  return -1;
}

// A full-HD picture is a run of packets; the thread that pulls a stream
// which it has caught up with takes each picture's run in a wake-up or two,
// not a wake-up for each packet that found the socket empty (about 5 a
// picture from this server on an idle machine).
TEST_F(PulvexRtspTest, ACaughtUpFullHdStreamWakesItsThreadAboutOncePerPicture) {
  const std::set<long> before = ThreadIds();
  long id = ctrl->AddStream(server.Url("hd").c_str(), "", "", 1);
  ASSERT_EQ(ctrl->RegisterReader(id, id), 0);
  ASSERT_TRUE(WaitUntil(
      [&] {
        frames.Poll(*ctrl, id);
        return frames.video.size() >= 25;
      },
      20000));
  // The stream's own thread is the new one that sleeps most.
  std::map<long, long> wakes;
  for (long tid : ThreadIds())
    if (!before.count(tid)) wakes[tid] = WakeUps(tid);
  ASSERT_FALSE(wakes.empty());
  const size_t pictures0 = frames.video.size();
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 4000) {
    if (!frames.Poll(*ctrl, id)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double seconds = clock.elapsed() / 1000.0;
  const double pictures = double(frames.video.size() - pictures0);
  long most = 0;
  for (const auto& [tid, start] : wakes) most = std::max(most, WakeUps(tid) - start);
  // A server starved of CPU sends its pictures late and torn apart; what it
  // sends then says nothing about the reader.
  if (pictures / seconds < 20.0) GTEST_SKIP() << "the test server sent " << pictures / seconds << " pictures a second";
  EXPECT_LT(most / pictures, 3.5) << most << " wake-ups for " << pictures << " pictures";
}

TEST_F(PulvexRtspTest, BFramesComeInDecodeOrderWithTheirPresentationOffset) {
  long id = OpenAndRead("bframes", 1, 60, 0);
  ASSERT_GE(frames.video.size(), 60u) << ::testing::PrintToString(sink.Codes(id));
  EXPECT_STREQ(sink.media.front().video.szCodec, "H264");
  int delayed = 0;
  // The demuxer can only guess the decode times of the first few frames;
  // from the second GOP on they are exact.
  for (size_t i = 30; i < frames.video.size(); ++i) {
    double step = frames.video[i].dTimestamp - frames.video[i - 1].dTimestamp;
    // Decode times step by one frame each; held or shared times would make
    // the player show one picture for three.
    ASSERT_GT(step, 20) << "frame " << i;
    ASSERT_LT(step, 60) << "frame " << i;
    delayed += frames.video[i].nPtsOffset > 0;
  }
  EXPECT_GT(delayed, 10) << "references are shown after the B-frames decoded behind them";
}

struct SdpCase {
  const char* path;
  bool fitsBlock;  // the parameter sets fit the 256-byte private data
};

class PulvexSdpTest : public PulvexRtspTest, public ::testing::WithParamInterface<SdpCase> {};

TEST_P(PulvexSdpTest, ParameterSetsOnlyInTheSdpGoInBandOnKeyFrames) {
  long id = OpenAndRead(GetParam().path, 1, 60, 0);
  ASSERT_GE(frames.video.size(), 60u) << ::testing::PrintToString(sink.Codes(id));
  const _VIDEO_PARAM& v = sink.media.front().video;
  EXPECT_EQ(v.nPrivLen > 0, GetParam().fitsBlock) << v.nPrivLen;
  int keys = 0;
  for (size_t i = 0; i < frames.video.size(); ++i) {
    if (frames.video[i].nFlag != 1) continue;
    ++keys;
    const auto& d = frames.videoData[i];
    std::string sets = ParameterSets(AV_CODEC_ID_H264, d.data(), d.size());
    EXPECT_FALSE(SequenceHeaders(AV_CODEC_ID_H264, d.data(), d.size()).empty()) << "key frame " << i;
    EXPECT_GT(sets.size(), GetParam().fitsBlock ? 8u : 256u) << "SPS and PPS, key frame " << i;
  }
  EXPECT_GE(keys, 2);
  EXPECT_EQ(sink.media.size(), 1u) << "sets put in-band are no change of parameters";
}

INSTANTIATE_TEST_SUITE_P(Sdp, PulvexSdpTest, ::testing::Values(SdpCase{"sdponly", true}, SdpCase{"sdplong", false}),
                         [](const auto& info) { return std::string(info.param.path); });

TEST_F(PulvexRtspTest, CameraRefusingTcpIsPulledOverUdp) {
  LogCapture capture;
  long id = OpenAndRead("udponly", 1, 20, 0);
  EXPECT_GE(frames.video.size(), 20u) << ::testing::PrintToString(sink.Codes(id));
  EXPECT_FALSE(sink.HasStatus(id, kStatusOffline)) << "the fallback is no failure the operator sees";
  EXPECT_NE(capture.Text().find("falls back to UDP"), std::string::npos) << capture.Text();
}

// How often the log holds a text.
size_t Count(const std::string& log, const std::string& text) {
  size_t n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

TEST_F(PulvexRtspTest, ACameraThatAnswersTcpWith400IsPulledOverUdp) {
  CRtspTestServer refusing;
  refusing.SetServerOptions({"--refuse-tcp", "400"});
  std::string why;
  ASSERT_TRUE(refusing.Start(&why)) << why;
  LogCapture capture;
  long id = ctrl->AddStream(refusing.Url("h264").c_str(), "", "", 1);
  ctrl->RegisterReader(id, id);
  EXPECT_TRUE(WaitUntil([&] {
    frames.Poll(*ctrl, id);
    return frames.video.size() >= 20;
  })) << ::testing::PrintToString(sink.Codes(id));
  EXPECT_FALSE(sink.HasStatus(id, kStatusOffline)) << "the fallback is no failure the operator sees";
  EXPECT_EQ(Count(capture.Text(), "falls back to UDP"), 1u) << capture.Text();
}

TEST_F(PulvexRtspTest, ASubStreamTheServerDoesNotKnowGivesWayToTheMainStream) {
  LogCapture capture;
  const std::string url = server.Url("mpeg4cif-none") + "\r\nfallback=" + server.Url("mpeg4");
  long id = ctrl->AddStream(url.c_str(), "", "", 1);
  ctrl->RegisterReader(id, id);
  EXPECT_TRUE(WaitUntil([&] {
    frames.Poll(*ctrl, id);
    return frames.video.size() >= 10;
  })) << ::testing::PrintToString(sink.Codes(id));
  EXPECT_FALSE(sink.HasStatus(id, kStatusOffline));
  EXPECT_EQ(Count(capture.Text(), "does not know"), 1u) << capture.Text();
  EXPECT_EQ(capture.Text().find(url), std::string::npos);
}

// Each failure is reported with its reason just before the offline report,
// at every attempt, and written in the log once.
TEST_F(PulvexRtspTest, EachFailureHasItsReasonAndIsLoggedOnce) {
  CRtspTestServer refusing;
  refusing.SetServerOptions({"--refuse-setup", "461"});
  std::string why;
  ASSERT_TRUE(refusing.Start(&why)) << why;
  struct Case {
    std::string url;
    long transport;
    long reason;
    std::string logged;  // said once however often it is tried
  };
  const Case cases[] = {
      {server.Url("nosuch"), 1, kStatusNotFound, "404 Not Found"},
      {server.Url("mpeg4cif-none") + "\r\nfallback=" + server.Url("nosuch"), 1, kStatusNotFound, "404 Not Found"},
      {"rtsp://127.0.0.1:1/mpeg4", 1, kStatusConnectionRefused, "Connection refused"},
      {refusing.Url("h264"), 0, kStatusTransportRefused, "Protocol not supported"},
  };
  for (const Case& c : cases) {
    LogCapture capture;
    long id = ctrl->AddStream(c.url.c_str(), "", "", c.transport);
    auto attempts = [&] {
      std::vector<long> codes = sink.Codes(id);
      return std::count(codes.begin(), codes.end(), long(kStatusOffline));
    };
    EXPECT_TRUE(WaitUntil([&] { return attempts() >= 3; }, 20000)) << c.url;
    const std::vector<long> codes = sink.Codes(id);
    for (size_t i = 0; i < codes.size(); ++i)
      if (codes[i] == kStatusOffline) EXPECT_TRUE(i > 0 && codes[i - 1] == c.reason) << c.url << " " << i;
    ctrl->DeleteStream(id);
    EXPECT_EQ(Count(capture.Text(), c.logged + ", retry"), 1u) << c.url << "\n" << capture.Text();
    EXPECT_LE(Count(capture.Text(), "FFmpeg:"), 2u) << c.url << "\n" << capture.Text();
  }
}

TEST_F(PulvexRtspTest, ServerKilledMidStreamReportsClosedAndStopsCleanly) {
  long id = OpenAndRead("h264", 1, 10, 0);
  ASSERT_GE(frames.video.size(), 10u);
  server.Kill();
  ASSERT_TRUE(WaitUntil([&] {
    frames.Poll(*ctrl, id);
    return sink.HasStatus(id, kStatusClosedByPeer);
  }));
  // It keeps trying in the background; deleting must not wait for that.
  ASSERT_TRUE(WaitUntil([&] { return sink.HasStatus(id, kStatusReconnecting); }));
  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(ctrl->DeleteStream(id), 0);
  ctrl->Close();
  EXPECT_LT(timer.elapsed(), 5000);
  size_t seen = sink.statuses.size();
  WaitUntil([] { return false; }, 300);
  EXPECT_EQ(sink.statuses.size(), seen) << "no events after DeleteStream";
}

TEST_F(PulvexRtspTest, UdpStreamThatStopsIsDetectedAsStalled) {
  long id = OpenAndRead("h264", 0, 10, 0);
  ASSERT_GE(frames.video.size(), 10u);
  server.Kill();  // over UDP nothing tells the client: only silence
  ASSERT_TRUE(WaitUntil([&] {
    frames.Poll(*ctrl, id);
    return sink.HasStatus(id, kStatusClosedByPeer);
  }));
}

TEST_F(PulvexRtspTest, CameraRebootRecoversWithContinuingTimestamps) {
  long id = OpenAndRead("h264", 1, 10, 0);
  ASSERT_GE(frames.video.size(), 10u);
  int port = server.Port();
  server.Kill();
  ASSERT_TRUE(WaitUntil([&] {
    frames.Poll(*ctrl, id);
    return sink.HasStatus(id, kStatusClosedByPeer);
  }));
  while (WaitUntil([&] { return frames.Poll(*ctrl, id); }, 200)) {
  }  // what was queued before the loss
  std::string error;
  ASSERT_TRUE(server.StartAgain(port, &error)) << error;
  size_t before = frames.video.size();
  size_t mediaBefore = sink.media.size();
  ASSERT_TRUE(WaitUntil(
      [&] {
        frames.Poll(*ctrl, id);
        return frames.video.size() >= before + 10;
      },
      30000))
      << ::testing::PrintToString(sink.Codes(id));
  std::vector<long> codes = sink.Codes(id);
  EXPECT_EQ(codes.back(), kStatusOnline);
  EXPECT_GT(sink.media.size(), mediaBefore) << "parameters are sent again after a reconnect";
  EXPECT_EQ(frames.video[before].nFlag, 1) << "resumes on a key frame";
  ExpectNonDecreasing(frames.video, "video across the reconnect");
}

TEST_F(PulvexRtspTest, UnreachablePortReportsOffline) {
  server.Stop();
  long id = ctrl->AddStream(server.Url("h264").c_str(), "", "", 1);
  ASSERT_GT(id, 0);
  ASSERT_TRUE(WaitUntil([&] { return sink.HasStatus(id, kStatusOffline); }));
  EXPECT_EQ(ctrl->AddStream("ftp://127.0.0.1/x", "", "", 1), 0);
}

TEST_F(PulvexRtspTest, UnknownPathReportsOffline) {
  long id = ctrl->AddStream(server.Url("nosuch").c_str(), "", "", 1);
  ASSERT_TRUE(WaitUntil([&] { return sink.HasStatus(id, kStatusOffline); }));
  EXPECT_FALSE(sink.HasStatus(id, kStatusOnline));
}

TEST_F(PulvexRtspTest, LoginOnlyHoldsTheLoginWithoutMedia) {
  std::string url = server.Url("h264") + kLoginOnlySuffix;
  long id = ctrl->AddStream(url.c_str(), "", "", 1);
  ctrl->RegisterReader(id, id);
  ASSERT_TRUE(WaitUntil([&] { return sink.HasStatus(id, kStatusOnline); }));
  WaitUntil([&] { return frames.Poll(*ctrl, id); }, 500);
  EXPECT_TRUE(frames.video.empty());
  EXPECT_TRUE(sink.media.empty());
}

TEST_F(PulvexRtspTest, ManyStreamsStopTogetherWithoutDeadlock) {
  std::vector<long> ids;
  for (int i = 0; i < 8; ++i)
    ids.push_back(ctrl->AddStream(server.Url(i % 2 ? "h264a" : "h265").c_str(), "", "", i % 2));
  for (long id : ids) ctrl->RegisterReader(id, id);
  ASSERT_TRUE(WaitUntil([&] {
    for (long id : ids)
      if (!sink.HasStatus(id, kStatusOnline)) return false;
    return true;
  }));
  // A reader thread blocked in a read while the stream goes away.
  std::atomic<bool> done{false};
  std::thread reader([&] {
    std::vector<BYTE> buf(kFrameBufferSize);
    while (!done) {
      long len = kFrameBufferSize, infoLen = kFrameInfoSize;
      _FRAME_INFO info;
      ctrl->ReadVideoFrame(ids[0], ids[0], buf.data(), &len, reinterpret_cast<BYTE*>(&info), &infoLen);
    }
  });
  for (long id : ids) ctrl->DeleteStream(id);
  ctrl->Close();
  done = true;
  reader.join();
}

}  // namespace
}  // namespace kavo::test
