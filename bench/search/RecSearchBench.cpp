// The record search over a large tree: a month of one file a minute for 16
// cameras (about 690,000 empty files, made here and removed afterwards).
// Times the by-file search of one camera over the month and the day maps of
// eight timeline rows, each beside find(1) listing the same folders, and
// prints the ratios (the aim: within 2x of find).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "bench/support/MinuteRecordTree.h"
#include "core/GlobalLists.h"
#include "recording/LocalRecSearch.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Runs a command, returns the seconds it took; its output is counted, not kept.
double TimeCommand(const std::string& command, long* lines) {
  const auto t0 = Clock::now();
  FILE* p = popen(command.c_str(), "r");
  *lines = 0;
  if (!p) return -1;
  for (int c; (c = fgetc(p)) != EOF;)
    if (c == '\n') ++*lines;
  pclose(p);
  return Seconds(t0);
}

std::string Camera(int c) { return "Cam" + std::to_string(c + 1); }

}  // namespace

int main(int argc, char** argv) {
  const int days = argc > 1 ? std::atoi(argv[1]) : 30;
  const int cameras = argc > 2 ? std::atoi(argv[2]) : 16;
  char templ[] = "/tmp/kavo-search-bench-XXXXXX";
  if (!mkdtemp(templ)) return 1;
  const std::string root = templ;
  const QDate first(2026, 11, 1);

  const auto t0 = Clock::now();
  auto* strategy = new RecSchemeInfo();
  std::snprintf(strategy->StoragePath1, sizeof strategy->StoragePath1, "%s", root.c_str());
  for (int c = 0; c < cameras; ++c) {
    DevInfo dev = MakeZeroDevInfo();
    dev.DevType = DEV_TYPE_IPC;
    std::snprintf(dev.DevName, sizeof dev.DevName, "%s", Camera(c).c_str());
    std::snprintf(dev.IPAddr, sizeof dev.IPAddr, "127.0.3.%d", c + 1);
    strategy->lstDevInfo.push_back(dev);
    kavo::bench::MakeMinuteRecordTree(root, Camera(c), first, days);
  }
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    g_lstRecSchemeInfo.push_back(strategy);
  }
  std::printf("tree: %d days x %d cameras x 1440 files = %ld files, made in %.1f s\n", days, cameras,
              static_cast<long>(days) * cameras * 1440, Seconds(t0));

  // By file: one camera over the month (the three type folders of each day, two missing).
  recsearch::RecFileCriteria c;
  c.startDate = first;
  c.endDate = first.addDays(days - 1);
  c.endSecond = 86399;
  const DevInfo& cam = strategy->lstDevInfo.front();
  std::vector<_REC_FILE_INFO> rows;
  auto t = Clock::now();
  recsearch::SearchLocalRecFile(cam, c, &rows);
  const double byFile = Seconds(t);
  long found = 0;
  // find reads each file's size too, as the search must for the size column.
  const double findFile = TimeCommand("find '" + root + "/Record/Cam1' -type f -printf '%s %p\\n'", &found);
  std::printf("by file, one camera, %d days: %zu rows in %.3f s; find (with sizes): %ld in %.3f s; ratio %.2f\n", days,
              rows.size(), byFile, found, findFile, byFile / findFile);

  // By day: the maps of eight rows (every file opened for its length).
  const int rowsShown = std::min(cameras, 8);
  t = Clock::now();
  size_t listed = 0;
  for (int r = 0; r < rowsShown; ++r) {
    _REC_DAY_INFO day;
    day.ipAddr = "127.0.3." + std::to_string(r + 1);
    day.year = static_cast<uint16_t>(first.year());
    day.month = static_cast<uint16_t>(first.month());
    day.day = static_cast<uint8_t>(first.day());
    recsearch::SearchLocalRecByDate(&day);
    listed += day.files.size();
  }
  const double byDay = Seconds(t);
  std::string folders;
  for (int r = 0; r < rowsShown; ++r)
    folders += " '" + root + "/Record/" + Camera(r) + "/Local/Schedule/" + std::to_string(first.year()) + "/" +
               std::to_string(first.month()) + "/" + std::to_string(first.day()) + "'";
  const double findDay = TimeCommand("find" + folders + " -type f -size -1", &found);
  std::printf("by day, %d rows: %zu files in %.3f s; find (with sizes): %ld in %.3f s; ratio %.2f\n", rowsShown, listed,
              byDay, found, findDay, byDay / findDay);

  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    g_lstRecSchemeInfo.clear();
  }
  delete strategy;
  t = Clock::now();
  fs::remove_all(root);
  std::printf("tree removed in %.1f s\n", Seconds(t));
  return 0;
}
