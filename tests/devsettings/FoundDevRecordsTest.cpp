// The model table of found devices, the local-subnet order of the results
// and the records a found device becomes.
#include <gtest/gtest.h>

#include <cstring>

#include "core/GlobalLists.h"
#include "devices/FoundDevRecords.h"
#include "devices/LanDiscovery.h"
#include "live/LiveControls.h"
#include "sdk/findra/FakeFindraCtrl.h"
#include "sdk/mirtel/FakeMirtelCtrl.h"
#include "sys/TextCodec.h"
#include "tests/devsettings/DevSettingsSupport.h"

using namespace devsettings_test;

namespace {

// Goes through both steps that turn a search result into records: the block becomes a base record
// with search index 3, which is then expanded by its model. The group is set in between, so a
// decoder row can show that the second step replaces "Default" with "Decoder".
std::vector<DevInfo> Build(const char* model) {
  DevInfo base = FoundDevBase(MakeBlock(model, "127.0.0.9"), 3);
  kavo::CopyField(base.GroupName, "Default");
  return BuildFoundDevRecords(base);
}

struct ModelRow {
  const char* model;
  int devType, vekNvr, visitMod, rtpOverRtsp;
  const char* group;
};

class FoundModels : public ::testing::TestWithParam<ModelRow> {};

// Every row must give exactly one record, so the model that expands into five streams has its own
// test.
TEST_P(FoundModels, ModelTextDecidesTypeAndFields) {
  const ModelRow& row = GetParam();
  std::vector<DevInfo> records = Build(row.model);
  ASSERT_EQ(records.size(), 1u);
  const DevInfo& d = records[0];
  EXPECT_EQ(d.DevType, row.devType);
  EXPECT_EQ(d.VekNvr, row.vekNvr);
  EXPECT_EQ(d.VisitMod, row.visitMod);
  EXPECT_EQ(d.RtpOverRtsp, row.rtpOverRtsp);
  EXPECT_STREQ(d.GroupName, row.group);
  EXPECT_STREQ(d.DevName, "127.0.0.9");
  EXPECT_STREQ(d.DevId, "127.0.0.9");
  EXPECT_EQ(d.SearchIndex, 3);
  if (row.devType == DEV_TYPE_NVR) {
    // The block's video port is 554. A recorder takes 554 + 1 for PTZ and keeps the block's second
    // port as CfgPort, whereas other types use that second port for PTZ directly.
    EXPECT_EQ(d.PtzPort, 555);   // video port + 1
    EXPECT_EQ(d.CfgPort, 8091);  // the block's second port
  } else {
    EXPECT_EQ(d.PtzPort, 8091);
  }
  // Types 2 and 5 both count as decoders here and have no resolution, although only one of them is
  // compared by its constant.
  const bool decoder = row.devType == DEV_TYPE_DECODER || row.devType == 5;
  EXPECT_STREQ(d.Resolution, decoder ? "" : "cif");
}

// The rows pin down near misses in the model text. "NVR" and "NVR-16" are both recorders but
// differ in VekNvr, "Kelvar-NVR" is an ordinary camera, and an empty model also falls back to type
// 1.
INSTANTIATE_TEST_SUITE_P(
    Table, FoundModels,
    ::testing::Values(ModelRow{"Kelvar-D1", 2, 0, 0, 1, "Decoder"}, ModelRow{"Kelvar-M1", 5, 0, 0, 1, "Decoder"},
                      ModelRow{"NVR", 4, 0, 1, 2, "Default"}, ModelRow{"NVR-16", 4, 1, 1, 2, "Default"},
                      ModelRow{"Kelvar-NVR", 1, 0, 0, 1, "Default"}, ModelRow{"Kelvar-H5 pro", 1, 0, 1, 1, "Default"},
                      ModelRow{"", 1, 0, 0, 1, "Default"}));

// The name suffix counts from 1 and the resolution follows the index: record 0 is Stream1 with
// "10", and record 4 is Stream5 with "cif". DevId stays the bare address, which ties the five
// together.
TEST(FoundDevRecords, VideoServerGivesFiveStreamsNamedAfterTheAddress) {
  std::vector<DevInfo> records = Build("Kelvar-40");
  ASSERT_EQ(records.size(), 5u);
  const char* res[] = {"10", "20", "30", "40", "cif"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(records[i].DevName, "127.0.0.9-Stream" + std::to_string(i + 1));
    EXPECT_STREQ(records[i].DevId, "127.0.0.9");
    EXPECT_EQ(records[i].DevType, DEV_TYPE_DVS);
    EXPECT_STREQ(records[i].Resolution, res[i]);
    EXPECT_STREQ(records[i].DefRes, "");
  }
}

TEST(FoundDevRecords, BlockFieldsAndPtzAddress) {
  _FINDRA_DEV_INFO b = MakeBlock("IPC", "127.0.0.9", "ABC123");
  b.nDhcp = 1;
  b.nAuth = 2;
  DevInfo d = FoundDevBase(b, 0);
  EXPECT_STREQ(d.DevSN, "ABC123");
  EXPECT_STREQ(d.MACAddr, "02:00:00:00:00:09");
  EXPECT_STREQ(d.NetMask, "255.255.255.0");
  EXPECT_EQ(d.EnableDHCP, 1);
  EXPECT_EQ(d.Auth, 2);
  EXPECT_EQ(d.WebPort, 80);
  EXPECT_EQ(d.RtpOverRtsp, 1);
  // The whole search block must be kept byte for byte in the record, not just the fields copied
  // out of it.
  EXPECT_EQ(0, std::memcmp(&d.SearchInfo, &b, sizeof b));
  // The next address is one more than the argument up to 255: 0 gives 1 and 254 gives 255. From
  // 255 on the result is 0.
  EXPECT_EQ(NextPtzAddr(0), 1);
  EXPECT_EQ(NextPtzAddr(254), 255);
  EXPECT_EQ(NextPtzAddr(255), 0);
  EXPECT_EQ(NextPtzAddr(300), 0);
}

TEST(LanDiscovery, LocalSubnetResultsComeFirstInResultOrder) {
  FakeFindraCtrl search;
  search.AddResult(MakeBlock("IPC", "127.0.0.2", "A"));
  search.AddResult(MakeBlock("IPC", "10.1.1.2", "B"));
  search.AddResult(MakeBlock("IPC", "127.0.0.3", "C"));
  IpSlot local[1] = {"127.0.0.1"};
  DevInfoList found, here, other;
  CollectFoundDevs(&search, found, local, 1);
  std::vector<std::string> serials;
  for (const DevInfo& d : found) serials.push_back(d.DevSN);
  EXPECT_EQ(serials, (std::vector<std::string>{"A", "C", "B"}));
  SplitFoundDevsBySubnet(found, here, other, local, 1);
  ASSERT_EQ(here.size(), 2u);
  EXPECT_STREQ(here.front().DevSN, "A");
  EXPECT_STREQ(here.back().DevSN, "C");
  ASSERT_EQ(other.size(), 1u);
  EXPECT_STREQ(other.front().DevSN, "B");
}

// Puts a recording fake behind the global device control, so tests can count the logins and time
// syncs that adding a device causes. The global is set back to null before the fake is destroyed
// with the fixture.
class FoundDevAdd : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    g_pMirtelCtrl = &mirtel;
  }
  void TearDown() override {
    g_pMirtelCtrl = nullptr;
    ListsTest::TearDown();
  }
  // Returns the base record only. AddFoundDevRecords does the expansion itself, so the tests pass
  // in a device that has a login and a group but has not yet been split into streams.
  DevInfo Found(const char* model, const char* ip) {
    DevInfo d = FoundDevBase(MakeBlock(model, ip), 0);
    kavo::CopyField(d.GroupName, "Default");
    kavo::CopyField(d.LoginName, "admin");
    kavo::CopyField(d.LoginPsw, "480297");
    return d;
  }
  FakeMirtelCtrl mirtel;
};

TEST_F(FoundDevAdd, EveryRecordLogsInAndCamerasGetTimeSync) {
  bool decoder = false;
  EXPECT_EQ(AddFoundDevRecords(Found("Kelvar-40", "127.0.0.4"), &decoder), 5);
  EXPECT_EQ(mirtel.CallsOf("AddDevice").size(), 5u);
  EXPECT_TRUE(mirtel.CallsOf("SetTimeSync").empty()) << "video servers get no time sync";
  EXPECT_EQ(AddFoundDevRecords(Found("NVR-8", "127.0.0.5"), &decoder), 1);
  EXPECT_EQ(mirtel.CallsOf("SetTimeSync").size(), 1u);
  EXPECT_FALSE(decoder);
  for (const DevInfo& d : g_lstDevInfo) {
    EXPECT_NE(d.pRtspEvent1, nullptr);
    EXPECT_EQ(d.pMirtelCtrl, &mirtel);
    EXPECT_GT(d.MirtelId, 0);
  }
  // The streams of one device share a PTZ address taken from the list size before the add: 0
  // listed records give 1. The recorder is added when five are listed and gets 6.
  EXPECT_EQ(FindDev("127.0.0.4-Stream5")->PtzAddr, 1);
  EXPECT_EQ(FindDev("127.0.0.5")->PtzAddr, 6);
}

TEST_F(FoundDevAdd, DecodersHaveNoStreamsAndOneDecoderGroup) {
  bool decoder = false;
  AddFoundDevRecords(Found("Kelvar-D1", "127.0.0.6"), &decoder);
  AddFoundDevRecords(Found("Kelvar-M1", "127.0.0.7"), &decoder);
  EXPECT_TRUE(decoder);
  // The result tells whether a group was added, so the second call returns false and the list
  // still holds a single "Decoder" group.
  EXPECT_TRUE(EnsureDecoderGroup());
  EXPECT_FALSE(EnsureDecoderGroup());
  int decoderGroups = 0;
  for (const DevGroupInfo& g : g_lstDevGroupInfo) decoderGroups += std::strcmp(g.GroupName, "Decoder") == 0;
  EXPECT_EQ(decoderGroups, 1);
  for (const DevInfo& d : g_lstDevInfo) {
    EXPECT_EQ(d.pRtspEvent1, nullptr);
    EXPECT_STREQ(d.GroupName, "Decoder");
  }
  EXPECT_EQ(mirtel.CallsOf("AddDevice").size(), 2u);
}

// The second device has a free address and is unknown until its name is changed to that of the
// listed camera. This shows that a name match is enough without an address match.
TEST_F(FoundDevAdd, ListedDevicesAreRecognisedByNameIdOrAddress) {
  AddDev("cam", "cam", "127.0.0.8");
  DevInfo f = Found("IPC", "127.0.0.8");
  EXPECT_TRUE(IsFoundDevListed(f));
  f = Found("IPC", "127.0.0.9");
  EXPECT_FALSE(IsFoundDevListed(f));
  kavo::CopyField(f.DevName, "cam");
  EXPECT_TRUE(IsFoundDevListed(f));
}

TEST_F(FoundDevAdd, PtzAddressIsZeroBeyond255Records) {
  // With 300 records already listed, the next PTZ address is past the limit and becomes 0. The
  // null flag argument shows that a caller may leave out the decoder result.
  for (int i = 0; i < 300; ++i) AddDev(("d" + std::to_string(i)).c_str(), "x", "1.1.1.1");
  AddFoundDevRecords(Found("IPC", "127.0.0.9"), nullptr);
  EXPECT_EQ(g_lstDevInfo.back().PtzAddr, 0);
}

}  // namespace
