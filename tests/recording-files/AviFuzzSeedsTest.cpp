// Drives the fuzzer's entry with real recordings and a fixed series of
// damaged copies of them (bit flips, cuts, overwritten header and index
// words), so every build checks the reader against hostile files; run under
// AddressSanitizer it catches reads out of bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "sdk/avi/CReadAviFile.h"
#include "sdk/avi/CWriteAviFile.h"
#include "tests/recording-files/MediaSamples.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<uint8_t> Seed(bool audio, const char* codec) {
  rectest::TempDir dir;
  const rectest::EncodedStream v = rectest::EncodeVideo("libx264", 176, 144, 25, 60, 25);
  const AVI_VIDEO_DESC vd = rectest::VideoDesc(codec, 176, 144, 25);
  const AVI_AUDIO_DESC ad = rectest::AudioDesc("G711");
  CWriteAviFile w;
  w.SetFileName(dir.File("s.avi"));
  w.SetMediaParam(audio, &ad, &vd);
  w.Start();
  const unsigned char sound[160] = {};
  for (const auto& f : v.frames) {
    w.WriteVideoFrame(f.key, f.data.data(), int(f.data.size()));
    if (audio) w.WriteAudioFrame(sound, 160);
  }
  w.Stop();
  return rectest::ReadAll(dir.File("s.avi"));
}

void Feed(const std::vector<uint8_t>& b) { LLVMFuzzerTestOneInput(b.data(), b.size()); }

}  // namespace

TEST(AviFuzzSeeds, DamagedRecordingsNeverBreakTheReader) {
  const std::vector<std::vector<uint8_t>> seeds = {Seed(true, "H264"), Seed(false, "H264"), Seed(false, "H265"),
                                                   Seed(false, "MPEG4")};
  std::mt19937 rng(12345);
  for (const std::vector<uint8_t>& seed : seeds) {
    Feed(seed);
    for (size_t cut = 0; cut < seed.size(); cut += 1 + seed.size() / 97) Feed({seed.begin(), seed.begin() + long(cut)});
    for (int i = 0; i < 400; ++i) {
      std::vector<uint8_t> b = seed;
      const int edits = 1 + int(rng() % 4);
      for (int e = 0; e < edits; ++e) {
        // Mostly the header and the index, where sizes and positions live.
        const size_t tail = b.size() > 4096 ? b.size() - 4096 : 0;
        const size_t at = (rng() % 2) ? rng() % std::min<size_t>(b.size(), 9900) : tail + rng() % (b.size() - tail);
        if (at + 4 > b.size()) continue;
        const uint32_t words[] = {0, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 1, 2, 16, uint32_t(rng())};
        const uint32_t w = words[rng() % 8];
        std::memcpy(&b[at], &w, 4);
      }
      Feed(b);
    }
  }
  SUCCEED();
}
