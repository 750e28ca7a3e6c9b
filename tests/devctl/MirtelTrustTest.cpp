// What the device-control component believes of a device, and what a device
// can make it hold: lying statuses, impostors at the address, a flapping
// channel count, a device that floods or never reads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "sdk/mirtel/MirtelCtrl.h"
#include "sdk/mirtel/MirtelProtocol.h"
#include "sys/AppPaths.h"
#include "tests/devctl/DevctlSupport.h"
#include "tests/devctl/ScriptedDevice.h"
#include "tests/support/TestSupport.h"

using namespace mirtel;
using devctl_test::PeerLink;
using devctl_test::ScriptedDevice;

namespace {

struct MirtelTrust : ::testing::Test {
  devctl_test::RecordingSink sink;
  std::unique_ptr<CMirtelCtrl> ctrl;
  void SetUp() override { Restart(devctl_test::FastOptions()); }
  void Restart(const MirtelOptions& options) {
    ctrl = std::make_unique<CMirtelCtrl>(options);
    ctrl->Advise(&sink);
  }
  long Add(const ScriptedDevice& peer, const char* password = "pw") {
    return ctrl->AddDevice("127.0.0.1", peer.Port(), "admin", password);
  }
};

TEST_F(MirtelTrust, StatusesOnlyTheClientMakesAreDroppedWhenADeviceSendsThem) {
  auto sim = devctl_test::StartDevSim(devctl_test::DevSimConfigText({{"cam1", "ipc", "127.0.0.31", ""}}));
  ASSERT_TRUE(sim);
  long id = ctrl->AddDevice("127.0.0.31", sim->ControlPort("cam1"), "admin", "480297");
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_LOGIN_OK));
  const std::vector<long> forgedTypes = {MIRTEL_STATUS_CONNECT_FAILED,
                                         MIRTEL_STATUS_CONNECTION_LOST,
                                         MIRTEL_STATUS_LOGIN_OK,
                                         MIRTEL_STATUS_LOGIN_ERROR,
                                         MIRTEL_STATUS_UPLOAD_FAILED,
                                         MIRTEL_STATUS_DOWNLOAD_DONE,
                                         MIRTEL_STATUS_DOWNLOAD_FAILED,
                                         MIRTEL_STATUS_DOWNLOAD_PROGRESS,
                                         0,
                                         -7,
                                         1000};
  for (long forged : forgedTypes) ASSERT_TRUE(sim->SendStatus("cam1", static_cast<int>(forged), "forged"));
  ASSERT_TRUE(sim->SendStatus("cam1", MIRTEL_STATUS_CHANNEL_STATES, "1"));  // a true one, after them all
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_CHANNEL_STATES));
  EXPECT_EQ(sink.Statuses(id), (std::vector<long>{MIRTEL_STATUS_LOGIN_OK, MIRTEL_STATUS_CHANNEL_STATES}));
  EXPECT_TRUE(ctrl->QueryReplayReady(id));
}

// Peers at the device's address that take any login: they cannot prove the
// password, so the client refuses them and never reports them logged in.
TEST_F(MirtelTrust, ADeviceThatCannotProveThePasswordIsRefused) {
  auto sim = devctl_test::StartDevSim(
      devctl_test::DevSimConfigText({{"fake", "ipc", "127.0.0.32", "impostor = 1\npassword = unknown"}}));
  ASSERT_TRUE(sim);
  ScriptedDevice wrongProof([](PeerLink& link, int) {
    if (link.Accept("not-the-password")) link.Drain();
  });
  ScriptedDevice noProof([](PeerLink& link, int) {
    if (!link.Send(Pack(Hello{"nonce"}))) return;
    Frame login;
    if (!link.Receive(login)) return;
    link.Send(Pack(LoginResult{kLoginOk, "X", 0, 0, ""}, login.seq));
    link.Drain();
  });
  struct Case {
    const char* name;
    std::string address;
    int port;
  } cases[] = {{"devsim impostor", "127.0.0.32", sim->ControlPort("fake")},
               {"proof made with another password", "127.0.0.1", wrongProof.Port()},
               {"no proof", "127.0.0.1", noProof.Port()}};
  for (const Case& c : cases) {
    long id = ctrl->AddDevice(c.address.c_str(), c.port, "admin", "pw");
    EXPECT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_LOGIN_ERROR)) << c.name;
    EXPECT_EQ(sink.Statuses(id), std::vector<long>{MIRTEL_STATUS_LOGIN_ERROR}) << c.name;
    EXPECT_EQ(ctrl->SendSystemMsg(id, "SYSTEM_CONTROL_MESSAGE", 1012, 0, ""), MIRTEL_E_OFFLINE) << c.name;
    // Met first, it is pinned nowhere: the real device is not locked out.
    const std::string pins = kavo::test::ReadFile(kavo::DataPath("Config/DevicePins.txt"));
    EXPECT_EQ(pins.find("mirtel:" + c.address + ":" + std::to_string(c.port) + " "), std::string::npos) << c.name;
  }
  EXPECT_EQ(sim->Journal().Count("fake login ok"), 1u) << "the impostor took the login, the client did not";
}

TEST_F(MirtelTrust, TheDevicesCertificateIsPinnedInAPrivateFile) {
  ScriptedDevice peer([](PeerLink& link, int) {
    if (link.Accept()) link.Drain();
  });
  long id = Add(peer);
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_LOGIN_OK));
  std::string path = kavo::DataPath("Config/DevicePins.txt");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string pins = kavo::test::ReadFile(path);
  EXPECT_NE(pins.find("mirtel:127.0.0.1:" + std::to_string(peer.Port()) + " "), std::string::npos) << pins;
}

// Each count the device passes rebuilds the recorder's channel records, so a
// flapping count passes once a window, and the last one at the window's end.
TEST_F(MirtelTrust, AFlappingChannelCountPassesOnceAWindow) {
  MirtelOptions options = devctl_test::FastOptions();
  options.channelCountMinIntervalMs = 1500;
  Restart(options);
  ScriptedDevice peer([](PeerLink& link, int) {
    if (!link.Accept()) return;
    std::string flap;
    for (int i = 0; i < 200; ++i) flap += Pack(Status{26, i % 2 ? "8" : "4"});
    link.Send(flap + Pack(Status{26, "16"}));
    link.Drain();
  });
  long id = Add(peer);
  ASSERT_TRUE(sink.WaitFor(
      [&](const std::vector<devctl_test::SinkEvent>& events) {
        return std::count_if(events.begin(), events.end(), [&](auto& e) { return e.id == id && e.text == "16"; }) > 0;
      },
      8000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::vector<std::string> counts;
  for (const auto& ev : sink.Of("status", id))
    if (ev.a == MIRTEL_STATUS_CHANNEL_COUNT) counts.push_back(ev.text);
  EXPECT_EQ(counts, (std::vector<std::string>{"4", "16"}));
}

// A device that sends PINGs without pause and reads nothing: one answer
// waits at a time, so the client's memory stays as it was.
TEST_F(MirtelTrust, APingFloodFromADeviceThatNeverReadsKeepsMemorySmall) {
  std::atomic<long long> sent{0};
  ScriptedDevice peer([&](PeerLink& link, int n) {
    if (n > 0 || !link.Accept()) return;
    std::string pings;
    for (int i = 0; i < 4096; ++i) pings += Pack(Ping{}, static_cast<uint32_t>(i));
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (std::chrono::steady_clock::now() < end && link.Send(pings)) sent += static_cast<long long>(pings.size());
  });
  kavo::test::PeakRss peak;
  long long before = peak.Bytes();
  long id = Add(peer);
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_LOGIN_OK));
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_CONNECTION_LOST, 1, 20000));
  EXPECT_GT(sent.load(), 50LL * 1024 * 1024) << "the flood was real";
  EXPECT_LT(peak.Bytes() - before, 100LL * 1024 * 1024) << "peak " << peak.Bytes() << ", before " << before;
  EXPECT_LT(peak.Bytes(), 200LL * 1024 * 1024);
}

// Commands to a device that stopped reading fill its send buffer up to the
// cap; then they are refused and the device is given up.
TEST_F(MirtelTrust, ADeviceThatDoesNotReadIsDropped) {
  std::promise<void> dropped;
  ScriptedDevice peer([&](PeerLink& link, int n) {
    if (n > 0 || !link.Accept()) return;
    dropped.get_future().wait_for(std::chrono::seconds(20));  // reads nothing
  });
  long id = Add(peer);
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_LOGIN_OK));
  const std::string body(200 * 1024, 'x');
  long result = MIRTEL_OK;
  int accepted = 0;
  for (int i = 0; i < 500 && result == MIRTEL_OK; ++i) {
    result = ctrl->SendSystemMsg(id, "SYSTEM_CONFIG_SET_MESSAGE", 1, 0, body.c_str());
    accepted += result == MIRTEL_OK;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(result, MIRTEL_E_BUSY);
  EXPECT_LT(accepted, 200);
  EXPECT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_CONNECTION_LOST));
  ctrl->DeleteDevice(id);
  dropped.set_value();
}

}  // namespace
