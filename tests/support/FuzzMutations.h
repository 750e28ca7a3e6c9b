#pragma once
// Runs a fuzz entry over its seeds and `rounds` deterministic mutations of
// them (bytes changed, inserted, erased, runs repeated), so every build runs
// what the coverage-guided fuzzer runs in clang builds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavo::test {

inline void RunSeedMutations(const std::vector<std::string>& seeds, int (*entry)(const uint8_t*, size_t),
                             int rounds, uint32_t state) {
  for (const std::string& s : seeds) entry(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  auto next = [&] { return state = state * 1103515245u + 12345u; };
  for (int round = 0; round < rounds; ++round) {
    std::string input = seeds[next() % seeds.size()];
    for (int edits = next() % 8; edits > 0; --edits) {
      const uint32_t r = next();
      const size_t at = input.empty() ? 0 : (r >> 8) % input.size();
      switch (r % 4) {
        case 0: if (!input.empty()) input[at] = static_cast<char>(next()); break;
        case 1: input.insert(at, 1, static_cast<char>(next())); break;
        case 2: if (!input.empty()) input.erase(at, 1 + next() % 16); break;
        default: input += input.substr(at, next() % 64); break;
      }
    }
    entry(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  }
}

}  // namespace kavo::test
