// Fuzz entry for what the serving side reads out of a peer's recordings
// requests once the relay SDK has checked their size and ended their texts:
// the search times, filters and size limits, the query a device gets for
// them, and a replay or download path confined to the record files of one
// device's tree (a small real tree, made once).
#include <unistd.h>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ServedRecords.h"

namespace {

std::vector<std::string> RecordTree() {
  namespace fs = std::filesystem;
  static const fs::path top = fs::temp_directory_path() / ("kavo-served-fuzz-" + std::to_string(getpid()));
  const fs::path day = top / "Record" / "Door" / "Local" / "Schedule" / "2026" / "12" / "24";
  fs::create_directories(day);
  if (FILE* f = std::fopen((day / "101010_0.avi").c_str(), "wb")) std::fclose(f);
  if (FILE* f = std::fopen((day / "notes.txt").c_str(), "wb")) std::fclose(f);
  return {fs::canonical(top / "Record" / "Door" / "Local").string() + "/"};
}

std::string Text(const uint8_t*& at, const uint8_t* end, size_t max) {
  size_t n = 0;
  while (at + n < end && n < max && at[n]) ++n;
  std::string text(reinterpret_cast<const char*>(at), n);
  at += n < static_cast<size_t>(end - at) ? n + 1 : n;
  return text;
}

int32_t Number(const uint8_t*& at, const uint8_t* end) {
  int32_t value = 0;
  const size_t n = std::min<size_t>(sizeof value, static_cast<size_t>(end - at));
  std::memcpy(&value, at, n);
  at += n;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kavo::serving;
  static const std::vector<std::string> roots = RecordTree();
  const uint8_t* at = data;
  const uint8_t* end = data + size;
  SearchCriteria criteria;
  const std::string start = Text(at, end, 29), finish = Text(at, end, 29);
  const bool times = ParsePeerTime(start.c_str(), criteria.start) && ParsePeerTime(finish.c_str(), criteria.end);
  criteria.media = MediaFromPeer(Number(at, end));
  criteria.stream = StreamFromPeer(Number(at, end));
  criteria.recType = RecTypeFromPeer(Number(at, end));
  criteria.minSize = SizeLimitFromPeer(Number(at, end));
  criteria.maxSize = SizeLimitFromPeer(Number(at, end));
  if (times) (void)DeviceRecordQuery(criteria, Number(at, end));
  const std::string confined = ConfineToRecordFiles(Text(at, end, 259), roots);
  // Whatever was asked, what is served is a record file of that tree.
  if (!confined.empty() && (confined.compare(0, roots[0].size(), roots[0]) != 0 || confined.size() < 4 ||
                            confined.compare(confined.size() - 4, 4, ".avi") != 0))
    __builtin_trap();
  return 0;
}
