// The device trees built from a real DevInfo.xml: groups, channels, streams,
// the online/offline split, the platform subtree, icons, lookup and search.
#include <gtest/gtest.h>
#include <algorithm>

#include <cstring>

#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "devices/CDevTree.h"
#include "devices/DevTreeRules.h"
#include "sys/TextCodec.h"
#include "tests/devices/DevicesTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace devices_test;

// Each test works on the records loaded from the fixture DevInfo.xml. The usual course is to
// change a record or a global switch, let the shared CDevTree build or refresh a tree, and compare
// the texts and pictures of its items.
class DevTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDeviceModel();
    LoadDevInfoXml(DevInfoFixture());
    tree.SetImageList(&CDevTree::GetInstance()->ImageList());
  }
  void TearDown() override { ResetDeviceModel(); }
  // Gives the first record with this name as a reference into the global list, so a change made
  // through it is what the next build or refresh reads. A missing name throws, which fails the
  // test at once.
  DevInfo& Record(const std::string& utf8Name) {
    for (DevInfo& d : g_lstDevInfo)
      if (Utf8(d.DevName) == utf8Name) return d;
    throw std::runtime_error("no record " + utf8Name);
  }
  CDevTree* dt = CDevTree::GetInstance();
  CTreeCtrl tree;
};

TEST_F(DevTreeTest, GroupTreeOfTheFixture) {
  dt->InitDevTree(&tree, FALSE);
  // The dump shows each item as its text, a # and its picture number, two spaces deeper for each
  // level. Here 1 is a group and 2 an offline device. Of the video server only Stream1 appears,
  // because the channel switch is off.
  EXPECT_EQ(Dump(tree),
            "设备列表#0\n"
            "  Default#1\n"
            "    127.0.0.7-Stream1#0\n"
            "    走廊#2\n"
            "  一楼#1\n"
            "    大门摄像机#2\n"
            "    录像机#0\n"
            "      Channel-1#2\n      Channel-2#2\n      Channel-3#2\n      Channel-4#2\n"
            "      Channel-5#2\n      Channel-6#2\n      Channel-7#2\n      Channel-8#2\n");
  EXPECT_EQ(tree.GetSelectedItem(), tree.GetRootItem());
  EXPECT_TRUE(Find(tree, "录像机")->isExpanded());
  // Items carry their records, tagged.
  EXPECT_EQ(tree.GetItemRef(Find(tree, "Channel-3")).Device()->CurNVRChannel, 3);
  EXPECT_NE(tree.GetItemRef(Find(tree, "一楼")).Group(), nullptr);
  EXPECT_EQ(tree.GetItemRef(Find(tree, "一楼")).Device(), nullptr);
}

TEST_F(DevTreeTest, StreamsAndOtherTypesDependOnThePage) {
  // On page 0 the channel switch brings in the streams and allTypes the decoder, each without the
  // other. On page 3 the decoder depends on the configuration page (0, 3 and 4 show it, 2 does
  // not), and page 4 shows both.
  struct Case {
    int page, cfgPage, showChannel;
    BOOL allTypes;
    bool streams, decoder;
  } cases[] = {
      {0, -1, 0, FALSE, false, false}, {0, -1, 1, FALSE, true, false}, {0, -1, 0, TRUE, false, true},
      {3, 0, 0, FALSE, false, true},   {3, 2, 0, FALSE, false, false}, {3, 3, 0, FALSE, false, true},
      {3, 4, 0, FALSE, false, true},   {4, -1, 0, FALSE, true, true},  {1, 0, 0, FALSE, false, false},
  };
  for (const Case& c : cases) {
    // InitDevTree reads these globals while it builds, so they have to be set before the call.
    g_nCurPage = c.page;
    g_nCfgPage = c.cfgPage;
    g_bDevTreeShowChannel = c.showChannel;
    dt->InitDevTree(&tree, c.allTypes);
    const std::string where = "page " + std::to_string(c.page) + "/" + std::to_string(c.cfgPage);
    // "Stream3" is an item text only when the streams are listed under their server; otherwise the
    // server is one item named after its first stream.
    EXPECT_EQ(Find(tree, "Stream3") != nullptr, c.streams) << where;
    EXPECT_EQ(Find(tree, "解码器") != nullptr, c.decoder) << where;
  }
}

TEST_F(DevTreeTest, StateIconsByOnlineWatchingAndRecording) {
  // The three functions differ in few places. Online -1 is 2 for DevStateIcon but 13 for the other
  // two, and Online 2 is 3 only for RefreshedDevIcon. A watching value other than 0 or 1 falls
  // back to 2 in all three.
  struct Case {
    int online, watching, recording, icon, withError, refreshed;
  } cases[] = {
      {1, 1, 1, 10, 10, 10}, {1, 1, 0, 7, 7, 7},    {1, 0, 1, 6, 6, 6},    {1, 0, 0, 3, 3, 3}, {0, 1, 1, 2, 2, 2},
      {0, 0, 0, 2, 2, 2},    {-1, 0, 0, 2, 13, 13}, {-1, 1, 1, 2, 13, 13}, {2, 0, 0, 2, 2, 3}, {1, 2, 0, 2, 2, 2},
  };
  for (const Case& c : cases) {
    DevInfo d = MakeDev("cam", "1", DEV_TYPE_IPC);
    d.Online = c.online;
    d.IsWatching = c.watching;
    d.IsRecording = c.recording;
    const std::string where = std::to_string(c.online) + std::to_string(c.watching) + std::to_string(c.recording);
    EXPECT_EQ(DevStateIcon(d), c.icon) << where;
    EXPECT_EQ(DevStateIconWithError(d), c.withError) << where;
    EXPECT_EQ(RefreshedDevIcon(d), c.refreshed) << where;
  }
  DevInfo nvr = MakeDev("nvr", "9", DEV_TYPE_NVR);
  nvr.Online = -1;
  // A recorder in the error state has a picture of its own, 12, where a camera gets 13.
  EXPECT_EQ(RefreshedDevIcon(nvr), 12);
  nvr.Online = 1;
  EXPECT_EQ(RefreshedDevIcon(nvr), 0);
  nvr.IsWatching = nvr.IsRecording = 1;
  EXPECT_EQ(RefreshedDevIcon(nvr), 10) << "shown and recording wins over the recorder picture";
  EXPECT_EQ(NameTail("dev-Stream1"), "Stream1");
  EXPECT_EQ(NameTail("abc"), "abc");
  // "Stream1" above is seven bytes long. This name has twelve bytes, and its last seven would
  // begin with the second half of a character, so the result is the six bytes of the last three
  // characters.
  EXPECT_EQ(NameTail(Gbk("摄像机一号机").c_str()), Gbk("一号机")) << "a double-byte character is never split";
}

TEST_F(DevTreeTest, AnNvrInTheErrorStateAndWithoutAName) {
  Record("录像机").Online = -1;
  // The name goes last: once it is blank, Record can no longer find the recorder by it.
  kavo::CopyField(Record("录像机").DevName, "");
  Record("大门摄像机").Online = -1;
  dt->InitDevTree(&tree, FALSE);
  HTREEITEM node = Find(tree, "127.0.0.9");
  ASSERT_NE(node, nullptr) << "an NVR without a name shows its id";
  // 12 is the recorder's error picture and 13 the camera's. The missing name must not cost the
  // recorder its eight channels either.
  EXPECT_EQ(tree.GetItemImage(node), 12);
  EXPECT_EQ(node->childCount(), 8);
  EXPECT_EQ(tree.GetItemImage(Find(tree, "大门摄像机")), 13);
}

TEST_F(DevTreeTest, EmptyListsLeaveTheRootAndLogTheRefusal) {
  const std::string log = kavo::test::MakeTempDir("devtree-log") + "clientlog.txt";
  SetLogViewer("127.0.0.1", 9);  // the discard port: no viewer listens
  ASSERT_EQ(OpenLog(log.c_str()), 0);
  // SetUp has loaded the fixture, so the lists are emptied here, with the log already open to
  // catch the refusal.
  ResetDeviceModel();
  dt->InitDevTree(&tree, FALSE);
  // The log is closed before it is read, so that its text is complete in the file.
  CloseLog();
  EXPECT_EQ(Dump(tree), "设备列表#0\n");
  EXPECT_NE(kavo::test::ReadFile(log).find("CDevTree::InitDevTree(): g_lstDevInfo.size() == 0 && "
                                           "g_lstDevGroupInfo.size() == 0, init dev tree refused."),
            std::string::npos);
  // The tree by state does not refuse empty lists: it still gets its online and offline nodes,
  // without a count in brackets.
  dt->InitDevTreeByProperty(&tree, FALSE);
  EXPECT_EQ(Dump(tree), "设备列表#0\n  在线#1\n  离线#1\n");
}

TEST_F(DevTreeTest, OnlineTreeCountsDevicesNotChannelsEvenRenamedOnes) {
  Record("大门摄像机").Online = 1;
  Record("录像机").Online = 1;
  // An online channel must not raise the online count, which stays at 2 for the camera and the
  // recorder.
  Record("Channel-2").Online = 1;
  // The renamed channel has to stay under its recorder. If channels were told by the text
  // "Channel-", it would be counted as a device and the totals below would be off by one.
  kavo::CopyField(Record("Channel-5").DevName, Gbk("后门"));  // an operator's rename
  dt->InitDevTreeByProperty(&tree, FALSE);
  // Online: the camera and the NVR. Offline: five DVS streams and the ONVIF
  // camera; the decoder counts though it is not shown here.
  EXPECT_EQ(Dump(tree),
            "设备列表#0\n"
            "  在线(2)#1\n"
            "    大门摄像机#3\n"
            "    127.0.0.9#0\n"
            "      Channel-1#2\n      Channel-2#3\n      Channel-3#2\n      Channel-4#2\n"
            "      后门#2\n      Channel-6#2\n      Channel-7#2\n      Channel-8#2\n"
            "  离线(7)#1\n"
            "    127.0.0.7#0\n"
            "    走廊#2\n");
}

// A relay server with a video server, an NVR with channels, a nested server
// node and a camera.
struct VssFixture {
  // Server nodes point to this list through pDevList and do not own it, so the fixture must
  // outlive any build or refresh that uses the node.
  std::list<_VSS_DEV_INFO> items;
  // Nesting is by number: an item belongs under the server whose child value equals its parent
  // value, as "Branch-cam" with parent 7 belongs under "Branch" with child 7.
  void Add(int type, const char* ip, const char* name, int state, int parent = 0, int child = 0) {
    items.push_back(MakeVssItem(type, ip, name, state, parent, child));
  }
  VssFixture() {
    Add(0, "10.1.1.1", "10.1.1.1-Stream1", 3);
    Add(0, "10.1.1.1", "10.1.1.1-Stream2", 0);
    Add(4, "10.1.1.2", "NVR-A", 1);
    Add(4, "10.1.1.2", "Channel-1", 0);
    Add(4, "10.1.1.2", "Channel-2", 2);
    Add(1, "10.1.1.3", "Gate", 4);
    Add(1, "10.1.1.4", "Odd", 9);
    Add(3, "10.1.1.5", "Branch", 1, 0, 7);
    Add(1, "10.1.1.6", "Branch-cam", 1, 7);
  }
};

// Server items whose ids lead back to themselves, as a broken or hostile
// platform may send them: each server is expanded once, the tree ends.
TEST_F(DevTreeTest, PlatformSubtreeSurvivesCyclesAndDeepNesting) {
  struct Case {
    const char* name;
    std::list<_VSS_DEV_INFO> items;
  };
  std::list<_VSS_DEV_INFO> deep;
  // Item i has parent i and child i + 1, so each server sits inside the one before it. No number
  // repeats, so a check for cycles alone would not stop the descent.
  for (int i = 0; i < 5000; ++i) deep.push_back(MakeVssItem(3, "10.2.0.1", "Deep", 1, i, i + 1));
  Case cases[] = {
      {"self-parented", {MakeVssItem(3, "10.2.0.1", "Self", 1, 0, 0), MakeVssItem(1, "10.2.0.2", "Cam", 1, 0)}},
      {"A<->B",
       {MakeVssItem(3, "10.2.0.1", "A", 1, 0, 5), MakeVssItem(3, "10.2.0.2", "B", 1, 5, 6),
        MakeVssItem(3, "10.2.0.3", "A-again", 1, 6, 5), MakeVssItem(1, "10.2.0.4", "Cam", 1, 6)}},
      {"5000 deep", deep},
  };
  for (Case& c : cases) {
    // Drops the node of the case before, which would otherwise be built into this tree as well.
    g_lstVssNode.clear();
    _VSS_NODE_INFO server{};
    kavo::CopyField(server.DevName, "Relay-1");
    server.pDevList = &c.items;
    g_lstVssNode.push_back(server);
    dt->InitDevTree(&tree, FALSE);
    const std::string dump = Dump(tree);
    EXPECT_NE(dump.find("Relay-1"), std::string::npos) << c.name;
    // The local devices take 15 lines and the VSS and Relay-1 nodes two more, which leaves little
    // over twenty for platform items. A chain of 5000 therefore has to be cut short.
    EXPECT_LT(std::count(dump.begin(), dump.end(), '\n'), 40) << c.name << "\n" << dump;
    // The deep chain is made of servers only, so there is no camera to look for in it.
    if (std::string(c.name) != "5000 deep") EXPECT_NE(dump.find("Cam#"), std::string::npos) << c.name << dump;
  }
  // The nodes point into the local cases array, so they must be gone before the test returns.
  g_lstVssNode.clear();
}

TEST_F(DevTreeTest, PlatformSubtreeByGroupAndByState) {
  VssFixture vss;
  _VSS_NODE_INFO server{};
  kavo::CopyField(server.DevName, "Relay-1");
  server.pDevList = &vss.items;
  g_lstVssNode.push_back(server);
  g_bDevTreeShowChannel = 1;
  dt->InitDevTree(&tree, FALSE);
  const std::string group = Dump(tree);
  // The platform states map to pictures: 0 gives 2, 1 gives 3, 2 gives 7, 3 gives 6 and 4 gives
  // 10. State 9 has no picture, which is why "Odd" is missing.
  EXPECT_NE(group.find("  VSS#1\n"
                       "    Relay-1#1\n"
                       "      10.1.1.1#0\n        Stream1#6\n        Stream2#2\n"
                       "      NVR-A#0\n        Channel-1#2\n        Channel-2#7\n"
                       "      Gate#10\n"
                       "      Branch#1\n        Branch-cam#3\n"),
            std::string::npos)
      << group;
  EXPECT_EQ(group.find("Odd"), std::string::npos) << "an unknown state inserts nothing";

  // Without offline items the nodes stay.
  CTreeCtrl patrol;
  // Stream2 and Channel-1 have state 0 and drop out, while the server and recorder nodes above
  // them are kept.
  dt->InitPatrolDevTree(&patrol);
  const std::string p = Dump(patrol);
  EXPECT_NE(p.find("10.1.1.1#0\n        Stream1#6\n      NVR-A#0\n        Channel-2#7\n"), std::string::npos) << p;

  dt->InitDevTreeByProperty(&tree, FALSE);
  const std::string byState = Dump(tree);
  // Channels do not count; a state no picture exists for counts but is not shown.
  EXPECT_NE(byState.find("    Relay-1#1\n"
                         "      在线(6)#1\n"
                         "        10.1.1.1#0\n          Stream1#6\n          Stream2#2\n"
                         "        10.1.1.2#0\n          Channel-1#2\n          Channel-2#7\n"
                         "        Gate#10\n        Branch#3\n        Branch-cam#3\n"
                         "      离线(1)#1\n"),
            std::string::npos)
      << byState;
}

TEST_F(DevTreeTest, RefreshAppliesTheRecordStatesAndLeavesPlatformItemsAlone) {
  VssFixture vss;
  // A platform item with the name and id text of a local record must never
  // be read as that record.
  vss.Add(1, "127.0.0.5", Gbk("大门摄像机").c_str(), 1);
  _VSS_NODE_INFO server{};
  kavo::CopyField(server.DevName, "Relay-1");
  server.pDevList = &vss.items;
  g_lstVssNode.push_back(server);
  dt->InitDevTree(&tree, FALSE);
  HTREEITEM platformCam = nullptr;
  // The text alone fits two items, the local camera and the platform one; asking for the platform
  // reference picks the right one.
  for (HTREEITEM i = tree.GetRootItem(); i; i = tree.GetNextItemPreOrder(i))
    if (tree.GetItemRef(i).VssDevice() && tree.GetItemText(i) == Gbk("大门摄像机")) platformCam = i;
  ASSERT_NE(platformCam, nullptr);

  // The states change after the build, so the items still show their old pictures until
  // RefreshDevIcons runs.
  Record("大门摄像机").Online = 1;
  Record("大门摄像机").IsWatching = 1;
  Record("Channel-4").Online = 1;
  Record("录像机").Online = -1;
  Record("走廊").Online = -1;
  dt->RefreshDevIcons(&tree);
  // 7 is online and watched, 3 online only, and 13 the error state.
  EXPECT_EQ(tree.GetItemImage(Find(tree, "大门摄像机")), 7);
  EXPECT_EQ(tree.GetItemImage(Find(tree, "Channel-4")), 3);
  EXPECT_EQ(tree.GetItemImage(Find(tree, "走廊")), 13);
  EXPECT_EQ(tree.GetItemImage(platformCam), 3) << "RefreshDevIcons does not walk the platform subtree";

  // The last item is the camera added above. The tree is not built again, so the new picture 10
  // shows that RefreshVssIcons reads the current state of the item.
  vss.items.back().item.nState = 4;
  dt->RefreshVssIcons(&tree);
  EXPECT_EQ(tree.GetItemImage(platformCam), 10);
}

TEST_F(DevTreeTest, AlarmBlinkShowsTheBellOnDeviceItemsOnly) {
  g_bDevTreeShowChannel = 1;
  // A group with the name of a device: with channels shown, every item
  // with data used to count as "a record".
  DevGroupInfo group{};
  kavo::CopyField(group.GroupName, "Channel-2");
  g_lstDevGroupInfo.push_back(group);
  dt->InitDevTree(&tree, FALSE);
  // The last argument switches the bell on with 1 and off with 0.
  dt->SetDevItemIcon(&tree, "Channel-2", 0, 1);
  EXPECT_EQ(tree.GetItemImage(Find(tree, "Channel-3")), 2);
  HTREEITEM channel = nullptr, groupItem = nullptr;
  for (HTREEITEM i = tree.GetRootItem(); i; i = tree.GetNextItemPreOrder(i)) {
    if (tree.GetItemText(i) != "Channel-2") continue;
    (tree.GetItemRef(i).Device() ? channel : groupItem) = i;
  }
  // Both items have the text "Channel-2", and the loop sorted them by whether they refer to a
  // device. Without both, the picture checks below would compare nothing.
  ASSERT_TRUE(channel && groupItem);
  EXPECT_EQ(tree.GetItemImage(channel), 11);
  EXPECT_EQ(tree.GetItemImage(groupItem), 1);
  dt->SetDevItemIcon(&tree, "Channel-2", 0, 0);
  // Switching the bell off brings back the picture of the channel's state, here 2 for offline.
  EXPECT_EQ(tree.GetItemImage(channel), 2);

  // Without the channel switch only cameras blink.
  g_bDevTreeShowChannel = 0;
  dt->InitDevTree(&tree, FALSE);
  dt->SetDevItemIcon(&tree, Gbk("大门摄像机").c_str(), 0, 1);
  // With the switch off this call has to leave the channel as it is, although an item with exactly
  // this text is in the tree.
  dt->SetDevItemIcon(&tree, "Channel-2", 0, 1);
  EXPECT_EQ(tree.GetItemImage(Find(tree, "大门摄像机")), 11);
  EXPECT_EQ(tree.GetItemImage(channel = Find(tree, "Channel-2")), 2);
}

TEST_F(DevTreeTest, FindAndInsertByText) {
  dt->InitDevTree(&tree, FALSE);
  EXPECT_EQ(tree.GetItemText(dt->FindItemByText(&tree, "channel-3")), "Channel-3");
  EXPECT_EQ(dt->FindItemByText(&tree, Gbk("走廊").c_str()), Find(tree, "走廊"));
  // A miss and a null text both give the root, not null, so the result alone does not tell a miss
  // from a real hit on the root.
  EXPECT_EQ(dt->FindItemByText(&tree, "nothing"), tree.GetRootItem());
  EXPECT_EQ(dt->FindItemByText(&tree, nullptr), tree.GetRootItem());
  EXPECT_EQ(dt->FindItemByText(&tree, Gbk("设备列表").c_str()), tree.GetRootItem());
  // Case folding stays on ASCII: a trail byte that looks like a letter
  // ("孝" is C2 40... "A" 0x41) is compared as it is.
  EXPECT_EQ(dt->FindItemByText(&tree, "DEFAULT"), Find(tree, "Default"));

  // The parent is found without regard to case, so "default" reaches "Default". The new item is
  // then selected and highlighted.
  dt->InsertChildItem(&tree, "Map-1", "default");
  HTREEITEM added = Find(tree, "Map-1");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(tree.GetParentItem(added), Find(tree, "Default"));
  EXPECT_EQ(tree.GetSelectedItem(), added);
  EXPECT_EQ(tree.GetDropHilightItem(), added);
  const int count = tree.GetCount();
  // An unknown parent inserts nothing, although FindItemByText would answer with the root; only a
  // null parent means the root.
  dt->InsertChildItem(&tree, "Map-2", "no such parent");
  EXPECT_EQ(tree.GetCount(), count);
  dt->InsertChildItem(&tree, "Map-3", nullptr);
  EXPECT_EQ(tree.GetParentItem(Find(tree, "Map-3")), tree.GetRootItem());
}

TEST_F(DevTreeTest, SearchByPinyinInitialsAndByNameMovesToTheNextMatch) {
  dt->InitDevTree(&tree, FALSE);
  // "dm" are the first letters of the pinyin da men, and "zl" below those of zou lang.
  ASSERT_EQ(dt->SearchItem(&tree, "dm"), 0);
  EXPECT_EQ(tree.GetSelectedItem(), Find(tree, "大门摄像机"));
  EXPECT_EQ(tree.GetDropHilightItem(), Find(tree, "大门摄像机"));
  ASSERT_EQ(dt->SearchItem(&tree, "zl"), 0);
  EXPECT_EQ(tree.GetSelectedItem(), Find(tree, "走廊"));
  ASSERT_EQ(dt->SearchItem(&tree, "nel-"), 0) << "a substring anywhere";
  EXPECT_EQ(tree.GetSelectedItem(), Find(tree, "Channel-1"));
  // The search starts behind the selected item, so the same text again moves on from Channel-1 to
  // Channel-2.
  ASSERT_EQ(dt->SearchItem(&tree, "nel-"), 0);
  EXPECT_EQ(tree.GetSelectedItem(), Find(tree, "Channel-2"));
  // The recorder stands above the selected Channel-2, so this hit already needs the search to go
  // round.
  ASSERT_EQ(dt->SearchItem(&tree, Gbk("录像")), 0);
  EXPECT_EQ(tree.GetSelectedItem(), Find(tree, "录像机"));
  // Past the last match the search wraps around.
  tree.SelectItem(Find(tree, "Channel-8"));
  ASSERT_EQ(dt->SearchItem(&tree, "Channel-"), 0);
  EXPECT_EQ(tree.GetSelectedItem(), Find(tree, "Channel-1"));

  // A failed search must leave the selection where it was.
  HTREEITEM before = tree.GetSelectedItem();
  EXPECT_EQ(dt->SearchItem(&tree, "xyz"), -1);
  EXPECT_EQ(tree.GetSelectedItem(), before);
  EXPECT_EQ(dt->SearchItem(&tree, "HANNEL"), -1) << "the substring match keeps the case";
  EXPECT_EQ(dt->SearchItem(&tree, "channel-4"), 0) << "the initials match from the start, any case";
  EXPECT_EQ(tree.GetSelectedItem(), Find(tree, "Channel-4"));
}

TEST_F(DevTreeTest, SecondaryTrees) {
  // One control serves for all the trees below; the full dumps also prove that each build clears
  // what the one before left.
  CTreeCtrl t;
  Record("Channel-1").Online = 1;
  Record("大门摄像机").Online = 1;
  dt->InitBroadcastDevTree(&t);
  std::string dump = Dump(t);
  // A channel goes by its recorder's name, as the device tree's node shows it.
  EXPECT_NE(dump.find("  录像机-Channel-1#3\n"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("  录像机#"), std::string::npos) << "the NVR record itself joins no broadcast";
  EXPECT_EQ(dump.find("解码器"), std::string::npos);
  // The patrol's tree names the recorder as the device tree does, not by its id.
  dt->InitPatrolDevTree(&t);
  dump = Dump(t);
  EXPECT_NE(dump.find("  录像机#0\n"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("127.0.0.9"), std::string::npos) << dump;

  auto* scheme = new RecSchemeInfo;
  kavo::CopyField(scheme->SchemeName, Gbk("白天"));
  scheme->lstDevInfo.push_back(Record("大门摄像机"));
  scheme->lstDevInfo.push_back(Record("Channel-2"));
  // No record in the device list matches this device, so the scheme shows two items for its three
  // entries.
  scheme->lstDevInfo.push_back(MakeDev("gone", "1.2.3.4", DEV_TYPE_IPC));
  g_lstRecSchemeInfo.push_back(scheme);
  dt->InitRecSchemeTree(&t);
  EXPECT_EQ(Dump(t), "录像策略#0\n  白天#1\n    大门摄像机#3\n    录像机-Channel-2#2\n");
  EXPECT_EQ(t.GetItemRef(Find(t, "白天")).RecScheme(), scheme);

  UserGroupInfo ug{};
  kavo::CopyField(ug.GroupName, Gbk("值班"));
  g_lstUserGroupInfo.push_back(ug);
  UserInfo u{};
  kavo::CopyField(u.UserName, Gbk("张三"));
  // A user is placed by the text of the group name, which must equal that of the user group above.
  kavo::CopyField(u.GroupName, Gbk("值班"));
  g_lstUserInfo.push_back(u);
  dt->InitUserTree(&t);
  EXPECT_EQ(Dump(t), "用户列表#0\n  值班#1\n    张三#0\n");
  RoleInfo r{};
  kavo::CopyField(r.RoleName, Gbk("操作员"));
  g_lstRoleInfo.push_back(r);
  dt->InitRoleTree(&t);
  EXPECT_EQ(Dump(t), "角色列表#0\n  操作员#0\n");

  RecordingHost host;
  ScopedHost scoped(&host);
  // Each map is a name and the name of its parent. An empty parent puts it at the top, and so does
  // one that does not exist, as "Orphan" shows.
  host.maps = {{Gbk("一楼平面"), ""}, {Gbk("大厅"), Gbk("一楼平面")}, {"Orphan", "Missing"}};
  // Places the device on the second map, so that its alarm has a map item to show on.
  host.placed = {{Gbk("走廊"), Gbk("大厅")}};
  dt->InitMapTree(&t);
  EXPECT_EQ(Dump(t), "地图列表#0\n  一楼平面#0\n    大厅#0\n  Orphan#0\n");
  // The name given is the device's, but the bell appears on the map that holds it; the call with 0
  // brings back picture 0.
  dt->SetMapItemIcon(&t, Gbk("走廊").c_str(), 0, 1);
  EXPECT_EQ(t.GetItemImage(Find(t, "大厅")), 11);
  dt->SetMapItemIcon(&t, Gbk("走廊").c_str(), 0, 0);
  EXPECT_EQ(t.GetItemImage(Find(t, "大厅")), 0);
}

}  // namespace
