// kavoctl onvif against an onvifsim process: discovery, the information
// blocks field by field, network change, PTZ, presets and alarms.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/onvif/LoopbackTestUtil.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using kavo::test::ChildProcess;

// Onvif puts this on a shell line without quotes, so it must stay free of blanks and shell
// characters.
const char* kPassword = "Cam-Secret-8";

// Every test has its own onvifsim process, reached through url for the device service and base for
// the addresses of other services on the same host and port.
class KavoctlOnvif : public ::testing::Test {
 protected:
  void SetUp() override {
    // The discovery port is chosen here and not by the simulator, because both the simulator and
    // "onvif discover" must be given the same number. It is a UDP port, hence SOCK_DGRAM.
    wsdPort = std::to_string(onviftest::FreePort(SOCK_DGRAM));
    sim = std::make_unique<ChildProcess>(std::vector<std::string>{ONVIFSIM_PATH, "--port", "0", "--host", "127.0.0.1",
                                                                  "--wsd-port", wsdPort, "--user", "admin",
                                                                  "--password", kPassword});
    std::string line = sim->ReadUntil("onvifsim: ");
    // Without this check an empty line would make the substr below throw, since find would return
    // npos.
    ASSERT_NE(line, "");
    url = line.substr(line.find("http://"));
    base = url.substr(0, url.find("/onvif/"));
  }

  // "onvif OP URL admin PASSWORD MORE", standard error folded in.
  std::string Onvif(const std::string& op, int* status, const std::string& more = "",
                    const std::string& password = kPassword) {
    // The shell splits the extra text into words, so one string such as "right-up 0.5" gives two
    // arguments.
    return kavo::test::RunCommand(std::string(KAVOCTL_PATH) + " onvif " + op + " " + url + " admin " + password + " " +
                                      more + " 2>&1",
                                  status);
  }

  // True when the output has a dump row "@OFFSET NAME VALUE".
  static bool HasRow(const std::string& out, const std::string& offset, const std::string& name,
                     const std::string& value) {
    // Rebuilds the row with the dump's column widths, 5 for the offset and 20 for the name, so a
    // change of layout in kavoctl must be made here too. The closing newline makes the whole value
    // count: "1" does not match a row with 1920.
    char row[512];
    std::snprintf(row, sizeof row, "@%-5s %-20s %s\n", offset.c_str(), name.c_str(), value.c_str());
    return out.find(row) != std::string::npos;
  }

  // Whether the simulator has an event pull waiting within the deadline.
  bool WaitForPendingPull(int timeoutMs = 60000) {
    // The deadline is checked between rounds only, so a slow answer from the simulator can stretch
    // the wait beyond it. An empty answer ends the wait at once as a failure.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      sim->Send("pulls");
      const std::string line = sim->ReadUntil("pulls ");
      if (line.empty()) return false;
      // The number starts after the first blank: in "pulls 1" that is index 5, so atoi reads from
      // index 6.
      if (std::atoi(line.c_str() + line.find(' ') + 1) > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::string wsdPort, url, base;
  std::unique_ptr<ChildProcess> sim;
};

TEST_F(KavoctlOnvif, DiscoverFindsTheCamera) {
  int status = -1;
  // Standard error is not folded in here, as the output is compared as a whole. The private port
  // keeps other cameras out of the count.
  std::string out = kavo::test::RunCommand(std::string(KAVOCTL_PATH) + " onvif discover 2 " + wsdPort, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, url + "\n1 devices\n");
}

// The offsets are a fixed layout, so a moved field fails here. Profile entries are 332 bytes apart
// (uri at 1624 and 1956), which puts the second token, at 2224, 268 bytes after its uri.
TEST_F(KavoctlOnvif, InfoDumpFillsTheFixedOffsets) {
  int status = -1;
  std::string out = Onvif("info", &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_TRUE(HasRow(out, "0", "profile_token", "Profile_1")) << out;
  EXPECT_TRUE(HasRow(out, "520", "event_url", base + "/onvif/event_service")) << out;
  EXPECT_TRUE(HasRow(out, "780", "events", "1"));
  EXPECT_TRUE(HasRow(out, "1044", "device_url", url));
  EXPECT_TRUE(HasRow(out, "1556", "profile_count", "2"));
  EXPECT_TRUE(HasRow(out, "1624", "profile[0].uri", "rtsp://127.0.0.1:8554/stream1"));
  EXPECT_TRUE(HasRow(out, "1884", "profile[0].width", "1920"));
  EXPECT_TRUE(HasRow(out, "1888", "profile[0].height", "1080"));
  EXPECT_TRUE(HasRow(out, "1956", "profile[1].uri", "rtsp://127.0.0.1:8554/stream2"));
  EXPECT_TRUE(HasRow(out, "3016", "model", "onvifsim"));
  EXPECT_EQ(out.find(kPassword), std::string::npos);

  std::string caps = Onvif("caps", &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(HasRow(caps, "520", "event_url", base + "/onvif/event_service")) << caps;
  // "caps" and "profiles" each print their own part of the block, so the other part's names must
  // be absent.
  EXPECT_EQ(caps.find("profile_count"), std::string::npos);
  std::string profiles = Onvif("profiles", &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(HasRow(profiles, "2224", "profile[1].token", "Profile_2")) << profiles;
  EXPECT_EQ(profiles.find("event_url"), std::string::npos);
}

// A refusal by the device gives exit code 1 and its reason; an address outside the scope gives 2.
TEST_F(KavoctlOnvif, ErrorsAreNamed) {
  int status = -1;
  EXPECT_EQ(Onvif("info", &status, "", "wrong-Pw"),
            "kavoctl: GetDevInfo failed: the device refused the credentials (-99)\n");
  EXPECT_EQ(status, 1);
  std::string out = kavo::test::RunCommand(std::string(KAVOCTL_PATH) +
                                               " onvif info http://192.168.7.7/onvif/device_service admin x 2>&1",
                                           &status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(out.find("outside the network scope"), std::string::npos) << out;
}

TEST_F(KavoctlOnvif, SetNetChecksTheMask) {
  int status = -1;
  std::string out = Onvif("setnet", &status, "127.0.0.1 255.0.255.0 127.0.0.1 127.0.0.1");
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("mask"), std::string::npos) << out;
  EXPECT_EQ(Onvif("setnet", &status, "127.0.0.1 255.255.255.0 127.0.0.1 127.0.0.1"),
            "network settings sent: 127.0.0.1\n");
  EXPECT_EQ(status, 0);
  Onvif("setnet", &status, "172.16.0.5 255.255.0.0 172.16.0.1 172.16.0.1");
  EXPECT_EQ(status, 2);  // it would leave the scope
}

// The steps depend on each other: preset 7 is added, listed, used and removed, and the last goto
// must fail with 1 because it is gone. An unknown direction gives 2 instead.
TEST_F(KavoctlOnvif, PtzAndPresets) {
  int status = -1;
  EXPECT_EQ(Onvif("ptz", &status, "right-up 0.5"), "ptz right-up done\n");
  EXPECT_EQ(Onvif("ptz", &status, "tele"), "ptz tele done\n");
  EXPECT_EQ(Onvif("ptz", &status, "stop"), "ptz stop done\n");
  Onvif("ptz", &status, "sideways");
  EXPECT_EQ(status, 2);
  EXPECT_EQ(Onvif("presets", &status, "add 7"), "preset add 7 done\n");
  EXPECT_EQ(Onvif("presets", &status), "7\n1 presets\n");
  EXPECT_EQ(Onvif("presets", &status, "goto 7"), "preset goto 7 done\n");
  EXPECT_EQ(Onvif("presets", &status, "remove 7"), "preset remove 7 done\n");
  EXPECT_EQ(Onvif("presets", &status), "0 presets\n");
  Onvif("presets", &status, "goto 7");
  EXPECT_EQ(status, 1);
}

TEST_F(KavoctlOnvif, SubscribeReportsMotionAndInputAlarms) {
  // The closing 2 is the number of alarms after which kavoctl ends by itself, so the test must
  // raise exactly two before it waits for the exit.
  ChildProcess watch({KAVOCTL_PATH, "onvif", "subscribe", url, "admin", kPassword, "2"});
  ASSERT_NE(watch.ReadUntil("subscribed " + base + "/onvif/event_service"), "");
  // The pull point is made on the library's own thread, and an alarm raised
  // before it exists is only its starting state: wait until a pull waits.
  ASSERT_TRUE(WaitForPendingPull()) << sim->Output();
  sim->Send("motion 1");
  const std::string motion = watch.ReadUntil("alarm type=");
  EXPECT_NE(motion.find("alarm type=14 "), std::string::npos) << motion;
  EXPECT_NE(motion.find(" addr=127.0.0.1 "), std::string::npos) << motion;
  // Sent only after the motion alarm has been read, so the next alarm line can be matched to the
  // input.
  sim->Send("input 1");
  const std::string input = watch.ReadUntil("alarm type=");
  EXPECT_NE(input.find("alarm type=16 "), std::string::npos) << input;
  EXPECT_EQ(watch.Wait(), 0);
}

}  // namespace
