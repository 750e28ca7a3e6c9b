/*
 * Adds, renames and deletes device groups while keeping device records and the group list in step.
 * Records refer to a group by its name, so a rename or delete must rewrite that name in every
 * member. Each command finishes its checks first and takes the lock only for the change, so a
 * refusal leaves the lists as they were.
 */
#include "devices/DevGroupRules.h"

#include <cstring>
#include <mutex>

#include "core/GlobalLists.h"
#include "sys/TextCodec.h"

namespace {

// The pointer leads into the global list and is good only until that group is removed.
DevGroupInfo* FindGroup(const std::string& name) {
  for (DevGroupInfo& g : g_lstDevGroupInfo)
    if (name == g.GroupName) return &g;
  return nullptr;
}

void RenameGroupOfRecords(const std::string& from, const char* to) {
  for (DevInfo& dev : g_lstDevInfo)
    if (from == dev.GroupName) kavo::CopyField(dev.GroupName, to);
}

bool HasHash(const std::string& text) { return text.find('#') != std::string::npos; }

}  // namespace

void GetDefaultGroupName(char* out, const char* except) {
  const DevGroupInfo* first = nullptr;
  for (const DevGroupInfo& g : g_lstDevGroupInfo) {
    if (except && std::strcmp(g.GroupName, except) == 0) continue;
    if (g.nType == 1) {
      kavo::CopyText(out, 260, g.GroupName);
      return;
    }
    // Remembers the first candidate but keeps looking, since a later group of type 1 wins. With A
    // and B of type 0 and C of type 1 the answer is C; with C excepted it is A.
    if (!first) first = &g;
  }
  if (first) kavo::CopyText(out, 260, first->GroupName);
}

GroupCmdResult GroupAdd(const std::string& name) {
  if (name.empty()) return {595};
  if (FindGroup(name)) return {596};
  if (HasHash(name)) return {630};
  DevGroupInfo group{};
  kavo::CopyField(group.GroupName, name);
  group.nType = 0;
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  g_lstDevGroupInfo.push_back(group);
  return {597, true};
}

int CheckGroupDelete(const std::string& name) {
  if (name.empty()) return 599;
  const DevGroupInfo* group = FindGroup(name);
  if (!group) return 602;
  // Deleting the default group would leave its devices in a group that no
  // longer exists, out of every tree; so would deleting the last group.
  if (group->nType == 1 || g_lstDevGroupInfo.size() == 1) return IDS_DEFAULT_GROUP_UNDELETABLE;
  return 0;
}

GroupCmdResult GroupDelete(const std::string& name) {
  if (int refusal = CheckGroupDelete(name)) return {refusal};
  // A local copy of the name, so it does not depend on the group list while that list changes.
  char fallback[260] = {};
  GetDefaultGroupName(fallback, name.c_str());
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  // Members move before the group goes, under the same lock, so no other holder of the lock sees a
  // record naming a missing group.
  RenameGroupOfRecords(name, fallback);
  g_lstDevGroupInfo.remove_if([&](const DevGroupInfo& g) { return name == g.GroupName; });
  return {601, true};
}

GroupCmdResult GroupModify(const std::string& current, const std::string& newName) {
  if (current.empty()) return {603};
  // Protection from renaming goes by this exact name, whereas CheckGroupDelete goes by the group's
  // type.
  if (current == "Default") return {1442};
  if (newName.empty()) return {604};
  if (HasHash(newName)) return {630};
  // This also catches a new name equal to the current one, so an unchanged name gives 596.
  if (FindGroup(newName)) return {596};
  DevGroupInfo* group = FindGroup(current);
  if (!group) return {606};
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  RenameGroupOfRecords(current, newName.c_str());
  kavo::CopyField(group->GroupName, newName);
  return {605, true};
}
