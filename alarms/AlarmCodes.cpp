#include "alarms/AlarmCodes.h"

#include <cstdio>

namespace {

struct Row {
  int stringId;
  int sound;
};

// Index = code.
const Row kCameraCodes[] = {
    {0, 0},                          // 0 ignored
    {403, ID_TIMER_ALARM_SOUND4},    // device offline
    {404, ID_TIMER_ALARM_SOUND4},    // device online
    {405, ID_TIMER_ALARM_SOUND4},    // USB ready
    {406, ID_TIMER_ALARM_SOUND4},    // USB not ready
    {407, ID_TIMER_ALARM_SOUND4},    // SD1 ready
    {408, ID_TIMER_ALARM_SOUND3},    // SD1 not ready
    {409, ID_TIMER_ALARM_SOUND3},    // SD2 ready
    {410, ID_TIMER_ALARM_SOUND3},    // SD2 not ready
    {411, ID_TIMER_ALARM_SOUND3},    // USB space shortage
    {412, ID_TIMER_ALARM_SOUND2},    // SD1 space shortage
    {413, ID_TIMER_ALARM_SOUND2},    // SD2 space shortage
    {414, ID_TIMER_ALARM_SOUND1},    // video lost
    {415, ID_TIMER_ALARM_SOUND1},    // video block
    {416, ID_TIMER_ALARM_SOUND1},    // motion
    {417, ID_TIMER_ALARM_SOUND2},    // input high to low
    {418, ID_TIMER_ALARM_SOUND2},    // input low to high
    {419, ID_TIMER_ALARM_SOUND2},    // free space lacking
    {420, ID_TIMER_ALARM_SOUND5},    // record begin
    {421, ID_TIMER_ALARM_SOUND5},    // record end
    {422, ID_TIMER_ALARM_SOUND1},    // record failed
    {426, ID_TIMER_ALARM_SOUND1},    // GPS
    {427, ID_TIMER_ALARM_SOUND1},    // emergency call
    {1419, ALARM_SOUND_NONE},        // front capture alarm
    {1420, ALARM_SOUND_NONE},        // serial data
    {1086, ALARM_SOUND_NONE},        // IP conflict (1087 when cleared)
};

const Row kRecorderCodes[] = {
    {0, 0},                        // 0 ignored
    {428, ID_TIMER_ALARM_SOUND4},  // disk full
    {429, ID_TIMER_ALARM_SOUND4},  // disk error
    {430, ID_TIMER_ALARM_SOUND4},  // net disconnect
    {431, ID_TIMER_ALARM_SOUND4},  // IP conflict
    {432, ID_TIMER_ALARM_SOUND4},  // illegal access
    {433, ID_TIMER_ALARM_SOUND3},  // video standard
    {434, ID_TIMER_ALARM_SOUND3},  // video exception
    {435, ID_TIMER_ALARM_SOUND3},  // encode error
    {0, 0},                        // 9 ignored
    {436, ID_TIMER_ALARM_SOUND3},  // alarm in
    {437, ID_TIMER_ALARM_SOUND2},  // motion
    {438, ID_TIMER_ALARM_SOUND2},  // video lost
    {439, ID_TIMER_ALARM_SOUND1},  // exception
    {444, ID_TIMER_ALARM_SOUND1},  // video block
};

constexpr int kCameraCount = sizeof kCameraCodes / sizeof kCameraCodes[0];
constexpr int kRecorderCount = sizeof kRecorderCodes / sizeof kRecorderCodes[0];

tm AlarmTm(const _DEV_ALARM_INFO& info) {
  tm t{};
  t.tm_year = info.nYear - 1900;
  t.tm_mon = info.nMonth - 1;
  t.tm_mday = info.nDay;
  t.tm_hour = info.nHour;
  t.tm_min = info.nMinute;
  t.tm_sec = info.nSecond;
  t.tm_isdst = -1;
  return t;
}

}  // namespace

AlarmCodeInfo CameraAlarmCode(int code, int state) {
  if (code <= 0 || code >= kCameraCount) return {};
  AlarmCodeInfo info{true, kCameraCodes[code].stringId, kCameraCodes[code].sound};
  if (code == 25 && state == 0) info.stringId = 1087;
  return info;
}

AlarmCodeInfo RecorderAlarmCode(int code) {
  if (code >= 0 && code < kRecorderCount) {
    if (kRecorderCodes[code].stringId == 0) return {};
    return {true, kRecorderCodes[code].stringId, kRecorderCodes[code].sound};
  }
  return {true, 0, ID_TIMER_ALARM_SOUND5};
}

bool ValidAlarmTime(const _DEV_ALARM_INFO& info) {
  return info.nYear >= 1990 && info.nMonth >= 1 && info.nMonth <= 12 && info.nDay >= 1 && info.nDay <= 31 &&
         info.nHour >= 0 && info.nHour < 24 && info.nMinute >= 0 && info.nMinute < 60 && info.nSecond >= 0 &&
         info.nSecond < 60;
}

int64_t AlarmEpoch(const _DEV_ALARM_INFO& info) {
  tm t = AlarmTm(info);
  return static_cast<int64_t>(mktime(&t));
}

std::string AlarmTimeText(const _DEV_ALARM_INFO& info) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", info.nHour, info.nMinute, info.nSecond);
  return text;
}
