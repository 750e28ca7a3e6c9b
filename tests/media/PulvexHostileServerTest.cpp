// The pull client against RTSP servers that answer with endless replies: a
// server on loopback that reads each request and answers it as the case says.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "MediaTestSupport.h"
#include "sdk/pulvex/CPulvexCtrl.h"
#include "tests/support/TestSupport.h"

namespace kavo::test {
namespace {

// Answers each request on each connection with answer(method, cseq, send);
// send returns false once the client has gone.
class HostileRtspServer {
 public:
  using Send = std::function<bool(const std::string&)>;
  using Answer = std::function<void(const std::string& method, const std::string& cseq, const Send& send)>;

  explicit HostileRtspServer(Answer answer) : m_answer(std::move(answer)) {
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(m_listen, 4);
    socklen_t len = sizeof addr;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { Run(); });
  }
  ~HostileRtspServer() {
    m_stop = true;
    m_thread.join();
    close(m_listen);
  }
  std::string Url() const { return "rtsp://127.0.0.1:" + std::to_string(m_port) + "/cam"; }

 private:
  void Run() {
    while (!m_stop) {
      pollfd p{m_listen, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int fd = accept(m_listen, nullptr, nullptr);
      if (fd >= 0) Serve(fd);
    }
  }
  void Serve(int fd) {
    std::string in;
    const Send send = [&](const std::string& bytes) {
      return !m_stop && ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    };
    while (!m_stop) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      in.append(buf, static_cast<size_t>(n));
      size_t end;
      while ((end = in.find("\r\n\r\n")) != std::string::npos) {
        const std::string request = in.substr(0, end);
        in.erase(0, end + 4);
        const size_t at = request.find("CSeq: ");
        const std::string cseq = at == std::string::npos ? "1"
                                                         : request.substr(at + 6, request.find("\r\n", at) - at - 6);
        m_answer(request.substr(0, request.find(' ')), cseq, send);
      }
    }
    close(fd);
  }

  Answer m_answer;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long PeakRssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

class PulvexHostileServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctrl = std::make_unique<CPulvexCtrl>(PullTestTiming());
    ctrl->Advise(&sink);
  }
  void TearDown() override {
    ctrl->Unadvise(&sink);
    ctrl->Close();
  }
  // Opens the server's stream and waits for its first failure.
  void OpenUntilOffline(const HostileRtspServer& server) {
    const long id = ctrl->AddStream(server.Url().c_str(), "", "", 1);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitUntil([&] { return sink.HasStatus(id, kStatusOffline); }, 60000));
    offlineText = sink.Of(id, kStatusOffline).front().text;
    ctrl->Close();
  }
  RecordingSink sink;
  std::unique_ptr<CPulvexCtrl> ctrl;
  std::string offlineText;
};

TEST_F(PulvexHostileServerTest, AnEndlessHeaderLineCostsLittleCpu) {
  HostileRtspServer server([](const std::string&, const std::string& cseq, const HostileRtspServer::Send& send) {
    if (!send("RTSP/1.0 200 OK\r\nCSeq: " + cseq + "\r\nX-Pad: ")) return;
    const std::string chunk(1 << 20, 'a');
    for (int mb = 0; mb < 50 && send(chunk); ++mb) {
    }
    send("\r\n\r\n");
  });
  const double before = ProcessCpuSeconds();
  OpenUntilOffline(server);
  EXPECT_LT(ProcessCpuSeconds() - before, 0.5 * kCpuBoundFactor) << "a 50 MB header line is cut off early";
  EXPECT_EQ(offlineText, "the server's answer is too long");
}

TEST_F(PulvexHostileServerTest, AHugeDescriptionIsRefusedBeforeItIsRead) {
  HostileRtspServer server([](const std::string& method, const std::string& cseq, const HostileRtspServer::Send& send) {
    if (method != "DESCRIBE") {
      send("RTSP/1.0 200 OK\r\nCSeq: " + cseq + "\r\nPublic: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN\r\n\r\n");
      return;
    }
    const size_t total = size_t(200) << 20;
    if (!send("RTSP/1.0 200 OK\r\nCSeq: " + cseq +
              "\r\nContent-Type: application/sdp\r\nContent-Length: " + std::to_string(total) + "\r\n\r\n"))
      return;
    const std::string chunk = [] {
      std::string lines;
      while (lines.size() < (1 << 20)) lines += "a=x-pad:0123456789\r\n";
      return lines.substr(0, 1 << 20);
    }();
    for (size_t sent = 0; sent < total && send(chunk); sent += chunk.size()) {
    }
  });
  const long peakBefore = PeakRssKb();
  OpenUntilOffline(server);
  EXPECT_LT(PeakRssKb() - peakBefore, 80 * 1024) << "the 200 MB description is never held";
}

}  // namespace
}  // namespace kavo::test
