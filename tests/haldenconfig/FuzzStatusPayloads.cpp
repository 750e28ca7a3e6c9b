// Fuzz entry for the recorder's status texts the container reads: the
// channel count and the channel online map. The first byte is the channel
// count the map is read for. Built as a libFuzzer target in clang builds and
// run over seeds and their mutations by halden_library_tests everywhere.
#include <cstddef>
#include <cstdint>
#include <string>

#include "haldenconfig/CDevInfo.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const int count = halden::ParseChannelCount(text);
  Require(count >= 0 && count <= halden::kMaxChannels);
  const int mapCount = data[0] % (halden::kOnlineMapChannels + 1);
  const std::string map = halden::OnlineMapFromText(text, mapCount);
  Require(map.size() == static_cast<size_t>(mapCount));
  for (size_t i = 0; i < map.size(); ++i) Require(map[i] == (i < text.size() && text[i] == '1' ? '1' : '0'));
  Require(halden::ChannelKey(text, count).size() == text.size() + 11 + (count >= 100 ? 1 : 0));
  return 0;
}
