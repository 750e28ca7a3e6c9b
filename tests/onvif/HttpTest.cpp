// The HTTP layer: addresses, the incremental parser, and the client against
// scripted peers on loopback that misbehave in the ways devices do.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "LoopbackTestUtil.h"
#include "sdk/vistel/HttpClient.h"
#include "sdk/vistel/HttpMessage.h"
#include "sdk/vistel/HttpUrl.h"
#include "sdk/vistel/VistelErrors.h"
#include "tests/support/TestSupport.h"

using namespace vistel;

// The accepted rows pin the defaults: port 80 or 443 by scheme, "/" for a missing path even before
// a query, and an IPv6 host without its brackets. The refused rows include a user and password in
// the address, ports outside 1 to 65535, and a space in the path.
TEST(HttpUrlParse, Table) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
    const char* path;
  } cases[] = {
      {"http://127.0.0.5/onvif/device_service", true, "127.0.0.5", 80, "/onvif/device_service"},
      {"HTTP://127.0.0.5:8080", true, "127.0.0.5", 8080, "/"},
      {"http://[fe80::1]:81/x?y=1", true, "fe80::1", 81, "/x?y=1"},
      {"https://cam/x", true, "cam", 443, "/x"},
      {"http://h?q", true, "h", 80, "/?q"},
      {"http://admin:pw@127.0.0.1/x", false, "", 0, ""},
      {"rtsp://127.0.0.1/x", false, "", 0, ""},
      {"http://127.0.0.1:0/", false, "", 0, ""},
      {"http://127.0.0.1:65536/", false, "", 0, ""},
      {"http://127.0.0.1:80a/", false, "", 0, ""},
      {"http:///x", false, "", 0, ""},
      {"http://h/a b", false, "", 0, ""},
      {"127.0.0.1", false, "", 0, ""},
  };
  for (const Case& c : cases) {
    HttpUrl u;
    ASSERT_EQ(ParseHttpUrl(c.text, u), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(u.host, c.host) << c.text;
    EXPECT_EQ(u.port, c.port) << c.text;
    EXPECT_EQ(u.path, c.path) << c.text;
  }
}

TEST(HttpUrlParse, HostRewriteKeepsSchemePortAndPath) {
  EXPECT_EQ(ReplaceUrlHost("http://192.168.1.64:8000/onvif/Events", "127.0.0.5"), "http://127.0.0.5:8000/onvif/Events");
  EXPECT_EQ(ReplaceUrlHost("http://10.0.0.1/onvif/Media", "127.0.0.5"), "http://127.0.0.5/onvif/Media");
  // Text that does not parse as an address comes back unchanged, not as an error.
  EXPECT_EQ(ReplaceUrlHost("", "127.0.0.5"), "");
  EXPECT_EQ(ReplaceUrlHost("garbage", "127.0.0.5"), "garbage");
  EXPECT_TRUE(IsIpv4Literal("127.0.0.5"));
  EXPECT_FALSE(IsIpv4Literal("127.0.0"));
  EXPECT_FALSE(IsIpv4Literal("cam.local"));
}

// Port 0 in the result means that none was typed, so a typed 0 is refused. "0000080" is refused
// too, although its value would be in range.
TEST(HttpUrlParse, TypedAddressesWithAndWithoutAPort) {
  const struct {
    const char* typed;
    bool ok;
    const char* ip;
    int port;
  } cases[] = {
      {"127.0.0.5", true, "127.0.0.5", 0},
      {"127.0.0.5:8080", true, "127.0.0.5", 8080},
      {"127.0.0.5:65535", true, "127.0.0.5", 65535},
      {"127.0.0.5:65536", false, "", 0},
      {"127.0.0.5:0", false, "", 0},
      {"127.0.0.5:", false, "", 0},
      {"127.0.0.5:80a", false, "", 0},
      {"127.0.0.5:-1", false, "", 0},
      {"cam.local:80", false, "", 0},
      {":80", false, "", 0},
      {"127.0.0.5:8080:1", false, "", 0},
      {"127.0.0.5:0000080", false, "", 0},
  };
  for (const auto& c : cases) {
    // Start values no row expects, so a success that forgets to write the address or the port
    // shows up; a bare address must turn -7 into 0.
    std::string ip = "unchanged";
    int port = -7;
    EXPECT_EQ(SplitIpv4Port(c.typed, ip, port), c.ok) << c.typed;
    if (!c.ok) continue;
    EXPECT_EQ(ip, c.ip) << c.typed;
    EXPECT_EQ(port, c.port) << c.typed;
  }
}

namespace {

// Initialised before main runs the tests, so the scope is in force for all of them; the exchange
// test asserts that it worked.
const bool kLoopbackScope = onviftest::ForceLoopbackScope();

// Single bytes put a read boundary at every possible place, such as between CR and LF or inside a
// chunk size. Only the state after the last byte is returned.
HttpParser::State FeedByteByByte(HttpParser& p, const std::string& text) {
  HttpParser::State st = HttpParser::kNeedMore;
  for (char c : text) st = p.Feed(&c, 1);
  return st;
}

}  // namespace

TEST(HttpParserTest, ContentLengthChunkedAndInterimResponses) {
  {
    // The 100 response is passed over and the message is the 200 that follows. The header is found
    // in another letter case and its value comes without the surrounding blanks.
    HttpParser p(HttpParser::kResponse, 1 << 20);
    EXPECT_EQ(FeedByteByByte(p,
                             "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n"
                             "X-A:  b  \r\n\r\nhello"),
              HttpParser::kDone);
    EXPECT_EQ(p.Message().status, 200);
    EXPECT_EQ(p.Message().Header("x-a"), "b");
    EXPECT_EQ(p.Message().body, "hello");
  }
  {
    // The chunks of 4 and 5 bytes join to "Wikipedia"; the chunk extension and the trailer stay
    // out of the body.
    HttpParser p(HttpParser::kResponse, 1 << 20);
    EXPECT_EQ(FeedByteByByte(p,
                             "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n"
                             "4;ext=1\r\nWiki\r\n5\r\npedia\r\n0\r\nTrailer: x\r\n\r\n"),
              HttpParser::kDone);
    EXPECT_EQ(p.Message().body, "Wikipedia");
  }
  {
    HttpParser p(HttpParser::kResponse, 1 << 20);
    std::string text = "HTTP/1.0 200 OK\r\n\r\nto the end";
    // With neither a length nor chunks, the body runs until the peer closes, so only Finish can
    // complete the message.
    EXPECT_EQ(p.Feed(text.data(), text.size()), HttpParser::kNeedMore);
    EXPECT_EQ(p.Finish(), HttpParser::kDone);
    EXPECT_EQ(p.Message().body, "to the end");
  }
  {
    HttpParser p(HttpParser::kRequest, 1 << 20);
    std::string text = "POST /onvif/device_service HTTP/1.1\r\nContent-Length: 2\r\n\r\nab";
    EXPECT_EQ(p.Feed(text.data(), text.size()), HttpParser::kDone);
    EXPECT_EQ(p.Message().method, "POST");
    EXPECT_EQ(p.Message().target, "/onvif/device_service");
  }
}

// The limit here is 1024 bytes. The declared 99999999 and the chunk size FFFFFFFF must fail
// although no such body follows, so a peer cannot make the parser wait for or reserve that much.
// "abcX" fails because a 3-byte chunk must be followed by a line break.
TEST(HttpParserTest, BrokenAndOversizedMessagesFail) {
  const std::string cases[] = {
      "HTTP/1.1 abc OK\r\n\r\n",
      "SIP/2.0 200 OK\r\n\r\n",
      "HTTP/1.1 200 OK\r\nno colon here\r\n\r\n",
      "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n",
      "HTTP/1.1 200 OK\r\nContent-Length: 99999999\r\n\r\n",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcX\r\n",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFF\r\n",
      "HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n" + std::string(2000, 'x'),
  };
  for (const std::string& text : cases) {
    HttpParser p(HttpParser::kResponse, 1024);
    EXPECT_EQ(p.Feed(text.data(), text.size()), HttpParser::kError) << text.substr(0, 60);
  }
  // The counterpart of the body without a length: 3 of 10 promised bytes arrived, so the close is
  // an error and not the end of the message.
  HttpParser cut(HttpParser::kResponse, 1024);
  std::string text = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc";
  cut.Feed(text.data(), text.size());
  EXPECT_EQ(cut.Finish(), HttpParser::kError);
}

namespace {

// A peer on 127.0.0.1 that answers one connection with a fixed text (or
// stays silent), then closes.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::string reply, bool silent = false) : reply_(std::move(reply)), silent_(silent) {
    fd_ = kavo::test::BindLoopback(SOCK_STREAM, &port_);
    thread_ = std::thread([this] {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      // The request is read before answering, because closing a socket with unread input can reset
      // the connection and cost the client the reply.
      recv(c, buf, sizeof buf, 0);
      // The client may hang up early, as it can with the oversized answer; without MSG_NOSIGNAL
      // the write could then kill the test process with SIGPIPE.
      if (!silent_) send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
      while (silent_ && !done_) usleep(10000);
      close(c);
    });
  }
  // The order matters: the flag ends the silent loop, the shutdown wakes an accept that nobody
  // connected to, and the socket is closed only after the join, so the thread never uses a
  // descriptor number that was given out again.
  ~ScriptedPeer() {
    done_ = true;
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  HttpUrl Url() const {
    HttpUrl u;
    ParseHttpUrl("http://127.0.0.1:" + std::to_string(port_) + "/x", u);
    return u;
  }

 private:
  std::string reply_;
  bool silent_;
  // Atomic because the destructor sets it while the peer thread polls it.
  std::atomic<bool> done_{false};
  int fd_, port_;
  std::thread thread_;
};

HttpRequest Get() {
  HttpRequest r;
  r.method = "GET";
  return r;
}

// A port nobody listens on, so connecting to it is refused at once.
int FreeClosedPort() { return onviftest::FreePort(SOCK_STREAM); }

// Small enough that a silent peer costs a test 700 ms at most, and that the 100000-byte answer
// goes far over the 4096 allowed.
HttpLimits Short() {
  HttpLimits l;
  l.connectMs = 500;
  l.totalMs = 700;
  l.maxBytes = 4096;
  return l;
}

}  // namespace

TEST(HttpExchangeTest, AnswersTimeoutsAndLimits) {
  ASSERT_TRUE(kLoopbackScope);
  HttpMessage m;
  {
    ScriptedPeer peer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n");
    // The -1 stands where the cancel test passes its eventfd: this exchange cannot be cancelled.
    ASSERT_EQ(HttpExchange(peer.Url(), Get(), Short(), -1, m), kOvfOk);
    EXPECT_EQ(m.body, "ok");
  }
  {
    ScriptedPeer peer("", /*silent=*/true);
    // A peer that accepts and then says nothing gives the same code as a refused connection and as
    // one closed without an answer.
    EXPECT_EQ(HttpExchange(peer.Url(), Get(), Short(), -1, m), kOvfConnect);
  }
  {
    ScriptedPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(100000, 'x'));
    // An answer over the size limit counts as a parse failure, like one that is not HTTP.
    EXPECT_EQ(HttpExchange(peer.Url(), Get(), Short(), -1, m), kOvfParse);
  }
  {
    ScriptedPeer peer("this is not http\r\n\r\n");
    EXPECT_EQ(HttpExchange(peer.Url(), Get(), Short(), -1, m), kOvfParse);
  }
  {
    ScriptedPeer peer("");  // closes without a word
    EXPECT_EQ(HttpExchange(peer.Url(), Get(), Short(), -1, m), kOvfConnect);
  }
  HttpUrl closed;
  ParseHttpUrl("http://127.0.0.1:" + std::to_string(FreeClosedPort()) + "/", closed);
  EXPECT_EQ(HttpExchange(closed, Get(), Short(), -1, m), kOvfConnect);
  HttpUrl tls;
  ParseHttpUrl("https://127.0.0.1:" + std::to_string(FreeClosedPort()) + "/", tls);
  EXPECT_EQ(HttpExchange(tls, Get(), Short(), -1, m), kOvfConnect);
  // Still points at the closed port. Getting kOvfBadArgs and not kOvfConnect shows that the scheme
  // is checked before any connection is tried; the header check below is proven the same way.
  HttpUrl other = closed;
  other.scheme = "ftp";
  EXPECT_EQ(HttpExchange(other, Get(), Short(), -1, m), kOvfBadArgs);
  HttpRequest injected = Get();
  injected.headers = {{"Authorization", "Digest nonce=\"x\r\nX-Injected: 1\""}};
  EXPECT_EQ(HttpExchange(closed, injected, Short(), -1, m), kOvfBadArgs) << "no header line break is sent";
}

TEST(HttpExchangeTest, CancelEndsAWaitingExchange) {
  ScriptedPeer peer("", /*silent=*/true);
  // The counter stays readable once written, so the cancel works even if the write comes before
  // the exchange starts to wait.
  int cancel = eventfd(0, EFD_NONBLOCK);
  HttpLimits limits;
  limits.totalMs = 60000;  // would wait a minute without the cancel
  std::atomic<int> result{1};
  std::thread t([&] {
    HttpMessage m;
    result = HttpExchange(peer.Url(), Get(), limits, cancel, m);
  });
  uint64_t one = 1;
  ASSERT_EQ(write(cancel, &one, sizeof one), 8);
  // The result is read and the descriptor closed only after the thread has finished with both.
  t.join();
  EXPECT_EQ(result, kOvfCancelled);
  close(cancel);
}
