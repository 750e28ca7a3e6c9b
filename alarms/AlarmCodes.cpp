/*
 * Maps an alarm code to a text number and a sound timer, and turns an alarm's date fields into a
 * checked time, an epoch value and a clock text. Both lookups use the code itself as the table
 * index and take the text from DevAlarmTextId, so a table and that text source must agree on the
 * numbering. AlarmEpoch and AlarmTimeText check nothing themselves: ValidAlarmTime has to pass
 * first.
 */
#include "alarms/AlarmCodes.h"

#include <cstdio>

#include "live/DevAlarm.h"

namespace {

// The sound timer of each code (index = code), four codes a row as the
// comments count them; the texts are the device alarm block's own table
// (DevAlarmTextId).
// clang-format off
const int kCameraSounds[] = {
    0,                      // 0 ignored
    ID_TIMER_ALARM_SOUND4, ID_TIMER_ALARM_SOUND4, ID_TIMER_ALARM_SOUND4, ID_TIMER_ALARM_SOUND4,  // 1-4
    ID_TIMER_ALARM_SOUND4, ID_TIMER_ALARM_SOUND3, ID_TIMER_ALARM_SOUND3, ID_TIMER_ALARM_SOUND3,  // 5-8
    ID_TIMER_ALARM_SOUND3, ID_TIMER_ALARM_SOUND2, ID_TIMER_ALARM_SOUND2, ID_TIMER_ALARM_SOUND1,  // 9-12
    ID_TIMER_ALARM_SOUND1, ID_TIMER_ALARM_SOUND1, ID_TIMER_ALARM_SOUND2, ID_TIMER_ALARM_SOUND2,  // 13-16
    ID_TIMER_ALARM_SOUND2, ID_TIMER_ALARM_SOUND5, ID_TIMER_ALARM_SOUND5, ID_TIMER_ALARM_SOUND1,  // 17-20
    ID_TIMER_ALARM_SOUND1, ID_TIMER_ALARM_SOUND1, ALARM_SOUND_NONE,      ALARM_SOUND_NONE,       // 21-24
    ALARM_SOUND_NONE,                                                                          // 25
};
// The zeros at 0 and 9 only keep index and code in step. RecorderAlarmCode ignores a code when its
// text number is 0, not because of the zero here.
const int kRecorderSounds[] = {
    0,                      // 0 ignored
    ID_TIMER_ALARM_SOUND4, ID_TIMER_ALARM_SOUND4, ID_TIMER_ALARM_SOUND4, ID_TIMER_ALARM_SOUND4,  // 1-4
    ID_TIMER_ALARM_SOUND4, ID_TIMER_ALARM_SOUND3, ID_TIMER_ALARM_SOUND3, ID_TIMER_ALARM_SOUND3,  // 5-8
    0,                                                                                         // 9 ignored
    ID_TIMER_ALARM_SOUND3, ID_TIMER_ALARM_SOUND2, ID_TIMER_ALARM_SOUND2, ID_TIMER_ALARM_SOUND1,  // 10-13
    ID_TIMER_ALARM_SOUND1,                                                                     // 14
};
// clang-format on

constexpr int kCameraCount = sizeof kCameraSounds / sizeof kCameraSounds[0];
// Both counts come from the tables, so a longer table widens the accepted range by itself: 26
// entries admit camera codes up to 25, 15 entries admit recorder codes up to 14.
constexpr int kRecorderCount = sizeof kRecorderSounds / sizeof kRecorderSounds[0];

tm AlarmTm(const _DEV_ALARM_INFO& info) {
  tm t{};
  // tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
  t.tm_year = info.nYear - 1900;
  t.tm_mon = info.nMonth - 1;
  t.tm_mday = info.nDay;
  t.tm_hour = info.nHour;
  t.tm_min = info.nMinute;
  t.tm_sec = info.nSecond;
  // -1 makes mktime work out daylight saving for that date; the 0 left by the initialiser would
  // claim standard time all year.
  t.tm_isdst = -1;
  return t;
}

}  // namespace

AlarmCodeInfo CameraAlarmCode(int code, int state) {
  const int text = static_cast<int>(DevAlarmTextId(DEV_TYPE_IPC, code, state));
  // The range test must come before the table read. Code 23 with a text is known yet silent, since
  // its timer is ALARM_SOUND_NONE.
  if (code <= 0 || code >= kCameraCount || text == 0) return {};
  return {true, text, kCameraSounds[code]};
}

AlarmCodeInfo RecorderAlarmCode(int code) {
  // Unlike the camera table, a code outside this one is still shown: 40 gives an empty text and
  // timer 500.
  if (code < 0 || code >= kRecorderCount) return {true, 0, ID_TIMER_ALARM_SOUND5};
  const int text = static_cast<int>(DevAlarmTextId(DEV_TYPE_NVR, code, 0));
  if (text == 0) return {};
  return {true, text, kRecorderSounds[code]};
}

bool ValidAlarmTime(const _DEV_ALARM_INFO& info) {
  // A zeroed block already fails on its year.
  return info.nYear >= 1990 && info.nMonth >= 1 && info.nMonth <= 12 && info.nDay >= 1 && info.nDay <= 31 &&
         info.nHour >= 0 && info.nHour < 24 && info.nMinute >= 0 && info.nMinute < 60 && info.nSecond >= 0 &&
         info.nSecond < 60;
}

int64_t AlarmEpoch(const _DEV_ALARM_INFO& info) {
  // mktime normalises the structure it is given, so it works on a local copy and info stays
  // unchanged.
  tm t = AlarmTm(info);
  return static_cast<int64_t>(mktime(&t));
}

std::string AlarmTimeText(const _DEV_ALARM_INFO& info) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", info.nHour, info.nMinute, info.nSecond);
  return text;
}
