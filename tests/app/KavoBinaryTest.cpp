// The real program, started as a user starts it: its own data folder, the
// offscreen platform, real files, real processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <vector>

#include "core/AppUtils.h"
#include "tests/support/TestSupport.h"
#include "tests/xmlgate/HostileXml.h"

namespace {

using kavo::test::ReadFile;
using kavo::test::WriteFile;

// A settings file with the log on, automatic login of a saved admin password.
std::string UserInfoWithSavedLogin() {
  const std::string digest = GetMd5String("admin");
  return "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n"
         "<UserInfo>\n"
         "\t<DispInfoSetting>\n\t\t<Title>Kavo</Title>\n\t\t<ExitConfirm>0</ExitConfirm>\n\t</DispInfoSetting>\n"
         "\t<mlog>1</mlog>\n"
         "\t<LoginSetting>\n\t\t<AutoLogin>0</AutoLogin>\n\t</LoginSetting>\n"
         "\t<LoginList>\n\t\t<Login>\n\t\t\t<UserName>admin</UserName>\n\t\t\t<Password>" + digest +
         "</Password>\n\t\t\t<SvrIp></SvrIp>\n\t\t\t<SvrPort></SvrPort>\n\t\t\t<LoginSvrFlg>0</LoginSvrFlg>\n"
         "\t\t\t<SaveFlg>1</SaveFlg>\n\t\t\t<LastUsingFlg>1</LastUsingFlg>\n\t\t</Login>\n\t</LoginList>\n"
         "\t<UserList>\n\t\t<User>\n\t\t\t<UserName>admin</UserName>\n\t\t\t<Password>" + digest +
         "</Password>\n\t\t\t<GroupName>default</GroupName>\n\t\t\t<RoleName>default</RoleName>\n"
         "\t\t\t<Desc></Desc>\n\t\t</User>\n\t</UserList>\n"
         "</UserInfo>\n";
}

// An ONVIF camera gone bad on 127.0.0.1: every request, whatever it asks,
// is answered with the next of the texts that once crashed the client.
class HostileOnvifServer {
 public:
  HostileOnvifServer() {
    using namespace kavo::test;
    replies_ = {NestedHiddenByComment(), NestedHiddenByCdata(), SlashRepeated(), BillionLaughs(),
                ExternalEntity(),        NestedTalkParams()};
    fd_ = kavo::test::BindLoopback(SOCK_STREAM, &port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~HostileOnvifServer() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/onvif/device_service"; }
  int served() const { return served_; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      // The request itself does not matter: read what came, answer, close.
      char buf[65536];
      pollfd r{c, POLLIN, 0};
      if (poll(&r, 1, 2000) > 0) recv(c, buf, sizeof buf, 0);
      const std::string& body = replies_[served_ % replies_.size()];
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      for (size_t sent = 0; sent < reply.size();) {
        ssize_t n = send(c, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      close(c);
      ++served_;
    }
  }
  std::vector<std::string> replies_;
  int fd_ = -1, port_ = 0;
  std::atomic<int> served_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A device list with one ONVIF camera at that service address.
std::string DevInfoWithOnvifCamera(const std::string& url) {
  return "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<DevInfo><DevList><Dev><DevType>1</DevType>"
         "<DevId>127.0.0.1</DevId><DevName>Gate</DevName><IPAddr>127.0.0.1</IPAddr><LoginName>admin</LoginName>"
         "<LoginPsw>admin</LoginPsw><OnvifDev>1</OnvifDev><OnvifSerAddr>" + url +
         "</OnvifSerAddr></Dev></DevList><GroupList><Group><GroupName nType=\"1\">Default</GroupName></Group>"
         "</GroupList></DevInfo>\n";
}

class KavoBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = kavo::test::MakeTempDir("kavo-home");
    std::filesystem::create_directories(home + "Config");
    WriteFile(home + "Config/UserInfo.xml", UserInfoWithSavedLogin());
    runtime = kavo::test::MakeTempDir("runtime");
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  }
  pid_t Start(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
      setenv("KAVO_HOME", home.c_str(), 1);
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      setenv("KAVO_LOG_PORT", "0", 1);
      std::vector<char*> argv{const_cast<char*>(KAVO_PATH)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(KAVO_PATH, argv.data());
      _exit(127);
    }
    return pid;
  }
  // Waits for a process to end; -1 when it is still running after the limit.
  static int WaitExit(pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }
  bool WaitForLog(const std::string& text, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
      if (ReadFile(home + "Kavo-Log/clientlog.txt").find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string home, runtime;
};

// Ends a started program when a test leaves early, so none outlives it.
struct Reaper {
  pid_t pid;
  ~Reaper() {
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

TEST_F(KavoBinaryTest, AutologinStartsTheMainWindowAndASessionEndClosesInOrder) {
  pid_t first = Start({"autologin"});
  ASSERT_TRUE(WaitForLog("CLumoraDlg::CreateActiveDlg():End create active dialog...", 30))
      << ReadFile(home + "Kavo-Log/clientlog.txt");

  // A second start finds the first one and ends at once.
  pid_t second = Start({});
  EXPECT_EQ(WaitExit(second, 20), 0);

  kill(first, SIGTERM);
  EXPECT_EQ(WaitExit(first, 30), 0);
  const std::string log = ReadFile(home + "Kavo-Log/clientlog.txt");
  size_t save = log.find("CLumoraDlg::OnClose():save the surveillance status");
  size_t destroy = log.find("CLumoraDlg::DestroyActiveDlg(): End destroy active dialog.");
  EXPECT_NE(save, std::string::npos);
  EXPECT_NE(destroy, std::string::npos);
  EXPECT_LT(save, destroy);
  EXPECT_TRUE(std::filesystem::exists(home + "Config/DevInfo.xml"));
  EXPECT_TRUE(std::filesystem::exists(home + "Config/RecInfo.xml"));
}

TEST_F(KavoBinaryTest, AHostileOnvifCameraNeitherCrashesNorHangsTheProgram) {
  HostileOnvifServer camera;
  WriteFile(home + "Config/DevInfo.xml", DevInfoWithOnvifCamera(camera.Url()));
  pid_t kavo = Start({"autologin"});
  Reaper reaper{kavo};
  ASSERT_TRUE(WaitForLog("CLumoraDlg::CreateActiveDlg():End create active dialog...", 30))
      << ReadFile(home + "Kavo-Log/clientlog.txt");
  // Every hostile text has been answered at least once and the program is still there.
  for (int i = 0; i < 600 && camera.served() < 8; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_GE(camera.served(), 8) << "the program stopped asking the camera";
  EXPECT_EQ(WaitExit(kavo, 0), -1) << "the program died";
  EXPECT_TRUE(WaitForLog("XML of ", 10)) << "a refusal is logged";
  const std::string log = ReadFile(home + "Kavo-Log/clientlog.txt");
  EXPECT_NE(log.find("nested too deep"), std::string::npos);
  EXPECT_NE(log.find("document type"), std::string::npos);

  // kavoctl asking the same camera gets an error, not a crash.
  int status = -1;
  const std::string out = kavo::test::RunCommand(std::string("KAVO_NET_SCOPE=loopback ") + KAVOCTL_PATH +
                                                     " onvif info " + camera.Url() + " admin admin 2>&1",
                                                 &status);
  EXPECT_GT(status, 0) << "an error exit, not a crash: " << out;

  kill(kavo, SIGTERM);
  EXPECT_EQ(WaitExit(kavo, 30), 0) << ReadFile(home + "Kavo-Log/clientlog.txt");
}

TEST_F(KavoBinaryTest, ADeviceFileNestedTooDeepIsSetAsideAndTheProgramStarts) {
  const std::string deep = kavo::test::DeepDevInfo(50000);
  WriteFile(home + "Config/DevInfo.xml", deep);
  pid_t kavo = Start({"autologin"});
  Reaper reaper{kavo};
  ASSERT_TRUE(WaitForLog("CLumoraDlg::CreateActiveDlg():End create active dialog...", 30))
      << ReadFile(home + "Kavo-Log/clientlog.txt");
  std::vector<std::string> aside;
  for (const auto& e : std::filesystem::directory_iterator(home + "Config"))
    if (e.path().filename().string().rfind("DevInfo.xml.bad-", 0) == 0) aside.push_back(e.path().string());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(ReadFile(aside[0]), deep) << "kept as it was";
  EXPECT_EQ(ReadFile(home + "Config/DevInfo.xml").find("<Dev><Dev>"), std::string::npos);
  EXPECT_TRUE(WaitForLog("Config file DevInfo.xml cannot be parsed (nested too deep", 10))
      << ReadFile(home + "Kavo-Log/clientlog.txt");
  kill(kavo, SIGTERM);
  EXPECT_EQ(WaitExit(kavo, 30), 0);
}

}  // namespace
