/*
 * Runs the checks of a new timed task one after another and lets the first failure decide the
 * refusal; a task that passes them gets the lowest free number.
 */
#include "ptz/PtzTimedRules.h"

namespace ptz {

namespace {
const PtzTimedItem* FirstConflict(const std::vector<PtzTimedItem>& list, int a, int b) {
  for (const PtzTimedItem& item : list)
    if (IsTimeConflict(a, b, item.BeginMinutes(), item.EndMinutes())) return &item;
  return nullptr;
}
}  // namespace

TimedAddResult CheckTimedAdd(TimedKind kind, const std::vector<PtzTimedItem>& own,
                             const std::vector<PtzTimedItem>& other, size_t presetCount, int beginMin, int endMin) {
  TimedAddResult r;
  if (own.size() >= kMaxTimedTasks) return r.refusal = 1491, r;
  if (kind == TimedKind::Patrol && presetCount < 2) return r.refusal = 1493, r;
  if (beginMin >= endMin) return r.refusal = 1492, r;
  // A scan is compared with the other list before its own and a patrol after it. When both lists
  // clash, a scan therefore reports 1495 and a patrol 1511.
  if (kind == TimedKind::Scan)
    if (const PtzTimedItem* hit = FirstConflict(other, beginMin, endMin))
      return r.refusal = 1495, r.conflict = hit->szText, r;
  if (FirstConflict(own, beginMin, endMin)) return r.refusal = 1511, r;
  if (kind == TimedKind::Patrol)
    if (const PtzTimedItem* hit = FirstConflict(other, beginMin, endMin))
      return r.refusal = 1494, r.conflict = hit->szText, r;
  std::vector<int> used;
  for (const PtzTimedItem& item : own) used.push_back(item.nNo);
  // Fewer than eight tasks exist at this point, so one of the numbers 1..8 is free and the result
  // is not 0.
  r.number = LowestFree(used, kMaxTimedTasks);
  return r;
}

}  // namespace ptz
