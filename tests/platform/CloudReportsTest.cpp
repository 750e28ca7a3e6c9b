// Connection reports and device renames: the request texts byte for byte,
// the exchanges against the simulated platform, and the pending-report
// rules (8 s, flush at stop, empty slots) on a clock the test gives.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/ConnectReports.h"
#include "sdk/cloud/CloudAccount.h"
#include "sdk/cloud/CloudRequests.h"
#include "sdk/cloud/CloudSettings.h"
#include "tools/cloudsim/CloudSim.h"

namespace {

// Fixes the exact bytes of the report and rename requests, then sends them to a simulated platform
// and checks its results, and last tests the queue of pending reports. A report waits in
// g_lstRcvStatus until it is due or its device is flushed, then moves with its data flag to
// g_lstConnectStatus, from which SendNextConnectStatus takes it. Both lists and the session cookie
// are globals, so the fixtures clear them between tests. The tabs and spaces at the end of this
// header are part of the expected bytes.
const char kCt[] = "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\t\t\t\t\t   \r\n";

TEST(CloudRequests, ReportAndRenameTextsAreByteExact) {
  const std::string body = BuildPostReportBody("1001", 1, 0);
  EXPECT_EQ(body, "devid=1001&constat=1&p2ptype=0");
  // The length of 30 is the byte count of the body above. Header spacing differs between requests
  // and is compared as it stands: here there is no space after "Content-Length:", while the phone
  // request below has one.
  EXPECT_EQ(BuildPostReportRequest("rep.example", body), std::string("POST /report/postreport.php HTTP/1.1\r\n"
                                                                     "x-requested-with:XMLHttpRequest\r\n"
                                                                     "Accept-Language: zh-cn\r\n"
                                                                     "Referer: http://rep.example/\r\n"
                                                                     "Accept: */*\r\n") +
                                                             kCt +
                                                             "User-Agent: Mozilla/4.0\r\n"
                                                             "Host: rep.example\r\n"
                                                             "Content-Length:30\r\n"
                                                             "\r\n"
                                                             "devid=1001&constat=1&p2ptype=0");
  EXPECT_EQ(BuildPostPhonePvRequest("rep.example"),
            std::string("POST /report/postphonepv.php HTTP/1.1\r\n"
                        "x-requested-with: XMLHttpRequest\r\n"
                        "Accept-Language: zh-cn\r\n"
                        "Referer: http://rep.example/\r\n"
                        "Accept: */*\r\n") +
                kCt + "User-Agent: Mozilla/4.0\r\nHost: rep.example\r\nContent-Length: 6\r\n\r\ntype=3");

  // Space, ampersand and equals sign are escaped as %20, %26 and %3D, so the password "pw=1"
  // arrives as one value.
  const std::string rename = BuildSetDevNameBody("7", "Gate & Yard", "admin", "pw=1");
  EXPECT_EQ(rename, "devid=7&devname=Gate%20%26%20Yard&u=admin&p=pw%3D1")
      << "a name cannot add or override form fields";
  // The flag changes only the path in the request line. The cookie is passed with its own leading
  // space, which supplies the gap after "Cookie:" in the expected text.
  for (bool ajax : {false, true}) {
    EXPECT_EQ(BuildSetDevNameRequest("web.example", " SID=9; path=/", "devid=7", ajax),
              std::string(ajax ? "POST /ajax/setdevname.php HTTP/1.0\r\n"
                               : "POST /client/setdevname.php HTTP/1.0\r\n") +
                  "Accept: */*\r\n"
                  "Accept-Language: zh-cn\r\n"
                  "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
                  "User-Agent: Vendari/v1.1\r\n"
                  "Host: web.example\r\n"
                  "Connection:Keep-Alive\r\n"
                  "Cookie: SID=9; path=/\r\n"
                  "Content-Length:7\r\n"
                  "\r\n"
                  "devid=7");
  }
}

// One simulator plays the login, report and web server, so its request log holds whatever the
// client sends, whichever host setting was used.
class CloudSimExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    CloudSimConfig config;
    CloudSimAccount account;
    account.user = "ops";
    account.digest = "21232F297A57A5A743894A0E4A801FC3";
    account.devicesXml = "<ls><DevID>1001</DevID><devname>Gate</devname><devtype>100</devtype></ls>";
    config.accounts.push_back(account);
    sim = std::make_unique<CCloudSim>(config);
    std::string error;
    ASSERT_TRUE(sim->Start(0, &error)) << error;
    CloudSettings s;
    s.port = sim->Port();
    s.reportHost = "127.0.0.1";
    s.reportPort = sim->Port();
    s.webHost = "127.0.0.1";
    s.webPort = sim->Port();
    s.timeoutMs = 2000;
    SetCloudSettings(s);
    std::strcpy(g_szLoginSvrAddr, "127.0.0.1");
  }
  void TearDown() override {
    SetCloudSettings(CloudSettings{});
    // A cookie left by a login would let a later test rename without a session, so it is emptied
    // here.
    g_szCloudCookie[0] = '\0';
  }
  std::unique_ptr<CCloudSim> sim;
};

TEST_F(CloudSimExchange, ReportIsPostedToTheReportServer) {
  EXPECT_EQ(CloudPostReport("1001", 1, 1), 0);
  auto requests = sim->Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The expected text comes from the builder whose bytes are pinned in the test above, so this
  // checks only that the exchange sends it unchanged and once.
  EXPECT_EQ(requests[0], BuildPostReportRequest("127.0.0.1", "devid=1001&constat=1&p2ptype=1"));
}

// The login is the only step between the refused and the accepted rename, which shows that the
// session is what makes the difference.
TEST_F(CloudSimExchange, RenameNeedsTheAccountSessionAndDecodesToTheSameName) {
  EXPECT_EQ(CloudSetDevName("1001", "Gate&devid=9", "u", "p", 0), 3) << "no session cookie yet: the platform refuses";
  std::vector<char> reply(kCloudReplyMax);
  // The length goes in as the size of the buffer and is passed by pointer, so it has to be set
  // before the call.
  unsigned len = static_cast<unsigned>(reply.size());
  ASSERT_EQ(CloudLogin("127.0.0.1", sim->Port(), "ops", "21232F297A57A5A743894A0E4A801FC3", reply.data(), &len), 0);
  EXPECT_EQ(CloudSetDevName("1001", "Gate&devid=9", "u", "p", 0), 0);
  // The whole text comes back as the name. Had the ampersand gone out unescaped, the platform
  // would have read "Gate" and a second devid field.
  EXPECT_EQ(sim->RenamedTo("1001"), "Gate&devid=9");
  // The last argument of 1 selects the ajax path, as the request count below confirms.
  EXPECT_EQ(CloudSetDevName("4242", "X", "u", "p", 1), 1) << "the platform's own result comes back";
  EXPECT_EQ(sim->CountRequests("/ajax/setdevname.php"), 1);
  // With the server stopped there is no platform result, and -1 keeps that case apart from the
  // results 1 and 3 seen above.
  sim->Stop();
  EXPECT_EQ(CloudSetDevName("1001", "X", "u", "p", 0), -1) << "a failed exchange";
}

// ---- pending reports ------------------------------------------------------

class ConnectReportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lstRcvStatus.clear();
    g_lstConnectStatus.clear();
    // The probe answers from the sessions map: false means the session does not exist, otherwise
    // data receives its flag. It captures the fixture, so TearDown must remove it before the
    // fixture is destroyed.
    SetSessionDataProbe([this](const char* devId, int channel, int slot, int& data) {
      auto it = sessions.find({devId, channel, slot});
      if (it == sessions.end()) return false;
      data = it->second;
      return true;
    });
  }
  void TearDown() override {
    SetSessionDataProbe(nullptr);
    g_lstRcvStatus.clear();
    g_lstConnectStatus.clear();
  }
  // Sends every queued report into `sent`, in order.
  std::vector<std::tuple<std::string, int, int>> SendAll() {
    std::vector<std::tuple<std::string, int, int>> sent;
    // Sending goes on until the call finds nothing queued and returns false. The callback records
    // the report and returns 0, so the loop needs no body.
    while (SendNextConnectStatus([&](const char* id, int constat, int p2p) {
      sent.emplace_back(id, constat, p2p);
      return 0;
    })) {
    }
    return sent;
  }
  std::map<std::tuple<std::string, int, int>, int> sessions;  // (device, channel, slot) -> data flag
};

TEST_F(ConnectReportsTest, DueAtEightSecondsWithTheFlagOfThatMoment) {
  // The flag is read when the report becomes due and not when it is sent. It is 0 at tick 9000, so
  // the later change to 1 does not reach the report. Queued at 1000, the report is due at 1000 +
  // 8000 = 9000.
  sessions[{"A", 0, 1}] = 0;
  QueueRcvStatus("A", 0, 1, 1, 1000);
  QueueDueRcvStatus(8999);
  EXPECT_EQ(g_lstRcvStatus.size(), 1u) << "7999 ms is not yet due";
  QueueDueRcvStatus(9000);
  EXPECT_TRUE(g_lstRcvStatus.empty());
  sessions[{"A", 0, 1}] = 1;  // frames that come later change nothing
  auto sent = SendAll();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], std::make_tuple(std::string("A"), 0, 1));
}

TEST_F(ConnectReportsTest, StopFlushesEveryReportOfTheDeviceInOrder) {
  sessions[{"A", 0, 1}] = 1;
  sessions[{"A", 0, 2}] = 0;
  sessions[{"B", 0, 1}] = 1;
  // The arguments are device, channel, slot, P2P flag and tick. B is queued between the two
  // reports of A to show that a flush picks by device and keeps A's order.
  QueueRcvStatus("A", 0, 1, 0, 100);
  QueueRcvStatus("B", 0, 1, 1, 100);
  QueueRcvStatus("A", 0, 2, 1, 200);
  // A flush ignores the 8 seconds: no due check runs in this test, yet both reports of A move on.
  // A null device is refused with -1 and leaves the queue as it is.
  EXPECT_EQ(FlushRcvStatus("A"), 0);
  EXPECT_EQ(FlushRcvStatus(nullptr), -1);
  auto sent = SendAll();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], std::make_tuple(std::string("A"), 1, 0));
  EXPECT_EQ(sent[1], std::make_tuple(std::string("A"), 0, 1));
  ASSERT_EQ(g_lstRcvStatus.size(), 1u);
  EXPECT_STREQ(g_lstRcvStatus.front().devid, "B");
}

TEST_F(ConnectReportsTest, ADeviceGoneMeanwhileDropsItsReport) {
  // No session is registered for this device, so the probe returns false and the due report is
  // removed without anything being sent.
  QueueRcvStatus("gone", 0, 1, 1, 0);
  QueueDueRcvStatus(0xFFFFFFFFu);  // also across the tick counter's wrap
  EXPECT_TRUE(g_lstRcvStatus.empty());
  EXPECT_TRUE(SendAll().empty());
  EXPECT_EQ(QueueConnectStatus(nullptr), -1);

  sessions[{"W", 0, 1}] = 1;
  // The age is an unsigned 32-bit difference: 0x00001000 - 0xFFFFF000 wraps to 0x2000, which is
  // 8192 and so past the limit of 8000. Comparing the raw ticks would make the report look newer
  // than now.
  QueueRcvStatus("W", 0, 1, 1, 0xFFFFF000u);
  QueueDueRcvStatus(0x00001000u);  // 8192 ms later, past the wrap
  EXPECT_EQ(SendAll().size(), 1u);
}

}  // namespace
