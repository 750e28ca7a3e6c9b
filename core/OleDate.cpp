/*
 * Converts between calendar fields and a signed day count whose fraction is the time of day.
 * FromDateTime checks the field ranges and builds the count through DaysFromCivil; Now and
 * FromTime go through it. Reading runs the other way: Split separates days from seconds, and
 * CivilFromDays turns the days back into a date.
 */
#include "OleDate.h"

#include <cmath>
#include <ctime>

namespace {

// Days from 1899-12-30 to the civil date (proleptic Gregorian).
long DaysFromCivil(int y, int m, int d) {
  // Years are counted from March, so a leap day falls at the end of its year and January and
  // February belong to the year before. 1899-12-30 gives era 4, year 299 of the era and day 304,
  // which comes to 0.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 25569;  // 25569 = 1970-01-01 in these days
}

void CivilFromDays(long days, int& y, int& m, int& d) {
  long z = days - 25569 + 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Whole days and rounded seconds of the day. Before the zero date the time
// part counts away from zero (-1.25 is 1899-12-29 06:00), as the original
// representation does, so truncation gives the day.
void Split(double dt, long& days, int& secs) {
  days = static_cast<long>(dt);
  // Rounded because most seconds have no exact binary fraction; truncation could read a stored
  // 12:00:01 back as 12:00:00.
  secs = static_cast<int>(std::lround(std::fabs(dt - static_cast<double>(days)) * 86400.0));
  if (secs >= 86400) {
    secs -= 86400;
    days += dt < 0 ? -1 : 1;
  }
}

}  // namespace

OleDate OleDate::FromDateTime(int year, int month, int day, int hour, int minute, int second) {
  OleDate d{};
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59) {
    d.status = invalid;
    return d;
  }
  double days = static_cast<double>(DaysFromCivil(year, month, day));
  double frac = (hour * 3600 + minute * 60 + second) / 86400.0;
  // Before day 0 the time is subtracted, matching Split: 1899-12-28 18:00 is day -2 and is stored
  // as -2.75.
  d.dt = days >= 0 ? days + frac : days - frac;
  d.status = valid;
  return d;
}

OleDate OleDate::FromTime(int hour, int minute, int second) {
  OleDate d = FromDateTime(1899, 12, 30, hour, minute, second);
  return d;
}

OleDate OleDate::Now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return FromDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

static void Parts(double dt, int& y, int& mo, int& d, int& h, int& mi, int& s) {
  long days;
  int secs;
  Split(dt, days, secs);
  CivilFromDays(days, y, mo, d);
  h = secs / 3600;
  mi = (secs / 60) % 60;
  s = secs % 60;
}

// Status is not consulted here: a value that FromDateTime rejected has dt 0 and reads as
// 1899-12-30 00:00:00.
#define OLEDATE_PART(name, var)    \
  int OleDate::name() const {      \
    int y, mo, d, h, mi, s;        \
    Parts(dt, y, mo, d, h, mi, s); \
    return var;                    \
  }
OLEDATE_PART(GetYear, y)
OLEDATE_PART(GetMonth, mo)
OLEDATE_PART(GetDay, d)
OLEDATE_PART(GetHour, h)
OLEDATE_PART(GetMinute, mi)
OLEDATE_PART(GetSecond, s)
#undef OLEDATE_PART

int OleDate::GetDayOfWeek() const {
  long days;
  int secs;
  Split(dt, days, secs);
  // 1899-12-30 was a Saturday (7).
  long w = ((days % 7) + 7 + 6) % 7;  // 0 = Sunday
  // Day -1 gives (-1 + 13) % 7 = 5, so 6, a Friday.
  return static_cast<int>(w) + 1;
}

int OleDate::SecondsOfDay() const {
  long days;
  int secs;
  Split(dt, days, secs);
  return secs;
}
