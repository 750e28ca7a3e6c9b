// The user page and its three dialogs: accounts read from the recorder,
// each operation's exact request and the recorder's accounts changed by
// it, the add and edit checks in their message line, the selection rule,
// and the paths where nothing may be sent or changed.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "haldenconfig/CAddUserDlg.h"
#include "haldenconfig/CAuthorityUserDlg.h"
#include "haldenconfig/CEditUserDlg.h"
#include "haldenconfig/CUserConfigDlg.h"
#include "tests/haldenconfig/PageTestFixture.h"
#include "tests/support/FuzzMutations.h"
#include "ui/CReportCtrl.h"

using namespace halden;
using namespace halden_test;

namespace {

// Finds a control by its number as the object name. A null parent gives null, so a dialog that did
// not open shows up as a missing control instead of a crash here.
template <typename W>
W* Child(QWidget* parent, int id) {
  return parent ? parent->findChild<W*>(QString::number(id)) : nullptr;
}
// The ASSERT ends this helper and marks the test as failed, but the calling test goes on.
void Click(QWidget* parent, int id) {
  QPushButton* button = Child<QPushButton>(parent, id);
  ASSERT_TRUE(button) << id;
  QTest::mouseClick(button, Qt::LeftButton);
}
// Replaces the whole text of the edit, whatever it held before. The control must exist, as the
// pointer is used unchecked.
void Type(QWidget* parent, int id, const QString& text) { Child<QLineEdit>(parent, id)->setText(text); }

// Reads one column from top to bottom, so a test can compare whole columns, or use back() for the
// row added last.
std::vector<std::string> Column(CReportCtrl* list, int column) {
  std::vector<std::string> out;
  for (int r = 0; r < list->GetItemCount(); ++r) out.push_back(list->GetItemText(r, column).toStdString());
  return out;
}

// Opens the user page on the simulated recorder, whose own account list shows what a request
// really changed.
class UserPageTest : public RecorderPageTest<CUserConfigDlg> {
 protected:
  void SetUp() override { Open(kPageUser, QStringLiteral("用户设置")); }
  void SelectRow(int row) { page->List()->selectRow(row); }
  // Clicks and waits for the recorder's answer message.
  QString ClickAndWait(QWidget* parent, int id) {
    // Taken before the click, so that WaitMessage waits for a new message and not for one already
    // shown.
    const int shown = dlg->MsgDlg()->ShownCount();
    Click(parent, id);
    return WaitMessage(shown);
  }
  // Returns null when the recorder has no account of that name. The pointer leads into the state
  // member, so it holds until the next call, which overwrites that copy.
  const NvrAccount* SimAccount(const std::string& name) {
    state = sim->State();
    for (const NvrAccount& a : state.accounts)
      if (a.username == name) return &a;
    return nullptr;
  }
  // Keeps the snapshot alive for SimAccount; a local copy there would leave the returned pointer
  // dangling.
  NvrState state;
};

// One account goes through its whole life here, and each step needs the one before it. The
// recorder starts with two accounts, so the one added is the third row, index 2, in every
// selection below.
TEST_F(UserPageTest, AddEditPermissionsAndDeleteChangeTheRecordersAccounts) {
  EXPECT_EQ(Column(page->List(), 0), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Column(page->List(), 1)[0], kUser);
  // The account list carries the recorder's passwords: what the page keeps
  // of it lies in memory that cores leave out.
  ASSERT_FALSE(page->Accounts().empty());
  EXPECT_TRUE(kavo::IsSecretMemory(page->Accounts()[0].Password.data()));
  EXPECT_TRUE(kavo::IsSecretMemory(page->LastAppliedText().data()));

  page->OnAddUser();
  CAddUserDlg* add = page->AddDialog();
  ASSERT_TRUE(add);
  Type(add, 2129, QStringLiteral("operator"));
  // The quote and the angle bracket have to be escaped in the request as &quot; and &lt;, and the
  // recorder must end up with the plain characters again.
  Type(add, 2131, QStringLiteral("p\"w<1"));
  Type(add, 2133, QStringLiteral("p\"w<1"));
  Type(add, 2135, QStringLiteral("op@example.test"));
  Child<QComboBox>(add, 2151)->setCurrentIndex(1);
  SaveShot(add, "halden_user_add");
  EXPECT_EQ(ClickAndWait(add, CAddUserDlg::kOkId), QStringLiteral("用户设置设置成功！"));
  EXPECT_FALSE(page->AddDialog()) << "the dialog goes once the request is taken";
  ASSERT_EQ(SetTexts(2530).size(), 1u);
  // A new account starts without permissions: both authority texts are sent as nine zeros.
  EXPECT_EQ(SetTexts(2530)[0],
            "<UserConfig>\r\n<Account\r\nOperationType=\"1\"\r\nUsername=\"operator\"\r\nPassword=\"p&quot;w&lt;1\"\r\n"
            "Status=\"1\"\r\nLoginStat=\"2\"\r\nEmail=\"op@example.test\"\r\nLocalAuthority=\"000000000\"\r\n"
            "RemoteAuthority=\"000000000\"\r\n/>\r\n</UserConfig>");
  // Asserted first, because the next line uses the pointer.
  ASSERT_TRUE(SimAccount("operator"));
  EXPECT_EQ(SimAccount("operator")->password, "p\"w<1");
  EXPECT_EQ(Column(page->List(), 1).back(), "operator");
  EXPECT_EQ(Column(page->List(), 2).back(), "远程");
  EXPECT_EQ(Column(page->List(), 3).back(), "启用");

  SelectRow(2);
  page->OnEditUser();
  CEditUserDlg* edit = page->EditDialog();
  ASSERT_TRUE(edit);
  EXPECT_EQ(Child<QLineEdit>(edit, 2145)->text(), QStringLiteral("operator"));
  // The name is shown but locked: the edit request has no field for an old name, so Username is
  // what tells the recorder which account to change.
  EXPECT_FALSE(Child<QLineEdit>(edit, 2145)->isEnabled());
  EXPECT_EQ(Child<QLineEdit>(edit, 2146)->echoMode(), QLineEdit::Password);
  Type(edit, 2148, QStringLiteral("new@example.test"));
  Child<QComboBox>(edit, 2153)->setCurrentIndex(0);
  EXPECT_EQ(ClickAndWait(edit, CEditUserDlg::kSaveId), QStringLiteral("用户设置设置成功！"));
  // An edit sends the whole account and not just the changed fields. The password was not touched
  // in the dialog, yet it travels along, escaped again.
  EXPECT_EQ(SetTexts(2530).back(),
            "<UserConfig>\r\n<Account\r\nOperationType=\"3\"\r\nUsername=\"operator\"\r\nPassword=\"p&quot;w&lt;1\"\r\n"
            "Status=\"0\"\r\nLoginStat=\"2\"\r\nEmail=\"new@example.test\"\r\nLocalAuthority=\"000000000\"\r\n"
            "RemoteAuthority=\"000000000\"\r\n/>\r\n</UserConfig>");
  EXPECT_EQ(SimAccount("operator")->email, "new@example.test");
  EXPECT_EQ(Column(page->List(), 3).back(), "禁用");

  SelectRow(2);
  page->OnSetAuthority();
  CAuthorityUserDlg* perm = page->AuthorityDialog();
  ASSERT_TRUE(perm);
  // One box of each group is ticked. In the request they become the third of nine local characters
  // and the tenth of ten remote ones.
  Child<QCheckBox>(perm, 2152)->setChecked(true);
  Child<QCheckBox>(perm, 2180)->setChecked(true);
  SaveShot(perm, "halden_user_permissions");
  EXPECT_EQ(ClickAndWait(perm, CAuthorityUserDlg::kOkId), QStringLiteral("用户设置设置成功！"));
  // The search spans both attributes, so it also checks that they follow each other directly.
  EXPECT_NE(SetTexts(2530).back().find("LocalAuthority=\"001000000\"\r\nRemoteAuthority=\"0000000001\"\r\n"),
            std::string::npos);
  EXPECT_EQ(SimAccount("operator")->localAuthority, "001000000");
  EXPECT_EQ(SimAccount("operator")->remoteAuthority, "0000000001");

  // Someone else removed the account meanwhile, so the recorder refuses
  // the delete: the row went at once and stays gone.
  sim->EditState([](NvrState& s) { s.accounts.pop_back(); });
  SelectRow(2);
  EXPECT_EQ(ClickAndWait(page, CUserConfigDlg::kDeleteId), QStringLiteral("用户设置设置失败！"));
  // A delete carries just the operation and the name; the other attributes are left out.
  EXPECT_EQ(SetTexts(2530).back(),
            "<UserConfig>\r\n<Account\r\nOperationType=\"2\"\r\nUsername=\"operator\"\r\n/>\r\n</UserConfig>");
  EXPECT_EQ(page->List()->GetItemCount(), 2);
  // Selected again, the page shows the recorder's list; a delete it takes.
  sim->EditState([](NvrState& s) {
    NvrAccount extra;
    extra.username = "extra";
    s.accounts.push_back(extra);
  });
  // Leaving the page and coming back makes it ask the recorder again.
  Select(QStringLiteral("常规设置"));
  Select(QStringLiteral("用户设置"));
  // The list stood at two rows, so a third one proves that the new answer has arrived.
  ASSERT_TRUE(PumpUntil([&] { return page->List()->GetItemCount() == 3; }));
  SaveShot(page, "halden_user_page");
  SelectRow(2);
  EXPECT_EQ(ClickAndWait(page, CUserConfigDlg::kDeleteId), QStringLiteral("用户设置设置成功！"));
  EXPECT_FALSE(SimAccount("extra"));
  EXPECT_EQ(page->List()->GetItemCount(), 2);
}

// The dialog lets an empty name through, and the two empty passwords match each other, so the
// refusal comes from the recorder. Its two accounts stay as they were.
TEST_F(UserPageTest, AnEmptyNameIsSentAndTheRecorderRefusesIt) {
  page->OnAddUser();
  EXPECT_EQ(ClickAndWait(page->AddDialog(), CAddUserDlg::kOkId), QStringLiteral("用户设置设置失败！"));
  EXPECT_NE(SetTexts(2530).back().find("Username=\"\"\r\nPassword=\"\""), std::string::npos);
  EXPECT_EQ(sim->State().accounts.size(), 2u);
}

// Works on a fixed list delivered through the fake SDK. No answer to a set comes unless a test
// delivers one, so these tests show what the page does by itself.
class UserDialogTest : public FakeRecorderPageTest<CUserConfigDlg> {
 protected:
  void SetUp() override {
    Open(kPageUser, QStringLiteral("用户设置"));
    // The second and third accounts leave out attributes, and the third has a LoginStat that is no
    // number, so the rows also cover incomplete data.
    Answer(2510,
           "<UserConfig><Account Username=\"admin\" Password=\"a\" Status=\"1\" LoginStat=\"1\" Email=\"\" "
           "LocalAuthority=\"111111111\" RemoteAuthority=\"1111111111\"/>"
           "<Account Username=\"guest\" Password=\"g\" Status=\"0\" LoginStat=\"2\"/>"
           "<Account Username=\"Op\" Password=\"o\" Status=\"1\" LoginStat=\"x\" LocalAuthority=\"000000000\"/>"
           "</UserConfig>");
  }
  // A hidden line counts as no message. Qt reports a child as visible only when its dialog is
  // shown too, so tests must call show() on the dialog first.
  QString Message(QWidget* dialog, int id) {
    QLabel* line = Child<QLabel>(dialog, id);
    return line && line->isVisible() ? line->text() : QString();
  }
};

TEST_F(UserDialogTest, RowsAndTheSelectionRule) {
  EXPECT_EQ(Column(page->List(), 0), (std::vector<std::string>{"1", "2", "3"}));
  // LoginStat "1" shows as local; both "2" and the unreadable "x" show as remote.
  EXPECT_EQ(Column(page->List(), 2), (std::vector<std::string>{"本地", "远程", "远程"}));
  EXPECT_EQ(Column(page->List(), 3), (std::vector<std::string>{"启用", "禁用", "启用"}));
  struct Case {
    int row;
    bool del, edit, perm;
  };
  // The first row can only be edited and the second only given permissions; the third allows
  // everything. With no row selected all three buttons are enabled, and the handlers below ask for
  // a selection instead.
  for (const Case& c : {Case{0, false, true, false}, Case{1, false, false, true}, Case{2, true, true, true},
                        Case{-1, true, true, true}}) {
    if (c.row < 0) page->List()->clearSelection();
    else page->List()->selectRow(c.row);
    EXPECT_EQ(Child<QPushButton>(page, 2030)->isEnabled(), c.del) << c.row;
    EXPECT_EQ(Child<QPushButton>(page, 2035)->isEnabled(), c.edit) << c.row;
    EXPECT_EQ(Child<QPushButton>(page, 2038)->isEnabled(), c.perm) << c.row;
  }
  // The handlers are called directly. The last case above cleared the selection, and that is the
  // state they are tested in.
  const std::function<void()> handlers[] = {[this] { page->OnDeleteUser(); }, [this] { page->OnEditUser(); },
                                            [this] { page->OnSetAuthority(); }};
  for (const auto& handler : handlers) {
    handler();
    EXPECT_EQ(dlg->MsgDlg()->LastText(), QStringLiteral("请选中一个用户"));
  }
  EXPECT_FALSE(page->EditDialog());
  EXPECT_TRUE(SetTexts().empty());
}

TEST_F(UserDialogTest, AddChecksInOrderInTheMessageLineAndKeepTheInputs) {
  struct Case {
    QString name, password, confirm, email;
    QString message;  // empty: sent
    int width;
  };
  const QString tooLong = QStringLiteral("用户名最多只能为15个字符！"),
                taken = QStringLiteral("创建新用户失败，用户已存在!"),
                differ = QStringLiteral("两次输入的密码不一样！"),
                email = QStringLiteral("请输入合法的Email地址，如a@b.com");
  // The first case breaks the length, password and email rules together and must report the
  // length. The next ones repair one thing at a time, which fixes the order: length, name taken,
  // passwords, email. "Guest" is not taken although "guest" exists, so case matters. An address
  // needs something before the @, and after it a dot with text behind; an empty one passes. 15
  // characters are the longest name allowed.
  const Case cases[] = {
      {QString(16, 'n'), "a", "b", "bad", tooLong, 165},
      {"guest", "a", "b", "bad", taken, 195},
      {"Guest", "a", "b", "bad", differ, 165},
      {"Guest", "a", "a", "bad", email, 250},
      {"Guest", "a", "a", "@x.y", email, 250},
      {"Guest", "a", "a", "a@xy", email, 250},
      {"Guest", "a", "a", "a@xy.", email, 250},
      {"Guest", "a", "a", "a.b@xy", email, 250},
      {"Guest", "a", "a", "a@x.y", QString(), 0},
      {QString(15, 'n'), "", "", "", QString(), 0},
      {QString(), "", "", "", QString(), 0},
  };
  for (const Case& c : cases) {
    page->OnAddUser();
    CAddUserDlg* add = page->AddDialog();
    ASSERT_TRUE(add);
    // Needed for the isVisible checks below, which would be false for every control of a hidden
    // dialog.
    add->show();
    Type(add, 2129, c.name);
    Type(add, 2131, c.password);
    Type(add, 2133, c.confirm);
    Type(add, 2135, c.email);
    const size_t sent = SetTexts().size();
    add->OnOK();
    if (c.message.isEmpty()) {
      EXPECT_EQ(SetTexts().size(), sent + 1) << c.name.toStdString() << " " << c.email.toStdString();
      // Gives queued events a turn before the test checks that the dialog is gone.
      PumpMessages(0);
      EXPECT_FALSE(page->AddDialog());
      continue;
    }
    EXPECT_EQ(SetTexts().size(), sent) << c.email.toStdString();
    EXPECT_EQ(Message(add, 2156), c.message) << c.email.toStdString();
    // The line is as wide as its message needs, so each case carries its own width.
    EXPECT_EQ(Child<QLabel>(add, 2156)->geometry(), QRect(20, 50, c.width, 20));
    // The message takes the place of the inputs; button 2036 brings them back.
    EXPECT_FALSE(Child<QLineEdit>(add, 2129)->isVisible());
    EXPECT_TRUE(Child<QPushButton>(add, 2036)->isVisible());
    if (c.width == 250) SaveShot(add, "halden_user_add_message");
    Click(add, 2036);
    EXPECT_TRUE(Child<QLineEdit>(add, 2129)->isVisible());
    EXPECT_FALSE(Child<QLabel>(add, 2156)->isVisible());
    EXPECT_EQ(Child<QLineEdit>(add, 2129)->text(), c.name) << "values stay for correction";
    // After a failed check the dialog stays open, so it is closed by hand before the next case
    // opens one.
    add->close();
  }
  EXPECT_EQ(Column(page->List(), 1).back(), "") << "the empty name was taken";
  // Three accounts from the answer plus the three cases that were sent. No set answer was
  // delivered, so the rows appear as soon as the SDK has taken the request.
  EXPECT_EQ(page->List()->GetItemCount(), 6);
}

TEST_F(UserDialogTest, EditOpensWithTheAccountAndChecksBeforeSaving) {
  page->List()->selectRow(2);
  page->OnEditUser();
  CEditUserDlg* edit = page->EditDialog();
  ASSERT_TRUE(edit);
  edit->show();
  EXPECT_EQ(Child<QLineEdit>(edit, 2146)->text(), QStringLiteral("o"));
  // With both edits filled in, the account can be saved without typing the password again.
  EXPECT_EQ(Child<QLineEdit>(edit, 2147)->text(), QStringLiteral("o")) << "the confirmation too";
  EXPECT_EQ(Child<QComboBox>(edit, 2153)->currentIndex(), 1);
  struct Case {
    const char* password;
    const char* confirm;
    const char* email;
    QString message;
    int width;
  };
  // The first case has differing passwords; the second repairs that and fails on the address,
  // which has nothing before the @.
  for (const Case& c : {Case{"new", "other", "", QStringLiteral("两次输入的密码不一样！"), 165},
                        Case{"new", "new", "@x.y", QStringLiteral("请输入合法的Email地址，如a@b.com"), 250}}) {
    Type(edit, 2146, QString::fromUtf8(c.password));
    Type(edit, 2147, QString::fromUtf8(c.confirm));
    Type(edit, 2148, QString::fromUtf8(c.email));
    edit->OnSave();
    EXPECT_EQ(Message(edit, 2158), c.message);
    EXPECT_EQ(Child<QLabel>(edit, 2158)->geometry(), QRect(20, 50, c.width, 20));
    EXPECT_FALSE(Child<QPushButton>(edit, 2299)->isVisible());
    Click(edit, 14003);
    EXPECT_TRUE(Child<QPushButton>(edit, 2299)->isVisible());
  }
  EXPECT_TRUE(SetTexts().empty());
  // The password edits still hold "new" from the last case, so only the address needs correcting.
  Type(edit, 2148, QStringLiteral("o@p.q"));
  edit->OnSave();
  ASSERT_EQ(SetTexts().size(), 1u);
  // What the dialog does not understand goes back unchanged: LoginStat is still "x". The
  // RemoteAuthority the answer never had is sent as an empty text.
  EXPECT_EQ(SetTexts()[0],
            "<UserConfig>\r\n<Account\r\nOperationType=\"3\"\r\nUsername=\"Op\"\r\nPassword=\"new\"\r\nStatus=\"1\"\r\n"
            "LoginStat=\"x\"\r\nEmail=\"o@p.q\"\r\nLocalAuthority=\"000000000\"\r\nRemoteAuthority=\"\"\r\n/>\r\n"
            "</UserConfig>");
  // The page's own copy has changed although no answer to the set was delivered.
  EXPECT_EQ(page->Accounts()[2].Email, "o@p.q");
}

TEST_F(UserDialogTest, PermissionsTickOnlyTheGivenCharacters) {
  // The elements are named U and A here, so the page goes by the structure and the attributes. The
  // third account gives three of the nine local characters; the missing ones count as not ticked.
  Answer(2510, "<U><A Username=\"admin\"/><A Username=\"guest\"/><A Username=\"op\" LocalAuthority=\"101\"/></U>");
  page->List()->selectRow(2);
  page->OnSetAuthority();
  CAuthorityUserDlg* perm = page->AuthorityDialog();
  ASSERT_TRUE(perm);
  std::string ticks;
  // kLocalIds is in the order of the characters in LocalAuthority, so the text built here can be
  // compared with that attribute directly.
  for (int id : CAuthorityUserDlg::kLocalIds) ticks += Child<QCheckBox>(perm, id)->isChecked() ? '1' : '0';
  EXPECT_EQ(ticks, "101000000");
  Child<QCheckBox>(perm, 2163)->setChecked(true);
  perm->OnOK();
  ASSERT_EQ(SetTexts().size(), 1u);
  // Saving writes the full length: box 2163 is the ninth local character, and the remote text that
  // was missing becomes ten zeros.
  EXPECT_NE(SetTexts()[0].find("LocalAuthority=\"101000001\"\r\nRemoteAuthority=\"0000000000\""), std::string::npos);
  EXPECT_EQ(page->Accounts()[2].LocalAuthority, "101000001");
}

TEST_F(UserDialogTest, NothingSentNothingChanged) {
  // A row from an element with children has no account.
  Answer(2510, "<U><A Username=\"admin\"/><A Username=\"guest\"/><A Username=\"x\"><Child/></A></U>");
  // The element with a child still takes up a numbered row, but there is no account behind it, so
  // selecting it counts as selecting nothing.
  EXPECT_EQ(Column(page->List(), 0), (std::vector<std::string>{"1", "2", "3"}));
  page->List()->selectRow(2);
  page->OnDeleteUser();
  EXPECT_EQ(dlg->MsgDlg()->LastText(), QStringLiteral("请选中一个用户"));

  // The SDK refuses: each operation's own text, the list as it was.
  Answer(2510, "<U><A Username=\"admin\"/><A Username=\"guest\"/><A Username=\"op\" Status=\"1\"/></U>");
  // From here on the SDK turns down each set, until the result is put back to 0 below.
  fake.SetResult("SetConfig", -1);
  page->List()->selectRow(2);
  page->OnDeleteUser();
  EXPECT_EQ(dlg->MsgDlg()->LastText(), QStringLiteral("删除用户失败！"));
  // A refused delete must keep the row; it may go only once the request has been taken.
  EXPECT_EQ(page->List()->GetItemCount(), 3);
  page->List()->selectRow(2);
  page->OnEditUser();
  page->EditDialog()->OnSave();
  EXPECT_EQ(dlg->MsgDlg()->LastText(), QStringLiteral("编辑用户失败！"));
  EXPECT_TRUE(page->EditDialog()) << "the dialog stays for another try";
  page->List()->selectRow(2);
  page->OnSetAuthority();
  page->AuthorityDialog()->OnOK();
  EXPECT_EQ(dlg->MsgDlg()->LastText(), QStringLiteral("权限修改失败！"));
  page->OnAddUser();
  Type(page->AddDialog(), 2129, QStringLiteral("new"));
  page->AddDialog()->OnOK();
  EXPECT_EQ(dlg->MsgDlg()->LastText(), QStringLiteral("添加用户失败！"));
  EXPECT_EQ(page->Accounts().size(), 3u);
  // Sets are accepted again from here, so the next failure can only come from the page change and
  // not from the SDK.
  fake.SetResult("SetConfig", 0);

  // A dialog confirmed while another page is shown sends nothing and
  // changes nothing, and the other page's request stays its own.
  const size_t sent = SetTexts().size();
  // This is the dialog left open by the failed add above, still with the name "new" in it.
  page->AddDialog()->show();
  Select(QStringLiteral("时间设置"));
  // Remembers the command the time page has just asked for. If the user page's dialog overwrote
  // it, the answer to that request would no longer be matched.
  const int requested = dlg->m_nReqCmd;
  page->AddDialog()->OnOK();
  EXPECT_EQ(dlg->MsgDlg()->LastText(), QStringLiteral("添加用户失败！"));
  EXPECT_EQ(SetTexts().size(), sent);
  EXPECT_EQ(page->Accounts().size(), 3u);
  EXPECT_EQ(dlg->m_nReqCmd, requested);

  // Without a session the dialog still opens, and confirming it asks for a login instead of
  // reporting a failed add.
  dlg->ResetSession();
  page->OnAddUser();
  page->AddDialog()->OnOK();
  EXPECT_EQ(dlg->MsgDlg()->LastText(), QStringLiteral("请先登录该设备"));
  EXPECT_EQ(SetTexts().size(), sent);
}

}  // namespace

// Declared outside the unnamed namespace, because inside it the name would be local to this source
// file and would not link to the real function.
int FuzzPageAnswers(const uint8_t* data, size_t size);

namespace {

// Checks no values: the test passes when the page's answer handling gets through each input
// without crashing.
TEST(PageAnswerFuzzEntry, SurvivesSeedsAndTheirMutations) {
  // The seeds already sit near the edges: the lowest 64-bit offset, a month far too large for an
  // integer, and a device id of 200 characters.
  const std::vector<std::string> seeds = {
      "<UserConfig><Account Username=\"admin\" Password=\"p&quot;\" Status=\"1\" LoginStat=\"1\" Email=\"a@b.c\" "
      "LocalAuthority=\"111111111\" RemoteAuthority=\"1111111111\"/></UserConfig>",
      "<TimeConfig Enable=\"1\" Timezone=\"13\" Format=\"0\" Time=\"2026-01-02 03:04:05\"><SummerTime Enable=\"1\" "
      "OffSet=\"-9223372036854775808\" WeekStartTime=\"03:05:07:02:00\" "
      "WeekEndTime=\"99999999999999999999:1\"/></TimeConfig>",
      "<LANConfig DHCP=\"1\" IPAddress=\"127.0.0.1\" CloundID=\"X\"/>",
      "<GeneralConfig Language=\"1\" DevID=\"" + std::string(200, 'd') + "\" Resolution=\"1280*1024\"/>",
  };
  // The seeds run unchanged first, so a crash on plain input is not put down to a mutation.
  for (const std::string& s : seeds) FuzzPageAnswers(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  // The last argument holds digits, date and address separators, and XML marks, the characters
  // these answers are built from.
  kavo::test::RunMutatedSeeds(
      seeds, 1048, 20000,
      [](const std::string& input) { FuzzPageAnswers(reinterpret_cast<const uint8_t*>(input.data()), input.size()); },
      "0123456789-: <>\"=/&;@.");
  SUCCEED();
}

}  // namespace
