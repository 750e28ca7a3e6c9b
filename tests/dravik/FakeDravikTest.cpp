// The recording fake behind the C calls: what callers' tests rely on.
#include <gtest/gtest.h>

#include "sdk/dravik/FakeDravik.h"
#include "tests/dravik/DravikTestSupport.h"

using namespace dravik_test;

TEST(FakeDravik, RecordsCallsReturnsSetResultsAndDeliversOnTheTestsThread) {
  FakeDravik fake;
  dravik::SetImplementation(&fake);
  CallbackLog log;
  EXPECT_FALSE(fake.DeliverStatus(1, 4, "")) << "nothing registered yet";
  Dravik_SetStatusEventCallBack(&CallbackLog::OnStatus, &log);
  Dravik_SetAUXResponseCallBack(&CallbackLog::OnAnswer, &log);
  // The two registrations above are recorded as calls[0] and calls[1], so this login is calls[2].
  // The delivery tried before them is not recorded at all.
  int h = Dravik_Login("127.0.0.1", 9000, "admin", "pw", 0);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(Dravik_Login("127.0.0.1", 9000, "admin", "pw", 0), 2);
  fake.SetResult("GetConfig", -2);
  EXPECT_EQ(Dravik_GetConfig(h, 2500, 0, 0, 0, 0), -2);
  // The length given is 16, exactly the characters of "<GeneralConfig/>", so the trailing xyz must
  // not reach the recorded text.
  EXPECT_EQ(Dravik_SetConfig(h, 2520, 0, "<GeneralConfig/>xyz", 16), 0);
  fake.SetUpgradeProgress(42);
  EXPECT_EQ(Dravik_GetUpgradeProgress(h), 42);
  // A set login result replaces the counting handles 1 and 2 that the fake gives out by itself.
  fake.SetLoginResult(-7);
  EXPECT_EQ(Dravik_Login("p2p://X", 0, "admin", "pw", 0), -7);

  std::vector<FakeDravik::Call> calls = fake.Calls();
  ASSERT_GE(calls.size(), 7u);
  EXPECT_EQ(calls[2].name, "Login");
  EXPECT_EQ(calls[2].text, "127.0.0.1");
  EXPECT_EQ(calls[2].command, 9000);
  EXPECT_EQ(calls[4].name, "GetConfig");
  EXPECT_EQ(calls[4].command, 2500);
  EXPECT_EQ(calls[5].text, "<GeneralConfig/>") << "the text as long as the length said";

  EXPECT_TRUE(fake.DeliverAnswer(h, 2520 | 0x01000000, "refused"));
  EXPECT_TRUE(fake.DeliverStatus(h, 50, "8"));
  std::vector<Callback> got = log.All();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].value, 2520 | 0x01000000);
  EXPECT_EQ(got[1].text, "8");
  // Deliveries run the callback inside the call, so a test may look at the log straight away
  // without waiting.
  EXPECT_EQ(got[1].thread, std::this_thread::get_id());
  // The fake is a local object, so it is taken out before it goes out of scope.
  dravik::SetImplementation(nullptr);
}
