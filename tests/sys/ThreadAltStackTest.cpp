// A thread's alternate signal stack: without one, a fault handler cannot run
// once the thread's own stack is exhausted, and a stack overflow kills the
// process without a report. Outside the sanitizer runs: the sanitizer gives
// every thread an alternate stack of its own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <future>
#include <thread>

#include "sdk/mirtel/MirtelCtrl.h"
#include "sys/ThreadAltStack.h"

namespace {

// The calling thread's alternate stack; ss_sp null without one.
stack_t CurrentAltStack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE)) return stack_t{};
  return current;
}

bool IsMapped(void* address) {
  unsigned char resident;
  return mincore(address, 1, &resident) == 0 || errno != ENOMEM;
}

TEST(ThreadAltStack, GivesTheThreadOneStackAndUnmapsItWhenTheThreadEnds) {
  stack_t before{}, first{}, second{};
  bool installed = false, again = false;
  std::thread([&] {
    before = CurrentAltStack();
    installed = kavo::InstallThreadAltStack();
    first = CurrentAltStack();
    again = kavo::InstallThreadAltStack();
    second = CurrentAltStack();
  }).join();
  EXPECT_EQ(before.ss_sp, nullptr) << "a plain thread starts without one";
  ASSERT_TRUE(installed);
  ASSERT_NE(first.ss_sp, nullptr);
  EXPECT_GE(first.ss_size, size_t(MINSIGSTKSZ));
  EXPECT_TRUE(again);
  EXPECT_EQ(second.ss_sp, first.ss_sp) << "a second call keeps the stack it has";
  EXPECT_EQ(second.ss_size, first.ss_size);
  EXPECT_FALSE(IsMapped(first.ss_sp)) << "the stack goes with its thread";
}

// Records the alternate stack of the thread that delivers the first event.
class StackProbeSink : public MirtelStatusSink {
 public:
  long StatusNotify(long, long, const char*) override {
    if (!m_reported.exchange(true)) m_stack.set_value({std::this_thread::get_id(), CurrentAltStack()});
    return 0;
  }

  std::future<std::pair<std::thread::id, stack_t>> Stack() { return m_stack.get_future(); }

 private:
  std::atomic<bool> m_reported{false};
  std::promise<std::pair<std::thread::id, stack_t>> m_stack;
};

// A component's own thread: the device-control network thread reports a
// refused connection from its body.
TEST(ThreadAltStack, ComponentThreadsRunWithOne) {
  // A port bound here but not listening refuses every connection, and no
  // other test can take it meanwhile.
  int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &len), 0);

  StackProbeSink sink;
  auto stack = sink.Stack();
  {
    CMirtelCtrl ctrl;
    ctrl.Advise(&sink);
    ASSERT_GT(ctrl.AddDevice("127.0.0.1", ntohs(addr.sin_port), "admin", "x"), 0);
    auto [thread, alt] = stack.get();
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_NE(alt.ss_sp, nullptr);
    ctrl.Unadvise();
  }
  close(holder);
}

}  // namespace
