#pragma once
// What the recording threads take from the program around them. The main
// window fills in what only it knows (the MAC text of the relay keys, the
// login mode); tests put their own clock and disks in place. Empty members
// get the real ones (Complete).
#include <QString>

#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "core/OleDate.h"
#include "recording/StorageSpace.h"

class CMsgTarget;

struct RecordEnv {
  std::function<std::tm()> localTime;                                        // now, local
  std::shared_ptr<IStorageSpace> space;                                      // free space and volumes
  std::function<void(const char* key, int channel, int state)> reportState;  // to the relay platform
  std::function<std::string()> localMac;                                     // local part of the relay device keys
  std::function<bool()> loginServer;                                         // logged in through a login server
  std::function<int()> loginType;                                            // 0 local, non-zero cloud
  std::function<bool(CMsgTarget*, unsigned msg)> post;                       // posts a message to a window
  // Shows the operator a text from a recording thread (never waits for the
  // user-interface thread); the real one only logs.
  std::function<void(const QString& text)> tellOperator;
  int passMs = 0;  // pause between passes; 0: the thread's own
  // Where the disk each storage path was last recorded on is kept (UTF-8);
  // empty: Config/StorageDisks.txt of the data folder.
  std::string storageDisksFile;

  // This environment with every empty member set to the real one.
  RecordEnv Complete() const;
};

// The calendar day of a local time as a day count (days since 1970-01-01),
// and back; day arithmetic that needs no time zone.
long CivilDays(int year, int month, int day);
void CivilFromDays(long days, int* year, int* month, int* day);
// True when the date exists in the calendar.
bool IsCalendarDate(int year, int month, int day);
// Seconds since 1970-01-01 of a local time read as if it were UTC: the
// difference of two such values is the difference of the wall clocks.
long long WallSeconds(const std::tm& t);
long long WallSeconds(const OleDate& t);
