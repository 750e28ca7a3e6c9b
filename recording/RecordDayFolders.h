#pragma once
// The day folders of a record type folder (<type>/<y>/<m>/<d>) between two
// days, in date order. Only folders that exist are visited: a range of any
// width costs what the tree holds, one listing per year, month and day
// folder, never one step per day asked for. Links are not followed (one may
// lead out of the tree).
#include <filesystem>
#include <string>
#include <vector>

namespace recsearch {

struct RecordDay {
  int year, month, day;
  std::filesystem::path path;
};

// The day as one comparable number: yyyymmdd.
constexpr int DayKey(int year, int month, int day) { return year * 10000 + month * 100 + day; }

// The decimal number a year, month or day folder's name is (the tree writes
// them without leading zeros); -1 for anything else.
int RecordFolderNumber(const std::string& name);

std::vector<RecordDay> RecordDaysBetween(const std::filesystem::path& typeRoot, int firstKey, int lastKey);

}  // namespace recsearch
