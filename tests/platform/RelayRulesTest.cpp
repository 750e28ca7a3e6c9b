// The relay platform's rules on plain records: device keys, the peer check,
// the served list (cycles in a server's list included), the merge of a
// received list, the state table, and the files of the relay-server logins.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/WindowMessages.h"
#include "core/XmlConfig.h"
#include "platform/ForwardService.h"
#include "platform/RelayDevList.h"
#include "platform/VssLogins.h"
#include "sdk/relk/FakeRelk.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/relk/RelkItems.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kavo::relay;

// Checks the relay platform's rules by building small records in memory and comparing what the
// platform functions make of them. Item, Dev, Server and ListOf build the input; the first tests
// pass it straight to the key, peer, served-list, merge and state functions, with no thread or
// file involved. The RelayFiles tests work on real files in the config directory and on the shared
// re-login list, so their fixture resets both first. There a read has to come before a save,
// because the read creates the file that the save needs. Lists hung on a server record are freed
// by the test itself.
constexpr char kOwnMac[] = "0A-00-00-00-00-0A";
constexpr char kMacB[] = "BB-BB-BB-BB-BB-01";

// Sets nDefStream to 0 after the shared helper has run, so no result here depends on the stream
// the helper picks. State 1 is the default; tests that need a shown item pass 2 or 4.
_RELK_DEV_ITEM Item(int type, const char* ip, const char* name, const char* mac, int parent, int child, int state = 1) {
  _RELK_DEV_ITEM item = relk_test::MakeItem(type, ip, name, mac, parent, child, state);
  item.nDefStream = 0;
  return item;
}

DevInfo Dev(int type, const char* ip, const char* name, int online = 1, const char* defRes = "") {
  DevInfo d;
  // Zeroes the whole record, so fields not set below compare as 0 or empty. This holds only while
  // DevInfo stays a plain struct without members that have constructors.
  std::memset(&d, 0, sizeof d);
  d.DevType = type;
  std::snprintf(d.IPAddr, sizeof d.IPAddr, "%s", ip);
  std::snprintf(d.DevName, sizeof d.DevName, "%s", name);
  // An empty defRes is not neutral: the served-list test expects stream 0 for "cif" and stream 1
  // for the empty text.
  std::snprintf(d.DefRes, sizeof d.DefRes, "%s", defRes);
  d.Online = online;
  return d;
}

// pDevList stays null after the memset. A test that needs a list attaches one and deletes it at
// its end.
_VSS_NODE_INFO Server(intptr_t login, const char* name, const char* ip, int port = 8899) {
  _VSS_NODE_INFO s;
  std::memset(&s, 0, sizeof s);
  s.lLoginHandle = login;
  std::snprintf(s.DevName, sizeof s.DevName, "%s", name);
  std::snprintf(s.IPAddr, sizeof s.IPAddr, "%s", ip);
  s.nPort = port;
  return s;
}

// The caller owns the returned list. Entries start with a null pPlayer, that is, with nothing
// playing.
std::list<_VSS_DEV_INFO>* ListOf(std::initializer_list<_RELK_DEV_ITEM> items) {
  auto* list = new std::list<_VSS_DEV_INFO>;
  for (const _RELK_DEV_ITEM& i : items) list->push_back(_VSS_DEV_INFO{i, nullptr});
  return list;
}

TEST(RelayKeys, SplitAtTheFirstColon) {
  struct Case {
    const char* key;
    bool ok;
    const char* mac;
    const char* ip;
  } cases[] = {
      {"AA-BB-CC-DD-EE-FF:10.0.0.5", true, "AA-BB-CC-DD-EE-FF", "10.0.0.5"},
      {"AA:10.0.0.5:9", true, "AA", "10.0.0.5:9"},
      {"AA-BB:", true, "AA-BB", ""},
      {"no colon", false, "", ""},
      {":10.0.0.5", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    // Both outputs start as "old" to show that a refused key clears them instead of leaving the
    // earlier values behind.
    std::string mac = "old", ip = "old";
    EXPECT_EQ(SplitDevKey(c.key, mac, ip), c.ok) << c.key;
    EXPECT_EQ(mac, c.mac) << c.key;
    EXPECT_EQ(ip, c.ip) << c.key;
  }
  std::string mac, ip;
  EXPECT_FALSE(SplitDevKey(nullptr, mac, ip));
  EXPECT_EQ(NumberAfterLastDash("Channel-12"), 12);
  // The text after the last dash is "Stream3", which starts with a letter, so the result is 0. A
  // caller cannot tell this from a text without a dash.
  EXPECT_EQ(NumberAfterLastDash("10.0.0.7-Stream3"), 0);
  EXPECT_EQ(NumberAfterLastDash("no dash"), 0);
}

TEST(RelayPeerCheck, UserAndDigestWithoutCaseAndTheTreeDepth) {
  const std::string digest = GetMd5String("admin");
  std::string lower = digest;
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  VssNodeList none;
  EXPECT_EQ(CheckPeerUser("ADMIN", lower.c_str(), "admin", digest.c_str(), none), 0);
  EXPECT_EQ(CheckPeerUser("admin", digest.c_str(), "admin", GetMd5String("other").c_str(), none), 1);
  EXPECT_EQ(CheckPeerUser("guest", digest.c_str(), "admin", digest.c_str(), none), 1);
  // Two empty names and digests are equal, so a plain comparison would accept them; the check has
  // to refuse the empty user separately.
  EXPECT_EQ(CheckPeerUser("", "", "", "", none), 1) << "no user logged in, nobody accepted";

  // A server whose list holds a server node at the top level refuses every peer.
  VssNodeList servers{Server(1, "B", "127.0.0.2")};
  // A camera (type 1) at the top level is no chain, so the peer is still accepted.
  servers.front().pDevList = ListOf({Item(1, "10.0.0.5", "cam", kMacB, 0, 1)});
  EXPECT_EQ(CheckPeerUser("admin", digest.c_str(), "admin", digest.c_str(), servers), 0);
  // Type 3 with parent 0 is the server node that makes the chain. Name and digest still match, so
  // the refusal below can come from the list alone.
  servers.front().pDevList->push_back(_VSS_DEV_INFO{Item(3, "127.0.0.3", "C", "", 0, 2), nullptr});
  EXPECT_EQ(CheckPeerUser("admin", digest.c_str(), "admin", digest.c_str(), servers), kRelkLoginChainTooLong)
      << "refused with the reason the peer is told";
  // The result points at the element inside servers, not at a copy, so it is valid only as long as
  // that element stays in the list.
  EXPECT_EQ(ServerServingAChain(servers), &servers.front());
  delete servers.front().pDevList;
}

TEST(RelayServedList, LocalDevicesThenServersWithTheirItemsBelow) {
  // Types 1 and 4 are served, which leaves three of these five: Camera, Channel-3 and Recording
  // cam.
  DevInfoList devices{Dev(1, "10.0.0.5", "Camera", 1, "cif"), Dev(2, "10.0.0.6", "Decoder"),
                      Dev(4, "10.0.0.9", "Channel-3", 0), Dev(5, "10.0.0.7", "Other"),
                      Dev(1, "10.0.0.8", "Recording cam", 1)};
  VssNodeList servers{Server(1, "Relay B", "127.0.0.2")};
  // Channel-1 hangs under Relay C through parent 2. Orphan names parent 77, which no item has, so
  // a walk from the top does not reach it.
  servers.front().pDevList = ListOf(
      {Item(1, "10.1.0.1", "Remote cam", kMacB, 0, 1), Item(3, "127.0.0.3", "Relay C", "", 0, 2),
       Item(4, "10.1.0.2", "Channel-1", kMacB, 2, 3), Item(1, "10.1.0.3", "Orphan", kMacB, 77, 4)});
  auto items = BuildServedList(devices, servers, kOwnMac,
                               [](const DevInfo& d) { return std::strcmp(d.DevName, "Recording cam") == 0; });
  // Three devices, one server node and four list items. The size follows the length of the list,
  // not the number of items reached.
  ASSERT_EQ(items.size(), 3u + 1u + 4u) << "types 2 and 5 are left out; the orphan is counted";
  EXPECT_STREQ(items[0].szName, "Camera");
  EXPECT_EQ(items[0].nDefStream, 0);
  EXPECT_EQ(items[0].nState, 1);
  EXPECT_STREQ(items[0].szMac, kOwnMac);
  EXPECT_EQ(items[1].nState, 0) << "offline";
  EXPECT_STREQ(items[1].szName, "Channel-3");
  EXPECT_EQ(items[2].nState, 3) << "recording by schedule";
  EXPECT_EQ(items[2].nDefStream, 1);
  // Ids are given out in sequence: 1 to 3 for the devices, then 4 for the server's node.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(items[i].nChildId, i + 1);
  const _RELK_DEV_ITEM& node = items[3];
  EXPECT_EQ(node.nType, 3);
  EXPECT_STREQ(node.szName, "Relay B");
  EXPECT_STREQ(node.szMac, "");
  EXPECT_EQ(node.nParentId, 0);
  EXPECT_EQ(node.nChildId, 4);
  EXPECT_STREQ(items[4].szName, "Remote cam");
  EXPECT_STREQ(items[4].szMac, kMacB) << "items keep their own MAC";
  // The item had parent 0 in its own server's list; here it hangs under id 4, the node of that
  // server.
  EXPECT_EQ(items[4].nParentId, 4);
  EXPECT_STREQ(items[5].szName, "Relay C");
  // Channel-1 came with parent 2. Copied unchanged, that number would point at the local device
  // Channel-3, which has id 2 in this list.
  EXPECT_EQ(items[6].nParentId, items[5].nChildId) << "re-parented under the copied node";
  EXPECT_EQ(items[7].nType, 0);
  EXPECT_STREQ(items[7].szName, "") << "the unreachable item leaves a zero record";
  EXPECT_TRUE(BuildServedList({}, {}, kOwnMac, nullptr).empty());
  delete servers.front().pDevList;
}

TEST(RelayServedList, ACyclicServerListEndsAndStaysInItsRecords) {
  VssNodeList servers{Server(1, "Relay B", "127.0.0.2")};
  // 5 -> 6 -> 5: nodes that name each other as parents, one reachable from the top.
  servers.front().pDevList = ListOf({Item(3, "127.0.0.3", "A", "", 0, 5), Item(3, "127.0.0.4", "B", "", 5, 6),
                                     Item(3, "127.0.0.5", "C", "", 6, 5), Item(1, "10.0.0.1", "cam", kMacB, 5, 7)});
  auto items = BuildServedList({}, servers, kOwnMac, nullptr);
  // One node and four items. Following 5, 6, 5 again and again would write past these five
  // records, so the walk has to end by itself.
  ASSERT_EQ(items.size(), 5u);
  int filled = 0;
  for (const _RELK_DEV_ITEM& i : items) filled += i.nChildId != 0;
  EXPECT_LE(filled, 5);
  // IsAcyclicList takes a contiguous array, so the items are copied out of the list nodes first.
  std::vector<_RELK_DEV_ITEM> raw;
  for (const _VSS_DEV_INFO& e : *servers.front().pDevList) raw.push_back(e.item);
  EXPECT_FALSE(IsAcyclicList(raw.data(), static_cast<int>(raw.size())));
  delete servers.front().pDevList;
}

// A node that is its own parent is refused like a longer loop. Two nodes with the same child id
// are refused too, although both hang under 0 and form no loop.
TEST(RelayReceivedList, CyclesAndDuplicateNodesAreRefused) {
  struct Case {
    std::vector<_RELK_DEV_ITEM> items;
    bool acyclic;
  } cases[] = {
      {{}, true},
      {{Item(1, "10.0.0.1", "cam", kMacB, 0, 1)}, true},
      {{Item(3, "a", "A", "", 0, 1), Item(3, "b", "B", "", 1, 2), Item(1, "c", "cam", kMacB, 2, 3)}, true},
      {{Item(3, "a", "A", "", 2, 1), Item(3, "b", "B", "", 1, 2)}, false},
      {{Item(3, "a", "A", "", 1, 1)}, false},
      {{Item(3, "a", "A", "", 0, 1), Item(3, "b", "B", "", 0, 1)}, false},
      {{Item(3, "a", "A", "", 9, 1)}, true},  // under nothing: unreachable, not a cycle
  };
  // The empty case may pass a null pointer with count 0, so the count has to be looked at before
  // the items are.
  for (const Case& c : cases)
    EXPECT_EQ(IsAcyclicList(c.items.data(), static_cast<int>(c.items.size())), c.acyclic) << c.items.size();
}

TEST(RelayReceivedList, MergeKeepsShownStreamsAndDropsKnownItems) {
  DevInfoList devices{Dev(1, "10.9.9.9", "Local cam")};
  VssNodeList servers{Server(1, "B", "127.0.0.2"), Server(2, "C", "127.0.0.3")};
  _VSS_NODE_INFO& b = servers.front();
  // Server C already holds this camera, so the same address and MAC arriving from B must not be
  // added a second time.
  servers.back().pDevList = ListOf({Item(1, "10.5.5.5", "Shared cam", kMacB, 0, 1)});
  // Three of the six are dropped: Own carries this machine's MAC, Shared cam is known from server
  // C, and Also local has the address of a local device although its name differs. The record with
  // an empty address is kept.
  _RELK_DEV_ITEM first[] = {Item(1, "10.0.0.1", "Cam 1", kMacB, 0, 1),
                            Item(4, "10.0.0.2", "Channel-1", kMacB, 0, 2),
                            Item(1, "10.0.0.3", "Own", kOwnMac, 0, 3),
                            Item(1, "10.5.5.5", "Shared cam", kMacB, 0, 4),
                            Item(1, "10.9.9.9", "Also local", kMacB, 0, 5),
                            Item(1, "", "No address", kMacB, 0, 6)};
  // b has no list yet; the merge creates it, and the test deletes it at the end. Nothing is
  // playing at this point, so no stop callback is passed.
  EXPECT_TRUE(MergeRemoteList(b, first, 6, true, kOwnMac, servers, devices, nullptr));
  std::vector<std::string> names;
  for (const _VSS_DEV_INFO& e : *b.pDevList) names.push_back(e.item.szName);
  EXPECT_EQ(names, (std::vector<std::string>{"Cam 1", "Channel-1", "No address"}));

  // Both shown; the next list keeps Cam 1, loses the channel.
  auto* player1 = reinterpret_cast<CVssPlayer*>(0x1);
  auto* player2 = reinterpret_cast<CVssPlayer*>(0x2);
  auto it = b.pDevList->begin();
  it->item.nState = 2;
  it->pPlayer = player1;
  ++it;
  it->item.nState = 4;
  it->pPlayer = player2;
  std::vector<std::string> stopped;
  // Both items keep address and MAC and change their name. That is harmless for the camera, but
  // makes the channel a different item.
  _RELK_DEV_ITEM second[] = {Item(1, "10.0.0.1", "Cam 1 renamed", kMacB, 0, 1),
                             Item(4, "10.0.0.2", "Channel-2", kMacB, 0, 2)};
  EXPECT_FALSE(MergeRemoteList(b, second, 2, false, kOwnMac, servers, devices,
                               [&](_VSS_DEV_INFO& e) { stopped.push_back(e.item.szName); }));
  ASSERT_EQ(b.pDevList->size(), 2u);
  EXPECT_EQ(b.pDevList->front().pPlayer, player1) << "a camera partners by address and MAC";
  // The new record reports state 1, yet the shown state 2 survives, since the player goes on.
  EXPECT_EQ(b.pDevList->front().item.nState, 2);
  EXPECT_EQ(b.pDevList->back().pPlayer, nullptr) << "a channel partners only by name as well";
  // The callback gets the old entry under its old name, once, and not for the camera that kept its
  // player.
  EXPECT_EQ(stopped, (std::vector<std::string>{"Channel-1"}));
  delete b.pDevList;
  delete servers.back().pDevList;
}

// States 2 and 4 are shown, 3 and 4 are recording, 1 is neither and 0 is offline. A reported 2
// adds recording (1 to 3, 2 to 4), a reported 3 takes it away (4 to 2, 3 to 1). A reported 0 asks
// for a stop only if the item was shown. A reported 1 lifts 0 to 1 but leaves 3 alone, and an
// unknown code such as 7 changes nothing.
TEST(RelayReceivedList, StateTable) {
  struct Case {
    int reported, before, after;
    bool stop;
  } cases[] = {{0, 2, 0, true},  {0, 4, 0, true},  {0, 1, 0, false}, {1, 0, 1, false},
               {1, 3, 3, false}, {2, 2, 4, false}, {2, 1, 3, false}, {3, 4, 2, false},
               {3, 2, 2, false}, {3, 3, 1, false}, {7, 2, 2, false}};
  for (const Case& c : cases) {
    int state = c.before;
    bool stop = false;
    ApplyRemoteState(c.reported, state, stop);
    EXPECT_EQ(state, c.after) << c.reported << " on " << c.before;
    EXPECT_EQ(stop, c.stop) << c.reported << " on " << c.before;
  }
  int state = 2;
  bool stop = false;
  for (int reported : {2, 3}) ApplyRemoteState(reported, state, stop);
  EXPECT_EQ(state, 2) << "recording started and stopped on a shown camera: 2, 4, 2";
}

class RelayFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory has to exist before a test starts, because the reads create their missing
    // files in it.
    std::filesystem::create_directories(kavo::xml::ConfigPath(""));
    for (const char* f : {"VssInfo.xml", "RemoteDevInfo.xml", "ForwardInfo.xml"})
      std::filesystem::remove(kavo::xml::ConfigPath(f));
    // The re-login list is global and guarded by this mutex. Entries left by an earlier test would
    // upset the counts below.
    std::lock_guard<std::mutex> lock(g_csVssReLogin);
    g_lstVssReLogin.clear();
  }
};

TEST_F(RelayFiles, MissingFilesAreCreatedPaddedTo2048Bytes) {
  VssServerRecords servers;
  // A missing file gives false even though the call has just created it; there are no records to
  // use yet.
  EXPECT_FALSE(ReadVssInfo(servers));
  EXPECT_TRUE(ReadRemoteVideos().empty());
  ForwardSettings forward;
  EXPECT_FALSE(ReadForwardSettings(forward));
  const std::pair<const char*, const char*> files[] = {
      {"VssInfo.xml", "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<VssList>\n</VssList>"},
      {"RemoteDevInfo.xml", "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<DevList>\n</DevList>"},
      {"ForwardInfo.xml", "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<Forwarded>\n</Forwarded>"}};
  for (auto [name, text] : files) {
    std::string want(text);
    // The padding is NUL bytes, and the comparison covers the full length of 2048, not just the
    // text.
    want.resize(2048, '\0');
    EXPECT_EQ(kavo::test::ReadFile(kavo::xml::ConfigPath(name)), want) << name;
  }
  // A file that does not parse is left as it is.
  kavo::test::WriteFile(kavo::xml::ConfigPath("VssInfo.xml"), "<VssList><broken");
  EXPECT_FALSE(ReadVssInfo(servers));
  EXPECT_EQ(kavo::test::ReadFile(kavo::xml::ConfigPath("VssInfo.xml")), "<VssList><broken");
}

TEST_F(RelayFiles, ServersAreReadCutToTheirFieldsAndLoggedInOnce) {
  const std::string longName(300, 'n');
  kavo::test::WriteFile(kavo::xml::ConfigPath("VssInfo.xml"),
                        "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<VssList>\n"
                        "<Kavo2Node DevName=\"" +
                            longName +
                            "\" IPAddr=\"127.0.0.2\" LoginName=\"op\" "
                            "Password=\"pw\" nPort=\"8899\" />\n<Other IPAddr=\"localhost\" nPort=\"7\" />\n"
                            "<Kavo2Node IPAddr=\"127.0.0.3\" />\n</VssList>\n");
  VssServerRecords servers;
  ASSERT_TRUE(ReadVssInfo(servers));
  ASSERT_EQ(servers.size(), 3u) << "every child element, whatever its name";
  EXPECT_EQ(std::strlen(servers[0].DevName), 255u);
  EXPECT_STREQ(servers[0].Password, "pw") << "a plain value of an older file is taken";
  // A missing nPort reads as 0; no default port is filled in.
  EXPECT_EQ(servers[2].nPort, 0);

  kavo::relk::FakeRelk relk;
  // The one login that succeeds, with handle 5. The entries for port 7 and for the missing port
  // fail, which makes the two failures counted below.
  relk.logins["127.0.0.2:8899"] = 5;
  platform_test::RecordingWindow wnd;
  CKavo2Login login;
  login.SetNotifyWnd(&wnd);
  login.Start();
  // Two OK messages are expected from one good login: the login's own, and a last one with lParam
  // 1 that marks the end of the file. Waiting for both means the whole file was worked through.
  ASSERT_TRUE(platform_test::WaitFor([&] { return wnd.CountOf(WM_VSS_LOGIN_OK) == 2; }));
  login.Stop();
  EXPECT_EQ(wnd.CountOf(WM_VSS_LOGIN_FAILED), 2);
  EXPECT_TRUE(relk.Called("Login(127.0.0.1,7,")) << "a host name logs in by its address";
  EXPECT_EQ(wnd.posted.back().msg, WM_VSS_LOGIN_OK);
  EXPECT_EQ(wnd.posted.back().lParam, 1) << "the end of the file";
  // The receiver owns the record in wParam, and RecordingWindow does not free it. Deleting a null
  // one does nothing.
  for (const platform_test::Posted& p : wnd.posted) delete reinterpret_cast<_VSS_NODE_INFO*>(p.wParam);

  // The re-login list holds each server once; a positive login takes it off.
  EXPECT_EQ(AddVssReLogin(nullptr), -1);
  // Adding a server that is already listed also returns 0, so the return value does not show
  // whether the list grew; the size does.
  EXPECT_EQ(AddVssReLogin(&servers[0]), 0);
  EXPECT_EQ(AddVssReLogin(&servers[0]), 0);
  EXPECT_EQ(AddVssReLogin(&servers[2]), 0);
  EXPECT_EQ(g_lstVssReLogin.size(), 2u);
  platform_test::RecordingWindow relogin;
  VssReLoginPass(&relogin);
  ASSERT_TRUE(platform_test::WaitFor([&] { return relogin.CountOf(WM_VSS_LOGIN_OK) == 1; }));
  auto* node = reinterpret_cast<_VSS_NODE_INFO*>(relogin.posted.front().wParam);
  EXPECT_EQ(node->lLoginHandle, 5);
  delete node;
  // The failed server stays listed for the next pass. That is why removing servers[0] now gives
  // -2, not found, and removing servers[2] gives 0.
  EXPECT_EQ(g_lstVssReLogin.size(), 1u);
  EXPECT_EQ(RemoveVssReLogin(&servers[0]), -2);
  EXPECT_EQ(RemoveVssReLogin(&servers[2]), 0);
}

TEST_F(RelayFiles, ShownRemoteVideosAreSavedAndReadBack) {
  EXPECT_FALSE(SaveRemoteVideos({})) << "nothing is saved without the file";
  ReadRemoteVideos();  // creates it
  VssNodeList servers{Server(1, "B", "127.0.0.2", 9000)};
  // States 2 and 4 count as shown and are saved; the camera in state 1 is skipped, so two of three
  // come back.
  servers.front().pDevList = ListOf({Item(1, "10.0.0.1", "Shown", kMacB, 0, 1, 2),
                                     Item(1, "10.0.0.2", "Not shown", kMacB, 0, 2, 1),
                                     Item(4, "10.0.0.3", "Channel-2", kMacB, 0, 3, 4)});
  ASSERT_TRUE(SaveRemoteVideos(servers));
  auto videos = ReadRemoteVideos();
  ASSERT_EQ(videos.size(), 2u);
  EXPECT_EQ(videos[0].parentIp, "127.0.0.2");
  EXPECT_EQ(videos[0].parentPort, 9000);
  EXPECT_EQ(videos[0].myIp, "10.0.0.1");
  EXPECT_EQ(videos[0].mac, kMacB);
  EXPECT_EQ(videos[1].devName, "Channel-2");
  // Looks at the raw text, because reading back with the matching reader would not notice a
  // changed element name. Files already written carry this spelling, so it has to stay.
  EXPECT_NE(kavo::test::ReadFile(kavo::xml::ConfigPath("RemoteDevInfo.xml")).find("<RemodeDev ParentIp="),
            std::string::npos);
  delete servers.front().pDevList;
}

TEST_F(RelayFiles, ForwardSettingsRoundTripAndRangeChecks) {
  ForwardSettings s;
  ReadForwardSettings(s);  // creates the file
  s.ip = "127.0.0.1";
  s.port = 9100;
  s.channels = 12;
  s.users = 3;
  s.running = 1;
  ASSERT_TRUE(SaveForwardSettings(s));
  ForwardSettings back;
  ASSERT_TRUE(ReadForwardSettings(back));
  EXPECT_EQ(back.ip, "127.0.0.1");
  EXPECT_EQ(back.port, 9100);
  EXPECT_EQ(back.channels, 12);
  EXPECT_EQ(back.users, 3);
  EXPECT_EQ(back.running, 1);
  // Values out of range are replaced by defaults, not moved to the nearest limit: port 99999
  // becomes 8899, 0 channels become 100, 5000 users become 10. The read itself still succeeds.
  kavo::test::WriteFile(kavo::xml::ConfigPath("ForwardInfo.xml"),
                        "<Forwarded><Forward IPAddr=\"127.0.0.1\" Port=\"99999\" ChannelCount=\"0\" "
                        "UserCount=\"5000\" Running=\"0\" /></Forwarded>");
  ForwardSettings bad;
  ASSERT_TRUE(ReadForwardSettings(bad));
  EXPECT_EQ(bad.port, 8899);
  EXPECT_EQ(bad.channels, 100);
  EXPECT_EQ(bad.users, 10);
  const auto addresses = LocalIpv4Addresses();
  EXPECT_NE(std::find(addresses.begin(), addresses.end(), "127.0.0.1"), addresses.end());
}

}  // namespace
