// The AVI reader on files made to measure: the per-second key-frame table,
// result codes, private-data rules, and refusal of damaged files (record
// files are outside input: picked by the operator, requested by peers).
#include <gtest/gtest.h>

#include <cstring>

#include "sdk/avi/CReadAviFile.h"
#include "sdk/avi/CWriteAviFile.h"
#include "tests/recording-files/MediaSamples.h"

using rectest::ReadAll;
using rectest::TempDir;
using rectest::WriteAll;

namespace {

// Used together with kPps as a recording's private data; 10 + 8 = 18 bytes is the length the
// reader must then report.
const std::vector<uint8_t> kSps = {0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x1E, 0x8C, 0x8D};
const std::vector<uint8_t> kPps = {0, 0, 0, 1, 0x68, 0xCE, 0x3C, 0x80};

// H.264-looking frame n: an IDR or a P slice with the frame number inside.
std::vector<uint8_t> Frame(int n, bool key, size_t size = 300) {
  // The filler contains no zero bytes, so it cannot look like a start code. The size must be at
  // least 12, because the frame number takes bytes 8 to 11.
  std::vector<uint8_t> f(size, 0x55);
  const uint8_t head[6] = {0, 0, 0, 1, uint8_t(key ? 0x65 : 0x41), uint8_t(key ? 0x88 : 0x9A)};
  std::memcpy(f.data(), head, 6);
  std::memcpy(f.data() + 8, &n, sizeof n);
  return f;
}

// Reads back the number that Frame stored at offset 8, which tells a test exactly which frame it
// got. Copying avoids an unaligned read.
int FrameNumber(const unsigned char* data) {
  int n;
  std::memcpy(&n, data + 8, sizeof n);
  return n;
}

// The defaults make 750 / 25 = 30 seconds with a key frame every 50 frames, that is every two
// seconds, the last at frame 700. The seek tests rely on these numbers.
struct Recording {
  const char* codec = "H264";
  int fps = 25;
  int width = 352;
  int frames = 750;
  int gop = 50;
  bool audio = false;
  std::vector<uint8_t> priv;
  size_t frameSize = 300;
};

// Records the described stream with the real writer and returns its path. Stop comes before the
// return, so the file is finished when the caller opens it.
std::string Write(const TempDir& dir, const Recording& rec, const std::string& name = "r.avi") {
  const std::string path = dir.File(name);
  const AVI_VIDEO_DESC v = rectest::VideoDesc(rec.codec, rec.width, 288, rec.fps, 512000, rec.priv);
  const AVI_AUDIO_DESC a = rectest::AudioDesc("G711");
  CWriteAviFile w;
  w.SetFileName(path);
  w.SetMediaParam(rec.audio, &a, &v);
  w.Start();
  const unsigned char sound[320] = {};
  for (int i = 0; i < rec.frames; ++i) {
    // The same test decides the frame's header byte and the key flag given to the writer, so the
    // data and the flag agree. Frame 0 is a key frame for any gop.
    const std::vector<uint8_t> f = Frame(i, i % rec.gop == 0, rec.frameSize);
    w.WriteVideoFrame(i % rec.gop == 0, f.data(), int(f.size()));
    if (rec.audio) w.WriteAudioFrame(sound, 320);
  }
  w.Stop();
  return path;
}

// Reads the next video chunk and returns its frame number (-1 when none).
int NextVideoFrame(CReadAviFile& r) {
  // The buffer holds the largest chunk the reader hands out, so size is no reason for a refusal
  // here. Audio chunks are skipped; the end of the file and an error both come back as -1.
  std::vector<unsigned char> buf(avi::kMaxChunkBytes);
  for (;;) {
    int video = 0, key = 0;
    if (r.ReadFrame(buf.data(), &video, &key) <= 0) return -1;
    if (video) return FrameNumber(buf.data());
  }
}

// Writes the low byte first, as AVI fields are stored, so the result does not depend on the
// machine. The caller must leave four bytes from at.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace

TEST(AviReader, SecondTableOfThirtySecondsAtTwentyFive) {
  TempDir dir;
  CReadAviFile r;
  ASSERT_EQ(r.Open(Write(dir, {})), 1);
  EXPECT_EQ(r.GetTotalSeconds(), 30);
  // Entries 0 and 1 start at frame 0, 2 and 3 at frame 50, 4 at frame 100.
  const int want[] = {0, 0, 50, 50, 100, 100, 150};
  // A second leads to the last key frame at or before its first frame: second 3 starts at frame 75
  // and lands on frame 50.
  for (int s = 0; s < 7; ++s) {
    ASSERT_EQ(r.SeekToSecond(s), 0);
    // Seconds that share a key frame are reported as the first of them, so after seeking to 3 the
    // current second is 2. It is asked before the read below moves the position on.
    EXPECT_EQ(r.GetCurSecond(), s - (s % 2 == 1 && s > 0 ? 1 : 0)) << s;
    EXPECT_EQ(NextVideoFrame(r), want[s]) << s;
  }
  EXPECT_EQ(r.SeekToSecond(-1), -1);
  // Valid seconds run from 0 to the total minus one, so 30 is refused in a recording of 30
  // seconds.
  EXPECT_EQ(r.SeekToSecond(30), -1);
  ASSERT_EQ(r.SeekToSecond(29), 0);
  EXPECT_EQ(NextVideoFrame(r), 700);
}

TEST(AviReader, SeekNextKeyFrameAndProgress) {
  TempDir dir;
  CReadAviFile r;
  // Without an open file the seek gives -1 and the progress is 0, so neither call needs an Open
  // first.
  EXPECT_EQ(r.SeekNextKeyFrame(), -1);
  EXPECT_EQ(r.GetProgress(), 0.0);
  ASSERT_EQ(r.Open(Write(dir, {})), 1);
  EXPECT_NEAR(r.GetProgress(), 0.0, 1e-4);
  EXPECT_EQ(NextVideoFrame(r), 0);
  // Frame 0 has been read, so the search goes on from the chunk after it and finds frame 50.
  ASSERT_EQ(r.SeekNextKeyFrame(), 0);
  EXPECT_EQ(NextVideoFrame(r), 50);
  ASSERT_EQ(r.SeekToSecond(29), 0);
  NextVideoFrame(r);
  // Frame 700 was the last key frame, but 701 to 749 are still unread: that is -4. Once the loop
  // below has read everything, the same call gives -2.
  EXPECT_EQ(r.SeekNextKeyFrame(), -4) << "no key frame after the last one";
  while (NextVideoFrame(r) >= 0) {
  }
  EXPECT_NEAR(r.GetProgress(), 1.0, 0.01);
  EXPECT_EQ(r.SeekNextKeyFrame(), -2);
}

TEST(AviReader, ShortRecordingsAndOneChunk) {
  TempDir dir;
  Recording shortRec;
  shortRec.frames = 10;
  CReadAviFile r;
  ASSERT_EQ(r.Open(Write(dir, shortRec)), 1);
  // 10 / 25 is 0 in whole numbers, and a length of 0 would leave no second to seek to.
  EXPECT_EQ(r.GetTotalSeconds(), 1) << "fewer frames than the rate still make one second";
  Recording one;
  one.frames = 1;
  ASSERT_EQ(r.Open(Write(dir, one, "one.avi")), 1);
  EXPECT_EQ(r.GetProgress(), 0.0) << "one chunk: nothing to divide by";
  EXPECT_EQ(NextVideoFrame(r), 0);
}

TEST(AviReader, ReadFrameResultCodes) {
  TempDir dir;
  CReadAviFile r;
  std::vector<unsigned char> buf(avi::kMaxChunkBytes);
  int video = 0, key = 0;
  EXPECT_EQ(r.ReadFrame(buf.data(), &video, &key), -1);
  // 301-byte frames leave 1..3 bytes 0xFF before the index.
  Recording padded;
  padded.frames = 3;
  padded.frameSize = 301;
  ASSERT_EQ(r.Open(Write(dir, padded)), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.ReadFrame(buf.data(), &video, &key), 301);
  // The first call after the last frame runs into the padding, and both 0 and -3 are accepted for
  // it. From the next call on the end is reported as -2.
  const int afterLast = r.ReadFrame(buf.data(), &video, &key);
  EXPECT_TRUE(afterLast == 0 || afterLast == -3) << afterLast;
  EXPECT_EQ(r.ReadFrame(buf.data(), &video, &key), -2);
  // Any frame the writer takes reads back whole: a 700,000-byte key frame.
  Recording big;
  big.frames = 3;
  // A gop of 1 makes each frame a key frame, so key must be 1 on every read below.
  big.gop = 1;
  big.frameSize = 700000;
  ASSERT_EQ(r.Open(Write(dir, big, "big.avi")), 1);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(r.ReadFrame(buf.data(), &video, &key), 700000);
    EXPECT_EQ(FrameNumber(buf.data()), i);
    EXPECT_EQ(key, 1);
  }
  // A chunk larger than the buffer given is not read into it and is stepped
  // over: the next call reads the next chunk, not the same refusal again.
  ASSERT_EQ(r.Open(Write(dir, big, "big.avi")), 1);
  // With a limit of 512000 the frames 0 and 1 are refused and passed over, so the full-sized read
  // that follows returns frame 2, and nothing is left after that.
  EXPECT_EQ(r.ReadFrame(buf.data(), &video, &key, 512000), -3);
  EXPECT_EQ(r.ReadFrame(buf.data(), &video, &key, 512000), -3);
  ASSERT_EQ(r.ReadFrame(buf.data(), &video, &key), 700000);
  EXPECT_EQ(FrameNumber(buf.data()), 2);
  EXPECT_EQ(r.ReadFrame(buf.data(), &video, &key, 512000), -2);
  ASSERT_EQ(r.Open(Write(dir, padded, "small.avi")), 1);
  EXPECT_EQ(r.ReadFrame(buf.data(), &video, &key, 100), -3) << "the buffer size given is honoured";
}

TEST(AviReader, DescriptionsFromTheHeader) {
  TempDir dir;
  Recording rec;
  rec.audio = true;
  rec.frames = 60;
  const std::string path = Write(dir, rec);
  // G.711 is always reported as 8000 Hz mono, whatever the header says.
  std::vector<uint8_t> b = ReadAll(path);
  // The sample rate and, on the next line, the channel count are changed in the header. For G711
  // the reader must ignore both; the AAC part further down uses the same bytes and must show 16000
  // and 2.
  Put32(b, 4424, 16000);
  b[4422] = 2;
  WriteAll(path, b);
  CReadAviFile r;
  ASSERT_EQ(r.Open(path), 1);
  // The type is 17 for video with audio and 16 for video alone, as the last part of this test
  // shows.
  EXPECT_EQ(r.GetMediaType(), 17);
  unsigned char type = 0;
  _VIDEO_PARAM vp;
  _AUDIO_PARAM ap;
  // Filling the structures with 0x77 first means that a field the call leaves alone cannot pass
  // for a zero or a correct value.
  std::memset(&vp, 0x77, sizeof vp);
  std::memset(&ap, 0x77, sizeof ap);
  EXPECT_EQ(r.GetMediaParam(&type, &vp, &ap), 0);
  EXPECT_EQ(type, 17);
  EXPECT_STREQ(vp.szCodec, "H264");
  EXPECT_EQ(vp.reserved[0], 0);
  EXPECT_EQ(vp.nWidth, 352);
  EXPECT_EQ(vp.nHeight, 288);
  EXPECT_EQ(vp.nFrameRate, 25);
  EXPECT_STREQ(ap.szCodec, "G711");
  EXPECT_EQ(ap.nSampleRate, 8000);
  EXPECT_EQ(ap.nBitsPerSample, 16);
  EXPECT_EQ(ap.nChannels, 1);
  EXPECT_EQ(ap.nBitRate, 64000);
  EXPECT_EQ(ap.nCodedBits, 8);
  // Any other audio handler is AAC, described from the header.
  Put32(b, 4360, 0x4134504D);  // "MP4A"
  // Only the audio handler differs from the file opened before, so the changed description comes
  // from that word alone.
  WriteAll(path, b);
  ASSERT_EQ(r.Open(path), 1);
  r.GetMediaParam(&type, &vp, &ap);
  EXPECT_STREQ(ap.szCodec, "AAC");
  EXPECT_EQ(ap.nSampleRate, 16000);
  EXPECT_EQ(ap.nChannels, 2);
  EXPECT_EQ(ap.nBitsPerSample, 16);
  EXPECT_EQ(ap.nBitRate, 32000);
  // A video-only file leaves the audio fields zero.
  ASSERT_EQ(r.Open(Write(dir, {}, "v.avi")), 1);
  // Refilled so that the zeros checked below must have been written by this call and are not left
  // from an earlier one.
  std::memset(&ap, 0x77, sizeof ap);
  r.GetMediaParam(&type, &vp, &ap);
  EXPECT_EQ(type, 16);
  EXPECT_EQ(ap.nSampleRate, 0);
  EXPECT_EQ(ap.szCodec[0], 0);
}

TEST(AviReader, H264PrivateDataRules) {
  struct Case {
    const char* what;
    std::vector<uint8_t> priv;
    int width;
    int want;
  };
  // The length is the position of the start code before 28 CE plus 8: 10 + 8 = 18 and 248 + 8 =
  // 256, which just fits. At 249 it would be 257, so the reader falls back to a length chosen by
  // picture width, 86 at 352 and 114 at 704.
  std::vector<uint8_t> ppsAt248(248, 0x11);
  ppsAt248.insert(ppsAt248.end(), {0, 0, 0, 1, 0x28, 0xCE});
  std::vector<uint8_t> ppsAt249(249, 0x11);
  ppsAt249.insert(ppsAt249.end(), {0, 0, 0, 1, 0x28, 0xCE});
  std::vector<uint8_t> setsThenSlice = kSps;
  setsThenSlice.insert(setsThenSlice.end(), kPps.begin(), kPps.end());
  const Case cases[] = {
      {"28 CE at 10", {0, 0, 0, 1, 0x67, 1, 2, 3, 4, 5, 0, 0, 0, 1, 0x28, 0xCE, 0x3C, 0x80}, 352, 18},
      {"28 CE at 248 fills 256", ppsAt248, 352, 256},
      {"28 CE at 249 would overrun", ppsAt249, 352, 86},
      {"parameter sets before the first slice", setsThenSlice, 352, int(setsThenSlice.size())},
      {"nothing recognisable, small picture", {}, 352, 86},
      {"nothing recognisable, D1 picture", {}, 704, 114},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, as all of them write the same default file name.
    TempDir dir;
    Recording rec;
    rec.frames = 2;
    rec.priv = c.priv;
    rec.width = c.width;
    if (c.priv.empty()) rec.frameSize = 400;
    CReadAviFile r;
    ASSERT_EQ(r.Open(Write(dir, rec)), 1);
    AVI_VIDEO_DESC v{};
    r.GetVideoHeader(&v);
    EXPECT_EQ(v.privlen, c.want);
  }
}

TEST(AviReader, Mpeg4PrivateData) {
  TempDir dir;
  Recording rec;
  rec.codec = "MPEG4";
  rec.frames = 2;
  std::vector<uint8_t> vol(18, 0x33);
  // Puts the configuration header at the very start, which must give a length of 18. The second
  // recording has it at offset 10 and must give 29.
  vol[0] = 0, vol[1] = 0, vol[2] = 1, vol[3] = 1;
  rec.priv = vol;
  CReadAviFile r;
  ASSERT_EQ(r.Open(Write(dir, rec)), 1);
  AVI_VIDEO_DESC v{};
  r.GetVideoHeader(&v);
  // The file was written as MPEG4, but the reader reports its own name for the codec.
  EXPECT_STREQ(v.codec, "MP4V");
  EXPECT_EQ(v.privlen, 18);
  std::vector<uint8_t> at10(29, 0x33);
  at10[10] = 0, at10[11] = 0, at10[12] = 1, at10[13] = 1;
  rec.priv = at10;
  ASSERT_EQ(r.Open(Write(dir, rec, "b.avi")), 1);
  r.GetVideoHeader(&v);
  EXPECT_EQ(v.privlen, 29);
  rec.priv = std::vector<uint8_t>(29, 0x33);
  // Unlike H.264, which falls back to a default length, MPEG-4 without a configuration header
  // makes Open fail.
  EXPECT_EQ(r.Open(Write(dir, rec, "c.avi")), 0) << "no configuration header";
}

TEST(AviReader, KeyFrameTests) {
  enum Codec { H264, H265, MPEG4 };
  struct Case {
    Codec codec;
    std::vector<uint8_t> data;
    bool key;
  };
  std::vector<uint8_t> vop(23, 0);
  vop[3] = 0x01, vop[21] = 0xB6, vop[22] = 0x3F;
  // The unit type is the low five bits for H.264, so 0x65 gives 5 and 0x41 gives 1, and the six
  // bits above the lowest for H.265, so 0x26 gives 19. A chunk that opens with a 3-byte start code
  // is refused for H.264 but accepted for H.265; after a leading delimiter or SEI, H.264 accepts
  // it too.
  const Case cases[] = {
      {H264, {0, 0, 0, 1, 0x65, 0x88, 0}, true},   // IDR
      {H264, {0, 0, 0, 1, 0x67, 0x42, 0}, true},   // SPS
      {H264, {0, 0, 0, 1, 0x68, 0xCE, 0}, true},   // PPS
      {H264, {0, 0, 0, 1, 0x41, 0x9A, 0}, false},  // P slice
      {H264, {0, 0, 0, 1, 0x41, 0xB8, 0}, true},   // I slice header patterns
      {H264, {0, 0, 0, 1, 0x41, 0x88, 0}, true},
      {H264, {0, 0, 0, 1, 0x41, 0x4C, 0}, true},
      {H264, {0, 0, 0, 1, 0x06, 0x05, 0}, false},  // SEI
      {H264, {0, 0, 0, 1, 0x65, 0x88}, false},     // too short
      {H264, {0, 0, 1, 0x65, 0x88, 0, 0}, false},  // 3-byte start code
      {H265, {0, 0, 0, 1, 0x40, 0x01, 0}, true},   // VPS
      {H265, {0, 0, 0, 1, 0x26, 0x01, 0}, true},   // IDR
      {H265, {0, 0, 0, 1, 0x2A, 0x01, 0}, true},   // CRA
      {H265, {0, 0, 1, 0x26, 0x01, 0, 0}, true},
      {H265, {0, 0, 0, 1, 0x02, 0x01, 0}, false},  // trailing picture
      {H265, {0, 0, 0, 1, 0x4E, 0x01, 0}, false},  // SEI
      // Delimiters and SEI in front of the picture are stepped over.
      {H264, {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x65, 0x88, 0}, true},  // AUD, IDR
      {H264,
       {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x06, 0x05, 2, 0xAA, 0x80, 0, 0, 1, 0x67, 0x42, 0},
       true},                                                                             // AUD, SEI, SPS
      {H264, {0, 0, 0, 1, 0x06, 0x05, 2, 0xAA, 0x80, 0, 0, 0, 1, 0x41, 0x9A, 0}, false},  // SEI, P slice
      {H264, {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x06, 0x05, 0}, false},                 // nothing but AUD, SEI
      {H264, {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x65}, false},                          // cut after the IDR header
      {H265, {0, 0, 0, 1, 0x46, 0x01, 0x50, 0, 0, 0, 1, 0x26, 0x01, 0}, true},            // AUD, IDR
      {H265, {0, 0, 0, 1, 0x4E, 0x01, 0x05, 0x80, 0, 0, 1, 0x40, 0x01, 0}, true},         // prefix SEI, VPS
      {H265, {0, 0, 0, 1, 0x46, 0x01, 0x50, 0, 0, 0, 1, 0x02, 0x01, 0}, false},           // AUD, trailing picture
      {MPEG4, {0, 0, 1, 0xB6, 0x10}, true},                                               // I-VOP
      {MPEG4, {0, 0, 1, 0xB6, 0x50}, false},                                              // P-VOP
      {MPEG4, {0, 0, 1, 0xB6}, false},                                                    // too short
      {MPEG4, vop, true},                                                                 // VOL, then an I-VOP at 18
      {MPEG4, std::vector<uint8_t>(vop.begin(), vop.end() - 1), false},                   // byte 22 lies past the chunk
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    const int n = int(c.data.size());
    // The three tests are static and look only at the bytes and length given, so no file has to be
    // open.
    const bool got = c.codec == H264   ? CReadAviFile::IsKeyFrame(c.data.data(), n)
                     : c.codec == H265 ? CReadAviFile::IsKeyFrameH265(c.data.data(), n)
                                       : CReadAviFile::IsKeyFrameMpeg4(c.data.data(), n);
    EXPECT_EQ(got, c.key) << "case " << i;
  }
}

// Damaged files are refused with a result, never by a crash. Each case
// edits a good file the way a failed write, a cut copy or a bad disk would.
TEST(AviReader, DamagedFilesAreRefused) {
  TempDir dir;
  Recording rec;
  rec.frames = 100;
  rec.audio = true;
  const std::string good = Write(dir, rec, "good.avi");
  const std::vector<uint8_t> g = ReadAll(good);
  // Finds the index behind the media data. The list size at 9888 also counts the four-byte tag
  // before the first chunk at 9896, hence the minus 4. The assert below proves the sum before the
  // cases build on it.
  const size_t idx = 9896 + rectest::LE32(g, 9888) - 4;
  ASSERT_EQ(std::string(g.begin() + long(idx), g.begin() + long(idx) + 4), "idx1");
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // Every case starts from a new copy of the good bytes, so it holds just the damage its name
  // tells.
  auto edit = [&](auto f) {
    std::vector<uint8_t> b = g;
    f(b);
    return b;
  };
  const Case cases[] = {
      {"three streams", edit([](auto& b) { Put32(b, 56, 3); })},
      {"no streams", edit([](auto& b) { Put32(b, 56, 0); })},
      {"short header", edit([](auto& b) { b.resize(5000); })},
      {"only the avih", edit([](auto& b) { b.resize(88); })},
      {"cut inside the data", edit([](auto& b) { b.resize(20000); })},
      {"cut inside the index", edit([&](auto& b) { b.resize(idx + 100); })},
      {"closed after a failed write", edit([&](auto& b) {
         // A recording that was never finished: the data is there, but the index is missing and
         // the list size is still 0.
         b.resize(idx);
         Put32(b, 9888, 0);
       })},
      {"index tag damaged", edit([&](auto& b) { b[idx] = 'X'; })},
      {"index without entries", edit([&](auto& b) {
         // The index keeps its tag and a size of 0 and ends there, so it is well formed but empty.
         Put32(b, idx + 4, 0);
         b.resize(idx + 8);
       })},
      {"index size beyond the file", edit([&](auto& b) { Put32(b, idx + 4, 0xFFFFFFF0); })},
      {"index without video", edit([&](auto& b) {
         // Steps through the 16-byte entries after the index's tag and size and renames each to
         // the audio chunk. The index stays intact but leads to no picture.
         for (size_t e = idx + 8; e + 16 <= b.size(); e += 16) Put32(b, e, 0x62773130);  // "01wb"
       })},
      {"movi size past the file", edit([](auto& b) { Put32(b, 9888, 0x7FFFFFF0); })},
      {"H.264 with under 256 bytes", edit([](auto& b) { b.resize(9896 + 100); })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("bad.avi");
    WriteAll(path, c.bytes);
    CReadAviFile r;
    // After a refused Open the reader must behave as if nothing had been opened, so the reads and
    // seeks below all give -1.
    EXPECT_EQ(r.Open(path), 0);
    std::vector<unsigned char> buf(avi::kMaxChunkBytes);
    EXPECT_EQ(r.ReadFrame(buf.data(), nullptr, nullptr), -1);
    EXPECT_EQ(r.SeekToSecond(0), -1);
    EXPECT_EQ(r.GetCurSecond(), -1);
  }
  CReadAviFile r;
  // A missing file gives the same result as a damaged one.
  EXPECT_EQ(r.Open(dir.File("missing.avi")), 0);
}

// Damage the reader can survive: it opens, and every call stays in bounds.
TEST(AviReader, DamagedButReadableFilesStayInBounds) {
  TempDir dir;
  const std::string good = Write(dir, {}, "good.avi");
  const std::vector<uint8_t> g = ReadAll(good);
  // The same sum as in the test above, with smaller offsets because this recording has no audio
  // stream and so a shorter header.
  const size_t idx = 5672 + rectest::LE32(g, 5664) - 4;
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    // Rates of -5, 0 and 100000 must all give 30 seconds, that is 750 / 25, so the reader puts 25
    // in their place. A rate of 1 is taken as it is and gives 750.
    int seconds;  // expected length, -1 = don't care
  };
  const Case cases[] = {
      {"negative frame rate", 132, uint32_t(-5), 30},
      {"zero frame rate", 132, 0, 30},
      {"absurd frame rate", 132, 100000, 30},
      {"frame rate 1", 132, 1, 750},
      {"index offset far past the data", idx + 8 + 16 * 3 + 8, 0x7FFFFFFF, -1},
      {"chunk length absurd", 5672 + 4, 0xFFFFFF00, -1},
      {"key flags garbage", idx + 8 + 4, 0xFFFFFFFF, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = g;
    // Overwrites a single word. The index positions skip 8 bytes of tag and size, then count
    // entries of 16 bytes: 16 * 3 + 8 is the offset field of the fourth entry, and 4 is the flags
    // field of the first.
    Put32(b, c.at, c.value);
    const std::string path = dir.File("odd.avi");
    WriteAll(path, b);
    CReadAviFile r;
    ASSERT_EQ(r.Open(path), 1);
    if (c.seconds >= 0) {
      EXPECT_EQ(r.GetTotalSeconds(), c.seconds);
    }
    std::vector<unsigned char> buf(avi::kMaxChunkBytes);
    for (int s = 0; s < r.GetTotalSeconds(); s += 7) {
      // Damage may make a seek fail, which is allowed here; what counts is that the calls return
      // and stay in bounds.
      if (r.SeekToSecond(s) != 0) continue;
      r.GetCurSecond();
      // Both result pointers may be null, also when a frame is really read. The loop ends early at
      // the first read that returns nothing.
      for (int i = 0; i < 3 && r.ReadFrame(buf.data(), nullptr, nullptr) > 0; ++i) r.GetProgress();
      r.SeekNextKeyFrame();
    }
    int reads = 0;
    while (r.ReadFrame(buf.data(), nullptr, nullptr) > 0 && reads < 10000) ++reads;
    // The recording has only 750 frames, so reaching the cap would mean the reader no longer moves
    // forward. The cap turns an endless loop into a failed check.
    EXPECT_LT(reads, 10000);
  }
}
