// Three real SDK instances on loopback in a chain: A serves a device, B is
// logged into A and serves, C (and a second peer of B) are logged into B and
// ask B for A's device. B's routing callback names its login of A for A's
// client, as the main window's does.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "sdk/relk/RelkEngine.h"
#include "sdk/relk/RelkRecordWire.h"
#include "tests/relk/RelkTestSupport.h"

namespace {

using kavo::relk::BodyOf;
using kavo::relk::RelkEngine;
using relk_test::RelkWindow;
using relk_test::WaitFor;

constexpr char kKeyOfA[] = "0A-00-00-00-00-0A:127.0.0.1";

intptr_t LogInto(RelkEngine& client, RelkEngine& server) {
  return relk_test::LoginWhilePumping(client, server.ListenPort(), "admin", "admin");
}

// The route a main window gives: its login of the server whose own devices
// carry the key's MAC.
struct Route {
  std::string mac;
  intptr_t login = 0;
  static intptr_t Of(const char* key, int, int, void* user) {
    const auto* route = static_cast<const Route*>(user);
    return std::string(key).rfind(route->mac + ":", 0) == 0 ? route->login : 0;
  }
};

struct Frames {
  std::mutex mutex;
  std::vector<std::string> data;
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return data.size();
  }
  static int Collect(int, int, int, int, const BYTE* bytes, int length, const _FRAME_INFO*, void* user) {
    auto* self = static_cast<Frames*>(user);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->data.emplace_back(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    return 1;
  }
};

struct Instance {
  explicit Instance(bool serves) : wnd(engine) {
    if (serves) EXPECT_EQ(engine.StartRelk("127.0.0.1", 0, 16, 10), 1);
  }
  RelkEngine engine{relk_test::FastTiming()};
  RelkWindow wnd;
};

class RelkChain : public ::testing::Test {
 protected:
  void SetUp() override {
    loginBA = LogInto(b.engine, a.engine);
    ASSERT_GT(loginBA, 0);
    route = {"0A-00-00-00-00-0A", loginBA};
    b.engine.SetGetUserIdCallback(&Route::Of, &route);
    loginCB = LogInto(c.engine, b.engine);
    loginDB = LogInto(d.engine, b.engine);
    ASSERT_GT(loginCB, 0);
    ASSERT_GT(loginDB, 0);
  }
  void TearDown() override { b.engine.SetGetUserIdCallback(nullptr, nullptr); }

  // A answers the one video request it has for A's device; returns its relay.
  intptr_t AnswerAtA() {
    EXPECT_TRUE(WaitFor([&] { return a.wnd.CountOf(WM_RELK_REQ_DEVICE_VIDEO) == 1; }));
    const relk_test::Received* asked = a.wnd.Last(WM_RELK_REQ_DEVICE_VIDEO);
    if (!asked) return 0;
    _VIDEO_PARAM video{};
    std::strcpy(video.szCodec, "H264");
    return a.engine.RspDeviceVideo(0, kKeyOfA, 1, 0, 0, asked->lParam, &video, nullptr);
  }
  void SendFrame(intptr_t relay, const std::string& data, bool key) {
    _FRAME_INFO info{};
    info.nFlag = key ? 1 : 0;
    a.engine.ReportAVData(relay, kKeyOfA, 1, 0, 0, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<int>(data.size()), &info);
  }

  Instance a{true}, b{true}, c{false}, d{false};
  Route route;
  intptr_t loginBA = 0, loginCB = 0, loginDB = 0;
};

TEST_F(RelkChain, LiveVideoIsInvitedOnceForAllPeersAndEachStopIsItsOwn) {
  Frames atC, atD;
  c.engine.SetRealDataCallback(&Frames::Collect, kKeyOfA, 1, 0, &atC);
  d.engine.SetRealDataCallback(&Frames::Collect, kKeyOfA, 1, 0, &atD);
  c.engine.InviteDeviceVideo(loginCB, kKeyOfA, 1, 0);
  const intptr_t relay = AnswerAtA();
  ASSERT_GT(relay, 0);
  ASSERT_TRUE(WaitFor([&] { return c.wnd.CountOf(WM_RELK_RSP_DEVICE_VIDEO) == 1; }));
  EXPECT_STREQ(RelkWindow::As<_RELK_VIDEO_RSP>(*c.wnd.Last(WM_RELK_RSP_DEVICE_VIDEO)).video.szCodec, "H264");
  EXPECT_EQ(b.wnd.CountOf(WM_RELK_REQ_DEVICE_VIDEO), 0) << "B carries the request on, its window serves nothing";
  EXPECT_EQ(b.wnd.CountOf(WM_RELK_RSP_DEVICE_VIDEO), 0) << "nor does B's window show the video";

  d.engine.InviteDeviceVideo(loginDB, kKeyOfA, 1, 0);
  ASSERT_TRUE(WaitFor([&] { return d.wnd.CountOf(WM_RELK_RSP_DEVICE_VIDEO) == 1; })) << "answered from B at once";
  EXPECT_EQ(a.wnd.CountOf(WM_RELK_REQ_DEVICE_VIDEO), 1) << "A is asked once for both";

  SendFrame(relay, "key frame", true);
  ASSERT_TRUE(WaitFor([&] { return atC.Count() == 1 && atD.Count() == 1; }));

  // C's stop ends C's feed only: D keeps its picture and A its stream.
  c.engine.InviteCloseDeviceVideo(loginCB, kKeyOfA, 1, 0);
  WaitFor([] { return false; }, 200);
  SendFrame(relay, "next", false);
  ASSERT_TRUE(WaitFor([&] { return atD.Count() == 2; }));
  EXPECT_EQ(atC.Count(), 1u);
  EXPECT_EQ(a.wnd.CountOf(WM_RELK_REQ_CLOSE_VIDEO), 0);

  // The last viewer leaves: A closes.
  d.engine.LoginOut(loginDB);
  ASSERT_TRUE(WaitFor([&] { return a.wnd.CountOf(WM_RELK_REQ_CLOSE_VIDEO) == 1; }));
  EXPECT_STREQ(RelkWindow::As<_RELK_KEY_REQ>(*a.wnd.Last(WM_RELK_REQ_CLOSE_VIDEO)).szKey, kKeyOfA);
  EXPECT_TRUE(WaitFor([&] { return b.engine.ForwardCount() == 0; }));

  // Watched again and stopped by its only viewer: A closes again.
  c.engine.InviteDeviceVideo(loginCB, kKeyOfA, 1, 0);
  ASSERT_TRUE(WaitFor([&] { return a.wnd.CountOf(WM_RELK_REQ_DEVICE_VIDEO) == 2; }));
  a.engine.RspDeviceVideo(0, kKeyOfA, 1, 0, 0, a.wnd.Last(WM_RELK_REQ_DEVICE_VIDEO)->lParam, nullptr, nullptr);
  ASSERT_TRUE(WaitFor([&] { return c.wnd.CountOf(WM_RELK_RSP_DEVICE_VIDEO) == 2; }));
  c.engine.InviteCloseDeviceVideo(loginCB, kKeyOfA, 1, 0);
  ASSERT_TRUE(WaitFor([&] { return a.wnd.CountOf(WM_RELK_REQ_CLOSE_VIDEO) == 2; }));
  EXPECT_EQ(a.wnd.Last(WM_RELK_REQ_CLOSE_VIDEO)->lParam,
            RelkWindow::As<_RELK_VIDEO_REQ>(*a.wnd.Last(WM_RELK_REQ_DEVICE_VIDEO)).nLink)
      << "the close names the link that asked";
  c.engine.SetRealDataCallback(nullptr, kKeyOfA, 1, 0, nullptr);
  d.engine.SetRealDataCallback(nullptr, kKeyOfA, 1, 0, nullptr);
}

// B's own window and B's peers watch A's device over one invite of B's:
// whoever opens first, the other is answered from it, and each frame comes
// once to every one of them.
TEST_F(RelkChain, TheMiddleWindowAndItsPeersShareOneInviteAndSeeEachFrameOnce) {
  Frames atB, atC, atD;
  b.engine.SetRealDataCallback(&Frames::Collect, kKeyOfA, 1, 0, &atB);
  c.engine.SetRealDataCallback(&Frames::Collect, kKeyOfA, 1, 0, &atC);
  d.engine.SetRealDataCallback(&Frames::Collect, kKeyOfA, 1, 0, &atD);
  auto sendFrames = [&](intptr_t relay, const std::string& prefix, int count) {
    std::vector<std::string> sent;
    for (int i = 0; i < count; ++i) {
      sent.push_back(prefix + std::to_string(i));
      SendFrame(relay, sent.back(), i == 0);
    }
    return sent;
  };

  // The peer first, then B's own window.
  c.engine.InviteDeviceVideo(loginCB, kKeyOfA, 1, 0);
  const intptr_t relay = AnswerAtA();
  ASSERT_GT(relay, 0);
  ASSERT_TRUE(WaitFor([&] { return c.wnd.CountOf(WM_RELK_RSP_DEVICE_VIDEO) == 1; }));
  b.engine.InviteDeviceVideo(loginBA, kKeyOfA, 1, 0);
  ASSERT_TRUE(WaitFor([&] { return b.wnd.CountOf(WM_RELK_RSP_DEVICE_VIDEO) == 1; }))
      << "B's window is answered although its peer opened first";
  EXPECT_STREQ(RelkWindow::As<_RELK_VIDEO_RSP>(*b.wnd.Last(WM_RELK_RSP_DEVICE_VIDEO)).video.szCodec, "H264");
  WaitFor([] { return false; }, 200);
  EXPECT_EQ(a.wnd.CountOf(WM_RELK_REQ_DEVICE_VIDEO), 1) << "A is asked once for both";
  const std::vector<std::string> sent = sendFrames(relay, "first ", 10);
  ASSERT_TRUE(WaitFor([&] { return atB.Count() >= 10 && atC.Count() >= 10; }));
  WaitFor([] { return false; }, 200);
  EXPECT_EQ(atB.data, sent) << "each frame once in B's window";
  EXPECT_EQ(atC.data, sent) << "each frame once at B's peer";

  // The peer leaves: B's window keeps its picture, A its stream.
  c.engine.InviteCloseDeviceVideo(loginCB, kKeyOfA, 1, 0);
  WaitFor([] { return false; }, 200);
  SendFrame(relay, "alone", false);
  ASSERT_TRUE(WaitFor([&] { return atB.Count() == 11; }));
  EXPECT_EQ(a.wnd.CountOf(WM_RELK_REQ_CLOSE_VIDEO), 0);
  // B's window stops last: A closes.
  b.engine.InviteCloseDeviceVideo(loginBA, kKeyOfA, 1, 0);
  ASSERT_TRUE(WaitFor([&] { return a.wnd.CountOf(WM_RELK_REQ_CLOSE_VIDEO) == 1; }));
  EXPECT_TRUE(WaitFor([&] { return b.engine.ForwardCount() == 0; }));

  // B's window first, then a peer: the peer is answered from B's invite.
  atB.data.clear();
  b.engine.InviteDeviceVideo(loginBA, kKeyOfA, 1, 0);
  ASSERT_TRUE(WaitFor([&] { return a.wnd.CountOf(WM_RELK_REQ_DEVICE_VIDEO) == 2; }));
  const intptr_t again = a.engine.RspDeviceVideo(0, kKeyOfA, 1, 0, 0, a.wnd.Last(WM_RELK_REQ_DEVICE_VIDEO)->lParam,
                                                 nullptr, nullptr);
  ASSERT_TRUE(WaitFor([&] { return b.wnd.CountOf(WM_RELK_RSP_DEVICE_VIDEO) == 2; }));
  d.engine.InviteDeviceVideo(loginDB, kKeyOfA, 1, 0);
  ASSERT_TRUE(WaitFor([&] { return d.wnd.CountOf(WM_RELK_RSP_DEVICE_VIDEO) == 1; })) << "answered from B at once";
  EXPECT_EQ(a.wnd.CountOf(WM_RELK_REQ_DEVICE_VIDEO), 2) << "no second invite for the peer";
  const std::vector<std::string> resent = sendFrames(again, "second ", 10);
  ASSERT_TRUE(WaitFor([&] { return atB.Count() >= 10 && atD.Count() >= 10; }));
  WaitFor([] { return false; }, 200);
  EXPECT_EQ(atB.data, resent);
  EXPECT_EQ(atD.data, resent);
  // B's window stops first: the peer keeps watching.
  b.engine.InviteCloseDeviceVideo(loginBA, kKeyOfA, 1, 0);
  WaitFor([] { return false; }, 200);
  EXPECT_EQ(a.wnd.CountOf(WM_RELK_REQ_CLOSE_VIDEO), 1);
  SendFrame(again, "for D", false);
  EXPECT_TRUE(WaitFor([&] { return atD.Count() == 11; }));
  for (RelkEngine* e : {&b.engine, &c.engine, &d.engine}) e->SetRealDataCallback(nullptr, kKeyOfA, 1, 0, nullptr);
}

// What A reports of its devices reaches B's peers as it reaches B; what A
// says of a device B does not route to A goes no further than B.
TEST_F(RelkChain, StatesAndAlarmsOfTheFarServerReachThePeersOfTheMiddleOne) {
  a.engine.ReportDeviceState(kKeyOfA, 0, 0);
  _DEV_ALARM_INFO alarm{};
  alarm.nAlarmType = 14;
  std::strcpy(alarm.szText, "motion");
  ASSERT_EQ(a.engine.ReportAlarmInfo(kKeyOfA, 0, &alarm), 0);
  for (RelkWindow* w : {&b.wnd, &c.wnd, &d.wnd}) {
    ASSERT_TRUE(WaitFor([&] { return w->CountOf(WM_RELK_DEVICE_STATE) == 1 && w->CountOf(WM_RELK_ALARM_INFO) == 1; }));
    EXPECT_STREQ(RelkWindow::As<_RELK_KEY_REQ>(*w->Last(WM_RELK_DEVICE_STATE)).szKey, kKeyOfA);
    EXPECT_EQ(w->Last(WM_RELK_DEVICE_STATE)->lParam, 0) << "offline";
    _DEV_ALARM_INFO got{};
    std::memcpy(&got, w->Last(WM_RELK_ALARM_INFO)->second.data(), sizeof got);
    EXPECT_EQ(got.nAlarmType, 14);
    EXPECT_STREQ(got.szText, "motion");
  }
  a.engine.ReportDeviceState(kKeyOfA, 0, 1);
  ASSERT_TRUE(WaitFor([&] { return c.wnd.CountOf(WM_RELK_DEVICE_STATE) == 2; }));
  EXPECT_EQ(c.wnd.Last(WM_RELK_DEVICE_STATE)->lParam, 1) << "online again";

  a.engine.ReportDeviceState("0E-00-00-00-00-0E:127.0.0.5", 0, 0);
  ASSERT_TRUE(WaitFor([&] { return b.wnd.CountOf(WM_RELK_DEVICE_STATE) == 3; }));
  WaitFor([] { return false; }, 300);
  EXPECT_EQ(c.wnd.CountOf(WM_RELK_DEVICE_STATE), 2) << "not a device B routes to A";
}

TEST_F(RelkChain, TheEndOfAVideoAndOfTheMiddleServerReachTheViewer) {
  c.engine.InviteDeviceVideo(loginCB, kKeyOfA, 1, 0);
  const intptr_t relay = AnswerAtA();
  ASSERT_TRUE(WaitFor([&] { return c.wnd.CountOf(WM_RELK_RSP_DEVICE_VIDEO) == 1; }));
  a.engine.CloseDeviceVideo(relay, kRelkEndStreamStopped);
  ASSERT_TRUE(WaitFor([&] { return c.wnd.CountOf(WM_RELK_VIDEO_ENDED) == 1; }));
  EXPECT_EQ(RelkWindow::As<_RELK_VIDEO_END>(*c.wnd.Last(WM_RELK_VIDEO_ENDED)).nReason, kRelkEndStreamStopped);

  // A goes away while C watches again: C is told the service stopped.
  c.engine.InviteDeviceVideo(loginCB, kKeyOfA, 1, 0);
  ASSERT_TRUE(WaitFor([&] { return a.wnd.CountOf(WM_RELK_REQ_DEVICE_VIDEO) == 2; }));
  a.engine.RspDeviceVideo(0, kKeyOfA, 1, 0, 0, a.wnd.Last(WM_RELK_REQ_DEVICE_VIDEO)->lParam, nullptr, nullptr);
  ASSERT_TRUE(WaitFor([&] { return c.wnd.CountOf(WM_RELK_RSP_DEVICE_VIDEO) == 2; }));
  a.engine.StopRelk();
  ASSERT_TRUE(WaitFor([&] { return c.wnd.CountOf(WM_RELK_VIDEO_ENDED) == 2; }));
  EXPECT_EQ(RelkWindow::As<_RELK_VIDEO_END>(*c.wnd.Last(WM_RELK_VIDEO_ENDED)).nReason, kRelkEndServiceStopped);
  // A request that cannot go on is refused by B's window, never left unanswered.
  b.wnd.onMessage = [&](const relk_test::Received& r) {
    if (r.msg == WM_RELK_REQ_DEVICE_VIDEO) b.engine.RspDeviceVideo(1, kKeyOfA, 1, 0, 0, r.lParam, nullptr, nullptr);
  };
  c.engine.InviteDeviceVideo(loginCB, kKeyOfA, 1, 0);
  EXPECT_TRUE(WaitFor([&] { return c.wnd.CountOf(WM_RELK_RSP_DEVICE_VIDEO) == 3; }));

  // B goes: its peers lose their login.
  b.engine.StopRelk();
  EXPECT_TRUE(WaitFor([&] { return c.wnd.CountOf(WM_RELK_LOGIN_LOST) == 1; }));
}

TEST_F(RelkChain, PtzSearchesAndSessionsGoThroughAndAnswerTheirOwnPeer) {
  _RELK_PTZ_REQ ptz{};
  std::strcpy(ptz.szKey, kKeyOfA);
  c.engine.SetPtzDirection(loginCB, kKeyOfA, 1, 0, 3, 4, 5);
  ASSERT_TRUE(WaitFor([&] { return a.wnd.CountOf(WM_RELK_REQ_PTZ_DIRECTION) == 1; }));
  EXPECT_EQ(RelkWindow::As<_RELK_PTZ_REQ>(*a.wnd.Last(WM_RELK_REQ_PTZ_DIRECTION)).nCode, 3);
  EXPECT_EQ(b.wnd.CountOf(WM_RELK_REQ_PTZ_DIRECTION), 0);

  // The same file replayed by C and D through B: each answer and control finds its own peer.
  _RELK_FILE_REQ start{};
  std::strcpy(start.szKey, kKeyOfA);
  std::strcpy(start.szPath, "/rec/Record/Cam/Local/Schedule/2026/12/18/100000-vv-1.avi");
  ASSERT_TRUE(c.engine.AskServer(loginCB, WM_RELK_REQ_REPLAY_START, BodyOf(start)));
  ASSERT_TRUE(WaitFor([&] { return a.wnd.CountOf(WM_RELK_REQ_REPLAY_START) == 1; }));
  const relk_test::Received forC = *a.wnd.Last(WM_RELK_REQ_REPLAY_START);
  ASSERT_TRUE(d.engine.AskServer(loginDB, WM_RELK_REQ_REPLAY_START, BodyOf(start)));
  ASSERT_TRUE(WaitFor([&] { return a.wnd.CountOf(WM_RELK_REQ_REPLAY_START) == 2; }));
  const relk_test::Received forD = *a.wnd.Last(WM_RELK_REQ_REPLAY_START);
  EXPECT_NE(forC.lParam, forD.lParam);
  EXPECT_EQ(b.wnd.CountOf(WM_RELK_REQ_REPLAY_START), 0);

  _RELK_REPLAY_START_RSP answer{};
  std::strcpy(answer.szPath, start.szPath);
  answer.nTotal = 60;
  a.engine.AnswerPeer(RelkWindow::As<_RELK_FILE_REQ>(forD).nLink, forD.lParam, WM_RELK_RSP_REPLAY_START, BodyOf(answer),
                      false, false);
  ASSERT_TRUE(WaitFor([&] { return d.wnd.CountOf(WM_RELK_RSP_REPLAY_START) == 1; }));
  WaitFor([] { return false; }, 200);
  EXPECT_EQ(c.wnd.CountOf(WM_RELK_RSP_REPLAY_START), 0) << "D's answer is D's";

  _RELK_REPLAY_CTRL stop{};
  std::strcpy(stop.szKey, kKeyOfA);
  std::strcpy(stop.szPath, start.szPath);
  stop.nValue = 5;
  ASSERT_TRUE(c.engine.AskServer(loginCB, WM_RELK_REQ_REPLAY_CONTROL, BodyOf(stop)));
  ASSERT_TRUE(WaitFor([&] { return a.wnd.CountOf(WM_RELK_REQ_REPLAY_CONTROL) == 1; }));
  EXPECT_EQ(a.wnd.Last(WM_RELK_REQ_REPLAY_CONTROL)->lParam, forC.lParam) << "C's stop ends C's replay only";

  // D leaves: its replay is stopped at A as D would have asked.
  d.engine.LoginOut(loginDB);
  ASSERT_TRUE(WaitFor([&] { return a.wnd.CountOf(WM_RELK_REQ_REPLAY_CONTROL) == 2; }));
  EXPECT_EQ(a.wnd.Last(WM_RELK_REQ_REPLAY_CONTROL)->lParam, forD.lParam);
  EXPECT_EQ(RelkWindow::As<_RELK_REPLAY_CTRL>(*a.wnd.Last(WM_RELK_REQ_REPLAY_CONTROL)).nValue, 5);

  // A search that A no longer answers ends when A goes, with a failure.
  _RELK_DATE_SEARCH_REQ day{};
  std::strcpy(day.szKey, kKeyOfA);
  day.nYear = 2026, day.nMonth = 12, day.nDay = 18;
  ASSERT_TRUE(c.engine.AskServer(loginCB, WM_RELK_REQ_REPLAY_SEARCH_BYDATE, BodyOf(day)));
  ASSERT_TRUE(WaitFor([&] { return a.wnd.CountOf(WM_RELK_REQ_REPLAY_SEARCH_BYDATE) == 1; }));
  a.engine.StopRelk();
  ASSERT_TRUE(WaitFor([&] { return c.wnd.CountOf(WM_RELK_RSP_REPLAY_SEARCH_BYDATE) == 1; }));
  EXPECT_TRUE(WaitFor([&] { return b.engine.ForwardCount() == 0; }));
}

// The stop of a download relayed through B: the far server's own notice
// reads as the end of the file, B's notice when the far server is lost as
// the loss; to a peer that knows no reason both are a stop of that file.
TEST_F(RelkChain, ADownloadsStopTellsTheEndOfTheFileFromTheLossOfItsServer) {
  _RELK_FILE_REQ start{};
  std::strcpy(start.szKey, kKeyOfA);
  std::strcpy(start.szPath, "/rec/Record/Cam/Local/Schedule/2026/12/18/100000-vv-1.avi");
  auto download = [&](int count) {
    EXPECT_TRUE(c.engine.AskServer(loginCB, WM_RELK_REQ_DLOAD_START, BodyOf(start)));
    EXPECT_TRUE(WaitFor([&] { return a.wnd.CountOf(WM_RELK_REQ_DLOAD_START) == count; }));
    return *a.wnd.Last(WM_RELK_REQ_DLOAD_START);
  };
  const relk_test::Received first = download(1);
  _RELK_FILE_NOTICE ended{};
  std::strcpy(ended.szKey, kKeyOfA);
  std::strcpy(ended.szPath, start.szPath);
  a.engine.AnswerPeer(RelkWindow::As<_RELK_FILE_REQ>(first).nLink, first.lParam, WM_RELK_DLOAD_STOPPED, BodyOf(ended),
                      true, false);
  ASSERT_TRUE(WaitFor([&] { return c.wnd.CountOf(WM_RELK_DLOAD_STOPPED) == 1; }));
  auto notice = RelkWindow::As<_RELK_FILE_NOTICE>(*c.wnd.Last(WM_RELK_DLOAD_STOPPED));
  EXPECT_STREQ(notice.szPath, start.szPath);
  EXPECT_EQ(NoticeReason(notice), kRelkNoticeEnded);

  download(2);
  a.engine.StopRelk();
  ASSERT_TRUE(WaitFor([&] { return c.wnd.CountOf(WM_RELK_DLOAD_STOPPED) == 2; }));
  notice = RelkWindow::As<_RELK_FILE_NOTICE>(*c.wnd.Last(WM_RELK_DLOAD_STOPPED));
  EXPECT_STREQ(notice.szPath, start.szPath) << "the same file's stop to a peer that knows no reason";
  EXPECT_EQ(NoticeReason(notice), kRelkNoticeServerLost);

  // A path that fills its field leaves no room: a plain stop.
  _RELK_FILE_NOTICE longPath{};
  std::memset(longPath.szPath, 'p', kRelkPathSize - 2);
  SetNoticeReason(longPath, kRelkNoticeServerLost);
  EXPECT_EQ(std::string(longPath.szPath), std::string(kRelkPathSize - 2, 'p'));
  EXPECT_EQ(NoticeReason(longPath), kRelkNoticeEnded);
}

// Two servers logged into each other, each routing the other's client to
// the other: a request goes round once at most and is then refused.
// Two engines logged into each other refuse the login that closes the loop,
// at both ends: the server that sees its own server log in (and logs it
// once), and the client that finds its own peer behind the server's answer.
TEST(RelkChainLoop, TheLoginThatWouldCloseALoopOfTwoIsRefusedAtBothEnds) {
  relk_test::TestLog log;
  ASSERT_TRUE(log.Opened());
  Instance a{true}, b{true};
  ASSERT_GT(LogInto(a.engine, b.engine), 0) << "A logs into B";
  for (int attempt = 0; attempt < 2; ++attempt) {
    int32_t verdict = kRelkLoginUnanswered;
    EXPECT_EQ(relk_test::LoginWhilePumping(b.engine, a.engine.ListenPort(), "admin", "admin", &verdict), 0);
    EXPECT_EQ(verdict, kRelkLoginLoop) << "B is told why";
  }
  EXPECT_TRUE(WaitFor([&] { return a.engine.PeerCount() == 0; })) << "A serves no peer: it refused B";
  EXPECT_EQ(log.Count("Relk: a login from 127.0.0.1 was refused: it comes from the relay server 127.0.0.1:"), 1)
      << "A says so once";
  EXPECT_EQ(log.Count("given up: it is logged into this client, a loop"), 1) << "and B once";

  // The other way round: B's own login closes the loop, B sees A among its
  // peers behind A's answer, even from a server that accepted it.
  Instance c{true}, d{true};
  ASSERT_GT(LogInto(d.engine, c.engine), 0);
  int32_t verdict = kRelkLoginUnanswered;
  EXPECT_EQ(relk_test::LoginWhilePumping(c.engine, d.engine.ListenPort(), "admin", "admin", &verdict), 0);
  EXPECT_EQ(verdict, kRelkLoginLoop);
}

// Peers that do not name themselves (an older engine, or a user name too
// long to carry the id) can still log into each other: a request is then
// never passed round.
TEST(RelkChainLoop, ARequestIsNeverPassedRound) {
  Instance a{true}, b{true}, c{false};
  const std::string unnamed(48, 'u');  // no room for the id behind it
  for (RelkWindow* wnd : {&a.wnd, &b.wnd}) wnd->user = unnamed;
  const intptr_t ab = relk_test::LoginWhilePumping(a.engine, b.engine.ListenPort(), unnamed, "admin");
  const intptr_t ba = relk_test::LoginWhilePumping(b.engine, a.engine.ListenPort(), unnamed, "admin");
  ASSERT_GT(ab, 0);
  ASSERT_GT(ba, 0);
  Route toB{"0B-00-00-00-00-0B", ab}, toA{"0B-00-00-00-00-0B", ba};  // both claim the device is the other's
  a.engine.SetGetUserIdCallback(&Route::Of, &toB);
  b.engine.SetGetUserIdCallback(&Route::Of, &toA);
  const intptr_t ca = relk_test::LoginWhilePumping(c.engine, a.engine.ListenPort(), unnamed, "admin");
  ASSERT_GT(ca, 0);
  for (RelkWindow* wnd : {&a.wnd, &b.wnd})
    wnd->onMessage = [wnd, &a, &b](const relk_test::Received& r) {
      RelkEngine& engine = wnd == &a.wnd ? a.engine : b.engine;
      if (r.msg == WM_RELK_REQ_DEVICE_VIDEO)
        engine.RspDeviceVideo(1, "0B-00-00-00-00-0B:10.0.0.9", 1, RelkWindow::As<_RELK_VIDEO_REQ>(r).nChannel, 0,
                              r.lParam, nullptr, nullptr);
    };
  // Twenty videos (one invite per stream: a channel each).
  for (int i = 0; i < 20; ++i) c.engine.InviteDeviceVideo(ca, "0B-00-00-00-00-0B:10.0.0.9", 1, i);
  ASSERT_TRUE(WaitFor([&] { return c.wnd.CountOf(WM_RELK_RSP_DEVICE_VIDEO) == 20; }, 10000)) << "every one refused";
  EXPECT_EQ(a.wnd.CountOf(WM_RELK_REQ_DEVICE_VIDEO), 0) << "A carried each on (or refused it over its limit)";
  EXPECT_GE(b.wnd.CountOf(WM_RELK_REQ_DEVICE_VIDEO), 1) << "B's window refused what came through A";
  EXPECT_EQ(a.engine.ForwardCount(), 0u) << "nothing is kept for a refused video";
  EXPECT_EQ(b.engine.ForwardCount(), 0u) << "B carried nothing back to A";
  a.engine.SetGetUserIdCallback(nullptr, nullptr);
  b.engine.SetGetUserIdCallback(nullptr, nullptr);
}

}  // namespace
