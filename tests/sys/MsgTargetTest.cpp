#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "sys/MsgTarget.h"

namespace {

// Counts live payloads so a test sees every one freed exactly once.
struct CountedPayload {
  static std::atomic<int> alive;
  explicit CountedPayload(int v) : value(v) { ++alive; }
  ~CountedPayload() { --alive; }
  int value;
};
std::atomic<int> CountedPayload::alive{0};

class Recorder : public CMsgTarget {
 public:
  LRESULT OnMessage(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == 100) sum += MsgPayload<CountedPayload>(l)->value;
    if (msg == 200) plain.push_back(static_cast<int>(w));
    if (msg == 300) return static_cast<LRESULT>(w * 2);
    ++handled;
    return 0;
  }
  void OnTimer(UINT_PTR id) override { fired.push_back(static_cast<int>(id)); }
  int sum = 0;
  int handled = 0;
  std::vector<int> plain;
  std::vector<int> fired;
};

TEST(MsgTarget, PlainMessagesArriveInOrderOnTheOwnerThread) {
  Recorder target;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(PostMessage(&target, 200, i));
  EXPECT_TRUE(target.plain.empty()) << "posting must not run the handler";
  PumpMessages();
  EXPECT_EQ(target.plain, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(MsgTarget, PayloadsPostedFromManyThreadsAreHandledAndFreed) {
  Recorder target;
  std::vector<std::thread> posters;
  for (int t = 0; t < 8; ++t)
    posters.emplace_back([&] {
      for (int i = 0; i < 250; ++i) PostOwnedMessage(&target, 100, 0, std::make_unique<CountedPayload>(1));
    });
  for (auto& p : posters) p.join();
  PumpMessages();
  EXPECT_EQ(target.sum, 2000);
  EXPECT_EQ(CountedPayload::alive, 0);
}

TEST(MsgTarget, PendingPayloadsAreFreedWhenTheTargetDies) {
  auto target = std::make_unique<Recorder>();
  for (int i = 0; i < 10; ++i) PostOwnedMessage(target.get(), 100, 0, std::make_unique<CountedPayload>(1));
  EXPECT_EQ(CountedPayload::alive, 10);
  target.reset();
  EXPECT_EQ(CountedPayload::alive, 0);
  PumpMessages();  // nothing left to deliver, nothing may crash
}

TEST(MsgTarget, PostingToADeadTargetFailsAndFreesThePayload) {
  CMsgTarget* dangling = nullptr;
  {
    Recorder target;
    dangling = &target;
  }
  EXPECT_FALSE(IsMsgTargetAlive(dangling));
  EXPECT_FALSE(PostOwnedMessage(dangling, 100, 0, std::make_unique<CountedPayload>(1)));
  EXPECT_FALSE(PostMessage(dangling, 200, 1));
  EXPECT_EQ(SendMessage(dangling, 300, 4), 0);
  EXPECT_EQ(CountedPayload::alive, 0);
}

TEST(MsgTarget, TargetDestroyedWhilePostersRun) {
  // Posters race with the destruction; whatever they manage to post must be
  // freed, and nothing may touch the dead target.
  for (int round = 0; round < 20; ++round) {
    auto target = std::make_unique<Recorder>();
    CMsgTarget* raw = target.get();
    std::atomic<bool> go{true};
    std::thread poster([&] {
      while (go) PostOwnedMessage(raw, 100, 0, std::make_unique<CountedPayload>(1));
    });
    PumpMessages();
    target.reset();
    go = false;
    poster.join();
    PumpMessages();
    EXPECT_EQ(CountedPayload::alive, 0);
  }
}

TEST(MsgTarget, SendMessageRunsOnTheOwnerThreadAndReturnsTheResult) {
  Recorder target;
  EXPECT_EQ(SendMessage(&target, 300, 21), 42);
  std::atomic<LRESULT> fromThread{0};
  std::thread other([&] { fromThread = SendMessage(&target, 300, 5); });
  while (fromThread == 0) PumpMessages(5);
  other.join();
  EXPECT_EQ(fromThread, 10);
}

TEST(MsgTarget, ManualTimersFireOnlyWhileSet) {
  CMsgTarget::SetManualTimers(true);
  Recorder target;
  target.SetTimer(500, 1000);
  target.SetTimer(800, 500);
  EXPECT_TRUE(target.IsTimerActive(500));
  EXPECT_EQ(target.TimerPeriod(800), 500u);
  target.FireTimer(800);
  EXPECT_TRUE(target.KillTimer(800));
  EXPECT_FALSE(target.KillTimer(800));
  target.FireTimer(800);  // killed: ignored
  target.FireTimer(500);
  EXPECT_EQ(target.fired, (std::vector<int>{800, 500}));
  CMsgTarget::SetManualTimers(false);
}

TEST(MsgTarget, RealTimersTickThroughTheEventLoop) {
  Recorder target;
  target.SetTimer(7, 5);
  for (int i = 0; i < 200 && target.fired.size() < 2; ++i) PumpMessages(5);
  target.KillTimer(7);
  ASSERT_GE(target.fired.size(), 2u);
  EXPECT_EQ(target.fired.front(), 7);
}

}  // namespace
