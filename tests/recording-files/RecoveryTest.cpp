// Record files left open by a crash or a kill: AVI files get their index
// and header back, MP4 files under their temporary name are finished, and
// both then read right in our reader and in ffprobe. The kill is real: a
// child process records and is killed with SIGKILL.
#include <gtest/gtest.h>

#include <algorithm>

#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "recording/RecordRecovery.h"
#include "sdk/avi/AviRecovery.h"
#include "sdk/avi/CReadAviFile.h"
#include "sdk/avi/CWriteAviFile.h"
#include "sdk/corda/CCordaCtrl.h"
#include "sdk/quadro/CMP4Writer.h"
#include "sdk/quadro/Mp4Recovery.h"
#include "tests/recording-files/MediaSamples.h"
#include "tests/support/FuzzMutations.h"
#include "tests/support/TestSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

using rectest::EncodedStream;
using rectest::Probe;
using rectest::ReadAll;
using rectest::TempDir;

namespace fs = std::filesystem;

namespace {

const EncodedStream& H264() {
  static const EncodedStream v = rectest::EncodeVideo("libx264", 320, 240, 25, 150, 25);
  return v;
}

// An AVI file as a crash leaves it: everything written, nothing closed.
std::vector<uint8_t> LeftOpen(bool audio, int frames, std::vector<uint8_t>* closed = nullptr) {
  TempDir dir;
  const AVI_VIDEO_DESC vd = rectest::VideoDesc("H264", 320, 240, 25);
  const AVI_AUDIO_DESC ad = rectest::AudioDesc("G711");
  CWriteAviFile w;
  w.SetFileName(dir.File("o.avi"));
  w.SetMediaParam(audio, &ad, &vd);
  w.Start();
  const unsigned char sound[320] = {0x7F};
  for (int i = 0; i < frames; ++i) {
    const auto& f = H264().frames[size_t(i)];
    w.WriteVideoFrame(f.key, f.data.data(), int(f.data.size()));
    if (audio) w.WriteAudioFrame(sound, 320);
  }
  std::vector<uint8_t> open = ReadAll(dir.File("o.avi"));
  w.Stop();
  if (closed) *closed = ReadAll(dir.File("o.avi"));
  return open;
}

// Video frames our reader reads from a file; -1 when it refuses it.
int ReaderFrames(const std::string& path) {
  CReadAviFile r;
  if (r.Open(path) != 1) return -1;
  std::vector<unsigned char> buf(avi::kMaxChunkBytes);
  int frames = 0, video = 0, key = 0;
  for (int rc; (rc = r.ReadFrame(buf.data(), &video, &key)) != -2 && rc != -1;) frames += rc > 0 && video;
  return frames;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// A file left open is refused by the reader; recovered, it is the file a
// close would have written (the same bytes), cut where the crash cut it.
TEST(AviRecovery, RebuildsIndexAndHeaderOfFilesLeftOpen) {
  struct Case {
    bool audio;
    int frames;
    size_t cutBytes;  // torn off the end of the open file
    int wantFrames;
  };
  const size_t halfLast = H264().frames[59].data.size() / 2 + 1;
  const Case cases[] = {{false, 60, 0, 60},
                        {true, 60, 0, 60},
                        {true, 60, 100, 60},        // the torn chunk is the last audio one
                        {false, 60, halfLast, 59},  // torn in the middle of the last frame
                        {false, 60, halfLast + 8 + H264().frames[58].data.size(), 58},
                        {false, 1, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "audio " << c.audio << ", frames " << c.frames << ", cut " << c.cutBytes);
    TempDir dir;
    std::vector<uint8_t> closed;
    std::vector<uint8_t> open = LeftOpen(c.audio, c.frames, &closed);
    open.resize(open.size() - c.cutBytes);
    const std::string path = dir.File("r.avi");
    rectest::WriteAll(path, open);
    EXPECT_EQ(ReaderFrames(path), -1) << "the reader refuses a file left open";
    ASSERT_EQ(avi::RecoverAviFile(path), avi::Recovery::kRepaired);
    EXPECT_EQ(ReaderFrames(path), c.wantFrames);
    const auto probe = Probe(path);
    EXPECT_EQ(probe.count("error"), 0u) << probe.at("error");
    EXPECT_EQ(probe.at("nb_read_frames"), std::to_string(c.wantFrames));
    std::vector<uint8_t> repaired = ReadAll(path);
    if (c.cutBytes == 0) {
      // The close measured a rate on its clock; the recovery keeps the described one.
      for (size_t at : {32u, 132u}) std::memcpy(&repaired[at], &closed[at], 4);
      EXPECT_EQ(repaired, closed) << "the same bytes as a proper close";
    }
    EXPECT_EQ(avi::RecoverAviFile(path), avi::Recovery::kNotNeeded) << "a closed file is left alone";
  }
}

// A close that the full disk cut short: the header was patched (it claims
// some data and an index) but what reached the disk differs. Such a file
// is rebuilt from its chunks like one left open; a file whose chunks stop
// inside the data it claims while the file goes on is damaged, not cut,
// and stays as it is.
TEST(AviRecovery, RebuildsClosedFilesThatAreNotWhatTheirHeaderClaims) {
  std::vector<uint8_t> closed30, closed60;
  LeftOpen(true, 30, &closed30);
  const std::vector<uint8_t> open60 = LeftOpen(true, 60, &closed60);
  const size_t header = avi::kHeaderAvBytes;
  const size_t lastVideo = H264().frames[59].data.size();
  // The header of a close after 30 frames over the data of 60, no index.
  std::vector<uint8_t> stale(closed30.begin(), closed30.begin() + long(header));
  stale.insert(stale.end(), open60.begin() + long(header), open60.end());
  const std::vector<uint8_t> indexLost(closed60.begin(), closed60.begin() + long(open60.size()));
  const std::vector<uint8_t> indexHalf(closed60.begin(), closed60.end() - 100);
  // Torn inside the last picture (followed by its sound chunk): the header claims more than the file holds.
  const std::vector<uint8_t> dataTorn(closed60.begin(), closed60.begin() + long(open60.size() - 328 - lastVideo / 2));
  struct Case {
    const char* what;
    const std::vector<uint8_t>& bytes;
    int wantFrames;
  };
  const Case cases[] = {{"header of an earlier close", stale, 60},
                        {"index lost", indexLost, 60},
                        {"index cut", indexHalf, 60},
                        {"data torn", dataTorn, 59}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.File("cut.avi");
    rectest::WriteAll(path, c.bytes);
    ASSERT_EQ(avi::RecoverAviFile(path), avi::Recovery::kRepaired);
    EXPECT_EQ(ReaderFrames(path), c.wantFrames);
    EXPECT_EQ(rectest::HeaderDisagreements(path), "");
    EXPECT_EQ(avi::RecoverAviFile(path), avi::Recovery::kNotNeeded) << "whole now";
  }
  TempDir dir;
  const std::string damaged = dir.File("damaged.avi");
  std::vector<uint8_t> bytes = closed60;
  // The third chunk's tag and the header's count of pictures damaged.
  size_t third = header;
  for (int i = 0; i < 2; ++i) third += 8 + (bytes[third + 4] | bytes[third + 5] << 8 | bytes[third + 6] << 16);
  std::memset(&bytes[third], 0, 4);
  bytes[48] ^= 1;
  rectest::WriteAll(damaged, bytes);
  EXPECT_EQ(avi::RecoverAviFile(damaged), avi::Recovery::kNotNeeded);
  EXPECT_TRUE(ReadAll(damaged) == bytes) << "left as it was";
}

TEST(AviRecovery, LeavesOtherFilesAlone) {
  TempDir dir;
  const std::string empty = dir.File("e.avi"), text = dir.File("t.avi"), header = dir.File("h.avi");
  rectest::WriteAll(empty, {});
  rectest::WriteAll(text, std::vector<uint8_t>(20000, 'x'));
  const std::vector<uint8_t> open = LeftOpen(false, 5);
  rectest::WriteAll(header, std::vector<uint8_t>(open.begin(), open.begin() + long(avi::kHeaderVideoBytes) + 20));
  EXPECT_EQ(avi::RecoverAviFile(empty), avi::Recovery::kNotNeeded);
  EXPECT_EQ(avi::RecoverAviFile(text), avi::Recovery::kNotNeeded);
  EXPECT_EQ(avi::RecoverAviFile(dir.File("missing.avi")), avi::Recovery::kFailed);
  EXPECT_EQ(avi::RecoverAviFile(header), avi::Recovery::kUnusable) << "no whole video chunk";
  EXPECT_EQ(ReadAll(header).size(), avi::kHeaderVideoBytes + 20) << "left as it was";
}

// The fuzzer's entry over files left open, cut and damaged: the recovery
// and the reader after it stay in bounds (AddressSanitizer in the suite).
TEST(AviRecovery, DamagedFilesLeftOpenNeverBreakTheRecovery) {
  const std::vector<std::vector<uint8_t>> seeds = {LeftOpen(true, 40), LeftOpen(false, 40)};
  std::mt19937 rng(777);
  for (const std::vector<uint8_t>& seed : seeds) {
    LLVMFuzzerTestOneInput(seed.data(), seed.size());
    for (size_t cut = 0; cut < seed.size(); cut += 1 + seed.size() / 61) LLVMFuzzerTestOneInput(seed.data(), cut);
    for (int i = 0; i < 300; ++i) {
      std::vector<uint8_t> b = seed;
      for (int e = 0; e < 1 + int(rng() % 3); ++e) {
        // Chunk tags and lengths after the header, where the walk reads.
        const size_t at = avi::kHeaderVideoBytes + rng() % (b.size() - avi::kHeaderVideoBytes - 4);
        const uint32_t words[] = {0, 0xFFFFFFFF, 0x7FFFFFFF, avi::kVideoChunk, avi::kAudioChunk, 3, uint32_t(rng())};
        const uint32_t w = words[rng() % 7];
        std::memcpy(&b[at], &w, 4);
      }
      LLVMFuzzerTestOneInput(b.data(), b.size());
    }
    // And bytes changed, cut out and inserted anywhere.
    kavo::test::RunMutatedSeeds(
        {std::string(seed.begin(), seed.end())}, 778, 150,
        [](const std::string& m) { LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(m.data()), m.size()); },
        "00dc01wbidx1");
  }
  SUCCEED();
}

// A child process records an AVI file (through the recorder) and an MP4
// file and is killed with SIGKILL; the start-up pass over the folder makes
// both files whole. 110 frames are written: four whole seconds and ten
// frames of the fifth.
TEST(Recovery, FilesOfAKilledRecorderReadRightAfterTheStartUpPass) {
  TempDir dir;
  const std::string folder = dir.File("Record");
  fs::create_directories(folder);
  const EncodedStream& v = H264();
  const EncodedStream a = rectest::EncodeG711(4400);
  constexpr int kFrames = 110;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    CCordaCtrl corda;
    _VIDEO_PARAM vp{};
    std::strcpy(vp.szCodec, "H264");
    vp.nWidth = 320, vp.nHeight = 240, vp.nFrameRate = 25;
    _AUDIO_PARAM ap{};
    std::strcpy(ap.szCodec, "G711U");
    ap.nSampleRate = 8000, ap.nBitsPerSample = 16, ap.nChannels = 1, ap.nCodedBits = 8;
    corda.BeginStream(1);
    corda.SetVideoParam(1, &vp);
    corda.SetAudioParam(1, &ap);
    corda.StartRecord(1, folder.c_str(), 0, 3600, 1800, 1);
    CMP4Writer mp4;
    mp4.OpenWrite((folder + "/120000-av-0.mp4.tmp").c_str(), &vp, &ap);
    for (int i = 0; i < kFrames; ++i) {
      const auto& f = v.frames[size_t(i)];
      _FRAME_INFO info{};
      info.nFlag = f.key;
      info.dTimestamp = 40.0 * i;
      corda.InputVideoData(1, f.data.data(), long(f.data.size()), &info, sizeof info);
      mp4.WriteOneFrame(1, f.data.data(), long(f.data.size()), 40 * i, f.key, 0);
      const auto& s = a.frames[size_t(i)];
      corda.InputAudioData(1, s.data.data(), long(s.data.size()), &info, sizeof info);
      mp4.WriteOneFrame(0, s.data.data(), long(s.data.size()), 40 * i, 0, 0);
    }
    corda.WaitWritten();
    mp4.WaitWritten();
    const char ok = 'k';
    if (write(ready[1], &ok, 1) != 1) _exit(3);
    for (;;) pause();  // killed here, mid-recording
  }
  close(ready[1]);
  char got = 0;
  ASSERT_EQ(read(ready[0], &got, 1), 1);
  close(ready[0]);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  std::vector<std::string> left = FilesIn(folder);
  ASSERT_EQ(left.size(), 2u);
  // The AVI is named by the clock, so it may sort either side of the MP4.
  if (left[0] == "120000-av-0.mp4.tmp") std::swap(left[0], left[1]);
  const std::string avi = folder + "/" + left[0];
  ASSERT_EQ(left[1], "120000-av-0.mp4.tmp");
  EXPECT_EQ(ReaderFrames(avi), -1) << "left open: refused before the pass";

  const recording::RecoveryCounts n = recording::RecoverRecordFolders({dir.path(), dir.File("missing")});
  EXPECT_EQ(n.aviRepaired, 1);
  EXPECT_EQ(n.mp4Finished, 1);
  EXPECT_EQ(n.failed, 0);
  std::vector<std::string> after = FilesIn(folder), expected = {left[0], "120000-av-0.mp4"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(after, expected);

  EXPECT_EQ(ReaderFrames(avi), kFrames) << "every frame the recorder had written";
  const std::string mp4 = folder + "/120000-av-0.mp4";
  for (const std::string& file : {avi, mp4}) {
    int rc = -1;
    const std::string errors = rectest::Run("ffprobe -v error -show_format -show_streams '" + file +
                                                "' 2>&1 >/dev/null",
                                            &rc);
    EXPECT_EQ(rc, 0) << file;
    EXPECT_EQ(errors, "") << file;
    auto probe = Probe(file);
    EXPECT_EQ(probe.count("error"), 0u) << file << ": " << probe["error"];
  }
  EXPECT_EQ(Probe(avi).at("nb_read_frames"), std::to_string(kFrames));
  // The MP4 file keeps its whole fragments, one a second. The muxer holds
  // the newest key frame back until the audio has caught up with it, so the
  // fragment it closes may not have been written yet: three seconds at least.
  const int mp4Frames = std::stoi(Probe(mp4).at("nb_read_frames"));
  EXPECT_GE(mp4Frames, 75);
  EXPECT_LE(mp4Frames, kFrames);
  EXPECT_EQ(Probe(mp4, "a:0").count("error"), 0u);
  // A second pass finds nothing more to do.
  const recording::RecoveryCounts again = recording::RecoverRecordFolders({dir.path()});
  EXPECT_EQ(again.aviRepaired + again.mp4Finished + again.failed + again.unusable, 0);
}

namespace {

// An MP4 file left under its temporary name, as a crash before the rename
// leaves it; its bytes.
std::vector<uint8_t> Mp4LeftOpen(const std::string& tmp, int frames) {
  _VIDEO_PARAM vp{};
  std::strcpy(vp.szCodec, "H264");
  vp.nWidth = 320, vp.nHeight = 240, vp.nFrameRate = 25;
  CMP4Writer w;
  if (w.OpenWrite(tmp.c_str(), &vp, nullptr) <= 0) return {};
  for (int i = 0; i < frames; ++i) {
    const auto& f = H264().frames[size_t(i)];
    w.WriteOneFrame(1, f.data.data(), long(f.data.size()), int64_t(i) * 40, f.key, 0);
  }
  w.CloseFile();
  w.WaitWritten();
  return ReadAll(tmp);
}

}  // namespace

// A temporary file a stop or a kill left before its first picture reached
// the disk (its header only, or nothing) is removed by the start-up pass,
// not counted as unusable at every start; one that is no MP4 file stays.
TEST(Mp4Recovery, TemporaryFilesWithoutAPictureAreRemoved) {
  TempDir dir;
  const std::string whole = dir.File("w.mp4.tmp");
  const std::vector<uint8_t> left = Mp4LeftOpen(whole, 60);
  ASSERT_FALSE(left.empty());
  fs::remove(whole);
  const auto moof = std::search(left.begin(), left.end(), std::begin("moof"), std::end("moof") - 1);
  ASSERT_NE(moof, left.end());
  const std::vector<uint8_t> headerOnly(left.begin(), moof - 4);
  rectest::WriteAll(dir.File("100000-vv-1.mp4.tmp"), headerOnly);
  rectest::WriteAll(dir.File("100005-vv-1.mp4.tmp"), {});
  rectest::WriteAll(dir.File("100010-vv-1.mp4.tmp"), std::vector<uint8_t>(3000, 'x'));
  const recording::RecoveryCounts n = recording::RecoverRecordFolders({dir.path()});
  EXPECT_EQ(n.removed, 2);
  EXPECT_EQ(n.unusable, 1);
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"100010-vv-1.mp4.tmp"});
  const recording::RecoveryCounts again = recording::RecoverRecordFolders({dir.path()});
  EXPECT_EQ(again.removed, 0);
}

// A finish the disk cannot hold is no finish: the temporary file stays as
// it was for the next start and nothing else is left; where the disk holds
// it, every frame is in the final file. Disks with room for none, part and
// all of the copy.
TEST(Mp4Recovery, AFinishTheDiskCouldNotHoldIsNotCountedAsFinished) {
  TempDir dir;
  const std::vector<uint8_t> left = Mp4LeftOpen(dir.File("a.mp4.tmp"), 150);
  ASSERT_FALSE(left.empty());
  const size_t pages = (left.size() + 4095) / 4096 * 4096;
  int finished = 0, failed = 0;
  for (const double room : {0.0, 0.25, 0.5, 0.75, 0.9, 0.97, 1.0, 1.03, 1.5}) {
    SCOPED_TRACE(room);
    std::string why;
    const std::string disk = kavo::test::MountSmallVolume("mp4-finish", pages + size_t(room * left.size()), &why);
    if (disk.empty()) GTEST_SKIP() << "no small disk can be mounted here: " << why;
    const std::string tmp = disk + "/101500-vv-1.mp4.tmp", final = disk + "/101500-vv-1.mp4";
    rectest::WriteAll(tmp, left);
    const quadro::Mp4Recovery result = quadro::FinishTmpFile(tmp);
    if (result == quadro::Mp4Recovery::kFinished) {
      ++finished;
      EXPECT_FALSE(fs::exists(tmp));
      EXPECT_EQ(Probe(final).at("nb_read_frames"), "150") << "every frame is in the final file";
    } else {
      ++failed;
      EXPECT_EQ(result, quadro::Mp4Recovery::kFailed);
      EXPECT_TRUE(ReadAll(tmp) == left) << "the temporary file is kept whole";
      EXPECT_FALSE(fs::exists(final));
      EXPECT_FALSE(fs::exists(final + ".part"));
    }
    umount2(disk.c_str(), MNT_DETACH);
  }
  EXPECT_GT(finished, 0) << "a disk with room finishes the file";
  EXPECT_GT(failed, 0);
}
