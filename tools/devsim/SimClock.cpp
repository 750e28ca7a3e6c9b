/*
 * Turns a fixed-width local time and a zone number into UTC seconds. Digits are read by position
 * and checked against their ranges, then timegm does the calendar arithmetic and the zone offset
 * comes off. The result is written only on success.
 */
#include "tools/devsim/SimClock.h"

#include <cctype>
#include <cstdlib>
#include <ctime>

namespace {
bool Digits(const std::string& s, size_t at, size_t n, int* value) {
  if (s.size() < at + n) return false;
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    v = v * 10 + (s[i] - '0');
  }
  *value = v;
  return true;
}
}  // namespace

bool DeviceSecondsFromSetTime(const std::string& time, const std::string& zone, int64_t* utcSeconds) {
  std::tm t{};
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, z = 0;
  if (time.size() != 17 || time[8] != ' ' || time[11] != ':' || time[14] != ':') return false;
  if (!Digits(time, 0, 4, &y) || !Digits(time, 4, 2, &mo) || !Digits(time, 6, 2, &d) || !Digits(time, 9, 2, &h) ||
      !Digits(time, 12, 2, &mi) || !Digits(time, 15, 2, &s))
    return false;
  if (zone.empty() || zone.size() > 4 || !Digits(zone, 0, zone.size(), &z) || z > 1440) return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return false;
  // Zone 780 is 60 minutes east, so 3600 seconds come off the local time; zone 720 takes off
  // nothing.
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  *utcSeconds = static_cast<int64_t>(timegm(&t)) - static_cast<int64_t>(z - 720) * 60;
  return true;
}
