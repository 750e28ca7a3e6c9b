// Recordings of real streams from the test RTSP server, through stream
// sessions on the real pull client, recorder and MP4 writer, read back by
// ffprobe: a server that dies and comes back splits the files at the
// outage with names that match their times, MP4 files split at key frames
// lose no frame, an alarm recording holds its pre-alarm seconds, a B-frame
// camera's MP4 keeps display order and a camera's AAC sound decodes in AVI.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <regex>

#include "live/CRtspEvents.h"
#include "sdk/avi/CReadAviFile.h"
#include "sdk/corda/CCordaCtrl.h"
#include "sdk/pulvex/CPulvexCtrl.h"
#include "sdk/quadro/CMP4Writer.h"
#include "tests/live/LiveTestSupport.h"
#include "tests/recording-files/MediaSamples.h"
#include "tests/support/TestSupport.h"

using namespace kavo::test;
namespace fs = std::filesystem;

namespace {

// Stream time that a loaded machine lost before the recorders saw it (the
// test server's encoder or the pull client dropping frames): the sum of the
// steps between consecutive video stamps beyond one 25 fps frame, outages
// of more than 2 s aside (they end files). Files may be that much longer
// than their frames at 25 fps.
struct StreamLoss {
  double last = -1;
  double lostMs = 0;
  void Note(double ms) {
    const double step = ms - last;
    if (last >= 0 && step > 60 && step <= 2000) lostMs += step - 40;
    last = ms;
  }
};

// The real recorder, noting the stream loss of the frames it is given.
class LossNotingCorda : public CCordaCtrl {
 public:
  long InputVideoData(long id, const unsigned char* data, long len, const _FRAME_INFO* info, long infoLen) override {
    if (info) m_stamps.Note(info->dTimestamp);
    return CCordaCtrl::InputVideoData(id, data, len, info, infoLen);
  }
  double LostMs() const { return m_stamps.lostMs; }

 private:
  StreamLoss m_stamps;
};

// The real MP4 writer, counting the video frames handed to it from the
// first key frame of the recording on: what the files must hold.
class CountingMp4 : public IMP4Writer {
 public:
  explicit CountingMp4(std::atomic<long>* frames) : m_frames(frames) {}
  long OpenWrite(const char* path, const _VIDEO_PARAM* v, const _AUDIO_PARAM* a) override {
    return m_real.OpenWrite(path, v, a);
  }
  long WriteOneFrame(int video, const unsigned char* data, long len, int64_t ts, long flag, int ptsOffsetMs) override {
    if (video == 1 && (flag & 1)) m_started = true;
    if (video == 1 && m_started) ++*m_frames;
    if (video == 1) m_stamps.Note(double(ts));
    return m_real.WriteOneFrame(video, data, len, ts, flag, ptsOffsetMs);
  }
  long CloseFile() override { return m_real.CloseFile(); }
  long OpenRead(const char* path, _VIDEO_PARAM* v, _AUDIO_PARAM* a) override { return m_real.OpenRead(path, v, a); }
  long GetAllTime(int* seconds) override { return m_real.GetAllTime(seconds); }
  void WaitWritten() { m_real.WaitWritten(); }
  double LostMs() const { return m_stamps.lostMs; }

 private:
  StreamLoss m_stamps;
  CMP4Writer m_real;
  std::atomic<long>* m_frames;
  bool m_started = false;
};

std::atomic<long> g_mp4Frames{0};

// Seconds of the day in an "HHMMSS…" file name.
int NameSeconds(const std::string& name) {
  return std::stoi(name.substr(0, 2)) * 3600 + std::stoi(name.substr(2, 2)) * 60 + std::stoi(name.substr(4, 2));
}

int SecondsOfDay(time_t t) {
  struct tm tm {};
  localtime_r(&t, &tm);
  return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

// b - a in seconds of the day, across midnight.
int DaySpan(int a, int b) { return ((b - a) % 86400 + 86400) % 86400; }

std::vector<std::string> Files(const std::string& dir, const std::string& ext) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ext) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

struct Probed {
  int frames = 0;
  double seconds = 0;       // the file's
  double videoSeconds = 0;  // the video stream's own
};

Probed ProbeFile(const std::string& path) {
  auto p = rectest::Probe(path);
  EXPECT_EQ(p.count("error"), 0u) << path << ": " << p["error"];
  Probed r;
  if (p.count("nb_read_frames")) r.frames = std::atoi(p["nb_read_frames"].c_str());
  if (p.count("duration")) r.seconds = std::atof(p["duration"].c_str());
  const std::string video = rectest::Run(
      "ffprobe -v error -select_streams v:0 -show_entries stream=duration "
      "-of csv=p=0 '" +
      path + "' 2>&1");
  r.videoSeconds = std::atof(video.c_str());
  return r;
}

// Stopped recordings finish their files in the background: wait for a session's.
void WaitWritten(CRtspEvents* s) {
  if (auto* w = dynamic_cast<CountingMp4*>(s->m_pMP4Writer)) w->WaitWritten();
  if (auto* c = dynamic_cast<CCordaCtrl*>(s->m_pCordaCtrl)) c->WaitWritten();
}

void Pause(int ms) {
  WaitUntil([] { return false; }, ms);
}

class RecordingStreamTest : public RtspServerTest {
 protected:
  void SetUp() override {
    RtspServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    g_mp4Frames = 0;
    CRtspEvents::Components c;
    c.mp4 = [] { return static_cast<IMP4Writer*>(new CountingMp4(&g_mp4Frames)); };
    c.recorder = [] { return static_cast<ICordaCtrl*>(new LossNotingCorda); };
    CRtspEvents::SetComponents(c);
    pulvex = std::make_unique<kavo::CPulvexCtrl>(FastTiming());
  }
  void TearDown() override {
    for (auto& s : sessions) {
      s->StopRecord();
      s->StopManualRecord();
      pulvex->Unadvise(s.get());
    }
    sessions.clear();
    if (pulvex) pulvex->Close();
    pulvex.reset();
    CRtspEvents::SetComponents({});
  }
  // A session reading the given mount, with its reader thread running.
  CRtspEvents* Open(const char* mount) {
    sessions.push_back(std::make_unique<CRtspEvents>(nullptr, pulvex.get()));
    CRtspEvents* s = sessions.back().get();
    pulvex->Advise(s);
    const long id = pulvex->AddStream(server.Url(mount).c_str(), "", "", 1);
    EXPECT_GT(id, 0);
    s->SetStreamInfo(id, 0, 0, 1);
    EXPECT_TRUE(WaitUntil([&] { return s->ReaderRunning() && s->m_bDataRecv; }, 20000)) << mount;
    return s;
  }

  TestHost host;
  std::unique_ptr<kavo::CPulvexCtrl> pulvex;
  std::vector<std::unique_ptr<CRtspEvents>> sessions;
};

}  // namespace

// A server killed mid-recording and started again 3 s later: each format
// gets a file before and a file after the outage, each as long as its
// frames at 25 fps, each named by the time of its first frame.
TEST_F(RecordingStreamTest, AnOutageEndsTheFileAndTheNextOneIsNamedByItsOwnTime) {
  CRtspEvents* avi = Open("h264a");
  CRtspEvents* mp4 = Open("h264a");
  const std::string aviDir = MakeTempDir("avi") + "/", mp4Dir = MakeTempDir("mp4") + "/";
  const time_t started = std::time(nullptr);
  avi->SetRecAudio(1);  // the scheduler arms the recorder first
  ASSERT_GT(avi->StartRecord(avi->m_lStreamId, 3600, 600, aviDir.c_str(), 0, 0), 0);
  ASSERT_GT(mp4->StartRecord(mp4->m_lStreamId, 3600, 600, mp4Dir.c_str(), 1, 0), 0);
  Pause(4000);
  const int port = server.Port();
  server.Kill();
  const time_t killed = std::time(nullptr);
  Pause(3000);
  std::string error;
  ASSERT_TRUE(server.StartAgain(port, &error)) << error;
  const time_t restarted = std::time(nullptr);
  avi->m_bDataRecv = 0;
  ASSERT_TRUE(WaitUntil([&] { return avi->m_bDataRecv && mp4->m_bDataRecv; }, 30000)) << "the stream comes back";
  Pause(4000);
  avi->StopRecord();
  mp4->StopRecord();
  WaitWritten(avi);
  WaitWritten(mp4);

  const double aviLoss = dynamic_cast<LossNotingCorda*>(avi->m_pCordaCtrl)->LostMs() / 1000;
  const double mp4Loss = dynamic_cast<CountingMp4*>(mp4->m_pMP4Writer)->LostMs() / 1000;
  for (const auto& [dir, ext] : {std::pair{aviDir, std::string(".avi")}, std::pair{mp4Dir, std::string(".mp4")}}) {
    SCOPED_TRACE(ext);
    const double lost = ext == ".avi" ? aviLoss : mp4Loss;
    const std::vector<std::string> files = Files(dir, ext);
    ASSERT_GE(files.size(), 2u);
    EXPECT_EQ(Files(dir, ".tmp").size(), 0u) << "every MP4 file got its name";
    std::vector<Probed> probed;
    for (const std::string& f : files) {
      EXPECT_TRUE(std::regex_match(f, std::regex(R"(\d{6}(_\d+)?-av-\d\.(avi|mp4))"))) << f;
      probed.push_back(ProbeFile(dir + f));
      const Probed& p = probed.back();
      EXPECT_GT(p.frames, 25) << f;
      // The video's own time: on a loaded machine the audio may begin or end
      // a few tenths apart, which the file's duration includes.
      EXPECT_NEAR(p.videoSeconds, p.frames / 25.0, 0.05 * p.frames / 25.0 + lost)
          << f << ": the duration matches the frames (" << lost << " s lost before the recorder)";
      EXPECT_NEAR(p.seconds, p.videoSeconds, 0.7) << f << ": the audio keeps to the picture";
    }
    // The first file begins when the recording did, ends with the outage;
    // the second begins after the server came back.
    const int first = NameSeconds(files[0]), second = NameSeconds(files[1]);
    EXPECT_LE(DaySpan(SecondsOfDay(started), first), 2) << files[0];
    EXPECT_LE(DaySpan(first, SecondsOfDay(killed)), int(probed[0].seconds) + 2) << files[0];
    EXPECT_GE(DaySpan(first, second), int(probed[0].seconds) + 2) << "the outage lies between the files";
    EXPECT_LE(DaySpan(SecondsOfDay(restarted), second), 10) << files[1];
    EXPECT_LE(DaySpan(SecondsOfDay(killed), second) + 0, 30);
  }
}

// MP4 files of 2 s: every video frame handed to the writer from the first
// key frame on is in one of the files; the split loses none.
TEST_F(RecordingStreamTest, Mp4SplitsAtKeyFramesLoseNoFrame) {
  CRtspEvents* s = Open("h264a");
  const std::string dir = MakeTempDir("split") + "/";
  ASSERT_GT(s->StartRecord(s->m_lStreamId, 3600, 2, dir.c_str(), 1, 0), 0);
  Pause(5500);
  s->StopRecord();
  WaitWritten(s);
  const std::vector<std::string> files = Files(dir, ".mp4");
  ASSERT_GE(files.size(), 2u);
  long inFiles = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const Probed p = ProbeFile(dir + files[i]);
    // Split by arrival time at key frames a second apart: at least one whole group of pictures.
    if (i + 1 < files.size()) {
      EXPECT_GE(p.frames, 25) << files[i];
    }
    inFiles += p.frames;
  }
  EXPECT_EQ(inFiles, g_mp4Frames.load()) << "frames handed on = frames in the files";
}

// Pre-record armed on an idle session, then an alarm recording: its file
// starts at least 5 s before the alarm.
TEST_F(RecordingStreamTest, AlarmRecordingHoldsItsPreAlarmSeconds) {
  CRtspEvents* s = Open("h264a");
  s->SetPreRecTime(5, 1);
  Pause(7000);  // no recording runs: the frames only fill the pre-record
  const std::string dir = MakeTempDir("alarm") + "/";
  const time_t alarm = std::time(nullptr);
  ASSERT_GT(s->StartRecord(s->m_lStreamId, 30, 600, dir.c_str(), 0, 5), 0);
  Pause(2000);
  s->StopRecord();
  WaitWritten(s);
  const std::vector<std::string> files = Files(dir, ".avi");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_GE(DaySpan(NameSeconds(files[0]), SecondsOfDay(alarm)), 5) << files[0] << " named before the alarm";
  const Probed p = ProbeFile(dir + files[0]);
  EXPECT_GE(p.seconds, 6.5) << "5 s before the alarm and 2 s after it";
  EXPECT_GE(p.frames, 6 * 25);
}

namespace {

// One number per line of a command's output.
std::vector<double> Numbers(const std::string& text) {
  std::vector<double> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty() && line != "N/A") out.push_back(std::atof(line.c_str()));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

std::string DecodeMessages(const std::string& file) {
  return rectest::Run("ffmpeg -nostdin -v error -i '" + file + "' -f null - 2>&1");
}

}  // namespace

// A camera with B-frames (two between references): the MP4 file keeps each
// picture's presentation time, so the decoded pictures come out in display
// order and FFmpeg has nothing to say about the file.
TEST_F(RecordingStreamTest, Mp4OfABFrameCameraKeepsThePicturesInDisplayOrder) {
  CRtspEvents* s = Open("bframes");
  const std::string dir = MakeTempDir("bframes") + "/";
  ASSERT_GT(s->StartRecord(s->m_lStreamId, 3600, 600, dir.c_str(), 1, 0), 0);
  Pause(4000);
  s->StopRecord();
  WaitWritten(s);
  const std::vector<std::string> files = Files(dir, ".mp4");
  ASSERT_EQ(files.size(), 1u);
  const std::string file = dir + files[0];
  const std::vector<double> dts = Numbers(
      rectest::Run("ffprobe -v error -select_streams v:0 -show_entries packet=dts_time -of csv=p=0 '" + file + "'"));
  const std::vector<double> pts = Numbers(
      rectest::Run("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 '" + file + "'"));
  ASSERT_EQ(pts.size(), dts.size());
  ASSERT_GT(pts.size(), 50u);
  size_t reordered = 0;
  for (size_t i = 0; i < pts.size(); ++i) reordered += pts[i] > dts[i] + 1e-6;
  EXPECT_GT(reordered, pts.size() / 2) << "the pictures are shown later than they are decoded";
  const std::vector<double> shown = Numbers(
      rectest::Run("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 '" + file + "'"));
  ASSERT_GT(shown.size(), 50u);
  size_t outOfOrder = 0;
  for (size_t i = 1; i < shown.size(); ++i) outOfOrder += shown[i] <= shown[i - 1];
  EXPECT_EQ(outOfOrder, 0u) << "decoded pictures in presentation order";
  EXPECT_EQ(DecodeMessages(file), "");
}

// AAC from the camera (RTP MPEG4-GENERIC, the config only in the SDP) in an
// AVI recording: FFmpeg knows the profile, has the config and decodes the
// sound without a message; our reader reads the file.
TEST_F(RecordingStreamTest, AviOfAnAacCameraDecodesWithoutAMessage) {
  CRtspEvents* s = Open("h264aac");
  const std::string dir = MakeTempDir("aac") + "/";
  s->SetRecAudio(1);
  ASSERT_GT(s->StartRecord(s->m_lStreamId, 3600, 600, dir.c_str(), 0, 0), 0);
  Pause(4000);
  s->StopRecord();
  WaitWritten(s);
  const std::vector<std::string> files = Files(dir, ".avi");
  ASSERT_EQ(files.size(), 1u);
  const std::string file = dir + files[0];
  EXPECT_NE(files[0].find("-av-"), std::string::npos) << files[0];
  const std::string audio = rectest::Run(
      "ffprobe -v error -select_streams a:0 -show_entries "
      "stream=codec_name,profile,extradata_size,sample_rate -of default=nw=1 '" +
      file + "' 2>&1");
  EXPECT_NE(audio.find("codec_name=aac"), std::string::npos) << audio;
  EXPECT_NE(audio.find("profile=LC"), std::string::npos) << audio;
  EXPECT_NE(audio.find("extradata_size=2"), std::string::npos) << audio;
  EXPECT_NE(audio.find("sample_rate=16000"), std::string::npos) << audio;
  const std::vector<double> frames = Numbers(rectest::Run(
      "ffprobe -v error -select_streams a:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 '" + file +
      "'"));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_GT(frames[0], 2 * 16000 / 1024) << "seconds of sound decoded";
  EXPECT_EQ(DecodeMessages(file), "");
  CReadAviFile reader;
  EXPECT_EQ(reader.Open(file), 1);
}
