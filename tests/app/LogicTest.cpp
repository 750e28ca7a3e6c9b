/*
 * Checks the rules behind the main window and the start of the program: where panels go, how the
 * command line and the system facts are judged, which recordings are recovered, and who may log
 * in. Most cases call a function with plain values and compare the result with a number worked out
 * beforehand. The login cases share global lists of users, roles and remembered logins, which
 * their fixture refills before each test. The last ones drive the real login box over the same
 * lists, so they also depend on global flags and on the application's look, which they put back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <cstring>
#include <filesystem>

#include "app/CLoginDlg.h"
#include "app/LoginLogic.h"
#include "app/MainLayout.h"
#include "app/StartupRules.h"
#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "sdk/quadro/CMP4Writer.h"
#include "sys/DlgItems.h"
#include "sys/PreTranslate.h"
#include "tests/recording-files/MediaSamples.h"
#include "tests/support/TestSupport.h"
#include "ui/SkinTheme.h"

namespace {

// The expected numbers fit together, so a change to one usually moves others. With the lower panel
// hidden, the device list ends at 108 + 860 = 968, where the PTZ button starts; the alarm button
// follows 23 lower at 991 and ends at 1014, level with the video area.
TEST(MainLayout, PanelsOfA1280x1024Screen) {
  MainLayout l = MainLayout::Compute(1280, 1024, 1024, true);
  EXPECT_EQ(l.T, 69);
  EXPECT_EQ(l.pageBar, QRect(0, 34, 1030, 34));
  EXPECT_EQ(l.videoToolbar, QRect(10, 68, 1262, 40));
  EXPECT_EQ(l.alarmList, QRect(10, 714, 219, 277));
  EXPECT_EQ(l.videoArea, RectFromLTRB(235, 108, 1272, 1014));
  EXPECT_EQ(l.configArea, RectFromLTRB(10, 68, 1272, 1014));
  EXPECT_EQ(l.btnClose, QRect(1248, 2, 26, 17));
  EXPECT_EQ(l.btnSetting, QRect(1170, 2, 26, 17));
  MainLayout::LeftColumn c = l.LeftColumnFor(false);
  EXPECT_EQ(c.deviceList, QRect(10, 108, 219, 860));
  EXPECT_EQ(c.btnPtz, QRect(10, 968, 219, 23));
  EXPECT_EQ(c.btnAlarm, QRect(10, 991, 219, 23));
  // With the panel shown, the list is 1024 - 69 - 395 = 560 high and ends at 108 + 560 = 668,
  // which is 1024 - 356, the top of the PTZ button. The alarm button at 691 ends at 714, where
  // alarmList begins.
  MainLayout::LeftColumn shown = l.LeftColumnFor(true);
  EXPECT_EQ(shown.deviceList.height(), 1024 - 69 - 395);
  EXPECT_EQ(shown.btnPtz.top(), 1024 - 356);
  EXPECT_EQ(shown.btnAlarm.top(), 1024 - 333);
}

// T follows the screen height, while a restored window takes its lower edge from the third
// argument. The caption buttons stand 26 apart (992, 966, 940, 914), and 992 is 32 short of 1024
// just as 1248 is 32 short of 1280 above, although this screen is 1920 wide.
TEST(MainLayout, RestoredWindowAndOtherScreens) {
  EXPECT_EQ(MainLayout::Compute(1024, 768, 768, true).T, 52);
  EXPECT_EQ(MainLayout::Compute(1920, 1080, 1080, true).T, 73);
  MainLayout restored = MainLayout::Compute(1920, 1080, 768, false);
  EXPECT_EQ(restored.btnClose.left(), 992);
  EXPECT_EQ(restored.btnMax.left(), 966);
  EXPECT_EQ(restored.btnMin.left(), 940);
  EXPECT_EQ(restored.btnSetting.left(), 914);
  // The list runs from 91 for 768 - 52 - 49 = 667 and so ends at 758, 10 above the lower edge.
  EXPECT_EQ(restored.DeviceListWithoutButtons(), QRect(10, 91, 219, 768 - 52 - 49));
}

// The word is compared with case, and a second argument makes the command invalid even when the
// first one matches.
TEST(StartupRules, AutoLoginNeedsExactlyTheOneArgument) {
  EXPECT_TRUE(startup::IsAutoLoginCommand({"autologin"}));
  EXPECT_FALSE(startup::IsAutoLoginCommand({"AUTOLOGIN"}));
  EXPECT_FALSE(startup::IsAutoLoginCommand({"autologin", "x"}));
  EXPECT_FALSE(startup::IsAutoLoginCommand({}));
}

// A switch needs a leading '/' or '-', and its letter case does not matter; the bare word
// RegServer gives None.
TEST(StartupRules, ComSwitches) {
  using startup::ComSwitch;
  EXPECT_EQ(startup::ParseComSwitch({"/RegServer"}), ComSwitch::RegServer);
  EXPECT_EQ(startup::ParseComSwitch({"-unregserver"}), ComSwitch::UnregServer);
  EXPECT_EQ(startup::ParseComSwitch({"/Embedding"}), ComSwitch::Embedding);
  EXPECT_EQ(startup::ParseComSwitch({"-AUTOMATION"}), ComSwitch::Automation);
  EXPECT_EQ(startup::ParseComSwitch({"RegServer"}), ComSwitch::None);
  EXPECT_EQ(startup::ParseComSwitch({"autologin"}), ComSwitch::None);
}

TEST(StartupRules, ElevationRuleTable) {
  struct Case {
    startup::ElevationFacts f;
    bool runAsAdmin;
  };
  // Marks the version and the LUA setting as known, so that the rows differ just in the four
  // values passed in.
  auto facts = [](int major, bool lua, int type, bool admin) {
    startup::ElevationFacts f;
    f.versionKnown = true;
    f.ntFamily = true;
    f.majorVersion = major;
    f.luaReadable = true;
    f.enableLua = lua ? 1 : 0;
    f.elevationType = type;
    f.userIsAdmin = admin;
    return f;
  };
  // Major version 5 or LUA switched off gives true whatever the type. Otherwise the type decides:
  // 0 and 2 give true, 3 gives false even for an administrator, and 1 follows userIsAdmin.
  const Case cases[] = {
      {facts(5, true, 3, false), true},  {facts(6, false, 3, false), true},      {facts(6, true, 3, true), false},
      {facts(6, true, 1, false), false}, {facts(6, true, 1, true), true},        {facts(6, true, 2, false), true},
      {facts(6, true, 0, false), true},  {startup::LinuxElevationFacts(), true},
  };
  for (const Case& c : cases) EXPECT_EQ(startup::IsRunAsAdmin(c.f), c.runAsAdmin);
}

// The start-up pass finds the record folders of every strategy and the
// operator's folder, and finishes the MP4 file a crash left in one of them.
TEST(StartupRules, RecordFoldersAreRecoveredAtStart) {
  // Storage paths as the program writes them: no trailing '/'; one typed
  // with it names the same folder.
  std::string disk = kavo::test::MakeTempDir("disk1");
  // MakeTempDir returns its path with a trailing '/', which is removed here to get the stored
  // form.
  disk.pop_back();
  auto* scheme = new RecSchemeInfo();
  std::strcpy(scheme->StoragePath1, disk.c_str());
  std::strcpy(scheme->StoragePath2, (disk + "/").c_str());  // named twice: searched once
  // The list holds the bare pointer and the test owns the object, so the entry is taken out again
  // before the delete at the end.
  g_lstRecSchemeInfo.push_back(scheme);
  EXPECT_EQ(startup::RecordFolders(), (std::vector<std::string>{GetAppPath() + "Video", disk + "/Record"}));

  const std::string day = disk + "/Record/cam-1/Local/Schedule/2026/12/19/";
  std::filesystem::create_directories(day);
  const rectest::EncodedStream v = rectest::EncodeVideo("libx264", 176, 144, 25, 60, 25);
  _VIDEO_PARAM vp{};
  std::strcpy(vp.szCodec, "H264");
  vp.nWidth = 176, vp.nHeight = 144, vp.nFrameRate = 25;
  {
    CMP4Writer w;  // closed under its temporary name, as a crash before the rename leaves it
    ASSERT_GT(w.OpenWrite((day + "101500-vv-1.mp4.tmp").c_str(), &vp, nullptr), 0);
    // At 25 frames a second the timestamps are 40 apart: frame 0 at 0, frame 1 at 40, frame 59 at
    // 2360.
    for (size_t i = 0; i < v.frames.size(); ++i)
      w.WriteOneFrame(1, v.frames[i].data.data(), long(v.frames[i].data.size()), int64_t(i) * 40, v.frames[i].key, 0);
    w.CloseFile();
    w.WaitWritten();
  }
  startup::RecoverRecordings();
  // The temporary name must be gone and the final name must hold all 60 frames, so recovery may
  // neither leave the file behind nor shorten it.
  EXPECT_FALSE(std::filesystem::exists(day + "101500-vv-1.mp4.tmp"));
  EXPECT_EQ(rectest::Probe(day + "101500-vv-1.mp4").at("nb_read_frames"), "60");
  g_lstRecSchemeInfo.remove(scheme);
  delete scheme;
}

// The ARP cache is flushed only by a process allowed to, outside loopback
// runs, and only the IPv4 neighbours.
TEST(StartupRules, ArpFlushOnlyWhereAllowed) {
  // The first argument says whether the process is allowed to flush, the second whether this is a
  // loopback run. Just one of the four combinations yields a command; an empty list means there is
  // nothing to run.
  EXPECT_TRUE(startup::ArpFlushCommand(false, false).empty());
  EXPECT_TRUE(startup::ArpFlushCommand(true, true).empty());
  EXPECT_TRUE(startup::ArpFlushCommand(false, true).empty());
  EXPECT_EQ(startup::ArpFlushCommand(true, false), (std::vector<std::string>{"ip", "-4", "neigh", "flush", "all"}));
}

TEST(StartupRules, ApplicationNameIsTheFileStem) {
  EXPECT_EQ(startup::ApplicationName("/opt/kavo/kavo"), "kavo");
  EXPECT_EQ(startup::ApplicationName("Kavo.exe"), "Kavo");
}

// Offers one account for each outcome of the rights check. "admin" has no role and needs none,
// "Admin" names a role that is not in the list, "guard" has a role with one right, and "idle" has
// a role with none. SetUp clears the lists first because they are global and keep what an earlier
// test left.
class LoginLogicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lstUserInfo.clear();
    g_lstRoleInfo.clear();
    g_lstLoginInfo.clear();
    AddUser("admin", "admin", "");
    AddUser("Admin", "pw", "nobody");
    AddUser("guard", "secret", "Viewer");
    AddUser("idle", "x", "Empty");
    RoleInfo viewer{};
    std::strcpy(viewer.RoleName, "Viewer");
    viewer.Alarm = 1;
    g_lstRoleInfo.push_back(viewer);
    RoleInfo empty{};
    std::strcpy(empty.RoleName, "Empty");
    g_lstRoleInfo.push_back(empty);
  }
  void AddUser(const char* name, const char* password, const char* role) {
    UserInfo u{};
    std::strcpy(u.UserName, name);
    // User entries hold the digest, so the tests must hand LocalLogin a digest as well, never the
    // plain word.
    std::strcpy(u.Password, GetMd5String(password).c_str());
    std::strcpy(u.RoleName, role);
    g_lstUserInfo.push_back(u);
  }
  // Leaves the other fields at their defaults, which means a local login with a password typed by
  // hand.
  login::Fields Typed(const char* account, const char* password) {
    login::Fields f;
    f.account = account;
    f.password = password;
    return f;
  }
};

// Each call breaks one rule, and the code tells which. Account and password are both refused at 33
// characters, and an account of 32 still passes.
TEST_F(LoginLogicTest, FieldChecksInOrder) {
  EXPECT_EQ(login::CheckFields(Typed("", "x")), 223);
  EXPECT_EQ(login::CheckFields(Typed(std::string(33, 'a').c_str(), "x")), 233);
  EXPECT_EQ(login::CheckFields(Typed(std::string(32, 'a').c_str(), "x")), 0);
  EXPECT_EQ(login::CheckFields(Typed("a", "")), 224);
  EXPECT_EQ(login::CheckFields(Typed("a", std::string(33, 'p').c_str())), 234);
  login::Fields server = Typed("a", "p");
  server.loginServer = true;
  EXPECT_EQ(login::CheckFields(server), 231);
  // The port is filled in together with the overlong address, so 235 can only come from the
  // address; the short address then passes with the same port.
  server.serverAddress = std::string(64, 'h');
  server.serverPort = "80";
  EXPECT_EQ(login::CheckFields(server), 235);
  server.serverAddress = "127.0.0.1";
  EXPECT_EQ(login::CheckFields(server), 0);
}

// An unknown account gives 227, a wrong digest 226, and a correct login without any right 225. A
// successful login also sets the global rights: the administrator gets them without a role, guard
// gets those of Viewer.
TEST_F(LoginLogicTest, LocalLoginResultsAndRights) {
  EXPECT_EQ(login::LocalLogin("nobody", GetMd5String("x")), 227);
  EXPECT_EQ(login::LocalLogin("admin", GetMd5String("wrong")), 226);
  EXPECT_EQ(login::LocalLogin("admin", GetMd5String("admin")), 0);
  EXPECT_EQ(g_nRightTVWall, 1);
  EXPECT_EQ(login::LocalLogin("Admin", GetMd5String("pw")), 225) << "Admin is not the administrator";
  EXPECT_EQ(login::LocalLogin("guard", GetMd5String("secret")), 0);
  EXPECT_EQ(g_nRightAlarm, 1);
  EXPECT_EQ(g_nRightSurPTZ, 0);
  // The password is right, but a role without rights ends like a missing role.
  EXPECT_EQ(login::LocalLogin("idle", GetMd5String("x")), 225);
}

TEST_F(LoginLogicTest, ATypedDigestIsHashedLikeAnyPassword) {
  const std::string digest = GetMd5String("admin");
  login::Fields typed = Typed("admin", digest.c_str());
  // The flag is off, so DigestFor hashes the digest text once more and the result no longer
  // matches the stored one.
  EXPECT_EQ(login::LocalLogin("admin", login::DigestFor(typed)), 226);
  typed.passwordFromHistory = true;  // filled in from the saved history
  EXPECT_EQ(login::LocalLogin("admin", login::DigestFor(typed)), 0);
}

// Verify checks against the current user in the two globals. Only the digest ignores case: "Guard"
// with the right digest is still an unknown name.
TEST_F(LoginLogicTest, VerifyComparesDigestsWithoutCase) {
  std::strcpy(g_szCurUserName, "guard");
  std::strcpy(g_szCurUserPwd, GetMd5String("secret").c_str());
  EXPECT_EQ(login::Verify("guard", GetMd5String("secret")), 0);
  std::string lower = GetMd5String("secret");
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  EXPECT_EQ(login::Verify("guard", lower), 0);
  EXPECT_EQ(login::Verify("Guard", GetMd5String("secret")), 227);
  EXPECT_EQ(login::Verify("guard", GetMd5String("other")), 226);
}

TEST_F(LoginLogicTest, HistoryKeepsFiveNewestLastWithoutReordering) {
  for (const char* name : {"a", "b", "c", "d", "e"}) login::UpdateHistory({name, "D", "", "", true, false});
  ASSERT_EQ(g_lstLoginInfo.size(), 5u);
  login::UpdateHistory({"c", "D2", "srv", "80", false, false});
  std::vector<std::string> order;
  for (const LoginInfo& e : g_lstLoginInfo) order.push_back(e.UserName);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  // The entry of "e" still carries its mark, yet the answer is "c", which stands earlier in the
  // list.
  EXPECT_STREQ(login::LastUsedEntry()->UserName, "c");
  EXPECT_STREQ(login::LastUsedEntry()->Password, "") << "not saved: no digest kept";
  EXPECT_EQ(g_lstLoginInfo.back().LastUsingFlg, 1) << "entries after the match keep their mark";

  // A sixth name drops the entry at the front, "a", and is appended at the end.
  login::UpdateHistory({"f", "DF", "", "", true, false});
  order.clear();
  for (const LoginInfo& e : g_lstLoginInfo) order.push_back(e.UserName);
  EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "d", "e", "f"}));
  EXPECT_STREQ(g_lstLoginInfo.back().Password, "DF");
  // "c" is still in the list, but its last login was not saved, so it does not count as a saved
  // entry.
  EXPECT_EQ(login::SavedEntryFor("c"), nullptr);
  EXPECT_NE(login::SavedEntryFor("f"), nullptr);
}

// A login without "save password", then automatic login switched on from
// the menu: the next start logs in by itself with the kept digest. A digest
// whose entry was not saved never logs in, also not with "autologin".
TEST_F(LoginLogicTest, AutomaticLoginKeepsTheCurrentDigestAndOnlySavedDigestsLogIn) {
  // The save flag stays at its default, off, so the entry is remembered without a digest.
  login::HistoryUpdate u;
  u.account = "guard";
  u.digest = GetMd5String("secret");
  login::UpdateHistory(u);
  ASSERT_STREQ(g_lstLoginInfo.back().Password, "") << "not saved";

  login::KeepCurrentPassword("guard", GetMd5String("secret"));
  EXPECT_EQ(g_lstLoginInfo.back().SaveFlg, 1);
  EXPECT_EQ(g_lstLoginInfo.back().Password, GetMd5String("secret"));
  login::KeepCurrentPassword("other", "0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(g_lstLoginInfo.back().Password, GetMd5String("secret")) << "only the current user's entry";

  const int autoLogin = g_nAutoLogin;
  g_nAutoLogin = 1;
  // Emptied so that "guard" found here afterwards can only come from the box's own login.
  g_szCurUserName[0] = '\0';
  {
    CLoginDlg box(nullptr, FALSE, FALSE);
    EXPECT_EQ(box.RunModal(), CLoginDlg::IDOK);
    EXPECT_STREQ(g_szCurUserName, "guard");
  }
  g_nAutoLogin = autoLogin;

  // The same digest in an entry that says "not saved", started with "autologin".
  g_lstLoginInfo.back().SaveFlg = 0;
  g_bAutoLoginCmd = 1;
  {
    CLoginDlg box(nullptr, FALSE, FALSE);
    // The entry is the last used one, but its SaveFlg is 0, so the box must not fill in its
    // digest.
    EXPECT_EQ(box.m_edtPassword->text(), "");
    box.m_edtPassword->setText(GetMd5String("secret").c_str());
    g_szCurUserName[0] = '\0';
    box.OnBnClickedBtnLogin();
    EXPECT_STREQ(g_szCurUserName, "") << "a pasted digest is hashed, not taken";
  }
  g_bAutoLoginCmd = 0;
}

// The login box at start: Esc does not end the program, Enter logs in.
TEST_F(LoginLogicTest, TheStartLoginBoxLogsInWithEnterAndKeepsEsc) {
  kavo::InstallPreTranslate(nullptr);  // as the program does before the box
  // ApplySkin changes the look of the whole application, so the old one is noted for the tests
  // that follow. The style is kept by name because setStyle deletes the style object it replaces.
  const QPalette palette = QApplication::palette();
  const QString style = QApplication::style()->name();
  const QFont font = QApplication::font();
  kavo::ui::ApplySkin();  // as the program looks
  CLoginDlg box(nullptr, FALSE, FALSE);
  box.show();
  QWidget* cloudCaption = kavo::GetDlgItem(&box, 1015);
  ASSERT_NE(cloudCaption, nullptr);
  EXPECT_TRUE(cloudCaption->isVisible()) << "the cloud address has its caption";
  EXPECT_FALSE(cloudCaption->geometry().intersects(box.m_edtCloudServer->geometry()));
  box.m_cmbAccount->setFocus();
  QTest::keyClicks(box.m_cmbAccount, "guard");
  QTest::keyClick(box.m_cmbAccount, Qt::Key_Tab);
  QTest::keyClicks(box.m_edtPassword, "secret");
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR")) box.grab().save(QString(dir) + "/login-box.png");
  // Esc is sent before Enter on purpose: the box must stay open and keep the typed text, or the
  // login below would fail.
  QTest::keyClick(box.m_edtPassword, Qt::Key_Escape);
  EXPECT_TRUE(box.isVisible()) << "Esc is no cancel";
  QTest::keyClick(box.m_edtPassword, Qt::Key_Return);
  EXPECT_FALSE(box.isVisible());
  EXPECT_EQ(box.result(), CLoginDlg::IDOK);
  EXPECT_STREQ(g_szCurUserName, "guard");
  kavo::RemovePreTranslate();
  // The style goes first, since changing it can bring a palette of its own; the saved palette and
  // font are then set over it.
  QApplication::setStyle(QStyleFactory::create(style));
  QApplication::setPalette(palette);
  QApplication::setFont(font);
}

}  // namespace
