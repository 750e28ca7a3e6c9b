/*
 * Adds, changes and removes users, groups and roles directly in three lists held by reference, and
 * answers with a message number. Records refer to each other by name: a user carries its group's
 * name and a copy of that group's role name, and a group carries its role's name. Renames
 * therefore rewrite the dependent records, and removals take dependents along, from role to groups
 * to users. Saving is left to the caller, which can use IsSuccess to tell whether anything
 * changed.
 */
#include "settings/UserAdmin.h"

#include <cstring>

#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "sys/TextCodec.h"

namespace useradmin {

const char kBuiltinName[] = "default";
const char kAdminUser[] = "admin";

namespace {
UserGroupInfo* FindGroupIn(std::list<UserGroupInfo>& groups, const std::string& name) {
  for (UserGroupInfo& g : groups)
    if (name == g.GroupName) return &g;
  return nullptr;
}

// Copies the six edited rights and leaves TVWall alone, so ModifyRole keeps whatever value the
// role already had there.
void ApplyRights(RoleInfo& role, const Rights& r) {
  role.SurPTZ = r.SurPTZ;
  role.Record = r.Record;
  role.Alarm = r.Alarm;
  role.PTZ = r.PTZ;
  role.UserManager = r.UserManager;
  role.HighLeve = r.HighLeve;
}
}  // namespace

Rights RightsOf(const RoleInfo& role) {
  Rights r;
  r.SurPTZ = role.SurPTZ;
  r.Record = role.Record;
  r.Alarm = role.Alarm;
  r.PTZ = role.PTZ;
  r.UserManager = role.UserManager;
  r.HighLeve = role.HighLeve;
  return r;
}

// Cuts spaces only; tabs and other blanks stay. For " ab " first is 1 and the last non-space is 2,
// so 2 characters are taken. Text of nothing but spaces gives an empty string, which the callers
// then refuse.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Answers false for 0 as well, the value returned when the user declines a confirmation.
bool IsSuccess(int msg) {
  switch (msg) {
    case kGroupAdded:
    case kGroupRemoved:
    case kGroupModified:
    case kUserAdded:
    case kUserRemoved:
    case kUserModified:
    case kRoleAdded:
    case kRoleRemoved:
    case kRoleModified: return true;
    default: return false;
  }
}

bool IsBuiltinGroup(const char* name) { return name && std::strcmp(name, kBuiltinName) == 0; }
bool IsBuiltinRole(const char* name) { return name && std::strcmp(name, kBuiltinName) == 0; }
bool IsAdminUser(const char* name) { return name && std::strcmp(name, kAdminUser) == 0; }

// Binds to the program's global lists, so each successful change is visible to the rest of the
// program at once.
UserAdmin::UserAdmin() : UserAdmin(g_lstUserInfo, g_lstUserGroupInfo, g_lstRoleInfo) {}

UserAdmin::UserAdmin(std::list<UserInfo>& users, std::list<UserGroupInfo>& groups, std::list<RoleInfo>& roles)
    : m_users(users), m_groups(groups), m_roles(roles) {}

UserInfo* UserAdmin::FindUser(const std::string& name) {
  for (UserInfo& u : m_users)
    if (name == u.UserName) return &u;
  return nullptr;
}

UserGroupInfo* UserAdmin::FindGroup(const std::string& name) { return FindGroupIn(m_groups, name); }

RoleInfo* UserAdmin::FindRole(const std::string& name) {
  for (RoleInfo& r : m_roles)
    if (name == r.RoleName) return &r;
  return nullptr;
}

// Guards the cascading removals: RemoveGroup and RemoveRole call it before they delete anything.
bool UserAdmin::GroupHoldsAdmin(const std::string& group) const {
  for (const UserInfo& u : m_users)
    if (group == u.GroupName && IsAdminUser(u.UserName)) return true;
  return false;
}

// --- Groups.

int UserAdmin::AddGroup(const std::string& typedName, const std::string& role) {
  // Later checks and the stored record use the trimmed name, so " ops " counts as a duplicate of
  // "ops".
  const std::string name = Trim(typedName);
  if (name.empty()) return 676;
  if (!FindRole(role)) return 677;
  if (FindGroup(name)) return 678;
  UserGroupInfo group{};
  kavo::CopyField(group.GroupName, name);
  kavo::CopyField(group.RoleName, role);
  m_groups.push_back(group);
  return kGroupAdded;
}

int UserAdmin::RemoveGroup(const std::string& name, const Confirm& confirm) {
  if (name.empty()) return 680;
  if (name == kBuiltinName) return 719;
  if (!FindGroup(name)) return 683;
  // Removing the group would take the administrator with it.
  if (GroupHoldsAdmin(name)) return 695;
  // Asked only after every check has passed, so the user never confirms something that is then
  // refused. An empty Confirm counts as consent. A refusal returns 0 with the lists untouched.
  if (confirm && !confirm(681)) return 0;
  m_users.remove_if([&](const UserInfo& u) { return name == u.GroupName; });
  m_groups.remove_if([&](const UserGroupInfo& g) { return name == g.GroupName; });
  return kGroupRemoved;
}

int UserAdmin::ModifyGroup(const std::string& oldName, const std::string& newName, const std::string& role) {
  if (oldName.empty()) return 684;
  if (newName.empty()) return 685;
  // An unchanged name skips the search, since the group would find itself and a change of role
  // alone would be refused. This check precedes the built-in one, so renaming to "default" while
  // that group exists answers 678, not 718.
  if (newName != oldName && FindGroup(newName)) return 678;
  if (newName == kBuiltinName || oldName == kBuiltinName) return 718;
  if (!FindRole(role)) return 686;
  UserGroupInfo* group = FindGroup(oldName);
  if (!group) return 688;
  kavo::CopyField(group->GroupName, newName);
  kavo::CopyField(group->RoleName, role);
  // Members hold copies of both names. If "ops" becomes "night" with another role, each user of
  // "ops" gets the new group name and the new role here; without this they would point to a group
  // that no longer exists.
  for (UserInfo& u : m_users) {
    if (oldName != u.GroupName) continue;
    kavo::CopyField(u.GroupName, newName);
    kavo::CopyField(u.RoleName, role);
  }
  return kGroupModified;
}

// --- Users.

int UserAdmin::AddUser(const UserForm& form) {
  const std::string name = Trim(form.name);
  // Trimmed before hashing, so outer spaces are not part of a password. ModifyUser does the same,
  // which keeps the digests of both paths comparable.
  const std::string password = Trim(form.password);
  const std::string confirmation = Trim(form.confirmation);
  if (name.empty()) return 689;
  if (password.empty() || confirmation.empty()) return 690;
  const UserGroupInfo* group = FindGroup(form.group);
  if (!group) return 691;
  if (password != confirmation) return 229;
  if (FindUser(name)) return 692;
  UserInfo user{};
  kavo::CopyField(user.UserName, name);
  kavo::CopyField(user.Password, GetMd5String(password));
  // The role comes from the group, never from the form; this is what keeps a user's role equal to
  // that of its group.
  kavo::CopyField(user.RoleName, group->RoleName);
  kavo::CopyField(user.GroupName, group->GroupName);
  m_users.push_back(user);
  return kUserAdded;
}

int UserAdmin::RemoveUser(const std::string& name) {
  if (name.empty()) return 694;
  if (name == kAdminUser) return 695;
  for (auto it = m_users.begin(); it != m_users.end(); ++it) {
    if (name != it->UserName) continue;
    // The erased iterator is no longer valid, so the loop must end here. One record at most is
    // removed.
    m_users.erase(it);
    return kUserRemoved;
  }
  return 697;
}

int UserAdmin::ModifyUser(const std::string& oldName, const UserForm& form, const std::string& currentUser) {
  const std::string name = Trim(form.name);
  const std::string password = Trim(form.password);
  const std::string confirmation = Trim(form.confirmation);
  if (oldName.empty()) return 698;
  if (name.empty()) return 699;
  // Checked even when passwordTyped is false: the boxes must hold some text although it will not
  // be stored.
  if (password.empty() || confirmation.empty()) return 700;
  const UserGroupInfo* group = FindGroup(form.group);
  if (!group) return 701;
  // Only the administrator may save a record under the name "admin", including its own unchanged
  // one.
  if (name == kAdminUser && currentUser != kAdminUser) return 715;
  if (password != confirmation) return 229;
  if (name != oldName && FindUser(name)) return 692;
  UserInfo* user = FindUser(oldName);
  if (!user) return 703;
  kavo::CopyField(user->UserName, name);
  kavo::CopyField(user->GroupName, group->GroupName);
  // Without this test the filler text in the boxes would be hashed over the stored digest, and the
  // old password would stop working.
  if (form.passwordTyped) kavo::CopyField(user->Password, GetMd5String(password));
  kavo::CopyField(user->RoleName, group->RoleName);
  return kUserModified;
}

// --- Roles.

int UserAdmin::AddRole(const std::string& typedName, const Rights& rights) {
  const std::string name = Trim(typedName);
  if (name.empty()) return 704;
  if (FindRole(name)) return 705;
  RoleInfo role{};
  kavo::CopyField(role.RoleName, name);
  ApplyRights(role, rights);
  role.TVWall = 0;  // this page never grants the seventh right
  m_roles.push_back(role);
  return kRoleAdded;
}

int UserAdmin::RemoveRole(const std::string& name, const Confirm& confirm) {
  if (name.empty()) return 707;
  if (name == kBuiltinName) return 716;
  if (!FindRole(name)) return 710;
  // One group that uses the role and contains the administrator blocks the whole removal, before
  // the question is asked.
  for (const UserGroupInfo& g : m_groups)
    if (name == g.RoleName && GroupHoldsAdmin(g.GroupName)) return 695;
  if (confirm && !confirm(708)) return 0;
  // Dependents go first: for each group with this role its members are removed, then the group,
  // and last the role itself. Members are matched by group name, as in RemoveGroup.
  for (auto g = m_groups.begin(); g != m_groups.end();) {
    if (name != g->RoleName) {
      ++g;
      continue;
    }
    const std::string group = g->GroupName;
    m_users.remove_if([&](const UserInfo& u) { return group == u.GroupName; });
    // erase invalidates g and returns the next element, so this branch must not advance g again.
    g = m_groups.erase(g);
  }
  m_roles.remove_if([&](const RoleInfo& r) { return name == r.RoleName; });
  return kRoleRemoved;
}

int UserAdmin::ModifyRole(const std::string& oldName, const std::string& newName, const Rights& rights) {
  if (oldName.empty()) return 711;
  if (newName.empty()) return 712;
  if (newName != oldName && FindRole(newName)) return 705;
  if (newName == kBuiltinName || oldName == kBuiltinName) return 717;
  RoleInfo* role = FindRole(oldName);
  if (!role) return 714;
  kavo::CopyField(role->RoleName, newName);
  ApplyRights(*role, rights);
  // Users and groups both store the role's name, so both lists follow a rename. The rights live
  // only in the role record and need no copying.
  for (UserInfo& u : m_users)
    if (oldName == u.RoleName) kavo::CopyField(u.RoleName, newName);
  for (UserGroupInfo& g : m_groups)
    if (oldName == g.RoleName) kavo::CopyField(g.RoleName, newName);
  return kRoleModified;
}

}  // namespace useradmin
