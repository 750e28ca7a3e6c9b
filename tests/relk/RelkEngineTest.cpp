// Two real SDK instances on loopback: one serves, one logs in. Raw sockets
// stand in for peers that misbehave.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <thread>

#include "core/WindowMessages.h"
#include "sdk/relk/RelkRecordWire.h"
#include "sdk/relk/RelkSeal.h"
#include "sdk/relk/RelkWire.h"
#include "tests/relk/RelkItems.h"
#include "tests/relk/RelkStrangers.h"
#include "tests/relk/RelkTestSupport.h"

namespace {

using kavo::relk::RelkEngine;
using kavo::relk::RelkTiming;
using relk_test::RelkWindow;
using relk_test::WaitFor;

using relk_test::FastTiming;
using relk_test::LoginWhilePumping;

// Exercises the login, video, replay, PTZ and limit handling of two RelkEngine objects in one
// process, joined over loopback TCP. A request made on one engine travels through a socket and
// turns up as a window message at the other side's RelkWindow, where the test reads its block and
// answers with the lParam that came with it. The test thread has to keep pumping messages while it
// waits, because the server's window answers login checks on that thread; blocking logins
// therefore run on helper threads. Raw sockets speak the frame format by hand where a well-behaved
// engine would not produce the case. Checks that something did not happen wait a fixed time or for
// a later message first.
_RELK_DEV_ITEM Item(int type, const char* ip, const char* name, const char* mac, int parent, int child) {
  return relk_test::MakeItem(type, ip, name, mac, parent, child);
}

// Returns a blocking, connected socket that the caller must close, or -1 when the connect fails.
// No frames are sent, so the server sees a peer that has connected and not yet spoken.
int RawConnect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True once the peer has closed the socket (reads drain until end of stream).
bool ClosedWithin(int fd, int limitMs) {
  char buffer[4096];
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  // Polling in slices of 50 ms lets the loop come back to its deadline even when nothing arrives,
  // so the wait can overrun the limit by about one slice.
  while (std::chrono::steady_clock::now() < end) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, 50) == 1) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      // Zero is an orderly close and a negative result an error such as a reset; both count as
      // closed. Anything read before that, a greeting for example, is thrown away.
      if (n <= 0) return true;
    }
  }
  return false;
}

// The parser belongs to the caller and must be the same one for successive frames on a link: a
// read may bring in more than one frame, and the surplus stays in the parser. Returns false on
// timeout, on end of stream, or when the parser rejects the bytes.
bool ReadOneFrame(int fd, kavo::relk::RelkFrameParser& parser, kavo::relk::RelkFrame& frame, int limitMs) {
  char buffer[4096];
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  // Asking the parser before the socket matters: a frame that came in with an earlier read is
  // handed out at once, where polling first could wait for bytes that are not coming.
  while (!parser.Next(frame)) {
    if (std::chrono::steady_clock::now() > end) return false;
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, 50) != 1) continue;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0 || !parser.Feed(buffer, static_cast<size_t>(n))) return false;
  }
  return true;
}

// A login as a peer sends it, from a chosen address: the verdict (0
// accepted, 1 refused), or -1 when the link ended without one.
int RawLogin(int port, const char* source, const std::string& user, const std::string& password) {
  int fd = relk_test::RawConnectFrom(port, source);
  if (fd < 0) return -1;
  kavo::relk::RelkFrameParser parser;
  kavo::relk::RelkFrame hello, verdict;
  std::string sealed, body;
  // The login body is the user name in a field of 64 followed by the sealed digest. The name goes
  // in before the greeting is read, since it does not depend on it.
  kavo::relk::PutText(body, user.c_str(), 64);
  int result = -1;
  // The server speaks first. Its greeting's body goes into sealing the password's digest, so a
  // login frame cannot be built before the greeting has arrived.
  if (ReadOneFrame(fd, parser, hello, 10000) && kavo::relk::SealSecret(hello.body, GetMd5String(password), sealed)) {
    const std::string frame = kavo::relk::EncodeFrame(kavo::relk::kLogin, 1, body + sealed);
    ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    // A verdict too short to hold a number leaves the result at -1, the same as no verdict, so it
    // cannot be mistaken for 0, which means accepted.
    int32_t value = -1;
    if (ReadOneFrame(fd, parser, verdict, 10000) && verdict.type == kavo::relk::kLoginResult &&
        kavo::relk::BodyReader(verdict.body).Int32(value))
      result = value;
  }
  ::close(fd);
  return result;
}

// The engines are declared before the windows because members are built in declaration order and
// each window is constructed from its engine. Destruction runs the other way, so the windows go
// first.
class RelkPair : public ::testing::Test {
 protected:
  RelkPair() : server(FastTiming()), client(FastTiming()), serverWnd(server), clientWnd(client) {}
  void SetUp() override {
    // Port 0 lets the system choose a free port, which ListenPort then reports, so runs side by
    // side do not collide. A fatal failure here makes the test framework skip the test body.
    ASSERT_EQ(server.StartRelk("127.0.0.1", 0, 100, 10), 1);
    port = server.ListenPort();
    ASSERT_GT(port, 0);
  }
  // Both sides live on this thread, so the login has to run while messages are pumped; otherwise
  // the server's window could not answer the check that the login waits for.
  intptr_t LogIn() { return LoginWhilePumping(client, port, "admin", "admin"); }
  // A second peer beside the client, logged in too.
  struct Second {
    // Same order rule as in the fixture: the window is built from the engine and must be declared
    // after it.
    RelkEngine engine{FastTiming()};
    RelkWindow wnd{engine};
    intptr_t login = 0;
  };
  // The result is not asserted here, so callers must check that login is above 0. Holding the pair
  // on the heap keeps the engine at one address when the pointer is handed over, which the window
  // built from it relies on.
  std::unique_ptr<Second> LogInSecond() {
    auto second = std::make_unique<Second>();
    second->login = LoginWhilePumping(second->engine, port, "admin", "admin");
    return second;
  }

  RelkEngine server, client;
  RelkWindow serverWnd, clientWnd;
  int port = 0;
};

// The expected values are written out as literals so that a changed constant or a moved field
// fails here. Both ends must agree on them: message numbers are also used as frame types, and
// request blocks go out as raw bytes.
TEST(RelkMessages, NumbersAndBlockOffsetsAreTheFixedOnes) {
  EXPECT_EQ(WM_RELK_LOGIN_LOST, WM_USER_BASE + 8000u);
  EXPECT_EQ(WM_RELK_FIRST, WM_RELK_LOGIN_LOST);
  const std::pair<UINT, UINT> numbers[] = {{WM_RELK_CHECK_USER, 9026},
                                           {WM_RELK_REQ_DEVICE_LIST, 9028},
                                           {WM_RELK_RSP_DEVICE_LIST, 9030},
                                           {WM_RELK_DEVICE_STATE, 9032},
                                           {WM_RELK_ALARM_INFO, 9034},
                                           {WM_RELK_DEVICE_LIST_UPDATED, 9035},
                                           {WM_RELK_REQ_DEVICE_VIDEO, 9038},
                                           {WM_RELK_RSP_DEVICE_VIDEO, 9040},
                                           {WM_RELK_REQ_CLOSE_VIDEO, 9042},
                                           {WM_RELK_REQ_PTZ_DIRECTION, 9066},
                                           {WM_RELK_REQ_PRESET_LIST, 9068},
                                           {WM_RELK_RSP_PRESET_LIST, 9069},
                                           {WM_RELK_REQ_PTZ_PRESET, 9070},
                                           {WM_RELK_REQ_PTZ_ADVANCE, 9072},
                                           {WM_RELK_REQ_REPLAY_SEARCH, 9044},
                                           {WM_RELK_RSP_REPLAY_SEARCH, 9046},
                                           {WM_RELK_REQ_REPLAY_START, 9048},
                                           {WM_RELK_RSP_REPLAY_START, 9049},
                                           {WM_RELK_REQ_REPLAY_CONTROL, 9050},
                                           {WM_RELK_REQ_REPLAY_SEEK, 9051},
                                           {WM_RELK_REQ_REPLAY_SPEED, 9052},
                                           {WM_RELK_REPLAY_STOPPED, 9053},
                                           {WM_RELK_REQ_DLOAD_START, 9054},
                                           {WM_RELK_RSP_DLOAD_START, 9056},
                                           {WM_RELK_REQ_DLOAD_STOP, 9058},
                                           {WM_RELK_DLOAD_STOPPED, 9059},
                                           {WM_RELK_REQ_REPLAY_SEARCH_BYDATE, 9074},
                                           {WM_RELK_RSP_REPLAY_SEARCH_BYDATE, 9076},
                                           {WM_RELK_REQ_REPLAY_START_BYDATE, 9078},
                                           {WM_RELK_REQ_REPLAY_CONTROL_BYDATE, 9082},
                                           {WM_RELK_REQ_REPLAY_SEEK_BYDATE, 9084},
                                           {WM_RELK_REQ_REPLAY_SPEED_BYDATE, 9086},
                                           {WM_RELK_REPLAY_STOPPED_BYDATE, 9088}};
  // A non-fatal check lets one run list all the numbers that differ rather than stopping at the
  // first.
  for (auto [got, want] : numbers) EXPECT_EQ(got, want);
  // nStream at 40 and nChannel at 44 leave no gap between the two. Inserting a field before them
  // would shift both, and a peer built with the old layout would read the wrong values.
  EXPECT_EQ(offsetof(_RELK_VIDEO_REQ, nStream), 40u);
  EXPECT_EQ(offsetof(_RELK_VIDEO_REQ, nChannel), 44u);
  EXPECT_EQ(offsetof(_RELK_PTZ_REQ, nPan), 48u);
  EXPECT_EQ(offsetof(_RELK_PTZ_REQ, nTilt), 52u);
  EXPECT_EQ(sizeof(_RELK_DEV_ITEM), kRelkDevItemSize);
}

TEST(RelkMessages, InnerAddresses) {
  const std::pair<const char*, bool> cases[] = {{"10.1.2.3", true},        {"172.16.0.1", true},
                                                {"172.31.255.255", true},  {"172.32.0.1", false},
                                                {"172.15.9.9", false},     {"192.168.1.1", true},
                                                {"192.169.0.1", false},    {"127.0.0.1", true},
                                                {"8.8.8.8", false},        {"11.0.0.1", false},
                                                {"not an address", false}, {"", false}};
  for (auto [ip, inner] : cases) EXPECT_EQ(RelkIsInnerAddress(ip), inner) << ip;
  EXPECT_FALSE(RelkIsInnerAddress(nullptr));
}

TEST_F(RelkPair, PeerCheckDecidesTheLogin) {
  struct Case {
    const char* user;
    std::string password;
    bool accepted;
  } cases[] = {
      {"admin", "admin", true},
      {"ADMIN", "admin", true},                // user names compare without case
      {"admin", GetMd5String("admin"), true},  // a stored digest is sent as it is
      {"admin", "admin2", false},
      {"guest", "admin", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    // Counting from the value before the login makes the check independent of how many cases ran
    // earlier. Refused logins must raise it by one as well, so a refusal is the window's decision
    // and not a shortcut taken before it.
    const int checksBefore = serverWnd.checks;
    intptr_t id = LoginWhilePumping(client, port, c.user, c.password);
    EXPECT_EQ(id > 0, c.accepted) << c.user << "/" << c.password;
    EXPECT_EQ(serverWnd.checks, checksBefore + 1) << "every login asks the window once";
    if (id > 0) client.LoginOut(id);
  }
  // A server named as stored is found by its address.
  intptr_t byName = 0;
  {
    // Login blocks until the server's window has given its verdict, and that window is served by
    // this thread. Calling it here directly would leave nobody to answer, so it runs on a helper
    // thread while WaitFor pumps.
    auto result = std::async(std::launch::async, [&] { return client.Login("localhost", port, "admin", "admin"); });
    WaitFor([&] { return result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 15000);
    byName = result.get();
  }
  EXPECT_GT(byName, 0);
  client.LoginOut(byName);
  // Logins are counted from 1 and never reused.
  intptr_t a = LogIn(), b = LogIn();
  EXPECT_GT(a, 0);
  EXPECT_GT(b, a);
  EXPECT_TRUE(client.IsInnerIp(a));
  // An id that no login has yields false, not an error.
  EXPECT_FALSE(client.IsInnerIp(12345));
}

TEST_F(RelkPair, ALoginWithoutAWindowOrAfterATimeoutIsRefused) {
  // With no window set there is nobody to check the user, and the login must then fail with 0 even
  // though the name and password are the right ones.
  server.SetMsgWnd(nullptr);
  EXPECT_EQ(LogIn(), 0);
  EXPECT_EQ(client.Login("127.0.0.1", 1, "admin", "admin"), 0) << "nothing listens on port 1";
  EXPECT_EQ(client.Login("not-an-address", port, "admin", "admin"), 0);
}

// A relay between the two instances records every byte of the login.
TEST_F(RelkPair, NeitherThePasswordNorItsDigestCrossesTheLink) {
  int listenPort = 0;
  int listener = -1;
  {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t len = sizeof addr;
    // The bind used port 0, so the port that was really assigned has to be read back before the
    // client can be pointed at it.
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    listenPort = ntohs(addr.sin_port);
  }
  // The relay thread appends to this without a lock. That holds because the test reads it after
  // joining the thread.
  std::string seen;
  std::atomic<bool> stop{false};
  // The client connects to the relay, which opens its own link to the real server and copies bytes
  // both ways. Either side closing, or the test setting stop, ends the loop; the 50 ms poll limit
  // is what lets it notice stop on a quiet link.
  std::thread relay([&] {
    int a = ::accept(listener, nullptr, nullptr);
    int b = RawConnect(port);
    char buffer[4096];
    while (!stop) {
      pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
      if (::poll(fds, 2, 50) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        // A hang-up may be reported without readable data. Reading in that case too returns end of
        // stream, which is how the relay learns that one side is gone.
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
          stop = true;
          break;
        }
        seen.append(buffer, static_cast<size_t>(n));
        ::send(i == 0 ? b : a, buffer, static_cast<size_t>(n), MSG_NOSIGNAL);
      }
    }
    ::close(a);
    ::close(b);
  });
  const std::string password = "Secret-Pass-42";
  // The server's window has to accept this password for the login to succeed; a refused login
  // would record less of the exchange than the test means to search.
  serverWnd.digest = GetMd5String(password);
  intptr_t id = LoginWhilePumping(client, listenPort, "admin", password);
  EXPECT_GT(id, 0);
  client.LoginOut(id);
  stop = true;
  relay.join();
  ::close(listener);
  // A search in an empty recording finds nothing and would pass without proving anything.
  ASSERT_FALSE(seen.empty());
  // The search is case-sensitive, so the digest is looked for in lower case as well as in the form
  // GetMd5String returns. The cast to unsigned char keeps tolower within the range it is defined
  // for.
  std::string lower = GetMd5String(password);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string& secret : {password, GetMd5String(password), lower})
    EXPECT_EQ(seen.find(secret), std::string::npos) << secret;
}

TEST_F(RelkPair, DeviceListTravelsWhole) {
  intptr_t id = LogIn();
  ASSERT_GT(id, 0);
  // The window handler plays the serving application: it answers with the lParam of the request,
  // which ties the answer to its asker. The first request gets two items and the second an empty
  // list, matching the two invitations below.
  serverWnd.onMessage = [&](const relk_test::Received& r) {
    if (r.msg != WM_RELK_REQ_DEVICE_LIST) return;
    static int round = 0;
    if (round++ == 0) {
      _RELK_DEV_ITEM items[2] = {Item(1, "10.0.0.5", "Camera A", "AA-BB-CC-DD-EE-FF", 0, 1),
                                 Item(4, "10.0.0.9", "Channel-3", "AA-BB-CC-DD-EE-FF", 0, 2)};
      server.RspDeviceList(0, r.lParam, items, 2);
    } else {
      server.RspDeviceList(0, r.lParam, nullptr, 0);
    }
  };
  ASSERT_EQ(client.InviteDeviceList(id), 1);
  ASSERT_TRUE(WaitFor([&] { return clientWnd.CountOf(WM_RELK_RSP_DEVICE_LIST) == 1; }));
  const relk_test::Received* list = clientWnd.Last(WM_RELK_RSP_DEVICE_LIST);
  // On the asking side lParam carries the client's own login id, not the request number the server
  // saw.
  EXPECT_EQ(list->lParam, id);
  ASSERT_EQ(list->items.size(), 2u);
  EXPECT_STREQ(list->items[1].szName, "Channel-3");
  EXPECT_EQ(list->items[1].nType, 4);
  EXPECT_EQ(list->items[1].nChildId, 2);
  EXPECT_STREQ(list->items[0].szMac, "AA-BB-CC-DD-EE-FF");

  ASSERT_EQ(client.InviteDeviceList(id), 1);
  ASSERT_TRUE(WaitFor([&] { return clientWnd.CountOf(WM_RELK_RSP_DEVICE_LIST) == 2; }));
  // An empty list is an answer too: the message arrives with no items, so the asker can tell it
  // from no reply at all.
  EXPECT_TRUE(clientWnd.Last(WM_RELK_RSP_DEVICE_LIST)->items.empty());
  EXPECT_EQ(client.InviteDeviceList(id + 100), 0) << "no such login";

  // An answer to a request that was never made, or twice to one, goes nowhere.
  server.RspDeviceList(0, 999999, nullptr, 0);
  // The update notice goes out after the stray answer. Once it has arrived, a device list count
  // that is still 2 shows that the stray answer was not delivered.
  server.NotifyUpdateDeviceList();
  ASSERT_TRUE(WaitFor([&] { return clientWnd.CountOf(WM_RELK_DEVICE_LIST_UPDATED) == 1; }));
  EXPECT_EQ(clientWnd.Last(WM_RELK_DEVICE_LIST_UPDATED)->lParam, id);
  EXPECT_EQ(clientWnd.CountOf(WM_RELK_RSP_DEVICE_LIST), 2);
}

// One entry per frame in each of the three vectors, so the same index describes the same frame.
// The mutex guards them all, because frames may be delivered while the test thread is reading.
struct Delivered {
  std::mutex mutex;
  std::vector<std::string> frames;
  std::vector<int> media;
  std::vector<double> times;
};

// The user value is the Delivered object given at registration. The bytes are copied by length,
// since a frame may contain zeros, and a missing info block is recorded as a time of -1 so the
// vectors stay equally long.
int CollectFrame(int, int, int, int media, const BYTE* data, int length, const _FRAME_INFO* info, void* user) {
  auto* d = static_cast<Delivered*>(user);
  std::lock_guard<std::mutex> lock(d->mutex);
  d->frames.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  d->media.push_back(media);
  d->times.push_back(info ? info->dTimestamp : -1);
  return 1;
}

TEST_F(RelkPair, InvitedVideoIsAnsweredAndItsFramesReachTheCallback) {
  intptr_t id = LogIn();
  ASSERT_GT(id, 0);
  const char* key = "AA-BB-CC-DD-EE-FF:10.0.0.5";
  Delivered delivered;
  // Registering before the invitation means no frame can come in ahead of the callback. The
  // registration is bound to this key, stream and channel, and must be withdrawn before delivered
  // goes out of scope, as the client outlives the test body.
  client.SetRealDataCallback(&CollectFrame, key, 1, 0, &delivered);
  client.InviteDeviceVideo(id, key, 1, 0);
  ASSERT_TRUE(WaitFor([&] { return serverWnd.CountOf(WM_RELK_REQ_DEVICE_VIDEO) == 1; }));
  const relk_test::Received* req = serverWnd.Last(WM_RELK_REQ_DEVICE_VIDEO);
  auto block = RelkWindow::As<_RELK_VIDEO_REQ>(*req);
  EXPECT_STREQ(block.szKey, key);
  EXPECT_EQ(block.nStream, 1);
  EXPECT_EQ(block.nChannel, 0);

  _VIDEO_PARAM video{};
  std::strcpy(video.szCodec, "H264");
  video.nWidth = 352;
  video.nHeight = 288;
  video.nPrivLen = 4;
  _AUDIO_PARAM audio{};
  std::strcpy(audio.szCodec, "G711U");
  audio.nSampleRate = 8000;
  // The request's lParam says which waiting request is being answered. A positive result is the
  // relay number under which frames are reported from then on. Answering uses the request up, so
  // the same call again returns 0.
  intptr_t relay = server.RspDeviceVideo(0, key, 1, 0, 0, req->lParam, &video, &audio);
  ASSERT_GT(relay, 0);
  EXPECT_EQ(server.RspDeviceVideo(0, key, 1, 0, 0, req->lParam, &video, &audio), 0) << "answered once";
  ASSERT_TRUE(WaitFor([&] { return clientWnd.CountOf(WM_RELK_RSP_DEVICE_VIDEO) == 1; }));
  auto rsp = RelkWindow::As<_RELK_VIDEO_RSP>(*clientWnd.Last(WM_RELK_RSP_DEVICE_VIDEO));
  EXPECT_STREQ(rsp.szKey, key);
  EXPECT_STREQ(rsp.video.szCodec, "H264");
  EXPECT_EQ(rsp.video.nWidth, 352);
  EXPECT_EQ(rsp.video.nPrivLen, 4);
  EXPECT_STREQ(rsp.audio.szCodec, "G711U");
  EXPECT_EQ(rsp.audio.nSampleRate, 8000);

  // 300,000 bytes opening with 00 00 00 01, the H.264 start code: the frame has to arrive whole
  // and by its length. Anything treating it as text would stop at the first byte.
  std::string big(300000, 'v');
  big[0] = 0, big[1] = 0, big[2] = 0, big[3] = 1;
  _FRAME_INFO info{};
  info.dTimestamp = 40.0;
  server.ReportAVData(relay, key, 1, 0, 0, reinterpret_cast<const BYTE*>(big.data()), static_cast<int>(big.size()),
                      &info);
  // Media value 1 with no info block, the second kind of frame the callback has to tell apart from
  // the first. Its two bytes contain no zero, so they can be compared with a plain string.
  server.ReportAVData(relay, key, 1, 0, 1, reinterpret_cast<const BYTE*>("\x7f\x7f"), 2, nullptr);
  server.ReportAVData(relay + 50, key, 1, 0, 0, reinterpret_cast<const BYTE*>("x"), 1, nullptr);  // unknown relay
  // The lock is taken afresh on each try and released in between, so the callback can add frames
  // while this thread waits. Exactly two are expected, as the frame for the unknown relay must not
  // count.
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lock(delivered.mutex);
    return delivered.frames.size() == 2;
  }));
  {
    std::lock_guard<std::mutex> lock(delivered.mutex);
    EXPECT_EQ(delivered.frames[0], big);
    EXPECT_EQ(delivered.media[0], 0);
    EXPECT_EQ(delivered.times[0], 40.0);
    EXPECT_EQ(delivered.frames[1], "\x7f\x7f");
    EXPECT_EQ(delivered.media[1], 1);
  }
  // Once unregistered, no frame reaches the old user value.
  client.SetRealDataCallback(nullptr, key, 1, 0, nullptr);
  server.ReportAVData(relay, key, 1, 0, 0, reinterpret_cast<const BYTE*>("late"), 4, nullptr);
  // The close is asked for by key, stream and channel; the viewer does not know the server's relay
  // number.
  client.InviteCloseDeviceVideo(id, key, 1, 0);
  ASSERT_TRUE(WaitFor([&] { return serverWnd.CountOf(WM_RELK_REQ_CLOSE_VIDEO) == 1; }));
  auto close = RelkWindow::As<_RELK_KEY_REQ>(*serverWnd.Last(WM_RELK_REQ_CLOSE_VIDEO));
  EXPECT_STREQ(close.szKey, key);
  EXPECT_EQ(close.nStream, 1);
  EXPECT_EQ(serverWnd.Last(WM_RELK_REQ_CLOSE_VIDEO)->lParam, block.nLink) << "the close names its peer";
  server.CloseDeviceVideo(relay, kRelkEndStreamStopped);
  // That no message comes can be shown only by giving it time to arrive, hence pumping for a while
  // before looking at the count.
  PumpMessages(200);
  EXPECT_EQ(clientWnd.CountOf(WM_RELK_VIDEO_ENDED), 0) << "a peer that closed is not told it ended";
  std::lock_guard<std::mutex> lock(delivered.mutex);
  EXPECT_EQ(delivered.frames.size(), 2u);
}

// Two peers ask for one stream: each request names its own peer, a close
// names the peer that sent it, and a video the server ends is told to its
// viewer with the reason.
TEST_F(RelkPair, EachPeersVideoIsItsOwn) {
  const intptr_t mine = LogIn();
  const std::unique_ptr<Second> peer = LogInSecond();
  RelkEngine& other = peer->engine;
  const RelkWindow& otherWnd = peer->wnd;
  const intptr_t theirs = peer->login;
  ASSERT_GT(mine, 0);
  ASSERT_GT(theirs, 0);
  const char* key = "AA-BB-CC-DD-EE-FF:10.0.0.5";
  client.InviteDeviceVideo(mine, key, 1, 0);
  // Waiting for the first request before the second peer asks fixes their order, so the first one
  // collected below is the client's and the second the other peer's.
  ASSERT_TRUE(WaitFor([&] { return serverWnd.CountOf(WM_RELK_REQ_DEVICE_VIDEO) == 1; }));
  other.InviteDeviceVideo(theirs, key, 1, 0);
  ASSERT_TRUE(WaitFor([&] { return serverWnd.CountOf(WM_RELK_REQ_DEVICE_VIDEO) == 2; }));
  // The requests are copied out of the window's list, which goes on growing as more messages
  // arrive during the waits below.
  std::vector<relk_test::Received> asked;
  for (const relk_test::Received& r : serverWnd.got)
    if (r.msg == WM_RELK_REQ_DEVICE_VIDEO) asked.push_back(r);
  const relk_test::Received first = asked[0], second = asked[1];
  const int myLink = RelkWindow::As<_RELK_VIDEO_REQ>(first).nLink;
  const int theirLink = RelkWindow::As<_RELK_VIDEO_REQ>(second).nLink;
  EXPECT_GT(myLink, 0);
  EXPECT_GT(theirLink, 0);
  // lParam names the request and nLink the peer that made it. The two links must differ even
  // though key, stream and channel are the same, or a close could not be matched to its viewer.
  EXPECT_NE(myLink, theirLink);
  _VIDEO_PARAM video{};
  std::strcpy(video.szCodec, "H264");
  const intptr_t myRelay = server.RspDeviceVideo(0, key, 1, 0, 0, first.lParam, &video, nullptr);
  const intptr_t theirRelay = server.RspDeviceVideo(0, key, 1, 0, 0, second.lParam, &video, nullptr);
  ASSERT_GT(myRelay, 0);
  ASSERT_GT(theirRelay, 0);
  client.InviteCloseDeviceVideo(mine, key, 1, 0);
  ASSERT_TRUE(WaitFor([&] { return serverWnd.CountOf(WM_RELK_REQ_CLOSE_VIDEO) == 1; }));
  EXPECT_EQ(serverWnd.Last(WM_RELK_REQ_CLOSE_VIDEO)->lParam, myLink);
  // Both relays are ended by the server, but their viewers differ: the first has already asked for
  // the close and is told nothing, while the second is still watching and gets the reason.
  server.CloseDeviceVideo(myRelay, kRelkEndStreamStopped);
  server.CloseDeviceVideo(theirRelay, kRelkEndServiceStopped);
  ASSERT_TRUE(WaitFor([&] { return otherWnd.CountOf(WM_RELK_VIDEO_ENDED) == 1; }));
  const auto ended = RelkWindow::As<_RELK_VIDEO_END>(*otherWnd.Last(WM_RELK_VIDEO_ENDED));
  EXPECT_STREQ(ended.szKey, key);
  EXPECT_EQ(ended.nStream, 1);
  EXPECT_EQ(ended.nChannel, 0);
  EXPECT_EQ(ended.nReason, kRelkEndServiceStopped);
  EXPECT_EQ(clientWnd.CountOf(WM_RELK_VIDEO_ENDED), 0);
  // A request still waiting for its answer when its peer leaves is closed too.
  other.InviteDeviceVideo(theirs, "AA-BB-CC-DD-EE-FF:10.0.0.9", 0, 2);
  ASSERT_TRUE(WaitFor([&] { return serverWnd.CountOf(WM_RELK_REQ_DEVICE_VIDEO) == 3; }));
  other.LoginOut(theirs);
  // The first close came from the client's own request. The other peer's answered video was
  // already ended by the server, so the second close belongs to the unanswered request for
  // 10.0.0.9.
  ASSERT_TRUE(WaitFor([&] { return serverWnd.CountOf(WM_RELK_REQ_CLOSE_VIDEO) == 2; }));
  EXPECT_EQ(serverWnd.Last(WM_RELK_REQ_CLOSE_VIDEO)->lParam, theirLink);
  EXPECT_STREQ(RelkWindow::As<_RELK_KEY_REQ>(*serverWnd.Last(WM_RELK_REQ_CLOSE_VIDEO)).szKey,
               "AA-BB-CC-DD-EE-FF:10.0.0.9");
}

TEST_F(RelkPair, RefusedVideoAndVideoLimit) {
  // The rejected value must leave the limit as it was; the valid call after it sets the limit to
  // one video.
  ASSERT_EQ(server.ModifyChannelCount(0, 5), 0) << "counts start at 1";
  ASSERT_EQ(server.ModifyChannelCount(1, 5), 1);
  intptr_t id = LogIn();
  ASSERT_GT(id, 0);
  // This request is refused by the application and so takes up no place: with a limit of one, the
  // next request can still be accepted.
  client.InviteDeviceVideo(id, "AA-BB-CC-DD-EE-FF:10.0.0.5", 1, 0);
  ASSERT_TRUE(WaitFor([&] { return serverWnd.CountOf(WM_RELK_REQ_DEVICE_VIDEO) == 1; }));
  // A refusal reaches the asker with both parameter blocks empty.
  EXPECT_EQ(server.RspDeviceVideo(1, "AA-BB-CC-DD-EE-FF:10.0.0.5", 1, 0, 0,
                                  serverWnd.Last(WM_RELK_REQ_DEVICE_VIDEO)->lParam, nullptr, nullptr),
            0);
  ASSERT_TRUE(WaitFor([&] { return clientWnd.CountOf(WM_RELK_RSP_DEVICE_VIDEO) == 1; }));
  auto refused = RelkWindow::As<_RELK_VIDEO_RSP>(*clientWnd.Last(WM_RELK_RSP_DEVICE_VIDEO));
  EXPECT_EQ(refused.video.szCodec[0], 0);
  EXPECT_EQ(refused.audio.szCodec[0], 0);

  // With one video allowed, a second stream is refused by the SDK itself.
  client.InviteDeviceVideo(id, "AA-BB-CC-DD-EE-FF:10.0.0.6", 1, 0);
  ASSERT_TRUE(WaitFor([&] { return serverWnd.CountOf(WM_RELK_REQ_DEVICE_VIDEO) == 2; }));
  _VIDEO_PARAM video{};
  std::strcpy(video.szCodec, "H264");
  EXPECT_GT(server.RspDeviceVideo(0, "AA-BB-CC-DD-EE-FF:10.0.0.6", 1, 0, 0,
                                  serverWnd.Last(WM_RELK_REQ_DEVICE_VIDEO)->lParam, &video, nullptr),
            0);
  client.InviteDeviceVideo(id, "AA-BB-CC-DD-EE-FF:10.0.0.7", 1, 0);
  // Three answers have reached the client by now: the application's refusal, the accepted video
  // and the refusal over the limit. The server's window saw two requests, because the third was
  // turned down before reaching it.
  ASSERT_TRUE(WaitFor([&] { return clientWnd.CountOf(WM_RELK_RSP_DEVICE_VIDEO) == 3; }));
  EXPECT_EQ(serverWnd.CountOf(WM_RELK_REQ_DEVICE_VIDEO), 2);
  EXPECT_STREQ(RelkWindow::As<_RELK_VIDEO_RSP>(*clientWnd.Last(WM_RELK_RSP_DEVICE_VIDEO)).szKey,
               "AA-BB-CC-DD-EE-FF:10.0.0.7");
}

TEST_F(RelkPair, ReportsCommandsAndPresetsReachTheOtherSide) {
  intptr_t id = LogIn();
  ASSERT_GT(id, 0);
  // These three reports answer no request; they go to the logged-in client unasked. The values
  // differ so that a swapped argument shows: channel 3 must come back in the block and state 2 in
  // lParam.
  server.ReportDeviceState("AA-BB-CC-DD-EE-FF:10.0.0.5", 3, 2);
  _DEV_ALARM_INFO alarm{};
  alarm.nAlarmType = 14;
  std::strcpy(alarm.szText, "motion");
  EXPECT_EQ(server.ReportAlarmInfo("AA-BB-CC-DD-EE-FF:10.0.0.5", 1, &alarm), 0);
  server.RspInvitePreset("AA-BB-CC-DD-EE-FF:10.0.0.5", 0, 2, "1|2|3");
  ASSERT_TRUE(WaitFor([&] {
    return clientWnd.CountOf(WM_RELK_DEVICE_STATE) && clientWnd.CountOf(WM_RELK_ALARM_INFO) &&
           clientWnd.CountOf(WM_RELK_RSP_PRESET_LIST);
  }));
  const relk_test::Received* state = clientWnd.Last(WM_RELK_DEVICE_STATE);
  EXPECT_EQ(state->lParam, 2);
  EXPECT_EQ(RelkWindow::As<_RELK_KEY_REQ>(*state).nChannel, 3);
  const relk_test::Received* alarmMsg = clientWnd.Last(WM_RELK_ALARM_INFO);
  _DEV_ALARM_INFO got{};
  // An alarm message has two blocks: the key block that names the device, and the alarm itself in
  // the second one, copied out here.
  std::memcpy(&got, alarmMsg->second.data(), sizeof got);
  EXPECT_EQ(got.nAlarmType, 14);
  EXPECT_STREQ(got.szText, "motion");
  EXPECT_STREQ(RelkWindow::As<_RELK_KEY_REQ>(*alarmMsg).szKey, "AA-BB-CC-DD-EE-FF:10.0.0.5");
  EXPECT_STREQ(RelkWindow::As<_RELK_PRESET_BLOCK>(*clientWnd.Last(WM_RELK_RSP_PRESET_LIST)).szText, "1|2|3");

  client.InvitePreset(id, "AA-BB-CC-DD-EE-FF:10.0.0.5", 0, 2);
  EXPECT_EQ(client.SetPtzDirection(id, "AA-BB-CC-DD-EE-FF:10.0.0.5", 1, 2, 21, 5, 6), 0);
  EXPECT_EQ(client.SetPtzPreset(id, "AA-BB-CC-DD-EE-FF:10.0.0.5", 1, 2, "goto 4"), 0);
  EXPECT_EQ(client.SetPtzAdvance(id, "AA-BB-CC-DD-EE-FF:10.0.0.5", 1, 2, 9), 0);
  // An unknown login gives -1, while the commands that were sent return 0. Note that
  // InviteDeviceList reports the same mistake with 0.
  EXPECT_EQ(client.SetPtzAdvance(id + 9, "x", 1, 2, 9), -1);
  ASSERT_TRUE(WaitFor([&] {
    return serverWnd.CountOf(WM_RELK_REQ_PRESET_LIST) && serverWnd.CountOf(WM_RELK_REQ_PTZ_DIRECTION) &&
           serverWnd.CountOf(WM_RELK_REQ_PTZ_PRESET) && serverWnd.CountOf(WM_RELK_REQ_PTZ_ADVANCE);
  }));
  // The last three arguments, 21, 5 and 6, land in nCode, nPan and nTilt, and the 2 before them in
  // nChannel.
  auto ptz = RelkWindow::As<_RELK_PTZ_REQ>(*serverWnd.Last(WM_RELK_REQ_PTZ_DIRECTION));
  EXPECT_EQ(ptz.nChannel, 2);
  EXPECT_EQ(ptz.nPan, 5);
  EXPECT_EQ(ptz.nTilt, 6);
  EXPECT_EQ(ptz.nCode, 21);
  EXPECT_STREQ(RelkWindow::As<_RELK_PRESET_BLOCK>(*serverWnd.Last(WM_RELK_REQ_PTZ_PRESET)).szText, "goto 4");
  // The advance command uses the same block as the direction command and carries its single value,
  // 9, in nPan.
  EXPECT_EQ(RelkWindow::As<_RELK_PTZ_REQ>(*serverWnd.Last(WM_RELK_REQ_PTZ_ADVANCE)).nPan, 9);
}

TEST_F(RelkPair, StoppedServerLosesTheLoginAndARestartTakesItBack) {
  intptr_t id = LogIn();
  ASSERT_GT(id, 0);
  server.StopRelk();
  ASSERT_TRUE(WaitFor([&] { return clientWnd.CountOf(WM_RELK_LOGIN_LOST) == 1; }));
  EXPECT_EQ(clientWnd.Last(WM_RELK_LOGIN_LOST)->lParam, id);
  // After the loss message the old id is dead and requests on it fail; the client has to log in
  // anew.
  EXPECT_EQ(client.InviteDeviceList(id), 0);
  // The port number is given this time instead of 0, so the restart must be able to bind again
  // straight after the stop.
  ASSERT_EQ(server.StartRelk("127.0.0.1", port, 100, 10), 1) << "the same port again";
  intptr_t again = LogIn();
  // Numbering goes on across the lost connection, so a late use of the old id cannot hit the new
  // login.
  EXPECT_GT(again, id);
  // An orderly logout is no lost login.
  client.LoginOut(again);
  PumpMessages(300);
  EXPECT_EQ(clientWnd.CountOf(WM_RELK_LOGIN_LOST), 1);
}

TEST_F(RelkPair, APeerThatLeavesHasItsStreamsClosed) {
  intptr_t id = LogIn();
  ASSERT_GT(id, 0);
  client.InviteDeviceVideo(id, "AA-BB-CC-DD-EE-FF:10.0.0.5", 0, 3);
  ASSERT_TRUE(WaitFor([&] { return serverWnd.CountOf(WM_RELK_REQ_DEVICE_VIDEO) == 1; }));
  _VIDEO_PARAM video{};
  std::strcpy(video.szCodec, "H264");
  ASSERT_GT(server.RspDeviceVideo(0, "AA-BB-CC-DD-EE-FF:10.0.0.5", 0, 3, 0,
                                  serverWnd.Last(WM_RELK_REQ_DEVICE_VIDEO)->lParam, &video, nullptr),
            0);
  // Waiting for the answer makes sure the video is established on both sides before the client
  // leaves, which sets this case apart from a request that is still unanswered.
  ASSERT_TRUE(WaitFor([&] { return clientWnd.CountOf(WM_RELK_RSP_DEVICE_VIDEO) == 1; }));
  client.LoginOut(id);
  // The client never asked for the close. The server's engine raises the same message on its
  // behalf when the link goes, so the application has one path for releasing a stream.
  ASSERT_TRUE(WaitFor([&] { return serverWnd.CountOf(WM_RELK_REQ_CLOSE_VIDEO) == 1; }));
  auto close = RelkWindow::As<_RELK_KEY_REQ>(*serverWnd.Last(WM_RELK_REQ_CLOSE_VIDEO));
  EXPECT_STREQ(close.szKey, "AA-BB-CC-DD-EE-FF:10.0.0.5");
  EXPECT_EQ(close.nStream, 0);
  EXPECT_EQ(close.nChannel, 3);
  EXPECT_TRUE(WaitFor([&] { return server.PeerCount() == 0; }));
}

TEST_F(RelkPair, MisbehavingPeersAreCutOff) {
  // Garbage instead of frames.
  int garbage = RawConnect(port);
  ASSERT_GE(garbage, 0);
  ::send(garbage, "GET / HTTP/1.0\r\n\r\n", 18, MSG_NOSIGNAL);
  EXPECT_TRUE(ClosedWithin(garbage, 3000));
  ::close(garbage);
  // A request before any login.
  int early = RawConnect(port);
  std::string frame = kavo::relk::EncodeFrame(kavo::relk::kDevListReq, 1, nullptr, 0);
  ::send(early, frame.data(), frame.size(), MSG_NOSIGNAL);
  EXPECT_TRUE(ClosedWithin(early, 3000));
  ::close(early);
  // A peer that says nothing is dropped once its silence passes the limit.
  int silent = RawConnect(port);
  EXPECT_TRUE(ClosedWithin(silent, 5000));
  ::close(silent);
  // None of the three peers got as far as the password check: the window is not bothered with
  // links that never send a login.
  EXPECT_EQ(serverWnd.checks, 0);
  EXPECT_TRUE(WaitFor([&] { return server.PeerCount() == 0; }));
  // A server that never greets: the login gives up.
  int quiet = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(quiet, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(quiet, 1);
  socklen_t len = sizeof addr;
  getsockname(quiet, reinterpret_cast<sockaddr*>(&addr), &len);
  EXPECT_EQ(client.Login("127.0.0.1", ntohs(addr.sin_port), "admin", "admin"), 0);
  ::close(quiet);
}

// A server and a client with timings of their own, the server started for `users`.
struct TimedPair {
  TimedPair(const RelkTiming& timing, int users)
      : server(timing), client(timing), serverWnd(server), clientWnd(client) {
    // The outcome is kept in a flag because the framework's fatal assertions cannot be used in a
    // constructor. Tests must check started before using the pair.
    started = server.StartRelk("127.0.0.1", 0, 100, users) == 1;
    port = server.ListenPort();
  }
  RelkEngine server, client;
  RelkWindow serverWnd, clientWnd;
  bool started = false;
  int port = 0;
};

// The asking side learns why it was refused, and logs it once for each
// server and reason (its re-login asks again and again).
TEST(RelkLoginVerdicts, TheRefusalsReasonReachesTheAskingSideAndItsLog) {
  relk_test::TestLog log;
  ASSERT_TRUE(log.Opened());
  TimedPair pair(FastTiming(), 1);
  ASSERT_TRUE(pair.started);
  struct Case {
    const char* what;
    const char* password;
    int32_t verdict;
  };
  // The order of the cases matters. The first login is never logged out and holds the single
  // place. The wrong passwords after it are still reported as refused and not as full, so the
  // password is judged before the limit; a right password then finds the place taken.
  const Case cases[] = {{"accepted", "admin", kRelkLoginAccepted},
                        {"a wrong password", "wrong", kRelkLoginRefused},
                        {"a wrong password again", "wrong", kRelkLoginRefused},
                        {"the one place taken", "admin", kRelkLoginFull},
                        {"the one place taken again", "admin", kRelkLoginFull}};
  for (const Case& c : cases) {
    // The value 99 is none of the expected verdicts, so a call that leaves the variable untouched
    // fails the comparison.
    int32_t verdict = 99;
    const intptr_t login = LoginWhilePumping(pair.client, pair.port, "admin", c.password, &verdict);
    EXPECT_EQ(login > 0, c.verdict == kRelkLoginAccepted) << c.what;
    EXPECT_EQ(verdict, c.verdict) << c.what;
  }
  const std::string at = "127.0.0.1:" + std::to_string(pair.port);
  // Each refusal happened twice and must be logged once, with one line per reason for the same
  // server.
  EXPECT_EQ(log.Count("Relk: the relay server " + at + " refused the login: a wrong user name or password"), 1);
  EXPECT_EQ(log.Count("Relk: the relay server " + at + " refused the login: every place of its service is taken"), 1);
  int32_t verdict = 99;
  EXPECT_EQ(pair.client.Login("127.0.0.1", 1, "admin", "admin", &verdict), 0);
  EXPECT_EQ(verdict, kRelkLoginUnanswered) << "nothing listens on port 1";
}

// Nine links that ping but never log in hold no place: the users the limit
// allows log in beside them, and they are closed once the login time has passed.
TEST(RelkStrangers, NeverKeepAUserOutAndAreClosedWhenTheyDoNotLogIn) {
  RelkTiming timing = FastTiming();
  // The silence limit is set well above the login limit, so a link closed after about 1.5 seconds
  // was closed for not logging in and not for being quiet.
  timing.silenceMs = 5000;
  timing.loginMs = 1500;
  relk_test::TestLog log;
  ASSERT_TRUE(log.Opened());
  TimedPair pair(timing, 2);
  ASSERT_TRUE(pair.started);
  relk_test::Strangers strangers(pair.port, "127.0.0.1", 9);
  ASSERT_TRUE(WaitFor([&] { return pair.server.PeerCount() == 9; }, 3000)) << "all nine came in";
  const intptr_t first = LoginWhilePumping(pair.client, pair.port, "admin", "admin");
  const intptr_t second = LoginWhilePumping(pair.client, pair.port, "admin", "admin");
  EXPECT_GT(first, 0) << "the strangers hold no place";
  EXPECT_GT(second, 0);
  EXPECT_EQ(LoginWhilePumping(pair.client, pair.port, "admin", "admin"), 0) << "the users themselves fill the limit";
  ASSERT_TRUE(WaitFor([&] { return strangers.Open() == 0; }, 6000)) << "links that never log in are closed";
  for (size_t i = 0; i < strangers.Count(); ++i) {
    // The bounds leave room around the 1500 ms login limit. The upper one stays below the 5000 ms
    // silence limit, so a close caused by silence would be caught here.
    EXPECT_GE(strangers.ClosedAt(i), 1000) << "they had their time to log in";
    EXPECT_LT(strangers.ClosedAt(i), 4000) << "the pings did not keep them";
  }
  EXPECT_TRUE(WaitFor([&] { return pair.server.PeerCount() == 2; }, 3000));
  // Two accepted logins and the one over the limit make three: a login is checked even when every
  // place is taken. The nine strangers add none.
  EXPECT_EQ(pair.serverWnd.checks, 3);
  EXPECT_EQ(log.Count("a link from 127.0.0.1 sent no login"), 1) << "said once for the address, not for each link";
}

// One address cannot fill the server with links that do not log in: past
// its bound its oldest idle link makes room for the newest, and a user of
// another address logs in meanwhile.
TEST_F(RelkPair, LinksNotLoggedInAreBoundedPerSource) {
  const int many = RelkEngine::kMaxStrangersPerSource + 14;
  relk_test::Strangers strangers(port, "127.0.0.2", many);
  ASSERT_TRUE(WaitFor([&] { return strangers.Open() <= RelkEngine::kMaxStrangersPerSource; }, 3000));
  // The wait above ends as soon as the count falls to the bound. This further pause gives surplus
  // closes time to show, so the equality check can fail if too many links are dropped.
  WaitFor([] { return false; }, 200);  // every close has arrived
  EXPECT_EQ(strangers.Open(), RelkEngine::kMaxStrangersPerSource);
  for (int i = 0; i < many; ++i) {
    // With 14 links more than the bound, links 0 to 13 must have been closed and those from 14 on
    // must still be open. A negative closing time stands for a link that is still open.
    const bool newest = i >= many - RelkEngine::kMaxStrangersPerSource;
    EXPECT_EQ(strangers.ClosedAt(static_cast<size_t>(i)) < 0, newest) << "link " << i;
  }
  EXPECT_GT(LogIn(), 0) << "another address is not held up";
}

// Wrong passwords from one address are checked one at a time, each after a
// longer wait than the last; a right one from another address is not held up.
TEST(RelkStrangers, RefusedLoginsAreSlowedPerSource) {
  RelkTiming timing = FastTiming();
  // Logins held back by the growing wait are silent for over a second, so the silence limit is
  // raised to keep it from closing them first.
  timing.silenceMs = 10000;
  // The wait starts at 200 ms and doubles with each refusal up to the cap: 200, 400, then 800.
  timing.refusalMs = 200;
  timing.refusalMaxMs = 800;
  relk_test::TestLog log;
  ASSERT_TRUE(log.Opened());
  TimedPair pair(timing, 10);
  ASSERT_TRUE(pair.started);
  const int64_t start = kavo::relk::SteadyMs();
  // The four guesses run on threads of their own because each blocks until its verdict, while this
  // thread pumps so that the window can check them.
  std::vector<std::future<std::pair<int, int64_t>>> guesses;
  for (int i = 0; i < 4; ++i)
    guesses.push_back(std::async(std::launch::async, [&, i] {
      const int verdict = RawLogin(pair.port, "127.0.0.3", "admin", "guess" + std::to_string(i));
      return std::make_pair(verdict, kavo::relk::SteadyMs() - start);
    }));
  // The pause puts the guesses ahead of the right login. If that one came in first, its early
  // answer would say nothing about being held up by them.
  WaitFor([] { return false; }, 100);  // the guesses are in
  auto right = std::async(std::launch::async, [&] {
    const int verdict = RawLogin(pair.port, "127.0.0.4", "admin", "admin");
    return std::make_pair(verdict, kavo::relk::SteadyMs() - start);
  });
  // A zero wait asks whether the result is there without blocking, so messages go on being pumped
  // until all are done; calling get too early would stop them.
  auto ready = [](auto& f) { return f.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; };
  ASSERT_TRUE(WaitFor(
      [&] {
        for (auto& g : guesses)
          if (!ready(g)) return false;
        return ready(right);
      },
      15000));
  int64_t last = 0;
  for (auto& g : guesses) {
    const auto [verdict, at] = g.get();
    EXPECT_EQ(verdict, 1);
    // The guesses may be served in a different order from the one they were started in, so the
    // latest finish is taken over all four.
    last = std::max(last, at);
  }
  // Waits of 200, 400 and 800 ms come between the four checks.
  EXPECT_GE(last, 1400) << "the guesses were checked at line speed";
  const auto [verdict, at] = right.get();
  EXPECT_EQ(verdict, 0);
  EXPECT_LT(at, last) << "the right login from elsewhere came before the last guess";
  // Four guesses and one right login. The slowed logins were checked once each, not repeated while
  // they waited.
  EXPECT_EQ(pair.serverWnd.checks, 5);
  EXPECT_EQ(log.Count("a login from 127.0.0.3 was refused"), 1) << "said once for the four guesses";
  EXPECT_EQ(log.Count("127.0.0.4"), 0) << "a right login says nothing";
  // A right login ends the address's episode: its next refusal is said again.
  auto pumped = [&](const std::string& password) {  // the window answers the check on this thread
    auto login = std::async(std::launch::async, [&] { return RawLogin(pair.port, "127.0.0.3", "admin", password); });
    WaitFor([&] { return ready(login); }, 15000);
    return login.get();
  };
  // The right login clears the address's record of refusals, so the wrong one after it starts a
  // new episode and brings the log count from 1 to 2.
  EXPECT_EQ(pumped("admin"), 0);
  EXPECT_EQ(pumped("guess again"), 1);
  EXPECT_EQ(log.Count("a login from 127.0.0.3 was refused"), 2);
}

// A logged-in peer that stops reading: reporting its frames never waits.
TEST_F(RelkPair, MediaForAPeerThatReadsNothingIsDroppedNotWaitedFor) {
  int fd = RawConnect(port);
  ASSERT_GE(fd, 0);
  kavo::relk::RelkFrameParser parser;
  kavo::relk::RelkFrame hello;
  char buffer[4096];
  // The handshake is done by hand because the socket must stay open and logged in without anything
  // reading it afterwards. The greeting is the last thing read from it.
  while (!parser.Next(hello)) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    ASSERT_GT(n, 0);
    parser.Feed(buffer, static_cast<size_t>(n));
  }
  std::string sealed, body;
  ASSERT_TRUE(kavo::relk::SealSecret(hello.body, GetMd5String("admin"), sealed));
  kavo::relk::PutText(body, "admin", 64);
  body += sealed;
  std::string login = kavo::relk::EncodeFrame(kavo::relk::kLogin, 1, body);
  ::send(fd, login.data(), login.size(), MSG_NOSIGNAL);
  // The login has been checked once this holds, so the video request that follows is not sent
  // ahead of it. The verdict frame is left unread on purpose.
  ASSERT_TRUE(WaitFor([&] { return serverWnd.checks == 1; }));
  _RELK_VIDEO_REQ req{};
  std::strcpy(req.szKey, "AA-BB-CC-DD-EE-FF:10.0.0.5");
  req.nStream = 1;
  // The first kRelkVideoReqWire bytes of the block go out as they lie in memory, so the field
  // offsets are part of the wire format. The frame type is the window message number itself.
  std::string invite = kavo::relk::EncodeFrame(WM_RELK_REQ_DEVICE_VIDEO, 0, &req, kRelkVideoReqWire);
  ::send(fd, invite.data(), invite.size(), MSG_NOSIGNAL);
  ASSERT_TRUE(WaitFor([&] { return serverWnd.CountOf(WM_RELK_REQ_DEVICE_VIDEO) == 1; }));
  _VIDEO_PARAM video{};
  std::strcpy(video.szCodec, "H264");
  intptr_t relay = server.RspDeviceVideo(0, req.szKey, 1, 0, 0, serverWnd.Last(WM_RELK_REQ_DEVICE_VIDEO)->lParam,
                                         &video, nullptr);
  ASSERT_GT(relay, 0);
  // 400 MB of frames against socket buffers of a few MB: only dropping lets this end.
  std::string frame(1 << 20, 'f');
  // Each frame is 1 MiB and nothing reads the socket, so the buffers fill early in the loop. A
  // reporting call that waited for room would then hang this thread and the test with it.
  for (int i = 0; i < 400; ++i)
    server.ReportAVData(relay, req.szKey, 1, 0, 0, reinterpret_cast<const BYTE*>(frame.data()),
                        static_cast<int>(frame.size()), nullptr);
  ::close(fd);
  // The peer that left takes its stream with it.
  EXPECT_TRUE(WaitFor([&] { return serverWnd.CountOf(WM_RELK_REQ_CLOSE_VIDEO) == 1; }));
}

}  // namespace

// A replay session belongs to the peer that started it: another peer's
// control for the same file never reaches it, answers go to its link only,
// and a peer that leaves has its sessions stopped.
TEST_F(RelkPair, RecordSessionsAnswerOnlyTheirOwnPeer) {
  const intptr_t login = LogIn();
  const std::unique_ptr<Second> second = LogInSecond();
  RelkEngine& other = second->engine;
  RelkWindow& otherWnd = second->wnd;
  const intptr_t otherLogin = second->login;
  ASSERT_GT(login, 0);
  ASSERT_GT(otherLogin, 0);
  _RELK_FILE_REQ start{};
  std::strcpy(start.szKey, "AA-BB-CC-DD-EE-FF:10.0.0.5");
  std::strcpy(start.szPath, "/rec/Record/Cam/Local/Schedule/2024/5/1/080000-vv-1.avi");
  ASSERT_TRUE(client.AskServer(login, WM_RELK_REQ_REPLAY_START, kavo::relk::BodyOf(start)));
  ASSERT_TRUE(WaitFor([&] { return serverWnd.CountOf(WM_RELK_REQ_REPLAY_START) == 1; }));
  const relk_test::Received asked = *serverWnd.Last(WM_RELK_REQ_REPLAY_START);
  // For a replay, lParam is the session: control messages carry it back to the application, and
  // answers must quote it together with the asking peer's link.
  const LPARAM session = asked.lParam;
  const int link = RelkWindow::As<_RELK_FILE_REQ>(asked).nLink;
  EXPECT_NE(session, 0);
  EXPECT_NE(link, 0) << "the SDK names the asking peer's link";

  _RELK_REPLAY_CTRL pause{};
  std::strcpy(pause.szPath, start.szPath);
  pause.nValue = 3;
  // The other peer's control is sent first, with the same path. The two links are independent,
  // though, so arrival order is not fixed; the test waits for one control and then a little longer
  // for a second that must not come.
  ASSERT_TRUE(other.AskServer(otherLogin, WM_RELK_REQ_REPLAY_CONTROL, kavo::relk::BodyOf(pause)));
  ASSERT_TRUE(client.AskServer(login, WM_RELK_REQ_REPLAY_CONTROL, kavo::relk::BodyOf(pause)));
  ASSERT_TRUE(WaitFor([&] { return serverWnd.CountOf(WM_RELK_REQ_REPLAY_CONTROL) >= 1; }));
  WaitFor([] { return false; }, 300);
  ASSERT_EQ(serverWnd.CountOf(WM_RELK_REQ_REPLAY_CONTROL), 1) << "the other peer's control was dropped";
  EXPECT_EQ(serverWnd.Last(WM_RELK_REQ_REPLAY_CONTROL)->lParam, session);

  _RELK_REPLAY_START_RSP answer{};
  answer.nTotal = 60;
  // The session is right but the link is not, so this answer must be dropped. The correct one
  // follows, and after another pause the client must have received exactly one.
  server.AnswerPeer(link + 1, session, WM_RELK_RSP_REPLAY_START, kavo::relk::BodyOf(answer), false, false);
  server.AnswerPeer(link, session, WM_RELK_RSP_REPLAY_START, kavo::relk::BodyOf(answer), false, false);
  ASSERT_TRUE(WaitFor([&] { return clientWnd.CountOf(WM_RELK_RSP_REPLAY_START) == 1; }));
  WaitFor([] { return false; }, 300);
  EXPECT_EQ(otherWnd.CountOf(WM_RELK_RSP_REPLAY_START), 0);
  EXPECT_EQ(clientWnd.CountOf(WM_RELK_RSP_REPLAY_START), 1) << "a wrong link is not answered";

  client.LoginOut(login);
  // The second control message is made by the server's engine and not sent by the client, which
  // left without stopping its replay. It repeats the session and path of the start, so the
  // application can stop it as it would on request.
  ASSERT_TRUE(WaitFor([&] { return serverWnd.CountOf(WM_RELK_REQ_REPLAY_CONTROL) == 2; }));
  const auto stop = RelkWindow::As<_RELK_REPLAY_CTRL>(*serverWnd.Last(WM_RELK_REQ_REPLAY_CONTROL));
  EXPECT_EQ(stop.nValue, 5) << "the vanished peer's replay is stopped";
  EXPECT_STREQ(stop.szPath, start.szPath);
  EXPECT_EQ(serverWnd.Last(WM_RELK_REQ_REPLAY_CONTROL)->lParam, session);
  other.LoginOut(otherLogin);
}
