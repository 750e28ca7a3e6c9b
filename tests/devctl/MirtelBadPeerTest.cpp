// The device-control component against a scripted peer that breaks the
// protocol: it must log, drop or skip, and never crash or hang.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "sdk/mirtel/MirtelCtrl.h"
#include "sdk/mirtel/MirtelProtocol.h"
#include "sys/SysLog.h"
#include "tests/devctl/DevctlSupport.h"
#include "tests/devctl/ScriptedDevice.h"
#include "tests/support/TestSupport.h"

using namespace mirtel;

namespace {

using devctl_test::PeerLink;
using devctl_test::ScriptedDevice;

// The component keeps the pointer given to Advise, so sink is declared before ctrl: members are
// destroyed in reverse order, and the component goes before the sink it reports to.
struct BadPeer : ::testing::Test {
  devctl_test::RecordingSink sink;
  std::unique_ptr<CMirtelCtrl> ctrl;
  void SetUp() override {
    ctrl = std::make_unique<CMirtelCtrl>(devctl_test::FastOptions());
    ctrl->Advise(&sink);
  }
  long Add(const ScriptedDevice& peer) { return ctrl->AddDevice("127.0.0.1", peer.Port(), "admin", "pw"); }
};

TEST_F(BadPeer, GarbageInsteadOfAGreetingIsAFailedConnect) {
  ScriptedDevice peer([](PeerLink& link, int) { link.Send("HTTP/1.0 200 OK\r\n\r\n"); }, /*raw=*/true);
  long id = Add(peer);
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_CONNECT_FAILED));
  ctrl->DeleteDevice(id);
  // The exact comparison also fails on a second CONNECT_FAILED, so retries that fail the same way
  // must stay silent.
  EXPECT_EQ(sink.Statuses(id), std::vector<long>{MIRTEL_STATUS_CONNECT_FAILED});
}

TEST_F(BadPeer, UnknownAndMalformedMessagesAreSkipped) {
  ScriptedDevice peer([](PeerLink& link, int) {
    if (!link.Accept()) return;
    link.Send(EncodeFrame(kControlMagic, 0x7e, 0, "whatever"));
    // A status of type 26 (0x1a) whose text announces 9 bytes but has one. The explicit size, 4 +
    // 4 + 1 = 9, keeps the zero bytes, which would otherwise end the string; the literal is split
    // because \x09 would swallow the 4 as another hex digit.
    link.Send(EncodeFrame(kControlMagic, kStatus, 0,
                          std::string("\0\0\0\x1a\0\0\0\x09"
                                      "4",
                                      9)));
    // Kind 3, a frame info of only 2 bytes and data of length 0: 4 + 4 + 2 + 4 = 14 bytes. The
    // split again keeps a and b out of the hex escape.
    link.Send(EncodeFrame(kControlMagic, kMediaData, 0,
                          std::string("\0\0\0\x03\0\0\0\x02"
                                      "ab\0\0\0\0",
                                      14)));
    // This valid status comes last and serves as a marker: once it is reported, the frames before
    // it on the link have been dealt with, so the exact list of statuses below can be checked.
    link.Send(Pack(Status{26, "4"}));
    link.Drain();
  });
  long id = Add(peer);
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_CHANNEL_COUNT));
  EXPECT_EQ(sink.Statuses(id), (std::vector<long>{MIRTEL_STATUS_LOGIN_OK, MIRTEL_STATUS_CHANNEL_COUNT}));
  // A short frame-info field is padded to its 16 bytes.
  ASSERT_EQ(sink.Of("media_data", id).size(), 1u);
  EXPECT_EQ(sink.Of("media_data", id)[0].info, std::string(16, '\0').replace(0, 2, "ab"));
}

TEST_F(BadPeer, OversizeLengthDropsTheConnection) {
  ScriptedDevice peer([](PeerLink& link, int n) {
    if (!link.Accept()) return;
    // A complete 16-byte header whose last four bytes announce 4294967295 bytes of payload. Only
    // the first connection (n is 0) sends it, so the reconnect can succeed.
    if (n == 0) link.Send(std::string("MRTL\x01\x20\0\0\0\0\0\0\xff\xff\xff\xff", 16));
    link.Drain();
  });
  long id = Add(peer);
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_CONNECTION_LOST));
  EXPECT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_LOGIN_OK, 2));  // and it comes back
}

TEST_F(BadPeer, APeerThatStopsMidFrameIsDropped) {
  ScriptedDevice peer([](PeerLink& link, int n) {
    // Later connections just stay open; only the first one breaks off.
    if (!link.Accept() || n > 0) return link.Drain();
    std::string frame = Pack(Status{26, "8"});
    // Ten bytes end inside the 16-byte header, then the handler returns with the frame unfinished.
    link.Send(frame.substr(0, 10));
  });
  long id = Add(peer);
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_CONNECTION_LOST));
  EXPECT_TRUE(sink.Of("status", id).size() >= 2);
  // The loss directly follows the login, so the cut frame was not reported as a channel count.
  EXPECT_EQ(sink.Of("status", id)[1].a, MIRTEL_STATUS_CONNECTION_LOST);
}

TEST_F(BadPeer, AsilentPeerIsDroppedAfterTheDeadPeerTime) {
  // Replaces the component made in SetUp, and the new one needs its own Advise. The dead-peer time
  // spans four keep-alive intervals, so the silence covers several unanswered probes.
  MirtelOptions options = devctl_test::FastOptions();
  options.keepAliveMs = 50;
  options.deadPeerMs = 200;
  ctrl = std::make_unique<CMirtelCtrl>(options);
  ctrl->Advise(&sink);
  ScriptedDevice peer([](PeerLink& link, int) {
    if (!link.Accept()) return;
    link.Drain();  // never answers the keep-alive
  });
  long id = Add(peer);
  EXPECT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_CONNECTION_LOST));
}

TEST_F(BadPeer, AnUnansweredUploadKeepsTheDeviceBusy) {
  // Declared before peer because the handler refers to it; it must outlive the scripted device.
  std::promise<void> ended;
  ScriptedDevice peer([&](PeerLink& link, int) {
    if (!link.Accept()) return;
    Frame frame;
    while (link.Receive(frame))
      if (frame.type == kUploadEnd) ended.set_value();  // and no UPLOAD_RESULT
  });
  long id = Add(peer);
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_LOGIN_OK));
  std::string path = kavo::test::MakeTempDir("busy") + "cfg.xml";
  kavo::test::WriteFile(path, "<Config />");
  ASSERT_EQ(ctrl->UploadFile(id, 0, path.c_str()), MIRTEL_OK);
  // After UPLOAD_END the whole file has been sent and only the result is outstanding. Progress
  // therefore stands at 99, since 100 is kept for a confirmed upload, and the device takes no
  // other transfer in either direction.
  ended.get_future().wait();
  EXPECT_EQ(ctrl->GetUploadProgress(id), 99);
  EXPECT_EQ(ctrl->UploadFile(id, 0, path.c_str()), MIRTEL_E_BUSY);
  EXPECT_EQ(ctrl->DownloadFile(id, 0, "/mnt/nand/config.xml", (path + ".back").c_str()), MIRTEL_E_BUSY);
}

TEST_F(BadPeer, AnUnfinishedDownloadBlocksPlayback) {
  ScriptedDevice peer([&](PeerLink& link, int) {
    if (!link.Accept()) return;
    Frame frame;
    while (link.Receive(frame)) {
      if (frame.type != kDownloadTime) continue;
      // The reply carries the request's sequence number, and it announces 1000 bytes of which none
      // follow, so progress stays at 0.
      link.Send(Pack(DownloadBegin{0, 1000}, frame.seq));  // and never the data
      link.Send(Pack(Status{26, "1"}));
    }
  });
  long id = Add(peer);
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_LOGIN_OK));
  std::string path = kavo::test::MakeTempDir("unfinished") + "day.avi";
  EXPECT_EQ(ctrl->QueryReplayReady(id), 1);
  ASSERT_EQ(ctrl->DownloadByTime(id, 1, "20240301000000", "20240301000100", path.c_str()), MIRTEL_OK);
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_CHANNEL_COUNT));  // the begin has been read
  EXPECT_EQ(ctrl->NvrReplayStart(id, 1, "20240301000000"), MIRTEL_E_DOWNLOADING);
  EXPECT_EQ(ctrl->QueryReplayReady(id), 0);
  EXPECT_EQ(ctrl->GetDownloadProgress(id), 0);
  ASSERT_EQ(ctrl->StopDownloadByTime(id, 1), MIRTEL_OK);
  // Stopping removes the partial file and frees the device: the playback refused a moment ago is
  // accepted next.
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));
  EXPECT_EQ(ctrl->NvrReplayStart(id, 1, "20240301000000"), MIRTEL_OK);
}

}  // namespace

namespace {

// A device that floods its link is read at the component's pace: what it
// sends past the frames of a second is dropped, the flood is logged once
// when it begins and once with its count when it ends, and the link stays
// up, so the answer the device sends after the flood arrives.
TEST_F(BadPeer, AFloodIsReadAtABoundedPaceAndLoggedOnce) {
  // The log sink holds these by shared ownership, so a failing ASSERT that leaves the test early
  // cannot leave it with dangling references. The mutex is there because lines can be logged from
  // another thread.
  auto lines = std::make_shared<std::vector<std::string>>();
  auto linesMutex = std::make_shared<std::mutex>();
  kavo::SetLogSink([lines, linesMutex](int, const std::string& line) {
    std::lock_guard<std::mutex> lock(*linesMutex);
    lines->push_back(line);
  });
  MirtelOptions options = devctl_test::FastOptions();
  options.maxFramesPerSecond = 100;
  ctrl = std::make_unique<CMirtelCtrl>(options);
  ctrl->Advise(&sink);
  // At 100 frames a second this is 200 seconds' worth, far more than could be delivered in the
  // time the test waits, so most of it has to be dropped.
  constexpr long kSent = 20000;
  ScriptedDevice peer([&](PeerLink& link, int) {
    if (!link.Accept()) return;
    // Send is part of the condition, so the flood stops as soon as the link fails.
    for (long i = 0; i < kSent && link.Send(Pack(AuxReply{0, 1, "flood"})); ++i) {
    }
    // A quiet second and more ends the flood; then one answer that must pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    link.Send(Pack(AuxReply{0, 2, "after"}));
    link.Drain();
  });
  const auto start = std::chrono::steady_clock::now();
  long id = Add(peer);
  ASSERT_TRUE(sink.WaitFor([&](const std::vector<devctl_test::SinkEvent>& events) {
    for (const devctl_test::SinkEvent& e : events)
      if (e.kind == "aux" && e.text == "after") return true;
    return false;
  }));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  long flood = 0;
  for (const devctl_test::SinkEvent& e : sink.Of("aux", id)) flood += e.text == "flood";
  EXPECT_GT(flood, 0);
  // The allowance grows with the time measured, plus one second for windows that do not line up
  // with the start: after 2.5 s at most 350 flood frames may have arrived.
  EXPECT_LE(flood, static_cast<long>(100 * (seconds + 1))) << "at most the frames of each second";
  EXPECT_EQ(sink.Statuses(id), std::vector<long>{MIRTEL_STATUS_LOGIN_OK}) << "the link stayed up";
  ctrl->DeleteDevice(id);
  // The log sink is taken away first because the loop below reads the lines without the mutex.
  kavo::SetLogSink(nullptr);
  int began = 0, counted = 0;
  for (const std::string& line : *lines) {
    began += line.find("sends more than 100 frames a second") != std::string::npos;
    counted += line.find("flooded its link") != std::string::npos;
  }
  EXPECT_EQ(began, 1);
  EXPECT_EQ(counted, 1);
}

}  // namespace

namespace {

// A serial registry that hears the question and never answers: the
// component goes on taking commands while its question waits (the registry
// has seen one try of two when a command returns), and the device then
// reports a failed connect.
TEST(SilentRegistry, HoldsNoCommandOfTheComponent) {
  int port = 0;
  const int registry = kavo::test::BindLoopback(SOCK_DGRAM, &port);
  ASSERT_GE(registry, 0);
  MirtelOptions options = devctl_test::FastOptions();
  options.registry = "127.0.0.1:" + std::to_string(port);
  devctl_test::RecordingSink sink;
  CMirtelCtrl ctrl(options);
  ctrl.Advise(&sink);
  const long nat = ctrl.AddDeviceNat("SIM00000009", 0, "admin", "pw");
  char buf[2048];
  pollfd p{registry, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1) << "the registry is asked";
  // Takes the first question out of the socket, so the later poll can only see a second try.
  ASSERT_GT(recv(registry, buf, sizeof buf, 0), 0);
  const long other = ctrl.AddDevice("127.0.0.1", 1, "admin", "pw");
  EXPECT_GT(other, 0);
  EXPECT_EQ(ctrl.DeleteDevice(other), MIRTEL_OK);
  pollfd again{registry, POLLIN, 0};
  // A timeout of 0 looks without waiting. Had AddDevice or DeleteDevice been held up by the
  // pending question, the second try would already be queued here.
  EXPECT_EQ(poll(&again, 1, 0), 0) << "the commands did not wait for the registry's second try";
  EXPECT_TRUE(sink.WaitForStatus(nat, MIRTEL_STATUS_CONNECT_FAILED));
  // Closing the component first means it has ended before its registry's socket goes away.
  ctrl.Close();
  close(registry);
}

}  // namespace
