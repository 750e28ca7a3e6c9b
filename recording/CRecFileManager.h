#pragma once
// The storage cleaner: every 5 seconds, holding g_csDevInfo, it adds up the
// free space of the distinct volumes of every strategy that is on and may
// overwrite, and while that is under 20 GiB deletes recordings, oldest
// first, of every overwriting strategy on the same volumes:
//  - past days go whole while the sum is under 20 GiB; on a volume too
//    small to ever have 20 GiB free (under 100 GiB) they go file by file,
//    oldest first, only down to a fifth of the volume or the room the next
//    files need, whichever is more;
//  - the day being recorded goes last and file by file, only while the
//    volumes are short of the room the next files need (a file of each
//    device's largest size of the day), and its folder stays.
// Files a recorder of this process holds open, and files written in the
// last kRecentSeconds, are never deleted: the cleaner makes room for the
// recordings, it does not take the one just made (nor the part of a file
// whose write failed on a full disk).
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/Records.h"
#include "recording/RecordEnv.h"
#include "recording/RecordThread.h"

class CMsgTarget;

class CRecFileManager : public CRecordThread {
 public:
  explicit CRecFileManager(CMsgTarget* notify, RecordEnv env = {});
  ~CRecFileManager() override;

  // A calendar day as a day count (CivilDays).
  using Day = long;
  // The recorded days (valid dates up to the year 2099) under the strategy's
  // volumes, of every overwriting strategy there, in date order; empty year
  // and month folders met on the way are removed.
  std::set<Day> RecordedDays(const RecSchemeInfo& S);
  // Deletes that day's folders of every overwriting strategy on S's volumes.
  void DeleteRecDay(const RecSchemeInfo& S, Day day);
  // Deletes what is under the folder (but open and recent files), and the
  // folder itself unless its day of the month is today's (day 0: a
  // sub-folder, always removed). False when the folder could not be removed.
  bool DeleteDirectory(const std::string& folder, int dayOfMonth);

  void Pass() override;

  static constexpr long kRecentSeconds = 180;

  // One record file of a day folder (its own files only, no sub-folders).
  struct RecordFile {
    Day day = 0;
    long long mtime = 0;  // seconds since 1970
    uint64_t size = 0;
    std::string path;    // GBK
    std::string device;  // the device folder
  };
  // The files of the days from..to (inclusive) under S's volumes, of every
  // overwriting strategy there, oldest first.
  std::vector<RecordFile> RecordFiles(const RecSchemeInfo& S, Day from, Day to);
  // Deletes files of the list, oldest first, until S's free sum reaches
  // target; never a recent or open one. Emptied day folders go, today's stays.
  void DeleteOldestFiles(const RecSchemeInfo& S, const std::vector<RecordFile>& files, uint64_t target);

 private:
  // The free bytes of the strategy's paths, each volume counted once.
  uint64_t FreeSum(const RecSchemeInfo& S, std::vector<uint64_t>* each);
  std::string VolumeOf(const std::string& path);
  // (strategy, path) pairs of the overwriting strategies that store on S's volumes.
  std::vector<std::pair<const RecSchemeInfo*, std::string>> PathsOnVolumesOf(const RecSchemeInfo& S);
  void ScanTypeRoot(const std::string& typeRoot, std::set<Day>* days);
  // The sizes of S's distinct volumes added up; nothing when one is unknown.
  std::optional<uint64_t> TotalSum(const RecSchemeInfo& S);
  void DeletePastDays(const RecSchemeInfo& S, Day today, std::vector<uint64_t>* free);
  int TodayDayOfMonth() const;
  long long NowSeconds() const;  // the environment's clock, as file times count
  Day Today() const;

  CMsgTarget* m_pNotify;
  RecordEnv m_env;
};
