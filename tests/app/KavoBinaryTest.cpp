// The real program, started as a user starts it: its own data folder, the
// offscreen platform, real files, real processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <cstring>

#include <atomic>
#include <memory>
#include <vector>

#include "core/AppUtils.h"
#include "core/DevInfoFile.h"
#include "core/DevPassword.h"
#include "core/GlobalLists.h"
#include "sdk/pulvex/PullUrl.h"
#include "tests/app/KavoProcess.h"
#include "tests/desk/CoreDump.h"
#include "tests/desk/Desk.h"
#include "tests/support/TestSupport.h"
#include "tests/xmlgate/HostileXml.h"
#include "tools/devsim/DevSim.h"
#include "tools/devsim/DevSimConfig.h"
#include "tools/rtspserver/RtspTestServer.h"
#include "tools/silentcam/SilentCamera.h"

namespace {

using kavo::test::AsTheProgram;
using kavo::test::CoreDump;
using kavo::test::ReadFile;
using kavo::test::WriteFile;

// An ONVIF camera gone bad on 127.0.0.1: every request, whatever it asks,
// is answered with the next of the texts that once crashed the client.
class HostileOnvifServer {
 public:
  HostileOnvifServer() {
    using namespace kavo::test;
    replies_ = {NestedHiddenByComment(), NestedHiddenByCdata(), SlashRepeated(),
                BillionLaughs(),         ExternalEntity(),      NestedTalkParams()};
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
         "<LoginPsw>admin</LoginPsw><OnvifDev>1</OnvifDev><OnvifSerAddr>" +
         url +
         "</OnvifSerAddr></Dev></DevList><GroupList><Group><GroupName nType=\"1\">Default</GroupName></Group>"
         "</GroupList></DevInfo>\n";
}

using KavoBinaryTest = kavo::test::KavoProcessTest;
using kavo::test::Reaper;

TEST_F(KavoBinaryTest, AutologinStartsTheMainWindowAndASessionEndClosesInOrder) {
  pid_t first = Start({"autologin"});
  ASSERT_TRUE(WaitForLog("CLumoraDlg::CreateActiveDlg():End create active dialog...", 30))
      << ReadFile(home + "Kavo-Log/clientlog.txt");

  // A second start finds the first one and shows its box; the session's
  // end (SIGTERM) closes it even while that modal box waits for a person.
  pid_t second = Start({});
  ASSERT_TRUE(WaitForLog("CLumoraApp: the program runs already", 30));
  kill(second, SIGTERM);
  EXPECT_EQ(WaitExit(second, 20), 0);
  EXPECT_TRUE(std::filesystem::exists(runtime + "kavo.lock")) << "the instance lock is in the runtime folder";
  EXPECT_TRUE(std::filesystem::is_socket(runtime + "kavo-" + std::to_string(getuid()) + ".socket"))
      << "and so is the socket a second start finds the first one by";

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
  for (const char* engine : {"mirtel", "Pulvex", "Corda", "Findra", "Rewo", "Flowen"})
    EXPECT_EQ(log.find(std::string("LoadLibrary ") + engine + " failed."), std::string::npos)
        << engine << " is linked in and registers";
}

// The core files a fault left in a folder (the kernel's pattern "core" or
// "core.PID" there).
std::vector<std::string> CoreFilesIn(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name == "core" || name.rfind("core.", 0) == 0) found.push_back(entry.path().string());
  }
  return found;
}

// The line of /proc/PID/limits for the core file size.
std::string CoreLimitOf(pid_t pid) {
  std::istringstream lines(ReadFile("/proc/" + std::to_string(pid) + "/limits"));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Max core file size", 0) == 0) return line;
  return {};
}

// A fault in the program leaves its report in the data folder, and no core
// file unless the operator asked for one (the program holds secrets).
TEST_F(KavoBinaryTest, AFaultLeavesACrashReportAndACoreOnlyWhenAskedFor) {
  const std::string pattern = ReadFile("/proc/sys/kernel/core_pattern");
  const bool coresAreFiles = !pattern.empty() && pattern[0] != '|' && pattern.find('/') == std::string::npos;
  rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
  rlimit own{};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &own), 0);
  unlimited.rlim_max = own.rlim_max;
  unlimited.rlim_cur = own.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &unlimited), 0) << "the program inherits no limit of the test's";
  const std::string cwd = std::filesystem::current_path().string();
  for (const std::string& f : CoreFilesIn(cwd)) std::filesystem::remove(f);
  for (bool asked : {false, true}) {
    SCOPED_TRACE(asked ? "asked for" : "not asked for");
    std::filesystem::remove(home + "kavo.RPT");
    std::filesystem::remove(home + "Kavo-Log/clientlog.txt");  // the start below is waited for in a log of its own
    pid_t pid = Start({"autologin"},
                      asked ? std::vector<std::string>{"KAVO_CORE_DUMPS=1"} : std::vector<std::string>{});
    ASSERT_TRUE(WaitForLog("CLumoraDlg::CreateActiveDlg():End create active dialog...", 30));
    const std::string limit = CoreLimitOf(pid);
    EXPECT_EQ(limit.find(" 0 ") != std::string::npos, !asked) << limit;
    kill(pid, SIGSEGV);
    EXPECT_EQ(WaitExit(pid, 60), 128 + SIGSEGV);
    const std::string report = ReadFile(home + "kavo.RPT");
    EXPECT_NE(report.find("Exception code: 0000000B"), std::string::npos) << report;
    const std::vector<std::string> cores = CoreFilesIn(cwd);
    if (!asked) {
      EXPECT_TRUE(cores.empty()) << cores.front();
    } else if (coresAreFiles) {
      EXPECT_FALSE(cores.empty()) << "the operator's request gives a core in " << cwd;
    }
    for (const std::string& f : cores) std::filesystem::remove(f);
  }
  setrlimit(RLIMIT_CORE, &own);
}

// A core dump of a program logged into a device, made the way a debugger
// or a crash collector makes one, holds no device password: the device list
// and the engine keep it in memory that dumps leave out. The crash report of
// a fault stays as it is (above).
TEST_F(KavoBinaryTest, ACoreDumpOfALoggedInProgramHoldsNoDevicePassword) {
  ASSERT_TRUE(kavo::test::HaveGcore()) << "gdb's gcore is needed (scripts/deps/app.txt)";
  const std::string password = "Qz7-vault-" + std::to_string(getpid());
  DevSimConfig config;
  std::string why;
  ASSERT_TRUE(
      ParseDevSimConfig("[search]\nport = 0\n[device cam1]\nkind = ipc\naddress = 127.0.0.1\nport = 0\n"
                        "user = admin\npassword = " +
                            password + "\n",
                        config, &why))
      << why;
  CDevSim sim(config);
  ASSERT_TRUE(sim.Start(&why)) << why;

  // The device file as the program writes it: the password encrypted.
  WriteFile(home + "Config/DevInfo.xml",
            "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<DevInfo><DevList><Dev><DevType>1</DevType>"
            "<DevId>127.0.0.1</DevId><DevName>Door</DevName><GroupName>Default</GroupName><IPAddr>127.0.0.1</IPAddr>"
            "<LoginName>admin</LoginName><LoginPsw>" +
                password + "</LoginPsw><PtzPort>" + std::to_string(sim.ControlPort("cam1")) +
                "</PtzPort><VisitMod>1</VisitMod></Dev></DevList><GroupList><Group><GroupName nType=\"1\">Default"
                "</GroupName></Group></GroupList></DevInfo>\n");
  ASSERT_TRUE(kavo::test::ProtectDevInfoFile(home));
  const std::string stored = ReadFile(home + "Config/DevInfo.xml");
  ASSERT_NE(stored.find("<LoginPsw>ENC1:"), std::string::npos) << stored;
  ASSERT_EQ(stored.find(password), std::string::npos);

  pid_t kavo = Start({"autologin"});
  Reaper reaper{kavo};
  ASSERT_TRUE(sim.Journal().WaitFor("cam1 login ok user=admin", 30000)) << ReadFile(home + "Kavo-Log/clientlog.txt");
  ASSERT_TRUE(WaitForLog("DevName=Door login ok!", 10));

  const CoreDump core(kavo);
  ASSERT_TRUE(core.Made()) << core.said;
  EXPECT_GT(core.Count("DevName=Door"), 0u) << "the dump holds the program's memory";
  EXPECT_EQ(core.Count(password), 0u) << "the device password is in the core dump";
}

// A relay server that takes the connection and closes it: the program's
// login to it goes as far as building its proof of the password.
class ClosingListener {
 public:
  ClosingListener() {
    fd_ = kavo::test::BindLoopback(SOCK_STREAM, &port_);
    listen(fd_, 8);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        int c = accept(fd_, nullptr, nullptr);
        if (c < 0) continue;
        ++accepted_;
        close(c);
      }
    });
  }
  ~ClosingListener() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  int Port() const { return port_; }
  int Accepted() const { return accepted_; }

 private:
  int fd_ = -1, port_ = 0;
  std::atomic<int> accepted_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A core of the program playing a camera and logging into a relay server,
// taken as a debugger takes one: the relay server's password digest is
// nowhere in it, and the camera's password at most in the copy FFmpeg keeps
// for the RTSP session's authentication (README: what stays in memory).
TEST_F(KavoBinaryTest, ACoreOfAPlayingProgramHoldsTheRelayPasswordNowhereAndTheCameraPasswordOnlyInFfmpeg) {
  ASSERT_TRUE(kavo::test::HaveGcore()) << "gdb's gcore is needed (scripts/deps/app.txt)";
  std::string why;
  if (!kavo::CRtspTestServer::Available(&why)) GTEST_SKIP() << why;
  kavo::CRtspTestServer rtsp;
  ASSERT_TRUE(rtsp.Start(&why)) << why;
  ClosingListener relay;
  const std::string camPassword = "Cam7-vault-" + std::to_string(getpid());
  const std::string relayDigest = GetMd5String("relay-vault-" + std::to_string(getpid()));

  // The files as the program writes them: the passwords protected.
  WriteFile(home + "Config/DevInfo.xml",
            "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<DevInfo><DevList><Dev><DevType>1</DevType>"
            "<DevId>cam-gate</DevId><DevName>Gate</DevName><GroupName>Default</GroupName><IPAddr>127.0.0.1</IPAddr>"
            "<LoginName>admin</LoginName><LoginPsw>" +
                camPassword + "</LoginPsw><VisitMod>0</VisitMod><PtzPort>0</PtzPort><VideoPort>" +
                std::to_string(rtsp.Port()) +
                "</VideoPort><Online>0</Online></Dev></DevList><GroupList><Group><GroupName nType=\"1\">Default"
                "</GroupName></Group></GroupList></DevInfo>\n");
  WriteFile(home + "Config/Recover.xml",
            "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<RecoverInfo><SurStauts UserName=\"admin\" "
            "DevId=\"cam-gate\" DevName=\"Gate\" WndNo=\"0\" MonitorNum=\"0\" DispMode=\"4\" /></RecoverInfo>\n");
  ASSERT_TRUE(kavo::test::ProtectDevInfoFile(home));
  AsTheProgram(home, [&] {
    std::string stored;
    ASSERT_TRUE(ProtectDevPassword(relayDigest, "vss:127.0.0.1:" + std::to_string(relay.Port()), stored));
    WriteFile(home + "Config/VssInfo.xml",
              "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<VssList>\n<Kavo2Node DevName=\"Relay North\" "
              "IPAddr=\"127.0.0.1\" LoginName=\"admin\" Password=\"" +
                  stored + "\" nPort=\"" + std::to_string(relay.Port()) + "\" />\n</VssList>");
  });
  ASSERT_EQ(ReadFile(home + "Config/DevInfo.xml").find(camPassword), std::string::npos);

  pid_t kavo = Start({"autologin"});
  Reaper reaper{kavo};
  ASSERT_TRUE(WaitForLog("CRtspEvents::MediaRecv(): VideoParam=", 40)) << Log();
  for (int i = 0; i < 200 && relay.Accepted() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_GT(relay.Accepted(), 0) << "the program logged into the relay server";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the login has given up

  const CoreDump core(kavo);
  ASSERT_TRUE(core.Made()) << core.said;
  EXPECT_GT(core.Count("DevName=Gate"), 0u) << "the dump holds the program's memory";
  EXPECT_EQ(core.Count(relayDigest), 0u) << "the relay server's password digest";
  // FFmpeg's RTSP session keeps "user:password" as the url gave it (there
  // the password is percent-encoded) for answering the server's challenges.
  const std::string encoded = kavo::PercentEncode(camPassword);
  EXPECT_EQ(core.Count(camPassword), encoded == camPassword ? 1u : 0u) << "the camera's password";
  EXPECT_EQ(core.Count("admin:" + encoded + "@"), 0u) << "a url with the login";
}

// A fresh data folder: the documented initial password logs the
// administrator in, who must set a new one before the main window opens.
TEST_F(KavoBinaryTest, FirstStartAsksTheAdministratorForANewPassword) {
  kavo::desk::Desk desk;
  std::string why;
  ASSERT_TRUE(desk.Ready(&why)) << why;
  std::filesystem::remove_all(home + "Config");
  pid_t pid = Start({}, desk.Environment());

  // The login box takes the keyboard as it opens, on its account field.
  ASSERT_TRUE(desk.WaitForWindowOfSize(352, 206, 30)) << "no login box";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  desk.Type("admin");
  desk.Key("Tab");
  desk.Type("admin");
  desk.Key("Return");

  ASSERT_TRUE(desk.WaitForWindowOfSize(340, 150, 30)) << "the initial password opened no box for a new one";
  EXPECT_EQ(ReadFile(home + "Kavo-Log/clientlog.txt").find("CLumoraDlg::CreateActiveDlg()"), std::string::npos)
      << "the main window waits for the new password";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  desk.Type("night shift 7");
  desk.Key("Tab");
  desk.Type("night shift 7");
  desk.Key("Return");

  ASSERT_TRUE(WaitForLog("CLumoraDlg::CreateActiveDlg():End create active dialog...", 30))
      << ReadFile(home + "Kavo-Log/clientlog.txt");
  const std::string users = ReadFile(home + "Config/UserInfo.xml");
  EXPECT_NE(users.find(GetMd5String("night shift 7")), std::string::npos) << users;
  EXPECT_EQ(users.find(GetMd5String("admin")), std::string::npos) << "the initial password no longer logs in";
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, 30), 0);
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

// Cameras that take the connection and never answer hold neither the
// windows nor the close: each window says it waits, and a session end
// closes the program well before one exchange's time limit, keeping the
// windows for the next start.
TEST_F(KavoBinaryTest, SilentOnvifCamerasInWindowsHoldNeitherTheWindowsNorTheClose) {
  constexpr int kCameras = 6;
  std::vector<std::unique_ptr<kavo::test::CSilentCamera>> cameras;
  std::string devices, windows;
  for (int i = 0; i < kCameras; ++i) {
    cameras.push_back(std::make_unique<kavo::test::CSilentCamera>());
    ASSERT_TRUE(cameras.back()->Start());
    const std::string n = std::to_string(i + 1);
    devices += "<Dev><DevType>1</DevType><DevId>silent-" + n + "</DevId><DevName>Silent " + n +
               "</DevName><IPAddr>127.0.0.1</IPAddr><LoginName>admin</LoginName><LoginPsw>admin</LoginPsw>"
               "<OnvifDev>1</OnvifDev><OnvifSerAddr>" +
               cameras.back()->DeviceUrl() + "</OnvifSerAddr></Dev>";
    windows += "<SurStauts UserName=\"admin\" DevId=\"silent-" + n + "\" DevName=\"Silent " + n + "\" WndNo=\"" +
               std::to_string(i) + "\" MonitorNum=\"0\" DispMode=\"9\" />";
  }
  WriteFile(home + "Config/DevInfo.xml", "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<DevInfo><DevList>" + devices +
                                             "</DevList><GroupList><Group><GroupName nType=\"1\">Default</GroupName>"
                                             "</Group></GroupList></DevInfo>\n");
  WriteFile(home + "Config/Recover.xml",
            "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<RecoverInfo>" + windows + "</RecoverInfo>\n");
  pid_t kavo = Start({"autologin"});
  Reaper reaper{kavo};
  ASSERT_TRUE(WaitForLog("CLumoraDlg::CreateActiveDlg():End create active dialog...", 30)) << Log();
  for (int i = 1; i <= kCameras; ++i)
    ASSERT_TRUE(WaitForLog("waiting for the ONVIF device to tell its streams, DevName=Silent " + std::to_string(i), 10))
        << "window " << i << " waits for its camera\n"
        << Log();
  for (auto& camera : cameras)
    for (int i = 0; i < 200 && camera->Accepted() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (auto& camera : cameras) ASSERT_GT(camera->Accepted(), 0) << "every camera is being asked";
  kill(kavo, SIGTERM);
  // One exchange alone may last 8 s: the close ends long before.
  EXPECT_EQ(WaitExit(kavo, 6), 0) << Log();
  const std::string saved = ReadFile(home + "Config/Recover.xml");
  for (int i = 1; i <= kCameras; ++i)
    EXPECT_NE(saved.find("DevId=\"silent-" + std::to_string(i) + "\""), std::string::npos)
        << "the waiting window " << i << " opens again at the next start";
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
