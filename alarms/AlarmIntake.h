#pragma once
// The decisions the alarm list pane takes for one alarm, kept apart from
// the widgets: whether it is shown, the texts of its row, its sound, the
// log entry and the report to the relay platform.
#include <cstdint>
#include <string>

#include "alarms/AlarmCodes.h"
#include "core/Records.h"

struct AlarmLogEntry {
  std::string devName;    // also what names the file
  int64_t dateTime = 0;   // local alarm time as seconds since 1970
  int type = 0;           // the raw code
  std::string alarmInfo;  // the type text
};

struct AlarmDecision {
  bool accepted = false;
  bool badTime = false;    // refused for its date (logged)
  std::string deviceText;  // column 0
  int typeStringId = 0;    // column 1 (0: empty)
  std::string timeText;    // column 2
  int soundTimer = ALARM_SOUND_NONE;
  AlarmLogEntry log;
  int reportChannel = 0;
};

// A local device's alarm. filterOnline: g_nFilterAlarm (drops codes 1 and 2
// before the device kind is looked at).
AlarmDecision DecideLocalAlarm(const DevInfo& dev, const _DEV_ALARM_INFO& info, bool filterOnline);
// An alarm of a relay platform's device ("MAC:IP"); the caller has found the
// device, and the pane names it by its name (by the key when it has none).
// Only the first table applies.
AlarmDecision DecideRemoteAlarm(const std::string& key, const std::string& name, const _DEV_ALARM_INFO& info,
                                bool filterOnline);

// "<DevId or IPAddr>" or "<...>:channel_<n+1>" for a recorder channel.
std::string AlarmDeviceText(const DevInfo& dev, const _DEV_ALARM_INFO& info);
// The channel a video server reports on: the digit its name ends with.
int AlarmReportChannel(const DevInfo& dev);
// The key split at its first ':' into MAC and IP.
bool SplitAlarmKey(const std::string& key, std::string& mac, std::string& ip);
