// The AVI recorder writing real files: names the record search accepts,
// pre-record from a key frame, splitting by length, duration and size, and
// files that our reader and ffprobe both read.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>

#include "sdk/avi/CReadAviFile.h"
#include "sdk/corda/CCordaCtrl.h"
#include "sdk/corda/FakeCordaCtrl.h"
#include "sdk/pulvex/BitstreamFilters.h"
#include "sdk/pulvex/StreamParams.h"
#include "sys/SysLog.h"
#include "tests/recording-files/MediaSamples.h"

using rectest::EncodedStream;
using rectest::Probe;
using rectest::TempDir;

namespace {

const time_t kWallBase = 1700000000;  // any fixed moment; names are checked through localtime too

struct Clock {
  int64_t ms = 0;
  CCordaCtrl::TickClock Ticks() {
    return [this] { return ms; };
  }
  CCordaCtrl::WallClock Wall() {
    return [this] { return kWallBase + time_t(ms / 1000); };
  }
};

const EncodedStream& H264() {
  static const EncodedStream v = rectest::EncodeVideo("libx264", 320, 240, 25, 400, 25);
  return v;
}

const EncodedStream& Pcmu() {
  static const EncodedStream a = rectest::EncodeG711(16000);
  return a;
}

_VIDEO_PARAM VideoParam(const char* codec = "H264") {
  _VIDEO_PARAM p{};
  std::strcpy(p.szCodec, codec);
  p.nWidth = 320;
  p.nHeight = 240;
  p.nFrameRate = 25;
  p.nBitRate = 400000;
  return p;
}

_AUDIO_PARAM G711Param() {
  _AUDIO_PARAM p{};
  std::strcpy(p.szCodec, "G711U");
  p.nSampleRate = 8000;
  p.nBitsPerSample = 16;
  p.nChannels = 1;
  p.nCodedBits = 8;
  p.nBitRate = 64000;
  return p;
}

// Feeds frames [from, to) at 25 fps on the test clock, each followed by its
// 40 ms of G.711 when withAudio.
void Feed(ICordaCtrl& c, Clock& clock, long id, int from, int to, bool withAudio) {
  for (int i = from; i < to; ++i) {
    clock.ms = int64_t(i) * 40;
    const auto& f = H264().frames[size_t(i) % H264().frames.size()];
    _FRAME_INFO info{};
    info.nFlag = f.key ? 1 : 0;
    info.dTimestamp = double(clock.ms);
    c.InputVideoData(id, f.data.data(), long(f.data.size()), &info, sizeof info);
    if (withAudio) {
      const auto& a = Pcmu().frames[size_t(i) % Pcmu().frames.size()];
      _FRAME_INFO ai{};
      ai.dTimestamp = double(clock.ms);
      c.InputAudioData(id, a.data.data(), long(a.data.size()), &ai, sizeof ai);
    }
  }
  clock.ms = int64_t(to) * 40;
}

std::vector<std::string> AviFiles(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".avi") out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::string NameAt(time_t wall, const char* kind, int stream) {
  struct tm t {};
  localtime_r(&wall, &t);
  char name[32];
  std::snprintf(name, sizeof name, "%02d%02d%02d-%s-%d.avi", t.tm_hour, t.tm_min, t.tm_sec, kind, stream);
  return name;
}

// Video frames of a file as our reader sees them (-1 when it refuses it),
// checking each against ffprobe's count as well.
int CheckedVideoFrames(const std::string& path, bool* firstIsKey = nullptr) {
  CReadAviFile r;
  if (r.Open(path) != 1) return -1;
  std::vector<unsigned char> buf(avi::kMaxChunkBytes);
  int frames = 0, video = 0, key = 0;
  while (r.ReadFrame(buf.data(), &video, &key) > 0) {
    if (video && frames == 0 && firstIsKey) *firstIsKey = key == 1;
    frames += video;
  }
  const auto probe = Probe(path);
  EXPECT_EQ(probe.at("codec_name"), "h264") << path;
  EXPECT_EQ(probe.at("nb_read_frames"), std::to_string(frames)) << path;
  return frames;
}

struct CountingSink : _ICordaCtrlEvents {
  std::atomic<int> begins{0}, ends{0}, errors{0};
  long FileBegin(long, long) override { return ++begins, 0; }
  long FileEnd(long, long) override { return ++ends, 0; }
  long RecordError(long, long) override { return ++errors, 0; }
};

// A recorder on the test clock with one stream begun.
class CordaOnClock : public ::testing::Test {
 protected:
  CordaOnClock() : corda(clock.Ticks(), clock.Wall()) {}
  void Begin(long id, bool audio = false, int preSeconds = 0) {
    const _VIDEO_PARAM vp = VideoParam();
    const _AUDIO_PARAM ap = G711Param();
    corda.BeginStream(id);
    if (preSeconds > 0) corda.SetPreRecord(id, "", preSeconds, 0, 0);
    corda.SetVideoParam(id, &vp);
    if (audio) corda.SetAudioParam(id, &ap);
  }
  TempDir dir;
  Clock clock;
  CCordaCtrl corda;
};

}  // namespace

TEST_F(CordaOnClock, RecordsARealFileNamedForTheRecordSearch) {
  CountingSink sink;
  corda.Advise(&sink);
  Begin(7, true);
  const long fileId = corda.StartRecord(7, dir.path().c_str(), 0, 2592000, 1800, 1);
  ASSERT_GT(fileId, 0);
  Feed(corda, clock, 7, 0, 250, true);
  EXPECT_EQ(corda.StopRecord(fileId), 0);
  EXPECT_EQ(corda.EndStream(7), 0);
  corda.WaitWritten();  // a stopped recording finishes in the background
  const auto files = AviFiles(dir.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(std::regex_match(files[0], std::regex(R"(\d{6}-av-1\.avi)"))) << files[0];
  EXPECT_EQ(files[0], NameAt(kWallBase, "av", 1));
  const std::string path = dir.File(files[0]);
  EXPECT_EQ(CheckedVideoFrames(path), 250);
  CReadAviFile r;
  ASSERT_EQ(r.Open(path), 1);
  EXPECT_EQ(r.GetMediaType(), 17);
  EXPECT_EQ(r.GetTotalSeconds(), 10);
  EXPECT_EQ(sink.begins, 1);
  EXPECT_EQ(sink.ends, 1);
}

TEST_F(CordaOnClock, PreRecordStartsAtAKeyFrameBeforeTheRequest) {
  Begin(3, false, 5);
  Feed(corda, clock, 3, 0, 250, false);  // 10 s buffered; key frames every second
  // At 10.0 s the latest key frame at or before 5.0 s is frame 125.
  const long id = corda.StartRecord(3, dir.path().c_str(), 5, 0, 0, 2);
  ASSERT_GT(id, 0);
  Feed(corda, clock, 3, 250, 300, false);
  corda.StopRecord(id);
  corda.WaitWritten();  // a stopped recording finishes in the background
  const auto files = AviFiles(dir.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], NameAt(kWallBase + 5, "vv", 2)) << "named after its first frame";
  bool firstKey = false;
  EXPECT_EQ(CheckedVideoFrames(dir.File(files[0]), &firstKey), 175);
  EXPECT_TRUE(firstKey);
  CReadAviFile r;
  ASSERT_EQ(r.Open(dir.File(files[0])), 1);
  std::vector<unsigned char> buf(avi::kMaxChunkBytes);
  const int n = r.ReadFrame(buf.data(), nullptr, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + n), H264().frames[125].data);
}

TEST_F(CordaOnClock, SplitsByFileLengthAtKeyFramesAndEndsAfterTheDuration) {
  Begin(1);
  const long id = corda.StartRecord(1, dir.path().c_str(), 0, 10, 4, 1);
  ASSERT_GT(id, 0);
  Feed(corda, clock, 1, 0, 350, false);  // 14 s offered, 10 s recorded
  EXPECT_EQ(corda.CurrentFile(id), "") << "the duration is over";
  corda.StopRecord(id);
  corda.WaitWritten();  // a stopped recording finishes in the background
  const std::vector<std::string> want = {NameAt(kWallBase, "vv", 1), NameAt(kWallBase + 4, "vv", 1),
                                         NameAt(kWallBase + 8, "vv", 1)};
  ASSERT_EQ(AviFiles(dir.path()), want);
  const int frames[] = {100, 100, 50};
  for (size_t i = 0; i < want.size(); ++i) {
    bool firstKey = false;
    EXPECT_EQ(CheckedVideoFrames(dir.File(want[i]), &firstKey), frames[i]) << want[i];
    EXPECT_TRUE(firstKey) << want[i];
  }
}

// Every file stays under the size limit with consistent headers; the
// recorder moves to the next file at a key frame before the limit.
TEST_F(CordaOnClock, SplitsBeforeTheSizeLimit) {
  const uint64_t limit = 400 * 1024;
  corda.SetMaxFileBytes(limit);
  Begin(1);
  const long id = corda.StartRecord(1, dir.path().c_str(), 0, 0, 0, 1);
  Feed(corda, clock, 1, 0, 400, false);
  corda.StopRecord(id);
  corda.WaitWritten();  // a stopped recording finishes in the background
  const auto files = AviFiles(dir.path());
  ASSERT_GE(files.size(), 3u);
  int total = 0;
  for (const std::string& f : files) {
    const std::vector<uint8_t> bytes = rectest::ReadAll(dir.File(f));
    EXPECT_LE(bytes.size(), limit) << f;
    EXPECT_EQ(rectest::LE32(bytes, 4), bytes.size() - 8) << f;
    bool firstKey = false;
    const int n = CheckedVideoFrames(dir.File(f), &firstKey);
    EXPECT_GT(n, 0) << f;
    EXPECT_TRUE(firstKey) << f;
    total += n;
  }
  EXPECT_EQ(total, 400) << "splitting at key frames loses nothing";
}

// A disk that stalls (the writer held still): the frames keep coming in
// without waiting, the bounded queue fills, the recording drops frames up
// to the next key frame once the disk is back, says so in the log, and its
// files hold whole groups of pictures only.
TEST_F(CordaOnClock, AStalledDiskDropsToTheNextKeyFrameWithoutHoldingUpTheStream) {
  std::vector<std::string> log;
  std::mutex logLock;
  kavo::SetLogSink([&](int, const std::string& line) {
    std::lock_guard<std::mutex> g(logLock);
    log.push_back(line);
  });
  Begin(1);
  const long id = corda.StartRecord(1, dir.path().c_str(), 0, 0, 0, 1);
  ASSERT_GT(id, 0);
  corda.HoldWriters(true);
  const size_t queued = CFrameWriterQueue::kDefaultMaxFrames;  // frames are small: the count bounds
  Feed(corda, clock, 1, 0, int(queued) + 552, false);
  EXPECT_EQ(corda.DroppedFrames(id), 552u) << "everything past the full queue";
  corda.HoldWriters(false);
  corda.WaitWritten();
  // Back in time from frame 2610 on: the frames up to the next key frame
  // (2625) are still dropped, from there on the recording goes on.
  Feed(corda, clock, 1, 2610, 2700, false);
  EXPECT_EQ(corda.DroppedFrames(id), 552u + 15u);
  corda.StopRecord(id);
  corda.WaitWritten();  // a stopped recording finishes in the background
  kavo::SetLogSink(nullptr);
  // The 23 s that were dropped lie between two files, so both keep their timing.
  const std::vector<std::string> want = {NameAt(kWallBase, "vv", 1), NameAt(kWallBase + 105, "vv", 1)};
  ASSERT_EQ(AviFiles(dir.path()), want);
  bool firstKey = false;
  EXPECT_EQ(CheckedVideoFrames(dir.File(want[0])), int(queued));
  EXPECT_EQ(CheckedVideoFrames(dir.File(want[1]), &firstKey), 2700 - 2625);
  EXPECT_TRUE(firstKey);
  std::lock_guard<std::mutex> g(logLock);
  int behind = 0;
  for (const std::string& line : log) behind += line.find("falls behind") != std::string::npos;
  EXPECT_EQ(behind, 1) << "one line for the whole episode";
}

// Stopping a recording never waits for the disk: with the writer held
// still, StopRecord returns while the file is not yet finished; once the
// disk is back the file is whole, and its end is reported then.
TEST_F(CordaOnClock, StopRecordNeverWaitsForTheDisk) {
  CountingSink sink;
  corda.Advise(&sink);
  Begin(1);
  const long id = corda.StartRecord(1, dir.path().c_str(), 0, 0, 0, 1);
  ASSERT_GT(id, 0);
  corda.HoldWriters(true);
  Feed(corda, clock, 1, 0, 50, false);
  EXPECT_EQ(corda.StopRecord(id), 0);
  // Not finished yet: not made yet (the writer makes it with its first key
  // frame), or one our reader refuses.
  for (const std::string& f : AviFiles(dir.path()))
    EXPECT_EQ(CheckedVideoFrames(dir.File(f)), -1) << "not finished yet: our reader refuses it";
  EXPECT_EQ(sink.ends, 0);
  corda.HoldWriters(false);
  corda.WaitWritten();
  const auto files = AviFiles(dir.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(CheckedVideoFrames(dir.File(files[0])), 50);
  EXPECT_EQ(sink.ends, 1);
}

// Frames that hold nothing but a delimiter or SEI (as a stream may deliver
// when it breaks off) are left out: decoders would take them for a missing
// picture. Parameter sets alone are kept.
TEST_F(CordaOnClock, FramesWithoutAPictureAreLeftOut) {
  struct Case {
    AVCodecID codec;
    std::vector<uint8_t> data;
    bool empty;
  };
  const Case cases[] = {
      {AV_CODEC_ID_H264, {0, 0, 0, 1, 0x09, 0xF0}, true},                                   // AUD
      {AV_CODEC_ID_H264, {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 1, 0x06, 0x05, 0x01, 0x80}, true},  // AUD, SEI
      {AV_CODEC_ID_H264, {0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x1E}, false},                      // SPS
      {AV_CODEC_ID_H264, {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x41, 0x9A}, false},          // AUD, P slice
      {AV_CODEC_ID_HEVC, {0, 0, 0, 1, 0x46, 0x01, 0x50}, true},                             // AUD
      {AV_CODEC_ID_HEVC, {0, 0, 0, 1, 0x26, 0x01, 0xAF}, false},                            // IDR
      {AV_CODEC_ID_MPEG4, {0, 0, 1, 0xB6, 0x10}, false},                                    // not ours to judge
      {AV_CODEC_ID_H264, {1, 2, 3}, false},                                                 // no start code
  };
  for (const Case& c : cases)
    EXPECT_EQ(kavo::IsEmptyAccessUnit(c.codec, c.data.data(), c.data.size()), c.empty) << c.data.size();

  Begin(1);
  const long id = corda.StartRecord(1, dir.path().c_str(), 0, 0, 0, 1);
  ASSERT_GT(id, 0);
  const unsigned char aud[6] = {0, 0, 0, 1, 0x09, 0xF0};
  for (int i = 0; i < 50; ++i) {
    Feed(corda, clock, 1, i, i + 1, false);
    _FRAME_INFO info{};
    info.dTimestamp = 40.0 * i + 20;
    EXPECT_EQ(corda.InputVideoData(1, aud, sizeof aud, &info, sizeof info), 0);
  }
  corda.StopRecord(id);
  corda.WaitWritten();
  const auto files = AviFiles(dir.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(CheckedVideoFrames(dir.File(files[0])), 50);
  EXPECT_EQ(rectest::Run("ffmpeg -nostdin -v error -i '" + dir.File(files[0]) + "' -f null - 2>&1"), "");
}

TEST_F(CordaOnClock, TwoRecordingsInTheSameSecondKeepBothFiles) {
  Begin(1);
  const long manual = corda.StartRecord(1, dir.path().c_str(), 0, 2592000, 1800, 1);
  const long scheduled = corda.StartRecord(1, (dir.path() + "/").c_str(), 0, 600, 300, 1);
  ASSERT_GT(manual, 0);
  ASSERT_GT(scheduled, manual);
  Feed(corda, clock, 1, 0, 50, false);
  corda.EndStream(1);   // closes both files without StopRecord
  corda.WaitWritten();  // a stopped recording finishes in the background
  const auto files = AviFiles(dir.path());
  ASSERT_EQ(files.size(), 2u);
  for (const std::string& f : files) {
    EXPECT_TRUE(std::regex_match(f, std::regex(R"(\d{6}(_\d+)?-vv-1\.avi)"))) << f;
    EXPECT_EQ(CheckedVideoFrames(dir.File(f)), 50);
  }
  EXPECT_EQ(corda.StopRecord(manual), -1) << "ended with its stream";
}

TEST_F(CordaOnClock, AFolderThatVanishesEndsTheRecording) {
  CountingSink sink;
  corda.Advise(&sink);
  const std::string folder = dir.File("day");
  std::filesystem::create_directory(folder);
  Begin(1);
  const long id = corda.StartRecord(1, folder.c_str(), 0, 0, 2, 1);
  Feed(corda, clock, 1, 0, 25, false);
  const std::string first = corda.CurrentFile(id);
  std::filesystem::rename(folder, dir.File("moved"));
  Feed(corda, clock, 1, 25, 150, false);
  EXPECT_EQ(corda.CurrentFile(id), "");
  EXPECT_EQ(sink.errors, 1) << "one error, not one per key frame";
  EXPECT_EQ(corda.StopRecord(id), 0);
  corda.WaitWritten();  // a stopped recording finishes in the background
  const std::string moved = dir.File("moved") + first.substr(folder.size());
  EXPECT_EQ(CheckedVideoFrames(moved), 50) << "the file that was open is finished";
}

// A scaling-list file for x265 whose matrices make a sequence parameter set
// of a few hundred bytes, as cameras with their own quantisation send.
std::string WriteScalingList(const TempDir& dir) {
  std::string text;
  unsigned seed = 7;
  auto value = [&] { return 16 + int((seed = seed * 1103515245u + 12345u) >> 16) % 3; };
  for (const char* size : {"4X4", "8X8", "16X16", "32X32"})
    for (const char* kind : {"INTRA", "INTER"})
      for (const char* comp : {"LUMA", "CHROMAU", "CHROMAV"}) {
        const std::string name = std::string(kind) + size + "_" + comp;
        if (std::string(size) == "32X32" && std::string(comp) != "LUMA") continue;
        const int n = std::string(size) == "4X4" ? 4 : 8;
        text += name + " =\n";
        for (int r = 0; r < n; ++r, text += "\n")
          for (int c = 0; c < n; ++c) text += std::to_string(value()) + (c + 1 < n ? "," : "");
        if (std::string(size) == "16X16" || std::string(size) == "32X32")
          text += name + "_DC =\n" + std::to_string(value()) + "\n";
      }
  const std::string path = dir.File("scaling.txt");
  rectest::WriteAll(path, std::vector<uint8_t>(text.begin(), text.end()));
  return path;
}

// H.265 whose parameter sets do not fit the 256-byte private data and come
// only out of band (as from an SDP): the pull client puts them in front of
// each key frame, and the recording decodes.
TEST_F(CordaOnClock, H265WithParameterSetsTooLongForTheBlockRecordsADecodableFile) {
  const EncodedStream v = rectest::EncodeVideo("libx265", 320, 240, 25, 75, 25, true,
                                               "repeat-headers=0:scaling-list=" + WriteScalingList(dir));
  const std::string block = kavo::ParameterSets(AV_CODEC_ID_HEVC, v.extradata.data(), v.extradata.size());
  ASSERT_GT(block.size(), 256u);
  ASSERT_LT(block.size(), 2048u);
  // What the pull client does for such a stream: the sets in front of
  // every key frame that comes without them.
  kavo::CParamSetInserter inserter;
  ASSERT_TRUE(inserter.Reset(AV_CODEC_ID_HEVC, block));
  _VIDEO_PARAM vp = VideoParam("H265");  // no private data: it did not fit
  corda.BeginStream(2);
  corda.SetVideoParam(2, &vp);
  const long id = corda.StartRecord(2, dir.path().c_str(), 0, 0, 0, 1);
  ASSERT_GT(id, 0);
  int prepended = 0;
  for (size_t i = 0; i < v.frames.size(); ++i) {
    const auto& f = v.frames[i];
    std::vector<uint8_t> data;
    if (f.key && inserter.Apply(f.data.data(), f.data.size(), data)) ++prepended;
    else data = f.data;
    clock.ms = int64_t(i) * 40;
    _FRAME_INFO info{};
    info.nFlag = f.key;
    info.dTimestamp = double(clock.ms);
    corda.InputVideoData(2, data.data(), long(data.size()), &info, sizeof info);
  }
  corda.StopRecord(id);
  corda.WaitWritten();  // a stopped recording finishes in the background
  EXPECT_EQ(prepended, 3) << "each key frame, and only those";
  const auto files = AviFiles(dir.path());
  ASSERT_EQ(files.size(), 1u);
  const std::string path = dir.File(files[0]);
  int rc = -1;
  const std::string errors = rectest::Run("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(errors, "") << "every frame decodes";
  const auto probe = Probe(path);
  EXPECT_EQ(probe.at("codec_name"), "hevc");
  EXPECT_EQ(probe.at("nb_read_frames"), "75");
  CReadAviFile r;
  ASSERT_EQ(r.Open(path), 1);
  std::vector<unsigned char> buf(avi::kMaxChunkBytes);
  int video = 0, key = 0, keys = 0;
  while (r.ReadFrame(buf.data(), &video, &key) > 0) keys += video && key;
  EXPECT_EQ(keys, 3) << "our reader sees every key frame";
}

TEST(Corda, RefusalsAndErrors) {
  TempDir dir;
  CCordaCtrl corda;
  CountingSink sink;
  corda.Advise(&sink);
  const unsigned char d[4] = {0, 0, 0, 1};
  EXPECT_EQ(corda.StartRecord(9, dir.path().c_str(), 0, 0, 0, 1), -1) << "no BeginStream";
  EXPECT_EQ(corda.InputVideoData(9, d, 4, nullptr, 0), -1);
  EXPECT_EQ(corda.BeginStream(0), -1);
  corda.BeginStream(9);
  EXPECT_EQ(corda.StartRecord(9, "", 0, 0, 0, 1), -1);
  EXPECT_EQ(corda.StartRecord(9, (dir.path() + "/missing/folder").c_str(), 0, 0, 0, 1), -1);
  EXPECT_EQ(sink.errors, 1);
  EXPECT_EQ(corda.InputVideoData(9, d, 0, nullptr, 0), -1);
  EXPECT_EQ(corda.StopRecord(12345), -1);
  EXPECT_EQ(corda.EndStream(9), 0);
  EXPECT_EQ(corda.EndStream(9), -1);
  corda.Unadvise(&sink);
}

// Frames from a reader thread while another thread starts and stops
// recordings, as the reader and the record scheduler do. The reader runs
// unpaced, so a writer that falls behind drops frames, and a gap of more
// than two seconds of the stream's time (its frames are 40 ms apart) ends a
// file and begins the next on the recording's own thread: how many files
// that makes depends on the machine's load, so the files are checked
// against the ones the recorder said it began, none lost or replaced.
TEST(Corda, ReaderAndSchedulerThreadsTogether) {
  TempDir dir;
  std::atomic<int64_t> streamMs{0};
  CCordaCtrl corda([&] { return streamMs.load(); }, [] { return std::time(nullptr); });
  CountingSink sink;
  corda.Advise(&sink);
  const _VIDEO_PARAM vp = VideoParam();
  const _AUDIO_PARAM ap = G711Param();
  corda.BeginStream(5);
  corda.SetPreRecord(5, "", 2, 0, 0);
  corda.SetVideoParam(5, &vp);
  corda.SetAudioParam(5, &ap);
  std::atomic<bool> stop{false}, done{false};
  std::atomic<int> fed{0};
  std::thread reader([&] {
    for (int i = 0; !stop && i < 200000; ++i, ++fed, streamMs += 40) {
      const auto& f = H264().frames[size_t(i) % H264().frames.size()];
      _FRAME_INFO info{};
      info.nFlag = f.key;
      corda.InputVideoData(5, f.data.data(), long(f.data.size()), &info, sizeof info);
      const auto& a = Pcmu().frames[size_t(i) % Pcmu().frames.size()];
      corda.InputAudioData(5, a.data.data(), long(a.data.size()), &info, sizeof info);
    }
    done = true;
  });
  for (int i = 0; i < 20; ++i) {
    const long id = corda.StartRecord(5, dir.path().c_str(), 2, 0, 0, 1);
    EXPECT_GT(id, 0);
    const int until = fed + 30;
    while (fed < until && !done) std::this_thread::yield();
    corda.StopRecord(id);
  }
  stop = true;
  reader.join();
  corda.EndStream(5);
  corda.WaitWritten();  // a stopped recording finishes in the background
  const auto files = AviFiles(dir.path());
  std::string names;
  for (const std::string& f : files) names += f + " ";
  EXPECT_GE(files.size(), 20u) << names;
  EXPECT_EQ(files.size(), size_t(sink.begins)) << names << "after " << fed << " frames";
  EXPECT_EQ(sink.ends.load(), sink.begins.load());
  EXPECT_EQ(sink.errors.load(), 0);
  for (const std::string& f : files) {
    const std::vector<uint8_t> bytes = rectest::ReadAll(dir.File(f));
    EXPECT_EQ(rectest::LE32(bytes, 4), bytes.size() - 8) << f;
    CReadAviFile r;
    EXPECT_EQ(r.Open(dir.File(f)), 1) << f;
  }
}

TEST(Corda, FakeRecordsTheCallOrder) {
  FakeCordaCtrl fake;
  const _VIDEO_PARAM vp = VideoParam();
  const _AUDIO_PARAM ap = G711Param();
  _FRAME_INFO info{};
  info.nFlag = 1;
  const unsigned char d[3] = {1, 2, 3};
  fake.BeginStream(4);
  fake.SetVideoParam(4, &vp);
  fake.SetAudioParam(4, &ap);
  const long id = fake.StartRecord(4, "/rec", 5, 600, 300, 2);
  fake.InputVideoData(4, d, 3, &info, 16);
  fake.StopRecord(id);
  fake.EndStream(4);
  const std::vector<std::string> want = {"BeginStream(4)",
                                         "SetVideoParam(4,H264)",
                                         "SetAudioParam(4,G711U)",
                                         "StartRecord(4,/rec,5,600,300,2)",
                                         "InputVideoData(4,3,1,16)",
                                         "StopRecord(1)",
                                         "EndStream(4)"};
  EXPECT_EQ(fake.Calls(), want);
  fake.SetStartResult(-1);
  EXPECT_EQ(fake.StartRecord(4, "/rec", 0, 0, 0, 1), -1);
}

// The file is made with the first key frame: a recording that ends before
// one came (the stream joined mid-way, its parameters changed first) leaves
// no file, and the file of one that goes on starts with that key frame. A
// folder that is not there refuses the start at once.
TEST_F(CordaOnClock, TheFileIsMadeWithTheFirstKeyFrame) {
  Begin(1, true);
  long id = corda.StartRecord(1, dir.path().c_str(), 0, 0, 0, 1);
  ASSERT_GT(id, 0);
  Feed(corda, clock, 1, 1, 20, true);  // frames 1 to 19: no key frame among them
  corda.StopRecord(id);
  corda.WaitWritten();
  EXPECT_TRUE(AviFiles(dir.path()).empty()) << "a file without a picture";

  id = corda.StartRecord(1, dir.path().c_str(), 0, 0, 0, 1);
  Feed(corda, clock, 1, 30, 60, true);  // key frames at 50 and on every 25th
  corda.StopRecord(id);
  corda.WaitWritten();
  const auto files = AviFiles(dir.path());
  ASSERT_EQ(files.size(), 1u);
  bool firstKey = false;
  EXPECT_EQ(CheckedVideoFrames(dir.File(files[0]), &firstKey), 10);
  EXPECT_TRUE(firstKey);

  EXPECT_EQ(corda.StartRecord(1, (dir.path() + "/gone").c_str(), 0, 0, 0, 1), -1);
}
