// Logging in to a recorder over real loopback sockets: credentials, time-outs,
// handles, the replay of the login state to a late status callback, the
// cloud-id directory, reconnecting, and peers that misbehave.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "sdk/dravik/DravikProtocol.h"
#include "sys/PeerStop.h"
#include "tests/dravik/DravikTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace dravik_test;
using Clock = std::chrono::steady_clock;

namespace {

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

TEST(DravikLogin, GoodCredentialsGiveAHandleAndEveryFailureNone) {
  Bench bench;
  int closedPort = 0;
  // Binding first lets the system choose a port that is free at this moment.
  int fd = kavo::test::BindLoopback(SOCK_STREAM, &closedPort);
  ::close(fd);  // a port where nobody listens any more

  // A good login comes first, so the failures below stem from each case's data and not from a
  // bench that does not work.
  EXPECT_GT(bench.Login(), 0);
  struct Case {
    const char* name;
    std::string address;
    int port;
    const char* user;
    const char* password;
  } cases[] = {
      {"wrong password", "127.0.0.1", bench.sim->Port(), "admin", "wrong"},
      {"unknown user", "127.0.0.1", bench.sim->Port(), "nobody", kPassword},
      {"disabled built-in account", "127.0.0.1", bench.sim->Port(), "guest", ""},
      {"closed port", "127.0.0.1", closedPort, "admin", kPassword},
      {"port out of range", "127.0.0.1", 70000, "admin", kPassword},
      {"empty address", "", bench.sim->Port(), "admin", kPassword},
  };
  for (const Case& c : cases) {
    auto start = Clock::now();
    // Handles are positive; zero and negative values both mean failure.
    EXPECT_LE(bench.sdk->Login(c.address.c_str(), c.port, c.user, c.password), 0) << c.name;
    // No kind of failure may block the caller for longer than 2.5 seconds.
    EXPECT_LT(MsSince(start), 1500 + 1000) << c.name;
  }
  // The credentials are right this time, so the refusal itself must be reported as a failure.
  bench.sim->SetRefuseLogin(true);
  EXPECT_LE(bench.Login(), 0) << "a recorder that refuses logins";
  EXPECT_LE(bench.sdk->Login(nullptr, 1, "admin", kPassword), 0);
}

TEST(DravikLogin, APeerThatNeverGreetsFailsWithinTheLoginTimeOut) {
  RawPeer silent([](RawPeer::Link&) {});
  CDravikSdk sdk;
  DravikOptions options = FastOptions();
  options.loginTimeoutMs = 400;
  sdk.SetOptions(options);
  auto start = Clock::now();
  EXPECT_LE(sdk.Login("127.0.0.1", silent.Port(), "admin", "x"), 0);
  // The lower bound shows that the login really waited for the greeting; a refused connection
  // would have failed at once. It lies 50 ms under the time-out to allow for timer inaccuracy.
  EXPECT_GE(MsSince(start), 350);
  EXPECT_LT(MsSince(start), 3000);
}

// The program's close raises the stop of every peer exchange: a login still
// waiting for a silent recorder ends at once, and no new one starts.
TEST(DravikLogin, TheProgramsStopEndsALoginThatWaitsForASilentRecorder) {
  RawPeer silent([](RawPeer::Link&) {});
  CDravikSdk sdk;
  DravikOptions options = FastOptions();
  // With ten seconds to wait, an end within 200 ms can only come from the stop.
  options.loginTimeoutMs = 10000;
  sdk.SetOptions(options);
  // Both values cross threads, hence the atomics; -1 stands for a login that has not ended.
  std::atomic<long long> endedAfterStopMs{-1};
  std::atomic<Clock::time_point> stoppedAt{Clock::time_point{}};
  std::thread login([&] {
    EXPECT_LE(sdk.Login("127.0.0.1", silent.Port(), "admin", "x"), 0);
    endedAfterStopMs = MsSince(stoppedAt.load());
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // connected, waiting for the greeting
  // Set before the stop is raised, because the login thread reads it as soon as its wait ends.
  stoppedAt = Clock::now();
  kavo::StopPeerExchanges();
  login.join();
  auto start = Clock::now();
  EXPECT_LE(sdk.Login("127.0.0.1", silent.Port(), "admin", "x"), 0);
  EXPECT_LT(MsSince(start), 50) << "no login starts once the stop is raised";
  // The stop holds for the whole process, so without this the logins of later tests would fail
  // too.
  kavo::ResumePeerExchanges();
  EXPECT_GE(endedAfterStopMs.load(), 0);
  EXPECT_LT(endedAfterStopMs.load(), 200);
}

TEST(DravikLogin, HandlesCountUpAndAreNeverReused) {
  Bench bench;
  int first = bench.Login();
  ASSERT_GT(first, 0);
  EXPECT_EQ(bench.sdk->Logout(first), 0);
  EXPECT_LE(bench.Login("wrong"), 0);
  int second = bench.Login();
  // If the first handle is 1, the failed login takes 2 and the next good one gets at least 3.
  EXPECT_GT(second, first + 1) << "the failed login also used up a number";
  EXPECT_LT(bench.sdk->GetConfig(first, 2500), 0) << "a logged-out handle is dead";
  EXPECT_EQ(bench.sdk->GetConfig(second, 2500), 0);
}

TEST(DravikLogin, APasswordNeverTravels) {
  Bench bench;
  ASSERT_GT(bench.Login(), 0);
  ASSERT_GT(bench.Login(), 0);
  std::string wire = bench.sim->ReceivedBytes();
  // Finding the user name proves that the login bytes were captured and are readable; without it,
  // the missing password would prove nothing.
  EXPECT_NE(wire.find("admin"), std::string::npos);
  EXPECT_EQ(wire.find(kPassword), std::string::npos);
}

TEST(DravikLogin, AStatusCallbackSetAfterLoginLearnsTheLoginState) {
  Bench bench(SimOptions(4));
  // Takes away the callback the bench has set, so the login events pass unheard.
  bench.sdk->SetStatusEventCallBack(nullptr, nullptr);
  int h = bench.Login();
  ASSERT_GT(h, 0);
  bench.sim->SetChannelOnline(2, false);
  // The answer follows the map change on the same connection, so once it is here the SDK has
  // already seen the change.
  ASSERT_TRUE(bench.sdk->GetConfig(h, 2500) == 0 && bench.log.WaitForAnswer(2500));  // the map change went by
  bench.log.Clear();

  bench.sdk->SetStatusEventCallBack(&CallbackLog::OnStatus, &bench.log);
  ASSERT_TRUE(bench.log.WaitForStatus(h, DRAVIK_EVENT_ONLINE_MAP));
  std::vector<Callback> calls = bench.log.All();
  // Exactly three calls: the replay gives the state once and no history of changes.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].value, DRAVIK_EVENT_LOGIN_OK);
  EXPECT_EQ(calls[1].value, DRAVIK_EVENT_CHANNEL_COUNT);
  EXPECT_EQ(calls[1].text, "4");
  EXPECT_EQ(calls[2].value, DRAVIK_EVENT_ONLINE_MAP);
  // The channel number counts from 0, so taking channel 2 offline clears the third digit.
  EXPECT_EQ(calls[2].text, "1101") << "the map as it stands now, not as it was at login";
}

TEST(DravikLogin, CloudIdsAreFoundThroughTheDirectory) {
  std::string dir = kavo::test::MakeTempDir("p2p");
  NvrSimOptions options = SimOptions();
  options.cloudId = "CLOUD4711";
  options.p2pDirectory = dir + "directory";
  // The lookup has to get past an outdated entry with port 1, an entry without a port and an
  // overlong line. The first shows that an earlier entry for the same id must not win.
  kavo::test::WriteFile(options.p2pDirectory,
                        "# an older place of the recorder\nCLOUD4711 127.0.0.1 1\n"
                        "CLOUDX 127.0.0.1\n" +
                            std::string(5000, 'x') + "\n");
  Bench bench(options);
  // The variable is read at each login, not when the SDK is created: setting it after the bench
  // still works, and removing it makes the last login fail.
  setenv("DRAVIK_P2P_DIRECTORY", options.p2pDirectory.c_str(), 1);
  EXPECT_GT(bench.sdk->Login("p2p://CLOUD4711", 0, "admin", kPassword), 0);
  EXPECT_LE(bench.sdk->Login("p2p://CLOUD0000", 0, "admin", kPassword), 0) << "unknown id";
  EXPECT_LE(bench.sdk->Login("p2p://", 0, "admin", kPassword), 0) << "no id";
  unsetenv("DRAVIK_P2P_DIRECTORY");
  EXPECT_LE(bench.sdk->Login("p2p://CLOUD4711", 0, "admin", kPassword), 0) << "no directory";
}

TEST(DravikLogin, ALostConnectionIsReportedAndReconnectedOnTheSameHandle) {
  Bench bench;
  bench.sdk->SetAutoReconnect(true);
  int h = bench.Login();
  ASSERT_GT(h, 0);
  // The map is the last event of a login. Clearing the log before it arrives would let it pass for
  // an event of the reconnect.
  ASSERT_TRUE(bench.log.WaitForStatus(h, DRAVIK_EVENT_ONLINE_MAP));
  bench.log.Clear();
  bench.sim->DropConnections();
  ASSERT_TRUE(bench.log.WaitForStatus(h, DRAVIK_EVENT_ONLINE_MAP));
  std::vector<int> types = bench.log.StatusTypes(h);
  // One loss and three login events are the least; failed attempts in between may add more, so
  // only the front and the last three are compared.
  ASSERT_GE(types.size(), 4u);
  EXPECT_EQ(types.front(), DRAVIK_EVENT_LOGIN_FAILED);
  EXPECT_EQ(std::vector<int>(types.end() - 3, types.end()),
            (std::vector<int>{DRAVIK_EVENT_LOGIN_OK, DRAVIK_EVENT_CHANNEL_COUNT, DRAVIK_EVENT_ONLINE_MAP}));
  EXPECT_EQ(bench.sdk->GetConfig(h, 2500), 0);
  EXPECT_TRUE(bench.log.WaitForAnswer(2500));
  // One login by the caller and one by the reconnect.
  EXPECT_EQ(bench.sim->LoginCount(), 2);
}

TEST(DravikLogin, WithoutAutoReconnectALostSessionStaysOffline) {
  Bench bench;
  int h = bench.Login();
  ASSERT_GT(h, 0);
  bench.sim->DropConnections();
  ASSERT_TRUE(bench.log.WaitForStatus(h, DRAVIK_EVENT_LOGIN_FAILED));
  EXPECT_EQ(bench.sdk->GetConfig(h, 2500), DRAVIK_E_OFFLINE);
  // Leaves time for an unwanted reconnect to show up in the login count.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(bench.sim->LoginCount(), 1);
}

TEST(DravikLogin, FailedReconnectsAreEachReported) {
  Bench bench;
  bench.sdk->SetAutoReconnect(true);
  int h = bench.Login();
  ASSERT_GT(h, 0);
  // The recorder stays down for 100 seconds, far longer than the test waits, so no attempt can
  // succeed.
  bench.sim->SetRebootDownMs(100000);
  bench.sim->Reboot();
  EXPECT_TRUE(bench.log.WaitForStatus(h, DRAVIK_EVENT_LOGIN_FAILED, 3)) << "one for the loss, one per attempt";
}

TEST(DravikLogin, PeersThatBreakTheProtocolAreDropped) {
  struct Case {
    const char* name;
    std::function<void(RawPeer::Link&)> after;
  } cases[] = {
      {"bad magic", [](RawPeer::Link& l) { l.Send(std::string("XXXX") + std::string(12, '\0')); }},
      {"frame above the limit",
       [](RawPeer::Link& l) {
         std::string f = dravik::Pack(dravik::KeepAlive{});
         // Only the announced length is changed and no such payload follows, so the SDK must judge
         // the header alone instead of waiting for the data.
         f[12] = 0x7F;  // length
         l.Send(f);
       }},
      {"silence", [](RawPeer::Link&) {}},
  };
  for (const Case& c : cases) {
    RawPeer peer([&](RawPeer::Link& link) {
      // The login is completed properly first, so each case tests a running session and not the
      // greeting.
      link.AcceptLogin("x");
      c.after(link);
    });
    CallbackLog log;  // outlives the SDK, whose thread calls it
    CDravikSdk sdk;
    DravikOptions options = FastOptions();
    options.keepAliveMs = 100;
    // Needed for the silent peer, which sends nothing wrong and is noticed only by this limit; the
    // wait of 5000 ms below leaves ample room.
    options.deadPeerMs = 500;
    sdk.SetOptions(options);
    sdk.SetStatusEventCallBack(&CallbackLog::OnStatus, &log);
    int h = sdk.Login("127.0.0.1", peer.Port(), "admin", "x");
    ASSERT_GT(h, 0) << c.name;
    EXPECT_TRUE(log.WaitForStatus(h, DRAVIK_EVENT_LOGIN_FAILED, 1, 5000)) << c.name;
    EXPECT_EQ(sdk.GetConfig(h, 2500), DRAVIK_E_OFFLINE) << c.name;
  }
}

TEST(DravikLogin, KeepAlivesHoldAQuietSessionOpen) {
  DravikOptions options = FastOptions();
  options.keepAliveMs = 100;
  options.deadPeerMs = 800;
  Bench bench(SimOptions(), options);
  int h = bench.Login();
  ASSERT_GT(h, 0);
  // Two seconds are two and a half times the dead-peer limit of 800 ms, so without keep-alives the
  // session would be lost by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  EXPECT_EQ(bench.log.StatusTypes(h).back(), DRAVIK_EVENT_ONLINE_MAP) << "no loss reported";
  EXPECT_EQ(bench.sdk->GetConfig(h, 2500), 0);
}

TEST(DravikLogin, TheCCallsReachTheImplementationInPlace) {
  Bench bench;
  // The C calls now go to an object the bench owns, so it must be taken out again before the bench
  // is destroyed.
  dravik::SetImplementation(bench.sdk.get());
  EXPECT_EQ(Dravik_Init(), 0);
  int h = Dravik_Login("127.0.0.1", bench.sim->Port(), "admin", kPassword, 0);
  ASSERT_GT(h, 0);
  EXPECT_EQ(Dravik_GetConfig(h, 2500, 0, 0, 0, 0), 0);
  EXPECT_TRUE(bench.log.WaitForAnswer(2500));
  EXPECT_EQ(Dravik_Logout(h), 0);
  // Null brings back the shared instance, which the next check confirms.
  dravik::SetImplementation(nullptr);
  EXPECT_EQ(&dravik::Implementation(), &CDravikSdk::Instance());
}
