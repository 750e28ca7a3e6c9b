// The fuzz body over mutations of valid frames with a fixed seed, so every
// build (and the sanitizer build) exercises the parsers with hostile input.
#include <gtest/gtest.h>

#include <random>

#include "sdk/findra/FindraProtocol.h"
#include "sdk/mirtel/MirtelProtocol.h"
#include "tests/devctl/FrameFuzzBody.h"

using namespace mirtel;

TEST(FrameFuzzSmoke, MutatedFramesNeverBreakTheParsers) {
  findra::Answer answer;
  answer.nonce = "n";
  std::vector<std::string> seeds = {
      Pack(Hello{"abc"}) + Pack(Status{27, "1010"}),
      Pack(AuxReply{0, 1012, "<RESPONSE_PARAM />"}, 4),
      Pack(MediaData{4, std::string(16, 'i'), std::string(300, 'd')}),
      Pack(UploadBegin{1, "fw.bin", 1 << 20}) + Pack(Resolved{0, "127.0.0.2", 8091}),
      findra::PackAnswer(answer, 1),
      findra::PackSearch(3),
  };
  std::mt19937 rng(20240301);
  for (int round = 0; round < 20000; ++round) {
    std::string input = seeds[rng() % seeds.size()];
    int edits = 1 + static_cast<int>(rng() % 6);
    for (int e = 0; e < edits && !input.empty(); ++e) {
      size_t at = rng() % input.size();
      switch (rng() % 4) {
        case 0: input[at] = static_cast<char>(rng()); break;
        case 1: input.erase(at, 1 + rng() % 8); break;
        case 2: input.insert(at, std::string(1 + rng() % 8, static_cast<char>(rng()))); break;
        case 3: input.resize(at); break;
      }
    }
    FuzzNetworkInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  }
  SUCCEED();
}
