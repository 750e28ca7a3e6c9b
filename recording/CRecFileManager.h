#pragma once
// The storage cleaner: every 5 seconds, holding g_csDevInfo, it adds up the
// free space of the distinct volumes of every strategy that is on and may
// overwrite, and while that is under 20 GiB deletes whole recorded days,
// oldest first, of every overwriting strategy on the same volumes. Files a
// recorder of this process holds open are left alone.
#include <cstdint>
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
  // Deletes what is under the folder, and the folder itself unless its day
  // of the month is today's (day 0: a sub-folder, always removed). False
  // when the folder could not be removed.
  bool DeleteDirectory(const std::string& folder, int dayOfMonth);

  void Pass() override;

 private:
  // The free bytes of the strategy's paths, each volume counted once.
  uint64_t FreeSum(const RecSchemeInfo& S, std::vector<uint64_t>* each);
  std::string VolumeOf(const std::string& path);
  // (strategy, path) pairs of the overwriting strategies that store on S's volumes.
  std::vector<std::pair<const RecSchemeInfo*, std::string>> PathsOnVolumesOf(const RecSchemeInfo& S);
  void ScanTypeRoot(const std::string& typeRoot, std::set<Day>* days);
  int TodayDayOfMonth() const;
  Day Today() const;

  CMsgTarget* m_pNotify;
  RecordEnv m_env;
};
