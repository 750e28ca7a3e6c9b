// The AVI writer against the record-file layout: header images rebuilt here
// field by field from the layout table, chunk/index arithmetic on small
// hand-made frames, and the close-time patching with a controlled clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "sdk/avi/CWriteAviFile.h"
#include "tests/recording-files/MediaSamples.h"

using rectest::LE32;
using rectest::ReadAll;
using rectest::TempDir;

namespace {

// One field of the header table: a fourcc (tag != nullptr) or a number.
struct Field {
  size_t off;
  int size;
  uint32_t value;
  const char* tag = nullptr;
};

std::vector<uint8_t> Image(size_t size, const std::vector<Field>& fields) {
  std::vector<uint8_t> img(size, 0);
  for (const Field& f : fields) {
    if (f.tag) {
      std::memcpy(&img[f.off], f.tag, std::strlen(f.tag));
      continue;
    }
    for (int i = 0; i < f.size; ++i) img[f.off + i] = uint8_t(f.value >> (8 * i));
  }
  return img;
}

Field Tag(size_t off, const char* t) { return {off, 4, 0, t}; }

// Offsets 0..4335 of both images: RIFF, hdrl, avih and the video stream list.
std::vector<Field> VideoPart(bool av, uint32_t w, uint32_t h, uint32_t bitrate, uint32_t fps, const char* handler) {
  return {Tag(0, "RIFF"),
          {4, 4, av ? 9888u : 5664u},
          Tag(8, "AVI "),
          Tag(12, "LIST"),
          {16, 4, av ? 8808u : 4584u},
          Tag(20, "hdrl"),
          Tag(24, "avih"),
          {28, 4, 56},
          {32, 4, 1000000 / fps},
          {36, 4, bitrate / 8},
          {40, 4, 0},
          {44, 4, 0x910},
          {48, 4, 0},
          {52, 4, 0},
          {56, 4, av ? 2u : 1u},
          {60, 4, 0x100000},
          {64, 4, w},
          {68, 4, h},
          Tag(88, "LIST"),
          {92, 4, 4240},
          Tag(96, "strl"),
          Tag(100, "strh"),
          {104, 4, 56},
          Tag(108, "vids"),
          Tag(112, handler),
          {116, 4, 0},
          {120, 2, 0},
          {122, 2, 0},
          {124, 4, 0},
          {128, 4, 1},
          {132, 4, fps},
          {136, 4, 0},
          {140, 4, 1801},
          {144, 4, 0x100000},
          {148, 4, 0xFFFFFFFF},
          {152, 4, 0},
          {156, 2, 0},
          {158, 2, 0},
          {160, 2, w},
          {162, 2, h},
          Tag(164, "strf"),
          {168, 4, 40},
          {172, 4, 40},
          {176, 4, w},
          {180, 4, h},
          {184, 2, 1},
          {186, 2, 24},
          Tag(188, handler),
          {192, 4, w * h * 3},
          Tag(212, "JUNK"),
          {216, 4, 4116},
          {220, 2, 4},
          {224, 4, 0},
          Tag(228, "00dc")};
}

std::vector<Field> Tail(size_t junk) {
  const size_t info = junk + 268;
  return {Tag(junk, "JUNK"),
          {junk + 4, 4, 260},
          Tag(junk + 8, "odml"),
          Tag(junk + 12, "dmlh"),
          {junk + 16, 4, 248},
          Tag(info, "LIST"),
          {info + 4, 4, 24},
          Tag(info + 8, "INFO"),
          Tag(info + 12, "ISFT"),
          {info + 16, 4, 11},
          Tag(info + 20, "Lavf"),
          Tag(info + 24, "52.7"),
          {info + 28, 2, '.' | '0' << 8},
          {info + 30, 1, 0},
          {info + 31, 1, 0},
          Tag(info + 32, "JUNK"),
          {info + 36, 4, 1016},
          Tag(info + 1056, "LIST"),
          {info + 1060, 4, 0},
          Tag(info + 1064, "movi")};
}

std::vector<uint8_t> GoldenAv(uint32_t w, uint32_t h, uint32_t bitrate, uint32_t fps, const char* vhandler, bool aac,
                              uint32_t rate, uint32_t ch) {
  std::vector<Field> f = VideoPart(true, w, h, bitrate, fps, vhandler);
  const std::vector<Field> stream = {Tag(4336, "LIST"),
                                     {4340, 4, 4216},
                                     Tag(4344, "strl"),
                                     Tag(4348, "strh"),
                                     {4352, 4, 56},
                                     Tag(4356, "auds"),
                                     aac ? Tag(4360, "MP4A") : Field{4360, 4, 1},
                                     {4388, 4, 0x75400},
                                     {4392, 4, 0x3000},
                                     {4396, 4, 0xFFFFFFFF},
                                     Tag(4412, "strf"),
                                     {4422, 2, ch},
                                     {4424, 4, rate}};
  // G.711 as players read it: byte rate 8000 a channel, block align 1, 8 bits.
  const std::vector<Field> g711 = {{4376, 4, 1},      {4380, 4, rate},      {4400, 4, 1},  {4416, 4, 16},
                                   {4420, 2, 7u},     {4428, 4, rate * ch}, {4432, 2, ch}, {4434, 2, 8u},
                                   Tag(4436, "JUNK"), {4440, 4, 4116},      {4444, 2, 4},  Tag(4452, "01wb")};
  // AAC as FFmpeg's AVI muxer writes it: frames of 1024 samples (16 kHz:
  // scale 8, rate 125), sample size 0, tag 0xFF, block align 768 a channel,
  // 16 bits and the two-byte AudioSpecificConfig (LC, 16 kHz, stereo: 14 10).
  const std::vector<Field> aacFormat = {{4376, 4, 8},     {4380, 4, 125},  {4400, 4, 0},        {4416, 4, 20},
                                        {4420, 2, 0xFFu}, {4428, 4, 0},    {4432, 2, 768 * ch}, {4434, 2, 16},
                                        {4436, 2, 2},     {4438, 1, 0x14}, {4439, 1, 0x10},     Tag(4440, "JUNK"),
                                        {4444, 4, 4112},  {4448, 2, 4},    Tag(4456, "01wb")};
  std::vector<Field> audio = stream;
  audio.insert(audio.end(), (aac ? aacFormat : g711).begin(), (aac ? aacFormat : g711).end());
  f.insert(f.end(), audio.begin(), audio.end());
  const std::vector<Field> tail = Tail(8560);
  f.insert(f.end(), tail.begin(), tail.end());
  return Image(9896, f);
}

std::vector<uint8_t> GoldenVideo(uint32_t w, uint32_t h, uint32_t bitrate, uint32_t fps, const char* handler) {
  std::vector<Field> f = VideoPart(false, w, h, bitrate, fps, handler);
  const std::vector<Field> tail = Tail(4336);
  f.insert(f.end(), tail.begin(), tail.end());
  return Image(5672, f);
}

AVI_VIDEO_DESC Video(const char* codec, int w = 352, int h = 288, int fps = 25, int bitrate = 512000) {
  return rectest::VideoDesc(codec, w, h, fps, bitrate);
}
using rectest::AudioDesc;

// A writer on a controlled clock.
struct ClockedWriter {
  CWriteAviFile w;
  uint32_t now = 100000;
  ClockedWriter() {
    w.SetTickSource([this] { return now; });
  }
};

}  // namespace

TEST(AviWriter, HeaderImagesAtOpenMatchTheLayoutByteForByte) {
  struct Case {
    const char* vcodec;
    const char* handler;
    int audio;  // 0 none, 1 G.711, 2 AAC
  };
  const Case cases[] = {{"H264", "H264", 1}, {"H.264", "H264", 0}, {"MPEG4", "XVID", 2},
                        {"MP4V", "XVID", 0}, {"H265", "H265", 1},  {"SOMETHING", "XVID", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vcodec);
    TempDir dir;
    const std::string path = dir.File("h.avi");
    CWriteAviFile w;
    const AVI_VIDEO_DESC v = Video(c.vcodec, 352, 288, 25, 512000);
    const AVI_AUDIO_DESC a = c.audio == 2 ? AudioDesc("MPEG4-GENERIC", 16000, 16, 2) : AudioDesc("G711");
    ASSERT_EQ(w.SetFileName(path), 0);
    w.SetMediaParam(c.audio != 0, &a, &v);
    ASSERT_EQ(w.Start(), 1);
    const std::vector<uint8_t> file = ReadAll(path);
    if (c.audio) EXPECT_EQ(file, GoldenAv(352, 288, 512000, 25, c.handler, c.audio == 2, a.samplerate, a.channels));
    else EXPECT_EQ(file, GoldenVideo(352, 288, 512000, 25, c.handler));
  }
}

TEST(AviWriter, ZeroDescriptionGetsDefaults) {
  TempDir dir;
  CWriteAviFile w;
  const AVI_VIDEO_DESC v = Video("H264", 0, 0, 0, 0);
  w.SetFileName(dir.File("d.avi"));
  w.SetMediaParam(0, nullptr, &v);
  ASSERT_EQ(w.Start(), 1);
  EXPECT_EQ(ReadAll(dir.File("d.avi")), GoldenVideo(704, 576, 0x200000, 25, "H264"));
  EXPECT_EQ(LE32(ReadAll(dir.File("d.avi")), 36), 262144u);
}

TEST(AviWriter, WorkedExampleChunksPaddingAndIndex) {
  TempDir dir;
  ClockedWriter cw;
  AVI_VIDEO_DESC v = Video("H264");
  v.privlen = 3;
  std::memcpy(v.priv, "\xAA\xBB\xCC", 3);
  cw.w.SetFileName(dir.File("w.avi"));
  cw.w.SetMediaParam(0, nullptr, &v);
  ASSERT_EQ(cw.w.Start(), 1);
  const unsigned char key[5] = {1, 2, 3, 4, 5}, next[3] = {6, 7, 8};
  ASSERT_EQ(cw.w.WriteVideoFrame(1, key, 5), 0);
  ASSERT_EQ(cw.w.WriteVideoFrame(0, next, 3), 0);
  ASSERT_EQ(cw.w.Stop(), 1);

  const std::vector<uint8_t> f = ReadAll(dir.File("w.avi"));
  ASSERT_EQ(f.size(), 5740u);
  EXPECT_EQ(std::string(f.begin() + 5672, f.begin() + 5676), "00dc");
  EXPECT_EQ(LE32(f, 5676), 8u);
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 5680, f.begin() + 5688),
            (std::vector<uint8_t>{0xAA, 0xBB, 0xCC, 1, 2, 3, 4, 5}));
  EXPECT_EQ(std::string(f.begin() + 5688, f.begin() + 5692), "00dc");
  EXPECT_EQ(LE32(f, 5692), 3u);
  EXPECT_EQ(f[5699], 0xFF);  // 27 bytes of data padded to 28
  EXPECT_EQ(std::string(f.begin() + 5700, f.begin() + 5704), "idx1");
  EXPECT_EQ(LE32(f, 5704), 32u);
  const uint32_t want[8] = {LE32(f, 5672), 0x10, 4, 8, LE32(f, 5672), 0, 20, 3};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(LE32(f, 5708 + 4 * i), want[i]) << i;
  EXPECT_EQ(LE32(f, 5664), 32u);  // movi size
  EXPECT_EQ(LE32(f, 4), 5732u);   // RIFF size = file - 8
  EXPECT_EQ(LE32(f, 48), 2u);     // total frames
  EXPECT_EQ(LE32(f, 140), 2u);    // stream length
}

TEST(AviWriter, DataIsPaddedWithFFToFourBytes) {
  for (int len = 4; len <= 7; ++len) {
    SCOPED_TRACE(len);
    TempDir dir;
    CWriteAviFile w;
    const AVI_VIDEO_DESC v = Video("H264");
    w.SetFileName(dir.File("p.avi"));
    w.SetMediaParam(0, nullptr, &v);
    w.Start();
    std::vector<unsigned char> frame(size_t(len), 0x11);
    ASSERT_EQ(w.WriteVideoFrame(1, frame.data(), len), 0);
    w.Stop();
    const std::vector<uint8_t> f = ReadAll(dir.File("p.avi"));
    const size_t pad = (4 - len % 4) % 4;
    const size_t idx = 5672 + 8 + size_t(len) + pad;
    ASSERT_EQ(f.size(), idx + 8 + 16);
    for (size_t i = 0; i < pad; ++i) EXPECT_EQ(f[idx - 1 - i], 0xFF);
    EXPECT_EQ(std::string(f.begin() + long(idx), f.begin() + long(idx) + 4), "idx1");
    EXPECT_EQ(LE32(f, 5664), 8 + len + pad + 4);
  }
}

TEST(AviWriter, RateIsPatchedFromTheMeasuredRate) {
  struct Case {
    int frames;
    uint32_t ms;
    int described;
    uint32_t rate;
  };
  const Case cases[] = {
      {250, 4600, 25, 25}, {100, 10000, 25, 10}, {10, 900, 25, 25}, {0, 5000, 25, 25}, {60, 2000, 0, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    TempDir dir;
    ClockedWriter cw;
    const AVI_VIDEO_DESC v = Video("H264", 352, 288, c.described);
    cw.w.SetFileName(dir.File("r.avi"));
    cw.w.SetMediaParam(0, nullptr, &v);
    cw.w.Start();
    const unsigned char frame[4] = {0, 0, 0, 1};
    for (int i = 0; i < c.frames; ++i) cw.w.WriteVideoFrame(1, frame, 4);
    cw.now += c.ms;
    cw.w.Stop();
    const std::vector<uint8_t> f = ReadAll(dir.File("r.avi"));
    EXPECT_EQ(LE32(f, 132), c.rate);
    EXPECT_EQ(LE32(f, 32), 1000000 / c.rate);
    EXPECT_EQ(LE32(f, 48), uint32_t(c.frames));
  }
}

TEST(AviWriter, FramesBeforeTheFirstKeyFrameAreDroppedAudioIsNot) {
  TempDir dir;
  CWriteAviFile w;
  const AVI_VIDEO_DESC v = Video("H264");
  const AVI_AUDIO_DESC a = AudioDesc("G711");
  w.SetFileName(dir.File("k.avi"));
  w.SetMediaParam(1, &a, &v);
  w.Start();
  const unsigned char d[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(w.WriteVideoFrame(0, d, 8), -1);
  EXPECT_EQ(w.WriteAudioFrame(d, 5), 0);
  EXPECT_EQ(w.WriteVideoFrame(0, d, 8), -1);
  EXPECT_EQ(w.WriteVideoFrame(1, d, 8), 0);
  EXPECT_EQ(w.WriteVideoFrame(0, d, 7), 0);
  w.Stop();
  const std::vector<uint8_t> f = ReadAll(dir.File("k.avi"));
  EXPECT_EQ(std::string(f.begin() + 9896, f.begin() + 9900), "01wb");
  EXPECT_EQ(std::string(f.begin() + 9896 + 13, f.begin() + 9896 + 17), "00dc");
  const size_t idx = 9896 + 13 + 16 + 15 + 0;  // 44 bytes of data, already a multiple of 4
  ASSERT_EQ(std::string(f.begin() + long(idx), f.begin() + long(idx) + 4), "idx1");
  EXPECT_EQ(LE32(f, idx + 4), 48u);
  const uint32_t offsets[3] = {4, 17, 33}, flags[3] = {0x10, 0x10, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(LE32(f, idx + 8 + 16 * i + 4), flags[i]);
    EXPECT_EQ(LE32(f, idx + 8 + 16 * i + 8), offsets[i]);
  }
  EXPECT_EQ(LE32(f, 48), 2u);
  EXPECT_EQ(LE32(f, 4388), 5u) << "the audio length is patched with the G.711 samples written";
}

// Frames that carry their stream time give the rate of the stamps, whenever
// the file was opened or stopped; fewer than two stamps fall back to ticks.
// A camera whose own clock runs slow (it stamps each picture 40 ms after the
// last but sends half of 25 a second) is stored at the rate it came in: the
// file lasts as long as it took to record. The frames held for a late
// reader, which arrive at once at the start, and arrival jitter do not move
// the stamps' rate.
TEST(AviWriter, RateComesFromTheFrameStampsUnlessTheCamerasClockRanSlow) {
  struct Case {
    int frames;
    int stepMs;
    uint32_t stopAfterMs;  // on the writer's tick clock
    uint32_t rate;
    int arrivalMs = 0;  // between arrivals; 0: not known
    int burst = 0;      // the first frames that arrive at once
  };
  const Case cases[] = {
      {250, 40, 14000, 25},      // 25 fps stamps, stopped long after the last frame
      {250, 40, 2000, 25},       // written faster than real time
      {100, 100, 30000, 10},     // 10 fps
      {61, 33, 500, 30},         // 30 fps, 2 s of stamps
      {1, 40, 5000, 25},         // one stamp: the tick rule (1 frame in 5 s measures 0, which becomes 25)
      {1945, 40, 0, 13, 76},     // the camera's clock ran slow: the time it took
      {500, 40, 0, 25, 40, 50},  // a late reader's burst at the start
      {500, 80, 0, 13, 80},      // a steady loss: stamps and arrivals agree
      {50, 40, 0, 25, 55},       // jitter within a short file
  };
  for (const Case& c : cases) {
    TempDir dir;
    ClockedWriter cw;
    const AVI_VIDEO_DESC v = Video("H264", 352, 288, 25);
    cw.w.SetFileName(dir.File("s.avi"));
    cw.w.SetMediaParam(0, nullptr, &v);
    cw.w.Start();
    const unsigned char d[8] = {0, 0, 0, 1, 0x65, 0x88, 0, 0};
    for (int i = 0; i < c.frames; ++i) {
      const int64_t arrival = c.arrivalMs ? 5000 + int64_t(std::max(i - c.burst, 0)) * c.arrivalMs : -1;
      cw.w.WriteVideoFrameAt(i == 0, d, 8, 900000 + int64_t(i) * c.stepMs, arrival);
    }
    cw.now += c.stopAfterMs;
    cw.w.Stop();
    const std::vector<uint8_t> f = ReadAll(dir.File("s.avi"));
    const uint32_t want = c.rate;
    EXPECT_EQ(LE32(f, 132), want) << c.frames << " frames every " << c.stepMs << " ms, arriving every " << c.arrivalMs
                                  << " ms";
    EXPECT_EQ(LE32(f, 32), 1000000u / want);
  }
}

TEST(AviWriter, AudioWithAudioDisabledIsStillWrittenAndIndexed) {
  TempDir dir;
  CWriteAviFile w;
  const AVI_VIDEO_DESC v = Video("H264");
  w.SetFileName(dir.File("a.avi"));
  w.SetMediaParam(0, nullptr, &v);
  w.Start();
  const unsigned char d[4] = {1, 2, 3, 4};
  EXPECT_EQ(w.WriteAudioFrame(d, 4), 0);
  w.Stop();
  const std::vector<uint8_t> f = ReadAll(dir.File("a.avi"));
  EXPECT_EQ(std::string(f.begin() + 5672, f.begin() + 5676), "01wb");
  EXPECT_EQ(std::string(f.begin() + 5684, f.begin() + 5688), "idx1");
}

TEST(AviWriter, FileNameRulesAndEmptyStop) {
  TempDir dir;
  const std::string old = dir.File("old.avi");
  rectest::WriteAll(old, {1, 2, 3});
  CWriteAviFile w;
  EXPECT_EQ(w.SetFileName(""), -1);
  EXPECT_EQ(w.SetFileName(std::string(256, 'x')), -1);
  EXPECT_EQ(w.Start(), -1);  // no path kept
  EXPECT_EQ(w.SetFileName(old), 0);
  EXPECT_TRUE(ReadAll(old).empty()) << "an existing file is deleted at once";
  EXPECT_EQ(w.Stop(), 0);
  const AVI_VIDEO_DESC v = Video("H264");
  w.SetMediaParam(0, nullptr, &v);
  EXPECT_EQ(w.Start(), 1);
  EXPECT_EQ(w.Start(), 1);
  EXPECT_EQ(w.Stop(), 1);
  const std::vector<uint8_t> f = ReadAll(old);
  EXPECT_EQ(f.size(), 5672u) << "no chunk, no index";
  EXPECT_EQ(LE32(f, 4), 5672u);
  EXPECT_EQ(LE32(f, 5664), 4u);
  CWriteAviFile bad;
  bad.SetFileName(dir.File("no/such/folder.avi"));
  bad.SetMediaParam(0, nullptr, &v);
  EXPECT_EQ(bad.Start(), -103);
}

// The file refuses a chunk that would carry it past its limit, so its
// 32-bit sizes and offsets stay true; the recorder splits before that.
TEST(AviWriter, SizeLimitKeepsTheFileConsistent) {
  TempDir dir;
  CWriteAviFile w;
  const AVI_VIDEO_DESC v = Video("H264");
  w.SetFileName(dir.File("l.avi"));
  w.SetMediaParam(0, nullptr, &v);
  w.SetMaxFileBytes(5672 + 3000);
  w.Start();
  std::vector<unsigned char> frame(1000, 0x22);
  int written = 0;
  for (int i = 0; i < 10; ++i) written += w.WriteVideoFrame(1, frame.data(), 1000) == 0;
  EXPECT_EQ(written, 2);
  EXPECT_TRUE(w.WouldExceedLimit(1000));
  EXPECT_LE(w.ProjectedFileBytes(), w.MaxFileBytes());
  w.Stop();
  const std::vector<uint8_t> f = ReadAll(dir.File("l.avi"));
  EXPECT_LE(f.size(), 5672u + 3000u);
  EXPECT_EQ(LE32(f, 4), f.size() - 8);
  EXPECT_EQ(LE32(f, 48), 2u);
  w.SetMaxFileBytes(uint64_t(1) << 40);
  EXPECT_EQ(w.MaxFileBytes(), avi::kMaxFileBytes) << "the limit never rises past 2 GiB - 1";
}
