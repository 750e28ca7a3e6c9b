// The PTZ fuzz entry over hand-made replies and settings lines and many
// deterministic mutations of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/FuzzMutations.h"

// Runs the fuzz entry inside an ordinary gtest program, over a few fixed seeds and repeatable
// mutations of them, without libFuzzer driving it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(PtzFuzz, SurvivesSeedsAndTheirMutations) {
  const std::vector<std::string> seeds = {
      "",
      "3^1^2^3^",
      "2^1^2#08:00-09:00^",
      "4^s1#08:00-09:00^o2#10:00-11:00^7^3#23:59-00:00^",
      "99999999999^" + std::string(300, '7') + "^",
      "Switch=1,COMPort=3,BandRate=9600,DataBits=8,StopBits=15,Verify=MARK,FlowControl=NONE",
      std::string("\x11\x13\xa0\x00\xff", 5),
  };
  kavo::test::RunMutatedSeeds(
      seeds, 2468, 20000,
      [](const std::string& s) { LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size()); },
      "^#:-so,=0123456789");
  // Reaching this line is the pass: a broken rule in the entry traps and ends the process.
  SUCCEED();
}
