// The rules of the users, groups and roles page: the check order of every
// operation (the first failing check answers), what each change does to the
// three lists, and the digests that reach UserInfo.xml.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "core/UserInfoFile.h"
#include "settings/UserAdmin.h"
#include "sys/TextCodec.h"
#include "tests/support/TestSupport.h"

using useradmin::Rights;
using useradmin::UserAdmin;
using useradmin::UserForm;

namespace {

// Takes the password as plain text and stores its digest, so a record built here can be compared
// with one that UserAdmin made. The `{}` clears each member that is not set below.
UserInfo User(const char* name, const char* group, const char* role, const char* password = "") {
  UserInfo u{};
  kavo::CopyField(u.UserName, name);
  kavo::CopyField(u.GroupName, group);
  kavo::CopyField(u.RoleName, role);
  // An empty password leaves the field empty instead of holding the digest of an empty text;
  // `std::string()` gives both branches of the conditional one type.
  kavo::CopyField(u.Password, password[0] ? GetMd5String(password) : std::string());
  return u;
}
// The role is only a name here, and nothing checks that it exists. A test that needs a consistent
// set of lists must add the matching role itself.
UserGroupInfo Group(const char* name, const char* role) {
  UserGroupInfo g{};
  kavo::CopyField(g.GroupName, name);
  kavo::CopyField(g.RoleName, role);
  return g;
}
// One number sets five rights together, and the default of 1 grants them. `HighLeve` and `TVWall`
// are not set and stay 0 from `r{}`, which later checks build on.
RoleInfo Role(const char* name, int rights = 1) {
  RoleInfo r{};
  kavo::CopyField(r.RoleName, name);
  r.SurPTZ = r.Record = r.Alarm = r.PTZ = r.UserManager = rights;
  return r;
}

// The built-in records plus a group "staff" (role "op") with "bob", a group
// "guests" (role "op") with "eve", a group "ops" (role "op") holding "admin"
// would be a lock-out; it exists only where a row adds it.
struct Lists {
  // Each new Lists starts from these same records, so tests cannot affect one another. Keep
  // "admin" first: several setups overwrite it through `users.front()`, and the expected name
  // lists follow this order.
  std::list<UserInfo> users{User("admin", "default", "default", "admin"), User("bob", "staff", "op", "bob1"),
                            User("eve", "guests", "op", "eve1")};
  std::list<UserGroupInfo> groups{Group("default", "default"), Group("staff", "op"), Group("guests", "op")};
  // "viewer" passes 0 and so grants nothing, while "op" holds the five rights. That difference
  // lets a test tell whether rights were replaced.
  std::list<RoleInfo> roles{Role("default"), Role("op"), Role("viewer", 0)};
};

// Returns the names in list order, so comparing two results notices a reordering as well as a
// lost, added or renamed user.
std::vector<std::string> UserNames(const Lists& l) {
  std::vector<std::string> out;
  for (const UserInfo& u : l.users) out.push_back(u.UserName);
  return out;
}
std::vector<std::string> GroupNames(const Lists& l) {
  std::vector<std::string> out;
  for (const UserGroupInfo& g : l.groups) out.push_back(g.GroupName);
  return out;
}

// Fills the four text fields and leaves `passwordTyped` at its default, which means typed text. A
// test that wants untouched password boxes must clear the flag itself.
UserForm Form(const char* name, const char* password, const char* confirmation, const char* group) {
  return UserForm{name, password, confirmation, group};
}

// These two stand in for the operator's answer to the question before a removal, and ignore the
// number they are given.
const useradmin::Confirm kYes = [](int) { return true; };
const useradmin::Confirm kNo = [](int) { return false; };

// One case of the table: `op` runs a single operation and returns its message number, which must
// equal `expected`. `what` is printed on failure, as the rows share one loop.
struct Row {
  const char* what;
  std::function<int(UserAdmin&, Lists&)> op;
  int expected;
  // Left empty by most rows. An empty std::function tests as false, so the loop skips it and the
  // row runs on the standard lists.
  std::function<void(Lists&)> setup = {};  // changes the lists before the operation
};

// To pin the order of two checks, a row breaks both and looks at which number comes back.
// AddGroup("", "nobody") has an empty name (676) and an unknown role (677); the answer 676 shows
// that the name is checked first. A cancelled question answers 0.
TEST(UserAdmin, EveryOperationAnswersWithItsFirstFailingCheck) {
  const Row rows[] = {
      // Add group: name trimmed; role must exist; name must be new.
      {"add group: empty", [](UserAdmin& a, Lists&) { return a.AddGroup("   ", "op"); }, 676},
      {"add group: no role", [](UserAdmin& a, Lists&) { return a.AddGroup("new", "nobody"); }, 677},
      {"add group: empty beats no role", [](UserAdmin& a, Lists&) { return a.AddGroup("", "nobody"); }, 676},
      {"add group: exists", [](UserAdmin& a, Lists&) { return a.AddGroup(" staff ", "op"); }, 678},
      {"add group: no role beats exists", [](UserAdmin& a, Lists&) { return a.AddGroup("staff", "x"); }, 677},
      {"add group: other case is new", [](UserAdmin& a, Lists&) { return a.AddGroup("Staff", "op"); }, 679},
      // Remove group: name as typed.
      {"remove group: empty", [](UserAdmin& a, Lists&) { return a.RemoveGroup("", kYes); }, 680},
      {"remove group: built-in", [](UserAdmin& a, Lists&) { return a.RemoveGroup("default", kYes); }, 719},
      {"remove group: missing", [](UserAdmin& a, Lists&) { return a.RemoveGroup("nope", kYes); }, 683},
      {"remove group: typed spaces", [](UserAdmin& a, Lists&) { return a.RemoveGroup(" staff", kYes); }, 683},
      {"remove group: cancelled", [](UserAdmin& a, Lists&) { return a.RemoveGroup("staff", kNo); }, 0},
      {"remove group", [](UserAdmin& a, Lists&) { return a.RemoveGroup("staff", kYes); }, 682},
      {"remove group holding admin", [](UserAdmin& a, Lists&) { return a.RemoveGroup("ops", kYes); }, 695,
       [](Lists& l) {
         l.groups.push_back(Group("ops", "op"));
         // Overwrites the standard admin record, moving it out of "default" into the new group.
         // Removing "ops" would now take admin along, which is why 695 is expected instead of 682.
         l.users.front() = User("admin", "ops", "op", "admin");
       }},
      // Modify group.
      {"modify group: none shown", [](UserAdmin& a, Lists&) { return a.ModifyGroup("", "x", "op"); }, 684},
      {"modify group: empty", [](UserAdmin& a, Lists&) { return a.ModifyGroup("staff", "", "op"); }, 685},
      {"modify group: duplicate", [](UserAdmin& a, Lists&) { return a.ModifyGroup("staff", "guests", "op"); }, 678},
      {"modify group: duplicate beats built-in",
       [](UserAdmin& a, Lists&) { return a.ModifyGroup("staff", "default", "op"); }, 678},
      {"modify group: to built-in name", [](UserAdmin& a, Lists&) { return a.ModifyGroup("staff", "default", "op"); },
       718,
       [](Lists& l) {
         // With its record gone, "default" is no longer a duplicate, so the 678 of the row above
         // cannot answer first. What remains is the check on the built-in name, giving 718.
         l.groups.remove_if([](const UserGroupInfo& g) { return std::strcmp(g.GroupName, "default") == 0; });
       }},
      {"modify group: the built-in one", [](UserAdmin& a, Lists&) { return a.ModifyGroup("default", "x", "op"); }, 718},
      {"modify group: no role", [](UserAdmin& a, Lists&) { return a.ModifyGroup("staff", "crew", "x"); }, 686},
      {"modify group: old missing", [](UserAdmin& a, Lists&) { return a.ModifyGroup("gone", "crew", "op"); }, 688},
      {"modify group: same name", [](UserAdmin& a, Lists&) { return a.ModifyGroup("staff", "staff", "viewer"); }, 687},
      // Add user: every field trimmed.
      {"add user: empty", [](UserAdmin& a, Lists&) { return a.AddUser(Form(" ", "p", "p", "staff")); }, 689},
      {"add user: no password", [](UserAdmin& a, Lists&) { return a.AddUser(Form("sam", "", "p", "staff")); }, 690},
      {"add user: no confirmation", [](UserAdmin& a, Lists&) { return a.AddUser(Form("sam", "p", " ", "x")); }, 690},
      {"add user: no group", [](UserAdmin& a, Lists&) { return a.AddUser(Form("sam", "p", "q", "x")); }, 691},
      {"add user: mismatch", [](UserAdmin& a, Lists&) { return a.AddUser(Form("sam", "p", "q", "staff")); }, 229},
      {"add user: exists", [](UserAdmin& a, Lists&) { return a.AddUser(Form(" bob ", "p", "p", "staff")); }, 692},
      {"add user: mismatch beats exists",
       [](UserAdmin& a, Lists&) { return a.AddUser(Form("bob", "p", "q", "staff")); }, 229},
      {"add user", [](UserAdmin& a, Lists&) { return a.AddUser(Form("sam", " p ", "p", "staff")); }, 693},
      // Remove user: name as typed.
      {"remove user: empty", [](UserAdmin& a, Lists&) { return a.RemoveUser(""); }, 694},
      {"remove user: admin", [](UserAdmin& a, Lists&) { return a.RemoveUser("admin"); }, 695},
      {"remove user: missing", [](UserAdmin& a, Lists&) { return a.RemoveUser("Admin"); }, 697},
      {"remove user", [](UserAdmin& a, Lists&) { return a.RemoveUser("bob"); }, 696},
      // Modify user.
      {"modify user: none shown", [](UserAdmin& a, Lists&) { return a.ModifyUser("", Form("", "", "", ""), "admin"); },
       698},
      {"modify user: empty",
       [](UserAdmin& a, Lists&) { return a.ModifyUser("bob", Form(" ", "p", "p", "x"), "admin"); }, 699},
      {"modify user: no password",
       [](UserAdmin& a, Lists&) { return a.ModifyUser("bob", Form("bob", "", "", "x"), "admin"); }, 700},
      {"modify user: no group",
       [](UserAdmin& a, Lists&) { return a.ModifyUser("bob", Form("bob", "p", "q", "x"), "admin"); }, 701},
      {"modify user: to admin by another",
       [](UserAdmin& a, Lists&) { return a.ModifyUser("bob", Form("admin", "p", "q", "staff"), "bob"); }, 715},
      {"modify user: mismatch",
       [](UserAdmin& a, Lists&) { return a.ModifyUser("bob", Form("bob", "p", "q", "staff"), "bob"); }, 229},
      {"modify user: duplicate",
       [](UserAdmin& a, Lists&) { return a.ModifyUser("bob", Form("eve", "p", "p", "staff"), "admin"); }, 692},
      {"modify user: admin by admin",
       [](UserAdmin& a, Lists&) { return a.ModifyUser("admin", Form("admin", "p", "p", "default"), "admin"); }, 702},
      {"modify user: old missing",
       [](UserAdmin& a, Lists&) { return a.ModifyUser("gone", Form("gone", "p", "p", "staff"), "admin"); }, 703},
      // Add role.
      {"add role: empty", [](UserAdmin& a, Lists&) { return a.AddRole("  ", Rights{}); }, 704},
      {"add role: exists", [](UserAdmin& a, Lists&) { return a.AddRole(" op", Rights{}); }, 705},
      {"add role", [](UserAdmin& a, Lists&) { return a.AddRole("night", Rights{}); }, 706},
      // Remove role.
      {"remove role: empty", [](UserAdmin& a, Lists&) { return a.RemoveRole("", kYes); }, 707},
      {"remove role: built-in", [](UserAdmin& a, Lists&) { return a.RemoveRole("default", kYes); }, 716},
      {"remove role: missing", [](UserAdmin& a, Lists&) { return a.RemoveRole("nope", kYes); }, 710},
      {"remove role: cancelled", [](UserAdmin& a, Lists&) { return a.RemoveRole("op", kNo); }, 0},
      {"remove role", [](UserAdmin& a, Lists&) { return a.RemoveRole("op", kYes); }, 709},
      {"remove role whose group holds admin", [](UserAdmin& a, Lists&) { return a.RemoveRole("op", kYes); }, 695,
       [](Lists& l) { l.users.front() = User("admin", "staff", "op", "admin"); }},
      // Modify role.
      {"modify role: none shown", [](UserAdmin& a, Lists&) { return a.ModifyRole("", "x", Rights{}); }, 711},
      {"modify role: empty", [](UserAdmin& a, Lists&) { return a.ModifyRole("op", "", Rights{}); }, 712},
      {"modify role: duplicate", [](UserAdmin& a, Lists&) { return a.ModifyRole("op", "viewer", Rights{}); }, 705},
      {"modify role: duplicate beats built-in",
       [](UserAdmin& a, Lists&) { return a.ModifyRole("op", "default", Rights{}); }, 705},
      {"modify role: the built-in one", [](UserAdmin& a, Lists&) { return a.ModifyRole("default", "boss", Rights{}); },
       717},
      {"modify role: old missing", [](UserAdmin& a, Lists&) { return a.ModifyRole("gone", "boss", Rights{}); }, 714},
      {"modify role", [](UserAdmin& a, Lists&) { return a.ModifyRole("op", "operator", Rights{}); }, 713},
  };
  for (const Row& row : rows) {
    // Fresh lists for each row, since a successful operation changes them and would alter what the
    // next row meets.
    Lists lists;
    if (row.setup) row.setup(lists);
    UserAdmin admin(lists.users, lists.groups, lists.roles);
    // Copied after the setup has run, so the setup's own changes are not mistaken for changes made
    // by the operation.
    const Lists before = lists;
    const int msg = row.op(admin, lists);
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, so one run shows all
    // wrong answers.
    EXPECT_EQ(msg, row.expected) << row.what;
    if (!useradmin::IsSuccess(msg)) {
      EXPECT_EQ(UserNames(lists), UserNames(before)) << row.what << ": a refusal changes nothing";
      EXPECT_EQ(GroupNames(lists), GroupNames(before)) << row.what;
      EXPECT_EQ(lists.roles.size(), before.roles.size()) << row.what;
    }
  }
}

// Gives each test its own standard lists with a UserAdmin working directly on them. Tests may
// therefore push records into `l` at any time and read the results of `admin` from it.
class UserAdminChanges : public ::testing::Test {
 protected:
  // Must stay declared before `admin`: members are initialised in declaration order, and `admin`
  // is constructed from these lists.
  Lists l;
  UserAdmin admin{l.users, l.groups, l.roles};
  // Dereferences the result without a check, so the name must exist. The tests assert the
  // operation that creates or renames a user before they look the user up here.
  const UserInfo& U(const char* name) { return *admin.FindUser(name); }
};

TEST_F(UserAdminChanges, GroupsCarryTheirUsersAndRoles) {
  ASSERT_EQ(admin.AddGroup(" crew ", "viewer"), 679);
  EXPECT_STREQ(l.groups.back().GroupName, "crew") << "trimmed";
  ASSERT_EQ(admin.AddUser(Form("sam", "pw", "pw", "crew")), 693);
  EXPECT_STREQ(U("sam").RoleName, "viewer") << "a new user takes the group's role";

  // Renaming gives the users the new group name and the group's current role.
  ASSERT_EQ(admin.ModifyGroup("staff", "team", "viewer"), 687);
  // "bob" started in "staff" with role "op". The rename passed "viewer" as the role, so both of
  // his fields change although he was not named in the call.
  EXPECT_STREQ(U("bob").GroupName, "team");
  EXPECT_STREQ(U("bob").RoleName, "viewer");
  EXPECT_STREQ(U("eve").GroupName, "guests") << "other groups keep theirs";

  ASSERT_EQ(admin.RemoveGroup("team", kYes), 682);
  // "bob" moved to "team" with the rename and leaves with it. The others keep their order, and
  // "sam" is last because new users are appended.
  EXPECT_EQ(UserNames(l), (std::vector<std::string>{"admin", "eve", "sam"}));
  EXPECT_EQ(GroupNames(l), (std::vector<std::string>{"default", "guests", "crew"}));
}

TEST_F(UserAdminChanges, RemovingARoleTakesItsGroupsAndTheirUsersOnly) {
  // "zed" is in a group of another role but names "op" itself: it stays.
  l.groups.push_back(Group("night", "viewer"));
  // The role field of "zed" says "op" but his group's role is "viewer", so he shows which of the
  // two decides.
  l.users.push_back(User("zed", "night", "op"));
  ASSERT_EQ(admin.RemoveRole("op", kYes), 709);
  // Removal goes from the role to the groups that carry it and then to their users: "staff" and
  // "guests" go, taking "bob" and "eve". "night" carries "viewer" and is untouched.
  EXPECT_EQ(GroupNames(l), (std::vector<std::string>{"default", "night"}));
  EXPECT_EQ(UserNames(l), (std::vector<std::string>{"admin", "zed"}));
  EXPECT_EQ(admin.FindRole("op"), nullptr);
}

TEST_F(UserAdminChanges, RenamingARoleRenamesItEverywhereAndSetsItsRights) {
  // The group "default" has the role "default", so the rename cannot reach "zed" through his
  // group. His own role field has to be updated.
  l.users.push_back(User("zed", "default", "op"));
  Rights rights;
  rights.Alarm = 1;
  rights.HighLeve = 1;
  ASSERT_EQ(admin.ModifyRole("op", "operator", rights), 713);
  const RoleInfo& r = *admin.FindRole("operator");
  EXPECT_EQ(r.Alarm, 1);
  EXPECT_EQ(r.HighLeve, 1);
  // "op" had this right set to 1 by Role(). Reading 0 shows that the given rights replace the old
  // ones and are not merged with them.
  EXPECT_EQ(r.SurPTZ, 0);
  EXPECT_STREQ(U("bob").RoleName, "operator");
  EXPECT_STREQ(U("zed").RoleName, "operator") << "a user naming the role directly follows too";
  EXPECT_STREQ(admin.FindGroup("guests")->RoleName, "operator");

  ASSERT_EQ(admin.AddRole("night", rights), 706);
  EXPECT_EQ(admin.FindRole("night")->TVWall, 0) << "the seventh right is never granted here";
}

TEST_F(UserAdminChanges, AdminSurvivesEveryRemoval) {
  // The operator moved admin's group to a role of its own and asks to
  // remove either: admin stays, and so does its group.
  l.groups.push_back(Group("ops", "boss"));
  l.roles.push_back(Role("boss"));
  // Puts admin in the group and role about to be removed; both records were added just above, so
  // neither is a built-in one refused for its name.
  l.users.front() = User("admin", "ops", "boss", "admin");
  bool asked = false;
  // The assignment also yields the return value, so this notes the question and answers yes. A
  // removal that got as far as asking would go through and fail the checks below as well.
  const useradmin::Confirm ask = [&](int) { return asked = true; };
  EXPECT_EQ(admin.RemoveGroup("ops", ask), 695);
  // Relies on the refusal before it having changed nothing: the role still reaches admin through
  // "ops".
  EXPECT_EQ(admin.RemoveRole("boss", ask), 695);
  EXPECT_FALSE(asked) << "refused before the question";
  EXPECT_NE(admin.FindUser("admin"), nullptr);
  EXPECT_NE(admin.FindGroup("ops"), nullptr);
  EXPECT_EQ(admin.RemoveUser("admin"), 695);
}

// Every typed password is kept as its digest at once, also one of exactly 32
// characters that looks like a digest; untouched boxes keep the stored one.
TEST_F(UserAdminChanges, TypedPasswordsAreAlwaysHashed) {
  // Has the same form as a stored digest, 32 upper-case hex digits, so neither its length nor its
  // characters tell it from one.
  const std::string looksLikeADigest = "0123456789ABCDEF0123456789ABCDEF";
  const std::string longPassword = "a password of 32 characters.....";
  // Guards the literal: with another length it would no longer cover the case of 32 characters
  // that are not hex digits.
  ASSERT_EQ(longPassword.size(), 32u);
  for (const std::string& typed : {std::string("pw"), looksLikeADigest, longPassword}) {
    // Clears the "sam" of the previous pass; without this the second AddUser would answer 692,
    // name exists. On the first pass it removes nothing.
    l.users.remove_if([](const UserInfo& u) { return std::strcmp(u.UserName, "sam") == 0; });
    ASSERT_EQ(admin.AddUser(Form("sam", typed.c_str(), typed.c_str(), "staff")), 693);
    EXPECT_EQ(U("sam").Password, GetMd5String(typed)) << typed;
  }
  // A copy, because the record it comes from is about to be modified and the old digest is needed
  // for comparison afterwards.
  const std::string stored = U("bob").Password;
  UserForm untouched = Form("robert", stored.c_str(), stored.c_str(), "staff");
  // Marks both password fields as holding the stored digest, not typed text, so ModifyUser keeps
  // the value as it is instead of hashing it again.
  untouched.passwordTyped = false;
  ASSERT_EQ(admin.ModifyUser("bob", untouched, "admin"), 702);
  EXPECT_EQ(U("robert").Password, stored);
  // The same text as before, but with the flag left at its default. Now it counts as typed, and
  // the digest of the digest is stored.
  UserForm retyped = Form("robert", stored.c_str(), stored.c_str(), "staff");
  // The user is called "robert" by now, and keeping that name is not reported as a duplicate of
  // itself.
  ASSERT_EQ(admin.ModifyUser("robert", retyped, "admin"), 702);
  EXPECT_EQ(U("robert").Password, GetMd5String(stored)) << "typed text is a password, whatever it looks like";
}

// The match covers the whole name and its case, and each name is protected only in its own kind:
// "default" as group and role but not as user, "admin" as user but not as group or role. An empty
// name is not protected.
TEST(UserAdminButtons, BuiltInNamesAreProtectedExactly) {
  struct {
    const char* name;
    bool group, role, admin;
  } rows[] = {
      {"default", true, true, false}, {"Default", false, false, false}, {"AdminRole", false, false, false},
      {"admin", false, false, true},  {"Admin", false, false, false},   {"", false, false, false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(useradmin::IsBuiltinGroup(r.name), r.group) << r.name;
    EXPECT_EQ(useradmin::IsBuiltinRole(r.name), r.role) << r.name;
    EXPECT_EQ(useradmin::IsAdminUser(r.name), r.admin) << r.name;
  }
}

}  // namespace
