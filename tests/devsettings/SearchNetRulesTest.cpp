// The merge of search results, the cloud reply walk, the network-change
// checks and texts, the page layout and the relay-server file.
#include <gtest/gtest.h>

#include <cstring>

#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/XmlConfig.h"
#include "devices/CloudDevReply.h"
#include "devices/DevPageLayout.h"
#include "devices/NetChangeRules.h"
#include "devices/SearchResultList.h"
#include "devices/VssInfoFile.h"
#include "sys/TextCodec.h"
#include "tests/devsettings/DevSettingsSupport.h"
#include "tests/support/TestSupport.h"

using namespace devsettings_test;

namespace {

// The steps build on one another: each merge meets the rows that the steps before it left in the
// list.
TEST(SearchResults, OneRowPerAddressAndTheMakersResultWins) {
  SearchResultList list;
  EXPECT_TRUE(list.MergeOnvif("http://127.0.0.2/onvif/device_service", 0).appended);
  // Row 0 is both clicked and taken before the maker's result arrives, so the checks after the
  // merge can tell whether both references move to the new row.
  list.Select(0);
  list.TakeChecked({0});
  const _SEARCH_DEV_INFO* onvif = list.At(0);
  EXPECT_EQ(onvif->bOnvif, 1);
  EXPECT_STREQ(onvif->DevBlock.szModel, "ONVIF_DEV");
  EXPECT_EQ(onvif->DevBlock.nOnvif, 1);
  // The merge gets only a URL and an index, so the model text and the login are filled in by the
  // list itself.
  EXPECT_STREQ(onvif->DevBlock.szLoginName, "admin");
  EXPECT_STREQ(onvif->DevBlock.szLoginPsw, "480297");
  EXPECT_EQ(list.CellTexts(0), (QStringList{"127.0.0.2", "", "", "", "", "ONVIF_DEV", "", ""}));

  // The maker's result for that address replaces the ONVIF row in place;
  // the clicked row and the taken results follow it.
  SearchResultList::Merge m = list.MergePrivate(MakeBlock("Kelvar-H5", "127.0.0.2", "cam9a"), 4);
  // Row 0 with appended false means replaced: the caller has to redraw an existing row instead of
  // adding one.
  EXPECT_EQ(m.row, 0);
  EXPECT_FALSE(m.appended);
  EXPECT_EQ(list.Count(), 1);
  // Pointers are compared, not contents, so a selection that still held the old ONVIF record would
  // fail here.
  EXPECT_EQ(list.Selected(), list.At(0));
  EXPECT_EQ(list.Selected()->bOnvif, 0);
  EXPECT_EQ(list.Taken().front(), list.At(0));
  EXPECT_STREQ(list.At(0)->DevBlock.szSerial, "CAM9A") << "serials are shown in upper case";
  // The index comes from the second argument of MergePrivate and takes the place of the 0 given
  // with the ONVIF result.
  EXPECT_EQ(list.At(0)->nIndex, 4);
  // An ONVIF answer for an address a maker's row has adds nothing.
  EXPECT_EQ(list.MergeOnvif("http://127.0.0.2:8080/onvif/device_service", 1).row, -1);
  // The other port, 8080, makes no second row because the address alone decides; row -1 tells the
  // caller that nothing was merged.
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.FindSearchRow("127.0.0.2"), 0);
  // The address is still listed, but its row now has bOnvif 0, so the search among ONVIF rows
  // misses it.
  EXPECT_EQ(list.FindOnvifSearchRow("127.0.0.2"), -1);
  // A host name gives an empty address; the row is kept but has no address.
  EXPECT_TRUE(list.MergeOnvif("http://camera.local/onvif/device_service", 2).appended);
  EXPECT_STREQ(list.At(1)->DevBlock.szIP, "");
  list.Clear();
  // Clear has to drop the selection and the taken results together with the rows, as both point
  // into the list.
  EXPECT_EQ(list.Selected(), nullptr);
  EXPECT_TRUE(list.Taken().empty());
}

// The sender's address differs from devip here, so the device's own address and ports are used.
// The channel state has three digits for four channels, which is on purpose.
const char* kNvrReply =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><xml><err>0</err><ip>203.0.113.10</ip>"
    "<p2pserver>127.0.0.1:7000</p2pserver><relaysvrlist>127.0.0.1:7001</relaysvrlist>"
    "<ls><DevID>N1</DevID><devsn>SN-N1</devsn><devname>\xe5\x89\x8d\xe9\x97\xa8</devname><devtype>201</devtype>"
    "<devip>198.51.100.7</devip><devvideoport>6000</devvideoport><devptzport>6001</devptzport>"
    "<devisonline>2</devisonline><devchannelcount>4</devchannelcount><devchannelstate>101</devchannelstate>"
    "</ls></xml>";

// The first value comes back as DevDomainName, the third and fourth as the login name and password
// of each recorder record.
CloudAddInput Input() { return {"N1.cloud.example", "N1", "user", "pw", "Default"}; }

// The list fixture is needed because the reply walk looks for duplicates in the global
// g_lstDevInfo.
class CloudReplyTest : public ListsTest {};

TEST_F(CloudReplyTest, RecorderWithChannels) {
  std::vector<CloudReplyStep> steps = ParseCloudDevReply(kNvrReply, Input());
  ASSERT_EQ(steps.size(), 1u);
  const std::vector<DevInfo>& r = steps[0].records;
  // One step carries the whole recorder: record 0 is the recorder itself and records 1 to 4 are
  // its channels.
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].DevType, DEV_TYPE_NVR);
  EXPECT_EQ(r[0].HaldenNvr, 1);
  // A recorder's ports are not stored as sent: 6000 and 6001 in the reply become the run 5999,
  // 6000 and 6001.
  EXPECT_EQ(r[0].VideoPort, 5999);
  EXPECT_EQ(r[0].PtzPort, 6000);
  EXPECT_EQ(r[0].CfgPort, 6001);
  EXPECT_EQ(r[0].RtpOverRtsp, 2);
  EXPECT_EQ(r[0].nPltDev, 1);
  EXPECT_EQ(r[0].VisitMod, VISIT_P2P);
  // The reply says 2, not 1, and that still counts as online.
  EXPECT_EQ(r[0].Online, 1);
  // The reply is UTF-8 while device names are kept in GBK, so the name must be converted on the
  // way in.
  EXPECT_EQ(r[0].DevName, kavo::Utf8ToGbk("\xe5\x89\x8d\xe9\x97\xa8"));
  EXPECT_STREQ(r[0].LoginName, "user");
  EXPECT_STREQ(r[0].LoginPsw, "pw");
  EXPECT_STREQ(r[0].DevDomainName, "N1.cloud.example");
  EXPECT_STREQ(r[0].p2pSvr, "127.0.0.1:7000");
  // The state "101" gives channels 1 to 3 their values; channel 4 has no digit and counts as
  // offline.
  int online[4] = {1, 0, 1, 0};
  for (int c = 1; c <= 4; ++c) {
    EXPECT_EQ(r[c].DevName, "Channel-" + std::to_string(c));
    EXPECT_EQ(r[c].CurNVRChannel, c);
    EXPECT_EQ(r[c].Online, online[c - 1]) << c;
  }
  EXPECT_EQ(CloudLoginStreamUrl(r[0]), "p2p://N1@127.0.0.1:7000/mpeg4cif#127.0.0.1:7001-0\r\nonlylogin=true");
  // Only the type differs from the recorder's record, so the "-0" after the relay server depends
  // on the device type alone.
  DevInfo ipc = r[0];
  ipc.DevType = DEV_TYPE_IPC;
  EXPECT_EQ(CloudLoginStreamUrl(ipc), "p2p://N1@127.0.0.1:7000/mpeg4cif#127.0.0.1:7001\r\nonlylogin=true");
}

TEST_F(CloudReplyTest, ErrorsDuplicatesAndEmptyAddresses) {
  // Writes a walk as one letter per step: D for devices, E for an error, X for a duplicate. The
  // kind indexes the string, so the enumerators must keep the values 0, 1 and 2.
  auto kinds = [](const std::vector<CloudReplyStep>& steps) {
    std::string k;
    for (const CloudReplyStep& s : steps) k += "DEX"[s.kind];
    return k;
  };
  const std::string ls = "<ls><DevID>C1</DevID><devsn>S1</devsn><devtype>100</devtype><devip>1.2.3.4</devip></ls>";
  const std::string ls2 = "<ls><DevID>C2</DevID><devsn>S2</devsn><devtype>100</devtype><devip>1.2.3.5</devip></ls>";
  // The error stands before the device, so the walk ends without reading it.
  EXPECT_EQ(kinds(ParseCloudDevReply("<xml><err>-8378952</err>" + ls + "</xml>", Input())), "E");
  std::vector<CloudReplyStep> late = ParseCloudDevReply("<xml>" + ls + "<err>7</err></xml>", Input());
  EXPECT_EQ(kinds(late), "DE") << "a device before the error stays";
  EXPECT_EQ(late[1].err, 7);
  // A device with an empty address is skipped silently; it gives neither a device step nor an
  // error.
  EXPECT_EQ(kinds(ParseCloudDevReply("<xml><ls><DevID>C1</DevID><devip></devip></ls></xml>", Input())), "");
  EXPECT_EQ(kinds(ParseCloudDevReply("not xml", Input())), "E");
  AddDev("old", "x", "9.9.9.9");
  // Only the serial is made equal to that of the second device; the address differs, so the serial
  // alone causes the match.
  kavo::CopyField(g_lstDevInfo.back().DevSN, "S2");
  EXPECT_EQ(kinds(ParseCloudDevReply("<xml>" + ls + ls2 + ls + "</xml>", Input())), "DX")
      << "a listed serial ends the walk after the devices before it";
  // The first S1 is accepted although the call before already read it, so parsing adds nothing to
  // the global list. The second S1 is caught against the same reply.
  EXPECT_EQ(kinds(ParseCloudDevReply("<xml>" + ls + ls + "</xml>", Input())), "DX");
  // The device being modified is not its own duplicate.
  g_lstDevInfo.back().nPltDev = 1;
  kavo::CopyField(g_lstDevInfo.back().DevId, "C2");
  // Serial S2 is still listed, but the third argument names the device under change and its DevId
  // matches, so the result is D, not X.
  EXPECT_EQ(kinds(ParseCloudDevReply("<xml>" + ls2 + "</xml>", Input(), "C2")), "D");
  EXPECT_EQ(WithDefaultDomain("C1", "cloud.example"), "C1.cloud.example");
  EXPECT_EQ(WithDefaultDomain("C1.other.example", "cloud.example"), "C1.other.example");
}

// devip equals the address the reply gives for us, so the device sits in the same network and its
// public address is of no use. The local one is in devreginfo, an escaped XML document inside the
// text that has to be parsed a second time.
TEST_F(CloudReplyTest, ADeviceBehindOurOwnAddressUsesItsRegisteredNetwork) {
  const std::string reply =
      "<xml><ip>203.0.113.10</ip><ls><DevID>C1</DevID><devtype>100</devtype><devip>203.0.113.10</devip>"
      "<devvideoport>1</devvideoport><devreginfo>&lt;reg&gt;&lt;network&gt;&lt;ip&gt;192.168.1.5&lt;/ip&gt;"
      "&lt;web&gt;80&lt;/web&gt;&lt;ptz&gt;8091&lt;/ptz&gt;&lt;video&gt;554&lt;/video&gt;&lt;/network&gt;"
      "&lt;/reg&gt;</devreginfo></ls></xml>";
  // With at(), a missing step or record fails the test with an exception instead of reading past
  // the end.
  const DevInfo d = ParseCloudDevReply(reply, Input()).at(0).records.at(0);
  EXPECT_STREQ(d.IPAddr, "192.168.1.5");
  // 554 comes from the inner document and wins over the 1 in devvideoport.
  EXPECT_EQ(d.VideoPort, 554);
  EXPECT_EQ(d.PtzPort, 8091);
  EXPECT_EQ(d.WebPort, 80);
}

// The DNS defaults let a case name only the three values it is about.
NetFields Net(const char* a, const char* m, const char* g, const char* d1 = "8.8.8.8", const char* d2 = "8.8.4.4") {
  return {a, m, g, d1, d2};
}

TEST(NetChange, ChecksAndTexts) {
  // Each blank field has a text number of its own, in the order address, mask, gateway; 0 means
  // that a check passed.
  EXPECT_EQ(CheckNetBlanks(Net("", "255.255.255.0", "1.1.1.1")), 618);
  EXPECT_EQ(CheckNetBlanks(Net("1.1.1.2", "", "1.1.1.1")), 619);
  EXPECT_EQ(CheckNetBlanks(Net("1.1.1.2", "255.0.0.0", "")), 620);
  EXPECT_EQ(CheckNetSubnet(Net("192.168.1.20", "255.255.255.0", "192.168.1.1")), 0);
  EXPECT_EQ(CheckNetSubnet(Net("192.168.1.20", "255.255.255.0", "192.168.2.1")), 623);
  EXPECT_EQ(CheckNetSubnet(Net("192.168.1.20", "0.0.0.0", "10.9.9.9")), 0) << "mask 0 accepts any gateway";
  // Mask and gateway are those of the case before, so the last octet alone causes the refusal.
  EXPECT_EQ(CheckNetSubnet(Net("192.168.1.255", "0.0.0.0", "10.9.9.9")), 623) << ".255 is never an address";
  // The other fields hold letters and still pass, as this check looks at the DNS servers only.
  EXPECT_EQ(CheckMakerDns(Net("a", "b", "c", "", "1.1.1.1")), 621);
  EXPECT_EQ(CheckMakerDns(Net("a", "b", "c")), 0);
  const OVF_NET_SETTINGS s = OnvifNetSettings(Net("127.0.0.77", "255.0.0.0", "127.0.0.1", "10.1.1.53"));
  EXPECT_STREQ(s.szIPAddr, "127.0.0.77");
  EXPECT_STREQ(s.szDNS, "10.1.1.53");
  EXPECT_STREQ(OnvifNetSettings(Net("127.0.0.77", "255.0.0.0", "127.0.0.1", "8.8.0.8")).szDNS, "")
      << "a DNS server with a zero octet is not sent";
  _FINDRA_DEV_INFO b = WithNetFields(MakeBlock("IPC", "1.1.1.1"), Net("10.0.0.5", "255.255.255.0", "10.0.0.1"));
  EXPECT_STREQ(b.szIP, "10.0.0.5");
  EXPECT_STREQ(b.szGateway, "10.0.0.1");
  EXPECT_STREQ(b.szDNS2, "8.8.4.4");
  EXPECT_STREQ(b.szModel, "IPC");
  // Unfinished text has to pass, or nobody could type an address; an octet above 255, a fifth part
  // or a letter is refused.
  EXPECT_TRUE(IsIpFieldText("192.168."));
  EXPECT_FALSE(IsIpFieldText("256.1.1.1"));
  EXPECT_FALSE(IsIpFieldText("1.2.3.4.5"));
  EXPECT_FALSE(IsIpFieldText("a.b"));
}

TEST(NetChange, BatchAddressesAndProgressTexts) {
  // The gateway is the new address with its last octet set to 1.
  EXPECT_EQ(GatewayOf("192.168.1.37"), "192.168.1.1");
  _FINDRA_DEV_INFO moved = BatchMoved(MakeBlock("IPC", "10.1.1.9"), "192.168.1.37");
  EXPECT_STREQ(moved.szIP, "192.168.1.37");
  EXPECT_STREQ(moved.szGateway, "192.168.1.1");
  EXPECT_STREQ(moved.szNetMask, "255.255.255.0");
  EXPECT_STREQ(moved.szDNS1, "127.0.0.1") << "only address, mask and gateway change";
  EXPECT_EQ(ModifyIpElapsedText(0), QString::fromUtf8("正在修改设备IP...0s"));
  EXPECT_EQ(ModifyIpCounterText(5, 2), QString::fromUtf8("总共:5  完成:2"));
}

TEST(PageLayout, HalvesRowsAndTheResultList) {
  auto at = DevPageLayout(0, 0, 1000, 625, 0);
  // For a height of 625 this is 300, so the lower half starts at 315 and ends at 615.
  const int M = (625 - 25) / 2;
  EXPECT_EQ(at[1107], QRect(3, 0, 986, M));
  EXPECT_EQ(at[1110], QRect(3, 15 + M, 986, M));
  // The list starts at 425 and is 183 high, so it ends at 608, inside the lower half.
  EXPECT_EQ(at[1124], QRect(14, 15 + M + 110, 1000 - 33, 625 - (142 + M)));
  EXPECT_EQ(at[1123], QRect(1000 - 97, 15 + M + 77, 77, 28));
  EXPECT_EQ(at[1053], QRect(615, 190, 142, 23));
  EXPECT_EQ(at[1277].left(), 114);
  EXPECT_EQ(DevPageLayout(0, 0, 1000, 625, 3)[1277].left(), 214) << "Russian moves the lines";
  // The origin moves the controls too: the top is 20 + 15 + 300 + 20 = 355.
  EXPECT_EQ(DevPageLayout(10, 20, 1000, 625, 0)[1141], QRect(94, 20 + 15 + M + 20, 140, 23));
}

class VssFile : public ListsTest {};

TEST_F(VssFile, WritesEveryServerUnderTheRootAndNothingWithoutTheFile) {
  const std::string path = kavo::xml::ConfigPath("VssInfo.xml");
  // A file left by an earlier run would make the first write succeed.
  std::remove(path.c_str());
  EXPECT_FALSE(WriteVssInfoFile());
  EXPECT_FALSE(kavo::test::ReadFile(path).size());
  CreateDirectoryTree(GetAppPath() + "Config/");
  kavo::test::WriteFile(path,
                        "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<VssList><Kavo2Node DevName=\"old\" />"
                        "<Other keep=\"1\" /></VssList>\n");
  // No server is listed yet, and the write still removes the old server element.
  EXPECT_TRUE(WriteVssInfoFile());
  std::string text = kavo::test::ReadFile(path);
  EXPECT_NE(text.find("<VssList>"), std::string::npos) << text;
  EXPECT_EQ(text.find("old"), std::string::npos);
  EXPECT_NE(text.find("<Other keep=\"1\" />"), std::string::npos) << "elements of other writers stay";
  _VSS_NODE_INFO node{};
  kavo::CopyField(node.DevName, "relay");
  kavo::CopyField(node.IPAddr, "127.0.0.9");
  kavo::CopyField(node.LoginName, "op");
  kavo::CopyField(node.Password, "0123456789ABCDEF0123456789ABCDEF");
  node.nPort = 8899;
  g_lstVssNode.push_back(node);
  EXPECT_TRUE(WriteVssInfoFile());
  text = kavo::test::ReadFile(path);
  EXPECT_NE(text.find("<Kavo2Node DevName=\"relay\" IPAddr=\"127.0.0.9\" LoginName=\"op\" Password=\"ENC1:"),
            std::string::npos)
      << text;
  // The text after the ENC1 mark is not fixed, so the port behind it is searched for separately.
  EXPECT_NE(text.find("nPort=\"8899\" />"), std::string::npos) << text;
  EXPECT_EQ(text.find("0123456789ABCDEF0123456789ABCDEF"), std::string::npos) << "the password is stored protected";
}

}  // namespace
