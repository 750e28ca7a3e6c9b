// The fuzz bodies over their seeds and many deterministic mutations of them,
// so every build (the sanitizer build included) runs them without clang.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/xmlgate/FuzzBodies.h"
#include "tests/xmlgate/SeedTexts.h"

namespace {

using Body = int (*)(const uint8_t*, size_t);

// Runs each seed unchanged, then the given number of rounds, each with one to six random edits of
// a randomly picked seed. The seed list must not be empty, since the pick takes a remainder by its
// size.
void RunMutated(Body body, const std::vector<std::string>& seeds, int rounds) {
  for (const std::string& s : seeds) body(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  // The fixed start value makes each run produce the same inputs, so a failure can be repeated;
  // the unsigned arithmetic wraps around by design.
  uint32_t state = 20261219;
  auto next = [&] { return state = state * 1103515245u + 12345u; };
  const char tokens[][12] = {"<", ">", "/>", "</", "<!--", "-->", "<![CDATA[", "]]>", "&", "<!DOCTYPE", "\"", "="};
  for (int round = 0; round < rounds; ++round) {
    std::string input = seeds[next() % seeds.size()];
    if (input.size() > 8192) input.resize(8192 + next() % 64);  // the big seeds ran whole above
    for (int edits = 1 + next() % 6; edits > 0; --edits) {
      uint32_t r = next();
      // An empty input keeps position 0, because a remainder by zero is undefined.
      size_t at = input.empty() ? 0 : (r >> 8) % input.size();
      switch (r % 4) {
        case 0: input.insert(at, tokens[(r >> 4) % 12]); break;
        case 1:
          // Removes one to eight bytes; erase stops at the end of the string by itself.
          if (!input.empty()) input.erase(at, 1 + (r >> 20) % 8);
          break;
        case 2:
          if (!input.empty()) input[at] = static_cast<char>(r >> 16);
          break;
        // Doubles up to 31 bytes in place; substr makes a copy first.
        default: input.insert(at, input.substr(at, (r >> 20) % 32)); break;
      }
    }
    body(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  }
}

TEST(XmlFuzzSeeds, TheGateSurvivesItsSeedsAndTheirMutations) {
  RunMutated(kavo::fuzz::XmlGateOne, kavo::test::GateSeeds(), 3000);
}

TEST(XmlFuzzSeeds, TheOnvifParsersSurviveTheirSeedsAndTheirMutations) {
  RunMutated(kavo::fuzz::OnvifRepliesOne, kavo::test::OnvifSeeds(), 3000);
}

TEST(XmlFuzzSeeds, TheCloudParsersSurviveTheirSeedsAndTheirMutations) {
  RunMutated(kavo::fuzz::CloudRepliesOne, kavo::test::CloudSeeds(), 3000);
}

}  // namespace
