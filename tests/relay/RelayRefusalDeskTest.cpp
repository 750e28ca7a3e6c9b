// Relay logins the device page refuses, the operator's way: the real kavo
// program on a desk of the test's own, its device page clicked by xdotool,
// the box read where the operator reads it. The far side is an SDK instance
// in this test, or a second kavo program on a desk of its own whose device
// page is clicked too.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sdk/relk/RelkEngine.h"
#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"
#include "tests/relay/RelayConfigs.h"
#include "tests/relk/RelkTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kavo::desk;
using relay_test::FreePort;
using relay_test::Listening;

constexpr char kDeskPassword[] = "desk-2026";  // the saved login of a program on the desk

// The words of the device page an operator reads, in the page's language.
struct PageWords {
  std::string configManagement, localDevice, deviceType, forwardingServer;
  std::string deviceName, deviceIp, videoPort, loginName, password, add;
};
const PageWords kEnglish{"Config Management", "Local Device", "Device Type", "Forwarding Server", "Device Name",
                         "Device IP",         "Video Port",   "Login Name",  "Password",          "Add"};
const PageWords kChinese{"配置管理", "本地设备", "设备类型", "视频转发服务器/VSS", "设备名称",
                         "设备地址", "视频端口", "登录名",   "登录密码",           "添加"};

// A forwarding server as the operator types it into the form.
struct ServerForm {
  std::string name, ip, port, login, password;
};

// The text of the box that shows within the limit, answered with its OK;
// "" when none came. The test's own SDK server answers its login checks
// while this waits (it runs the message loop).
std::string AnswerBox(const Desk& desk, int seconds = 20) {
  std::optional<Desk::MessageBox> box;
  relk_test::WaitFor([&] { return (box = desk.MessageShown(KavoOnDesk::App())).has_value(); }, seconds * 1000);
  if (!box) return "";
  desk.Click(box->answer);
  relk_test::WaitFor([&] { return !desk.MessageShown(KavoOnDesk::App()); }, 5000);
  return box->text;
}

// Opens the device page of the program on the desk and chooses the type
// Forwarding Server: the controls of its form.
std::vector<Control> OpenForwardingServerForm(const Desk& desk, const PageWords& words) {
  const std::string app = KavoOnDesk::App();
  const auto page = desk.WaitForControl(app, words.configManagement, "push button", 40);
  if (!page) return ADD_FAILURE() << "no " << words.configManagement, std::vector<Control>{};
  desk.Click(*page);
  const auto local = desk.WaitForControl(app, words.localDevice, "radio button");
  if (!local) return ADD_FAILURE() << "no " << words.localDevice, std::vector<Control>{};
  desk.Click(*local);
  std::vector<Control> form;
  WaitUntil([&] { return FieldBeside(form = desk.Controls(app), words.deviceType).has_value(); }, 10);
  // The type's list opens on a click and takes the item clicked; a loaded
  // desk may drop a click while the list opens, so it is chosen again then.
  auto picked = [&] {
    const auto type = FieldBeside(form = desk.Controls(app), words.deviceType);
    return type && type->name == words.forwardingServer;
  };
  for (int attempt = 0; attempt < 3 && !picked(); ++attempt) {
    const auto type = FieldBeside(form, words.deviceType);
    if (!type) return ADD_FAILURE() << "no " << words.deviceType, std::vector<Control>{};
    desk.Click(*type);
    if (const auto item = desk.WaitForControl(app, words.forwardingServer, "", 10)) desk.Click(*item);
    WaitUntil(picked, 5);
  }
  if (!picked()) {
    desk.ReportScreen(app, ::testing::TempDir() + "relay-form-type.png");
    ADD_FAILURE() << "the type " << words.forwardingServer << " is not taken";
  }
  return form;
}

// Types the server into the form and presses the form's own Add.
void AddForwardingServer(const Desk& desk, const std::vector<Control>& form, const PageWords& words,
                         const ServerForm& server) {
  const std::pair<const std::string*, const std::string*> fields[] = {{&words.deviceName, &server.name},
                                                                      {&words.deviceIp, &server.ip},
                                                                      {&words.videoPort, &server.port},
                                                                      {&words.loginName, &server.login},
                                                                      {&words.password, &server.password}};
  for (const auto& [label, value] : fields) {
    const auto field = FieldBeside(form, *label);
    if (!field) return void(ADD_FAILURE() << "no field " << *label);
    desk.Fill(*field, *value);
  }
  const auto login = FieldBeside(form, words.loginName);
  const auto add = NamedBelow(form, words.add, login->y, "push button");
  if (!add) return void(ADD_FAILURE() << "no " << words.add << " below the form");
  desk.Click(*add);
}

void SaveScreen(const Desk& desk, const std::string& name) { desk.Screenshot().SavePng(::testing::TempDir() + name); }

// A forwarding server added on the device page at a relay server that
// refuses the login: the page's box names the reason (a wrong password, a
// server with no free place, a server logged into this program already,
// which would close a loop), and nothing is stored for it.
TEST(RelayRefusalsOnTheDesk, TheDevicePageNamesWhyAForwardingServerRefusedTheLogin) {
  std::string why;
  Desk desk;
  ASSERT_TRUE(desk.Ready(&why)) << why;
  kavo::relk::RelkEngine server;
  relk_test::RelkWindow serverWnd{server};  // takes admin / admin
  ASSERT_EQ(server.StartRelk("127.0.0.1", 0, 100, 1), 1);
  const int port = server.ListenPort();
  const int kavoPort = FreePort();
  KavoOnDesk kavo(desk, "kavo-refused");
  kavo.SetLanguage("English");
  kavo.WriteConfig("DevInfo.xml", DevInfoFor({{"Desk Gate", "DESK-GATE", 0}}, 1, "admin", "pw"));
  kavo.WriteConfig("Recover.xml", RecoverFor({}));
  kavo.WriteConfig("ForwardInfo.xml", relay_test::ForwardInfoXml(kavoPort));  // the program serves too
  ASSERT_TRUE(kavo.Start());
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  const std::vector<Control> form = OpenForwardingServerForm(desk, kEnglish);
  ASSERT_FALSE(form.empty());

  // Another client, which takes the server's one place in the second case.
  kavo::relk::RelkEngine other;
  relk_test::RelkWindow otherWnd{other};
  intptr_t taken = 0, back = 0;
  struct Case {
    const char* password;
    std::function<void()> before, after;
    std::string told;
  };
  const Case cases[] = {
      {"wrong", nullptr, nullptr, "Relay X: Wrong user name or password"},
      {"admin", [&] { ASSERT_GT(taken = relk_test::LoginWhilePumping(other, port, "admin", "admin"), 0); },
       [&] { other.LoginOut(taken); }, "The relay server Relay X is full: it takes no further client."},
      // The server logs into the program first: the program's login to it would close a loop.
      {"admin",
       [&] {
         ASSERT_TRUE(WaitUntil([&] { return Listening(kavoPort); }, 40)) << "the program serves";
         ASSERT_GT(back = relk_test::LoginWhilePumping(server, kavoPort, "admin", kDeskPassword), 0);
       },
       nullptr,
       "The Kavo at Relay X is logged into this Kavo already: adding it would close a loop, so it was not added"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    if (c.before) c.before();
    AddForwardingServer(desk, form, kEnglish, {"Relay X", "127.0.0.1", std::to_string(port), "admin", c.password});
    const std::string told = AnswerBox(desk);
    if (told != c.told) desk.ReportScreen(KavoOnDesk::App(), ::testing::TempDir() + "relay-refused.png");
    EXPECT_EQ(told, c.told);
    if (c.after) c.after();
  }
  EXPECT_EQ(kavo::test::ReadFile(kavo.Home() + "Config/VssInfo.xml").find("Relay X"), std::string::npos);
  if (back) server.LoginOut(back);
  EXPECT_EQ(0, kavo.Stop());
  server.StopRelk();
}

// A program on a desk of its own, serving on loopback, with one camera in
// its list (a first start with none searches the network behind a box).
struct ServingKavo {
  ServingKavo(const Desk& desk, const std::string& name, const std::string& mac) : kavo(desk, name), mac(mac) {
    kavo.WriteConfig("DevInfo.xml", DevInfoFor({{name + " gate", name + "-GATE", 0}}, 1, "admin", "pw"));
    kavo.WriteConfig("Recover.xml", RecoverFor({}));
    kavo.WriteConfig("ForwardInfo.xml", relay_test::ForwardInfoXml(port));
  }
  bool Start() { return kavo.Start({"autologin"}, {"KAVO_LOCAL_MAC=" + mac}); }
  KavoOnDesk kavo;
  std::string mac;
  int port = FreePort();
};

// Two operators, each at a program of their own, make a loop from their
// device pages: L adds M as a forwarding server, then M adds L. The first
// add is taken; the second is refused with its reason on M's page (in
// Chinese there), L's log says it refused M's login, and M stores nothing.
TEST(RelayRefusalsOnTheDesk, ALoopMadeFromBothDevicePagesIsRefusedAtBothEnds) {
  std::string why;
  Desk deskL;
  ASSERT_TRUE(deskL.Ready(&why)) << why;
  Desk::Options quiet;
  quiet.sound = false;
  Desk deskM(quiet);
  ASSERT_TRUE(deskM.Ready(&why)) << why;
  ServingKavo l(deskL, "kavo-l", "0A-00-00-00-00-0A"), m(deskM, "kavo-m", "0D-00-00-00-00-0D");
  l.kavo.SetLanguage("English");
  m.kavo.SetLanguage("Simplified Chinese");
  ASSERT_TRUE(l.Start() && m.Start());
  ASSERT_TRUE(l.kavo.WaitForMainWindow()) << l.kavo.Log();
  ASSERT_TRUE(m.kavo.WaitForMainWindow()) << m.kavo.Log();
  // The service comes back 10 s after the window opens.
  ASSERT_TRUE(WaitUntil([&] { return Listening(l.port) && Listening(m.port); }, 40)) << "both serve";

  const std::vector<Control> formL = OpenForwardingServerForm(deskL, kEnglish);
  ASSERT_FALSE(formL.empty());
  AddForwardingServer(deskL, formL, kEnglish, {"Kavo M", "127.0.0.1", std::to_string(m.port), "admin", kDeskPassword});
  EXPECT_EQ(AnswerBox(deskL), "Remote devices added") << l.kavo.Log();

  const std::vector<Control> formM = OpenForwardingServerForm(deskM, kChinese);
  ASSERT_FALSE(formM.empty());
  const size_t logFrom = l.kavo.LogSize();
  AddForwardingServer(deskM, formM, kChinese, {"Kavo L", "127.0.0.1", std::to_string(l.port), "admin", kDeskPassword});
  std::optional<Desk::MessageBox> box;
  relk_test::WaitFor([&] { return (box = deskM.MessageShown(KavoOnDesk::App())).has_value(); }, 20000);
  SaveScreen(deskM, "relay-loop-m.png");
  ASSERT_TRUE(box) << m.kavo.Log();
  EXPECT_EQ(box->text, "远端Kavo L的Kavo已登录到本机：再添加它会形成环路，未添加") << m.kavo.Log();
  deskM.Click(box->answer);
  EXPECT_TRUE(l.kavo.WaitForLog("Relk: a login from 127.0.0.1 was refused: it comes from the relay server 127.0.0.1:" +
                                    std::to_string(m.port) +
                                    " this client is logged into, and serving it would close "
                                    "a loop",
                                10, logFrom))
      << "L says why it refused M\n"
      << l.kavo.Log();
  EXPECT_EQ(kavo::test::ReadFile(m.kavo.Home() + "Config/VssInfo.xml").find("Kavo L"), std::string::npos);
  EXPECT_NE(kavo::test::ReadFile(l.kavo.Home() + "Config/VssInfo.xml").find("Kavo M"), std::string::npos);
  EXPECT_EQ(0, m.kavo.Stop());
  EXPECT_EQ(0, l.kavo.Stop());
}

}  // namespace
