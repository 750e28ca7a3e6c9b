/*
 * Frees disk space by deleting old recordings when a strategy's volumes run low. Pass measures the
 * free bytes and then takes one of two routes: whole past days, found by RecordedDays and emptied
 * through DeleteRecDay, or single files listed by RecordFiles and removed by DeleteOldestFiles.
 * Both reach the folders through PathsOnVolumesOf, so recordings of other overwriting strategies
 * on the same disks count too. Dates come from the year/month/day folder names, not from file
 * times. The global lists are walked without taking a lock here, so g_csDevInfo must already be
 * held.
 */
#include "recording/CRecFileManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>

#include "core/GlobalLists.h"
#include "core/Log.h"
#include "recording/RecordPaths.h"
#include "recording/StorageSpace.h"
#include "sys/TextCodec.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kCleanBelowGiB = 20;
// Year folders above this are neither listed nor removed.
constexpr int kLastYear = 2099;

// An unset path is an empty string, not null; callers pass only 1 to 3, since other numbers fall
// through to path 3.
const char* PathOf(const RecSchemeInfo& S, int n) {
  return n == 1 ? S.StoragePath1 : n == 2 ? S.StoragePath2 : S.StoragePath3;
}

bool Cleaned(const RecSchemeInfo* S) { return S && S->OnOff != 0 && S->StorageScheme == 1; }

// The number a folder name begins with; 0 when none.
int LeadingNumber(const std::string& name) {
  // "07" gives 7, "12abc" gives 12 and "abc" gives 0, which NumberedFolders takes as "not a date
  // folder".
  long v = 0;
  for (char c : name) {
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
    // Stops a long run of digits before it can overflow.
    if (v > 100000) return 0;
  }
  return static_cast<int>(v);
}

// The numbered sub-folders of a folder (never through a symbolic link).
std::vector<std::pair<int, std::string>> NumberedFolders(const std::string& gbkFolder) {
  std::vector<std::pair<int, std::string>> out;
  std::error_code ec;
  // The error-code overloads do not throw: a missing or unreadable folder yields an empty or
  // shortened list.
  for (fs::directory_iterator it(RecordFsPath(gbkFolder), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    if (it->symlink_status(sec).type() != fs::file_type::directory) continue;
    const std::string name = kavo::Utf8ToGbk(it->path().filename().u8string());
    if (const int n = LeadingNumber(name)) out.emplace_back(n, gbkFolder + "/" + name);
  }
  return out;
}

// rmdir refuses a folder that holds anything, so one that only looked empty, because its listing
// failed or its entries have no number, stays. The logged ret is 1 when the folder went.
void RemoveEmpty(const std::string& gbkFolder) {
  const int ret = rmdir(RecordFsPath(gbkFolder).c_str()) == 0 ? 1 : 0;
  WriteLog(6, "Remove empty directory: %s, ret=%d", gbkFolder.c_str(), ret);
}

}  // namespace

CRecFileManager::CRecFileManager(CMsgTarget* notify, RecordEnv env)
    : CRecordThread("CRecFileManager: Start record file manager thread.", "",
                    "CRecFileManager: Forcing killing record file manager thread.", env.passMs > 0 ? env.passMs : 5000),
      m_pNotify(notify),
      m_env(env.Complete()) {}

// The thread must end here, while m_env still exists, because Pass uses it.
CRecFileManager::~CRecFileManager() { StopThread(); }

CRecFileManager::Day CRecFileManager::Today() const {
  const std::tm t = m_env.localTime();
  return CivilDays(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

int CRecFileManager::TodayDayOfMonth() const { return m_env.localTime().tm_mday; }

// mktime reads the fields as local time and, with tm_isdst at -1, works out daylight saving
// itself; the result can be compared with st_mtime.
long long CRecFileManager::NowSeconds() const {
  std::tm t = m_env.localTime();
  t.tm_isdst = -1;
  return static_cast<long long>(std::mktime(&t));
}

// The prefixes keep a device number from ever equalling a path in the callers' sets.
std::string CRecFileManager::VolumeOf(const std::string& path) {
  if (path.empty()) return std::string();
  if (const std::optional<uint64_t> id = m_env.space->VolumeId(path)) return "dev:" + std::to_string(*id);
  return "path:" + path;  // unreadable: a volume of its own
}

// `each` always ends up with three entries, 0 for an unset path, because DeletePastDays logs them
// by index. With paths 1 and 2 on one disk with 8 GiB free and path 3 on another with 5 GiB, it
// holds 8, 8, 5 and the sum is 13.
uint64_t CRecFileManager::FreeSum(const RecSchemeInfo& S, std::vector<uint64_t>* each) {
  std::set<std::string> counted;
  uint64_t sum = 0;
  each->clear();
  for (int n = 1; n <= 3; ++n) {
    const std::string path = PathOf(S, n);
    uint64_t free = 0;
    if (!path.empty()) free = m_env.space->FreeBytes(path).value_or(0);  // unreadable: looks full
    each->push_back(free);
    if (path.empty() || !counted.insert(VolumeOf(path)).second) continue;
    sum += free;
  }
  return sum;
}

std::vector<std::pair<const RecSchemeInfo*, std::string>> CRecFileManager::PathsOnVolumesOf(const RecSchemeInfo& S) {
  std::set<std::string> volumes;
  for (int n = 1; n <= 3; ++n)
    if (PathOf(S, n)[0]) volumes.insert(VolumeOf(PathOf(S, n)));
  std::vector<std::pair<const RecSchemeInfo*, std::string>> out;
  std::set<std::pair<const RecSchemeInfo*, std::string>> seen;
  for (const RecSchemeInfo* S2 : g_lstRecSchemeInfo) {
    // S itself takes part even when it is off or may not overwrite; null entries are dropped here.
    if (!Cleaned(S2) && S2 != &S) continue;
    for (int n = 1; n <= 3; ++n) {
      const std::string path = PathOf(*S2, n);
      if (path.empty() || !volumes.count(VolumeOf(path))) continue;
      // A path shared by two strategies is kept once for each, as their device lists may differ.
      if (seen.insert({S2, path}).second) out.emplace_back(S2, path);
    }
  }
  return out;
}

void CRecFileManager::ScanTypeRoot(const std::string& typeRoot, std::set<Day>* days) {
  for (const auto& [year, yearPath] : NumberedFolders(typeRoot)) {
    if (year > kLastYear) continue;
    const auto months = NumberedFolders(yearPath);
    if (months.empty()) {
      // A year whose last month folder is removed below stays until a later scan finds it empty.
      RemoveEmpty(yearPath);
      continue;
    }
    for (const auto& [month, monthPath] : months) {
      const auto dayFolders = NumberedFolders(monthPath);
      if (dayFolders.empty()) {
        RemoveEmpty(monthPath);
        continue;
      }
      for (const auto& entry : dayFolders)
        if (IsCalendarDate(year, month, entry.first)) days->insert(CivilDays(year, month, entry.first));
    }
  }
}

// The set merges a day recorded by several devices and yields days in ascending order, which
// DeletePastDays relies on to start with the oldest.
std::set<CRecFileManager::Day> CRecFileManager::RecordedDays(const RecSchemeInfo& S) {
  std::set<Day> days;
  for (const auto& [S2, path] : PathsOnVolumesOf(S))
    for (const char* type : {"Schedule", "Motion", "IO"})
      for (const DevInfo& M : S2->lstDevInfo)
        ScanTypeRoot(RecordTypeRoot(path, RecordDeviceFolder(M, g_lstDevInfo), type), &days);
  return days;
}

void CRecFileManager::DeleteRecDay(const RecSchemeInfo& S, Day day) {
  int y, m, d;
  CivilFromDays(day, &y, &m, &d);
  for (const auto& [S2, path] : PathsOnVolumesOf(S)) {
    for (const DevInfo& M : S2->lstDevInfo) {
      for (const char* type : {"Schedule", "Motion", "IO"}) {
        if (StopRequested()) return;
        const std::string folder = RecordDayFolder(path, RecordDeviceFolder(M, g_lstDevInfo), type, y, m, d);
        if (!IsPathExist(folder.c_str())) continue;
        WriteLog(6, "delete %s", folder.c_str());
        // Only today's own folder stays: a day of another month with
        // today's number would be emptied and found again on every pass.
        DeleteDirectory(folder, day == Today() ? d : 0);
      }
    }
  }
}

// False also results when a kept file leaves the folder non-empty. A stop request returns true
// with the work half done.
bool CRecFileManager::DeleteDirectory(const std::string& folder, int dayOfMonth) {
  // The whole tree is listed first, without following symbolic links (a
  // link is deleted, never what it points at); the files a recorder holds
  // open are looked up after that, so none listed can have been opened
  // since.
  std::vector<std::string> files, folders{folder};
  // Indexed because the vector grows during the walk. Parents always come before their
  // sub-folders, so the backward loop below removes children first.
  for (size_t i = 0; i < folders.size(); ++i) {
    std::error_code ec;
    for (fs::directory_iterator it(RecordFsPath(folders[i]), ec), end; !ec && it != end; it.increment(ec)) {
      const std::string path = folders[i] + "/" + kavo::Utf8ToGbk(it->path().filename().u8string());
      std::error_code sec;
      if (it->symlink_status(sec).type() == fs::file_type::directory) folders.push_back(path);
      else files.push_back(path);
    }
  }
  const COpenFiles open = COpenFiles::Snapshot();
  const long long now = NowSeconds();
  for (const std::string& file : files) {
    if (StopRequested()) return true;
    const fs::path p = RecordFsPath(file);
    struct stat st {};
    // Open files are matched by device and inode, so the path they were opened under does not
    // matter.
    if (lstat(p.c_str(), &st) == 0 && open.Contains(st.st_dev, st.st_ino)) {
      WriteLog(6, "CRecFileManager: the file is recording, kept = %s", file.c_str());
      continue;
    }
    // A file written 100 seconds ago stays and one of 180 seconds may go; a time in the future
    // also counts as recent. Links are not held back by age.
    if (S_ISREG(st.st_mode) && now - static_cast<long long>(st.st_mtime) < kRecentSeconds) {
      WriteLog(6, "CRecFileManager: the file was just recorded, kept = %s", file.c_str());
      continue;
    }
    if (unlink(p.c_str()) == 0) WriteLog(6, "CRecFileManager: delete file = %s", file.c_str());
    else WriteLog(6, "CRecFileManager: delete file failed = %s . error code %d ", file.c_str(), errno);
  }
  // Sub-folders deepest first; the folder itself last, unless it is kept.
  for (size_t i = folders.size(); i-- > 1;) rmdir(RecordFsPath(folders[i]).c_str());
  if (dayOfMonth == TodayDayOfMonth()) return true;
  if (rmdir(RecordFsPath(folder).c_str()) == 0) {
    WriteLog(6, "CRecFileManager: remove directory = %s", folder.c_str());
    return true;
  }
  WriteLog(6, "CRecFileManager: remove directory failed = %s . error code %d", folder.c_str(), errno);
  return false;
}

// Without a value, Pass falls back to deleting whole days.
std::optional<uint64_t> CRecFileManager::TotalSum(const RecSchemeInfo& S) {
  std::set<std::string> counted;
  uint64_t sum = 0;
  for (int n = 1; n <= 3; ++n) {
    const std::string path = PathOf(S, n);
    if (path.empty() || !counted.insert(VolumeOf(path)).second) continue;
    const std::optional<uint64_t> total = m_env.space->TotalBytes(path);
    if (!total) return std::nullopt;
    sum += *total;
  }
  return sum;
}

std::vector<CRecFileManager::RecordFile> CRecFileManager::RecordFiles(const RecSchemeInfo& S, Day from, Day to) {
  std::vector<RecordFile> files;
  std::set<std::string> seen;  // a folder two strategies share is listed once
  for (const auto& [S2, path] : PathsOnVolumesOf(S))
    for (const DevInfo& M : S2->lstDevInfo)
      for (const char* type : {"Schedule", "Motion", "IO"}) {
        const std::string device = RecordDeviceFolder(M, g_lstDevInfo);
        for (const auto& [year, yearPath] : NumberedFolders(RecordTypeRoot(path, device, type)))
          for (const auto& [month, monthPath] : NumberedFolders(yearPath))
            for (const auto& [d, dayPath] : NumberedFolders(monthPath)) {
              if (year > kLastYear || !IsCalendarDate(year, month, d)) continue;
              const Day day = CivilDays(year, month, d);
              // The set is asked last, so only folders within the range are remembered.
              if (day < from || day > to || !seen.insert(dayPath).second) continue;
              std::error_code ec;
              for (fs::directory_iterator it(RecordFsPath(dayPath), ec), end; !ec && it != end; it.increment(ec)) {
                std::error_code sec;
                if (it->symlink_status(sec).type() != fs::file_type::regular) continue;
                struct stat st {};
                if (lstat(it->path().c_str(), &st) != 0) continue;
                files.push_back({day, static_cast<long long>(st.st_mtime), static_cast<uint64_t>(st.st_size),
                                 dayPath + "/" + kavo::Utf8ToGbk(it->path().filename().u8string()), device});
              }
            }
      }
  // The folder's day outranks the file time, so a file touched later still goes with its own day;
  // the path settles ties.
  std::sort(files.begin(), files.end(), [](const RecordFile& a, const RecordFile& b) {
    return a.day != b.day ? a.day < b.day : a.mtime != b.mtime ? a.mtime < b.mtime : a.path < b.path;
  });
  return files;
}

void CRecFileManager::DeleteOldestFiles(const RecSchemeInfo& S, const std::vector<RecordFile>& files, uint64_t target) {
  const COpenFiles open = COpenFiles::Snapshot();
  const long long now = NowSeconds();
  const Day today = Today();
  std::vector<uint64_t> free;
  for (const RecordFile& f : files) {
    // Measured again before each file, so deletion stops as soon as the target is reached.
    if (StopRequested() || FreeSum(S, &free) >= target) return;
    const fs::path p = RecordFsPath(f.path);
    struct stat st {};
    // The list may be older than the deletions before it, so the file's time and identity are read
    // afresh.
    if (lstat(p.c_str(), &st) != 0) continue;
    if (now - static_cast<long long>(st.st_mtime) < kRecentSeconds || open.Contains(st.st_dev, st.st_ino)) continue;
    if (unlink(p.c_str()) != 0) {
      WriteLog(6, "CRecFileManager: delete file failed = %s . error code %d ", f.path.c_str(), errno);
      continue;
    }
    WriteLog(6, "CRecFileManager: delete file = %s", f.path.c_str());
    // RecordFiles always puts a "/" before the name, and no GBK trail byte equals "/", so the cut
    // falls at the right place.
    const std::string folder = f.path.substr(0, f.path.rfind('/'));
    if (f.day != today && rmdir(RecordFsPath(folder).c_str()) == 0)  // only when it is empty now
      WriteLog(6, "CRecFileManager: remove directory = %s", folder.c_str());
  }
}

// Whole days before today, oldest first, while the sum is under 20 GiB.
void CRecFileManager::DeletePastDays(const RecSchemeInfo& S, Day today, std::vector<uint64_t>* free) {
  // `free` must already hold FreeSum's three entries, as the first log line reads them before
  // anything is deleted.
  for (Day day : RecordedDays(S)) {
    if (day >= today || StopRequested()) break;
    WriteLog(6,
             "CRecFileManager:the storage space less than 20G,delete the old record file...disk1FreeBytes=%" PRIu64
             ",disk2FreeBytes=%" PRIu64 ",disk3FreeBytes=%" PRIu64,
             (*free)[0], (*free)[1], (*free)[2]);
    DeleteRecDay(S, day);
    // Refreshes the figures for the next log line too. From 12 GiB free with 5 GiB a day, two days
    // go (17, then 22) and the loop ends.
    if (WholeGiB(FreeSum(S, free)) >= kCleanBelowGiB) break;
  }
}

void CRecFileManager::Pass() {
  constexpr uint64_t kGiB = 1ull << 30;
  for (RecSchemeInfo* S : g_lstRecSchemeInfo) {
    if (StopRequested()) return;
    if (!Cleaned(S)) continue;
    std::vector<uint64_t> free;
    if (WholeGiB(FreeSum(*S, &free)) >= kCleanBelowGiB) continue;
    const Day today = Today();
    // The room the next files need: one more of each device's largest today.
    const std::vector<RecordFile> todays = RecordFiles(*S, today, today);
    // If one device's files today are 300 and 500 MB and another's is 200 MB, the need is 500 +
    // 200 = 700 MB, before the minimum below applies.
    std::map<std::string, uint64_t> largest;
    for (const RecordFile& f : todays) largest[f.device] = std::max(largest[f.device], f.size);
    uint64_t need = 0;
    for (const auto& entry : largest) need += entry.second;
    // Early in the day there may be no files to measure. The minimum is also the free space
    // CRecSchemeManager::WaitsAfterFailure wants before it retries a device whose write failed.
    need = std::max(need, kRecordResumeFreeBytes);

    const std::optional<uint64_t> total = TotalSum(*S);
    // The limit is 5 * 20 = 100 GiB, where a fifth is exactly 20 GiB. A 50 GiB volume aims for 10
    // GiB, so with 15 GiB free and a smaller need nothing is deleted.
    if (total && *total < 5 * kCleanBelowGiB * kGiB) {
      const uint64_t target = std::max(need, *total / 5);
      if (FreeSum(*S, &free) < target) DeleteOldestFiles(*S, RecordFiles(*S, 0, today - 1), target);
    } else {
      DeletePastDays(*S, today, &free);
    }
    // Today's files are touched only if the past ones did not yield enough, and only down to the
    // need, not the larger target.
    if (FreeSum(*S, &free) < need) DeleteOldestFiles(*S, todays, need);
  }
}
