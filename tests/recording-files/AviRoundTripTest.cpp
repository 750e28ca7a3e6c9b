// Real H.264 / H.265 (+ G.711) frames from FFmpeg's encoders written with our
// writer and read back with our reader; ffprobe checks every file we write,
// and our reader reads files that FFmpeg's own avi muxer wrote.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "sdk/avi/CReadAviFile.h"
#include "sdk/avi/CWriteAviFile.h"
#include "tests/recording-files/MediaSamples.h"

using rectest::EncodedStream;
using rectest::Probe;
using rectest::TempDir;

namespace {

struct Chunk {
  bool video;
  bool key;
  std::vector<uint8_t> data;
};

// Writes video (and audio) interleaved by timestamp; returns the chunks as
// the file must hold them (the first video chunk carries the private data).
std::vector<Chunk> WriteRecording(const std::string& path, const char* codec, const EncodedStream& v,
                                  const EncodedStream* a, bool privFromExtradata) {
  const AVI_VIDEO_DESC vd = rectest::VideoDesc(codec, v.width, v.height, v.fps, 400000,
                                               privFromExtradata ? v.extradata : std::vector<uint8_t>{});
  const AVI_AUDIO_DESC ad = rectest::AudioDesc("G711");
  CWriteAviFile w;
  EXPECT_EQ(w.SetFileName(path), 0);
  w.SetMediaParam(a != nullptr, &ad, &vd);
  EXPECT_EQ(w.Start(), 1);
  std::vector<Chunk> chunks;
  size_t vi = 0, ai = 0;
  while (vi < v.frames.size() || (a && ai < a->frames.size())) {
    const bool takeVideo = !a || ai >= a->frames.size() ||
                           (vi < v.frames.size() && v.frames[vi].ptsMs <= a->frames[ai].ptsMs);
    if (takeVideo) {
      const auto& f = v.frames[vi++];
      EXPECT_EQ(w.WriteVideoFrame(f.key, f.data.data(), int(f.data.size())), 0);
      Chunk c{true, f.key, f.data};
      if (vi == 1) c.data.insert(c.data.begin(), vd.priv, vd.priv + vd.privlen);
      chunks.push_back(std::move(c));
    } else {
      const auto& f = a->frames[ai++];
      EXPECT_EQ(w.WriteAudioFrame(f.data.data(), int(f.data.size())), 0);
      chunks.push_back({false, true, f.data});
    }
  }
  EXPECT_EQ(w.Stop(), 1);
  return chunks;
}

std::vector<Chunk> ReadChunks(CReadAviFile& r) {
  std::vector<Chunk> out;
  std::vector<unsigned char> buf(avi::kMaxChunkBytes);
  for (;;) {
    int video = -1, key = -1;
    const int n = r.ReadFrame(buf.data(), &video, &key);
    if (n <= 0) break;
    out.push_back({video == 1, key == 1, std::vector<uint8_t>(buf.begin(), buf.begin() + n)});
  }
  return out;
}

void ExpectSameChunks(const std::vector<Chunk>& got, const std::vector<Chunk>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].video, want[i].video) << i;
    ASSERT_EQ(got[i].data, want[i].data) << i;
    ASSERT_EQ(got[i].key, want[i].key) << "key flag of chunk " << i;
  }
}

double Seconds(const std::map<std::string, std::string>& probe) { return std::stod(probe.at("duration")); }

// The audio description our reader gives of a file ("" codec when refused).
AVI_AUDIO_DESC ReadAudioDesc(const std::string& file) {
  AVI_AUDIO_DESC desc{};
  CReadAviFile r;
  if (r.Open(file) == 1) r.GetAudioHeader(&desc);
  return desc;
}

}  // namespace

TEST(AviRoundTrip, H264WithG711ReadBackByUsAndByFfprobe) {
  const EncodedStream v = rectest::EncodeVideo("libx264", 352, 288, 25, 750, 50);
  const EncodedStream a = rectest::EncodeG711(30000);
  ASSERT_EQ(v.frames.size(), 750u);
  TempDir dir;
  const std::string path = dir.File("083005-av-1.avi");
  const std::vector<Chunk> written = WriteRecording(path, "H264", v, &a, false);

  const auto probe = Probe(path);
  EXPECT_EQ(probe.count("error"), 0u) << probe.at("error");
  EXPECT_EQ(probe.at("codec_name"), "h264");
  EXPECT_EQ(probe.at("nb_read_frames"), "750");
  EXPECT_EQ(probe.at("width"), "352");
  EXPECT_NEAR(Seconds(probe), 30.0, 0.05);

  CReadAviFile r;
  ASSERT_EQ(r.Open(path), 1);
  EXPECT_EQ(r.GetMediaType(), 17);
  EXPECT_EQ(r.GetTotalSeconds(), 30);
  AVI_AUDIO_DESC ad{};
  r.GetAudioHeader(&ad);
  EXPECT_STREQ(ad.codec, "G711");
  EXPECT_EQ(ad.samplerate, 8000);
  // The private data handed on is the parameter sets in front of the first picture.
  _VIDEO_PARAM vp{};
  _AUDIO_PARAM ap{};
  unsigned char type = 0;
  r.GetMediaParam(&type, &vp, &ap);
  EXPECT_STREQ(vp.szCodec, "H264");
  ASSERT_GT(vp.nPrivLen, 8);
  EXPECT_EQ(vp.priv[4] & 0x1F, 7);
  EXPECT_EQ(vp.priv[vp.nPrivLen], 0) << "ends before the next start code";
  ExpectSameChunks(ReadChunks(r), written);
  EXPECT_EQ(r.ReadFrame(std::vector<unsigned char>(avi::kMaxChunkBytes).data(), nullptr, nullptr), -2);

  // Entry k is the last key frame among frames 0..25k: seconds 4 and 5 share frame 100.
  ASSERT_EQ(r.SeekToSecond(5), 0);
  EXPECT_EQ(r.GetCurSecond(), 4);
  std::vector<unsigned char> buf(avi::kMaxChunkBytes);
  int video = 0, key = 0;
  const int n = r.ReadFrame(buf.data(), &video, &key);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + n), v.frames[100].data);
  EXPECT_EQ(key, 1);
}

TEST(AviRoundTrip, H264VideoOnlyWithParameterSetsAsPrivateData) {
  const EncodedStream v = rectest::EncodeVideo("libx264", 320, 240, 25, 100, 25, true);
  ASSERT_FALSE(v.extradata.empty());
  TempDir dir;
  const std::string path = dir.File("101500-vv-2.avi");
  const std::vector<Chunk> written = WriteRecording(path, "H.264", v, nullptr, true);
  const auto probe = Probe(path);
  EXPECT_EQ(probe.at("codec_name"), "h264");
  EXPECT_EQ(probe.at("nb_read_frames"), "100");
  EXPECT_NEAR(Seconds(probe), 4.0, 0.05);
  CReadAviFile r;
  ASSERT_EQ(r.Open(path), 1);
  EXPECT_EQ(r.GetMediaType(), 16);
  EXPECT_EQ(r.GetTotalSeconds(), 4);
  AVI_VIDEO_DESC vd{};
  r.GetVideoHeader(&vd);
  ASSERT_EQ(vd.privlen, int(v.extradata.size()));
  EXPECT_EQ(0, std::memcmp(vd.priv, v.extradata.data(), v.extradata.size()));
  ExpectSameChunks(ReadChunks(r), written);
}

// H.265 is labelled H.265 (not MPEG-4), so FFmpeg decodes it and our reader
// finds its key frames.
TEST(AviRoundTrip, H265WithG711IsLabelledH265) {
  const EncodedStream v = rectest::EncodeVideo("libx265", 352, 288, 25, 250, 25);
  const EncodedStream a = rectest::EncodeG711(10000);
  ASSERT_EQ(v.frames.size(), 250u);
  TempDir dir;
  const std::string path = dir.File("120000-av-1.avi");
  const std::vector<Chunk> written = WriteRecording(path, "H265", v, &a, false);
  const std::vector<uint8_t> bytes = rectest::ReadAll(path);
  EXPECT_EQ(std::string(bytes.begin() + 112, bytes.begin() + 116), "H265");
  const auto probe = Probe(path);
  EXPECT_EQ(probe.count("error"), 0u) << probe.at("error");
  EXPECT_EQ(probe.at("codec_name"), "hevc");
  EXPECT_EQ(probe.at("nb_read_frames"), "250");
  EXPECT_NEAR(Seconds(probe), 10.0, 0.05);
  CReadAviFile r;
  ASSERT_EQ(r.Open(path), 1);
  AVI_VIDEO_DESC vd{};
  r.GetVideoHeader(&vd);
  EXPECT_STREQ(vd.codec, "H265");
  EXPECT_EQ(r.GetTotalSeconds(), 10);
  ExpectSameChunks(ReadChunks(r), written);
}

TEST(AviRoundTrip, ReaderReadsFilesOfFfmpegsAviMuxer) {
  struct Case {
    const char* name;
    const char* args;
    int mediaType;
    const char* codec;
  };
  const Case cases[] = {
      {"h264.avi", "-c:v libx264 -g 25", 16, "H264"},
      {"h264-pcmu.avi", "-c:v libx264 -g 25 -c:a pcm_mulaw", 17, "H264"},
      {"hevc.avi", "-c:v libx265 -vtag HEVC -x265-params log-level=error:keyint=25:min-keyint=25:scenecut=0", 16,
       "H265"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File(c.name);
    const std::string audioIn = c.mediaType == 17 ? " -f lavfi -i sine=r=8000" : "";
    int rc = -1;
    rectest::Run("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=352x288:rate=25" + audioIn +
                     " -t 4 -pix_fmt yuv420p " + c.args + " '" + path + "' 2>&1",
                 &rc);
    ASSERT_EQ(rc, 0);
    const auto probe = Probe(path);
    const int frames = std::stoi(probe.at("nb_read_frames"));
    ASSERT_EQ(frames, 100);
    CReadAviFile r;
    ASSERT_EQ(r.Open(path), 1);
    EXPECT_EQ(r.GetMediaType(), c.mediaType);
    AVI_VIDEO_DESC vd{};
    r.GetVideoHeader(&vd);
    EXPECT_STREQ(vd.codec, c.codec);
    EXPECT_EQ(vd.width, 352);
    EXPECT_EQ(vd.framerate, 25);
    EXPECT_EQ(r.GetTotalSeconds(), 4);
    const std::vector<Chunk> chunks = ReadChunks(r);
    int video = 0, audio = 0, keys = 0;
    for (const Chunk& ch : chunks) {
      video += ch.video;
      audio += !ch.video;
      keys += ch.video && ch.key;
    }
    EXPECT_EQ(video, frames);
    EXPECT_EQ(audio > 0, c.mediaType == 17);
    EXPECT_EQ(keys, 4) << "one key frame per second";
    ASSERT_EQ(r.SeekToSecond(2), 0);
    EXPECT_EQ(r.GetCurSecond(), 2);
  }
}

// Audio headers other players time right: 12 s of G.711 last 12 s in
// ffprobe (the audio length is patched at close), AAC is known by its tag.
// Files with the old audio values still read the same in our reader.
TEST(AviRoundTrip, AudioHeadersThatOtherPlayersReadRight) {
  const EncodedStream v = rectest::EncodeVideo("libx264", 176, 144, 25, 300, 25);
  const EncodedStream g711 = rectest::EncodeG711(12000);
  TempDir dir;
  const std::string path = dir.File("g711.avi");
  WriteRecording(path, "H264", v, &g711, false);
  int rc = -1;
  const std::string audio = rectest::Run(
      "ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,bit_rate "
      "-of default=nw=1 '" +
          path + "' 2>&1",
      &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_NE(audio.find("codec_name=pcm_mulaw"), std::string::npos) << audio;
  EXPECT_NE(audio.find("bit_rate=64000"), std::string::npos) << audio;
  // Where FFmpeg places the last audio packet, plus its length: the sound's end.
  const std::string packets = rectest::Run(
      "ffprobe -v error -select_streams a:0 -show_entries "
      "packet=pts_time,duration_time -of csv=p=0 '" +
      path + "' 2>&1");
  const size_t last = packets.find_last_of('\n', packets.size() - 2);
  const std::string line = packets.substr(last == std::string::npos ? 0 : last + 1);
  double pts = 0, len = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf", &pts, &len), 2) << line;
  EXPECT_NEAR(pts + len, 12.0, 0.1) << "12 s of sound, not 6";
  // Decodes without a word from FFmpeg.
  EXPECT_EQ(rectest::Run("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1"), "");

  // The same file with the audio header values written before: our reader
  // describes it just the same.
  const AVI_AUDIO_DESC fresh = ReadAudioDesc(path);
  std::vector<uint8_t> old = rectest::ReadAll(path);
  auto put = [&](size_t off, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) old[off + size_t(i)] = uint8_t(value >> (8 * i));
  };
  put(4428, 16000, 4), put(4432, 2, 2), put(4434, 0, 2), put(4388, 0x75400, 4);
  rectest::WriteAll(dir.File("old.avi"), old);
  const AVI_AUDIO_DESC legacy = ReadAudioDesc(dir.File("old.avi"));
  EXPECT_EQ(std::memcmp(&legacy, &fresh, sizeof legacy), 0);
  EXPECT_STREQ(legacy.codec, "G711");

  // AAC as FFmpeg's own AVI muxer lays it out (tag 0xFF, a frame per chunk,
  // the AudioSpecificConfig as extradata): FFmpeg decodes it without a word
  // and times it right; our reader says AAC.
  const EncodedStream aac = rectest::EncodeAac(4000, 16000, 1);
  const AVI_VIDEO_DESC vd = rectest::VideoDesc("H264", 176, 144, 25);
  const AVI_AUDIO_DESC ad = rectest::AudioDesc("AAC", 16000, 16, 1);
  CWriteAviFile w;
  w.SetFileName(dir.File("aac.avi"));
  w.SetMediaParam(1, &ad, &vd);
  w.Start();
  for (size_t i = 0; i < 100; ++i) {
    w.WriteVideoFrame(v.frames[i].key, v.frames[i].data.data(), int(v.frames[i].data.size()));
    if (i < aac.frames.size()) w.WriteAudioFrame(aac.frames[i].data.data(), int(aac.frames[i].data.size()));
  }
  w.Stop();
  const std::string aacFile = dir.File("aac.avi");
  std::vector<uint8_t> bytes = rectest::ReadAll(aacFile);
  EXPECT_EQ(bytes[4420] | bytes[4421] << 8, 0xFF);
  EXPECT_EQ(Probe(aacFile, "a:0").at("codec_name"), "aac");
  const std::string stream = rectest::Run(
      "ffprobe -v error -select_streams a:0 -show_entries "
      "stream=profile,extradata_size,sample_rate,channels,duration "
      "-of default=nw=1 '" +
      aacFile + "' 2>&1");
  EXPECT_NE(stream.find("profile=LC"), std::string::npos) << stream;
  EXPECT_NE(stream.find("extradata_size=2"), std::string::npos) << stream;
  const size_t at = stream.find("duration=");
  ASSERT_NE(at, std::string::npos) << stream;
  EXPECT_NEAR(std::atof(stream.c_str() + at + 9), aac.frames.size() * 1024 / 16000.0, 0.1) << stream;
  EXPECT_EQ(rectest::Run("ffmpeg -nostdin -v error -i '" + aacFile + "' -f null - 2>&1"), "");
  const AVI_AUDIO_DESC got = ReadAudioDesc(aacFile);
  EXPECT_STREQ(got.codec, "AAC");
  EXPECT_EQ(got.samplerate, 16000);
  EXPECT_EQ(got.channels, 1);

  // An AAC file of the constant-rate layout written before (scale 1, sample
  // size 1, a 16-byte format, the byte count as length): read as before.
  old = bytes;
  const struct {
    size_t off;
    uint32_t value;
    int bytes;
  } earlierLayout[] = {{4376, 1, 4},     {4380, 16000, 4}, {4400, 1, 4}, {4416, 16, 4},
                       {4428, 32000, 4}, {4432, 2, 2},     {4434, 0, 2}, {4436, avi::FourCC("JUNK"), 4},
                       {4440, 4116, 4},  {4444, 4, 4},     {4448, 0, 4}, {4452, avi::FourCC("01wb"), 4},
                       {4456, 0, 4}};
  for (const auto& f : earlierLayout) put(f.off, f.value, f.bytes);
  rectest::WriteAll(dir.File("aac-before.avi"), old);
  const AVI_AUDIO_DESC was = ReadAudioDesc(dir.File("aac-before.avi"));
  EXPECT_EQ(std::memcmp(&was, &got, sizeof was), 0);
  CReadAviFile earlier;
  ASSERT_EQ(earlier.Open(dir.File("aac-before.avi")), 1);
  EXPECT_EQ(earlier.GetTotalSeconds(), 4);
}
