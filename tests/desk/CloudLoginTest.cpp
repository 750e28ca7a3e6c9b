// The cloud login typed into the login box as the operator types it, with a
// login history that holds a local login whose password was not saved: one
// address row shows, the typed address is the one used, and the login
// reaches the platform (the simulated cloud platform's journal).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/AppUtils.h"
#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"
#include "tools/cloudsim/CloudSim.h"

namespace {

using namespace kavo::desk;
using namespace std::chrono_literals;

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

TEST(CloudLoginTest, TheTypedCloudAddressIsTheOneTheLoginUses) {
  Desk desk;
  std::string why;
  ASSERT_TRUE(desk.Ready(&why)) << why;
  CloudSimConfig config;
  config.accounts.push_back({"deskcloud", GetMd5String("cloud-pw"), ""});
  CCloudSim cloud(config);
  ASSERT_TRUE(cloud.Start(0, &why)) << why;
  KavoOnDesk kavo(desk);
  kavo.WriteConfig("UserInfo.xml", UserInfoWithUnsavedLocalLogin());
  kavo.SetSetting("Software\\Kavo\\Cloud", "Port", std::to_string(cloud.Port()));
  ASSERT_TRUE(kavo.Start({}));

  const auto cloudBox = desk.WaitForControl(KavoOnDesk::App(), "登录到云平台", "check box", 30);
  ASSERT_TRUE(cloudBox) << "no login box";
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
  ASSERT_TRUE(ticked()) << "the cloud box does not tick";
  // Exactly one address field shows, and it is the one typed into.
  std::vector<Control> addresses;
  for (const Control& c : desk.Controls(KavoOnDesk::App()))
    if (c.name == "服务器地址" && c.role == "text") addresses.push_back(c);
  ASSERT_EQ(1u, addresses.size()) << "address fields on the form";
  for (int i = 0; i < 3 && !holds("服务器地址", "text", "127.0.0.1"); ++i) desk.Fill(addresses[0], "127.0.0.1");
  const auto account = desk.WaitForControl(KavoOnDesk::App(), "账号", "text");
  const auto password = desk.WaitForControl(KavoOnDesk::App(), "密码", "password text");
  ASSERT_TRUE(account && password);
  for (int i = 0; i < 3 && !holds("账号", "text", "deskcloud"); ++i) desk.Fill(*account, "deskcloud");
  desk.Fill(*password, "cloud-pw");
  ASSERT_TRUE(holds("服务器地址", "text", "127.0.0.1") && holds("账号", "text", "deskcloud"));
  const auto login = desk.WaitForControl(KavoOnDesk::App(), "登录", "push button");
  ASSERT_TRUE(login);
  desk.Click(*login);
  for (int i = 0; i < 40 && cloud.CountRequests("/client/login.php") == 0; ++i) std::this_thread::sleep_for(250ms);
  EXPECT_GT(cloud.CountRequests("/client/login.php"), 0) << "the login never reached the platform\n" << kavo.Log();
  kavo.Stop();
}

}  // namespace
