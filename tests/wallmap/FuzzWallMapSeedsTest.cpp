// The stored-file fuzz entry over hand-made files and their mutations, so
// every build (the sanitizer build included) runs it.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/FuzzMutations.h"
#include "wallmap/MapFiles.h"

// Declared by hand with C linkage, because the name and signature are fixed by libFuzzer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// There is little to compare here: a broken rule in the entry traps and ends the process, so
// reaching the end is the pass.
TEST(WallMapFuzzEntry, SurvivesSeedsAndTheirMutations) {
  MapInfo map;
  std::strcpy(map.szMapName, "Site");
  std::strcpy(map.szParentMap, "Site");  // its own parent
  MapDevInfo dev;
  std::strcpy(dev.szMapName, "Site");
  // Values outside the allowed ranges on purpose: 0 rows or columns, a monitor from -5 to 999. The
  // entry demands 1 to 20 rows and columns after reading.
  const std::string wall =
      "<TVWallInfo><TVWallX>3</TVWallX><TVWallY>0</TVWallY><MonitorList><Monitor><nIndex>1</nIndex>"
      "<nBegin>-5</nBegin><nEnd>999</nEnd><Status>4</Status><DecName>ab</DecName></Monitor></MonitorList></TVWallInfo>";
  // The first byte modulo 3 picks the reader: 0 for map records, 1 for the wall document, 2 for
  // play lists. A seed without it would lose its first character to that choice.
  const std::vector<std::string> seeds = {
      std::string(1, '\0') + mapfile::PackMap(map) + mapfile::PackMap(map),
      std::string(1, '\0') + mapfile::PackDev(dev) + std::string(mapfile::kDevRecord, 'x'),
      std::string(1, '\1') + wall,
      std::string(1, '\1') + "<TVWallInfo><MonitorList>" + std::string(50, 'M') + "</MonitorList></TVWallInfo>",
      std::string(1, '\2') +
          "<PlayListConfig><SchemeEntry SchemeMode=\"1\" PlayTime=\"30\"><PlayEntry  PlayIndex=\"2\" Username=\"a\" "
          "Password=\"p&quot;&lt;&amp;\" Url=\"rtsp://127.0.0.1:554/mpeg4\"  RtspOverTcp=\"1\" PtzPort=\"0\" />"
          "</SchemeEntry><SchemeEntry SchemeMode='0' PlayTime='5'/></PlayListConfig>",
      std::string(1, '\2') + "<PlayListConfig>" + std::string(40, '<') + "</PlayListConfig>",
  };
  kavo::test::RunMutatedSeeds(
      seeds, 4242, 3000,
      [](const std::string& input) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
      },
      std::string("<>/\"'=&;0123456789-") + std::string(1, '\0') + "\xff");
  SUCCEED();
}
