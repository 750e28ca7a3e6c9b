// The fuzz body over mutations of valid frames with a fixed seed, so every
// build (and the sanitizer build) exercises the parsers with hostile input.
#include <gtest/gtest.h>

#include "sdk/findra/FindraProtocol.h"
#include "sdk/mirtel/MirtelProtocol.h"
#include "tests/devctl/FrameFuzzBody.h"
#include "tests/support/FuzzMutations.h"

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
  kavo::test::RunMutatedSeeds(seeds, 20240301, 20000, [](const std::string& input) {
    FuzzNetworkInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  });
  SUCCEED();
}
