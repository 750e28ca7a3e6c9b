// The recording fake that callers' tests swap in through SetVistel.
#include <gtest/gtest.h>

#include <cstring>

#include "sdk/vistel/FakeVistel.h"

namespace {

// `ctx` is the pointer given at registration, here the test's own vector, which must outlive the
// subscription.
int Collect(OVF_ALARM_INFO* info, void* ctx) {
  static_cast<std::vector<int>*>(ctx)->push_back(info->nAlarmType);
  return 0;
}

}  // namespace

TEST(FakeVistelTest, RecordsCallsScriptsResultsAndPlaysAlarms) {
  FakeVistel fake;
  SetVistel(&fake);
  // A scripted result replaces the normal answer for that method name until it is erased.
  fake.results["GetDevInfo"] = -99;
  std::strcpy(fake.devInfo.szProfileToken, "P1");
  fake.presets = {"1", "2"};

  OnvifDevInfoBlock block{};
  EXPECT_EQ(Vistel().GetDevInfo("http://127.0.0.1/onvif/device_service", "admin", "pw", &block), -99);
  EXPECT_STREQ(block.szProfileToken, "");  // a failed query leaves the block alone
  fake.results.erase("GetDevInfo");
  EXPECT_EQ(Vistel().GetDevInfo("http://127.0.0.1/onvif/device_service", "admin", "pw", &block), 0);
  EXPECT_EQ(Vistel().PtzContinuousMove(&block, 6, 0.5f, 0.4f, "admin", "pw"), 0);
  char names[256][64];
  // Goes in as the room in `names` and comes back as the number of presets, here 2.
  int count = 256;
  EXPECT_EQ(Vistel().PtzGetPresets(&block, "admin", "pw", names, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Vistel().PtzAddPreset(&block, "admin", "pw", "3"), 0);
  EXPECT_EQ(fake.presets.size(), 3u);

  std::vector<int> alarms;
  int handle = Vistel().SetCallBackAlarmInfo("http://127.0.0.1/onvif/event_service", "admin", "pw", Collect, &alarms);
  ASSERT_GT(handle, 0);
  OVF_ALARM_INFO info{};
  info.nAlarmType = 14;
  EXPECT_TRUE(fake.RaiseAlarm(handle, info));
  EXPECT_EQ(Vistel().UnSetCallBackAlarmInfo(handle), 0);
  // After unsubscribing, the handle reaches nobody, so the vector keeps its single 14.
  EXPECT_FALSE(fake.RaiseAlarm(handle, info));
  EXPECT_EQ(alarms, std::vector<int>{14});

  auto calls = fake.Calls();
  ASSERT_GE(calls.size(), 4u);
  // Index 2, because the failed GetDevInfo is recorded as well as the successful one.
  EXPECT_EQ(calls[2].name, "PtzContinuousMove");
  EXPECT_EQ(calls[2].direction, 6);
  EXPECT_FLOAT_EQ(calls[2].pan, 0.5f);
  // The token travelled from fake.devInfo through the block that the second query filled.
  EXPECT_EQ(calls[2].profileToken, "P1");
  // The fake lives on this stack, so it must be swapped out before the test returns.
  SetVistel(nullptr);
  EXPECT_NE(&Vistel(), static_cast<IVistel*>(&fake));
}
