#pragma once
// The seed texts of the XML fuzz targets (see SeedWriter.cpp); the seed
// tests run the fuzz bodies over the same texts.
#include <string>
#include <vector>

namespace kavo::test {

// The hostile payloads every target starts from.
std::vector<std::string> HostileSeeds();
std::vector<std::string> GateSeeds();
std::vector<std::string> OnvifSeeds();
std::vector<std::string> CloudSeeds();

}  // namespace kavo::test
