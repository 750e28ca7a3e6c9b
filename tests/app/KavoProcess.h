#pragma once
// The real program as a user starts it, for the tests that drive the kavo
// binary: a data folder of its own with a saved administrator login, a
// runtime folder, the process and its log (the desk of tests/desk gives it
// a screen, a window manager and a sound server). KAVO_PATH names the binary.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/AppUtils.h"
#include "tests/support/TestSupport.h"

namespace kavo::test {

// A settings file with the log on, automatic login of a saved admin password.
inline std::string UserInfoWithSavedLogin() {
  return kavo::test::SavedLoginUserInfo(GetMd5String("desk-2026"));  // not the initial password
}

class KavoProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = kavo::test::MakeTempDir("kavo-home");
    std::filesystem::create_directories(home + "Config");
    WriteFile(home + "Config/UserInfo.xml", UserInfoWithSavedLogin());
    runtime = kavo::test::MakeTempDir("runtime");
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  }
  // The program with these arguments and environment entries ("NAME=value").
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
      if (waitpid(pid, &status, WNOHANG) == pid)
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }
  std::string Log() const { return ReadFile(home + "Kavo-Log/clientlog.txt"); }
  // Waits for the text in the log, after its first `from` bytes (a later
  // start writes on after an earlier one's lines).
  bool WaitForLog(const std::string& text, int seconds, size_t from = 0) {
    for (int i = 0; i < seconds * 20; ++i) {
      const std::string log = ReadFile(home + "Kavo-Log/clientlog.txt");
      if (log.size() > from && log.find(text, from) != std::string::npos) return true;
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

}  // namespace kavo::test
