/*
 * Checks the starting state of device and strategy records, who owns the stream sessions they
 * point to, and the search for a serial number in the global device list.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/GlobalLists.h"
#include "core/Records.h"

// Stands in for a stream session: counts how many exist.
class CRtspEvents {
 public:
  static int alive;
  CRtspEvents() { ++alive; }
  ~CRtspEvents() { --alive; }
};
int CRtspEvents::alive = 0;

namespace {

TEST(Records, ANewDeviceRecordIsAllZero) {
  DevInfo dev = MakeZeroDevInfo();
  // Compares raw bytes, so padding and fields added later are covered too.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&dev);
  for (size_t i = 0; i < sizeof dev; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
  EXPECT_EQ(dev.Online, 0);
  EXPECT_EQ(dev.pRtspEvent1, nullptr);
  EXPECT_TRUE(dev.AlarmRecStartTime.IsValid());
  EXPECT_EQ(dev.AlarmRecStartTime.dt, 0.0);
}

TEST(Records, ConstructedStrategyHasEveryFieldZero) {
  RecSchemeInfo scheme;
  EXPECT_STREQ(scheme.SchemeName, "");
  EXPECT_STREQ(scheme.StoragePath3, "");
  for (int v : {scheme.SaveDate, scheme.StorageScheme, scheme.OnOff, scheme.PreRecTime, scheme.RecFileTime,
                scheme.RecAudio, scheme.RecStreamType, scheme.StartType, scheme.DetRecTime, scheme.ReccordType})
    EXPECT_EQ(v, 0);
  EXPECT_TRUE(scheme.lstDevInfo.empty());
  EXPECT_TRUE(scheme.lstRecTime.empty());
}

TEST(Records, StrategyCopiesShareButNeverOwnStreamSessions) {
  CRtspEvents session;
  DevInfo dev = MakeZeroDevInfo();
  dev.pRtspEvent1 = &session;
  {
    auto* scheme = new RecSchemeInfo;
    scheme->lstDevInfo.push_back(dev);
    EXPECT_EQ(scheme->lstDevInfo.front().pRtspEvent1, &session);
    // Deleting the strategy destroys its copy of the device record. If that also deleted the
    // session, the counter would fall to 0, and the session here lives on the stack.
    delete scheme;
  }
  EXPECT_EQ(CRtspEvents::alive, 1);
}

class DevSNTest : public ::testing::Test {
 protected:
  // The list is global and would carry its records into later tests.
  void TearDown() override { g_lstDevInfo.clear(); }
  void Add(const char* sn) {
    DevInfo dev = MakeZeroDevInfo();
    std::strcpy(dev.DevSN, sn);
    g_lstDevInfo.push_back(dev);
  }
};

TEST_F(DevSNTest, ExactCaseSensitiveWholeText) {
  Add("ab12");
  Add("XY99");
  EXPECT_TRUE(IsDevSNExist("ab12"));
  EXPECT_FALSE(IsDevSNExist("AB12"));
  EXPECT_FALSE(IsDevSNExist("ab1"));
  EXPECT_FALSE(IsDevSNExist(""));
  // An empty serial number gets no special treatment: it is found once a record holds one.
  Add("");
  EXPECT_TRUE(IsDevSNExist(""));
}

}  // namespace
