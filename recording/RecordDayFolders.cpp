/*
 * Finds the day folders that exist between two dates by walking the year, month and day levels.
 * Each level keeps only folders with a number in range and sorts them, so the days come out in
 * date order.
 */
#include "recording/RecordDayFolders.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace recsearch {

// Four digits at most, so the value cannot overflow; -1 marks other names and falls below the
// ranges asked for.
int RecordFolderNumber(const std::string& name) {
  if (name.empty() || name.size() > 4) return -1;
  int value = 0;
  for (char ch : name) {
    if (ch < '0' || ch > '9') return -1;
    value = value * 10 + (ch - '0');
  }
  return value;
}

namespace {

// The numbered sub-folders of a folder between two numbers, in number order.
std::vector<std::pair<int, fs::path>> NumberedFolders(const fs::path& folder, int low, int high) {
  std::vector<std::pair<int, fs::path>> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code type;
    if (it->is_symlink(type) || !it->is_directory(type)) continue;
    const int number = RecordFolderNumber(it->path().filename().string());
    if (number >= low && number <= high) out.emplace_back(number, it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

std::vector<RecordDay> RecordDaysBetween(const fs::path& typeRoot, int firstKey, int lastKey) {
  std::vector<RecordDay> days;
  if (firstKey > lastKey) return days;
  for (const auto& [y, yearPath] : NumberedFolders(typeRoot, firstKey / 10000, lastKey / 10000))
    for (const auto& [mo, monthPath] : NumberedFolders(yearPath, 1, 12)) {
      // Skips a month wholly outside the range without reading it. Day 31 is just an upper bound,
      // so short months need no special case.
      if (DayKey(y, mo, 31) < firstKey || DayKey(y, mo, 1) > lastKey) continue;
      for (const auto& [d, dayPath] : NumberedFolders(monthPath, 1, 31))
        if (DayKey(y, mo, d) >= firstKey && DayKey(y, mo, d) <= lastKey) days.push_back({y, mo, d, dayPath});
    }
  return days;
}

}  // namespace recsearch
