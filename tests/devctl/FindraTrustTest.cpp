// Whom the LAN search believes: a scripted responder on the loopback
// broadcast address answers from chosen 127.0.0.x addresses, so answers and
// results that claim another sender's address, or carry no nonce of ours,
// are shown to be ignored.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "sdk/findra/FactoryLogin.h"
#include "sdk/findra/FindraCtrl.h"
#include "sdk/findra/FindraProtocol.h"
#include "sdk/mirtel/MirtelTls.h"
#include "tests/devctl/FindraBlock.h"
#include "tests/support/TestSupport.h"

using namespace findra;

namespace {

// The next datagram of one type on fd, with its sender; false after 5 s.
bool NextOf(int fd, uint8_t type, mirtel::Frame& frame, sockaddr_in& from) {
  for (int i = 0; i < 100; ++i) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[8192];
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n > 0 && ParseDatagram(buf, static_cast<size_t>(n), frame) && frame.type == type) return true;
  }
  return false;
}

// Sends one datagram from `address` (a socket bound there for it).
void SendFrom(const char* address, const std::string& datagram, const sockaddr_in& to) {
  int port = 0;
  int fd = kavo::test::BindLoopback(SOCK_DGRAM, &port, 0, address);
  ASSERT_GE(fd, 0) << address;
  sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  close(fd);
}

class FindraTrust : public ::testing::Test {
 protected:
  void SetUp() override {
    int port = 0;
    broadcast = kavo::test::BindLoopback(SOCK_DGRAM, &port, 0, "127.255.255.255");
    ASSERT_GE(broadcast, 0);
    FindraOptions options;
    options.port = port;
    options.searchIntervalMs = 100;
    options.replyTimeoutMs = 1500;
    options.tries = 1;
    search = std::make_unique<CFindraCtrl>(options);
  }
  void TearDown() override {
    search.reset();
    close(broadcast);
  }
  Answer AnswerOf(const char* ip, const char* serial) {
    Answer a;
    a.nonce = "device-nonce";
    a.block = devctl_test::MakeBlock("IPC", ip, serial);
    return a;
  }
  // Answers the client's next SEARCH from each (sender, claimed address, serial).
  void AnswerSearch(const std::vector<std::array<const char*, 3>>& answers) {
    mirtel::Frame frame;
    sockaddr_in client{};
    ASSERT_TRUE(NextOf(broadcast, kSearch, frame, client));
    for (auto& [sender, claimed, serial] : answers)
      SendFrom(sender, PackAnswer(AnswerOf(claimed, serial), frame.seq), client);
  }

  int broadcast = -1;
  std::unique_ptr<CFindraCtrl> search;
};

TEST_F(FindraTrust, AnswersCountOnlyFromTheAddressTheyClaim) {
  ASSERT_EQ(search->StartSearch(), FINDRA_OK);
  AnswerSearch({{"127.0.0.9", "127.0.0.2", "SPOOF1"},   // another sender's address
                {"127.0.0.9", "127.0.0.9x", "SPOOF2"},  // not an address at all
                {"127.0.0.2", "127.0.0.2", "REAL"}});
  for (int i = 0; i < 1500 && search->GetDevCount() < 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // time for anything else to land
  ASSERT_EQ(search->GetDevCount(), 1);
  _FINDRA_DEV_INFO block;
  ASSERT_EQ(search->GetDevInfo(0, &block, sizeof block), FINDRA_OK);
  EXPECT_STREQ(block.szSerial, "REAL");
  EXPECT_STREQ(block.szIP, "127.0.0.2");
}

// A network change runs inside a TLS session carried by TUNNEL datagrams.
// The scripted device answers each flight, after forgeries of it: the same
// bytes from another sender, under another session, for another serial,
// and a plain result with the right nonce from the right address. None of
// them counts; the change ends with the device's own result, whose proof
// decides: a peer that cannot prove the password is refused.
TEST_F(FindraTrust, ANetworkChangeBelievesOnlyItsOwnTlsSession) {
  static const mirtel::TlsIdentity identity = mirtel::MakeSelfSignedIdentity("scripted device");
  mirtel::SslCtxPtr serverCtx = mirtel::NewServerContext(identity);
  const FactoryLogin login = GetFactoryLogin();
  ASSERT_EQ(search->StartSearch(), FINDRA_OK);
  AnswerSearch({{"127.0.0.2", "127.0.0.2", "REAL"}});
  for (int i = 0; i < 1500 && search->GetDevCount() < 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(search->GetDevCount(), 1);
  search->StopSearch();

  for (bool knowsPassword : {true, false}) {
    SCOPED_TRACE(knowsPassword ? "the device" : "an impostor");
    const char* at = knowsPassword ? "127.0.0.2" : "127.0.0.7";  // where the first change moved it
    auto responder = std::async(std::launch::async, [&] {
      mirtel::TlsStream tls(serverCtx.get(), true);
      for (int flight = 0; flight < 6; ++flight) {
        mirtel::Frame frame;
        sockaddr_in client{};
        Tunnel in;
        if (!NextOf(broadcast, kTunnel, frame, client) || !UnpackTunnel(frame, in)) return false;
        tls.Feed(in.bytes);
        bool done = false;
        if (tls.Handshake() == mirtel::TlsStream::kOk) {
          char buf[8192];
          size_t got = 0;
          mirtel::Frame inner;
          DeviceRequest request;
          if (tls.Read(buf, sizeof buf, got) == mirtel::TlsStream::kOk && ParseDatagram(buf, got, inner) &&
              UnpackRequest(inner, request)) {
            DeviceResult result{kSetNetResult, "REAL", kDone, "next", request.requestNonce};
            result.deviceProof = mirtel::DeviceProof(request.requestNonce, tls.ChannelBinding(), login.user,
                                                     knowsPassword ? login.password : "guess");
            SendFrom(at, PackResult(result, inner.seq), client);  // plain: never believed
            std::string bytes = PackResult(result, inner.seq);
            size_t put = 0;
            tls.Write(bytes.data(), bytes.size(), put);
            done = true;
          }
        }
        Tunnel out{"REAL", in.mac, in.session, tls.TakeOutput()};
        SendFrom("127.0.0.9", PackTunnel(out), client);  // another sender
        SendFrom(at, PackTunnel(Tunnel{"REAL", in.mac, "another-session", out.bytes}), client);
        SendFrom(at, PackTunnel(Tunnel{"OTHER", in.mac, in.session, out.bytes}), client);
        SendFrom(at, PackTunnel(out), client);
        if (done) return true;
      }
      return false;
    });
    _FINDRA_DEV_INFO block = devctl_test::MakeBlock("IPC", knowsPassword ? "127.0.0.7" : "127.0.0.8", "REAL");
    EXPECT_EQ(search->SetDevNetInfo(0, &block, sizeof block), knowsPassword ? FINDRA_OK : FINDRA_E_REFUSED);
    EXPECT_TRUE(responder.get());
  }
}

// The simulated devices answer a sender at most kAnswersPerSecond times a
// second, so a forged SEARCH stream draws no flood of 4 KiB answers.
TEST(FindraRateLimit, SendersAreLimitedPerSecondWindow) {
  SenderRateLimit limit(4);
  int allowed = 0;
  for (int i = 0; i < 100; ++i) allowed += limit.Allow(0x7f000002, 5000, 1000);
  EXPECT_EQ(allowed, 4);
  EXPECT_TRUE(limit.Allow(0x7f000003, 5000, 1000)) << "another sender has its own window";
  EXPECT_TRUE(limit.Allow(0x7f000002, 5001, 1000)) << "another port too";
  EXPECT_TRUE(limit.Allow(0x7f000002, 5000, 2000)) << "the next second";
  for (uint32_t s = 0; s < 1000; ++s) limit.Allow(0x0a000000 + s, 1, 2500);  // many senders
  int again = 0;
  for (int i = 0; i < 10; ++i) again += limit.Allow(0x0a000000 + 999, 1, 2600);
  EXPECT_EQ(again, 3);
}

}  // namespace
