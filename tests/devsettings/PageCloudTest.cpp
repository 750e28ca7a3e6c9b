// Adding and modifying devices reached through the cloud platform, against
// cloudsim on loopback, and the reply cases a live platform rarely gives.
#include <cstring>
#include <memory>

#include "core/GlobalLists.h"
#include "live/LiveControls.h"
#include "sdk/cloud/CloudSettings.h"
#include "sdk/pulvex/FakePulvexCtrl.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "tests/devsettings/DevSettingsSupport.h"
#include "tests/devsettings/PageTestSupport.h"
#include "tools/cloudsim/CloudSim.h"

using namespace devsettings_test;

namespace {

// The recorder has four channels but only three state digits, "101". Channels 1 and 3 are online
// and channel 2 is offline.
const char* kRecorder =
    "<ls><DevID>N1</DevID><devsn>SN-N1</devsn><devname>Recorder</devname><devtype>200</devtype>"
    "<devip>198.51.100.7</devip><devvideoport>6000</devvideoport><devptzport>6001</devptzport>"
    "<devisonline>1</devisonline><devchannelcount>4</devchannelcount><devchannelstate>101</devchannelstate>"
    "<devloginuser>user</devloginuser><devloginpass>pw</devloginpass></ls>";

class PageCloud : public PageTest {
 protected:
  // The cloud must be running before the settings are pointed at its port, and the page is built
  // only after that. The old settings are kept for TearDown, since they are global and would leak
  // into other tests.
  void SetUp() override {
    PageTest::SetUp();
    CloudSimConfig config;
    config.accounts.push_back({"owner", std::string(32, 'A'), kRecorder});
    cloud = std::make_unique<CCloudSim>(config);
    std::string error;
    ASSERT_TRUE(cloud->Start(0, &error)) << error;
    saved = UseCloudAt(cloud->Port());
    host.realCloud = true;
    g_pPulvexCtrl = &pulvex;
    MakePage();
    Click(1398);
  }
  void TearDown() override {
    PageTest::TearDown();
    g_pPulvexCtrl = nullptr;
    SetCloudSettings(saved);
  }
  void Fill(const char* id, const char* user, const char* password) {
    Type(1049, id);
    Type(1050, user);
    Type(1052, password);
  }
  std::unique_ptr<CCloudSim> cloud;
  CloudSettings saved;
  kavo::FakePulvexCtrl pulvex;
};

TEST_F(PageCloud, AddsARecorderWithItsChannelsAndKeepsALoginStreamOpen) {
  // The blanks around id and user are deliberate and must not reach the stored record or the
  // request.
  Fill(" N1.127.0.0.1 ", " user ", "pw");
  Click(1121);
  EXPECT_EQ(page->LastMessage(), 609);
  EXPECT_EQ(DevNames(), (std::vector<std::string>{"Recorder", "Channel-1", "Channel-2", "Channel-3", "Channel-4"}));
  const DevInfo& nvr = g_lstDevInfo.front();
  EXPECT_EQ(nvr.nPltDev, 1);
  // The platform reports video port 6000 and the record holds one less.
  EXPECT_EQ(nvr.VideoPort, 5999);
  EXPECT_STREQ(nvr.DevDomainName, "N1.127.0.0.1");
  EXPECT_STREQ(nvr.LoginName, "user") << "trimmed";
  EXPECT_EQ(FindDev("Channel-3")->Online, 1);
  EXPECT_EQ(FindDev("Channel-2")->Online, 0);
  EXPECT_GT(nvr.LoginStreamId, 0);
  // The control records other calls too, so only AddStream entries are kept. One is expected
  // although five records were added, as the channels open no login stream of their own.
  std::vector<std::string> streams;
  for (const std::string& call : pulvex.Calls())
    if (call.rfind("AddStream", 0) == 0) streams.push_back(call);
  ASSERT_EQ(streams.size(), 1u) << "one login stream, for the recorder record";
  EXPECT_NE(streams[0].find("p2p://N1@127.0.0.1:7000/mpeg4cif#127.0.0.1:7001-0"), std::string::npos) << streams[0];
  EXPECT_EQ(host.Count("CloudPostPhonePv"), 1);
  EXPECT_EQ(cloud->CountRequests("/client/getdevinfo.php"), 1);
  // The same id again is refused before the platform is asked.
  Click(1121);
  EXPECT_TRUE(Asked(1476));
  EXPECT_EQ(cloud->CountRequests("/client/getdevinfo.php"), 1);
  EXPECT_EQ(g_lstDevInfo.size(), 5u);
}

// The platform is reached and answers, but the device password does not match its entry. The
// message joins two table texts, and neither a record nor the follow-up post may result.
TEST_F(PageCloud, AWrongDevicePasswordSaysSoAndAddsNothing) {
  Fill("N1.127.0.0.1", "user", "nope");
  Click(1121);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), LoadString(1444) + "," + LoadString(1505) + "!");
  EXPECT_TRUE(g_lstDevInfo.empty());
  EXPECT_EQ(host.Count("CloudPostPhonePv"), 0);
}

// Each missing part has its own return code. An empty id gives -2 and an empty user -3. The id is
// then split at its first dot: nothing before it gives -4 and nothing after it gives -5. All four
// return before a request is sent or a box is shown.
TEST_F(PageCloud, EmptyFieldsOnlyMoveTheFocus) {
  Fill("", "user", "pw");
  EXPECT_EQ(page->AddCloudDev(0), -2);
  Fill("N1.127.0.0.1", "", "pw");
  EXPECT_EQ(page->AddCloudDev(0), -3);
  Fill(".127.0.0.1", "user", "pw");
  EXPECT_EQ(page->AddCloudDev(0), -4);
  Fill("N1.", "user", "pw");
  EXPECT_EQ(page->AddCloudDev(0), -5);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(cloud->CountRequests("/client/getdevinfo.php"), 0);
}

// Modifying a cloud device adds it again, so the old records may go only once the platform has
// answered well. The test fails first on the password and then on a stopped platform, checking
// each time that all five records remain.
TEST_F(PageCloud, AFailedReAddKeepsTheDeviceAndASuccessfulOneReplacesIt) {
  Fill("N1.127.0.0.1", "user", "pw");
  Click(1121);
  ASSERT_EQ(g_lstDevInfo.size(), 5u);
  page->DisplayDevInfo(&g_lstDevInfo.front());
  Type(1052, "nope");
  Click(1120);
  EXPECT_EQ(boxes.back(), LoadString(1444) + "," + LoadString(1505) + "!");
  EXPECT_EQ(g_lstDevInfo.size(), 5u) << "the device is not lost";
  EXPECT_STREQ(g_lstDevInfo.front().LoginPsw, "pw");
  cloud->Stop();
  Type(1052, "pw");
  Click(1120);
  EXPECT_EQ(page->LastMessage(), 1444);
  EXPECT_EQ(g_lstDevInfo.size(), 5u) << "nor when the platform is away";
  ASSERT_TRUE(cloud->Start(0, nullptr));
  // The restarted cloud asks for port 0 again and may get a different port, so the settings must
  // be brought up to date before the next try.
  CloudSettings s = GetCloudSettings();
  s.port = cloud->Port();
  SetCloudSettings(s);
  Click(1120);
  EXPECT_EQ(page->LastMessage(), 614);
  EXPECT_EQ(g_lstDevInfo.size(), 5u);
  // One notice for each replaced record: the recorder and its four channels.
  EXPECT_EQ(host.Count("NotifyUpdateDeviceList"), 5) << "the old records were reported removed";
}

// The listed device shares only its serial, S2, with the second entry of the reply. C1 is added
// first and C2 is then refused, giving -6, but C1 stays. It is named after its id because the
// reply has no device name.
TEST_F(PageCloud, ADuplicatePartWaySavesAndShowsWhatWasAdded) {
  host.realCloud = false;
  AddDev("old", "X", "9.9.9.9");
  kavo::CopyField(g_lstDevInfo.back().DevSN, "S2");
  host.cloudReply =
      "<xml><err>0</err><ls><DevID>C1</DevID><devsn>S1</devsn><devtype>100</devtype><devip>1.2.3.4</devip></ls>"
      "<ls><DevID>C2</DevID><devsn>S2</devsn><devtype>100</devtype><devip>1.2.3.5</devip></ls></xml>";
  Fill("C1.127.0.0.1", "user", "pw");
  EXPECT_EQ(page->AddCloudDev(0), -6);
  EXPECT_TRUE(Asked(608));
  EXPECT_EQ(DevNames(), (std::vector<std::string>{"old", "C1"}));
  EXPECT_EQ(host.Count("RefreshDevTree"), 1) << "what was added is shown";
}

// The error follows the device entry in the reply, so the device is already added when the error
// is met. The error box comes first, then the normal success message, and the call returns 0.
TEST_F(PageCloud, AnErrorAfterADeviceKeepsTheDeviceAndShowsBoth) {
  host.realCloud = false;
  host.cloudReply =
      "<xml><ls><DevID>C1</DevID><devsn>S1</devsn><devtype>100</devtype><devip>1.2.3.4</devip></ls>"
      "<err>-8378952</err></xml>";
  Fill("C1.127.0.0.1", "user", "pw");
  EXPECT_EQ(page->AddCloudDev(0), 0);
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes[boxes.size() - 2], LoadString(1444) + "," + LoadString(1505) + "!");
  EXPECT_EQ(boxes.back(), LoadString(609));
  EXPECT_EQ(DevNames(), (std::vector<std::string>{"C1"}));
}

TEST_F(PageCloud, CloudDeleteTakesTheIdUpToTheFirstDot) {
  Fill("N1.127.0.0.1", "user", "pw");
  Click(1121);
  // This device has the same id, N1, but is marked as not coming from the platform. Deleting by id
  // alone would remove it too.
  DevInfo& local = AddDev("local", "N1", "127.0.0.2");
  local.nPltDev = 0;
  // The server part differs from the one used for adding, yet the delete still finds the recorder
  // and its channels.
  Type(1049, "N1.elsewhere.example");
  Click(1119);
  EXPECT_EQ(page->LastMessage(), 610);
  EXPECT_EQ(DevNames(), (std::vector<std::string>{"local"})) << "only the platform's records go";
  // The last call to the stream control must be the one that closes the recorder's login stream,
  // so it does not outlive its record.
  EXPECT_EQ(pulvex.Calls().back().rfind("DeleteStream", 0), 0u) << pulvex.Calls().back();
}

}  // namespace
