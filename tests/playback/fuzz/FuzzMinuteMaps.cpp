// Fuzz entry for what reaches a minute map and the timeline from outside:
// record file names (from the disk, and listed to peers) and minute maps
// (sent by devices and the platform). First byte: 0 a name with a length,
// else a map. Every result must stay inside the day.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "playback/TimeBarGeometry.h"
#include "recording/RecordNames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const size_t n = size - 1;
  if (data[0] == 0) {
    int seconds = 0;
    if (n >= 4) std::memcpy(&seconds, text, 4);
    const std::string name(n >= 4 ? text + 4 : text, n >= 4 ? n - 4 : n);
    std::string map(1440, 'C');
    int start = -1;
    if (recsearch::ParseStartSecond(name, &start)) {
      if (start < 0 || start > 99 * 3600 + 99 * 60 + 99) std::abort();
      recsearch::MarkRecordMinutes(&map, start, seconds, 'B');
    }
    if (map.size() != 1440) std::abort();
    for (int media = 0; media < 3; ++media) recsearch::PassesMedia(name, media);
    for (int stream = 0; stream < 3; ++stream) recsearch::PassesStream(name, stream);
    recsearch::IsRecordName(name);
    return 0;
  }
  int next = 0;
  for (const timebar::StripRun& run : timebar::StripRuns(text, n)) {
    if (run.first != next || run.last < run.first || run.last >= 1440) std::abort();
    if (run.index < 2 || run.index > 4) std::abort();
    next = run.last + 1;
  }
  return 0;
}
