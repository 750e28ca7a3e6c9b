// The devsim program as a separate process: killed and restarted under a
// connected client, driven through its command input, and watched with a
// loopback capture.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "sdk/mirtel/MirtelCtrl.h"
#include "tests/devctl/DevctlSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using kavo::test::ChildProcess;

// devsim with its output on a pipe; its log on standard error stays apart.
std::unique_ptr<ChildProcess> RunDevsim(const std::vector<std::string>& args) {
  std::vector<std::string> argv{DEVSIM_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return std::make_unique<ChildProcess>(argv, std::vector<std::string>{}, /*pipeStderr=*/false);
}

std::string WriteConfig(const std::string& name, int port) {
  std::string path = kavo::test::MakeTempDir("devsim") + name;
  kavo::test::WriteFile(path, "[search]\nport = 0\n[device nvr1]\nkind = nvr\naddress = 127.0.0.9\nport = " +
                                  std::to_string(port) + "\nchannels = 8\nchannel_states = 11110000\n");
  return path;
}

int PortOf(const std::string& line) {
  std::smatch m;
  std::regex_search(line, m, std::regex(R"(:(\d+))"));
  return m.empty() ? 0 : std::stoi(m[1]);
}

TEST(DevsimProcess, KillAndRestartAreSeenByTheClient) {
  std::string journal = kavo::test::HomeDir() + "journal.txt";
  std::string keys = kavo::test::MakeTempDir("devsim-keys");
  auto sim = RunDevsim({"--config", WriteConfig("a.ini", 0), "--journal", journal, "--keys", keys});
  int port = PortOf(sim->ReadUntil("devsim: device nvr1"));
  ASSERT_GT(port, 0);
  ASSERT_NE(sim->ReadUntil("devsim: ready"), "");

  devctl_test::RecordingSink sink;
  CMirtelCtrl ctrl(devctl_test::FastOptions());
  ctrl.Advise(&sink);
  long id = ctrl.AddDevice("127.0.0.9", port, "admin", "480297");
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_CHANNEL_STATES));
  EXPECT_EQ(sink.Of("status", id).at(1).text, "8");
  EXPECT_EQ(sink.Of("status", id).at(2).text, "11110000");

  sim->Send("alarm nvr1 io 3");
  EXPECT_NE(sim->ReadUntil("ok"), "");
  ASSERT_TRUE(sink.WaitForKind("alarm", id));
  EXPECT_EQ(sink.Of("alarm", id).at(0).text.size(), 176u);
  sim->Send("channel nvr1 8 on");
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_CHANNEL_STATES, 2));
  EXPECT_EQ(sink.Of("status", id).back().text, "11110001");
  sim->Send("frobnicate nvr1");
  EXPECT_NE(sim->ReadUntil("error: frobnicate nvr1"), "");

  sim->Stop(SIGKILL);
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_CONNECTION_LOST));
  // The device keeps its key across the restart, so its pin still holds.
  sim = RunDevsim({"--config", WriteConfig("b.ini", port), "--keys", keys});
  ASSERT_NE(sim->ReadUntil("devsim: ready"), "");
  EXPECT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_LOGIN_OK, 2));
  EXPECT_EQ(sim->Stop(SIGTERM), 0);  // a clean end on SIGTERM

  // Another key at the address: not the device that was pinned.
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_CONNECTION_LOST, 2));
  sim = RunDevsim({"--config", WriteConfig("c.ini", port), "--keys", kavo::test::MakeTempDir("devsim-other-keys")});
  ASSERT_NE(sim->ReadUntil("devsim: ready"), "");
  EXPECT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_LOGIN_ERROR));
  EXPECT_EQ(sink.Statuses(id).back(), MIRTEL_STATUS_LOGIN_ERROR);
  EXPECT_EQ(sim->Stop(SIGTERM), 0);

  std::string lines = kavo::test::ReadFile(journal);
  EXPECT_NE(lines.find("nvr1 login ok user=admin"), std::string::npos);
  EXPECT_NE(lines.find("nvr1 alarm type=16 ch=3"), std::string::npos);
}

TEST(DevsimProcess, RejectsABadConfiguration) {
  std::string path = kavo::test::MakeTempDir("devsim-bad") + "bad.ini";
  kavo::test::WriteFile(path, "[device x]\nkind = toaster\naddress = 127.0.0.2\n");
  ChildProcess sim({DEVSIM_PATH, "--config", path});
  EXPECT_NE(sim.ReadUntil("unknown kind toaster"), "");
  kavo::test::WriteFile(path, "[device x]\naddress = 192.168.1\n");
  ChildProcess lan({DEVSIM_PATH, "--config", path});
  EXPECT_NE(lan.ReadUntil("must be an IPv4 address"), "");
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 0xF]};
  return out;
}

// Captures the loopback traffic of a login and a command, up to the close of
// the connection, and looks for the protocol's texts in every TCP payload:
// inside TLS none of them shows. Needs tshark and the right to capture on lo.
TEST(DevsimProcess, CaptureShowsNoPasswordOnTheWire) {
  if (system("command -v tshark >/dev/null 2>&1") != 0) GTEST_SKIP() << "tshark is not installed";
  auto sim = devctl_test::StartDevSim(
      devctl_test::DevSimConfigText({{"cam1", "ipc", "127.0.0.2", "password = Wire-Pw-77"}}));
  ASSERT_TRUE(sim);
  int port = sim->ControlPort("cam1");
  ChildProcess tshark({"tshark", "-l", "-i", "lo", "-f", "tcp port " + std::to_string(port), "-T", "fields", "-e",
                       "tcp.flags.fin", "-e", "tcp.payload"});
  if (tshark.ReadUntil("Capture started").empty()) GTEST_SKIP() << "cannot capture on lo";

  devctl_test::RecordingSink sink;
  CMirtelCtrl ctrl(devctl_test::FastOptions());
  ctrl.Advise(&sink);
  long id = ctrl.AddDevice("127.0.0.2", port, "admin", "Wire-Pw-77");
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_LOGIN_OK));
  ctrl.SendSystemMsg(id, "SYSTEM_CONTROL_MESSAGE", 1012, 0, "");
  ASSERT_TRUE(sink.WaitForKind("aux", id));
  ctrl.DeleteDevice(id);
  // Read the capture up to the client's end of the connection.
  std::string payloads;
  int fins = 0;
  for (std::string line; fins < 1 && tshark.ReadLine(line);) {
    size_t tab = line.find('\t');
    std::string fin = line.substr(0, tab);
    if (fin == "1" || fin == "True") ++fins;
    if (tab == std::string::npos) continue;
    std::string payload = line.substr(tab + 1);
    payload.erase(std::remove(payload.begin(), payload.end(), ':'), payload.end());
    payloads += payload;
  }
  EXPECT_EQ(fins, 1) << "the capture holds the whole session";
  EXPECT_NE(payloads.find("170303"), std::string::npos) << "TLS application data records";
  for (const char* text : {"MRTL", "admin", "Wire-Pw-77", "FileSystemVersion", "SYSTEM_CONTROL_MESSAGE"})
    EXPECT_EQ(payloads.find(Hex(text)), std::string::npos) << text;
  EXPECT_EQ(sim->Journal().Count("cam1 login ok user=admin"), 1u);
}

}  // namespace
