// The program closed by the session's end (SIGTERM) at any moment of its
// start: while its deferred start-up steps are still due, each close ends
// with exit code 0 and no crash report.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/desk/DemoCameras.h"
#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"

namespace {

using namespace kavo::desk;

TEST(StartCloseTest, ClosedAtAnyMomentOfItsStartItEndsCleanly) {
  Desk desk;
  std::string why;
  ASSERT_TRUE(desk.Ready(&why)) << why;
  DemoCameras cameras({"Desk Gate", "Desk Hall"});
  if (!cameras.Ready(&why)) GTEST_SKIP() << why;
  KavoOnDesk kavo(desk);
  cameras.InstallInto(kavo);
  // The deferred start (windows restored, recording threads) is due 2.5 s
  // after the main window is made; the closes fall before, on and after it.
  const int rounds = std::getenv("KAVO_DESK_ROUNDS") ? std::atoi(std::getenv("KAVO_DESK_ROUNDS")) : 12;
  for (int round = 0; round < rounds; ++round) {
    const size_t logged = kavo.LogSize();
    ASSERT_TRUE(kavo.Start());
    ASSERT_TRUE(kavo.WaitForLog("CLumoraDlg::CreateActiveDlg():End create active dialog...", 40, logged))
        << "round " << round;
    const int delayMs = 1500 + (round * 97) % 1300;
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    EXPECT_EQ(0, kavo.Stop()) << "round " << round << ", closed " << delayMs << " ms after the main window was made";
    ASSERT_EQ("", kavo.CrashReport()) << "round " << round;
    if (HasFailure()) break;
  }
}

// A build without the watchdog program says so once, as the fact it is,
// and logs no failed start of it.
TEST(StartCloseTest, AMissingWatchdogIsToldOnceAndNotAsAFailure) {
  Desk desk;
  std::string why;
  ASSERT_TRUE(desk.Ready(&why)) << why;
  KavoOnDesk kavo(desk);
  kavo.WriteConfig("Recover.xml", RecoverFor({}));
  ASSERT_TRUE(kavo.Start());
  ASSERT_TRUE(kavo.WaitForLog("runs unwatched", 40)) << kavo.Log();
  EXPECT_EQ(0, kavo.Stop());
  const std::string log = kavo.Log();
  EXPECT_EQ(std::string::npos, log.find("start watch failed")) << log;
  EXPECT_EQ(log.find("runs unwatched"), log.rfind("runs unwatched")) << "told more than once\n" << log;
}

}  // namespace
