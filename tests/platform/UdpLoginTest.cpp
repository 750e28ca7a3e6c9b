// The UDP alarm-server client against the simulated alarm server on
// loopback: the datagrams byte for byte, the 7 s keep-alive and 22 s
// give-up on a clock the test moves, notifications, and the refusals.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/CUdpLogin.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/alarmsim/AlarmSim.h"

using namespace platform_test;

namespace {

const char kDigest[] = "21232F297A57A5A743894A0E4A801FC3";  // MD5("admin")

// Two lower-case digits per byte, high half first, so 0x7a becomes "7a". Reading each byte as
// unsigned keeps values above 0x7f from turning into a negative index.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

class UdpLoginTest : public ::testing::Test {
 protected:
  // Port 0 leaves the choice of port to the simulator; StartClient asks for it afterwards through
  // sim.Port(). The clock is set back here so that each test counts from the same tick.
  void SetUp() override {
    g_now = 1000;
    std::string error;
    ASSERT_TRUE(sim.Start(0, &error)) << error;
  }
  // The client's thread is stopped and the client destroyed while the simulator and the window
  // still exist. The check is for tests that end without having made a client, as the byte-layout
  // test does.
  void TearDown() override {
    if (client) client->StopThread();
    client.reset();
    sim.Stop();
  }
  // The window and the tick source are set before Start, so the thread's first pass already runs
  // on the test's clock and has somewhere to report.
  void StartClient(const char* user = "admin") {
    client = std::make_unique<CUdpLogin>(user, kDigest, "127.0.0.1", sim.Port());
    client->SetNotifyWnd(&window);
    client->SetTickSource(FakeTick);
    client->Start();
  }
  bool LoggedIn() {
    return WaitFor([&] { return client->LoggedIn(); });
  }
  // Moves the clock and waits for the client's next pass.
  void Advance(DWORD ms) {
    // The fake clock jumps at once, but the client's thread runs in real time, so it needs a real
    // pause to notice the jump.
    g_now += ms;
    QThread::msleep(250);
    QCoreApplication::processEvents();
  }

  CAlarmSim sim;
  RecordingWindow window;
  std::unique_ptr<CUdpLogin> client;
};

TEST_F(UdpLoginTest, DatagramsAreByteExact) {
  const std::string login = BuildDorvLoginReq("admin", kDigest);
  ASSERT_EQ(login.size(), 80u);
  // Bytes 0 to 3 are "zarn". Bytes 4 to 7 hold the length after the 16-byte header, low byte
  // first: 0x40 is 64, which is 80 - 16. Byte 10 is the type, 5 for a login.
  EXPECT_EQ(Hex(login.substr(0, 16)), "7a61726e400000001000050000000000");
  EXPECT_EQ(login.substr(16, 32), std::string("admin") + std::string(27, '\0'));
  EXPECT_EQ(login.substr(48, 32), kDigest) << "a 32-character digest fills its field without a NUL";
  // A user name longer than its field is cut to 32 bytes, again without a NUL, and must not run
  // into the digest behind it.
  EXPECT_EQ(BuildDorvLoginReq(std::string(64, 'u').c_str(), kDigest).substr(16, 32), std::string(32, 'u'));

  const std::string keepAlive = BuildDorvKeepAliveReq({0x11223344, 0x55667788});
  EXPECT_EQ(Hex(keepAlive),
            "7a61726e080000001000090000000000"
            "44332211"
            "88776655");

  const std::string logout = BuildDorvLogoutReq("admin", kDigest, {1, 2});
  ASSERT_EQ(logout.size(), 88u);
  // 0x48 is 72, which is 88 - 16: the two 32-byte fields and two ids of 4 bytes each. The ids
  // therefore start at byte 80.
  EXPECT_EQ(Hex(logout.substr(0, 16)), "7a61726e480000001000070000000000");
  EXPECT_EQ(Hex(logout.substr(80)), "0100000002000000");
}

TEST_F(UdpLoginTest, LogsInKeepsAliveEverySevenSecondsAndLogsOut) {
  StartClient();
  ASSERT_TRUE(LoggedIn());
  auto received = sim.Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].type, 5);
  EXPECT_EQ(received[0].user, "admin");
  EXPECT_EQ(received[0].password, kDigest);

  Advance(6900);
  EXPECT_EQ(sim.Count(9), 0) << "no keep-alive before 7 s";
  // Answered keep-alives keep the client logged in well past 22 s.
  for (int i = 0; i < 5; ++i) {
    // Each jump must bring exactly one more keep-alive. After the fifth the clock has gone 6900 +
    // 5 * 7000 = 41900 ms, nearly twice the give-up time.
    Advance(7000);
    ASSERT_TRUE(WaitFor([&] { return sim.Count(9) == i + 1; })) << "keep-alive " << i;
  }
  EXPECT_EQ(window.CountOf(WM_UDPLOGIN_STATE), 0);
  received = sim.Received();
  // The test never sets these ids; the client sends them back in its keep-alives, and the logout
  // below must carry the same first id.
  EXPECT_EQ(received.back().id1, 0x1001u);
  EXPECT_EQ(received.back().id2, 0x2002u);

  client->Logout();
  ASSERT_TRUE(WaitFor([&] { return sim.Count(7) == 1; }));
  received = sim.Received();
  EXPECT_EQ(received.back().length, 88u);
  EXPECT_EQ(received.back().user, "admin");
  EXPECT_EQ(received.back().id1, 0x1001u);
  EXPECT_FALSE(client->LoggedIn());
  client->Logout();
  // Nothing can be waited for when nothing should come, so a stray datagram gets a fixed time to
  // arrive.
  QThread::msleep(100);
  EXPECT_EQ(sim.Count(7), 1) << "a second logout sends nothing";
}

TEST_F(UdpLoginTest, SilentServerEndsTheClientAfterTwentyTwoSeconds) {
  AlarmSimConfig config;
  config.answerKeepAlives = false;
  sim.SetConfig(config);
  StartClient();
  ASSERT_TRUE(LoggedIn());
  // This stops 100 ms short of the limit; the next 200 ms bring the total to 22100.
  Advance(21900);
  EXPECT_EQ(window.CountOf(WM_UDPLOGIN_STATE), 0);
  Advance(200);
  ASSERT_TRUE(WaitFor([&] { return window.CountOf(WM_UDPLOGIN_STATE) == 1; }));
  EXPECT_EQ(window.posted.back().wParam, static_cast<WPARAM>(UDPLOGIN_NO_ANSWER));
  EXPECT_EQ(window.posted.back().lParam, static_cast<LPARAM>(client->Serial()));
}

TEST_F(UdpLoginTest, ShortLoginAnswerIsIgnoredAndNothingIsKeptAlive) {
  AlarmSimConfig config;
  // An answer of this length must not count as a login, yet it must not end the client either.
  config.loginAnswerLength = 159;
  sim.SetConfig(config);
  StartClient();
  ASSERT_TRUE(WaitFor([&] { return sim.Count(5) == 1; }));
  Advance(7000);
  Advance(7000);
  EXPECT_FALSE(client->LoggedIn());
  EXPECT_EQ(sim.Count(9), 0) << "no keep-alive while not logged in";
  // The three jumps add up to exactly 22000 ms, so reaching the limit is enough, and it also runs
  // for a client that never logged in.
  Advance(8000);
  ASSERT_TRUE(WaitFor([&] { return window.CountOf(WM_UDPLOGIN_STATE) == 1; }));
  EXPECT_EQ(window.posted.back().wParam, static_cast<WPARAM>(UDPLOGIN_NO_ANSWER));
}

TEST_F(UdpLoginTest, RefusedLoginReportsStateSeven) {
  AlarmSimConfig config;
  config.refuseLogin = true;
  sim.SetConfig(config);
  StartClient();
  // The clock has not moved, so this message comes from the refusal and not from the 22 s limit.
  ASSERT_TRUE(WaitFor([&] { return window.CountOf(WM_UDPLOGIN_STATE) == 1; }));
  EXPECT_EQ(window.posted.back().wParam, static_cast<WPARAM>(UDPLOGIN_REFUSED));
  EXPECT_FALSE(client->LoggedIn());
}

TEST_F(UdpLoginTest, NotificationsByLength) {
  StartClient();
  ASSERT_TRUE(LoggedIn());
  // The short notice goes first, so it has already been sent when the alarm from the longer one
  // shows up.
  ASSERT_TRUE(sim.SendNotify(1234567890123ULL, 100001002, "", 1231));
  ASSERT_TRUE(sim.SendNotify(77, 100001004, "ip:1.2.3.4", 1500));
  ASSERT_TRUE(WaitFor([&] { return window.CountOf(WM_UDPLOGIN_ALARM) == 1; }));
  QThread::msleep(100);
  QCoreApplication::processEvents();
  ASSERT_EQ(window.CountOf(WM_UDPLOGIN_ALARM), 1) << "a 1231-byte notice is dropped";
  // This refers to the entry inside window.posted, so everything is read from it before the next
  // notice is sent.
  const Posted& p = window.posted.back();
  EXPECT_EQ(p.wParam, 2u);
  EXPECT_EQ(DorvNotifyDevId(p.block), 77u);
  EXPECT_EQ(DorvNotifyType(p.block), 100001004);
  EXPECT_EQ(DorvNotifyText(p.block), "ip:1.2.3.4") << "a 1500-byte notice is cut to its block";

  ASSERT_TRUE(sim.SendNotify(78, 100001002, "", 1501));
  ASSERT_TRUE(WaitFor([&] { return window.CountOf(WM_UDPLOGIN_STATE) == 1; }));
  EXPECT_EQ(window.posted.back().wParam, static_cast<WPARAM>(UDPLOGIN_RECV)) << "over 1500 bytes is a receive error";
}

TEST_F(UdpLoginTest, DatagramsFromAnotherSenderAreDropped) {
  StartClient();
  ASSERT_TRUE(LoggedIn());
  int port = 0;
  const int other = kavo::test::BindLoopback(SOCK_DGRAM, &port);
  ASSERT_GE(other, 0);
  // One byte more than the 1231 that are dropped for their length, so length cannot be the reason
  // this datagram is ignored.
  std::string forged(1232, '\0');
  forged.replace(0, 4, "zarn");
  forged[10] = 2;  // a notification
  forged[16] = 9;  // device 9
  const uint32_t removed = 200000003;
  std::memcpy(&forged[24], &removed, 4);  // little-endian, as the wire is
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(sim.LastClientPort()));
  sendto(other, forged.data(), forged.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  QThread::msleep(200);
  QCoreApplication::processEvents();
  EXPECT_EQ(window.CountOf(WM_UDPLOGIN_ALARM), 0) << "only the server the client logged into is heard";
  // The same device and type from the real server do arrive, which shows that the client is still
  // listening.
  ASSERT_TRUE(sim.SendNotify(9, 200000003, ""));
  EXPECT_TRUE(WaitFor([&] { return window.CountOf(WM_UDPLOGIN_ALARM) == 1; }));
  close(other);
}

TEST_F(UdpLoginTest, UnresolvableHostEndsAtOnce) {
  // Built by hand, because StartClient would point the client at the simulator.
  client = std::make_unique<CUdpLogin>("admin", kDigest, "", 6060);
  client->SetNotifyWnd(&window);
  client->Start();
  ASSERT_TRUE(WaitFor([&] { return window.CountOf(WM_UDPLOGIN_STATE) == 1; }));
  EXPECT_EQ(window.posted.back().wParam, static_cast<WPARAM>(UDPLOGIN_RESOLVE));
}

}  // namespace
