// The field rules of the device page: source radios, device type, protocol,
// and what showing a group, a device or a relay server does to the fields.
#include <gtest/gtest.h>

#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "devices/DevPageModel.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "tests/devsettings/DevSettingsSupport.h"

using namespace devsettings_test;

namespace {

// Tests the rules without widgets: the handlers take a DevPageModel, change its texts, lists,
// selections and enabled flags, and the tests read those back. Each test gets a new fixture and so
// a freshly initialised model.
class PageRules : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    // The group has to exist before InitDevPage fills the group list. It becomes item 1, after
    // "Default", and the form test relies on that index.
    AddGroup("Lobby");
    InitDevPage(m, false, 0);
  }
  QString Text(int id) const { return m.Text(id); }
  DevPageModel m;
};

// Compares two models: m, set up without a login server, and a second one set up with it and with
// a cloud login. Only the second ends its protocol list with "NAT".
TEST_F(PageRules, InitialFieldsAndTheNatProtocolOnlyWithALoginServer) {
  EXPECT_EQ(m.Index(IDC_COMBO_DEV_TYPE), kTypeIpc);
  EXPECT_EQ(m[IDC_COMBO_DEV_TYPE].items.size(), 6);
  EXPECT_EQ(m.CurrentItem(IDC_COMBO_ACCESS), "TCP");
  EXPECT_EQ(Text(IDC_EDIT_VIDEO_PORT), "554");
  EXPECT_EQ(Text(IDC_EDIT_PTZ_PORT), "8091");
  EXPECT_EQ(m[IDC_COMBO_PROTOCOL].items, (QStringList{"RTSP", "Vek"}));
  EXPECT_EQ(m[IDC_COMBO_GROUP].items, (QStringList{"Default", "Lobby"}));
  for (int id : {IDC_BTN_IPC_MODIFY, IDC_BTN_IPC_RESTORE, IDC_BTN_AUTO_GET, IDC_BTN_BATCH_MODIFY_IP})
    EXPECT_FALSE(m.Enabled(id)) << id;
  EXPECT_TRUE(m[IDC_CHECK_PRIVATE].checked);
  DevPageModel server;
  InitDevPage(server, true, 1);
  EXPECT_EQ(server[IDC_COMBO_PROTOCOL].items.last(), "NAT");
  // After a cloud login the adds and the search are off; device delete and
  // modify and group delete stay usable.
  for (int id : {IDC_BTN_SEARCH, IDC_BTN_DEV_ADD, IDC_BTN_GROUP_ADD, IDC_BTN_GROUP_MODIFY, IDC_BTN_ONE_KEY_ADD})
    EXPECT_FALSE(server.Enabled(id)) << id;
  for (int id : {IDC_BTN_DEV_DEL, IDC_BTN_DEV_MODIFY, IDC_BTN_GROUP_DEL}) EXPECT_TRUE(server.Enabled(id)) << id;
}

// The three radios are pressed in turn on one model, so each handler also has to undo what the
// previous one locked. ONVIF frees the name but not the type; local frees both.
TEST_F(PageRules, SourceRadiosEnableFieldsAndFillTheFactoryLogin) {
  OnRadioCloud(m);
  EXPECT_EQ(m.devSource, kSourceCloud);
  for (int id : {IDC_EDIT_VIDEO_PORT, IDC_EDIT_PTZ_PORT, IDC_COMBO_ACCESS, IDC_COMBO_DEV_TYPE, IDC_COMBO_PROTOCOL,
                 IDC_EDIT_PTZ_ADDR, IDC_EDIT_DEV_NAME, IDC_COMBO_STREAM})
    EXPECT_FALSE(m.Enabled(id)) << id;
  EXPECT_TRUE(m.Enabled(IDC_COMBO_GROUP));
  // Labels are compared with the string table, so the test does not depend on the wording.
  EXPECT_EQ(Text(IDC_LABEL_DEV_IP), LoadString(1430));
  EXPECT_EQ(Text(IDC_EDIT_LOGIN), "admin");
  EXPECT_EQ(Text(IDC_EDIT_PASSWORD), "480297");
  OnRadioOnvif(m);
  EXPECT_EQ(m.devSource, kSourceOnvif);
  EXPECT_TRUE(m.Enabled(IDC_EDIT_DEV_NAME));
  EXPECT_FALSE(m.Enabled(IDC_COMBO_DEV_TYPE));
  OnRadioLocal(m);
  EXPECT_EQ(m.devSource, kSourceLocal);
  for (int id : {IDC_EDIT_VIDEO_PORT, IDC_COMBO_DEV_TYPE, IDC_COMBO_STREAM, IDC_EDIT_DEV_NAME})
    EXPECT_TRUE(m.Enabled(id));
  EXPECT_EQ(Text(IDC_LABEL_DEV_IP), LoadString(572));
}

// One expected outcome of OnDevTypeChanged. A null ptz means that the PTZ port is not checked; a
// streamIndex of -1 goes with an empty stream list, where nothing is selected; ptzLabel is a
// string table id.
struct TypeRow {
  int type, source;
  const char* video;
  const char* ptz;
  int streamItems, streamIndex;
  bool streamEnabled, videoEnabled;
  int ptzLabel;
};

class DevTypeRules : public PageRules, public ::testing::WithParamInterface<TypeRow> {};

TEST_P(DevTypeRules, TypeSetsPortsStreamsAndLabels) {
  const TypeRow& r = GetParam();
  // Set directly, without the radio's handler, so the enabled flags seen below come from the type
  // change alone.
  m.devSource = r.source;
  OnDevTypeChanged(m, r.type);
  EXPECT_EQ(Text(IDC_EDIT_VIDEO_PORT), r.video);
  if (r.ptz) EXPECT_EQ(Text(IDC_EDIT_PTZ_PORT), r.ptz);
  EXPECT_EQ(m[IDC_COMBO_STREAM].items.size(), r.streamItems);
  EXPECT_EQ(m.Index(IDC_COMBO_STREAM), r.streamIndex);
  EXPECT_EQ(m.Enabled(IDC_COMBO_STREAM), r.streamEnabled);
  EXPECT_EQ(m.Enabled(IDC_EDIT_VIDEO_PORT), r.videoEnabled);
  EXPECT_EQ(Text(IDC_LABEL_PTZ_PORT), LoadString(r.ptzLabel));
}

// Each row runs on a new model, so their order does not matter. The first, for example, expects
// six stream entries with the first selected and the list locked, while a camera has two with the
// second selected and free to change. The two recorder rows differ in the video port, 555 against
// 556.
INSTANTIATE_TEST_SUITE_P(Table, DevTypeRules,
                         ::testing::Values(TypeRow{kTypeDvs, 0, "554", "8091", 6, 0, false, true, 574},
                                           TypeRow{kTypeIpc, 0, "554", "8091", 2, 1, true, true, 574},
                                           TypeRow{kTypeDecoder, 0, "", "8091", 2, 1, false, false, 574},
                                           TypeRow{kTypeVss, 0, "8899", nullptr, 0, -1, false, true, 574},
                                           TypeRow{kTypeNvr, 0, "555", "556", 2, 1, true, true, 1445},
                                           TypeRow{kTypeVekNvr, 1, "556", "556", 2, 1, true, true, 1445}));

// For a recorder both lists are locked, so the handler itself has to leave a usable choice in
// them: Vek as protocol and TCP, the last of three access modes.
TEST_F(PageRules, RecordersForceTheVekProtocolAndTcp) {
  OnDevTypeChanged(m, kTypeNvr);
  EXPECT_EQ(m.Index(IDC_COMBO_PROTOCOL), VISIT_VEK);
  EXPECT_FALSE(m.Enabled(IDC_COMBO_PROTOCOL));
  EXPECT_EQ(m[IDC_COMBO_ACCESS].items, (QStringList{LoadString(632), LoadString(633), "TCP"}));
  EXPECT_EQ(m.CurrentItem(IDC_COMBO_ACCESS), "TCP");
  EXPECT_FALSE(m.Enabled(IDC_COMBO_ACCESS));
  // A relay server and back: the video port follows.
  OnDevTypeChanged(m, kTypeVss);
  EXPECT_EQ(Text(IDC_EDIT_VIDEO_PORT), "8899");
  // The relay server locks the group list, and going back to a camera has to free it again.
  EXPECT_FALSE(m.Enabled(IDC_COMBO_GROUP));
  OnDevTypeChanged(m, kTypeIpc);
  EXPECT_EQ(Text(IDC_EDIT_VIDEO_PORT), "554");
  EXPECT_TRUE(m.Enabled(IDC_COMBO_GROUP));
}

// The access list changes with the protocol, so the choice has to be carried over by meaning and
// not by position. TCP is item 1 in the RTSP list and item 2 in the longer Vek list: the first
// switch moves the index from 1 to 2, the second back to 1.
TEST_F(PageRules, ProtocolSwitchKeepsTcp) {
  // The handler takes only the model and reads the new protocol from it, so the index is set
  // before the call.
  m[IDC_COMBO_PROTOCOL].index = VISIT_VEK;
  OnProtocolChanged(m);  // TCP selected before
  EXPECT_EQ(m.CurrentItem(IDC_COMBO_ACCESS), "TCP");
  EXPECT_EQ(m[IDC_COMBO_ACCESS].items.size(), 3);
  m[IDC_COMBO_PROTOCOL].index = VISIT_RTSP;
  OnProtocolChanged(m);
  EXPECT_EQ(m.CurrentItem(IDC_COMBO_ACCESS), "TCP");
  m[IDC_COMBO_ACCESS].index = 0;  // UDP
  m[IDC_COMBO_PROTOCOL].index = VISIT_VEK;
  OnProtocolChanged(m);
  // UDP comes first in both lists, so here the index stays 0.
  EXPECT_EQ(m.Index(IDC_COMBO_ACCESS), 0);
  EXPECT_EQ(m.CurrentItem(IDC_COMBO_ACCESS), LoadString(632));
}

TEST_F(PageRules, ShowingANewEntryResetsTypePortsAndAccessMode) {
  // Starts from a recorder, which locks the protocol and changes the ports, so that the reset for
  // a new entry has something to undo. A null device stands for that new entry.
  OnDevTypeChanged(m, kTypeNvr);
  m[IDC_EDIT_DEV_NAME].text = "x";
  DisplayDevInfo(m, nullptr);
  EXPECT_EQ(m.Index(IDC_COMBO_DEV_TYPE), kTypeIpc);
  EXPECT_EQ(Text(IDC_EDIT_VIDEO_PORT), "554");
  EXPECT_EQ(Text(IDC_EDIT_PTZ_PORT), "8091");
  EXPECT_EQ(m.CurrentItem(IDC_COMBO_ACCESS), "TCP");
  EXPECT_EQ(Text(IDC_EDIT_DEV_NAME), "");
  EXPECT_TRUE(m.Enabled(IDC_COMBO_PROTOCOL));
}

// The devices are shown one after another in the same model, so a field that one kind fails to set
// would still hold the value or lock of the kind before.
TEST_F(PageRules, ShowingDevicesOfEachKind) {
  DevInfo nvr = MakeDev("rec", "rec", "127.0.0.3", DEV_TYPE_NVR);
  nvr.VekNvr = 1;
  nvr.VisitMod = VISIT_VEK;
  // In the three-item Vek list this 2 is the position of TCP, which is what the access field is
  // expected to show.
  nvr.RtpOverRtsp = 2;
  nvr.VideoPort = 555;
  nvr.PtzPort = 556;
  // Set apart from the PTZ port to show which one is used: with 556 and 8000 the field reads 8000.
  // Once the PTZ port is 0 it reads 8091, although the configuration port is still 8000.
  nvr.CfgPort = 8000;
  kavo::CopyField(nvr.GroupName, "Lobby");
  DisplayDevInfo(m, &nvr);
  EXPECT_EQ(m.Index(IDC_COMBO_DEV_TYPE), kTypeVekNvr);
  EXPECT_EQ(Text(IDC_EDIT_PTZ_PORT), "8000") << "recorders show their configuration port";
  EXPECT_FALSE(m.Enabled(IDC_COMBO_PROTOCOL));
  EXPECT_EQ(Text(IDC_LABEL_PTZ_PORT), LoadString(1445));
  EXPECT_EQ(m.CurrentItem(IDC_COMBO_ACCESS), "TCP");
  EXPECT_EQ(m.CurrentItem(IDC_COMBO_GROUP), "Lobby");
  nvr.PtzPort = 0;
  DisplayDevInfo(m, &nvr);
  EXPECT_EQ(Text(IDC_EDIT_PTZ_PORT), "8091") << "no PTZ port shows the default even with a configuration port";

  DevInfo dvs = MakeDev("v-Stream1", "v", "127.0.0.4", DEV_TYPE_DVS);
  DisplayDevInfo(m, &dvs);
  EXPECT_EQ(m[IDC_COMBO_STREAM].items.first(), LoadString(587));
  EXPECT_EQ(m[IDC_COMBO_STREAM].items.size(), 6);
  EXPECT_FALSE(m.Enabled(IDC_COMBO_STREAM));
  EXPECT_EQ(Text(IDC_EDIT_VIDEO_PORT), "554") << "a port of 0 shows the default";

  DevInfo plain = MakeDev("p", "p", "127.0.0.6");
  // Cameras and recorders treat 0 differently: the recorder above shows the default port for it, a
  // camera shows the 0 itself.
  plain.PtzPort = 0;  // a plain RTSP camera
  DisplayDevInfo(m, &plain);
  EXPECT_EQ(Text(IDC_EDIT_PTZ_PORT), "0") << "a camera's 0 is shown as it is, so Modify keeps it";

  DevInfo nat = MakeDev("n", "n", "127.0.0.5");
  nat.VisitMod = VISIT_STREAM_NAME;
  // A device reached by stream name shows its serial number in the address field, and the label
  // changes to match.
  kavo::CopyField(nat.DevSN, "SERIAL9");
  DisplayDevInfo(m, &nat);
  EXPECT_EQ(Text(IDC_EDIT_DEV_IP), "SERIAL9");
  EXPECT_EQ(Text(IDC_LABEL_DEV_IP), LoadString(628));

  DevInfo onvif = MakeDev("o", "127.0.0.6", "127.0.0.6");
  onvif.OnvifDev = 1;
  DisplayDevInfo(m, &onvif);
  EXPECT_EQ(m.devSource, kSourceOnvif);
  // Radios in the model are separate flags, so choosing one has to clear the other explicitly.
  EXPECT_TRUE(m[IDC_RADIO_ONVIF].checked);
  EXPECT_FALSE(m[IDC_RADIO_LOCAL].checked);
  EXPECT_FALSE(m.Enabled(IDC_COMBO_DEV_TYPE));

  DevInfo cloud = MakeDev("c", "C1", "10.0.0.1");
  cloud.nPltDev = 1;
  // For a cloud device the domain name takes the address field, although an IP address is set as
  // well.
  kavo::CopyField(cloud.DevDomainName, "C1.cloud.example");
  DisplayDevInfo(m, &cloud);
  EXPECT_EQ(m.devSource, kSourceCloud);
  EXPECT_EQ(Text(IDC_EDIT_DEV_IP), "C1.cloud.example");
}

TEST_F(PageRules, ShowingAGroupLocksDeleteOfTheDefaultGroup) {
  DevInfo none = MakeZeroDevInfo();
  DevGroupInfo def{};
  kavo::CopyField(def.GroupName, "Default");
  def.nType = 1;
  ShowGroupInfo(m, def, 0, none);
  EXPECT_EQ(Text(IDC_EDIT_GROUP_NAME), "Default");
  EXPECT_FALSE(m.Enabled(IDC_BTN_GROUP_DEL));
  EXPECT_TRUE(m.Enabled(IDC_BTN_GROUP_MODIFY));
  // Value initialisation leaves nType at 0, where the default group above has 1.
  DevGroupInfo lobby{};
  kavo::CopyField(lobby.GroupName, "Lobby");
  ShowGroupInfo(m, lobby, 0, none);
  EXPECT_TRUE(m.Enabled(IDC_BTN_GROUP_DEL));
  EXPECT_EQ(m.CurrentItem(IDC_COMBO_GROUP), "Lobby");
  // The same group again with only the login argument changed to 1, so the locked address field is
  // due to that argument.
  ShowGroupInfo(m, lobby, 1, none);
  EXPECT_FALSE(m.Enabled(IDC_EDIT_DEV_IP)) << "cloud login";
}

TEST_F(PageRules, RelayServerIsShownForDeleteOnly) {
  _VSS_NODE_INFO node{};
  kavo::CopyField(node.DevName, "relay");
  kavo::CopyField(node.IPAddr, "127.0.0.9");
  node.nPort = 8899;
  kavo::CopyField(node.LoginName, "op");
  // DisplayVssInfo is given just a name and finds the node in this list, so the node has to be
  // there first.
  g_lstVssNode.push_back(node);
  DisplayVssInfo(m, "relay");
  EXPECT_EQ(m.Index(IDC_COMBO_DEV_TYPE), kTypeVss);
  EXPECT_EQ(Text(IDC_EDIT_VIDEO_PORT), "8899");
  EXPECT_EQ(Text(IDC_EDIT_LOGIN), "op");
  EXPECT_FALSE(m.Enabled(IDC_EDIT_DEV_IP));
  EXPECT_FALSE(m.Enabled(IDC_COMBO_DEV_TYPE));
}

// Mixes fields set here with ones left as InitDevPage made them. The group is read as text, so
// index 1 gives "Lobby", while type and access mode stay indexes: the untouched access index 1 is
// TCP in the RTSP list.
TEST_F(PageRules, FormReadsTheTypedFields) {
  m[IDC_EDIT_DEV_NAME].text = QString::fromUtf8("前门");
  m[IDC_EDIT_DEV_IP].text = "127.0.0.2";
  m[IDC_COMBO_GROUP].index = 1;
  const DevForm f = ReadDevForm(m);
  // The form carries the name in GBK, not in the UTF-8 of this source, so the expected value is
  // converted the same way.
  EXPECT_EQ(f.name, kavo::Utf8ToGbk("前门"));
  EXPECT_EQ(f.group, "Lobby");
  EXPECT_EQ(f.videoPort, "554");
  EXPECT_EQ(f.typeIndex, kTypeIpc);
  EXPECT_EQ(f.accessIndex, 1);
}

}  // namespace
