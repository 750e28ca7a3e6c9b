#pragma once
// Runs a fuzz body over many deterministic mutations of seed inputs (bytes
// changed, cut out, inserted, the tail cut off), so every build, the
// sanitizer build included, feeds the parsers hostile input.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kavo::test {

// `extra` lists the bytes insertions are made of besides random ones.
void RunMutatedSeeds(const std::vector<std::string>& seeds, uint32_t seed, int rounds,
                     const std::function<void(const std::string&)>& body, const std::string& extra = {});

}  // namespace kavo::test
