// The users, groups and roles page in the real main window: changes made
// with its fields and buttons, the trees that follow, the question before a
// removal, the protected built-in records, UserInfo.xml with its digests
// (checked with md5sum) and a login with what was typed.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <cstring>
#include <regex>

#include "app/LoginLogic.h"
#include "core/AppUtils.h"
#include "core/UserInfoFile.h"
#include "devices/CTreeCtrl.h"
#include "sys/DialogService.h"
#include "tests/settings/SettingsTestSupport.h"

namespace {

using namespace settings_test;
using Page = CSettingUserInfoDlg;

class UserPage : public SettingsWindowTest {
 protected:
  void BeforeWindow() override {
    std::filesystem::remove(GetAppPath() + "Config/UserInfo.xml");
    LoadUserInfo();  // the built-in file: admin in group and role "default"
    LoadUserInfo();
  }
  void SetUp() override {
    SettingsWindowTest::SetUp();
    // The page's own message box answers through the same service; only
    // the questions (OK and Cancel) are collected.
    previous = kavo::SetMsgBoxHandler([this](const kavo::MsgBoxRequest& r) {
      if (r.buttons != kavo::MsgBoxButtons::OkCancel) return kavo::MsgBoxAnswer::Ok;
      questions.push_back(r);
      return answer;
    });
    kavo::CopyField(g_szCurUserName, "admin");
    OpenConfigPage();
    ClickBar(CConfigToolDlg::IDC_BTN_USER_MANAGE);
    ASSERT_TRUE(page()->isVisible());
  }
  void TearDown() override {
    kavo::SetMsgBoxHandler(previous);
    SettingsWindowTest::TearDown();
  }
  Page* page() const { return Mgr()->m_pSettingUserInfoDlg; }
  CUserListDlg* lists() const { return Mgr()->m_pUserListDlg; }
  // As the operator types: the box counts as edited.
  void Type(int id, const QString& text) {
    auto* e = static_cast<QLineEdit*>(page()->Ctrl(id));
    e->setText(text);
    e->setModified(true);
  }
  void Choose(int id, const QString& text) {
    auto* c = static_cast<QComboBox*>(page()->Ctrl(id));
    c->setCurrentIndex(c->findText(text));
  }
  void Check(int id, bool on) { static_cast<QCheckBox*>(page()->Ctrl(id))->setChecked(on); }
  int Press(int id) {
    static_cast<QAbstractButton*>(page()->Ctrl(id))->click();
    return page()->LastMessage();
  }
  bool Enabled(int id) const { return page()->Ctrl(id)->isEnabled(); }
  // Clicks the item of that text in a tree as the operator would.
  void ClickItem(CTreeCtrl* tree, const std::string& text) {
    for (HTREEITEM i = tree->GetRootItem(); i; i = tree->GetNextItemPreOrder(i)) {
      if (tree->GetItemText(i) != text) continue;
      const QPoint at = tree->visualItemRect(i).center();
      if (tree == lists()->UserTree()) lists()->OnNMClickTreeUser(at);
      else lists()->OnNMClickTreeRole(at);
      return;
    }
    ADD_FAILURE() << "no item " << text;
  }
  // The texts of a tree, depth-first, children indented by two spaces.
  static std::vector<std::string> Items(CTreeCtrl* tree) {
    std::vector<std::string> out;
    for (HTREEITEM i = tree->GetRootItem(); i; i = tree->GetNextItemPreOrder(i)) {
      int depth = 0;
      for (HTREEITEM p = tree->GetParentItem(i); p; p = tree->GetParentItem(p)) ++depth;
      out.push_back(std::string(2 * depth, ' ') + tree->GetItemText(i));
    }
    return out;
  }
  static std::string StoredPassword(const std::string& user) {
    const std::string xml = kavo::test::ReadFile(GetAppPath() + "Config/UserInfo.xml");
    std::smatch m;
    const std::regex re("<UserName>" + user + "</UserName>\\s*<Password>([^<]*)</Password>");
    return std::regex_search(xml, m, re) ? m[1].str() : std::string("(no user " + user + ")");
  }
  static std::string Md5sum(const std::string& text) {
    const std::string path = kavo::test::MakeTempDir("md5") + "text";
    kavo::test::WriteFile(path, text);
    std::string out = kavo::test::RunCommand("md5sum '" + path + "' | cut -c1-32 | tr a-f A-F");
    return out.substr(0, 32);
  }

  std::vector<kavo::MsgBoxRequest> questions;
  kavo::MsgBoxAnswer answer = kavo::MsgBoxAnswer::Ok;
  kavo::MsgBoxHandler previous;
};

TEST_F(UserPage, RolesGroupsAndUsersAreAddedChangedAndRemoved) {
  const QString password = "a password of 32 characters.....";
  ASSERT_EQ(password.size(), 32);

  Type(Page::IDC_EDIT_ROLE, " op ");
  Check(Page::IDC_CHECK_SURPTZ, true);
  Check(Page::IDC_CHECK_ALARM, true);
  EXPECT_EQ(Press(Page::IDC_BTN_ROLE_ADD), 706);
  EXPECT_EQ(Items(lists()->RoleTree()), (std::vector<std::string>{LoadStringA(323), "  default", "  op"}));

  Type(Page::IDC_EDIT_GROUP, "staff");
  Choose(Page::IDC_COMBO_ROLE, "op");
  EXPECT_EQ(Press(Page::IDC_BTN_GROUP_ADD), 679);

  Type(Page::IDC_EDIT_USER, "sam");
  Choose(Page::IDC_COMBO_GROUP, "staff");
  Type(Page::IDC_EDIT_PASSWORD, password);
  Type(Page::IDC_EDIT_CONFIRM, password + "x");
  EXPECT_EQ(Press(Page::IDC_BTN_USER_ADD), 229);
  Type(Page::IDC_EDIT_CONFIRM, password);
  EXPECT_EQ(Press(Page::IDC_BTN_USER_ADD), 693);
  EXPECT_EQ(Items(lists()->UserTree()),
            (std::vector<std::string>{LoadStringA(322), "  default", "    admin", "  staff", "    sam"}));
  Picture("user-page-added");

  // The file holds 32 upper-case hex digits: the MD5 of what was typed.
  EXPECT_EQ(StoredPassword("sam"), Md5sum(password.toStdString()));
  EXPECT_TRUE(std::regex_match(StoredPassword("admin"), std::regex("[0-9A-F]{32}")));

  // Shown from the tree, the masked boxes hold the digest; left untouched
  // they keep it while the name changes.
  ClickItem(lists()->UserTree(), "sam");
  EXPECT_STREQ(page()->ShownUser().UserName, "sam");
  EXPECT_EQ(static_cast<QLineEdit*>(page()->Ctrl(Page::IDC_EDIT_PASSWORD))->echoMode(), QLineEdit::Password);
  Type(Page::IDC_EDIT_USER, "samuel");
  EXPECT_EQ(Press(Page::IDC_BTN_USER_MODIFY), 702);
  EXPECT_EQ(StoredPassword("samuel"), Md5sum(password.toStdString()));
  EXPECT_STREQ(page()->ShownUser().UserName, "samuel") << "a second change finds the user";

  // What was typed logs in after a restart.
  LoadUserInfo();
  lists()->RefreshUserTree();  // the trees point into the lists read again
  lists()->RefreshRoleTree();
  login::Fields typed;
  typed.account = "samuel";
  typed.password = password.toStdString();
  EXPECT_EQ(login::LocalLogin("samuel", login::DigestFor(typed)), 0);
  EXPECT_EQ(g_nRightAlarm, 1);
  EXPECT_EQ(g_nRightRecord, 0);
  typed.password = Md5sum(password.toStdString());
  EXPECT_EQ(login::LocalLogin("samuel", login::DigestFor(typed)), 226) << "the digest itself is no password";

  // Renaming the role reaches the group and its users.
  ClickItem(lists()->RoleTree(), "op");
  Type(Page::IDC_EDIT_ROLE, "operator");
  EXPECT_EQ(Press(Page::IDC_BTN_ROLE_MODIFY), 713);
  EXPECT_NE(kavo::test::ReadFile(GetAppPath() + "Config/UserInfo.xml").find("<RoleName>operator</RoleName>"),
            std::string::npos);

  // Removing the group asks first, then takes its users.
  ClickItem(lists()->UserTree(), "staff");
  answer = kavo::MsgBoxAnswer::Cancel;
  EXPECT_EQ(Press(Page::IDC_BTN_GROUP_DEL), 713) << "cancelled: no new message";
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].caption, "Kavo");
  EXPECT_EQ(questions[0].text, LoadString(681));
  EXPECT_EQ(questions[0].buttons, kavo::MsgBoxButtons::OkCancel);
  answer = kavo::MsgBoxAnswer::Ok;
  EXPECT_EQ(Press(Page::IDC_BTN_GROUP_DEL), 682);
  EXPECT_EQ(Items(lists()->UserTree()), (std::vector<std::string>{LoadStringA(322), "  default", "    admin"}));

  ClickItem(lists()->RoleTree(), "operator");
  EXPECT_EQ(Press(Page::IDC_BTN_ROLE_DEL), 709);
  EXPECT_EQ(questions.back().text, LoadString(708));
  EXPECT_TRUE(static_cast<QLineEdit*>(page()->Ctrl(Page::IDC_EDIT_ROLE))->text().isEmpty());
  EXPECT_EQ(Items(lists()->RoleTree()), (std::vector<std::string>{LoadStringA(323), "  default"}));
  EXPECT_EQ(kavo::test::ReadFile(GetAppPath() + "Config/UserInfo.xml").find("operator"), std::string::npos);
}

TEST_F(UserPage, BuiltInRecordsHaveTheirButtonsDisabled) {
  struct Row {
    const char* name;
    bool builtin;
  } rows[] = {{"default", true}, {"Default", false}, {"AdminRole", false}, {"other", false}};
  for (const Row& r : rows) {
    UserGroupInfo g{};
    kavo::CopyField(g.GroupName, r.name);
    page()->ShowGroupInfo(&g);
    EXPECT_EQ(Enabled(Page::IDC_BTN_GROUP_MODIFY), !r.builtin) << r.name;
    EXPECT_EQ(Enabled(Page::IDC_BTN_GROUP_DEL), !r.builtin) << r.name;
    RoleInfo role{};
    kavo::CopyField(role.RoleName, r.name);
    page()->ShowRoleInfo(&role);
    EXPECT_EQ(Enabled(Page::IDC_BTN_ROLE_MODIFY), !r.builtin) << r.name;
    EXPECT_EQ(Enabled(Page::IDC_BTN_ROLE_DEL), !r.builtin) << r.name;
  }
  ClickItem(lists()->UserTree(), "admin");
  EXPECT_FALSE(Enabled(Page::IDC_EDIT_USER));
  EXPECT_FALSE(Enabled(Page::IDC_COMBO_GROUP));
  ClickItem(lists()->UserTree(), "default");
  EXPECT_TRUE(Enabled(Page::IDC_EDIT_USER)) << "a group shown frees the user fields";
  EXPECT_EQ(Press(Page::IDC_BTN_GROUP_DEL), 0) << "the button does nothing while disabled";
  page()->OnBnClickedBtnGroupDel();
  EXPECT_EQ(page()->LastMessage(), 719) << "and its check agrees";
  Picture("user-page-builtin");
}

TEST_F(UserPage, RemovingTheGroupOfAdminLeavesAdmin) {
  Type(Page::IDC_EDIT_GROUP, "ops");
  ASSERT_EQ(Press(Page::IDC_BTN_GROUP_ADD), 679);
  // admin moved into "ops" (the page keeps admin's group box locked; the
  // file may say so).
  for (UserInfo& u : g_lstUserInfo)
    if (std::strcmp(u.UserName, "admin") == 0) kavo::CopyField(u.GroupName, "ops");
  SaveUserInfo();
  lists()->RefreshUserTree();
  ClickItem(lists()->UserTree(), "ops");
  questions.clear();
  EXPECT_EQ(Press(Page::IDC_BTN_GROUP_DEL), 695);
  for (const auto& q : questions) ADD_FAILURE() << "asked: " << q.text.toStdString();
  EXPECT_NE(kavo::test::ReadFile(GetAppPath() + "Config/UserInfo.xml").find("<UserName>admin</UserName>"),
            std::string::npos);
  EXPECT_EQ(Items(lists()->UserTree()),
            (std::vector<std::string>{LoadStringA(322), "  default", "  ops", "    admin"}));
  Type(Page::IDC_EDIT_USER, "admin");
  EXPECT_EQ(Press(Page::IDC_BTN_USER_DEL), 695);
}

TEST_F(UserPage, SubtitleIsSavedAndShown) {
  Type(Page::IDC_EDIT_SUBTITLE, "Shift B on duty");
  EXPECT_EQ(Press(Page::IDC_BTN_SUBTITLE_SAVE), 723);
  EXPECT_EQ(g_strDispInfo, "Shift B on duty");
  EXPECT_NE(kavo::test::ReadFile(GetAppPath() + "Config/UserInfo.xml").find("<DispInfo>Shift B on duty</DispInfo>"),
            std::string::npos);
}

}  // namespace
