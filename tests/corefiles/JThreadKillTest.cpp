// Kill cancels the thread; AddressSanitizer does not follow a cancelled
// thread's unwinding, so this test runs in a binary of its own outside the
// sanitizer runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>

#include "core/JThread.h"

namespace {

class EndlessThread : public JThread {
 public:
  void* Thread() override {
    ThreadStarted();
    for (;;) {
      ++passes;
      usleep(1000);  // a cancellation point on every pass
    }
    return nullptr;
  }
  std::atomic<int> passes{0};
};

TEST(JThread, KillEndsAThreadThatNeverStopsByItself) {
  EndlessThread t;
  ASSERT_EQ(t.Start(), 0);
  EXPECT_TRUE(t.IsRunning());
  EXPECT_EQ(t.Start(), ERR_JTHREAD_ALREADYRUNNING);
  EXPECT_EQ(t.Kill(), 0);
  EXPECT_FALSE(t.IsRunning());
  int after = t.passes;
  usleep(5000);
  EXPECT_EQ(t.passes, after) << "the thread is gone";
  EXPECT_EQ(t.Kill(), ERR_JTHREAD_NOTRUNNING);
}

}  // namespace
