// The callback thread on its own: bounded queue, order, and the barrier.
#include <gtest/gtest.h>

#include <future>

#include "sdk/dravik/DravikDispatcher.h"
#include "tests/dravik/DravikTestSupport.h"

using namespace dravik_test;

TEST(DravikDispatcher, AFloodBehindASlowCallbackKeepsOnlyTheNewestWithinItsBounds) {
  CallbackLog log;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  log.OnEach([released](const Callback& c) {
    if (c.value == 1) released.wait();  // the first answer holds the thread
  });
  CDravikDispatcher dispatcher;
  dispatcher.SetAnswerCallBack(&CallbackLog::OnAnswer, &log);
  dispatcher.PostAnswer(7, 1, "first");
  ASSERT_TRUE(log.WaitForAnswer(1));
  const std::string big(100 * 1024, 'x');
  for (int i = 2; i <= 1001; ++i) dispatcher.PostAnswer(7, i, big);
  release.set_value();
  ASSERT_TRUE(log.WaitForAnswer(1001));
  std::vector<Callback> got = log.Answers();
  EXPECT_LT(got.size(), 700u) << "at most 64 MiB of text waits";
  EXPECT_GT(got.size(), 600u);
  EXPECT_EQ(got.front().value, 1);
  EXPECT_EQ(got.back().value, 1001);
  // The oldest of the flood went; what is left came in order without gaps.
  for (size_t i = 2; i < got.size(); ++i) EXPECT_EQ(got[i].value, got[i - 1].value + 1);
  dispatcher.SetAnswerCallBack(nullptr, nullptr);
}
