// The real program, started as a user starts it: its own data folder, the
// offscreen platform, real files, real processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/AppUtils.h"
#include "tests/support/TestSupport.h"

namespace {

using kavo::test::ReadFile;
using kavo::test::WriteFile;

// A settings file with the log on, automatic login of a saved admin password.
std::string UserInfoWithSavedLogin() { return kavo::test::SavedLoginUserInfo(GetMd5String("admin")); }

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

}  // namespace
