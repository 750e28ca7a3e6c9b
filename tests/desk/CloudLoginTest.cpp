// The cloud login typed into the login box as the operator types it, with a
// login history that holds a local login whose password was not saved: one
// address row shows, the typed address is the one used, and the login
// reaches the platform (the simulated cloud platform's journal); a platform
// that never answers holds neither the box's Cancel nor the close.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/AppUtils.h"
#include "tests/desk/CoreDump.h"
#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"
#include "tools/cloudsim/CloudSim.h"
#include "tools/silentcam/SilentCamera.h"

namespace {

using namespace kavo::desk;

// A local login of admin in the history, its password not saved.
std::string UserInfoWithUnsavedLocalLogin() {
  const std::string digest = GetMd5String("desk-2026");
  return "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<UserInfo>\n"
         "\t<DispInfoSetting>\n\t\t<Title>Kavo</Title>\n\t\t<ExitConfirm>0</ExitConfirm>\n\t</DispInfoSetting>\n"
         "\t<mlog>1</mlog>\n\t<LoginSetting>\n\t\t<AutoLogin>0</AutoLogin>\n\t</LoginSetting>\n"
         "\t<LoginList>\n\t\t<Login>\n\t\t\t<UserName>admin</UserName>\n\t\t\t<Password></Password>\n"
         "\t\t\t<SvrIp></SvrIp>\n\t\t\t<SvrPort></SvrPort>\n\t\t\t<LoginSvrFlg>0</LoginSvrFlg>\n"
         "\t\t\t<SaveFlg>0</SaveFlg>\n\t\t\t<LastUsingFlg>1</LastUsingFlg>\n\t\t</Login>\n\t</LoginList>\n"
         "\t<UserList>\n\t\t<User>\n\t\t\t<UserName>admin</UserName>\n\t\t\t<Password>" +
         digest +
         "</Password>\n\t\t\t<GroupName>default</GroupName>\n\t\t\t<RoleName>default</RoleName>\n"
         "\t\t\t<Desc></Desc>\n\t\t</User>\n\t</UserList>\n</UserInfo>\n";
}

// The login box of a program started without "autologin", its cloud
// login typed in and pressed as the operator does it, against the platform
// on the Cloud "Port" of the settings.
class CloudLoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(desk.Ready(&why)) << why;
  }

  // Starts the program on that port and fills the cloud form; false (with
  // the test failed) when a step did not take.
  bool StartAndFill(int port, const std::string& account, const std::string& password) {
    kavo.WriteConfig("UserInfo.xml", UserInfoWithUnsavedLocalLogin());
    kavo.SetSetting("Software\\Kavo\\Cloud", "Port", std::to_string(port));
    EXPECT_TRUE(kavo.Start({}));
    const auto cloudBox = desk.WaitForControl(KavoOnDesk::App(), "登录到云平台", "check box", 30);
    EXPECT_TRUE(cloudBox) << "no login box";
    if (!cloudBox) return false;
    // A busy machine may lose a click or a key: each step is read back from the
    // screen reader's view before the next.
    const auto holds = [&](const std::string& name, const std::string& role, const std::string& text) {
      for (const Control& c : desk.ControlsWithText(KavoOnDesk::App()))
        if (c.name == name && c.role == role) return c.text == text;
      return false;
    };
    const auto ticked = [&] {
      for (const Control& c : desk.Controls(KavoOnDesk::App()))
        if (c.name == "登录到云平台" && c.role == "check box") return c.checked;
      return false;
    };
    for (int i = 0; i < 3 && !ticked(); ++i) desk.Click(*cloudBox);
    EXPECT_TRUE(ticked()) << "the cloud box does not tick";
    // Exactly one address field shows, and it is the one typed into.
    std::vector<Control> addresses;
    for (const Control& c : desk.Controls(KavoOnDesk::App()))
      if (c.name == "服务器地址" && c.role == "text") addresses.push_back(c);
    EXPECT_EQ(1u, addresses.size()) << "address fields on the form";
    if (addresses.size() != 1) return false;
    for (int i = 0; i < 3 && !holds("服务器地址", "text", "127.0.0.1"); ++i) desk.Fill(addresses[0], "127.0.0.1");
    const auto accountField = desk.WaitForControl(KavoOnDesk::App(), "账号", "text");
    const auto passwordField = desk.WaitForControl(KavoOnDesk::App(), "密码", "password text");
    EXPECT_TRUE(accountField && passwordField);
    if (!accountField || !passwordField) return false;
    for (int i = 0; i < 3 && !holds("账号", "text", account); ++i) desk.Fill(*accountField, account);
    desk.Fill(*passwordField, password);
    const bool filled = holds("服务器地址", "text", "127.0.0.1") && holds("账号", "text", account);
    EXPECT_TRUE(filled) << "the form does not hold what was typed";
    return filled;
  }

  void PressNamed(const std::string& name) {
    const auto button = desk.WaitForControl(KavoOnDesk::App(), name, "push button");
    ASSERT_TRUE(button) << name;
    desk.Click(*button);
  }

  Desk desk;
  KavoOnDesk kavo{desk};
};

TEST_F(CloudLoginTest, TheTypedCloudAddressIsTheOneTheLoginUses) {
  std::string why;
  CloudSimConfig config;
  config.accounts.push_back({"deskcloud", GetMd5String("cloud-pw"), ""});
  CCloudSim cloud(config);
  ASSERT_TRUE(cloud.Start(0, &why)) << why;
  ASSERT_TRUE(StartAndFill(cloud.Port(), "deskcloud", "cloud-pw"));
  PressNamed("登录");
  EXPECT_TRUE(WaitUntil([&] { return cloud.CountRequests("/client/login.php") > 0; }, 10))
      << "the login never reached the platform\n"
      << kavo.Log();
  // The platform's answer, taken in once it came, opens the program.
  EXPECT_TRUE(kavo.WaitForMainWindow(30)) << "the accepted login does not open the main window\n" << kavo.Log();
  EXPECT_EQ(0, kavo.Stop());
}

// A core of the program logged in at the platform, taken as a debugger takes
// one: the passwords of the account's devices, which the platform's device
// list carries, lie only in memory that cores leave out, in the clear and as
// the MD5 digest a vendor build keeps in their place (it logs in as well).
TEST_F(CloudLoginTest, ACoreAfterTheCloudLoginHoldsNoDevicePassword) {
  ASSERT_TRUE(kavo::test::HaveGcore()) << "gdb's gcore is needed (scripts/deps/app.txt)";
  const std::string run = std::to_string(getpid());
  // Longer than a string keeps inside itself.
  const std::string camPassword = "CloudCam7-" + run + "-gate-secret", nvrPassword = "CloudNvr7-" + run + "-nvr-secret";
  CloudSimConfig config;
  config.accounts.push_back(
      {"deskcloud", GetMd5String("cloud-pw"),
       "<ls><DevID>700001</DevID><devsn>CORE-SN-1</devsn><devname>Core Gate</devname><devtype>100</devtype>"
       "<devip>127.0.0.2</devip><devptzport>1</devptzport><devvideoport>1</devvideoport>"
       "<devisonline>1</devisonline><devloginuser>admin</devloginuser><devloginpass>" +
           camPassword +
           "</devloginpass></ls><ls><DevID>700002</DevID><devsn>CORE-SN-2</devsn><devname>Core NVR</devname>"
           "<devtype>200</devtype><devip>127.0.0.4</devip><devptzport>1</devptzport><devvideoport>1</devvideoport>"
           "<devisonline>1</devisonline><devchannelcount>2</devchannelcount><devchannelstate>11</devchannelstate>"
           "<devloginuser>admin</devloginuser><devloginpass>" +
           nvrPassword + "</devloginpass></ls>"});
  CCloudSim cloud(config);
  std::string why;
  ASSERT_TRUE(cloud.Start(0, &why)) << why;
  ASSERT_TRUE(StartAndFill(cloud.Port(), "deskcloud", "cloud-pw"));
  PressNamed("登录");
  ASSERT_TRUE(kavo.WaitForMainWindow(30)) << "the accepted login does not open the main window\n" << kavo.Log();
  ASSERT_TRUE(desk.WaitForControl(KavoOnDesk::App(), "Core NVR", "", 20)) << "the device list shows the devices";

  const kavo::test::CoreDump core(kavo.Pid());
  ASSERT_TRUE(core.Made()) << core.said;
  EXPECT_GT(core.Count(kavo.Home()), 0u) << "the dump holds the program's memory";
  for (const std::string& password : {camPassword, nvrPassword}) {
    EXPECT_EQ(core.Count(password), 0u) << password << " in the clear";
    EXPECT_EQ(core.Count(GetMd5String(password)), 0u) << password << " as its digest";
  }
  EXPECT_EQ(0, kavo.Stop());
}

// A platform that takes the connection and never answers: the box ends at
// once when the operator presses Cancel, and the session's end (SIGTERM)
// ends the program within the close's bound, not at the exchange's own
// time limit (8 s).
TEST_F(CloudLoginTest, APlatformThatNeverAnswersHoldsNeitherCancelNorTheClose) {
  constexpr double kBoundSeconds = 2.5;
  struct Case {
    const char* what;
    bool cancel;  // else the session's end
  };
  for (const Case& c : {Case{"取消 pressed", true}, Case{"SIGTERM", false}}) {
    SCOPED_TRACE(c.what);
    kavo::test::CSilentCamera platform("127.0.0.1");
    ASSERT_TRUE(platform.Start());
    ASSERT_TRUE(StartAndFill(platform.Port(), "deskcloud", "cloud-pw"));
    const auto cancel = desk.WaitForControl(KavoOnDesk::App(), "取消", "push button");
    ASSERT_TRUE(cancel);
    PressNamed("登录");
    ASSERT_TRUE(WaitUntil([&] { return platform.Accepted() > 0; }, 10)) << "the login never reached the platform";
    const auto start = std::chrono::steady_clock::now();
    int exitCode = -1;
    if (c.cancel) {
      desk.Click(*cancel);
      EXPECT_TRUE(WaitUntil([&] { return !kavo.Alive(); }, kBoundSeconds, 50)) << "the box waits for the platform";
      exitCode = kavo.Stop(8);
    } else {
      exitCode = kavo.Stop(8);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s while the platform is silent: the program ended after %.2f s\n", c.what, seconds);
    EXPECT_LT(seconds, kBoundSeconds);
    EXPECT_EQ(0, exitCode) << kavo.Log();
    EXPECT_EQ("", kavo.CrashReport());
  }
}

}  // namespace
