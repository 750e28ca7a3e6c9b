// Drives the pull client's fuzzer entry with real camera bytes and a fixed
// series of damaged copies (bit flips, cuts, forged lengths), so every
// build checks the parsers against hostile input; under AddressSanitizer it
// catches reads out of bounds.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "MediaTestSupport.h"
#include "sdk/pulvex/CPulvexCtrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace kavo::test {
namespace {

void Feed(uint8_t codec, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> input{codec};
  input.insert(input.end(), body.begin(), body.end());
  LLVMFuzzerTestOneInput(input.data(), input.size());
}

// Damaged copies of one sample: each is fed for every codec.
void FeedDamaged(const std::vector<uint8_t>& sample, std::mt19937& rng) {
  for (uint8_t codec = 0; codec < 4; ++codec) Feed(codec, sample);
  for (int round = 0; round < 40 && !sample.empty(); ++round) {
    std::vector<uint8_t> copy = sample;
    std::uniform_int_distribution<size_t> at(0, copy.size() - 1);
    for (int k = 0; k < 1 + round % 8; ++k) copy[at(rng)] ^= uint8_t(1u << (rng() % 8));
    if (round % 5 == 0) copy.resize(at(rng));
    if (round % 7 == 0 && copy.size() > 8) copy[6] = copy[7] = 0xFF;  // a record length past the end
    Feed(uint8_t(round % 4), copy);
  }
}

class StreamParamsFuzzSeeds : public RtspServerTest {};

TEST_F(StreamParamsFuzzSeeds, DamagedCameraBytesNeverBreakTheParsers) {
  std::mt19937 rng(1);
  // Hand-made records: avcC and hvcC with counts and lengths that lie.
  FeedDamaged({1, 0x42, 0, 0x1e, 0xff, 0xe1, 0, 3, 0x67, 0x42, 0x1e, 1, 0, 2, 0x68, 0xce}, rng);
  std::vector<uint8_t> hvcc(23, 0);
  hvcc[0] = 1;
  hvcc[22] = 3;
  hvcc.insert(hvcc.end(), {0x20, 0, 1, 0, 4, 0x40, 1, 0x0c, 1, 0x21, 0xff, 0xff, 0x42});
  FeedDamaged(hvcc, rng);
  // Real key and inter frames of both codecs from the test server.
  CPulvexCtrl ctrl;
  RecordingSink sink;
  ctrl.Advise(&sink);
  for (const char* path : {"h264", "h265", "sdplong"}) {
    long id = ctrl.AddStream(server.Url(path).c_str(), "", "", 1);
    ReadFrames frames;
    ctrl.RegisterReader(id, id);
    ASSERT_TRUE(WaitUntil([&] {
      frames.Poll(ctrl, id);
      return frames.videoData.size() >= 3;
    })) << path;
    for (size_t i = 0; i < 3; ++i) FeedDamaged(frames.videoData[i], rng);
    ctrl.DeleteStream(id);
  }
  ctrl.Unadvise(&sink);
  ctrl.Close();
}

}  // namespace
}  // namespace kavo::test
