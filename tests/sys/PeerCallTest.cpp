// Exchanges with peers off the UI thread: the order within a lane, answers
// for a receiver that is gone, and a caller that must return the answer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sys/PeerCall.h"

namespace {

using namespace std::chrono_literals;

TEST(PeerCall, CallsOfOneLaneRunInTheirOrderAndAnswerOnTheUiThread) {
  std::mutex mutex;
  std::vector<int> ran;
  std::vector<int> answered;
  QObject receiver;
  // The first call is the slowest: the second must still wait for it.
  for (int i = 0; i < 3; ++i)
    kavo::PeerCall(
        "camera-1", &receiver,
        [&, i] {
          std::this_thread::sleep_for(std::chrono::milliseconds(i == 0 ? 100 : 1));
          std::lock_guard<std::mutex> lock(mutex);
          ran.push_back(i);
          return i;
        },
        [&](int i) {
          EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
          answered.push_back(i);
        });
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered.size() == 3; }, 5000));
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(answered, (std::vector<int>{0, 1, 2}));
  kavo::JoinPeerCalls();
  EXPECT_EQ(kavo::PeerCallsRunning(), 0);
}

TEST(PeerCall, AnAnswerForAReceiverThatIsGoneIsDropped) {
  auto receiver = std::make_unique<QObject>();
  std::atomic<bool> release{false};
  bool answered = false;
  kavo::PeerCall(
      "", receiver.get(),
      [&] {
        while (!release) std::this_thread::sleep_for(1ms);
        return 1;
      },
      [&](int) { answered = true; });
  receiver.reset();
  release = true;
  kavo::JoinPeerCalls();
  QTest::qWait(50);
  EXPECT_FALSE(answered);
}

TEST(PeerCall, AnAwaitedAnswerLeavesTheThreadHandlingItsEvents) {
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start(10);
  const int answer = kavo::AwaitPeer([] {
    std::this_thread::sleep_for(300ms);
    return 42;
  });
  tick.stop();
  EXPECT_EQ(answer, 42);
  EXPECT_GE(ticks, 5) << "timers ran while the peer was awaited";
}

}  // namespace
