/*
 * Parses numbers out of answer texts with strtoll, using the place where each read stopped to tell
 * a missing number from a real 0.
 */
#include "haldenconfig/AnswerNumbers.h"

#include <cstdlib>

namespace halden {

long long LeadingNumber(const char* text, const char** end) {
  char* stop = nullptr;
  const long long value = std::strtoll(text, &stop, 10);  // saturates instead of overflowing
  if (end) *end = stop;
  return value;
}

bool ReadClock(const char* text, long long (&fields)[6]) {
  // For "2024-5-6 7:8:9" the reads stop at '-', '-', the blank, ':' and ':'; nothing is checked
  // after the sixth number.
  const char separators[] = {'-', '-', ' ', ':', ':'};
  const char* p = text;
  for (int i = 0; i < 6; ++i) {
    const char* end = nullptr;
    fields[i] = LeadingNumber(p, &end);
    if (end == p) return false;
    p = end;
    if (i == 5) break;
    // A blank separator is any run of white space, which the number skips.
    if (separators[i] != ' ') {
      if (*p != separators[i]) return false;
      ++p;
    }
  }
  return true;
}

int ReadWeekTime(const char* text, long long (&fields)[5]) {
  int count = 0;
  const char* p = text;
  while (count < 5) {
    const char* end = nullptr;
    // A failed read still stores 0 here but is not counted: "3:2:" returns 2.
    fields[count] = LeadingNumber(p, &end);
    if (end == p) break;
    ++count;
    p = end;
    if (*p != ':') break;
    ++p;
  }
  return count;
}

}  // namespace halden
