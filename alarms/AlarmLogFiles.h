#pragma once
// The alarm log on disk: "Alarm/<Y-M-D>/<device>.xml" under the data
// folder, one file a device and day, a declaration line and one AlarmLog
// line an alarm, appended and never rewritten (CR LF line ends, GBK text).
// The day is the day the line is written.
#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "alarms/AlarmIntake.h"

// A read line, each field cut to its width less one.
struct _ALARM_LOG_INFO {
  char DevName[256];
  char DateTime[50];
  char Type[20];
  char AlarmInfo[50];
};

constexpr char kAlarmLogDeclaration[] = "<?xml version=\"1.0\" encoding=\"gb2312\" />";
constexpr int kAlarmKeepDays = 15;

// The one sanitiser of device names (and peers' "MAC_IP" texts) that become
// alarm file names, used by the writer and the search: ':' and the other
// characters a name cannot hold become '_', ".." and separators cannot leave
// the day folder. Double-byte characters stay whole.
std::string AlarmLogFileName(const std::string& devName);
// The line of one alarm, without its line end.
std::string AlarmLogLine(const AlarmLogEntry& entry);
// "%d-%d-%d" of the local date at `when`.
std::string AlarmDayFolderName(time_t when);
// A folder named as a day: 1-4 digits, '-', 1-2 digits, '-', 1-2 digits.
bool IsAlarmDayFolderName(const std::string& name, int* year = nullptr, int* month = nullptr, int* day = nullptr);

// root: the data folder with its trailing '/'.
enum class AlarmWrite { Written, Skipped, NoFolder, NoFile };
AlarmWrite AppendAlarmLog(const std::string& root, const AlarmLogEntry& entry, time_t now);
// Deletes the day folders older than 15 days before `now`; other folders
// and files stay. Returns how many went.
int PruneAlarmFolders(const std::string& root, time_t now);

// The records of one file whose DevName equals `devName` exactly.
std::vector<_ALARM_LOG_INFO> ReadAlarmLogFile(const std::string& path, const std::string& devName);

struct AlarmSearch {
  std::string devName;
  int64_t from = 0, to = 0;  // both ends included
  bool all = false;          // the 14 searchable codes
  std::set<int> codes;       // without `all`: the checked codes
};
// The matching lines of every day folder from the start day to the day
// after the end day (a line written just after midnight), by date.
std::vector<_ALARM_LOG_INFO> SearchAlarmLog(const std::string& root, const AlarmSearch& search);
