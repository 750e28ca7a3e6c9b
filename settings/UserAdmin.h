#pragma once
// The rules of the users, groups and roles page: every operation runs its
// checks in order, stops at the first that fails and answers with the
// string-table number of the message to show. A change is made to the lists
// only when the answer is the operation's success message.
//
// Names are compared exactly (case matters). The built-in group and role are
// both named "default"; they cannot be renamed or removed, and the user
// "admin" is never removed, also not as a member of a removed group or role.
//
// Passwords: a typed password is hashed at once, so a record in memory
// always holds the digest of its password (records read from the file hold
// the stored digest). A password of 32 characters is a password like any
// other and never reaches the file in clear.
#include <functional>
#include <list>
#include <string>

#include "core/Records.h"

namespace useradmin {

extern const char kBuiltinName[];  // "default": the built-in group and role
extern const char kAdminUser[];    // "admin"

// The six rights the page edits, in the order of its check boxes.
struct Rights {
  int SurPTZ = 0, Record = 0, Alarm = 0, PTZ = 0, UserManager = 0, HighLeve = 0;
};
Rights RightsOf(const RoleInfo& role);

// Spaces cut at both ends.
std::string Trim(const std::string& text);

// The user's answer to a "continue?" question (text by string number).
using Confirm = std::function<bool(int textId)>;

struct UserForm {
  std::string name, password, confirmation, group;
  // False while both password boxes still hold what ShowUserInfo put there:
  // the user keeps the stored digest.
  bool passwordTyped = true;
};

class UserAdmin {
 public:
  // The program's lists.
  UserAdmin();
  UserAdmin(std::list<UserInfo>& users, std::list<UserGroupInfo>& groups, std::list<RoleInfo>& roles);

  int AddGroup(const std::string& name, const std::string& role);
  int RemoveGroup(const std::string& name, const Confirm& confirm);
  int ModifyGroup(const std::string& oldName, const std::string& newName, const std::string& role);

  int AddUser(const UserForm& form);
  int RemoveUser(const std::string& name);
  int ModifyUser(const std::string& oldName, const UserForm& form, const std::string& currentUser);

  int AddRole(const std::string& name, const Rights& rights);
  int RemoveRole(const std::string& name, const Confirm& confirm);
  int ModifyRole(const std::string& oldName, const std::string& newName, const Rights& rights);

  UserInfo* FindUser(const std::string& name);
  UserGroupInfo* FindGroup(const std::string& name);
  RoleInfo* FindRole(const std::string& name);

 private:
  bool GroupHoldsAdmin(const std::string& group) const;

  std::list<UserInfo>& m_users;
  std::list<UserGroupInfo>& m_groups;
  std::list<RoleInfo>& m_roles;
};

// The success message of each operation, for callers that save and refresh.
enum SuccessMsg {
  kGroupAdded = 679,
  kGroupRemoved = 682,
  kGroupModified = 687,
  kUserAdded = 693,
  kUserRemoved = 696,
  kUserModified = 702,
  kRoleAdded = 706,
  kRoleRemoved = 709,
  kRoleModified = 713,
};
bool IsSuccess(int msg);

// Buttons the page disables for the record shown.
bool IsBuiltinGroup(const char* name);
bool IsBuiltinRole(const char* name);
bool IsAdminUser(const char* name);

}  // namespace useradmin
