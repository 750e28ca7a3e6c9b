// The MP4 writer on real encoded frames: files that ffprobe reads with the
// right codec, frame count and length, G.711 coded to AAC on the way, the
// temporary name until close, and the 32-bit stream clock unwrapped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "sdk/quadro/CMP4Writer.h"
#include "sdk/quadro/FakeMP4Writer.h"
#include "tests/recording-files/MediaSamples.h"

using rectest::EncodedStream;
using rectest::Probe;
using rectest::TempDir;

namespace {

_VIDEO_PARAM VideoParam(const char* codec, const EncodedStream& v, bool withPriv) {
  _VIDEO_PARAM p{};
  std::strcpy(p.szCodec, codec);
  p.nWidth = v.width;
  p.nHeight = v.height;
  p.nFrameRate = v.fps;
  p.nBitRate = 400000;
  if (withPriv && v.extradata.size() <= sizeof p.priv) {
    std::memcpy(p.priv, v.extradata.data(), v.extradata.size());
    p.nPrivLen = int(v.extradata.size());
  }
  return p;
}

_AUDIO_PARAM AudioParam(const char* codec, int rate) {
  _AUDIO_PARAM p{};
  std::strcpy(p.szCodec, codec);
  p.nSampleRate = rate;
  p.nBitsPerSample = 16;
  p.nChannels = 1;
  p.nCodedBits = 8;
  return p;
}

// The stream session's stamp: the frame's millisecond double cut to 32 bits.
int64_t SessionStamp(double ms) { return int64_t(int32_t(int64_t(ms))); }

// Writes video frames [from, count) and the audio of the same span,
// interleaved by time, with stamps starting at startMs.
void WriteInterleaved(IMP4Writer& w, const EncodedStream& v, const EncodedStream* a, double startMs, size_t from = 0) {
  size_t vi = from, ai = 0;
  const int64_t skip = v.frames[from].ptsMs;
  while (vi < v.frames.size() || (a && ai < a->frames.size())) {
    const bool video = !a || ai >= a->frames.size() ||
                       (vi < v.frames.size() && v.frames[vi].ptsMs - skip <= a->frames[ai].ptsMs);
    const auto& f = video ? v.frames[vi++] : a->frames[ai++];
    const double ms = startMs + double(video ? f.ptsMs - skip : f.ptsMs);
    w.WriteOneFrame(video ? 1 : 0, f.data.data(), long(f.data.size()), SessionStamp(ms), f.key ? 1 : 0, 0);
  }
}

double Duration(const std::map<std::string, std::string>& p) { return std::stod(p.at("duration")); }

// One whole file of video and audio, opened, written interleaved and closed.
void WriteFile(CMP4Writer& w, const std::string& path, const _VIDEO_PARAM& vp, const _AUDIO_PARAM& ap,
               const EncodedStream& v, const EncodedStream& a, double startMs) {
  ASSERT_GT(w.OpenWrite(path.c_str(), &vp, &ap), 0);
  WriteInterleaved(w, v, &a, startMs);
  w.CloseFile();
  w.WaitWritten();  // closing finishes in the background
}

// Audio frames a file can hold: those ahead of the first key frame (the
// encoder's priming) have no file to go into yet.
long AudioFramesAfterStart(const EncodedStream& a) {
  return long(std::count_if(a.frames.begin(), a.frames.end(), [](const auto& f) { return f.ptsMs >= 0; }));
}

}  // namespace

TEST(Mp4Writer, H264WithG711BecomesH264WithAac) {
  const EncodedStream v = rectest::EncodeVideo("libx264", 352, 288, 25, 250, 50);
  const EncodedStream a = rectest::EncodeG711(10000);
  TempDir dir;
  const std::string tmp = dir.File("083005-av-1.mp4.tmp");
  CMP4Writer w;
  const _VIDEO_PARAM vp = VideoParam("H264", v, false);
  const _AUDIO_PARAM ap = AudioParam("G711U", 8000);
  ASSERT_GT(w.OpenWrite(tmp.c_str(), &vp, &ap), 0);
  WriteInterleaved(w, v, &a, 123456.0);
  EXPECT_EQ(w.CloseFile(), 0);
  w.WaitWritten();
  ASSERT_TRUE(std::filesystem::exists(tmp)) << "a .tmp path is the caller's to rename";

  const auto video = Probe(tmp, "v:0");
  EXPECT_EQ(video.count("error"), 0u) << video.at("error");
  EXPECT_EQ(video.at("codec_name"), "h264");
  EXPECT_EQ(video.at("nb_read_frames"), "250");
  EXPECT_NEAR(Duration(video), 10.0, 0.15);
  const auto audio = Probe(tmp, "a:0");
  EXPECT_EQ(audio.at("codec_name"), "aac");
  EXPECT_GE(std::stoi(audio.at("nb_read_frames")), 75);  // 10 s of 1024-sample frames at 8 kHz

  const std::string mp4 = dir.File("083005-av-1.mp4");
  std::filesystem::rename(tmp, mp4);
  _VIDEO_PARAM rv;
  _AUDIO_PARAM ra;
  ASSERT_EQ(w.OpenRead(mp4.c_str(), &rv, &ra), 0);
  int seconds = -1;
  EXPECT_EQ(w.GetAllTime(&seconds), 0);
  EXPECT_EQ(seconds, 10);
  EXPECT_STREQ(rv.szCodec, "H264");
  EXPECT_EQ(rv.nWidth, 352);
  EXPECT_EQ(rv.nHeight, 288);
  EXPECT_EQ(rv.nFrameRate, 25);
  ASSERT_GT(rv.nPrivLen, 4) << "parameter sets taken from the first key frame";
  EXPECT_EQ(rv.priv[4] & 0x1F, 7);
  EXPECT_STREQ(ra.szCodec, "AAC");
  EXPECT_EQ(ra.nSampleRate, 8000);
  EXPECT_EQ(w.CloseFile(), 0);
  w.WaitWritten();
  EXPECT_EQ(w.GetAllTime(&seconds), -1);
}

TEST(Mp4Writer, WrittenUnderATemporaryNameUntilClosed) {
  const EncodedStream v = rectest::EncodeVideo("libx264", 320, 240, 25, 50, 25, true);
  TempDir dir;
  const std::string mp4 = dir.File("101500-vv-0.mp4");
  CMP4Writer w;
  const _VIDEO_PARAM vp = VideoParam("H264", v, true);
  ASSERT_GT(w.OpenWrite(mp4.c_str(), &vp, nullptr), 0);
  WriteInterleaved(w, v, nullptr, 0);
  EXPECT_TRUE(std::filesystem::exists(mp4 + ".tmp"));
  EXPECT_FALSE(std::filesystem::exists(mp4));
  w.CloseFile();
  w.WaitWritten();  // closing finishes in the background
  EXPECT_FALSE(std::filesystem::exists(mp4 + ".tmp"));
  ASSERT_TRUE(std::filesystem::exists(mp4));
  const auto p = Probe(mp4);
  EXPECT_EQ(p.at("codec_name"), "h264");
  EXPECT_EQ(p.at("nb_read_frames"), "50");
  EXPECT_NEAR(Duration(p), 2.0, 0.1);
}

TEST(Mp4Writer, H265AndAacPassThrough) {
  const EncodedStream v = rectest::EncodeVideo("libx265", 352, 288, 25, 100, 25, true);
  const EncodedStream a = rectest::EncodeAac(4000, 16000);
  TempDir dir;
  const std::string mp4 = dir.File("120000-av-1.mp4");
  CMP4Writer w;
  WriteFile(w, mp4, VideoParam("H265", v, true), AudioParam("AAC", 16000), v, a, 5000);
  const auto video = Probe(mp4, "v:0");
  EXPECT_EQ(video.count("error"), 0u) << video.at("error");
  EXPECT_EQ(video.at("codec_name"), "hevc");
  EXPECT_EQ(video.at("nb_read_frames"), "100");
  EXPECT_NEAR(Duration(video), 4.0, 0.15);
  const auto audio = Probe(mp4, "a:0");
  EXPECT_EQ(audio.at("codec_name"), "aac");
  EXPECT_EQ(audio.at("nb_read_frames"), std::to_string(AudioFramesAfterStart(a)));
}

// AAC as some cameras send it, each frame behind an ADTS header: the
// header goes (FFmpeg's aac_adtstoasc), the same frames land in the file,
// and reading the file back gives its parameter sets in Annex-B.
TEST(Mp4Writer, AacBehindAdtsHeadersAndParameterSetsReadBack) {
  const EncodedStream v = rectest::EncodeVideo("libx264", 176, 144, 25, 50, 25);
  EncodedStream a = rectest::EncodeAac(2000, 16000);
  for (auto& f : a.frames) {
    const size_t n = f.data.size() + 7;
    // MPEG-4 AAC-LC, 16 kHz (index 8), mono, no CRC.
    const uint8_t adts[7] = {0xFF,
                             0xF1,
                             uint8_t((1 << 6) | (8 << 2)),
                             uint8_t((1 << 6) | (n >> 11)),
                             uint8_t(n >> 3),
                             uint8_t(((n & 7) << 5) | 0x1F),
                             0xFC};
    f.data.insert(f.data.begin(), adts, adts + 7);
  }
  TempDir dir;
  const std::string mp4 = dir.File("adts.mp4");
  CMP4Writer w;
  // No private data: the parameter sets come with the first key frame.
  WriteFile(w, mp4, VideoParam("H264", v, false), AudioParam("AAC", 16000), v, a, 0);
  const auto audio = Probe(mp4, "a:0");
  EXPECT_EQ(audio.count("error"), 0u) << audio.at("error");
  EXPECT_EQ(audio.at("codec_name"), "aac");
  EXPECT_EQ(audio.at("nb_read_frames"), std::to_string(AudioFramesAfterStart(a)));
  EXPECT_EQ(rectest::Run("ffmpeg -nostdin -v error -i '" + mp4 + "' -f null - 2>&1"), "") << "decodes silently";
  _VIDEO_PARAM back{};
  _AUDIO_PARAM backAudio{};
  ASSERT_EQ(w.OpenRead(mp4.c_str(), &back, &backAudio), 0);
  EXPECT_STREQ(back.szCodec, "H264");
  ASSERT_GT(back.nPrivLen, 8);
  const uint8_t startCode[4] = {0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(back.priv, startCode, 4), 0) << "Annex-B, not the file's avcC";
  EXPECT_EQ(back.priv[4] & 0x1F, 7) << "the SPS first";
  EXPECT_EQ(backAudio.nSampleRate, 16000);
}

TEST(Mp4Writer, AudioOnlyALawBecomesAac) {
  const EncodedStream a = rectest::EncodeG711(3000, 20, true);
  TempDir dir;
  const std::string mp4 = dir.File("audio.mp4");
  CMP4Writer w;
  const _AUDIO_PARAM ap = AudioParam("G711A", 8000);
  ASSERT_GT(w.OpenWrite(mp4.c_str(), nullptr, &ap), 0);
  for (const auto& f : a.frames)
    w.WriteOneFrame(0, f.data.data(), long(f.data.size()), SessionStamp(1000.0 + double(f.ptsMs)), 0, 0);
  w.CloseFile();
  w.WaitWritten();  // closing finishes in the background
  const auto p = Probe(mp4, "a:0");
  EXPECT_EQ(p.count("error"), 0u) << p.at("error");
  EXPECT_EQ(p.at("codec_name"), "aac");
  EXPECT_NEAR(Duration(p), 3.0, 0.2);
}

// Stream time past 24.8 days wraps the 32-bit stamp; the file goes on.
TEST(Mp4Writer, StampsAcrossThe32BitWrapKeepTheirSpacing) {
  const EncodedStream v = rectest::EncodeVideo("libx264", 176, 144, 25, 100, 25);
  TempDir dir;
  const std::string mp4 = dir.File("wrap.mp4");
  CMP4Writer w;
  const _VIDEO_PARAM vp = VideoParam("H264", v, false);
  ASSERT_GT(w.OpenWrite(mp4.c_str(), &vp, nullptr), 0);
  WriteInterleaved(w, v, nullptr, 2147483647.0 - 2000.0);
  w.CloseFile();
  w.WaitWritten();  // closing finishes in the background
  const auto p = Probe(mp4);
  EXPECT_EQ(p.at("nb_read_frames"), "100");
  EXPECT_NEAR(Duration(p), 4.0, 0.1);
}

// The file lasts as long as it took to record: a camera whose clock runs
// slow (each picture stamped 40 ms after the last, sent every 80 ms) is
// timed by arrival once it is two seconds behind; the frames held for a late
// reader, which arrive at once at the start, keep their stamps.
TEST(Mp4Writer, ACameraWhoseClockRunsSlowIsTimedByArrival) {
  const EncodedStream v = rectest::EncodeVideo("libx264", 176, 144, 25, 250, 25);
  struct Case {
    const char* what;
    int arrivalMs;  // between frames
    int burst;      // the first frames that arrive at once
    double seconds;
  };
  const Case cases[] = {
      {"slow camera clock", 80, 0, 250 * 0.08 - 2.0},
      {"a late reader's burst", 40, 50, 10.0},
      {"in step", 40, 0, 10.0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string mp4 = dir.File("slow.mp4");
    CMP4Writer w;
    int64_t now = 0;
    w.SetTickSource([&now] { return now; });
    const _VIDEO_PARAM vp = VideoParam("H264", v, false);
    ASSERT_GT(w.OpenWrite(mp4.c_str(), &vp, nullptr), 0);
    for (size_t i = 0; i < v.frames.size(); ++i) {
      now = int64_t(std::max<int>(int(i) - c.burst, 0)) * c.arrivalMs;
      const auto& f = v.frames[i];
      w.WriteOneFrame(1, f.data.data(), long(f.data.size()), 1000 + int64_t(i) * 40, f.key ? 1 : 0, 0);
    }
    w.CloseFile();
    w.WaitWritten();
    const auto p = Probe(mp4);
    EXPECT_EQ(p.at("nb_read_frames"), "250") << c.what;
    EXPECT_NEAR(Duration(p), c.seconds, 0.3) << c.what;
  }
}

TEST(Mp4Writer, TheFileBeginsAtAKeyFrame) {
  const EncodedStream v = rectest::EncodeVideo("libx264", 176, 144, 25, 100, 25);
  TempDir dir;
  const std::string mp4 = dir.File("late.mp4");
  CMP4Writer w;
  const _VIDEO_PARAM vp = VideoParam("H264", v, false);
  ASSERT_GT(w.OpenWrite(mp4.c_str(), &vp, nullptr), 0);
  WriteInterleaved(w, v, nullptr, 0, 10);  // joins mid-GOP: frames 10..24 are dropped
  w.CloseFile();
  w.WaitWritten();  // closing finishes in the background
  const auto p = Probe(mp4);
  EXPECT_EQ(p.count("error"), 0u) << p.at("error");
  EXPECT_EQ(p.at("nb_read_frames"), "75");
}

// A disk that stalls (the writer threads held still): closing a file and
// opening the next return at once, the closed file finishes once the disk
// is back, and both files are whole.
TEST(Mp4Writer, ClosingAFileNeverWaitsForTheDisk) {
  const EncodedStream v = rectest::EncodeVideo("libx264", 176, 144, 25, 100, 25);
  TempDir dir;
  const _VIDEO_PARAM vp = VideoParam("H264", v, false);
  CMP4Writer w;
  w.HoldWriters(true);
  ASSERT_GT(w.OpenWrite(dir.File("first.mp4").c_str(), &vp, nullptr), 0);
  for (size_t i = 0; i < 50; ++i)
    EXPECT_EQ(w.WriteOneFrame(1, v.frames[i].data.data(), long(v.frames[i].data.size()), int64_t(i) * 40,
                              v.frames[i].key, 0),
              0);
  w.CloseFile();  // returns although nothing of the file could be written yet
  EXPECT_FALSE(std::filesystem::exists(dir.File("first.mp4"))) << "not finished while the disk stalls";
  ASSERT_GT(w.OpenWrite(dir.File("second.mp4").c_str(), &vp, nullptr), 0);
  for (size_t i = 50; i < 100; ++i)
    w.WriteOneFrame(1, v.frames[i].data.data(), long(v.frames[i].data.size()), int64_t(i) * 40, v.frames[i].key, 0);
  w.CloseFile();
  w.HoldWriters(false);
  w.WaitWritten();
  for (const char* name : {"first.mp4", "second.mp4"}) {
    const auto p = Probe(dir.File(name));
    EXPECT_EQ(p.count("error"), 0u) << name;
    EXPECT_EQ(p.at("nb_read_frames"), "50") << name;
  }
}

// Audio whose clock disagrees with the picture's by seconds (a stream that
// broke off and came back) begins with the picture; audio a little apart
// keeps its own stamps.
TEST(Mp4Writer, AudioFarFromThePictureBeginsWithIt) {
  const EncodedStream v = rectest::EncodeVideo("libx264", 176, 144, 25, 100, 25);
  const EncodedStream a = rectest::EncodeG711(4000);
  const _VIDEO_PARAM vp = VideoParam("H264", v, false);
  const _AUDIO_PARAM ap = AudioParam("G711U", 8000);
  for (const double skewMs : {3000.0, 200.0}) {
    TempDir dir;
    const std::string mp4 = dir.File("skew.mp4");
    CMP4Writer w;
    ASSERT_GT(w.OpenWrite(mp4.c_str(), &vp, &ap), 0);
    for (size_t i = 0; i < v.frames.size(); ++i) {
      w.WriteOneFrame(1, v.frames[i].data.data(), long(v.frames[i].data.size()), int64_t(i) * 40, v.frames[i].key, 0);
      if (i < a.frames.size())
        w.WriteOneFrame(0, a.frames[i].data.data(), long(a.frames[i].data.size()), int64_t(i * 40 + skewMs), 0, 0);
    }
    w.CloseFile();
    w.WaitWritten();
    const auto p = Probe(mp4, "a:0");
    EXPECT_EQ(p.count("error"), 0u) << p.at("error");
    // 4 s of picture and of sound: 3 s apart they would make a 7 s file.
    EXPECT_NEAR(Duration(p), 4.0 + (skewMs > 500 ? 0.0 : skewMs / 1000), 0.25) << skewMs;
  }
}

// A file closed before its first key frame came holds nothing: none is
// left, under either name.
TEST(Mp4Writer, AFileWithoutFramesLeavesNothing) {
  TempDir dir;
  const EncodedStream v = rectest::EncodeVideo("libx264", 176, 144, 25, 30, 25);
  const _VIDEO_PARAM vp = VideoParam("H264", v, false);
  CMP4Writer w;
  for (const std::string name : {"a.mp4", "b.mp4.tmp"}) {
    ASSERT_GT(w.OpenWrite(dir.File(name).c_str(), &vp, nullptr), 0);
    w.WriteOneFrame(1, v.frames[1].data.data(), long(v.frames[1].data.size()), 40, 0, 0);  // not a key frame
    w.CloseFile();
    w.WaitWritten();  // closing finishes in the background
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Mp4Writer, Refusals) {
  TempDir dir;
  CMP4Writer w;
  const EncodedStream v = rectest::EncodeVideo("libx264", 176, 144, 25, 2, 25);
  const _VIDEO_PARAM vp = VideoParam("H264", v, false);
  const _VIDEO_PARAM unknown = VideoParam("VP8", v, false);
  const _AUDIO_PARAM noRate = AudioParam("G711U", 0);
  const unsigned char d[4] = {0, 0, 0, 1};
  EXPECT_EQ(w.WriteOneFrame(1, d, 4, 0, 1, 0), -1) << "nothing open";
  EXPECT_LE(w.OpenWrite(nullptr, &vp, nullptr), 0);
  EXPECT_LE(w.OpenWrite(dir.File("a.mp4").c_str(), nullptr, nullptr), 0);
  EXPECT_LE(w.OpenWrite(dir.File("b.mp4").c_str(), &unknown, nullptr), 0);
  EXPECT_LE(w.OpenWrite(dir.File("c.mp4").c_str(), &vp, &noRate), 0);
  EXPECT_LE(w.OpenWrite(dir.File("no/such/d.mp4").c_str(), &vp, nullptr), 0);
  EXPECT_EQ(w.OpenRead(dir.File("missing.mp4").c_str(), nullptr, nullptr), -1);
  rectest::WriteAll(dir.File("junk.mp4"), std::vector<uint8_t>(1000, 0x42));
  EXPECT_EQ(w.OpenRead(dir.File("junk.mp4").c_str(), nullptr, nullptr), -1);
  int seconds = 0;
  EXPECT_EQ(w.GetAllTime(&seconds), -1);
  EXPECT_EQ(w.CloseFile(), 0);
  w.WaitWritten();
}

TEST(Mp4Writer, FakeRecordsCalls) {
  FakeMP4Writer fake;
  const _VIDEO_PARAM vp = VideoParam("H264", rectest::EncodedStream{}, false);
  const unsigned char d[2] = {1, 2};
  fake.SetAllTime(42);
  EXPECT_EQ(fake.OpenWrite("/r/083005-vv-1.mp4.tmp", &vp, nullptr), 1);
  fake.WriteOneFrame(1, d, 2, SessionStamp(4294967296.0 + 40.0), 1, 0);
  fake.CloseFile();
  int seconds = 0;
  fake.GetAllTime(&seconds);
  EXPECT_EQ(seconds, 42);
  const std::vector<std::string> want = {"OpenWrite(/r/083005-vv-1.mp4.tmp,H264,null)", "WriteOneFrame(1,2,40,1)",
                                         "CloseFile()", "GetAllTime()"};
  EXPECT_EQ(fake.Calls(), want);
}
