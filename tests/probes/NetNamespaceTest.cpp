// kavoctl's probes and discoveries against real hosts: two network namespaces made by the
// test, joined by a veth pair. The prober sits at 10.77.0.1; its peer
// answers at 10.77.0.2 and 10.77.0.253; nothing is at any other address.
// No packet can leave the namespaces: they have no other link and no route.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/NamespacePair.h"
#include "tests/support/TestSupport.h"

namespace {

using kavo::test::RunCommand;

class NetNamespacePair : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "creating network namespaces needs root (CI runs this as root)";
    if (RunCommand("command -v ip >/dev/null 2>&1 && echo yes") != "yes\n")
      GTEST_SKIP() << "the ip tool (iproute2) is missing";
    std::string why;
    if (!pair_.Make({"10.77.0.1/24"}, {"10.77.0.2/24", "10.77.0.253/24"}, &why))
      GTEST_SKIP() << "cannot create the test's network namespaces: " << why;
    prober_ = pair_.First();
    peer_ = pair_.Second();
  }

  // kavoctl inside the prober's namespace, on the whole (namespace) LAN;
  // `as` runs it through another command first (setpriv).
  std::string Kavoctl(const std::string& args, int* status, const std::string& scope = "", const std::string& as = "") {
    std::string env = scope.empty() ? "env -u KAVO_NET_SCOPE" : "env KAVO_NET_SCOPE=" + scope;
    return RunCommand("ip netns exec " + prober_ + " " + as + env + " " + KAVOCTL_PATH + " " + args, status);
  }

  kavo::test::NamespacePair pair_;
  std::string prober_, peer_;
};

TEST_F(NetNamespacePair, ThePeerAnswers) {
  int status = -1;
  EXPECT_EQ(Kavoctl("probe ping 10.77.0.2", &status), "0\n");
  EXPECT_EQ(status, 0);
}

TEST_F(NetNamespacePair, AnUnusedAddressFailsAfterThreeTries) {
  int status = -1;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Kavoctl("probe ping 10.77.0.3", &status), "1\n");
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(status, 1);
  // Three waits of 100 ms, whatever else the run costs.
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 300);
}

TEST_F(NetNamespacePair, TheFreeAddressScanSkipsOccupiedAddresses) {
  int status = -1;
  EXPECT_EQ(Kavoctl("probe local-ips", &status), "10.77.0.1\n");
  // .254 is free, .253 answers, .252 is free.
  EXPECT_EQ(Kavoctl("probe free-ips 2", &status), "10.77.0.254\n10.77.0.252\n");
  EXPECT_EQ(status, 0);
}

TEST_F(NetNamespacePair, TheSubnetTestUsesTheNamespacesAddress) {
  int status = -1;
  EXPECT_EQ(Kavoctl("probe in-subnet 10.77.0.99", &status), "TRUE\n");
  EXPECT_EQ(Kavoctl("probe in-subnet 10.78.0.99", &status), "FALSE\n");
  EXPECT_EQ(status, 1);
}

TEST_F(NetNamespacePair, LoopbackScopeRefusesThePeer) {
  int status = -1;
  EXPECT_EQ(Kavoctl("probe ping 10.77.0.2 2>/dev/null", &status, "loopback"), "-1\n");
  EXPECT_EQ(status, 3);
  EXPECT_EQ(Kavoctl("probe local-ips", &status, "loopback"), "127.0.0.1\n");
}

TEST_F(NetNamespacePair, WithoutPrivilegeTheProbeUsesAPingSocket) {
  // Ping sockets are allowed per namespace; the machine's own setting stays.
  int status = -1;
  RunCommand("ip netns exec " + prober_ + " sysctl -qw net.ipv4.ping_group_range='0 2147483647'", &status);
  ASSERT_EQ(status, 0);
  const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  if (RunCommand(nobody + "test -x " + KAVOCTL_PATH + " 2>/dev/null && echo yes") != "yes\n") {
    GTEST_SKIP()
        << "an unprivileged user cannot run kavoctl here (setpriv missing or the build folder closed to others)";
  }
  EXPECT_EQ(Kavoctl("probe ping 10.77.0.2", &status, "", nobody), "0\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Kavoctl("probe ping 10.77.0.3", &status, "", nobody), "1\n");
  EXPECT_EQ(status, 1);
}

// The discoveries find the devices of a segment that has no gateway (no
// default route: the broadcast and the discovery group are unreachable as
// such), going out of the segment's interface: the maker's LAN search and
// WS-Discovery, each against its simulated device in the peer's namespace.
TEST_F(NetNamespacePair, TheDiscoveriesFindTheDevicesOfASegmentWithoutAGateway) {
  const std::string ini = kavo::test::MakeTempDir("segment-devices") + "devices.ini";
  kavo::test::WriteFile(ini,
                        "[search]\nport = 9610\n[device cam]\nkind = ipc\naddress = 10.77.0.2\nport = 8091\n"
                        "serial = SEG00002\n");
  struct Case {
    std::vector<std::string> device;
    std::string ready, search, found;
  } cases[] = {
      {{DEVSIM_PATH, "--config", ini}, "devsim: ready", "lan search 2", "SEG00002"},
      {{ONVIFSIM_PATH, "--port", "8080", "--user", "admin", "--password", "pw", "--host", "10.77.0.2", "--wsd-port",
        "3702", "--multicast"},
       "onvifsim: http://10.77.0.2:8080/",
       "onvif discover 2",
       "http://10.77.0.2:8080/onvif/device_service"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    std::vector<std::string> argv = {"ip", "netns", "exec", peer_};
    argv.insert(argv.end(), c.device.begin(), c.device.end());
    kavo::test::ChildProcess device(argv);
    ASSERT_NE(device.ReadUntil(c.ready), "") << device.Output();
    int status = -1;
    const std::string found = Kavoctl(c.search + " 2>&1", &status);
    EXPECT_NE(found.find(c.found), std::string::npos) << found;
    device.Stop(SIGTERM);
  }
}

}  // namespace
