#pragma once
// The grammar of a camera's PTZ reply: a count, "^", then items each ended
// by "^". Plain numbers are presets; "N#HH:MM-HH:MM" is a timed homing task,
// with a leading "s" a timed patrol and with "o" a timed line scan. The text
// comes from the device and is untrusted: its size is bounded, it is read in
// one pass without recursion and every field is cut to its slot.
#include <string>
#include <vector>

struct PtzTimedItem {
  int nNo = 0;
  int nBeginHour = 0;
  int nBeginMin = 0;
  int nEndHour = 0;
  int nEndMin = 0;
  char szText[64] = {};  // the reply item as received, at most 63 bytes

  int BeginMinutes() const { return nBeginHour * 60 + nBeginMin; }
  int EndMinutes() const { return nEndHour * 60 + nEndMin; }
};

namespace ptz {

// Replies longer than this are refused whole.
constexpr size_t kMaxReplyBytes = 64 * 1024;
constexpr size_t kItemTextMax = 63;

struct PtzLists {
  std::vector<std::string> presets;
  std::vector<PtzTimedItem> homing;
  std::vector<PtzTimedItem> patrol;
  std::vector<PtzTimedItem> scan;
};

// Reads "N#HH:MM-HH:MM" (leading zeros allowed); missing numbers read 0.
PtzTimedItem ParsePtzTimedItem(const std::string& item);

// Fills `lists` from the reply; false (lists unchanged) for a reply without
// "^" or one too long.
bool ParsePtzResponse(const std::string& text, PtzLists& lists);

// The combos' items: every non-empty item after the count, the plain ones
// in `call`, all of them in `all`, regardless of the count.
void PtzComboItems(const std::string& text, std::vector<std::string>& call, std::vector<std::string>& all);

// Whether two time ranges (minutes of the day) overlap; touching ranges do not.
bool IsTimeConflict(int a, int b, int c, int d);

// The lowest of 1..max that `used` lacks, 0 when all are taken.
int LowestFree(const std::vector<int>& used, int max);

}  // namespace ptz
