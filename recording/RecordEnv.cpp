/*
 * Fills the empty members of a recording environment with working defaults and does the calendar
 * arithmetic on local times. Complete works on a copy and replaces a member just where it is
 * empty, so a caller can override one and keep the real ones for the rest. The date functions
 * share a plain day count: CivilDays and CivilFromDays undo each other for real dates,
 * IsCalendarDate rests on that round trip, and both WallSeconds build on CivilDays.
 */
#include "recording/RecordEnv.h"

#include "core/AppUtils.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "recording/StorageDisks.h"
#include "sdk/relk/Relk.h"
#include "sys/MsgTarget.h"
#include "sys/TextCodec.h"

RecordEnv RecordEnv::Complete() const {
  RecordEnv e = *this;
  if (!e.localTime)
    e.localTime = [] {
      const time_t now = time(nullptr);
      std::tm t{};
      localtime_r(&now, &t);
      return t;
    };
  if (!e.space) e.space = std::make_shared<CStatvfsSpace>();
  if (!e.reportState)
    e.reportState = [](const char* key, int channel, int state) { Relk_ReportDeviceState(key, channel, state); };
  if (!e.localMac) e.localMac = [] { return std::string(); };
  if (!e.loginServer) e.loginServer = [] { return false; };
  if (!e.loginType) e.loginType = [] { return g_nLoginType; };
  if (!e.tellOperator)
    e.tellOperator = [](const QString& text) { WriteLog(3, "Recording: %s", kavo::ToGbk(text).c_str()); };
  if (e.storageDisksFile.empty()) e.storageDisksFile = StorageDisksFile();
  if (!e.post) e.post = [](CMsgTarget* target, unsigned msg) { return target && PostMessage(target, msg, 0, 0); };
  // passMs is handed on as it came, because 0 has a meaning of its own there.
  return e;
}

// Howard Hinnant's days-from-civil algorithm.
long CivilDays(int y, int m, int d) {
  // Years are counted from March so that a leap day comes last; January and February belong to the
  // year before.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of that year, 0 on 1 March: 1 January gives (153 * 10 + 2) / 5 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

void CivilFromDays(long z, int* year, int* month, int* day) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long y = static_cast<long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = static_cast<int>(y + (*month <= 2));
}

bool IsCalendarDate(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  int y, m, d;
  // A day the month lacks rolls over into the next: 2023-02-30 comes back as 2 March, so the
  // fields differ.
  CivilFromDays(CivilDays(year, month, day), &y, &m, &d);
  return y == year && m == month && d == day;
}

long long WallSeconds(const std::tm& t) {
  return static_cast<long long>(CivilDays(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday)) * 86400 + t.tm_hour * 3600 +
         t.tm_min * 60 + t.tm_sec;
}

long long WallSeconds(const OleDate& t) {
  return static_cast<long long>(CivilDays(t.GetYear(), t.GetMonth(), t.GetDay())) * 86400 + t.SecondsOfDay();
}
