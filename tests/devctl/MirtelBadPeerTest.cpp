// The device-control component against a scripted peer that breaks the
// protocol: it must log, drop or skip, and never crash or hang.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "sdk/mirtel/MirtelCtrl.h"
#include "sdk/mirtel/MirtelProtocol.h"
#include "tests/devctl/DevctlSupport.h"
#include "tests/support/TestSupport.h"

using namespace mirtel;

namespace {

// One scripted device: accepts connections on 127.0.0.1 and runs the script
// on each, in turn, until the test ends.
class ScriptedPeer {
 public:
  using Script = std::function<void(ScriptedPeer&, int fd, int connection)>;
  explicit ScriptedPeer(Script script) : m_script(std::move(script)) {
    m_listen = kavo::test::BindLoopback(SOCK_STREAM, &m_port);
    m_thread = std::thread([this] {
      for (int n = 0;; ++n) {
        int fd = accept(m_listen, nullptr, nullptr);
        if (fd < 0) return;
        m_current = fd;
        m_script(*this, fd, n);
        m_current = -1;
        close(fd);
      }
    });
  }
  ~ScriptedPeer() {
    shutdown(m_listen, SHUT_RDWR);
    int current = m_current;
    if (current >= 0) shutdown(current, SHUT_RDWR);  // ends a script waiting in Drain
    close(m_listen);
    m_thread.join();
  }
  int Port() const { return m_port; }

  static void Send(int fd, const std::string& bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // The next frame from the client; false when it closed.
  static bool Receive(int fd, Frame& frame) {
    FrameParser parser(kControlMagic);
    char c;
    while (recv(fd, &c, 1, 0) == 1) {
      parser.Feed(&c, 1);
      if (parser.Next(frame) == FrameParser::kFrame) return true;
    }
    return false;
  }
  // HELLO, then accepts whatever login comes.
  static bool Accept(int fd) {
    Send(fd, Pack(Hello{"nonce"}));
    Frame login;
    if (!Receive(fd, login)) return false;
    Send(fd, Pack(LoginResult{kLoginOk, "X", 0, 0}, login.seq));
    return true;
  }
  // Waits until the client closes.
  static void Drain(int fd) {
    Frame frame;
    while (Receive(fd, frame)) {
    }
  }

 private:
  Script m_script;
  int m_listen;
  int m_port = 0;
  std::atomic<int> m_current{-1};
  std::thread m_thread;
};

struct BadPeer : ::testing::Test {
  devctl_test::RecordingSink sink;
  std::unique_ptr<CMirtelCtrl> ctrl;
  void SetUp() override {
    ctrl = std::make_unique<CMirtelCtrl>(devctl_test::FastOptions());
    ctrl->Advise(&sink);
  }
  long Add(const ScriptedPeer& peer) { return ctrl->AddDevice("127.0.0.1", peer.Port(), "admin", "pw"); }
};

TEST_F(BadPeer, GarbageInsteadOfAGreetingIsAFailedConnect) {
  ScriptedPeer peer([](ScriptedPeer&, int fd, int) { ScriptedPeer::Send(fd, "HTTP/1.0 200 OK\r\n\r\n"); });
  long id = Add(peer);
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_CONNECT_FAILED));
  ctrl->DeleteDevice(id);
  EXPECT_EQ(sink.Statuses(id), std::vector<long>{MIRTEL_STATUS_CONNECT_FAILED});
}

TEST_F(BadPeer, UnknownAndMalformedMessagesAreSkipped) {
  ScriptedPeer peer([](ScriptedPeer&, int fd, int) {
    if (!ScriptedPeer::Accept(fd)) return;
    ScriptedPeer::Send(fd, EncodeFrame(kControlMagic, 0x7e, 0, "whatever"));
    ScriptedPeer::Send(fd, EncodeFrame(kControlMagic, kStatus, 0, std::string("\0\0\0\x1a\0\0\0\x09" "4", 9)));
    ScriptedPeer::Send(fd, EncodeFrame(kControlMagic, kMediaData, 0, std::string("\0\0\0\x03\0\0\0\x02" "ab\0\0\0\0", 14)));
    ScriptedPeer::Send(fd, Pack(Status{26, "4"}));
    ScriptedPeer::Drain(fd);
  });
  long id = Add(peer);
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_CHANNEL_COUNT));
  EXPECT_EQ(sink.Statuses(id), (std::vector<long>{MIRTEL_STATUS_LOGIN_OK, MIRTEL_STATUS_CHANNEL_COUNT}));
  // A short frame-info field is padded to its 16 bytes.
  ASSERT_EQ(sink.Of("media_data", id).size(), 1u);
  EXPECT_EQ(sink.Of("media_data", id)[0].info, std::string(16, '\0').replace(0, 2, "ab"));
}

TEST_F(BadPeer, OversizeLengthDropsTheConnection) {
  ScriptedPeer peer([](ScriptedPeer&, int fd, int n) {
    if (!ScriptedPeer::Accept(fd)) return;
    if (n == 0) ScriptedPeer::Send(fd, std::string("MRTL\x01\x20\0\0\0\0\0\0\xff\xff\xff\xff", 16));
    ScriptedPeer::Drain(fd);
  });
  long id = Add(peer);
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_CONNECTION_LOST));
  EXPECT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_LOGIN_OK, 2));  // and it comes back
}

TEST_F(BadPeer, APeerThatStopsMidFrameIsDropped) {
  ScriptedPeer peer([](ScriptedPeer&, int fd, int n) {
    if (!ScriptedPeer::Accept(fd) || n > 0) return ScriptedPeer::Drain(fd);
    std::string frame = Pack(Status{26, "8"});
    ScriptedPeer::Send(fd, frame.substr(0, 10));
  });
  long id = Add(peer);
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_CONNECTION_LOST));
  EXPECT_TRUE(sink.Of("status", id).size() >= 2);
  EXPECT_EQ(sink.Of("status", id)[1].a, MIRTEL_STATUS_CONNECTION_LOST);
}

TEST_F(BadPeer, AsilentPeerIsDroppedAfterTheDeadPeerTime) {
  MirtelOptions options = devctl_test::FastOptions();
  options.keepAliveMs = 50;
  options.deadPeerMs = 200;
  ctrl = std::make_unique<CMirtelCtrl>(options);
  ctrl->Advise(&sink);
  ScriptedPeer peer([](ScriptedPeer&, int fd, int) {
    if (!ScriptedPeer::Accept(fd)) return;
    ScriptedPeer::Drain(fd);  // never answers the keep-alive
  });
  long id = Add(peer);
  EXPECT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_CONNECTION_LOST));
}

TEST_F(BadPeer, AnUnansweredUploadKeepsTheDeviceBusy) {
  std::promise<void> ended;
  ScriptedPeer peer([&](ScriptedPeer&, int fd, int) {
    if (!ScriptedPeer::Accept(fd)) return;
    Frame frame;
    while (ScriptedPeer::Receive(fd, frame))
      if (frame.type == kUploadEnd) ended.set_value();  // and no UPLOAD_RESULT
    });
  long id = Add(peer);
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_LOGIN_OK));
  std::string path = kavo::test::MakeTempDir("busy") + "cfg.xml";
  kavo::test::WriteFile(path, "<Config />");
  ASSERT_EQ(ctrl->UploadFile(id, 0, path.c_str()), MIRTEL_OK);
  ended.get_future().wait();
  EXPECT_EQ(ctrl->GetUploadProgress(id), 99);
  EXPECT_EQ(ctrl->UploadFile(id, 0, path.c_str()), MIRTEL_E_BUSY);
  EXPECT_EQ(ctrl->DownloadFile(id, 0, "/mnt/nand/config.xml", (path + ".back").c_str()), MIRTEL_E_BUSY);
}

TEST_F(BadPeer, AnUnfinishedDownloadBlocksPlayback) {
  ScriptedPeer peer([&](ScriptedPeer&, int fd, int) {
    if (!ScriptedPeer::Accept(fd)) return;
    Frame frame;
    while (ScriptedPeer::Receive(fd, frame)) {
      if (frame.type != kDownloadTime) continue;
      ScriptedPeer::Send(fd, Pack(DownloadBegin{0, 1000}, frame.seq));  // and never the data
      ScriptedPeer::Send(fd, Pack(Status{26, "1"}));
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
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));
  EXPECT_EQ(ctrl->NvrReplayStart(id, 1, "20240301000000"), MIRTEL_OK);
}

}  // namespace
