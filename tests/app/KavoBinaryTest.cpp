// The real program, started as a user starts it: its own data folder, the
// offscreen platform, real files, real processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "core/AppUtils.h"
#include "tests/support/TestSupport.h"

namespace {

using kavo::test::ReadFile;
using kavo::test::WriteFile;

// A settings file with the log on, automatic login of a saved admin password.
std::string UserInfoWithSavedLogin() {
  return kavo::test::SavedLoginUserInfo(GetMd5String("desk-2026"));  // not the initial password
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
  pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    pid_t pid = fork();
    if (pid == 0) {
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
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
  for (const char* engine : {"mirtel", "Pulvex", "Corda", "Findra", "Flowen"})
    EXPECT_EQ(log.find(std::string("LoadLibrary ") + engine + " failed."), std::string::npos)
        << engine << " is linked in and registers";
}

// A fault in the program leaves its report in the data folder.
TEST_F(KavoBinaryTest, AFaultLeavesACrashReport) {
  pid_t pid = Start({"autologin"});
  ASSERT_TRUE(WaitForLog("CLumoraDlg::CreateActiveDlg():End create active dialog...", 30));
  kill(pid, SIGSEGV);
  EXPECT_EQ(WaitExit(pid, 30), 128 + SIGSEGV);
  const std::string report = ReadFile(home + "kavo.RPT");
  EXPECT_NE(report.find("Exception code: 0000000B"), std::string::npos) << report;
}

// A virtual X server of the test's own, so that a keyboard can type into the
// real windows of the program.
class XDisplay {
 public:
  XDisplay() {
    for (int n = 90 + getpid() % 400; n < 990 && pid_ < 0; n += 7) {
      if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) continue;
      name_ = ":" + std::to_string(n);
      pid_ = fork();
      if (pid_ == 0) {
        execlp("Xvfb", "Xvfb", name_.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr);
        _exit(127);
      }
      for (int i = 0; i < 100 && !Ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (!Ready()) {
        Stop();
        pid_ = -1;
      }
    }
  }
  ~XDisplay() { Stop(); }
  bool Ready() const { return pid_ > 0 && std::filesystem::exists("/tmp/.X11-unix/X" + name_.substr(1)); }
  const std::string& Name() const { return name_; }
  // Runs xdotool with these arguments on this display; its output.
  std::string Tool(const std::string& args) const {
    return kavo::test::RunCommand("DISPLAY=" + name_ + " xdotool " + args + " 2>/dev/null");
  }
  // The window of that size, once it is mapped; 0 after the limit.
  std::string WaitForWindow(int width, int height, int seconds) const {
    for (int i = 0; i < seconds * 10; ++i) {
      std::istringstream ids(Tool("search --onlyvisible --class kavo"));
      for (std::string id; ids >> id;) {
        const std::string geometry = Tool("getwindowgeometry " + id);
        if (geometry.find(std::to_string(width) + "x" + std::to_string(height)) != std::string::npos) return id;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
  }
  // Gives the window the keyboard and types the keys (xdotool words).
  void Type(const std::string& window, const std::string& text) const {
    Tool("windowfocus --sync " + window);
    Tool("type --delay 30 '" + text + "'");
  }
  void Key(const std::string& window, const std::string& key) const {
    Tool("windowfocus --sync " + window);
    Tool("key " + key);
  }

 private:
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  pid_t pid_ = -1;
  std::string name_;
};

// A fresh data folder: the documented initial password logs the
// administrator in, who must set a new one before the main window opens.
TEST_F(KavoBinaryTest, FirstStartAsksTheAdministratorForANewPassword) {
  XDisplay display;
  ASSERT_TRUE(display.Ready()) << "Xvfb did not start";
  std::filesystem::remove_all(home + "Config");
  pid_t pid = Start({}, {"DISPLAY=" + display.Name(), "QT_QPA_PLATFORM=xcb"});

  const std::string login = display.WaitForWindow(352, 206, 30);
  ASSERT_FALSE(login.empty()) << "no login box";
  display.Type(login, "admin");
  display.Key(login, "Tab");
  display.Type(login, "admin");
  display.Key(login, "Return");

  const std::string change = display.WaitForWindow(340, 150, 30);
  ASSERT_FALSE(change.empty()) << "the initial password opened no box for a new one";
  EXPECT_EQ(ReadFile(home + "Kavo-Log/clientlog.txt").find("CLumoraDlg::CreateActiveDlg()"), std::string::npos)
      << "the main window waits for the new password";
  display.Type(change, "night shift 7");
  display.Key(change, "Tab");
  display.Type(change, "night shift 7");
  display.Key(change, "Return");

  ASSERT_TRUE(WaitForLog("CLumoraDlg::CreateActiveDlg():End create active dialog...", 30))
      << ReadFile(home + "Kavo-Log/clientlog.txt");
  const std::string users = ReadFile(home + "Config/UserInfo.xml");
  EXPECT_NE(users.find(GetMd5String("night shift 7")), std::string::npos) << users;
  EXPECT_EQ(users.find(GetMd5String("admin")), std::string::npos) << "the initial password no longer logs in";
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, 30), 0);
}

}  // namespace
