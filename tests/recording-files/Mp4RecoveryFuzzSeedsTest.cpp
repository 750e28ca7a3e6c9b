// Drives the MP4 finishing fuzz entry with a real fragmented recording left
// open, its cuts and damaged copies, so every build checks the start-up
// pass against hostile files (AddressSanitizer in the suite).
#include <gtest/gtest.h>

#include <cstring>

#include "sdk/quadro/CMP4Writer.h"
#include "tests/recording-files/MediaSamples.h"
#include "tests/support/FuzzMutations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(Mp4RecoveryFuzzSeeds, DamagedFilesLeftOpenNeverBreakTheFinishing) {
  rectest::TempDir dir;
  const rectest::EncodedStream v = rectest::EncodeVideo("libx264", 176, 144, 25, 60, 25);
  _VIDEO_PARAM vp{};
  std::strcpy(vp.szCodec, "H264");
  vp.nWidth = 176, vp.nHeight = 144, vp.nFrameRate = 25;
  const std::string path = dir.File("s.mp4.tmp");
  {
    CMP4Writer w;
    ASSERT_GT(w.OpenWrite(path.c_str(), &vp, nullptr), 0);
    for (size_t i = 0; i < v.frames.size(); ++i)
      w.WriteOneFrame(1, v.frames[i].data.data(), long(v.frames[i].data.size()), int64_t(i) * 40, v.frames[i].key, 0);
    w.CloseFile();
    w.WaitWritten();
  }
  const std::vector<uint8_t> seed = rectest::ReadAll(path);
  ASSERT_GT(seed.size(), 1000u);
  LLVMFuzzerTestOneInput(seed.data(), seed.size());
  for (size_t cut = 0; cut < seed.size(); cut += 1 + seed.size() / 41) LLVMFuzzerTestOneInput(seed.data(), cut);
  // Box sizes and types are where the reading goes wrong: words of them inserted.
  static const char kWords[] =
      "\0\0\0\0\xFF\xFF\xFF\xFF\x7F\xFF\xFF\xFF"
      "moofmdattrafmoovtrun";
  const std::string words(kWords, sizeof kWords - 1);
  kavo::test::RunMutatedSeeds(
      {std::string(seed.begin(), seed.end())}, 99, 150,
      [](const std::string& b) { LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(b.data()), b.size()); },
      words);
  SUCCEED();
}
