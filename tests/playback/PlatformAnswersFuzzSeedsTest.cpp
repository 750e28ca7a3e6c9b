// The platform answers fuzz entry over hand-made list texts and parameter
// blocks and many deterministic mutations of them, in every build.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "sdk/media/MediaParam.h"
#include "tests/support/FuzzMutations.h"

// Drives the platform answers fuzz entry with two kinds of input told apart by their first byte: 0
// before a list text, 1 before raw video and audio blocks. The fixed seed 11 makes each run try
// the same mutations.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// privLen goes in unchecked, so the seeds can state lengths at and just past the 256-byte
// configuration field, and a negative one.
std::string Blocks(int privLen) {
  _VIDEO_PARAM video{};
  std::strcpy(video.szCodec, "H264");
  video.nPrivLen = privLen;
  _AUDIO_PARAM audio{};
  std::strcpy(audio.szCodec, "G711A");
  // The explicit sizes keep the zero bytes inside the structures.
  return std::string("\x01") + std::string(reinterpret_cast<const char*>(&video), sizeof video) +
         std::string(reinterpret_cast<const char*>(&audio), sizeof audio);
}

TEST(PlatformAnswersFuzz, SurvivesSeedsAndTheirMutations) {
  const std::vector<std::string> seeds = {
      std::string(1, '\0') + "/rec/a.avi?123|/rec/b.avi?4|",
      std::string(1, '\0') + "a?1|b?2",
      std::string(1, '\0') + "x|??||",
      std::string(1, '\0') + std::string(3000, 'p') + "?1|",
      Blocks(4),
      Blocks(256),
      Blocks(257),
      Blocks(-1),
      std::string("\x01") + "H264",
  };
  kavo::test::RunMutatedSeeds(
      seeds, 11, 20000,
      [](const std::string& in) { LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(in.data()), in.size()); },
      "?|/.0123456789H264");
}

}  // namespace
