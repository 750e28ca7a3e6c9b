// A recorder of the family HaldenConfig configures answers device control
// and the recorder SDK on one port, as Kavo reaches it for both: each client
// names its protocol in the TLS handshake. A device that is no such recorder
// leaves a recorder SDK login refused at once, not hanging.
#include <gtest/gtest.h>

#include <chrono>

#include "sdk/dravik/DravikSdk.h"
#include "sdk/mirtel/MirtelCtrl.h"
#include "tests/devctl/DevctlSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kPassword[] = "Rec-0rder-pw";

TEST(RecorderPort, DeviceControlAndTheRecorderSdkShareTheRecordersPort) {
  const std::string more = std::string("user = admin\npassword = ") + kPassword + "\nchannels = 4\nrecorder = ";
  auto sim = devctl_test::StartDevSim(devctl_test::DevSimConfigText(
      {{"nvr1", "nvr", "127.0.0.1", more + "1"}, {"nvr2", "nvr", "127.0.0.1", more + "0"}}));
  ASSERT_TRUE(sim);
  const int recorder = sim->ControlPort("nvr1"), plain = sim->ControlPort("nvr2");

  devctl_test::RecordingSink sink;
  CMirtelCtrl ctrl(devctl_test::FastOptions());
  ctrl.Advise(&sink);
  const long id = ctrl.AddDevice("127.0.0.1", recorder, "admin", kPassword);
  EXPECT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_LOGIN_OK)) << "device control on the recorder's port";

  CDravikSdk sdk;
  EXPECT_GT(sdk.Login("127.0.0.1", recorder, "admin", kPassword), 0) << "the recorder SDK on the same port";
  EXPECT_LE(sdk.Login("127.0.0.1", recorder, "admin", "wrong"), 0) << "its own password check";

  const auto start = Clock::now();
  EXPECT_LE(sdk.Login("127.0.0.1", plain, "admin", kPassword), 0) << "a recorder that speaks device control only";
  EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count(), 3);
}

}  // namespace
