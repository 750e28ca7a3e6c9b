// Hostile peers at a recorder's address on loopback: an impostor with another
// certificate, an impostor that cannot prove the password, a listener on the
// wire, and answers that name no request.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "sdk/dravik/Dravik.h"
#include "sdk/dravik/DravikProtocol.h"
#include "tests/dravik/DravikTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace dravik_test;

namespace {

const char kGeneral[] =
    "<GeneralConfig\r\nLanguage=\"2\"\r\nTransparency=\"0\"\r\nDevID=\"tapped-devid\"\r\n"
    "Resolution=\"1024*768\"\r\nGuideEnable=\"1\"\n/>";

// A listener on the wire: forwards one connection to `port` and keeps every
// byte that passes either way.
class WireTap {
 public:
  explicit WireTap(int port) : m_target(port) {
    m_listen = kavo::test::BindLoopback(SOCK_STREAM, &m_port);
    m_thread = std::thread([this] { Run(); });
  }
  ~WireTap() {
    m_stop = true;
    ::shutdown(m_listen, SHUT_RDWR);
    m_thread.join();
    ::close(m_listen);
  }
  int Port() const { return m_port; }
  std::string Bytes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes;
  }

 private:
  void Run() {
    int client = accept(m_listen, nullptr, nullptr);
    if (client < 0) return;
    int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(m_target));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(server, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) Pump(client, server);
    ::close(server);
    ::close(client);
  }
  void Pump(int client, int server) {
    while (!m_stop) {
      pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (poll(fds, 2, 50) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (!fds[i].revents) continue;
        char buf[16384];
        ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        {
          std::lock_guard<std::mutex> lock(m_mutex);
          m_bytes.append(buf, static_cast<size_t>(n));
        }
        (void)!::send(i == 0 ? server : client, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
      }
    }
  }
  int m_target, m_listen = -1, m_port = 0;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::string m_bytes;
  std::thread m_thread;
};

NvrSimOptions WithKeys(const std::string& folder, int port = 0, bool impostor = false) {
  NvrSimOptions o = SimOptions();
  o.keyFolder = kavo::test::MakeTempDir(folder);
  o.port = port;
  o.impostor = impostor;
  return o;
}

}  // namespace

// The recorder is pinned at the first login; then another host takes its
// address (with a key of its own) while the operator's session reconnects.
TEST(DravikTrust, AnImpostorWithoutThePinnedCertificateGetsNoLoginAndNoSetting) {
  Bench bench(WithKeys("dravik-real-recorder"));
  bench.sdk->SetAutoReconnect(true);
  int h = bench.Login();
  ASSERT_GT(h, 0);
  const int port = bench.sim->Port();
  bench.sim.reset();

  for (bool canProve : {true, false}) {
    NvrSimOptions options = WithKeys("dravik-impostor", port, !canProve);
    // Even one that knows the password, with another key, is refused.
    CNvrSim impostor(options);
    std::string error;
    ASSERT_TRUE(impostor.Start(&error)) << error;
    bench.log.Clear();
    ASSERT_TRUE(bench.log.WaitForStatus(h, DRAVIK_EVENT_LOGIN_FAILED, 2)) << "reconnects were tried and failed";
    EXPECT_LE(bench.sdk->Login("127.0.0.1", port, "admin", kPassword), 0) << "a fresh login is refused too";
    EXPECT_NE(bench.sdk->SetConfig(h, 2520, kGeneral, int(sizeof kGeneral - 1)), 0);
    EXPECT_EQ(impostor.LoginCount(), 0);
    EXPECT_TRUE(impostor.Requests().empty());
    EXPECT_TRUE(impostor.ReceivedBytes().empty()) << "not even a login proof reached it";
    EXPECT_EQ(bench.log.StatusTypes(h), std::vector<int>(bench.log.StatusTypes(h).size(), DRAVIK_EVENT_LOGIN_FAILED));
  }
}

TEST(DravikTrust, AnImpostorThatCannotProveThePasswordGetsNothing) {
  // First contact: nothing is pinned, so only the recorder's proof tells.
  DravikOptions sdkOptions = FastOptions();
  Bench bench(WithKeys("dravik-first-impostor", 0, true), sdkOptions);
  EXPECT_LE(bench.Login(), 0);
  EXPECT_LE(bench.Login("any other password"), 0);
  EXPECT_TRUE(bench.sim->Requests().empty());
  std::string received = bench.sim->ReceivedBytes();
  EXPECT_EQ(received.find("GeneralConfig"), std::string::npos);
  EXPECT_TRUE(bench.log.StatusTypes(1).empty() && bench.log.Answers().empty());
  EXPECT_EQ(kavo::test::ReadFile(sdkOptions.pinFile), "") << "an impostor's certificate is never pinned";

  // The real recorder, with a key of its own, then takes its address back.
  const int port = bench.sim->Port();
  bench.sim.reset();
  CNvrSim real(WithKeys("dravik-real-after-impostor", port));
  std::string error;
  ASSERT_TRUE(real.Start(&error)) << error;
  EXPECT_GT(bench.sdk->Login("127.0.0.1", port, "admin", kPassword), 0) << "the impostor locked nobody out";
  EXPECT_NE(kavo::test::ReadFile(sdkOptions.pinFile).find("dravik:127.0.0.1:" + std::to_string(port) + " "),
            std::string::npos)
      << "pinned once it proved the password";
}

TEST(DravikTrust, AListenerOnTheWireLearnsNothingOfTheLoginOrTheSettings) {
  Bench bench;
  WireTap tap(bench.sim->Port());
  int h = bench.sdk->Login("127.0.0.1", tap.Port(), "admin", kPassword);
  ASSERT_GT(h, 0);
  ASSERT_EQ(bench.sdk->SetConfig(h, 2520, kGeneral, int(sizeof kGeneral - 1)), 0);
  ASSERT_TRUE(bench.log.WaitForAnswer(2520));
  EXPECT_EQ(bench.sim->State().devId, "tapped-devid") << "the setting went through the tap";
  std::string wire = tap.Bytes();
  ASSERT_GT(wire.size(), 1000u);
  // Frames, the user name, the nonces and proofs (hex text) and the setting
  // all travel inside TLS.
  for (const char* plain : {"DRVK", "admin", "tapped-devid", "GeneralConfig", kPassword})
    EXPECT_EQ(wire.find(plain), std::string::npos) << plain;
}

// Forged seqs, and repeats of an answered one: one request gets one answer.
TEST(DravikTrust, AnAnswerWhoseSeqNamesNoOpenRequestIsNotTaken) {
  Bench bench;  // its SDK and callback log; the recorder is the peer below
  RawPeer peer([](RawPeer::Link& link) {
    link.AcceptLogin(kPassword);
    mirtel::Frame frame;
    if (!link.ReadFrame(frame) || frame.type != dravik::kGet) return;
    for (uint32_t wrong : {0u, frame.seq + 1, frame.seq + 1000})
      link.Send(dravik::Pack(dravik::Answer{2500, "forged"}, wrong));
    for (const char* text : {"real", "repeated", "repeated again"})
      link.Send(dravik::Pack(dravik::Answer{2500, text}, frame.seq));
    mirtel::Frame second;
    if (!link.ReadFrame(second) || second.type != dravik::kGet) return;
    link.Send(dravik::Pack(dravik::Answer{2501, "second"}, second.seq));
    link.Send(dravik::Pack(dravik::Answer{2501, "second repeated"}, second.seq));
  });
  int h = bench.sdk->Login("127.0.0.1", peer.Port(), "admin", kPassword);
  ASSERT_GT(h, 0);
  ASSERT_EQ(bench.sdk->GetConfig(h, 2500), 0);
  ASSERT_TRUE(bench.log.WaitForAnswer(2500));
  ASSERT_EQ(bench.sdk->GetConfig(h, 2501), 0);
  // Every frame before the second answer was handled once that one is in.
  ASSERT_TRUE(bench.log.WaitForAnswer(2501));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the last repeat's time to arrive
  std::vector<std::string> texts;
  for (const Callback& c : bench.log.Answers()) texts.push_back(c.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"real", "second"}));
}
