#pragma once
// The three group commands of the device settings page on the global lists.
// Each returns the string the page shows; the page then refills its group
// combo, rebuilds the trees and saves when `changed` is set. Records and
// groups change only while g_csDevInfo is held.
#include <string>

#include "core/Records.h"

struct GroupCmdResult {
  int message = 0;
  bool changed = false;
};

// String shown when the default group (or the last group left) is to be
// deleted: its devices would have no group to go to.
constexpr int IDS_DEFAULT_GROUP_UNDELETABLE = 1546;

GroupCmdResult GroupAdd(const std::string& name);
// The checks before the delete question: 0 when the delete may be asked.
int CheckGroupDelete(const std::string& name);
// Moves the group's devices to the default group among the others and removes it.
GroupCmdResult GroupDelete(const std::string& name);
// Renames the shown group `current` to `newName`.
GroupCmdResult GroupModify(const std::string& current, const std::string& newName);

// The name of the first group of type 1, else of the first group; `out`
// (260 characters) is left as it was when there are no groups. `except`
// names a group that does not count (one being deleted).
void GetDefaultGroupName(char* out, const char* except = nullptr);
