// The recording half of a stream session on its own: a stream that only
// answers what a recorder asks, the fake AVI recorder and MP4 writer, and a
// clock the test turns. Frames are handed in directly, so every case runs on
// the test's thread.
#include <gtest/gtest.h>

#include <atomic>

#include <cstring>
#include <string>
#include <vector>

#include "live/CStreamRecorder.h"
#include "sdk/corda/FakeCordaCtrl.h"
#include "sdk/quadro/FakeMP4Writer.h"
#include "tests/live/LiveTestSupport.h"

using kavo::test::Matching;

namespace {

class TestStream : public IRecordedStream {
 public:
  long id = 11;
  int type = 1;
  bool audio = false;
  _VIDEO_PARAM video{};
  _AUDIO_PARAM sound{};
  std::vector<int> marks;  // the record marks the player was given

  TestStream() {
    std::strcpy(video.szCodec, "H264");
    video.nWidth = 640;
    video.nHeight = 480;
    std::strcpy(sound.szCodec, "G711U");
    sound.nSampleRate = 8000;
  }
  long RecordedStreamId() const override { return id; }
  int RecordedStreamType() const override { return type; }
  bool StreamHasAudio() const override { return audio; }
  void WithMediaParams(const std::function<void(_VIDEO_PARAM&, _AUDIO_PARAM&)>& use) override { use(video, sound); }
  void ShowRecordState(int on) override { marks.push_back(on); }
  void ManualRecordFailed() override { ++manualFailures; }
  std::atomic<int> manualFailures{0};
};

// An MP4 writer whose disk can fill up.
class FillingMp4 : public FakeMP4Writer {
 public:
  bool full = false;
  long WriteOneFrame(int video, const unsigned char* data, long len, int64_t ts, long flag, int ptsOffsetMs) override {
    const long queued = FakeMP4Writer::WriteOneFrame(video, data, len, ts, flag, ptsOffsetMs);
    return full ? kMp4FileFailed : queued;
  }
};

class StreamRecorderTest : public ::testing::Test {
 protected:
  TestStream stream;
  FakeCordaCtrl* avi = new FakeCordaCtrl();
  FillingMp4* mp4 = new FillingMp4();
  int64_t ticks = 1000;
  std::tm local{};
  CStreamRecorder rec{stream, avi, mp4, {[this] { return ticks; }, [this] { return local; }}};
  std::vector<uint8_t> frame = std::vector<uint8_t>(50, 1);

  void Frame(bool key, double ts, int64_t after = 40) {
    ticks += after;
    _FRAME_INFO info{};
    info.nFlag = key ? 1 : 0;
    info.dTimestamp = ts;
    rec.InputReadFrame(true, frame.data(), static_cast<long>(frame.size()), info);
  }
  size_t Count(const std::vector<std::string>& calls, const std::string& prefix) {
    return Matching(calls, prefix).size();
  }
};

TEST_F(StreamRecorderTest, Mp4FileEndsAtTheFirstKeyFramePastItsLengthOrAtAPause) {
  local.tm_hour = 8, local.tm_min = 30, local.tm_sec = 5;
  ASSERT_GT(rec.StartRecord(11, 3600, 2, "/rec/day", 1, 0), 0);
  EXPECT_STREQ(rec.m_szMp4File, "/rec/day/083005-vv-1.mp4.tmp");
  EXPECT_EQ(stream.marks, std::vector<int>{1});
  Frame(true, 0);
  Frame(false, 1000, 1000);
  Frame(false, 2000, 1000);  // past the length, but no key frame: same file
  EXPECT_EQ(Count(mp4->Calls(), "CloseFile"), 0u);
  local.tm_sec = 8;
  Frame(true, 2040);
  EXPECT_EQ(Count(mp4->Calls(), "CloseFile"), 1u);
  auto opens = Matching(mp4->Calls(), "OpenWrite");
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[1], "OpenWrite(/rec/day/083008-vv-1.mp4.tmp,H264,null)");
  EXPECT_EQ(Count(mp4->Calls(), "WriteOneFrame"), 4u) << "the key frame begins the next file";

  // A pause over the gap ends the file at once; the frames up to the next
  // key frame are dropped, and that key frame opens the next file.
  local.tm_sec = 20;
  Frame(false, 2080, CStreamRecorder::kStreamGapMs + 1);
  EXPECT_EQ(Count(mp4->Calls(), "CloseFile"), 2u);
  Frame(false, 2120);
  EXPECT_EQ(Count(mp4->Calls(), "WriteOneFrame"), 4u);
  Frame(true, 2160);
  opens = Matching(mp4->Calls(), "OpenWrite");
  ASSERT_EQ(opens.size(), 3u);
  EXPECT_EQ(opens[2], "OpenWrite(/rec/day/083020-vv-1.mp4.tmp,H264,null)");
  EXPECT_EQ(Count(mp4->Calls(), "WriteOneFrame"), 5u);
  EXPECT_FALSE(rec.RecordEnded());
  rec.StopRecord();
  EXPECT_EQ(Count(mp4->Calls(), "CloseFile"), 3u);
  EXPECT_EQ(rec.m_bRecording, 0);
  EXPECT_EQ(stream.marks.back(), 0);
}

TEST_F(StreamRecorderTest, RecordingEndsByItselfWhenAFileFailsUntilTheSchedulerStopsIt) {
  enum Cause { kDiskFull, kNextFileRefused, kAviWriteFailed };
  for (Cause cause : {kDiskFull, kNextFileRefused, kAviWriteFailed}) {
    SCOPED_TRACE(cause);
    const bool isMp4 = cause != kAviWriteFailed;
    mp4->full = false;
    mp4->SetOpenResult(1);
    ASSERT_GT(rec.StartRecord(11, 3600, 1, "/rec", isMp4 ? 1 : 0, 0), 0);
    Frame(true, 0);
    EXPECT_FALSE(rec.RecordEnded());
    if (cause == kDiskFull) {
      mp4->full = true;
      Frame(false, 40);
    } else if (cause == kNextFileRefused) {
      mp4->SetOpenResult(0);
      Frame(true, 1100, 1100);  // the split's next file cannot be made
    } else {
      avi->RaiseError(avi->LastFileId(), 1);
    }
    EXPECT_TRUE(rec.RecordEnded());
    EXPECT_EQ(rec.m_bRecording, 1) << "the flag stays until the scheduler stops";
    const size_t writes = Count(mp4->Calls(), "WriteOneFrame");
    Frame(false, 1200);
    EXPECT_EQ(Count(mp4->Calls(), "WriteOneFrame"), writes) << "nothing more is written into a failed file";
    rec.StopRecord();
    EXPECT_FALSE(rec.RecordEnded());
  }
}

TEST_F(StreamRecorderTest, NewStreamParametersEndTheFileAndTheRecordingGoesOnInANewOne) {
  struct Case {
    int recordType;
    bool reopens;
  };
  for (Case c : {Case{1, true}, Case{1, false}, Case{0, true}, Case{0, false}}) {
    SCOPED_TRACE(c.recordType * 10 + c.reopens);
    avi->SetStartResult(7);
    mp4->SetOpenResult(1);
    ASSERT_GT(rec.StartRecord(11, 3600, 600, "/rec", c.recordType, 0), 0);
    avi->ClearCalls();
    EXPECT_FALSE(rec.BreakForNewParams(11, false)) << "unchanged parameters leave the file alone";
    ASSERT_TRUE(rec.BreakForNewParams(11, true));
    if (c.recordType == 0) {
      EXPECT_EQ(avi->Calls(), (std::vector<std::string>{"StopRecord(7)", "EndStream(11)"}));
    }
    avi->SetStartResult(c.reopens ? 8 : -1);
    mp4->SetOpenResult(c.reopens ? 1 : 0);
    stream.marks.clear();
    rec.ResumeWithNewParams(11, true);
    EXPECT_EQ(rec.m_bRecording, c.reopens ? 1 : 0);
    if (!c.reopens) EXPECT_EQ(stream.marks, std::vector<int>{0}) << "the window no longer shows a recording";
    if (c.recordType == 0 && c.reopens) EXPECT_EQ(rec.m_lFileId, 8);
    rec.StopRecord();
  }
}

TEST_F(StreamRecorderTest, AviRecordingGivesTheStreamsParametersWithADefaultFrameRate) {
  stream.audio = true;
  rec.SetStreamOptions(0, 1);
  ASSERT_GT(rec.StartRecord(11, 3600, 600, "/rec", 0, 5), 0);
  EXPECT_EQ(avi->Calls(), (std::vector<std::string>{"Advise", "BeginStream(11)", "SetVideoParam(11,H264)",
                                                    "SetAudioParam(11,G711U)", "StartRecord(11,/rec,5,3600,600,1)"}));
  EXPECT_EQ(stream.video.nFrameRate, 25) << "a stream that gave no frame rate records at 25";
  // The stream's frames reach the recorder while it records.
  Frame(true, 0);
  EXPECT_EQ(avi->VideoFrames(), 1);
}

TEST_F(StreamRecorderTest, PreRecordTakesFramesBeforeAnyRecordingRuns) {
  rec.SetPreRecTime(5, 0);
  EXPECT_EQ(Count(avi->Calls(), "SetPreRecord(11,\"\",5,0,0)"), 1u);
  Frame(true, 0);
  EXPECT_EQ(avi->VideoFrames(), 1);
  EXPECT_EQ(rec.m_bRecording, 0);
  // Without pre-record seconds nothing goes to the recorder.
  rec.SetPreRecTime(0, 0);
  Frame(true, 40);
  EXPECT_EQ(avi->VideoFrames(), 1);
  // The pull client's data events reach it once a recording armed it.
  const BYTE info[16] = {1};
  rec.InputEventFrame(true, 11, frame.data(), 50, info, sizeof info);
  EXPECT_EQ(avi->VideoFrames(), 1);
  rec.SetRecAudio(0);
  rec.InputEventFrame(true, 11, frame.data(), 50, info, sizeof info);
  rec.InputEventFrame(false, 11, frame.data(), 50, info, sizeof info);
  EXPECT_EQ(avi->VideoFrames(), 2);
  EXPECT_EQ(avi->AudioFrames(), 0) << "audio only when it is recorded";
}

TEST_F(StreamRecorderTest, ManualRecordingKeepsTheMarkWhileTheStrategyRecordingRuns) {
  stream.type = 0;
  avi->SetStartResult(3);
  ASSERT_EQ(rec.StartManualRecord("/manual"), 3);
  EXPECT_EQ(Matching(avi->Calls(), "StartRecord").back(), "StartRecord(11,/manual,0,2592000,1800,2)");
  EXPECT_EQ(rec.m_bManualRecord, 1);
  avi->SetStartResult(4);
  ASSERT_EQ(rec.StartRecord(11, 3600, 600, "/rec", 0, 0), 4);
  stream.marks.clear();
  rec.StopManualRecord();
  EXPECT_EQ(rec.m_bManualRecord, 0);
  EXPECT_TRUE(stream.marks.empty()) << "the strategy recording still runs";
  EXPECT_EQ(Matching(avi->Calls(), "StopRecord").back(), "StopRecord(3)");
  rec.StopRecord();
  EXPECT_EQ(stream.marks, std::vector<int>{0});
  // A second stop of a manual recording that has ended does nothing.
  const size_t calls = avi->Calls().size();
  rec.StopManualRecord();
  EXPECT_EQ(avi->Calls().size(), calls);
}

}  // namespace

namespace {

// The operator's recording whose file fails: the stream hears it once, the
// recording counts as ended until it is stopped, and a strategy recording's
// failure is not taken for it.
TEST_F(StreamRecorderTest, AManualRecordingWhoseFileFailsIsEndedAndTheStreamHearsItOnce) {
  ASSERT_GT(rec.StartRecord(11, 3600, 600, "/rec", 0, 0), 0);
  const long strategyFile = avi->LastFileId();
  ASSERT_GT(rec.StartManualRecord("/manual/Door/20261225/"), 0);
  const long manualFile = avi->LastFileId();
  ASSERT_NE(manualFile, strategyFile);
  avi->RaiseError(strategyFile, 1);
  EXPECT_FALSE(rec.ManualRecordEnded());
  EXPECT_EQ(stream.manualFailures, 0);
  avi->RaiseError(manualFile, 1);
  avi->RaiseError(manualFile, 1);
  EXPECT_TRUE(rec.ManualRecordEnded());
  EXPECT_EQ(stream.manualFailures, 1);
  rec.StopManualRecord();
  EXPECT_FALSE(rec.ManualRecordEnded());
  EXPECT_EQ(rec.m_bManualRecord, 0);
  ASSERT_GT(rec.StartManualRecord("/manual/Door/20261225/"), 0);
  EXPECT_FALSE(rec.ManualRecordEnded()) << "a new recording starts whole";
}

}  // namespace
