// The device list commands as list operations: sort, move, channel rename
// and removal by device id.
#include <gtest/gtest.h>

#include "core/GlobalLists.h"
#include "devices/CStreamSessions.h"
#include "devices/DevListCommands.h"
#include "sdk/mirtel/FakeMirtelCtrl.h"
#include "sys/TextCodec.h"
#include "tests/devices/DevicesTestSupport.h"

namespace {

using namespace devices_test;

// List order is kept, so comparing the result checks the order of the records as well as their
// names.
std::vector<std::string> Names(const DevInfoList& list) {
  std::vector<std::string> out;
  for (const DevInfo& d : list) out.push_back(Utf8(d.DevName));
  return out;
}

// Nine records, eight in group "G" and one in "H". Channel 2 stands before its recorder and
// Stream2 before Stream1, so a sort has to put children in order as well as devices.
DevInfoList GroupList() {
  DevInfoList l;
  l.push_back(MakeDev("b", "1", DEV_TYPE_IPC, "G"));
  l.push_back(MakeDev("other", "9", DEV_TYPE_IPC, "H"));
  DevInfo nvr = MakeDev("c", "2", DEV_TYPE_NVR, "G");
  l.push_back(MakeChannel(nvr, 2));  // channels taken out of order
  l.push_back(nvr);
  l.push_back(MakeChannel(nvr, 1));
  l.push_back(MakeDev("s-Stream2", "3", DEV_TYPE_DVS, "G"));
  l.push_back(MakeDev("s-Stream1", "3", DEV_TYPE_DVS, "G"));
  l.push_back(MakeDev("a", "4", DEV_TYPE_IPC, "G"));
  DevInfo twin = MakeDev("b", "5", DEV_TYPE_IPC, "G");
  // Both "b" records share a name, so only the address can tell which one a stable sort put first.
  kavo::CopyField(twin.IPAddr, "twin");
  l.push_back(twin);
  return l;
}

TEST(DevListCommands, SortKeepsChannelsAndStreamsWithTheirDevice) {
  DevInfoList l = GroupList();
  EXPECT_EQ(SortDevList(l, "G", false), 8);
  EXPECT_EQ(Names(l), (std::vector<std::string>{"other", "a", "b", "b", "c", "Channel-1", "Channel-2", "s-Stream1",
                                                "s-Stream2"}));
  EXPECT_STREQ(std::next(l.begin(), 2)->IPAddr, "1") << "equal names keep their order";
  l = GroupList();
  SortDevList(l, "G", true);
  // Descending order turns the devices round but not their children: Channel-1 still precedes
  // Channel-2 and Stream1 precedes Stream2.
  EXPECT_EQ(Names(l), (std::vector<std::string>{"other", "s-Stream1", "s-Stream2", "c", "Channel-1", "Channel-2", "b",
                                                "b", "a"}));
  l = GroupList();
  EXPECT_EQ(SortDevList(l, "g", false), 0) << "group names compare exactly";
}

TEST(DevListCommands, MoveUpAndDownByDeviceId) {
  DevInfoList l;
  l.push_back(MakeDev("A", "1", DEV_TYPE_IPC));
  DevInfo nvr = MakeDev("N", "2", DEV_TYPE_NVR);
  l.push_back(nvr);
  l.push_back(MakeChannel(nvr, 1));
  l.push_back(MakeChannel(nvr, 2));
  l.push_back(MakeDev("C", "3", DEV_TYPE_IPC));
  // The last argument picks the direction, false for up and true for down. A refused move up from
  // the top gives 1.
  EXPECT_EQ(MoveDevItem(l, &l.front(), false), 1) << "the first cannot move up";
  // This is Channel-1. The call answers 0 although nothing moves, so 0 alone does not prove a
  // change.
  EXPECT_EQ(MoveDevItem(l, &*std::next(l.begin(), 2), false), 0);
  EXPECT_EQ(Names(l), (std::vector<std::string>{"A", "N", "Channel-1", "Channel-2", "C"})) << "channels are not moved";
  // The recorder passes "A" with both channels behind it; moving the one record alone would leave
  // them stranded after "A".
  EXPECT_EQ(MoveDevItem(l, &*std::next(l.begin()), false), 0);
  EXPECT_EQ(Names(l), (std::vector<std::string>{"N", "Channel-1", "Channel-2", "A", "C"}));
  EXPECT_EQ(MoveDevItem(l, &l.front(), true), 0);
  EXPECT_EQ(Names(l), (std::vector<std::string>{"A", "N", "Channel-1", "Channel-2", "C"}));
  // Unlike the first record going up, the last one going down gives 0.
  EXPECT_EQ(MoveDevItem(l, &l.back(), true), 0);
  EXPECT_EQ(Names(l).back(), "C") << "the last stays last";
  EXPECT_EQ(MoveDevItem(l, nullptr, true), -1);
}

TEST(DevListCommands, ChannelNamesAreUniqueWithinTheirRecorder) {
  DevInfoList l;
  DevInfo a = MakeDev("A", "1", DEV_TYPE_NVR), b = MakeDev("B", "2", DEV_TYPE_NVR);
  l.push_back(MakeChannel(a, 1));
  l.push_back(MakeChannel(a, 2, "门口"));
  l.push_back(MakeChannel(b, 1));
  // Channel 2 of the same recorder already holds this name, so the rename gives 1. The recorders
  // are not in the list: the check has only the channel records to go by.
  EXPECT_EQ(RenameNvrChannel(l, l.front(), Gbk("门口").c_str()), 1);
  EXPECT_EQ(RenameNvrChannel(l, l.back(), Gbk("门口").c_str()), 0) << "another recorder may use the name";
  EXPECT_EQ(Utf8(l.back().DevName), "门口");
}

TEST(DevListCommands, DeleteByIdRemovesEveryRecordAndRebuilds) {
  ResetDeviceModel();
  UseFakeSessionComponents();
  RecordingHost host;
  ScopedHost scoped(&host);
  FakeMirtelCtrl mirtel;
  DevInfo nvr = MakeDev("N", "NVR-1", DEV_TYPE_NVR);
  // Set before MakeChannel takes the recorder below; the four DeleteDevice calls expected later
  // cover the recorder and its three channels.
  nvr.pMirtelCtrl = &mirtel;
  nvr.MirtelId = 3;
  g_lstDevInfo.push_back(nvr);
  g_lstDevInfo.push_back(MakeDev("keep", "X", DEV_TYPE_IPC));
  for (int c = 1; c <= 3; ++c) g_lstDevInfo.push_back(MakeChannel(nvr, c));
  for (int s = 1; s <= 2; ++s) g_lstDevInfo.push_back(MakeDev("d-Stream" + std::to_string(s), "DVS-1", DEV_TYPE_DVS));
  g_lstDevInfo.push_back(MakeDev("cam", "CAM-1", DEV_TYPE_IPC));
  g_lstDevInfo.push_back(MakeDev("cam2", "CAM-1", DEV_TYPE_IPC));

  // One recorder and three channels make 4, though "keep" stands between them in the list.
  EXPECT_EQ(DelDevById("NVR-1"), 4);
  EXPECT_EQ(host.Count("NotifyUpdateDeviceList"), 4) << "one notice per record removed";
  EXPECT_EQ(host.CallsOf("TVWallRemoveCamera"), std::vector<std::string>{"TVWallRemoveCamera(NVR-1)"});
  EXPECT_EQ(mirtel.CallsOf("DeleteDevice").size(), 4u);
  EXPECT_EQ(host.Count("RefreshDevTree"), 1) << "tree items pointed at the erased records";
  host.Clear();
  EXPECT_EQ(DelDevById("DVS-1"), 2);
  EXPECT_EQ(host.CallsOf("ReportDeviceState"),
            (std::vector<std::string>{"ReportDeviceState(00-11-22-33-44-55:DVS-1,1,0)",
                                      "ReportDeviceState(00-11-22-33-44-55:DVS-1,2,0)"}));
  host.Clear();
  // Two cameras share this id and only the first goes, which is why "cam2" is still in the final
  // list.
  EXPECT_EQ(DelDevById("CAM-1"), 1) << "a camera's id removes one record";
  EXPECT_EQ(host.CallsOf("ReportDeviceState"),
            std::vector<std::string>{"ReportDeviceState(00-11-22-33-44-55:CAM-1,0,0)"});
  host.Clear();
  EXPECT_EQ(DelDevById("none"), 0);
  EXPECT_EQ(host.Count("RefreshDevTree"), 0);
  EXPECT_EQ(Names(g_lstDevInfo), (std::vector<std::string>{"keep", "cam2"}));
  CStreamSessions::Instance().DeleteAll(nullptr);
  ResetDeviceModel();
}

}  // namespace
