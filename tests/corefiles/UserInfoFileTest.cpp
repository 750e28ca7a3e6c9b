/*
 * Runs the settings file UserInfo.xml through LoadUserInfo and SaveUserInfo and checks both the
 * bytes on disk and the globals filled from them. Most tests write a small document, load it,
 * change globals or records, save, and compare the file or load it again. The settings and lists
 * are process-wide, so each test depends on the fixture's fresh start and on the log being closed
 * afterwards. Text in memory and in the file is GBK, while names in the file system are UTF-8.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/UserInfoFile.h"
#include "sys/TextCodec.h"
#include "tests/corefiles/CoreFilesSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kavo::test;

// Compared byte for byte with the file a failed load leaves behind, so tabs, empty elements and
// the final newline all count.
const char kDefault[] =
    "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n"
    "<UserInfo>\n"
    "\t<DispInfoSetting>\n"
    "\t\t<DispInfo></DispInfo>\n"
    "\t\t<Title>Kavo</Title>\n"
    "\t\t<Version></Version>\n"
    "\t\t<AutoSwitchStream>1</AutoSwitchStream>\n"
    "\t\t<ShowLastFrame>0</ShowLastFrame>\n"
    "\t\t<BufferTick>500</BufferTick>\n"
    "\t\t<ExitConfirm>1</ExitConfirm>\n"
    "\t</DispInfoSetting>\n"
    "\t<mlog>1</mlog>\n"
    "\t<LoginSetting>\n"
    "\t\t<AutoLogin>0</AutoLogin>\n"
    "\t</LoginSetting>\n"
    "\t<LoginList />\n"
    "\t<UserList>\n"
    "\t\t<User>\n"
    "\t\t\t<UserName>admin</UserName>\n"
    "\t\t\t<Password>218F60A4646382DF68F2993D74C3FB8C</Password>\n"  // the digest of "admin", the documented initial
                                                                     // password
    "\t\t\t<GroupName>default</GroupName>\n"
    "\t\t\t<RoleName>default</RoleName>\n"
    "\t\t\t<Desc></Desc>\n"
    "\t\t</User>\n"
    "\t</UserList>\n"
    "\t<GroupList>\n"
    "\t\t<Group>\n"
    "\t\t\t<GroupName>default</GroupName>\n"
    "\t\t\t<RoleName>default</RoleName>\n"
    "\t\t\t<Desc></Desc>\n"
    "\t\t</Group>\n"
    "\t</GroupList>\n"
    "\t<RoleList>\n"
    "\t\t<Role>\n"
    "\t\t\t<RoleName>default</RoleName>\n"
    "\t\t\t<SurPTZ>1</SurPTZ>\n"
    "\t\t\t<Record>1</Record>\n"
    "\t\t\t<Alarm>1</Alarm>\n"
    "\t\t\t<PTZ>1</PTZ>\n"
    "\t\t\t<UserManager>1</UserManager>\n"
    "\t\t\t<HighLeve>0</HighLeve>\n"
    "\t\t\t<Desc></Desc>\n"
    "\t\t</Role>\n"
    "\t</RoleList>\n"
    "</UserInfo>\n";

// Adds no whitespace around the body, so layout found in a saved file comes from the writer. The
// declaration names gb2312, so a body with Chinese text has to pass through Gbk first.
std::string Doc(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<UserInfo>" + body + "</UserInfo>\n";
}

class UserInfoFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kavo::test::FreshStart();
    path = ConfigFile("UserInfo.xml");
  }
  // A load that meets mlog 1 leaves the log open beyond the test. Closing it here keeps the
  // IsLogOpen checks of the next test about that test's own loads.
  void TearDown() override { CloseLog(); }
  std::string path;
};

TEST_F(UserInfoFileTest, InitialSettingsBeforeLoading) {
  EXPECT_EQ(g_strTitle, "Kavo");
  EXPECT_EQ(g_nAutoSwitchStream, 1);
  EXPECT_EQ(g_nCapturePicFmt, 1);
  EXPECT_EQ(g_nDefDisplayMode, 9);
  EXPECT_EQ(g_nMonitorMode, 1);
  EXPECT_EQ(g_nExitConfirm, 1);
  EXPECT_EQ(g_nBufferCount, 10);
  // The later check on BufferTick leans on this 300: the default file says 500, so an unchanged
  // 300 shows that the element was not taken.
  EXPECT_EQ(g_nBufferTick, 300);
  EXPECT_EQ(g_nFullDisp, 0);
  EXPECT_EQ(g_nLoginType, 0);
  EXPECT_EQ(g_szDefaultAdminDigest, GetMd5String("admin")) << "the initial password the README gives";
}

// Two loads are needed. The first finds no file, writes the default and returns -1 without acting
// on it, so the log stays closed although the new file says mlog 1. The second reads that file and
// returns 0.
TEST_F(UserInfoFileTest, MissingFileGetsTheDefaultWhichOpensTheLog) {
  EXPECT_EQ(LoadUserInfo(), -1);
  EXPECT_EQ(ReadFile(path), kDefault);
  EXPECT_FALSE(IsLogOpen());
  EXPECT_EQ(LoadUserInfo(), 0);
  // An assertion that stops the test, because front() on an empty list is undefined.
  ASSERT_EQ(g_lstUserInfo.size(), 1u);
  EXPECT_STREQ(g_lstUserInfo.front().UserName, "admin");
  EXPECT_STREQ(g_lstUserInfo.front().Password, "218F60A4646382DF68F2993D74C3FB8C");
  ASSERT_EQ(g_lstRoleInfo.size(), 1u);
  const RoleInfo& role = g_lstRoleInfo.front();
  // The default role has these five rights at 1, which add up to 5.
  EXPECT_EQ(role.SurPTZ + role.Record + role.Alarm + role.PTZ + role.UserManager, 5);
  EXPECT_EQ(role.HighLeve, 0);
  EXPECT_EQ(g_nBufferTick, 300) << "the BufferTick inside DispInfoSetting is never read";
  EXPECT_TRUE(IsLogOpen());
  EXPECT_EQ(GetLogFolder(), kavo::test::HomeDir() + "Kavo-Log/");
  WriteLog(6, "hello");
  // Matches only the end of the log line, two spaces, the text and the newline, and leaves open
  // what stands before it.
  EXPECT_NE(ReadFile(kavo::test::HomeDir() + "Kavo-Log/clientlog.txt").find("  hello\n"), std::string::npos);
}

TEST_F(UserInfoFileTest, DefaultAdministratorDigestIsASetting) {
  // 32 hexadecimal digits and the terminating zero.
  char saved[33];
  std::snprintf(saved, sizeof saved, "%s", g_szDefaultAdminDigest);
  std::snprintf(g_szDefaultAdminDigest, sizeof g_szDefaultAdminDigest, "%s", GetMd5String("site-pw").c_str());
  LoadUserInfo();
  // Put back before the assertion below, which could leave the test early and pass the changed
  // digest on to later tests. It also means the second load can get the site-pw digest only from
  // the file.
  std::snprintf(g_szDefaultAdminDigest, sizeof g_szDefaultAdminDigest, "%s", saved);
  ASSERT_EQ(LoadUserInfo(), 0);
  EXPECT_EQ(std::string(g_lstUserInfo.front().Password), GetMd5String("site-pw"));
}

// A save edits the document in place. Known elements keep their position, Extra survives with its
// attribute, and the children of DispInfoSetting are replaced as a set, which drops the BufferTick
// given here.
TEST_F(UserInfoFileTest, WriterOrderAndTheElementsItNeverTouches) {
  WriteFile(path, Doc("<mlog>0</mlog><BufferCount>25</BufferCount><Extra a=\"1\">keep</Extra>"
                      "<DispInfoSetting><BufferTick>500</BufferTick></DispInfoSetting>"
                      "<LoginSetting /><LoginList /><UserList /><GroupList /><RoleList />"));
  ASSERT_EQ(LoadUserInfo(), 0);
  EXPECT_EQ(g_nBufferCount, 25);
  g_strDispInfo = Gbk("欢迎");
  // The login record below does not set this value; the FullDisp of 1 expected inside Login comes
  // from this global.
  g_nFullDisp = 1;
  g_nSyncTimeEnable = 1;
  g_nAutoLogin = 1;
  // Value-initialised, so members not set below are written as 0 or as empty text, such as
  // LoginSvrFlg and SavePath.
  LoginInfo login{};
  kavo::CopyField(login.UserName, Gbk("张三"));
  kavo::CopyField(login.Password, GetMd5String(Gbk("密码")));
  kavo::CopyField(login.SvrIp, "127.0.0.1");
  kavo::CopyField(login.SvrPort, "8000");
  login.SaveFlg = 1;
  g_lstLoginInfo = {login};
  UserInfo user{};
  kavo::CopyField(user.UserName, Gbk("张三"));
  kavo::CopyField(user.Password, GetMd5String(Gbk("密码")));
  g_lstUserInfo = {user};
  RoleInfo role{};
  kavo::CopyField(role.RoleName, "ops");
  role.Record = 1;
  // Set to 1 on purpose: the expected file has no element for it, and it comes back as 0 after the
  // reload.
  role.TVWall = 1;
  g_lstRoleInfo = {role};
  SaveUserInfo();

  // The whole text is converted to GBK at once, the digests included, which are plain ASCII and
  // pass unchanged. An empty list is written as a self-closed tag, an empty value as an opening
  // and a closing tag.
  const std::string expected = Gbk(
      "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n"
      "<UserInfo>\n"
      "\t<mlog>0</mlog>\n"
      "\t<BufferCount>25</BufferCount>\n"
      "\t<Extra a=\"1\">keep</Extra>\n"
      "\t<DispInfoSetting>\n"
      "\t\t<DispInfo>欢迎</DispInfo>\n"
      "\t\t<Title>Kavo</Title>\n"
      "\t\t<Version></Version>\n"
      "\t\t<AutoSwitchStream>1</AutoSwitchStream>\n"
      "\t\t<ShowLastFrame>0</ShowLastFrame>\n"
      "\t\t<CapturePicFmt>1</CapturePicFmt>\n"
      "\t\t<DefDisplayMode>9</DefDisplayMode>\n"
      "\t\t<KbConfigMode>0</KbConfigMode>\n"
      "\t\t<MonitorMode>1</MonitorMode>\n"
      "\t\t<FilpMode>1</FilpMode>\n"
      "\t\t<FilterAlarm>0</FilterAlarm>\n"
      "\t\t<LoginType>0</LoginType>\n"
      "\t\t<ExitConfirm>1</ExitConfirm>\n"
      "\t\t<SyncTime enable=\"1\" interval=\"60\" diff=\"10\" />\n"
      "\t</DispInfoSetting>\n"
      "\t<LoginSetting>\n"
      "\t\t<AutoLogin>1</AutoLogin>\n"
      "\t</LoginSetting>\n"
      "\t<LoginList>\n"
      "\t\t<Login>\n"
      "\t\t\t<UserName>张三</UserName>\n"
      "\t\t\t<Password>" +
      GetMd5String(Gbk("密码")) +
      "</Password>\n"
      "\t\t\t<SvrIp>127.0.0.1</SvrIp>\n"
      "\t\t\t<SvrPort>8000</SvrPort>\n"
      "\t\t\t<LoginSvrFlg>0</LoginSvrFlg>\n"
      "\t\t\t<SaveFlg>1</SaveFlg>\n"
      "\t\t\t<LastUsingFlg>0</LastUsingFlg>\n"
      "\t\t\t<FullDisp>1</FullDisp>\n"
      "\t\t\t<SavePath></SavePath>\n"
      "\t\t</Login>\n"
      "\t</LoginList>\n"
      "\t<UserList>\n"
      "\t\t<User>\n"
      "\t\t\t<UserName>张三</UserName>\n"
      "\t\t\t<Password>" +
      GetMd5String(Gbk("密码")) +
      "</Password>\n"
      "\t\t\t<GroupName></GroupName>\n"
      "\t\t\t<RoleName></RoleName>\n"
      "\t\t\t<Desc></Desc>\n"
      "\t\t</User>\n"
      "\t</UserList>\n"
      "\t<GroupList />\n"
      "\t<RoleList>\n"
      "\t\t<Role>\n"
      "\t\t\t<RoleName>ops</RoleName>\n"
      "\t\t\t<SurPTZ>0</SurPTZ>\n"
      "\t\t\t<Record>1</Record>\n"
      "\t\t\t<Alarm>0</Alarm>\n"
      "\t\t\t<PTZ>0</PTZ>\n"
      "\t\t\t<UserManager>0</UserManager>\n"
      "\t\t\t<HighLeve>0</HighLeve>\n"
      "\t\t\t<Desc></Desc>\n"
      "\t\t</Role>\n"
      "\t</RoleList>\n"
      "</UserInfo>\n");
  EXPECT_EQ(ReadFile(path), expected);
  // Starts as a failure, so a command that never reports a status cannot pass.
  int status = -1;
  RunCommand(std::string(XMLLINT) + " --noout " + path + " 2>&1", &status);
  EXPECT_EQ(status, 0);

  // And back: every value as written, the digest in memory unchanged.
  kavo::test::ResetDataModel();
  // The model was reset just before, so the values checked below must come from the file and not
  // from the assignments above.
  ASSERT_EQ(LoadUserInfo(), 0);
  EXPECT_EQ(g_strDispInfo, Gbk("欢迎"));
  EXPECT_EQ(g_nFullDisp, 1);
  EXPECT_EQ(g_nSyncTimeEnable, 1);
  EXPECT_EQ(g_nAutoLogin, 1);
  ASSERT_EQ(g_lstLoginInfo.size(), 1u);
  EXPECT_EQ(std::string(g_lstLoginInfo.front().UserName), Gbk("张三"));
  EXPECT_STREQ(g_lstLoginInfo.front().SvrPort, "8000");
  EXPECT_EQ(g_lstRoleInfo.front().TVWall, 0) << "the seventh right is never stored";
  SaveUserInfo();
  // Saving what was just loaded gives the same bytes, so a stored digest is not hashed a second
  // time.
  EXPECT_EQ(ReadFile(path), expected);
}

// Only 32 upper-case hexadecimal digits count as a digest and are stored as they are. Everything
// else is hashed on the way out, including the same digits in lower case.
TEST_F(UserInfoFileTest, UserPasswordsAreStoredAsDigests) {
  WriteFile(path, Doc("<UserList />"));
  const struct {
    std::string inMemory;
    std::string stored;
  } cases[] = {
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"900150983CD24FB0D6963F7D28E17F72", "900150983CD24FB0D6963F7D28E17F72"},
      // 32 characters that are no digest are a typed password, not a digest.
      {"this-is-a-plain-password-32chars", GetMd5String("this-is-a-plain-password-32chars")},
      {"900150983cd24fb0d6963f7d28e17f72", GetMd5String("900150983cd24fb0d6963f7d28e17f72")},
      {Gbk("张三"), "894152FFF4F97E8FB2B8F304C5C56EBB"},  // over the GBK bytes
  };
  for (const auto& c : cases) {
    UserInfo u{};
    kavo::CopyField(u.UserName, "u");
    kavo::CopyField(u.Password, c.inMemory);
    // Replaces the list, so each round saves a single user.
    g_lstUserInfo = {u};
    SaveUserInfo();
    EXPECT_EQ(std::string(g_lstUserInfo.front().Password), c.inMemory) << "the record is not changed";
    EXPECT_NE(ReadFile(path).find("<Password>" + c.stored + "</Password>"), std::string::npos) << c.inMemory;
  }
}

TEST_F(UserInfoFileTest, LoadOrderRules) {
  // mlog before DispInfoSetting: the log folder uses the title read so far.
  WriteFile(path, Doc(Gbk("<mlog>1</mlog><DispInfoSetting><Title>监控/客户端</Title>"
                          "<SyncTime interval=\"30\" /></DispInfoSetting>"
                          "<LoginList><Login><FullDisp>0</FullDisp></Login><Login><FullDisp>1</FullDisp></Login>"
                          "</LoginList>")));
  ASSERT_EQ(LoadUserInfo(), 0);
  // The log folder was fixed when mlog was met, while the title was still the initial one; the
  // title read afterwards does not move it.
  EXPECT_EQ(GetLogFolder(), kavo::test::HomeDir() + "Kavo-Log/");
  EXPECT_EQ(g_strTitle, Gbk("监控/客户端"));
  EXPECT_EQ(g_nSyncTimeInterval, 30);
  EXPECT_EQ(g_nSyncTimeDiff, 10) << "a missing attribute leaves the value";
  EXPECT_EQ(g_nSyncTimeEnable, 0);
  EXPECT_EQ(g_nFullDisp, 1) << "the last Login entry read wins";
  EXPECT_EQ(g_lstLoginInfo.size(), 2u);
  EXPECT_EQ(g_nAutoLogin, 0);
  SaveUserInfo();
  // Unlike an empty LoginSetting, which a save fills with AutoLogin.
  EXPECT_EQ(ReadFile(path).find("LoginSetting"), std::string::npos) << "a missing LoginSetting is not added";
}

TEST_F(UserInfoFileTest, LogFolderIsOneFolderNamedAfterTheTitle) {
  EXPECT_EQ(LogFolderForTitle("Kavo"), kavo::test::HomeDir() + "Kavo-Log/");
  // Each slash becomes an underscore and the dots stay, so the title cannot add a folder level.
  EXPECT_EQ(LogFolderForTitle(Gbk("监控/../客户端")), kavo::test::HomeDir() + "监控_.._客户端-Log/");
  EXPECT_EQ(LogFolderForTitle(".."), kavo::test::HomeDir() + "..-Log/");
  // Title before mlog this time, so the folder takes the new title.
  WriteFile(path, Doc(Gbk("<DispInfoSetting><Title>监控</Title></DispInfoSetting><mlog>1</mlog>")));
  ASSERT_EQ(LoadUserInfo(), 0);
  EXPECT_EQ(GetLogFolder(), kavo::test::HomeDir() + "监控-Log/") << "file-system names are UTF-8";
}

TEST_F(UserInfoFileTest, NoLogWithoutMlog) {
  WriteFile(path, Doc("<mlog>0</mlog>"));
  ASSERT_EQ(LoadUserInfo(), 0);
  EXPECT_FALSE(IsLogOpen());
  EXPECT_FALSE(std::filesystem::exists(kavo::test::HomeDir() + "Kavo-Log"));
}

// Saves without loading first: the writer works on the document on disk and adds the missing
// UserList to it.
TEST_F(UserInfoFileTest, ListsMissingFromAHandMadeFileAreCreatedAtSave) {
  WriteFile(path, Doc("<DispInfoSetting />"));
  UserInfo u{};
  kavo::CopyField(u.UserName, "op");
  g_lstUserInfo = {u};
  SaveUserInfo();
  ASSERT_EQ(LoadUserInfo(), 0);
  // The record was still in memory before the load, so a size of 1 also shows that loading
  // replaces the list instead of appending to it.
  ASSERT_EQ(g_lstUserInfo.size(), 1u);
  EXPECT_STREQ(g_lstUserInfo.front().UserName, "op");
}

TEST_F(UserInfoFileTest, DamagedFileIsSetAsideAndTheDefaultTakesItsPlace) {
  // The declaration with its newline takes 41 characters, the root tag 10 and the body 38, which
  // makes 89. The cut at 90 leaves just the opening bracket of the root's end tag, with User and
  // UserList unclosed as well.
  WriteFile(path, Doc("<UserList><User><UserName>a</UserName>").substr(0, 90));
  EXPECT_EQ(LoadUserInfo(), -1);
  EXPECT_EQ(ReadFile(path), kDefault);
  EXPECT_EQ(LoadUserInfo(), 0);
  EXPECT_EQ(g_lstUserInfo.size(), 1u);
  // Counts names that begin with the prefix, since rfind from position 0 matches only there. One
  // is expected after two loads, as the second finds a good file.
  int aside = 0;
  for (const auto& e : std::filesystem::directory_iterator(kavo::test::HomeDir() + "Config"))
    aside += e.path().filename().string().rfind("UserInfo.xml.bad-", 0) == 0;
  EXPECT_EQ(aside, 1);
  // The first load ran with the log closed; the second opens it through the default's mlog 1.
  EXPECT_NE(ReadFile(kavo::test::HomeDir() + "Kavo-Log/clientlog.txt").find("Config file UserInfo.xml"),
            std::string::npos)
      << "the line reaches the log once it is open";
}

}  // namespace
