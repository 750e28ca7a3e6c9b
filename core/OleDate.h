#pragma once
// A date and time kept the way the records keep it: days since 1899-12-30
// as a double plus a validity status. Trivially copyable, so records that
// hold it can be zero-filled and copied byte for byte; all-zero is the valid
// date 1899-12-30 00:00:00.
#include <cstdint>

struct OleDate {
  enum Status : int32_t { valid = 0, invalid = 1, null = 2 };

  double dt;
  int32_t status;

  static OleDate FromDateTime(int year, int month, int day, int hour, int minute, int second);
  static OleDate FromTime(int hour, int minute, int second);  // on the zero date
  static OleDate Now();

  bool IsValid() const { return status == valid; }
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;  // 1 = Sunday .. 7 = Saturday
  // Seconds since midnight of the time-of-day part.
  int SecondsOfDay() const;
};
static_assert(sizeof(OleDate) == 16, "OleDate keeps its 16-byte layout");
