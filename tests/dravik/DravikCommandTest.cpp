// The nvrsim and kavoctl programs end to end: a recorder process on a free
// loopback port, and a kavoctl session that reads and sets a page, moves the
// configuration file both ways, upgrades the firmware and sees the reboot.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"
#include "tools/nvrsim/Firmware.h"

using kavo::test::ChildProcess;

namespace {

int PortOf(const std::string& line) {
  size_t colon = line.rfind(':');
  return colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
}

// The first `n` status lines in the order they were printed. They come on
// the SDK's thread while kavoctl's own thread prints its lines, so other
// lines may fall between them.
std::vector<std::string> FirstStatusLines(const std::string& out, size_t n) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; lines.size() < n && std::getline(in, line);)
    if (line.rfind("status ", 0) == 0) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(DravikCommand, AWholeMaintenanceSessionAgainstTheRecorderProgram) {
  ChildProcess sim({NVRSIM_PATH, "--port", "0", "--channels", "4", "--user", "admin:Pa55-word", "--reboot-down-ms",
                    "500", "--transfer-delay-ms", "30"});
  int port = PortOf(sim.ReadUntil("listening on"));
  ASSERT_GT(port, 0) << sim.Output();
  std::string dir = kavo::test::MakeTempDir("ctl");
  std::string body;
  uint32_t x = 1;
  for (int i = 0; i < 400 * 1024; ++i) body.push_back(static_cast<char>((x = x * 1664525u + 1013904223u) >> 24));
  kavo::test::WriteFile(dir + "fw.gz", MakeFirmware("V4.2.7", body));
  std::string general =
      "<GeneralConfig\\r\\nLanguage=\"1\"\\r\\nTransparency=\"2\"\\r\\nDevID=\"5\"\\r\\nResolution=\"1024*768\"\\r\\n"
      "GuideEnable=\"0\"\\n/>";
  int status = -1;
  std::string out = kavo::test::RunCommand(std::string("echo Pa55-word | ") + KAVOCTL_PATH + " dravik 127.0.0.1 " +
                                               std::to_string(port) + " admin - get:2500 'set:2520:" + general +
                                               "' get:2510 export:" + dir + "Trevo.cfg import:" + dir +
                                               "Trevo.cfg export:" + dir + "again.cfg upgrade:" + dir +
                                               "fw.gz sysctl:3000:RESPONSE_PARAM 2>&1",
                                           &status);
  EXPECT_EQ(status, 0) << out;
  // Events come on the SDK's thread, so they may come before, after or around the login line.
  EXPECT_EQ(FirstStatusLines(out, 3), (std::vector<std::string>{"status 4", "status 50 4", "status 51 1111"})) << out;
  EXPECT_NE(out.find("answer 2500 ok\n<GeneralConfig\r\nLanguage=\"0\""), std::string::npos) << out;
  EXPECT_NE(out.find("answer 2520 ok"), std::string::npos);
  EXPECT_NE(out.find("Password=\"***\""), std::string::npos) << "account passwords are masked";
  EXPECT_EQ(out.find("Pa55-word"), std::string::npos);
  EXPECT_EQ(kavo::test::ReadFile(dir + "Trevo.cfg"), kavo::test::ReadFile(dir + "again.cfg"));
  EXPECT_NE(kavo::test::ReadFile(dir + "Trevo.cfg").find("Language=\"1\""), std::string::npos);
  size_t first = out.find("progress "), full = out.find("progress 100");
  EXPECT_NE(first, std::string::npos);
  EXPECT_LT(first, full) << "progress below 100 was seen first";
  EXPECT_NE(out.find("logged in again"), std::string::npos);
  EXPECT_NE(out.find("SoftwareVersion=\"V4.2.7\""), std::string::npos);
  sim.Send("quit");
  EXPECT_EQ(sim.Wait(), 0);
}

TEST(DravikCommand, AWrongPasswordFailsTheLogin) {
  ChildProcess sim({NVRSIM_PATH, "--port", "0", "--channels", "2", "--user", "admin:right"});
  int port = PortOf(sim.ReadUntil("listening on"));
  ASSERT_GT(port, 0);
  int status = -1;
  std::string out = kavo::test::RunCommand(std::string(KAVOCTL_PATH) + " dravik 127.0.0.1 " + std::to_string(port) +
                                               " admin wrong get:2500 2>&1",
                                           &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("login failed"), std::string::npos) << out;
  sim.Send("quit");
}

// kavoctl pins the recorder at its first login; a host that later answers at
// that address with another key, or that cannot prove the password, gets no
// login and no setting.
TEST(DravikCommand, AnImpostorAtTheRecordersAddressGetsNothing) {
  std::string keys = kavo::test::MakeTempDir("ctl-keys");
  ChildProcess real({NVRSIM_PATH, "--port", "0", "--channels", "2", "--user", "admin:right", "--keys", keys + "real"});
  std::string port = std::to_string(PortOf(real.ReadUntil("listening on")));
  ASSERT_NE(port, "0") << real.Output();
  const std::string kavoctl = std::string(KAVOCTL_PATH) + " dravik 127.0.0.1 " + port + " admin right ";
  int status = -1;
  std::string out = kavo::test::RunCommand(kavoctl + "get:2500 2>&1", &status);
  ASSERT_EQ(status, 0) << out;
  real.Send("quit");
  ASSERT_EQ(real.Wait(), 0);

  struct Case {
    std::vector<std::string> args;
  } cases[] = {{{"--keys", keys + "other"}}, {{"--keys", keys + "real", "--impostor"}}};
  for (const Case& c : cases) {
    std::vector<std::string> argv = {NVRSIM_PATH, "--port", port, "--channels", "2", "--user", "admin:right"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ChildProcess impostor(argv);
    ASSERT_NE(impostor.ReadUntil("listening on").find(port), std::string::npos) << impostor.Output();
    out = kavo::test::RunCommand(kavoctl + "'set:2520:<GeneralConfig\r\nDevID=\"taken\"\n/>' 2>&1", &status);
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find("login failed"), std::string::npos) << out;
    EXPECT_NE(out.find("DevicePins.txt"), std::string::npos) << "says where the pin is kept: " << out;
    EXPECT_EQ(out.find("answer 2520"), std::string::npos) << out;
    impostor.Send("quit");
    EXPECT_EQ(impostor.Wait(), 0);
  }
}
