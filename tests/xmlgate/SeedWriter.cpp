// Writes the seed folders of the XML fuzz targets: the hostile payloads that
// once crashed the client, and real replies of the simulated camera and the
// cloud, so the fuzzers start from both. Usage: xmlgate_seed_writer <dir>.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/xmlgate/HostileXml.h"
#include "tests/xmlgate/SeedTexts.h"

namespace {

void Write(const std::filesystem::path& dir, const std::vector<std::string>& seeds) {
  std::filesystem::create_directories(dir);
  int n = 0;
  for (const std::string& s : seeds) std::ofstream(dir / ("seed-" + std::to_string(n++)), std::ios::binary) << s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path root = argv[1];
  Write(root / "fuzz_xml_gate", kavo::test::GateSeeds());
  Write(root / "fuzz_onvif_replies", kavo::test::OnvifSeeds());
  Write(root / "fuzz_cloud_replies", kavo::test::CloudSeeds());
  return 0;
}
