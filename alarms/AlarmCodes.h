#pragma once
// What an alarm code means: its text (a string-table number) and the sound
// timer it starts. Cameras, video servers and every alarm of the relay
// platform share the first table; recorders of their own have the second.
#include <cstdint>
#include <ctime>
#include <string>

#include "core/DeviceBlocks.h"

// Sound timers of the alarm list pane; each plays Alarm<n>.wav (n = timer / 100).
enum AlarmSoundTimer : int {
  ALARM_SOUND_NONE = 0,
  ID_TIMER_ALARM_SOUND1 = 100,
  ID_TIMER_ALARM_SOUND2 = 200,
  ID_TIMER_ALARM_SOUND3 = 300,
  ID_TIMER_ALARM_SOUND4 = 400,
  ID_TIMER_ALARM_SOUND5 = 500,
};

struct AlarmCodeInfo {
  bool known = false;  // false: the alarm is ignored
  int stringId = 0;    // 0: an empty type text
  int soundTimer = ALARM_SOUND_NONE;
};

// The first table (codes 1 to 25; 25 by its state).
AlarmCodeInfo CameraAlarmCode(int code, int state);
// The recorder table: 1..8 and 10..14; 0 and 9 ignored; any other code an
// empty text with timer 500.
AlarmCodeInfo RecorderAlarmCode(int code);

// One check for local and remote alarm times: 1990 <= year, month 1..12,
// day 1..31, hour < 24, minute and second < 60.
bool ValidAlarmTime(const _DEV_ALARM_INFO& info);
// The local date and time as seconds since 1970 (daylight saving decided by
// the system).
int64_t AlarmEpoch(const _DEV_ALARM_INFO& info);
// "%H:%M:%S" of the alarm's own fields.
std::string AlarmTimeText(const _DEV_ALARM_INFO& info);

// The 14 codes the log search knows (its "All").
constexpr int kSearchableAlarmCodes[14] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 13, 14, 15, 16, 17};
