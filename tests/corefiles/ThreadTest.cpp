#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "core/AppUtils.h"
#include "core/CProcessInfo.h"
#include "core/CThread.h"
#include "core/JMutex.h"
#include "core/JThread.h"
#include "core/Settings.h"
#include "tests/support/TestSupport.h"

namespace {

// A one-way latch the test opens.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  void Open() {
    std::lock_guard<std::mutex> l(m);
    open = true;
    cv.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return open; });
  }
};

struct Shared {
  Gate entered, release;
  std::atomic<int> runs{0};
};

// Its body only touches the state it shares with the test, so the object
// may go away while the thread still runs.
class GatedThread : public CThread {
 public:
  explicit GatedThread(std::shared_ptr<Shared> s, DWORD result = 42) : m_shared(std::move(s)), m_result(result) {}
  DWORD Run() override {
    std::shared_ptr<Shared> s = m_shared;
    DWORD result = m_result;
    ++s->runs;
    s->entered.Open();
    s->release.Wait();
    return result;
  }

 private:
  std::shared_ptr<Shared> m_shared;
  DWORD m_result;
};

void WaitUntilEnded(CThread& t) {
  DWORD code = STILL_ACTIVE;
  while (t.GetExitCode(&code) && code == STILL_ACTIVE) std::this_thread::yield();
}

TEST(CThread, StartIsIdempotentAndExitCodeFollowsTheThread) {
  auto s = std::make_shared<Shared>();
  GatedThread t(s);
  DWORD code = 0;
  EXPECT_FALSE(t.GetExitCode(&code)) << "no handle yet";
  EXPECT_TRUE(t.Start());
  EXPECT_TRUE(t.Start());
  s->entered.Wait();
  ASSERT_TRUE(t.GetExitCode(&code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_TRUE(t.SetPriority(-1));
  EXPECT_EQ(t.Suspend(), 0xFFFFFFFFu);
  EXPECT_EQ(t.Resume(), 0xFFFFFFFFu);
  s->release.Open();
  WaitUntilEnded(t);
  ASSERT_TRUE(t.GetExitCode(&code));
  EXPECT_EQ(code, 42u);
  EXPECT_TRUE(t.Start()) << "the ended thread's handle is still held";
  t.Stop();
  EXPECT_EQ(s->runs, 1);
  EXPECT_FALSE(t.GetExitCode(&code));
}

TEST(CThread, StopReleasesTheHandleSoTheNextStartRunsAgain) {
  auto s = std::make_shared<Shared>();
  s->release.Open();
  GatedThread t(s);
  t.Stop();  // never started: returns at once
  ASSERT_TRUE(t.Start());
  WaitUntilEnded(t);
  t.Stop();
  ASSERT_TRUE(t.Start());
  t.Stop();
  EXPECT_EQ(s->runs, 2);
}

// Two threads starting one object at the same moment start one run of Run.
TEST(CThread, TwoStartsAtOnceRunOnce) {
  for (int round = 0; round < 50; ++round) {
    auto s = std::make_shared<Shared>();
    s->release.Open();
    GatedThread t(s);
    std::atomic<int> ready{0};
    auto start = [&] {
      ++ready;
      while (ready < 2) std::this_thread::yield();
      EXPECT_TRUE(t.Start());
    };
    std::thread a(start), b(start);
    a.join();
    b.join();
    t.Stop();
    ASSERT_EQ(s->runs, 1) << "round " << round;
  }
}

TEST(CThread, TwoStopsAtOnceWaitOnce) {
  auto s = std::make_shared<Shared>();
  GatedThread t(s);
  ASSERT_TRUE(t.Start());
  s->entered.Wait();
  std::thread a([&] { t.Stop(); }), b([&] { t.Stop(); });
  s->release.Open();
  a.join();
  b.join();
  DWORD code;
  EXPECT_FALSE(t.GetExitCode(&code));
  EXPECT_EQ(s->runs, 1);
}

TEST(CThread, DeletingARunningObjectLeavesTheThreadAlone) {
  auto s = std::make_shared<Shared>();
  auto* t = new GatedThread(s);
  ASSERT_TRUE(t->Start());
  s->entered.Wait();
  delete t;  // must not terminate the process
  s->release.Open();
  EXPECT_EQ(s->runs, 1);
}

class SelfStoppingThread : public CThread {
 public:
  std::atomic<bool> stopped{false};
  DWORD Run() override {
    Stop();  // from the thread itself: no wait for its own end
    stopped = true;
    return 0;
  }
};

TEST(CThread, StopFromTheThreadItselfDoesNotWaitForItself) {
  SelfStoppingThread t;
  ASSERT_TRUE(t.Start());
  while (!t.stopped) std::this_thread::yield();
  DWORD code;
  EXPECT_FALSE(t.GetExitCode(&code));
}

class CountingJThread : public JThread {
 public:
  explicit CountingJThread(bool forever) : m_forever(forever) {}
  void* Thread() override {
    ++passes;
    ThreadStarted();
    while (m_forever) usleep(1000);  // a cancellation point on every pass
    return &passes;
  }
  std::atomic<int> passes{0};

 private:
  bool m_forever;
};

TEST(JThread, StartWaitsForTheStartSignalAndTheThreadEnds) {
  CountingJThread t(false);
  EXPECT_EQ(t.Kill(), ERR_JTHREAD_NOTRUNNING);
  ASSERT_EQ(t.Start(), 0);
  EXPECT_GE(t.passes, 1) << "Start returns after ThreadStarted";
  while (t.IsRunning()) std::this_thread::yield();
  EXPECT_EQ(t.GetReturnValue(), &t.passes);
  ASSERT_EQ(t.Start(), 0) << "a thread that ended can be started again";
  while (t.IsRunning()) std::this_thread::yield();
  EXPECT_EQ(t.passes, 2);
}

// The size of the calling thread's alternate signal stack; 0 without one.
size_t AltStackSize() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE)) return 0;
  return current.ss_size;
}

class AltStackThread : public CThread {
 public:
  DWORD Run() override {
    size = AltStackSize();
    return 0;
  }
  size_t size = 0;
};

class AltStackJThread : public JThread {
 public:
  void* Thread() override {
    size = AltStackSize();
    ThreadStarted();
    return nullptr;
  }
  size_t size = 0;
};

// Without a stack of its own a worker's stack overflow kills the process
// before the crash reporter can write a line.
TEST(CThread, EveryThreadRunsWithAnAlternateSignalStack) {
  AltStackThread t;
  ASSERT_TRUE(t.Start());
  t.Stop();
  EXPECT_GE(t.size, size_t(MINSIGSTKSZ));
  AltStackJThread j;
  ASSERT_EQ(j.Start(), 0);
  while (j.IsRunning()) std::this_thread::yield();
  EXPECT_GE(j.size, size_t(MINSIGSTKSZ));
}

TEST(JMutex, MustBeInitialisedAndSerialisesItsHolders) {
  JMutex m;
  EXPECT_EQ(m.Lock(), ERR_JMUTEX_NOTINIT);
  ASSERT_EQ(m.Init(), 0);
  EXPECT_EQ(m.Init(), ERR_JMUTEX_ALREADYINIT);
  EXPECT_TRUE(m.IsInitialized());
  long counter = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int k = 0; k < 10000; ++k) {
        JMutexAutoLock lock(m);
        long v = counter;
        counter = v + 1;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
}

// A dummy watchdog: a copy of sleep(1) under a name of its own. The name
// is longer than the 15 characters /proc/<pid>/comm keeps.
class DummyProcess {
 public:
  explicit DummyProcess(const std::string& name) {
    std::string dir = kavo::test::MakeTempDir("proc");
    path = dir + name;
    std::filesystem::copy_file("/bin/sleep", path);
    pid = fork();
    if (pid == 0) {
      execl(path.c_str(), name.c_str(), "60", static_cast<char*>(nullptr));
      _exit(127);
    }
    while (!IsProcessRunning(name.c_str())) std::this_thread::yield();
  }
  ~DummyProcess() {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  std::string path;
  pid_t pid = -1;
};

TEST(ProcessUtilities, FindAndEndAProcessByItsExactName) {
  const std::string name = "KavoWatchTest" + std::to_string(getpid());
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  DummyProcess watch(name);
  EXPECT_TRUE(IsProcessRunning(name.c_str()));
  EXPECT_FALSE(IsProcessRunning(lower.c_str())) << "names compare case-sensitively";
  EXPECT_FALSE(IsProcessRunning(name.substr(0, 15).c_str())) << "not the cut comm name";
  EXPECT_FALSE(IsProcessRunning("NoSuchProgramAnywhere"));
  EXPECT_EQ(FindProcessesByName(name, true), std::vector<pid_t>{watch.pid});
  TerminProcessByName(name.c_str());
  int status = 0;
  ASSERT_EQ(waitpid(watch.pid, &status, 0), watch.pid);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM) << "asked to end before being killed";
  EXPECT_FALSE(IsProcessRunning(name.c_str()));
  TerminProcessByName(name.c_str());  // nothing left: does nothing
}

TEST(ProcessUtilities, MemoryUsageOfTheOwnProcess) {
  EXPECT_EQ(g_processInfo.GetMemoryUsage(nullptr), 0.0f);
  int window = 0;
  float mib = g_processInfo.GetMemoryUsage(&window);
  EXPECT_GT(mib, 1.0f);
  EXPECT_LT(mib, 1200.0f);
  EXPECT_FALSE(IsMemoryOverLimit()) << "no main window yet";
}

}  // namespace
