// The session's end (SIGTERM) while the program is in the middle of an
// exchange with peers that have stopped answering: the close ends within
// its bound, with exit code 0 and no crash report.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sdk/relk/RelkSeal.h"
#include "sdk/relk/RelkWire.h"
#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"
#include "tests/relay/RelayConfigs.h"
#include "tools/rtspserver/RtspTestServer.h"
#include "tools/silentcam/FreezingProxy.h"
#include "tools/silentcam/SilentCamera.h"

namespace {

using namespace kavo::desk;
using kavo::CRtspTestServer;
using kavo::test::CFreezingProxy;
using kavo::test::CSilentCamera;

// The close's bound is 2 s; the harness notices the end within 50 ms.
constexpr double kCloseBoundSeconds = 2.2;
// Past this the close is taken as hung and the program killed.
constexpr int kHungCloseSeconds = 8;

// SIGTERM while the peers hang: the program ends within the bound, with
// exit code 0 and no crash report. The time is printed for the record.
void ExpectCleanClose(KavoOnDesk& kavo, const std::string& what) {
  const auto start = std::chrono::steady_clock::now();
  const int exitCode = kavo.Stop(kHungCloseSeconds);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("close %s: %.2f s\n", what.c_str(), seconds);
  EXPECT_EQ(0, exitCode) << what << "\n" << kavo.Log();
  EXPECT_LT(seconds, kCloseBoundSeconds) << what;
  EXPECT_EQ("", kavo.CrashReport()) << what;
}

// The program logs into the relay servers of its VssInfo.xml 3 s after its
// start; the session ends while that login waits for a server that took
// the connection and then stopped answering.
TEST(HostilePeersClose, ARelayServerThatStopsAnsweringTheLoginDoesNotHoldTheClose) {
  Desk desk;
  std::string why;
  ASSERT_TRUE(desk.Ready(&why)) << why;
  const kavo::relk::ServerKey key;
  ASSERT_TRUE(key.Valid());
  struct Case {
    const char* what;
    std::string greeting;
  };
  const std::vector<Case> cases = {
      {"never sends its hello", ""},
      {"sends its hello, never its verdict", kavo::relk::EncodeFrame(kavo::relk::kHello, 0, key.PublicKey())},
  };
  KavoOnDesk kavo(desk);
  for (const Case& c : cases) {
    CSilentCamera server("127.0.0.31");
    server.SetGreeting(c.greeting);
    ASSERT_TRUE(server.Start());
    kavo.WriteConfig("VssInfo.xml", relay_test::VssInfoXml("Mute relay", server.Port(), "secret", "127.0.0.31"));
    ASSERT_TRUE(kavo.Start());
    ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
    ASSERT_TRUE(WaitUntil([&] { return server.Accepted() > 0; }, 20)) << c.what << "\n" << kavo.Log();
    ExpectCleanClose(kavo, std::string("with a relay server that ") + c.what);
  }
}

// The operator adds a relay server on the device page and the server takes
// the connection and never answers; the session ends while the page waits
// for the login.
TEST(HostilePeersClose, ARelayServerBeingAddedOnTheDevicePageDoesNotHoldTheClose) {
  Desk desk;
  std::string why;
  ASSERT_TRUE(desk.Ready(&why)) << why;
  CSilentCamera server("127.0.0.32");
  ASSERT_TRUE(server.Start());
  KavoOnDesk kavo(desk);
  kavo.SetLanguage("English");
  // One camera in the list: a first start with none searches the network
  // behind a box first.
  kavo.WriteConfig("DevInfo.xml", DevInfoFor({{"Gate", "gate-1", 0, 1, "127.0.0.33"}}, 1, "admin", "admin"));
  kavo.WriteConfig("Recover.xml", RecoverFor({}));
  ASSERT_TRUE(kavo.Start());
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  const auto page = desk.WaitForControl(KavoOnDesk::App(), "Config Management", "push button");
  ASSERT_TRUE(page);
  desk.Click(*page);
  const auto local = desk.WaitForControl(KavoOnDesk::App(), "Local Device", "radio button");
  ASSERT_TRUE(local);
  desk.Click(*local);
  std::vector<Control> form;
  ASSERT_TRUE(
      WaitUntil([&] { return FieldBeside(form = desk.Controls(KavoOnDesk::App()), "Device Type").has_value(); }, 10));
  const auto type = FieldBeside(form, "Device Type");
  desk.Click(*type);  // its list opens
  const auto relayType = desk.WaitForControl(KavoOnDesk::App(), "Forwarding Server", "", 10);
  ASSERT_TRUE(relayType) << "the type list does not open";
  desk.Click(*relayType);
  ASSERT_TRUE(WaitUntil(
      [&] {
        const auto picked = FieldBeside(form = desk.Controls(KavoOnDesk::App()), "Device Type");
        return picked && picked->name == "Forwarding Server";
      },
      10))
      << "the relay server's type is not taken";
  const std::pair<const char*, std::string> fields[] = {{"Device Name", "Mute relay"},
                                                        {"Device IP", "127.0.0.32"},
                                                        {"Video Port", std::to_string(server.Port())},
                                                        {"Login Name", "admin"},
                                                        {"Password", "secret"}};
  for (const auto& [label, value] : fields) {
    const auto field = FieldBeside(form, label);
    ASSERT_TRUE(field) << label;
    desk.Fill(*field, value);
  }
  const auto login = FieldBeside(form, "Login Name");
  const auto add = NamedBelow(form, "Add", login->y, "push button");
  ASSERT_TRUE(add);
  desk.Screenshot().SavePng(::testing::TempDir() + "close-relay-form.png");
  desk.Click(*add);
  ASSERT_TRUE(WaitUntil([&] { return server.Accepted() > 0; }, 10)) << kavo.Log();
  ExpectCleanClose(kavo, "while the device page adds a silent relay server");
}

// Four windows on cameras whose servers hang at different points of the
// exchange: one takes the connection and never answers (nor does its device
// control), one never answers
// DESCRIBE, one never answers PLAY, and one stops in the middle of its
// stream (carried in its RTSP connection, where the server's silence is
// made). The session ends while each waits.
TEST(HostilePeersClose, CamerasThatStopAnsweringAtAnyPointDoNotHoldTheClose) {
  Desk desk;
  std::string why;
  ASSERT_TRUE(desk.Ready(&why)) << why;
  if (!CRtspTestServer::Available(&why)) GTEST_SKIP() << why;
  CRtspTestServer server;
  ASSERT_TRUE(server.Start(&why)) << why;
  CSilentCamera mute("127.0.0.41"), muteControl("127.0.0.41");
  ASSERT_TRUE(mute.Start() && muteControl.Start());
  std::vector<std::unique_ptr<CFreezingProxy>> proxies;
  proxies.push_back(
      std::make_unique<CFreezingProxy>("127.0.0.42", server.Port(), CFreezingProxy::FreezePoint{"DESCRIBE"}));
  proxies.push_back(std::make_unique<CFreezingProxy>("127.0.0.43", server.Port(), CFreezingProxy::FreezePoint{"PLAY"}));
  proxies.push_back(
      std::make_unique<CFreezingProxy>("127.0.0.44", server.Port(), CFreezingProxy::FreezePoint{"", 200000}));
  for (auto& proxy : proxies) ASSERT_TRUE(proxy->Start());
  std::vector<DemoCamera> cameras = {{"Mute", "mute-1", muteControl.Port(), mute.Port(), "127.0.0.41"},
                                     {"No describe", "describe-1", 0, proxies[0]->Port(), proxies[0]->Host()},
                                     {"No play", "play-1", 0, proxies[1]->Port(), proxies[1]->Host()},
                                     {"Stalls", "stalls-1", 0, proxies[2]->Port(), proxies[2]->Host(), true}};
  KavoOnDesk kavo(desk);
  kavo.WriteConfig("DevInfo.xml",
                   DevInfoFor(cameras, server.Port(), CRtspTestServer::User(), CRtspTestServer::Password()));
  kavo.WriteConfig("Recover.xml", RecoverFor(cameras));
  ASSERT_TRUE(kavo.Start());
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  const bool allHang = WaitUntil(
      [&] {
        bool hang = mute.Accepted() > 0 && muteControl.Accepted() > 0;
        for (auto& proxy : proxies) hang = hang && proxy->Frozen() > 0;
        return hang;
      },
      30);
  ASSERT_TRUE(allHang) << "mute " << mute.Accepted() << ", its control " << muteControl.Accepted() << ", frozen "
                       << proxies[0]->Frozen() << " " << proxies[1]->Frozen() << " " << proxies[2]->Frozen() << "\n"
                       << kavo.Log();
  ExpectCleanClose(kavo, "with four hanging cameras in windows");
}

}  // namespace
