#pragma once
// The checks of a timed-task add (homing, patrol, line scan), in the order
// the pages run them, and the number the new task gets.
#include <string>
#include <vector>

#include "ptz/PtzResponse.h"

namespace ptz {

enum class TimedKind { Homing, Patrol, Scan };

constexpr int kMaxTimedTasks = 8;

struct TimedAddResult {
  int refusal = 0;       // string id of the refusal, 0 when accepted
  std::string conflict;  // the other list's entry text for 1494/1495
  int number = 0;        // the new task's number when accepted
};

// `own` is the page's list, `other` the patrol list for a scan and the scan
// list for a patrol (unused for homing).
TimedAddResult CheckTimedAdd(TimedKind kind, const std::vector<PtzTimedItem>& own,
                             const std::vector<PtzTimedItem>& other, size_t presetCount, int beginMin, int endMin);

}  // namespace ptz
