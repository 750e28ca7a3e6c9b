// kavoctl dev and kavoctl lan against a devsim process: login results,
// connection loss, commands, alarms, the LAN search and a network change.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using kavo::test::ChildProcess;

// Each device has its own loopback address and port 0, so the simulator picks free ports and SetUp
// reads the real numbers from its output. A device without a password line takes the login 480297;
// "own" refuses it. channel_states has one digit per channel, so 11110000 means channels 1 to 4
// are on.
const char* kDevices = R"(
[search]
port = 0
[device nvr1]
kind = nvr
address = 127.0.0.9
port = 0
serial = NVR0009
channels = 8
channel_states = 11110000
[device cam1]
kind = ipc
address = 127.0.0.10
port = 0
serial = CAM0010
[device own]
kind = ipc
address = 127.0.0.11
port = 0
serial = OWN0011
password = Own-Secret-5
)";

// Runs kavoctl with its standard error folded into the output.
std::string Kavoctl(const std::string& args, int* status = nullptr, const std::string& env = "") {
  // The environment text comes first on the shell line, so an assignment such as
  // KAVO_FINDRA_PORT=4000 holds for this one command and leaves the test's own environment alone.
  return kavo::test::RunCommand(env + " " + KAVOCTL_PATH + " " + args + " 2>&1", status);
}

// Every test gets a new simulator with its own ports and journal, so a moved address or a switched
// channel never reaches the next test. One-shot commands go through Dev or Kavoctl; DevWatch keeps
// kavoctl running while the test drives the simulator through sim->Send.
class KavoctlDev : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir = kavo::test::MakeTempDir("kavoctl-dev");
    kavo::test::WriteFile(dir + "devices.ini", kDevices);
    journal = dir + "journal.txt";
    sim = std::make_unique<ChildProcess>(
        std::vector<std::string>{DEVSIM_PATH, "--config", dir + "devices.ini", "--journal", journal});
    // The searched port goes to kavoctl through the environment, since the lan commands take no
    // port argument.
    searchEnv = "KAVO_FINDRA_PORT=" + Number(sim->ReadUntil("devsim: search port"), R"(port (\d+))");
    for (const char* name : {"nvr1", "cam1", "own"})
      ports[name] = Number(sim->ReadUntil(std::string("devsim: device ") + name), R"(:(\d+))");
    ASSERT_NE(sim->ReadUntil("devsim: ready"), "");
    // Number gives an empty string when nothing matches. An empty port would vanish from the shell
    // line in Dev and shift user and password one place to the left.
    ASSERT_NE(ports["own"], "");
  }

  // Returns the first capture group of the leftmost match. With :(\d+) the colon in "devsim:
  // device" is passed over, because a space follows it and not a digit.
  static std::string Number(const std::string& line, const char* pattern) {
    std::smatch m;
    return std::regex_search(line, m, std::regex(pattern)) ? m[1].str() : "";
  }

  // "dev OP ADDR PORT USER PASS".
  std::string Dev(const std::string& op, const std::string& address, const std::string& device,
                  const std::string& password, int* status, const std::string& more = "") {
    // The words reach a shell unquoted, so a caller whose extra argument holds blanks, quotes or
    // angle brackets must quote it itself.
    return Kavoctl("dev " + op + " " + address + " " + ports[device] + " admin " + password + " " + more, status);
  }

  // Starts kavoctl without a shell and returns while it runs. The password is fixed to 480297, so
  // this does not suit the device "own". The extra text becomes one argument even when it contains
  // blanks.
  std::unique_ptr<ChildProcess> DevWatch(const std::string& op, const std::string& address, const std::string& device,
                                         const std::string& more = "") {
    std::vector<std::string> argv{KAVOCTL_PATH, "dev", op, address, ports[device], "admin", "480297"};
    if (!more.empty()) argv.push_back(more);
    return std::make_unique<ChildProcess>(argv);
  }

  std::unique_ptr<ChildProcess> sim;
  std::string journal, searchEnv;
  std::map<std::string, std::string> ports;
};

// Exit code 0 is an accepted login, 1 a refusal by the device and 2 an address that kavoctl itself
// turns down. The recorder also reports its channel count (26) and channel states (27), both as
// set in kDevices.
TEST_F(KavoctlDev, LoginShowsTheDevicesStatuses) {
  struct Case {
    const char* device;
    const char* address;
    const char* password;
    int exitCode;
    const char* output;
  } cases[] = {
      {"nvr1", "127.0.0.9", "480297", 0, "status 4 login ok\nstatus 26 8\nstatus 27 11110000\n"},
      {"cam1", "127.0.0.10", "480297", 0, "status 4 login ok\n"},
      {"cam1", "127.0.0.10", "wrong-Pw3", 1, "status 5 login refused\n"},
      {"own", "127.0.0.11", "Own-Secret-5", 0, "status 4 login ok\n"},
      {"cam1", "192.168.1.20", "480297", 2,
       "kavoctl: 192.168.1.20 lies outside the network scope (KAVO_NET_SCOPE=loopback)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " " + c.password);
    int status = -1;
    EXPECT_EQ(Dev("login", c.address, c.device, c.password, &status), c.output);
    EXPECT_EQ(status, c.exitCode);
  }
  sim->Send("quit");  // flushes the journal
  sim->Wait();
  std::string lines = kavo::test::ReadFile(journal);
  EXPECT_NE(lines.find("cam1 login refused user=admin"), std::string::npos);
  // A refused login is journalled with its user name, but neither the wrong password nor the right
  // one may appear.
  EXPECT_EQ(lines.find("wrong-Pw3"), std::string::npos);
  EXPECT_EQ(lines.find("Own-Secret-5"), std::string::npos);
}

TEST_F(KavoctlDev, StatusShowsTheDeviceGoingAway) {
  auto watch = DevWatch("status", "127.0.0.9", "nvr1");
  ASSERT_NE(watch->ReadUntil("status 4 login ok"), "");
  EXPECT_EQ(watch->ReadUntil("status 27"), "status 27 11110000");
  sim->Send("channel nvr1 8 on");
  // Switching channel 8 on changes the eighth digit: 11110000 becomes 11110001.
  EXPECT_EQ(watch->ReadUntil("status 27"), "status 27 11110001");
  // SIGKILL gives the simulator no chance to end the session in order, so the watcher has to
  // notice the lost connection by itself. The blank after the 3 keeps a status such as 30 from
  // matching.
  sim->Stop(SIGKILL);
  EXPECT_NE(watch->ReadUntil("status 3 "), "");
}

// kavoctl's exit code follows the device's result: 0 for the known code 1012, 1 for the unknown
// 4242. The reply is printed in both cases.
TEST_F(KavoctlDev, CommandsGetTheDevicesReply) {
  int status = -1;
  std::string out = Dev("cmd", "127.0.0.10", "cam1", "480297", &status, "1012");
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("aux result=0 code=1012\n<RESPONSE_PARAM FileSystemVersion="), std::string::npos) << out;
  out = Dev("cmd", "127.0.0.10", "cam1", "480297", &status, "4242 '<Q a=\"1\" />'");
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("aux result=1 code=4242"), std::string::npos) << out;
  sim->Send("quit");
  sim->Wait();
  // The journal shows that the body arrived unchanged, with its quotes and the blank before the
  // slash.
  EXPECT_NE(kavo::test::ReadFile(journal).find("cam1 aux SYSTEM_CONTROL_MESSAGE 4242 flag=0 body=<Q a=\"1\" />"),
            std::string::npos);
}

TEST_F(KavoctlDev, AlarmArrivesAsABlock) {
  auto watch = DevWatch("alarm", "127.0.0.9", "nvr1", "2");
  // The alarms are raised only after kavoctl says it is waiting.
  ASSERT_NE(watch->ReadUntil("waiting for alarms"), "");
  sim->Send("alarm nvr1 io 3 door");
  sim->Send("alarm nvr1 motion");
  // "io 3 door" has to come back as type 16 with channel 3 and the text door; the motion alarm
  // after it is type 14.
  std::string io = watch->ReadUntil("alarm bytes=176");
  EXPECT_NE(io.find("type=16 state=1 channel_flag=1 channel=3 time="), std::string::npos) << io;
  EXPECT_NE(io.find("text=door"), std::string::npos) << io;
  EXPECT_NE(watch->ReadUntil("alarm bytes=176").find("type=14"), std::string::npos);
  EXPECT_EQ(watch->Wait(), 0);  // ends after the count asked for
}

TEST_F(KavoctlDev, LanSearchListsTheBlocksWithoutPasswords) {
  int status = -1;
  std::string out = Kavoctl("lan search 2", &status, searchEnv);
  EXPECT_EQ(status, 0);
  // The parts end in a newline so that a longer value cannot match by its beginning. The login
  // line only tells whether the factory login still works, which is why "own" shows no user name.
  for (const char* part :
       {"  serial: NVR0009\n  model: NVR-8\n", "  serial: CAM0010\n  model: Kelvar-H5\n", "  ip: 127.0.0.10\n",
        "  login: admin (factory login)\n", "  login: (own login)\n", "3 devices\n"})
    EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
  EXPECT_NE(out.find("  second_port: " + ports["cam1"] + "\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("480297"), std::string::npos);
  EXPECT_EQ(out.find("Own-Secret-5"), std::string::npos);
}

TEST_F(KavoctlDev, NetworkChangeMovesTheDevice) {
  int status = -1;
  EXPECT_EQ(Kavoctl("lan setnet CAM0010 127.0.0.87 255.255.255.0 127.0.0.1", &status, searchEnv),
            "CAM0010 now at 127.0.0.87\n");
  EXPECT_EQ(status, 0);
  EXPECT_NE(Kavoctl("lan search 2", &status, searchEnv).find("  ip: 127.0.0.87\n"), std::string::npos);
  EXPECT_EQ(Dev("login", "127.0.0.87", "cam1", "480297", &status), "status 4 login ok\n");

  // A device with its own password needs its login for the change.
  EXPECT_EQ(Kavoctl("lan setnet OWN0011 127.0.0.88 255.0.0.0 127.0.0.1", &status, searchEnv),
            "kavoctl: the device refused the login (-3)\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(Kavoctl("lan setnet OWN0011 127.0.0.88 255.0.0.0 127.0.0.1 admin Own-Secret-5", &status, searchEnv),
            "OWN0011 now at 127.0.0.88\n");
  // Nothing moves a device out of the scope, and an unknown serial is said so.
  Kavoctl("lan setnet CAM0010 10.1.2.3 255.0.0.0 10.1.2.1", &status, searchEnv);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(Kavoctl("lan setnet NOPE 127.0.0.89 255.0.0.0 127.0.0.1", &status, searchEnv),
            "kavoctl: no device with serial NOPE answered\n");
}

}  // namespace
