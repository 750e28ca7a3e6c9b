/*
 * Creates a folder for each day from the first on and fills it with 1440 empty files, one for each
 * minute.
 */
#include "bench/support/MinuteRecordTree.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace kavo::bench {

void MakeMinuteRecordTree(const std::string& root, const std::string& camera, const QDate& first, int days) {
  namespace fs = std::filesystem;
  for (int d = 0; d < days; ++d) {
    const QDate day = first.addDays(d);
    const fs::path folder = fs::path(root) / "Record" / camera / "Local" / "Schedule" / std::to_string(day.year()) /
                            std::to_string(day.month()) / std::to_string(day.day());
    fs::create_directories(folder);
    for (int m = 0; m < 1440; ++m) {
      char name[32];
      // Minute 754 splits into 12 and 34, so the name is 123400-vv-1.avi.
      std::snprintf(name, sizeof name, "%02d%02d00-vv-1.avi", m / 60, m % 60);
      // The temporary stream opens and closes at once, which leaves an empty file.
      std::ofstream((folder / name).native());
    }
  }
}

}  // namespace kavo::bench
