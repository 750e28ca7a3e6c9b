#pragma once
// The real program as a user starts it, for the tests that drive the kavo
// binary: a data folder of its own with a saved administrator login, a
// runtime folder, the process and its log; a virtual X server with xdotool
// for the tests that type into its windows. KAVO_PATH names the binary.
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
  // Starts a window manager (openbox) on the display; false when there is none.
  bool StartWindowManager() {
    wm_ = fork();
    if (wm_ == 0) {
      setenv("DISPLAY", name_.c_str(), 1);
      execlp("openbox", "openbox", nullptr);
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return wm_ > 0 && waitpid(wm_, nullptr, WNOHANG) == 0;
  }
  // A screenshot of the whole display as PNG (ffmpeg's X11 capture).
  bool Screenshot(const std::string& png) const {
    int status = -1;
    kavo::test::RunCommand("ffmpeg -v error -y -f x11grab -video_size 1280x1024 -i " + name_ + " -frames:v 1 '" + png +
                               "' 2>&1",
                           &status);
    return status == 0;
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
    if (wm_ > 0) {
      kill(wm_, SIGTERM);
      waitpid(wm_, nullptr, 0);
      wm_ = 0;
    }
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  pid_t pid_ = -1;
  pid_t wm_ = 0;
  std::string name_;
};

}  // namespace kavo::test
