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

  // A second start finds the first one and shows its box; the session's
  // end (SIGTERM) closes it even while that modal box waits for a person.
  pid_t second = Start({});
  ASSERT_TRUE(WaitForLog("CLumoraApp: the program runs already", 30));
  kill(second, SIGTERM);
  EXPECT_EQ(WaitExit(second, 20), 0);
  EXPECT_TRUE(std::filesystem::exists(runtime + "kavo.lock")) << "the instance lock is in the runtime folder";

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

}  // namespace
