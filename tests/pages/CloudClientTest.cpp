// The cloud account client: request texts byte for byte, the scrambler
// against vectors derived from its definition, and the transport against
// real loopback servers that answer as scripted.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "core/CBase64.h"
#include "core/CRegistry.h"
#include "sdk/cloud/CloudAccount.h"
#include "sdk/cloud/CloudRequests.h"
#include "sdk/cloud/CloudScrambler.h"
#include "sdk/cloud/CloudSettings.h"
#include "sys/RegistryStore.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"
#include "tools/cloudsim/CloudSim.h"

namespace {

// The tabs and spaces before the line end are part of the expected bytes: the requests are
// compared as whole strings, so trimming them breaks the tests.
const char kCt[] = "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\t\t\t\t\t   \r\n";
const char kAdminDigest[] = "21232F297A57A5A743894A0E4A801FC3";  // MD5("admin")

// A one-connection server on a free loopback port: reads one request
// (headers and Content-Length body), answers with the scripted bytes, then
// closes or, when told, keeps the connection until the client leaves.
class ScriptedServer {
 public:
  // The port is bound before the thread starts, so Port() is valid as soon as the constructor
  // returns.
  ScriptedServer(std::string reply, bool keepOpen) {
    m_fd = kavo::test::BindLoopback(SOCK_STREAM, &m_port);
    m_thread = std::thread([this, reply, keepOpen] { Serve(reply, keepOpen); });
  }
  // The thread uses m_fd, so it is joined before the socket is closed. The join returns only after
  // a client has connected and been served: a server that no test connects to would block here in
  // accept.
  ~ScriptedServer() {
    m_thread.join();
    close(m_fd);
  }
  int Port() const { return m_port; }
  // There is no lock. The thread finishes m_request before it sends the reply, so a client that
  // has received the reply can read it.
  const std::string& Request() const { return m_request; }  // read after the exchange

 private:
  void Serve(const std::string& reply, bool keepOpen) {
    int c = accept(m_fd, nullptr, nullptr);
    char buf[4096];
    ssize_t n;
    // Reading stops at the empty line that ends the headers, or when the client closes or an error
    // occurs.
    while (m_request.find("\r\n\r\n") == std::string::npos && (n = recv(c, buf, sizeof buf, 0)) > 0)
      m_request.append(buf, n);
    // MSG_NOSIGNAL turns a client that has already left into an error return. Without it, SIGPIPE
    // would end the whole test program.
    send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
    if (keepOpen)
      while (recv(c, buf, sizeof buf, 0) > 0) {
      }
    close(c);
  }
  int m_fd, m_port;
  std::string m_request;
  std::thread m_thread;
};

// Extra headers must bring their own line ends. No Content-Length is given, so the client has to
// find the end of the body by other means.
std::string Http(const std::string& body, const std::string& extraHeaders = "") {
  return "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n" + extraHeaders + "\r\n" + body;
}

struct Result {
  int rc;
  unsigned len;
  std::string body;
};

// The buffer is filled with '#' and is 16 bytes longer than the capacity told to the client, so a
// test can see whether it was written to. len goes in as the capacity and comes back as the body
// length.
Result Exchange(int port, unsigned capacity, char* cookie = nullptr) {
  std::string body(capacity + 16, '#');
  unsigned len = capacity;
  const std::string req = BuildGetRandRequest("127.0.0.1", port);
  int rc = CloudHttpRequest(&len, cookie, "127.0.0.1", port, req.data(), req.size(), body.data());
  return {rc, len, body};
}

class CloudClientTest : public ::testing::Test {
 protected:
  // Settings and cookie are global to the program, so the settings are saved for TearDown and the
  // cookie is emptied. Otherwise one test's session could reach the next.
  void SetUp() override {
    saved_ = GetCloudSettings();
    CloudSettings s;
    s.timeoutMs = 400;  // silences in these tests are deliberate
    SetCloudSettings(s);
    g_szCloudCookie[0] = '\0';
  }
  void TearDown() override { SetCloudSettings(saved_); }
  CloudSettings saved_;
};

// What kavoctl writes into the registry store is what the program reads.
TEST(CloudSettingsStore, ValuesWrittenThroughTheRegistryAreReadBack) {
  const CloudSettings saved = GetCloudSettings();
  const char* key = "Software\\Kavo\\Cloud";
  kavo::RegistryStore::CreateKey(std::string(HKEY_LOCAL_MACHINE) + "\\" + key);
  CRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, key));
  // The port is written as text and has to come back as a number.
  ASSERT_TRUE(reg.WriteString("Port", "8443"));
  ASSERT_TRUE(reg.WriteString("ReportHost", "report.example"));
  ASSERT_TRUE(reg.WriteString("Salt", "site-salt"));
  LoadCloudSettings();
  const CloudSettings s = GetCloudSettings();
  EXPECT_EQ(s.port, 8443);
  EXPECT_EQ(s.reportHost, "report.example");
  EXPECT_EQ(s.salt, "site-salt");
  EXPECT_EQ(s.reportPort, 80) << "an absent value keeps its default";
  // The values are deleted and the settings in memory restored, so a later load does not pick up
  // this test's port, host or salt.
  for (const char* name : {"Port", "ReportHost", "Salt"}) reg.DeleteValue(name);
  reg.Close();
  SetCloudSettings(saved);
}

TEST(CloudRequests, AccountPlatformRequestsAreByteExact) {
  // The language and agent lines end in a bare \n while the others end in \r\n. The mixture is
  // part of the expected request.
  const std::string common = std::string("Accept-Language: zh-cn\nAccept: */*;\r\n") + kCt + "User-Agent: brenlo/dev\n";
  EXPECT_EQ(BuildGetRandRequest("cloud.example", 80),
            "POST /comm/getrand.php HTTP/1.0\r\n" + common +
                "Host: cloud.example:80\r\nContent-Length: 0\r\nConnection: Keep-Alive\r\n\r\n");
  // The cookie text brings its own leading space, which becomes the one after "Cookie:". The
  // length is 9 for "authcode=" plus 8 for the value, 17.
  EXPECT_EQ(BuildLoginRequest("cloud.example", " PHPSESSID=ab1; path=/", BuildLoginBody("Zm9v%2B=")),
            "POST /client/login.php HTTP/1.0\r\n" + common +
                "Host: cloud.example\r\nContent-Length: 17\r\nConnection: Keep-Alive\r\n"
                "Cookie: PHPSESSID=ab1; path=/\r\n\r\nauthcode=Zm9v%2B=");
  // The authcode is inserted as given, so its '=' stays, while the device id is encoded and its
  // '&' becomes %26.
  EXPECT_EQ(BuildLoginBody("abc=", "77&x"), "authcode=abc=&devid=77%26x");
  // The password contains a complete "&devid=9". Once encoded, it stays inside devpass and the
  // body keeps a single devid.
  const std::string body = BuildGetDevInfoBody("1001", "admin", "p w&devid=9");
  EXPECT_EQ(body, "devid=1001&devuser=admin&devpass=p%20w%26devid%3D9");
  EXPECT_EQ(BuildGetDevInfoRequest("10.1.2.3", 8080, body),
            "POST /client/getdevinfo.php HTTP/1.0\r\n" + common + "Host: 10.1.2.3:8080\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\nConnection: Keep-Alive\r\n\r\n" + body);
}

TEST(CloudRequests, UsageCountIsByteExact) {
  // Unlike the account requests, this one uses HTTP/1.1. The length 6 is that of "type=3".
  EXPECT_EQ(BuildPostPhonePvRequest("report.example"),
            std::string("POST /report/postphonepv.php HTTP/1.1\r\n"
                        "x-requested-with: XMLHttpRequest\r\n"
                        "Accept-Language: zh-cn\r\n"
                        "Referer: http://report.example/\r\n"
                        "Accept: */*\r\n") +
                kCt + "User-Agent: Mozilla/4.0\r\nHost: report.example\r\nContent-Length: 6\r\n\r\ntype=3");
}

TEST(CloudRequests, FormValuesCannotAddOrOverrideFields) {
  EXPECT_EQ(FormEncode("x&devid=123"), "x%26devid%3D123");
  // Percent, space, plus, hash and the control characters, 0x7F included, are encoded, so a value
  // cannot break out of its field or line.
  EXPECT_EQ(FormEncode("50% +#\r\n\x7f"), "50%25%20%2B%23%0D%0A%7F");
  EXPECT_EQ(FormEncode("caf\xC3\xA9/~"), "caf\xC3\xA9/~");  // UTF-8 and the rest pass
}

TEST(CloudRequests, NonceIsTheFirstRndTextOrEmpty) {
  EXPECT_EQ(ExtractNonce("<xml><rnd>42</rnd><rnd>7</rnd></xml>"), "42");
  // A missing element and an empty one both give an empty string, so a caller cannot tell the two
  // apart.
  EXPECT_EQ(ExtractNonce("<xml><err>0</err></xml>"), "");
  EXPECT_EQ(ExtractNonce("<xml><rnd></rnd></xml>"), "");
}

TEST(CloudScrambler, KeyAndScrambledTextsMatchTheVectors) {
  const std::string salt = kDefaultCloudSalt;
  ASSERT_EQ(salt.size(), 25u);
  const std::string key = BuildAuthKey("1234567890", salt);
  // The key is four MD5 texts of 32 hex digits, 4 x 32 = 128: of the nonce, of salt and nonce, of
  // nonce and salt, and of the 96 digits before it.
  ASSERT_EQ(key.size(), 128u);
  EXPECT_EQ(key.substr(0, 32), "e807f1fcf82d132f9bb018ca6738a19f");  // md5("1234567890")
  EXPECT_EQ(key.substr(96), Md5ToHex(key.substr(0, 96)));
  EXPECT_EQ(key.substr(32, 32), Md5ToHex(salt + "1234567890"));
  EXPECT_EQ(key.substr(64, 32), Md5ToHex("1234567890" + salt));

  const std::string admin = BuildCredentialsText("admin", kAdminDigest);
  ASSERT_EQ(admin.size(), 74u);
  // The second case has an empty nonce, which still gives a result. Its 74 bytes, like those of
  // the first, make 25 Base64 groups: 100 characters with one '=' at the end.
  struct Case {
    const char* nonce;
    std::string text;
    const char* expected;
  } cases[] = {
      {"1234567890", admin,
       "WUBdW1gNExADSgwFVV5bCAVNF0NUSl1dRlZAS18DCFQAVHFQXQ8kVA4jVCcGAgMPXQByAHJQdQkCVSIiVwweFgIQRVoPTh1aVFw="},
      {"", admin,
       "WExcCAZfEUpdFA5RBl9ZWlkWTUNVSwcEFQIVSwoABlcBBn4GDAEjVgUlVCQHUgFbWwVyUXYBcgBWByUlAwscRFNHSwoJGRoOXlo="},
      {"13", BuildCredentialsText("ops", kAdminDigest),
       "X01cD1sIREMGQwxbEUIMSkUXB0dbCBJYRBVdAFBUAAt+VF9UcwQEdgByUQMEXgENJwUkBnYAAAhzelUJTUBTFRVbXx0cC10O"},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_TRUE(ScrambleText(c.nonce, c.text, salt, out));
    EXPECT_EQ(out, c.expected) << "nonce " << c.nonce;
    // XOR is its own inverse: the platform gets the text back.
    std::string mixed;
    ASSERT_TRUE(CBase64::Decode(out, mixed));
    const std::string k = BuildAuthKey(c.nonce, salt);
    // The key repeats after 128 bytes for longer texts.
    for (size_t i = 0; i < mixed.size(); ++i) mixed[i] ^= k[i % 128];
    EXPECT_EQ(mixed, c.text);
  }
}

TEST(CloudScrambler, LimitsAndCForms) {
  std::string out;
  // 6826 bytes is the longest text accepted. One byte more is refused, and the result of the call
  // before must not remain in out.
  EXPECT_TRUE(ScrambleText("n", std::string(6826, 'a'), kDefaultCloudSalt, out));
  EXPECT_FALSE(ScrambleText("n", std::string(6827, 'a'), kDefaultCloudSalt, out));
  EXPECT_TRUE(out.empty());

  // The buffer is filled with 'z' so that the zero at its start proves the refusal wrote an empty
  // string.
  std::vector<char> buf(kScrambleBufferSize, 'z');
  const std::string text(6827, 'a');
  EXPECT_EQ(ScrambleAuthCode("n", text.c_str(), text.size(), buf.data()), kScrambleTooLong);
  EXPECT_EQ(buf[0], '\0');
  // A null nonce is an error, while the empty nonce in the test above is accepted.
  EXPECT_EQ(ScrambleAuthCode(nullptr, "a", 1, buf.data()), kScrambleNoNonce);
  // The return value is the length of the Base64 text: three bytes make four characters.
  EXPECT_EQ(ScrambleAuthCode("13", "abc", 3, buf.data()), 4);

  char key[kAuthKeySize];
  EXPECT_EQ(MakeAuthKey("1234567890", key), 128);
  // Reading key as a C string needs a terminator after the 128 digits, so the array has to hold
  // more than that.
  EXPECT_EQ(std::string(key), BuildAuthKey("1234567890", kDefaultCloudSalt));
  EXPECT_EQ(MakeAuthKey(nullptr, key), kScrambleNoNonce);

  // Neighbouring '+' signs are each replaced, and the search does not stop after the first match.
  std::string s = "a+b++c";
  StringReplaceAll(s, "+", "%2B");
  EXPECT_EQ(s, "a%2Bb%2B%2Bc");
}

TEST_F(CloudClientTest, ReplyEndsAtTheMarkerWhileTheServerKeepsTheConnection) {
  // The server keeps the connection open, so the client has to recognise the end by the closing
  // </xml>. Waiting for a close would run into the 400 ms limit.
  ScriptedServer server(Http("<xml><rnd>9</rnd></xml>", "Set-Cookie: sid=1; path=/\r\n"), true);
  char cookie[kCloudCookieSize] = "untouched";
  Result r = Exchange(server.Port(), 1024, cookie);
  EXPECT_EQ(r.rc, CLOUD_OK);
  EXPECT_EQ(r.len, 23u);
  EXPECT_EQ(std::string(r.body.c_str()), "<xml><rnd>9</rnd></xml>");
  // The text after "Set-Cookie:" is kept as it came, with its leading space, which the login
  // request relies on.
  EXPECT_STREQ(cookie, " sid=1; path=/");
  EXPECT_EQ(server.Request(), BuildGetRandRequest("127.0.0.1", server.Port()));
}

TEST_F(CloudClientTest, IncompleteAndOversizedRepliesGiveAnEmptyBody) {
  // The first two cases return CLOUD_OK with length 0, so a caller has to look at the length as
  // well as the code. The third body has 5 + 5 + 6 = 16 characters and does not fit a capacity of
  // 16.
  struct Case {
    const char* what;
    std::string reply;
    unsigned capacity;
    int rc;
  } cases[] = {
      {"closed before the marker", Http("<xml><err>0</err>"), 1024, CLOUD_OK},
      {"no empty line", "HTTP/1.0 200 OK\r\n<xml></xml>", 1024, CLOUD_OK},
      {"body exactly the capacity", Http("<xml>12345</xml>"), 16, CLOUD_ERR_TOO_BIG},
  };
  for (const Case& c : cases) {
    ScriptedServer server(c.reply, false);
    char cookie[kCloudCookieSize] = "untouched";
    Result r = Exchange(server.Port(), c.capacity, cookie);
    EXPECT_EQ(r.rc, c.rc) << c.what;
    EXPECT_EQ(r.len, 0u) << c.what;
    EXPECT_EQ(r.body[0], '#') << c.what << ": the body buffer is left as it was";
    EXPECT_STREQ(cookie, "untouched") << c.what;
  }
  // One byte more is enough for the same 16 characters: the capacity must exceed the body length
  // by at least one.
  ScriptedServer fits(Http("<xml>12345</xml>"), false);
  EXPECT_EQ(Exchange(fits.Port(), 17).len, 16u);
}

TEST_F(CloudClientTest, SilenceRefusalAndUnknownHosts) {
  // An empty script sends nothing and then holds the connection, so the client's own timeout has
  // to end the exchange.
  ScriptedServer silent("", true);
  EXPECT_EQ(Exchange(silent.Port(), 64).rc, CLOUD_ERR_SILENCE);

  // A port nobody listens on: Linux reports the refusal through SO_ERROR.
  int closedPort = 0;
  // Binding finds a usable port number, and closing the socket at once leaves nobody listening on
  // it.
  close(kavo::test::BindLoopback(SOCK_STREAM, &closedPort));
  EXPECT_EQ(Exchange(closedPort, 64).rc, CLOUD_ERR_CONNECT);

  char body[64];
  unsigned cap = sizeof body;
  // A label longer than 63 characters fails in the resolver itself, so no
  // name query ever leaves the machine.
  const std::string unresolvable = std::string(64, 'a') + ".invalid";
  EXPECT_EQ(CloudHttpRequest(&cap, nullptr, unresolvable.c_str(), 80, "x", 1, body), CLOUD_ERR_RESOLVE);
  EXPECT_EQ(CloudHttpRequest(&cap, nullptr, "127.0.0.1", 80, "x", 1, nullptr), CLOUD_ERR_NO_BUFFER);
}

// The account login against the simulated platform.
class CloudLoginExchangeTest : public CloudClientTest {
 protected:
  // The base SetUp runs first, so the short timeout and the empty cookie apply here too. Port 0
  // lets the system choose, and the tests ask sim_ for the result.
  void SetUp() override {
    CloudClientTest::SetUp();
    CloudSimConfig config;
    config.accounts.push_back({"ops", kAdminDigest, "<ls><DevID>1001</DevID></ls>"});
    sim_ = std::make_unique<CCloudSim>(config);
    std::string error;
    ASSERT_TRUE(sim_->Start(0, &error)) << error;
  }
  // pass is the MD5 text of the password, as stored in the account, not the password itself. len
  // starts as the buffer size and then gives the number of reply bytes to copy.
  int Login(const char* user, const char* pass, std::string* reply = nullptr) {
    std::vector<char> body(kCloudReplyMax);
    unsigned len = body.size();
    int rc = CloudLogin("127.0.0.1", sim_->Port(), user, pass, body.data(), &len);
    if (reply) reply->assign(body.data(), len);
    return rc;
  }
  std::unique_ptr<CCloudSim> sim_;
};

TEST_F(CloudLoginExchangeTest, LoginSendsTheScrambledCredentialsWithTheCookieAsReceived) {
  // Nonce "13" with user "ops" is the third scrambler vector, so the login body can be compared
  // with a known text.
  sim_->SetNonce("13");
  sim_->SetCookie(" PHPSESSID=q7; path=/");
  std::string reply;
  ASSERT_EQ(Login("ops", kAdminDigest, &reply), CLOUD_OK);
  EXPECT_NE(reply.find("<DevID>1001</DevID>"), std::string::npos);
  EXPECT_STREQ(g_szCloudCookie, " PHPSESSID=q7; path=/");

  auto requests = sim_->Requests();
  // A login takes two exchanges: the first fetches the nonce and the cookie, the second sends the
  // credentials.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], BuildGetRandRequest("127.0.0.1", sim_->Port()));
  // The vector's '+' travels as "%2B"; '/' and '=' stay as they are.
  const std::string body =
      "authcode=X01cD1sIREMGQwxbEUIMSkUXB0dbCBJYRBVdAFBUAAt%2BVF9UcwQEdgByUQMEXgENJwUkBnYAAAhzelUJTUBTFRVbXx0cC10O";
  EXPECT_EQ(requests[1], BuildLoginRequest("127.0.0.1", " PHPSESSID=q7; path=/", body));
}

TEST_F(CloudLoginExchangeTest, RefusalsBeforeAnyCredentialIsSent) {
  EXPECT_EQ(Login("", kAdminDigest), CLOUD_ERR_NO_CREDENTIALS);
  EXPECT_EQ(Login("ops", ""), CLOUD_ERR_NO_CREDENTIALS);
  unsigned len = 10;
  EXPECT_EQ(CloudLogin("127.0.0.1", sim_->Port(), "ops", "x", nullptr, &len), CLOUD_ERR_NO_BUFFER);
  // The count covers the three refusals above: none of them reached the platform, not even to ask
  // for a nonce.
  EXPECT_EQ(sim_->Requests().size(), 0u);

  // The nonce request is answered but brings no cookie. The login must stop there, so no login
  // request is counted.
  sim_->SetFault(CloudSimFault::NoCookie);
  EXPECT_EQ(Login("ops", kAdminDigest), CLOUD_ERR_NO_COOKIE);
  EXPECT_EQ(sim_->CountRequests("/client/login.php"), 0);
  EXPECT_STREQ(g_szCloudCookie, "");

  // A user name whose scrambled form, with every '+' tripled, overflows the
  // request limit is refused, not cut.
  sim_->SetFault(CloudSimFault::None);
  EXPECT_EQ(Login(std::string(900, 'u').c_str(), kAdminDigest), CLOUD_ERR_TOO_LONG);
  EXPECT_EQ(sim_->CountRequests("/client/login.php"), 0);
}

TEST_F(CloudLoginExchangeTest, DeviceInformationAndUsageCount) {
  std::vector<char> body(kCloudReplyMax);
  unsigned len = body.size();
  EXPECT_EQ(CloudGetDevInfo("127.0.0.1", sim_->Port(), "", "u", "p", body.data(), &len), CLOUD_ERR_NO_DEVID);
  // A call overwrites len with the reply length, so the buffer size has to be set again before the
  // next one.
  len = body.size();
  ASSERT_EQ(CloudGetDevInfo("127.0.0.1", sim_->Port(), "1001", "u", "p&q", body.data(), &len), CLOUD_OK);
  EXPECT_EQ(sim_->Requests().back(),
            BuildGetDevInfoRequest("127.0.0.1", sim_->Port(), "devid=1001&devuser=u&devpass=p%26q"));
  len = body.size();
  EXPECT_EQ(CloudGetDevInfo("127.0.0.1", sim_->Port(), std::string(250, '1').c_str(), "u", "p", body.data(), &len),
            CLOUD_ERR_TOO_LONG);

  // CloudPostPhonePv takes no arguments: host and port come from the settings. TearDown puts the
  // old ones back.
  CloudSettings s = GetCloudSettings();
  s.reportHost = "127.0.0.1";
  s.reportPort = sim_->Port();
  SetCloudSettings(s);
  EXPECT_EQ(CloudPostPhonePv(), CLOUD_OK);
  EXPECT_EQ(sim_->Requests().back(), BuildPostPhonePvRequest("127.0.0.1"));
}

// The cloudsim program with the demo's account, as the demo starts it.
TEST_F(CloudClientTest, CloudsimProgramServesTheDemoAccount) {
  kavo::test::ChildProcess sim({KAVO_CLOUDSIM, "--port", "0", "--config", KAVO_DEMO_CLOUD}, {}, /*pipeStderr=*/false);
  std::string line;
  ASSERT_TRUE(sim.ReadLine(line)) << "cloudsim did not start";
  int port = 0;
  // The program picks its own port and prints it, so the line has to be read before a client can
  // connect. sscanf returns 1 when the number was found.
  ASSERT_EQ(std::sscanf(line.c_str(), "cloudsim listening on 127.0.0.1:%d", &port), 1) << line;

  std::vector<char> body(kCloudReplyMax);
  unsigned len = body.size();
  // "demo123" as the login box sends it: 32 upper-case MD5 digits.
  EXPECT_EQ(CloudLogin("127.0.0.1", port, "demo", "62CC2D8B4BF2D8728120D052163A77DF", body.data(), &len), CLOUD_OK);
  const std::string reply(body.data(), len);
  EXPECT_NE(reply.find("<DevID>100001</DevID>"), std::string::npos);
  EXPECT_NE(reply.find("<err>0</err>"), std::string::npos);
  // Stop gives a wait status, not an exit code. The macros below tell a normal exit with 0 from an
  // end by the signal itself.
  const int status = sim.Stop(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "cloudsim ends cleanly on SIGTERM";
}

}  // namespace
