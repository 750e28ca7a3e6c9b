// The checks and record builders of the group, add and modify commands.
#include <gtest/gtest.h>

#include <cstring>

#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "devices/DevAddRules.h"
#include "devices/DevGroupRules.h"
#include "devices/DevModifyRules.h"
#include "sys/TextCodec.h"
#include "tests/devsettings/DevSettingsSupport.h"

using namespace devsettings_test;

namespace {

// Keeps list order, so a comparison against this vector checks the order of the groups as well as
// which ones exist.
std::vector<std::string> GroupNames() {
  std::vector<std::string> names;
  for (const DevGroupInfo& g : g_lstDevGroupInfo) names.push_back(g.GroupName);
  return names;
}

class GroupRules : public ListsTest {};

// SetUp leaves one group, "Default", so the three refusals can be proved by that list being
// unchanged. An empty name gives 595, a taken one 596 and one holding # gives 630, while 597
// reports success.
TEST_F(GroupRules, AddRefusesEmptyExistingAndHashNames) {
  EXPECT_EQ(GroupAdd("").message, 595);
  EXPECT_EQ(GroupAdd("Default").message, 596);
  EXPECT_EQ(GroupAdd("a#b").message, 630);
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"Default"}));
  GroupCmdResult r = GroupAdd("default");  // names are case-sensitive
  EXPECT_EQ(r.message, 597);
  EXPECT_TRUE(r.changed);
  // The command appends the group with type 0. The fixture's own "Default" has type 1, so back()
  // cannot be mistaken for it.
  EXPECT_EQ(g_lstDevGroupInfo.back().nType, 0);
}

// The check runs first without touching the lists: an empty name gives 599 and "yard" gives 602,
// because lookup is case-sensitive. Only GroupDelete then changes anything, moving the camera out
// of "Yard" before its group is gone.
TEST_F(GroupRules, DeleteMovesDevicesToTheDefaultGroup) {
  AddGroup("Lobby");
  AddGroup("Yard");
  // AddDev returns a reference to the record stored in the global list, so this copy edits the
  // listed device and not a temporary.
  kavo::CopyField(AddDev("cam", "cam", "127.0.0.2").GroupName, "Yard");
  EXPECT_EQ(CheckGroupDelete(""), 599);
  EXPECT_EQ(CheckGroupDelete("yard"), 602);
  GroupCmdResult r = GroupDelete("Yard");
  EXPECT_EQ(r.message, 601);
  EXPECT_STREQ(g_lstDevInfo.front().GroupName, "Default");
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"Default", "Lobby"}));
}

// Clearing the lists without the type-1 "Default" leaves two groups of type 0, so no default group
// exists to receive the camera. The group being deleted stands first in the list, which makes this
// the case where picking the plain first entry would leave the device in a group that no longer
// exists.
TEST_F(GroupRules, WithoutATypeOneGroupDevicesGoToTheFirstRemainingGroup) {
  ResetLists(false);
  AddGroup("First");
  AddGroup("Second");
  kavo::CopyField(AddDev("cam", "cam", "127.0.0.2").GroupName, "First");
  EXPECT_EQ(GroupDelete("First").message, 601);
  EXPECT_STREQ(g_lstDevInfo.front().GroupName, "Second") << "never the group being deleted";
}

// Two separate rules share one message. "Default" is refused although "Lobby" would remain, and
// "Only" is refused although its type is 0, because no other group would be left to take its
// devices.
TEST_F(GroupRules, TheDefaultGroupAndTheLastGroupCannotBeDeleted) {
  AddGroup("Lobby");
  kavo::CopyField(AddDev("cam", "cam", "127.0.0.2").GroupName, "Default");
  EXPECT_EQ(GroupDelete("Default").message, IDS_DEFAULT_GROUP_UNDELETABLE);
  EXPECT_STREQ(g_lstDevInfo.front().GroupName, "Default");
  ResetLists(false);
  AddGroup("Only");
  EXPECT_EQ(CheckGroupDelete("Only"), IDS_DEFAULT_GROUP_UNDELETABLE);
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"Only"}));
}

// Refusals come first and success last, so the device check between them shows that none of the
// failed calls touched the camera's group. A rename that succeeds must also rewrite the group name
// stored in each member device, here from "Lobby" to "Hall", since devices refer to their group by
// name.
TEST_F(GroupRules, RenameRules) {
  AddGroup("Lobby");
  kavo::CopyField(AddDev("cam", "cam", "127.0.0.2").GroupName, "Lobby");
  EXPECT_EQ(GroupModify("", "x").message, 603);
  EXPECT_EQ(GroupModify("Default", "x").message, 1442);
  EXPECT_EQ(GroupModify("Lobby", "").message, 604);
  EXPECT_EQ(GroupModify("Lobby", "a#").message, 630);
  EXPECT_EQ(GroupModify("Lobby", "Lobby").message, 596) << "its own name counts as taken";
  EXPECT_EQ(GroupModify("Gone", "New").message, 606);
  EXPECT_STREQ(g_lstDevInfo.front().GroupName, "Lobby") << "a refused rename changes nothing";
  EXPECT_EQ(GroupModify("Lobby", "Hall").message, 605);
  EXPECT_STREQ(g_lstDevInfo.front().GroupName, "Hall");
  // A type-1 group with another name can be renamed.
  ResetLists(false);
  // Type 1 alone does not block a rename: this group has the same type as "Default", which was
  // refused above with 1442.
  AddGroup("Main", 1);
  EXPECT_EQ(GroupModify("Main", "Central").message, 605);
}

// Gives a form that passes the local checks, so a test needs to change only the field it is about.
// Ports and the PTZ address are text, as typed. The password holds a # on purpose, because names
// and logins may not contain one but passwords may. Stream, protocol and access indexes keep the
// defaults of DevForm.
DevForm Form(const char* name, const char* ip, int type = kTypeIpc) {
  DevForm f;
  f.group = "Default";
  f.name = name;
  f.address = ip;
  f.videoPort = "554";
  f.ptzPort = "8091";
  f.ptzAddr = "1";
  f.login = "admin";
  f.password = "pw#1";
  f.typeIndex = type;
  return f;
}

class AddRules : public ListsTest {};

TEST_F(AddRules, LocalChecksInOrder) {
  // The listed camera gets the same ports that Form fills in. An edited form that takes its
  // address then collides on address and both ports together.
  AddDev("cam", "cam", "127.0.0.2").VideoPort = 554;
  g_lstDevInfo.back().PtzPort = 8091;
  struct Case {
    std::function<void(DevForm&)> edit;
    int message;
  } cases[] = {
      {[](DevForm& f) { f.group.clear(); }, 607},
      {[](DevForm& f) { f.login.clear(); }, 607},
      {[](DevForm& f) { f.address = std::string(260, '1'); }, 607},
      {[](DevForm& f) { f.ptzPort.clear(); }, 607},
      {[](DevForm& f) { f.ptzPort.clear(), f.typeIndex = kTypeDecoder; }, 0},
      {[](DevForm& f) { f.videoPort.clear(), f.typeIndex = kTypeVss; }, 0},
      {[](DevForm& f) { f.name = "a#"; }, 630},
      {[](DevForm& f) { f.login = "a#"; }, 630},
      {[](DevForm& f) { f.name = "cam"; }, 608},
      {[](DevForm& f) { f.address = "127.0.0.2"; }, 608},
      {[](DevForm& f) { f.address = "127.0.0.2", f.ptzPort = "8092"; }, 0},
      {[](DevForm&) {}, 0},
  };
  for (const Case& c : cases) {
    // A new form for every row keeps one edit from leaking into the next.
    DevForm f = Form("new", "127.0.0.3");
    c.edit(f);
    EXPECT_EQ(CheckLocalAdd(f), c.message) << f.name << " " << f.address;
  }
}

// One form can become several records. A video server yields five that share a DevId and differ in
// name and resolution: index 0 has "10", and index 4 is "enc-Stream5" with "cif". The other types
// checked here are read through front().
TEST_F(AddRules, RecordsByType) {
  std::vector<DevInfo> dvs = BuildLocalRecords(Form("enc", "127.0.0.4", kTypeDvs), "");
  ASSERT_EQ(dvs.size(), 5u);
  EXPECT_STREQ(dvs[4].DevName, "enc-Stream5");
  EXPECT_STREQ(dvs[4].DevId, "enc");
  EXPECT_STREQ(dvs[4].Resolution, "cif");
  EXPECT_STREQ(dvs[0].Resolution, "10");

  DevForm nvrForm = Form("rec", "127.0.0.3", kTypeVekNvr);
  nvrForm.streamIndex = 0;
  DevInfo nvr = BuildLocalRecords(nvrForm, "").front();
  EXPECT_EQ(nvr.DevType, DEV_TYPE_NVR);
  EXPECT_EQ(nvr.VekNvr, 1);
  // On adding a recorder both ports take the same value. A rebuilt recorder gets different ones,
  // as RebuiltRecords shows.
  EXPECT_EQ(nvr.CfgPort, nvr.PtzPort);
  EXPECT_STREQ(nvr.DefRes, "cif");
  EXPECT_STREQ(nvr.LoginPsw, "pw#1") << "a password may hold #";

  DevForm main = Form("cam", "127.0.0.2");
  main.streamIndex = 1;
  // With this protocol choice the text typed as the address is also stored as the serial number.
  main.protocolIndex = VISIT_STREAM_NAME;
  DevInfo cam = BuildLocalRecords(main, "").front();
  EXPECT_STREQ(cam.Resolution, "");
  EXPECT_STREQ(cam.DevSN, "127.0.0.2") << "a NAT device is found by its serial";
  // A non-empty vendor number as the second argument makes the record store the MD5 text of the
  // password. With an empty one, as for the recorder above, the typed password is kept.
  EXPECT_STREQ(BuildLocalRecords(Form("cam", "x"), "V100").front().LoginPsw, GetMd5String("pw#1").c_str());
  EXPECT_STREQ(BuildLocalRecords(Form("dec", "x", kTypeDecoder), "").front().Resolution, "");
}

// Unlike the local check, the ONVIF check refuses a match on name or address alone. The listed
// camera was given no ports, yet a form with ports 554 and 8091 at its address still gets 608.
TEST_F(AddRules, OnvifRecordAndItsChecks) {
  EXPECT_EQ(CheckOnvifAdd(Form("", "127.0.0.6")), 613);
  AddDev("cam", "cam", "127.0.0.2");
  EXPECT_EQ(CheckOnvifAdd(Form("cam", "127.0.0.6")), 608);
  EXPECT_EQ(CheckOnvifAdd(Form("other", "127.0.0.2")), 608);
  EXPECT_EQ(CheckOnvifAdd(Form("other", "127.0.0.6")), 0);
  DevInfo d = BuildOnvifRecord(Form("door", "127.0.0.6"), 254);
  EXPECT_STREQ(d.DevId, "127.0.0.6");
  EXPECT_EQ(d.OnvifDev, 1);
  // The PTZ address is the second argument plus one while that fits in 255: 254 gives 255, and 255
  // wraps to 0.
  EXPECT_EQ(d.PtzAddr, 255);
  EXPECT_EQ(BuildOnvifRecord(Form("door", "127.0.0.6"), 255).PtzAddr, 0);
  EXPECT_STREQ(d.SearchInfo.szModel, "ONVIF_DEV");
  EXPECT_EQ(d.SearchInfo.nOnvif, 1);
  // Sets the global vendor number to show that this builder does not hash the password because of
  // it. ResetLists in TearDown clears it for the next test.
  std::strcpy(g_szVendorNumber, "V100");
  EXPECT_STREQ(BuildOnvifRecord(Form("door", "127.0.0.6"), 0).LoginPsw, "pw#1") << "ONVIF keeps the typed password";
}

TEST_F(AddRules, RelayServerDuplicatesAndNames) {
  _VSS_NODE_INFO node = BuildVssNode(Form("relay", "127.0.0.9"), 42);
  EXPECT_EQ(node.nPort, 554);
  EXPECT_STREQ(node.Password, GetMd5String("pw#1").c_str());
  g_lstVssNode.push_back(node);
  EXPECT_TRUE(VssNodeExists("relay", "1.1.1.1", 1));
  EXPECT_TRUE(VssNodeExists("x", "127.0.0.9", 554));
  EXPECT_FALSE(VssNodeExists("x", "127.0.0.9", 555));
  EXPECT_EQ(ResolveIpv4("127.0.0.9"), "127.0.0.9");
  EXPECT_EQ(ResolveIpv4("localhost"), "127.0.0.1");
  DevForm noPort = Form("r2", "127.0.0.8", kTypeVss);
  // An empty port text turns into port 0 and does not stop the record from being built.
  noPort.videoPort.clear();
  EXPECT_EQ(BuildVssNode(noPort, 1).nPort, 0);
}

class ModifyRules : public ListsTest {};

TEST_F(ModifyRules, ChangeTestComparesEveryConnectionField) {
  DevInfo r = BuildLocalRecords(Form("cam", "127.0.0.2"), "").front();
  // The record's access mode has to agree with accessIndex of the form below. Otherwise the forms
  // would already differ and every later EXPECT_FALSE would pass for the wrong reason.
  r.RtpOverRtsp = 1;
  DevForm same = Form("renamed", "127.0.0.2");
  same.accessIndex = 1;
  same.group = "Other";
  EXPECT_TRUE(ModifyFormUnchanged(same, r)) << "name and group are not connection fields";
  std::function<void(DevForm&)> edits[] = {
      [](DevForm& f) { f.address = "127.0.0.9"; }, [](DevForm& f) { f.videoPort = "555"; },
      [](DevForm& f) { f.ptzPort = "1"; },         [](DevForm& f) { f.ptzAddr = "7"; },
      [](DevForm& f) { f.login = "root"; },        [](DevForm& f) { f.password = "new"; },
      [](DevForm& f) { f.accessIndex = 0; },       [](DevForm& f) { f.protocolIndex = 1; },
      [](DevForm& f) { f.streamIndex = 1; }};
  // Each edit starts again from the matching form, so a comparison that skipped one of the nine
  // fields would fail on exactly that edit.
  for (auto& edit : edits) {
    DevForm f = same;
    edit(f);
    EXPECT_FALSE(ModifyFormUnchanged(f, r));
  }
}

TEST_F(ModifyRules, AVideoServerKeepingItsAddressIsNoDuplicateOfItself) {
  for (DevInfo& d : BuildLocalRecords(Form("enc", "127.0.0.4", kTypeDvs), "")) g_lstDevInfo.push_back(d);
  // A copy of the first stream stands for the device being modified. The list still holds all five
  // streams, so the check must recognise the siblings as the same device.
  const DevInfo shown = g_lstDevInfo.front();
  DevForm f = Form("enc-Stream1", "127.0.0.4", kTypeDvs);
  EXPECT_EQ(CheckModifyDuplicates(f, shown), 0) << "its own four other streams share address and ports";
  AddDev("cam", "cam", "127.0.0.5");
  f.name = "cam";
  EXPECT_EQ(CheckModifyDuplicates(f, shown), 1545);
  DevInfo& other = AddDev("other", "other", "127.0.0.6");
  other.VideoPort = 554;
  other.PtzPort = 8091;
  // The name "x" is free, so this 1545 comes from the address and ports that the form shares with
  // "other". Changing only that record's type to recorder then lifts the refusal.
  f = Form("x", "127.0.0.6");
  EXPECT_EQ(CheckModifyDuplicates(f, shown), 1545);
  other.DevType = DEV_TYPE_NVR;
  EXPECT_EQ(CheckModifyDuplicates(f, shown), 0) << "recorders share addresses with their channels";
}

// A rebuild starts from the old record, overwrites what the form edits and resets the running
// state. The alarm link therefore survives, while the recording flag and the event pointer do not,
// because they belong to the old connection.
TEST_F(ModifyRules, RebuiltRecords) {
  DevInfo base = BuildLocalRecords(Form("cam", "127.0.0.2"), "").front();
  base.Online = 1;
  base.AlarmLink[2].OnOff = 1;
  base.IsRecording = 1;
  std::vector<DevInfo> r = BuildRebuiltRecords(base, Form("cam2", "127.0.0.7"), "");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_STREQ(r[0].DevId, "127.0.0.7") << "a rebuilt camera is known by its address";
  EXPECT_EQ(r[0].AlarmLink[2].OnOff, 1) << "fields the page does not edit are kept";
  EXPECT_EQ(r[0].IsRecording, 0);
  EXPECT_EQ(r[0].pRtspEvent1, nullptr);

  DevForm nvr = Form("rec", "127.0.0.3", kTypeVekNvr);
  nvr.videoPort = "6000";
  nvr.ptzPort = "7000";
  r = BuildRebuiltRecords(base, nvr, "");
  EXPECT_EQ(r[0].DevType, DEV_TYPE_NVR);
  EXPECT_EQ(r[0].VekNvr, 1);
  // The PTZ port of a rebuilt recorder is its video port plus one, 6000 + 1, and the typed PTZ
  // port 7000 goes to CfgPort instead.
  EXPECT_EQ(r[0].PtzPort, 6001);
  EXPECT_EQ(r[0].CfgPort, 7000);
  EXPECT_EQ(RecordTypeIndex(r[0]), kTypeVekNvr);

  r = BuildRebuiltRecords(base, Form("ignored", "127.0.0.4", kTypeDvs), "");
  ASSERT_EQ(r.size(), 5u);
  // Index 2 is the third stream. The typed name "ignored" plays no part in the result.
  EXPECT_STREQ(r[2].DevName, "127.0.0.4-Stream3") << "a video server is named after its address";

  std::strcpy(g_szVendorNumber, "V1");
  EXPECT_STREQ(BuildRebuiltRecords(base, Form("cam", "127.0.0.2"), g_szVendorNumber)[0].LoginPsw,
               GetMd5String("pw#1").c_str());
}

TEST_F(ModifyRules, AMovedOnvifCameraLosesItsOldServiceAddress) {
  DevInfo base = BuildOnvifRecord(Form("door", "127.0.0.6"), 0);
  kavo::CopyField(base.OnvifSerAddr, "http://127.0.0.6/onvif/device_service");
  // Puts a visible mark in the stored ONVIF data, so the check on the moved camera can tell
  // cleared from never filled.
  base.OnvifDevInfo[0] = 'x';
  EXPECT_STREQ(BuildRebuiltRecords(base, Form("door", "127.0.0.6"), "")[0].OnvifSerAddr,
               "http://127.0.0.6/onvif/device_service");
  // Only the address differs from the rebuild above. The service address and device data describe
  // the old host and are dropped, but the record remains an ONVIF device.
  DevInfo moved = BuildRebuiltRecords(base, Form("door", "127.0.0.16"), "")[0];
  EXPECT_STREQ(moved.OnvifSerAddr, "");
  EXPECT_EQ(moved.OnvifDevInfo[0], 0);
  EXPECT_EQ(moved.OnvifDev, 1);
}

}  // namespace
