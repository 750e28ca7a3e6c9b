/*
 * Turns a camera's reply into lists of presets and timed tasks, and supplies the overlap and
 * numbering helpers for adding a task. Items splits the text at '^', and its two callers then sort
 * the pieces by the marks they contain. ParsePtzResponse honours the leading count and breaks
 * timed items into numbers, while PtzComboItems ignores the count and keeps the texts as they are.
 */
#include "ptz/PtzResponse.h"

#include <algorithm>
#include <cstring>

namespace ptz {

namespace {

// A decimal number at `pos` (leading zeros allowed), bounded to five digits
// so that a hostile text cannot overflow it; pos moves past the digits.
int ReadNumber(const std::string& s, size_t& pos) {
  int value = 0;
  int digits = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
    // Digits after the fifth are skipped but still consumed, so "1234567" reads 12345 and the next
    // search starts behind the whole run.
    if (digits++ < 5) value = value * 10 + (s[pos] - '0');
    ++pos;
  }
  return value;
}

// Without the mark the result is 0 and *next keeps its value, so the caller's following search
// resumes from the last good place.
int NumberAfter(const std::string& s, char mark, size_t from, size_t* next = nullptr) {
  size_t pos = s.find(mark, from);
  if (pos == std::string::npos) return 0;
  ++pos;
  int v = ReadNumber(s, pos);
  if (next) *next = pos;
  return v;
}

// 63 bytes leave the last byte of the zeroed 64-byte szText untouched, which keeps the copied text
// terminated.
std::string Cut(const std::string& item) { return item.substr(0, kItemTextMax); }

// The items after the count, each ended by '^'; stops at an empty item or
// when no '^' is left.
std::vector<std::string> Items(const std::string& text, size_t limit) {
  std::vector<std::string> items;
  size_t pos = text.find('^');
  if (pos == std::string::npos) return items;
  ++pos;
  while (items.size() < limit) {
    size_t end = text.find('^', pos);
    if (end == std::string::npos || end == pos) break;
    items.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return items;
}

}  // namespace

// "3#08:30-17:05" gives number 3, begin 8 and 30, end 17 and 5. Without '#' just the number is
// read, and without '-' the end stays 0.
PtzTimedItem ParsePtzTimedItem(const std::string& item) {
  PtzTimedItem r;
  size_t pos = 0;
  r.nNo = ReadNumber(item, pos);
  size_t hash = item.find('#');
  if (hash != std::string::npos) {
    size_t next = hash;
    r.nBeginHour = NumberAfter(item, '#', hash, &next);
    r.nBeginMin = NumberAfter(item, ':', next, &next);
    size_t dash = item.find('-', next);
    if (dash != std::string::npos) {
      r.nEndHour = NumberAfter(item, '-', dash, &next);
      r.nEndMin = NumberAfter(item, ':', next);
    }
  }
  return r;
}

// "3^1^2#08:00-09:00^s1#10:00-11:00^" gives presets "1" and "2", homing task 2 and patrol 1. A
// count of 0 is a valid reply and empties the lists.
bool ParsePtzResponse(const std::string& text, PtzLists& lists) {
  if (text.size() > kMaxReplyBytes) return false;
  size_t first = text.find('^');
  if (first == std::string::npos) return false;
  size_t pos = 0;
  const int count = ReadNumber(text, pos);
  PtzLists out;
  for (const std::string& item : Items(text, static_cast<size_t>(std::max(count, 0)))) {
    const bool patrol = item.find('s') != std::string::npos;
    const bool scan = !patrol && item.find('o') != std::string::npos;
    if (patrol || scan) {
      // The leading letter is dropped for parsing, because the number must stand first; szText
      // still gets the item with its letter.
      PtzTimedItem r = ParsePtzTimedItem(item.substr(1));
      const std::string kept = Cut(item);
      std::memcpy(r.szText, kept.data(), kept.size());
      (patrol ? out.patrol : out.scan).push_back(r);
    } else if (item.find('#', 1) == std::string::npos) {
      out.presets.push_back(Cut(item));
    } else {
      PtzTimedItem r = ParsePtzTimedItem(item);
      const std::string kept = Cut(item);
      std::memcpy(r.szText, kept.data(), kept.size());
      out.homing.push_back(r);
      // A homing task's number is listed as a preset as well, rewritten without leading zeros.
      out.presets.push_back(std::to_string(r.nNo));
    }
  }
  lists = std::move(out);
  return true;
}

void PtzComboItems(const std::string& text, std::vector<std::string>& call, std::vector<std::string>& all) {
  call.clear();
  all.clear();
  if (text.size() > kMaxReplyBytes) return;
  // The text's size is a limit the items cannot reach, so "2^1^2^3^" yields three items here but
  // two in ParsePtzResponse.
  for (const std::string& item : Items(text, text.size())) {
    const std::string kept = Cut(item);
    if (item.find('#') == std::string::npos) call.push_back(kept);
    all.push_back(kept);
  }
}

// The strict comparisons let 480-540 and 540-600 stand side by side. The equality tests catch
// identical ranges, which the strict ones would miss. Both ranges must begin before they end.
bool IsTimeConflict(int a, int b, int c, int d) {
  return a == c || b == d || (c < a && a < d) || (c < b && b < d) || (a < c && c < b) || (a < d && d < b);
}

// The order of `used` and duplicates in it do not matter: {4, 1, 2} with max 8 gives 3.
int LowestFree(const std::vector<int>& used, int max) {
  for (int n = 1; n <= max; ++n)
    if (std::find(used.begin(), used.end(), n) == used.end()) return n;
  return 0;
}

}  // namespace ptz
