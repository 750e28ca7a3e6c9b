/*
 * Picks a random seed input per round, applies one to six random edits and hands the result to the
 * body; the same arguments give the same inputs, as mt19937's sequence is fixed by the standard.
 * The seeds must not be empty.
 */
#include "tests/support/FuzzMutations.h"

#include <random>

namespace kavo::test {

void RunMutatedSeeds(const std::vector<std::string>& seeds, uint32_t seed, int rounds,
                     const std::function<void(const std::string&)>& body, const std::string& extra) {
  std::mt19937 rng(seed);
  for (int round = 0; round < rounds; ++round) {
    std::string input = seeds[rng() % seeds.size()];
    int edits = 1 + static_cast<int>(rng() % 6);
    for (int e = 0; e < edits && !input.empty(); ++e) {
      size_t at = rng() % input.size();
      char filler = extra.empty() || rng() % 2 ? static_cast<char>(rng()) : extra[rng() % extra.size()];
      switch (rng() % 4) {
        case 0: input[at] = static_cast<char>(rng()); break;
        case 1: input.erase(at, 1 + rng() % 8); break;
        case 2: input.insert(at, std::string(1 + rng() % 8, filler)); break;
        // at can be 0, which empties the input and ends the edits.
        case 3: input.resize(at); break;
      }
    }
    body(input);
  }
}

}  // namespace kavo::test
