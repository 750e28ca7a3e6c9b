// The device-control sink and the alarm block: every event maps to its
// message with the right payload (freed by the message layer, checked under
// the sanitizer), the alarm de-duplication, the device key rules and the
// alarm code texts.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "core/GlobalLists.h"
#include "core/WindowMessages.h"
#include "live/CMirtelEvents.h"
#include "live/DevAlarm.h"
#include "sdk/mirtel/FakeMirtelCtrl.h"
#include "tests/live/LiveTestSupport.h"

using namespace kavo::test;

namespace {

class DeviceEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list is global to the process, so records left by another test must go before the two
    // known ones are added.
    g_lstDevInfo.clear();
    DevInfo a = MakeDev("Cam", "id-1");
    a.MirtelId = 5;
    DevInfo b = MakeDev("Nvr", "id-2", DEV_TYPE_NVR);
    b.MirtelId = 6;
    g_lstDevInfo.push_back(a);
    g_lstDevInfo.push_back(b);
    ctrl.Advise(&sink);
  }
  void TearDown() override {
    // Cut the sink off first, so that nothing raised later can reach it once the device list is
    // empty.
    ctrl.Unadvise();
    g_lstDevInfo.clear();
  }
  // Events that follow a delivery closely wait for the rest of the fold interval.
  void Pump() {
    // The condition is never true, so the wait runs its full length: one fold interval plus 30 ms
    // of margin.
    WaitUntil([] { return false; }, static_cast<int>(CMirtelEvents::kFoldInterval.count()) + 30);
  }

  // Members are destroyed in reverse order: ctrl goes first, then the sink it points to, and last
  // the windows that receive the messages.
  TestHost host;
  CMirtelEvents sink;
  FakeMirtelCtrl ctrl;
};

TEST_F(DeviceEventsTest, StatusTypesGoToTheirPages) {
  ctrl.RaiseStatus(5, 15);
  ctrl.RaiseStatus(5, 16);
  ctrl.RaiseStatus(6, 17);
  ctrl.RaiseStatus(5, 26, "8");
  ctrl.RaiseStatus(6, 27, "1101");
  ctrl.RaiseStatus(5, 30, "<RESPONSE_PARAM start=\"1\" filesize=\"9\" />");
  ctrl.RaiseStatus(5, 4);
  Pump();
  auto maint = host.maint.Of(WM_DEV_FILE_TRANSFER);
  // 15, 16 and 17 make the three; 15 comes to this page alone.
  ASSERT_EQ(maint.size(), 3u);
  EXPECT_EQ(maint[0].wParam, 5u);
  EXPECT_EQ(maint[0].lParam, 15);
  EXPECT_EQ(maint[1].lParam, 16);
  EXPECT_EQ(maint[2].wParam, 6u);
  auto search = host.search.Of(WM_DEV_FILE_TRANSFER);
  ASSERT_EQ(search.size(), 2u);  // 16 and 17 reach both pages alike
  EXPECT_EQ(search[0].wParam, 5u);
  EXPECT_EQ(search[0].lParam, 16);
  EXPECT_EQ(search[1].lParam, 17);
  ASSERT_EQ(host.main.Of(WM_NVR_CHANNEL_COUNT).size(), 1u);
  EXPECT_EQ(host.main.Of(WM_NVR_CHANNEL_COUNT)[0].text, "8");
  ASSERT_EQ(host.main.Of(WM_AUX_RESPONSE_TEXT).size(), 1u);
  EXPECT_EQ(host.main.Of(WM_AUX_RESPONSE_TEXT)[0].wParam, 6u);
  EXPECT_EQ(host.main.Of(WM_AUX_RESPONSE_TEXT)[0].text, "1101");
  ASSERT_EQ(host.search.Of(WM_DEV_DOWNLOAD_PROGRESS).size(), 1u);
  auto status = host.main.Of(WM_DEV_STATUS_RESPONSE);
  // Exactly one: 4 has no page of its own here, and none of the six types before it may also turn
  // up as a plain status.
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].wParam, 5u);
  EXPECT_EQ(status[0].lParam, 4);
}

// The result decides in different ways. 1021, 3001 and 1002 are posted only when it is 0; 1017 and
// 1018 carry it in wParam; 1009 turns 0 into 20001 and 9 into 20002. For 1014 with result 2 the
// text shows 33555446, which is 2 * 16777216 + 1014: the result sits above the low 24 bits that
// hold the code.
TEST_F(DeviceEventsTest, AuxResponsesByCodeAndResult) {
  struct Case {
    long result, code;
    CMsgTarget* target;
    UINT msg;  // 0: nothing posted anywhere
    WPARAM w;
    LPARAM l;  // checked for plain messages
    std::string text;
  } cases[] = {
      {0, 1021, &host.search, WM_REMOTE_RECFILE_RESPONSE, 5, 0, "list"},
      {3, 1021, nullptr, 0, 0, 0, ""},
      {0, 3001, &host.search, WM_NVR_RECFILE_RESPONSE, 5, 0, "list"},
      {1, 3001, nullptr, 0, 0, 0, ""},
      {0, 1012, &host.maint, WM_MAINT_AUX_RESPONSE, 1012, 0, "5/1012/list"},
      {2, 1014, &host.maint, WM_MAINT_AUX_RESPONSE, 1014, 0, "5/33555446/list"},
      {0, 1002, &host.maint, WM_MAINT_AUX_RESPONSE, 1002, 5, ""},
      {4, 1002, nullptr, 0, 0, 0, ""},
      {0, 1017, &host.maint, WM_STORAGE_FORMAT_RESULT, 0, 5, ""},
      {7, 1018, &host.maint, WM_STORAGE_UNMOUNT_RESULT, 7, 5, ""},
      {0, 1009, &host.maint, WM_MAINT_AUX_RESPONSE, 20001, 5, ""},
      {9, 1009, &host.maint, WM_MAINT_AUX_RESPONSE, 20002, 5, ""},
      {0, 4242, nullptr, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " r=" + std::to_string(c.result));
    // All rows share one host, so what the row before left behind would spoil the total.
    host.main.seen.clear();
    host.maint.seen.clear();
    host.search.seen.clear();
    ctrl.RaiseAux(5, c.result, c.code, "list");
    Pump();
    // Counting over all three pages also catches a message that went to the wrong page or to two
    // of them.
    size_t total = host.main.seen.size() + host.maint.seen.size() + host.search.seen.size();
    if (!c.msg) {
      EXPECT_EQ(total, 0u);
      continue;
    }
    ASSERT_EQ(total, 1u);
    // The cast holds because every row with a message names one of the host's recording targets; a
    // new row must do the same.
    const SeenMessage& m = static_cast<RecordingTarget*>(c.target)->seen.at(0);
    EXPECT_EQ(m.msg, c.msg);
    EXPECT_EQ(m.wParam, c.w);
    // A row with a text leaves l at 0 as a filler, so lParam is compared only where the text is
    // empty.
    if (!c.text.empty()) EXPECT_EQ(m.text, c.text);
    else EXPECT_EQ(m.lParam, c.l);
  }
}

TEST_F(DeviceEventsTest, MessagesForMissingPagesAreNotPostedAndFreed) {
  host.withPanels = false;
  ctrl.RaiseAux(5, 0, 1012, "version text");
  ctrl.RaiseAux(5, 0, 1021, "records");
  ctrl.RaiseStatus(5, 30, "progress");
  ctrl.RaisePtz(5, 0, 1, "<ptz/>");
  ctrl.RaiseMediaParam(5, "replay param", 4);
  Pump();
  EXPECT_TRUE(host.calls.empty());
  // The main window is checked too: a message whose page is missing must not be diverted there.
  EXPECT_TRUE(host.main.seen.empty());
}

TEST_F(DeviceEventsTest, PtzAnswerCarriesTheIdAndText) {
  ctrl.RaisePtz(6, 0, 1, "<presets>a</presets>");
  Pump();
  auto ptz = host.ptz.Of(WM_PTZ_RESPONSE);
  ASSERT_EQ(ptz.size(), 1u);
  EXPECT_EQ(ptz[0].wParam, 6u);
  EXPECT_EQ(ptz[0].text, "6//<presets>a</presets>");
}

TEST_F(DeviceEventsTest, AlarmDeduplicationKeepsDistinctAlarms) {
  _DEV_ALARM_INFO a{}, b{};
  a.nYear = b.nYear = 2024;
  a.nAlarmType = 14;
  b.nAlarmType = 16;
  unsigned char big[200] = {};
  std::memcpy(big, &b, sizeof b);
  big[190] = 0x55;  // bytes past the block do not count
  ctrl.RaiseAlarm(5, &a, sizeof a);
  ctrl.RaiseAlarm(5, &a, sizeof a);     // repeat: dropped
  ctrl.RaiseAlarm(6, &a, sizeof a);     // same block, another device: kept
  // The block differs from the one before only in its code, 16 instead of 14, and that is enough
  // to post it.
  ctrl.RaiseAlarm(6, big, sizeof big);  // first 176 bytes count
  ctrl.RaiseAlarm(6, &b, 100);          // too short: ignored
  ctrl.RaiseAlarm(9, &a, sizeof a);     // unknown device: nothing, but remembered
  ctrl.RaiseAlarm(9, &a, sizeof a);
  ctrl.RaiseAlarm(5, &a, sizeof a);  // after another block: posted again
  Pump();
  auto alarms = host.main.Of(WM_DEV_ALARM);
  // Posted are 5 with 14, 6 with 14, 6 with 16 and 5 with 14 again; the repeat, the short block
  // and both from device 9 are not.
  ASSERT_EQ(alarms.size(), 4u);
  // The text reads kind, numeric id, device id and alarm code; the device id is empty for kind 0,
  // hence the two slashes.
  EXPECT_EQ(alarms[0].text, "0/5//14");
  EXPECT_EQ(alarms[1].text, "0/6//14");
  EXPECT_EQ(alarms[2].text, "0/6//16");
  EXPECT_EQ(alarms[3].text, "0/5//14");
}

TEST_F(DeviceEventsTest, EventsFromTheNetworkThreadReachTheUiThread) {
  std::thread net([&] {
    ctrl.RaiseMediaParam(6, "<MESSAGE_BODY/>", 3);
    unsigned char audio[64] = {1};
    unsigned char info[16] = {7};
    // Type 3 comes out as the speak call and type 4 as the plain media call, whose last number is
    // the first info byte, 7.
    ctrl.RaiseMediaData(6, audio, sizeof audio, info, 3);
    ctrl.RaiseMediaData(5, audio, 32, info, 4);
    ctrl.RaiseMediaData(5, audio, 32, info, 2);  // ignored type
    ctrl.RaiseMediaParam(5, "", 4);              // empty: refused
    ctrl.RaiseMediaParam(5, "p", 4);
    ctrl.RaiseMediaParam(5, "q", 1);
    ctrl.RaiseReplayStatus(5, 7, 1);
    ctrl.RaiseDownloadProgress(5, 50);
    ctrl.RaiseStatus(5, 4);
  });
  net.join();
  // Ten events were raised: two are refused, the status goes to the main window and the other
  // seven become calls.
  ASSERT_TRUE(WaitUntil([&] { return host.calls.size() == 7 && host.main.seen.size() == 1; }));
  const std::vector<std::string> want = {"OnNVRSpeakParam 6 <MESSAGE_BODY/>",
                                         "OnNVRSpeakMediaData 6 64",
                                         "OnMediaDataRecv 5 32 7",
                                         "OnMediaParamRecv 5 p 4",
                                         "OnMediaParamRecv 5 q 1",
                                         "OnDevReplayStop 5 7 1",
                                         "OnDownloadByTimeProgress 5 50"};
  // Comparing the whole list also checks that the calls keep the order in which the events were
  // raised.
  EXPECT_EQ(host.calls, want);
}

// The UI thread holds the device list's lock while it deletes a device, and
// the deletion waits for the device's event in delivery: the sink must not
// wait for that lock on the network thread.
TEST_F(DeviceEventsTest, AnAlarmNeverWaitsForTheDeviceListLock) {
  _DEV_ALARM_INFO a{};
  a.nAlarmType = 15;
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    // The alarm needs a thread of its own: the mutex is recursive, so raised on this thread it
    // would pass even if the sink took the lock. A sink that did would hang the join, not fail an
    // assertion.
    std::thread net([&] { ctrl.RaiseAlarm(5, &a, sizeof a); });
    net.join();  // returns although the lock is held here
  }
  ASSERT_TRUE(WaitUntil([&] { return host.main.Of(WM_DEV_ALARM).size() == 1; }));
  EXPECT_EQ(host.main.Of(WM_DEV_ALARM)[0].text, "0/5//15");
}

// The key of an alarm names the first matching record; kind 2 only among
// ONVIF devices. Unknown keys match nothing.
TEST(DevAlarmTest, KeyMatchingTable) {
  DevInfoList devs;
  DevInfo plain = MakeDev("Plain", "dev-a");
  std::strcpy(plain.IPAddr, "10.0.0.5");
  plain.MirtelId = 3;
  DevInfo onvif = MakeDev("Onvif", "dev-b");
  std::strcpy(onvif.IPAddr, "10.0.0.5");
  onvif.OnvifDev = 1;
  // Both records share the address and the numeric id, so kind 0 must pick the first of them,
  // while kind 2 must skip it.
  onvif.MirtelId = 3;
  devs.push_back(plain);
  devs.push_back(onvif);
  // Cloud ids longer than 64 bytes that share their first 90 characters.
  const std::string longId(90, 'k');
  devs.push_back(MakeDev("LongA", (longId + "-first").c_str()));
  devs.push_back(MakeDev("LongB", (longId + "-second").c_str()));
  // LongB stands behind LongA, so a comparison that stopped within the first 90 characters would
  // return LongA.
  const std::string longB = longId + "-second";
  struct Case {
    int kind, id;
    const char *devId, *ip, *want;
  } cases[] = {
      {0, 3, "", "", "Plain"},
      {0, 4, "", "", nullptr},
      {1, 0, "dev-b", "", "Onvif"},
      {1, 0, "dev-c", "", nullptr},
      {2, 0, "", "10.0.0.5", "Onvif"},
      {2, 0, "", "10.0.0.6", nullptr},
      {7, 3, "dev-a", "10.0.0.5", nullptr},
      {1, 0, longB.c_str(), "", "LongB"},
  };
  for (const Case& c : cases) {
    // Zeroed for each row, so that no field of the previous key can produce a match.
    _DEV_ALARM_SRC key{};
    key.nKind = c.kind;
    key.nMirtelId = c.id;
    std::snprintf(key.szDevId, sizeof key.szDevId, "%s", c.devId);
    std::snprintf(key.szIPAddr, sizeof key.szIPAddr, "%s", c.ip);
    DevInfo* found = FindAlarmDevice(devs, key);
    if (!c.want) {
      EXPECT_EQ(found, nullptr) << c.kind;
    } else {
      ASSERT_NE(found, nullptr) << c.kind;
      EXPECT_STREQ(found->DevName, c.want);
    }
  }
}

// An id of 0 means there is no text. For type 1 the id is 402 plus the code from 1 up to 20 in the
// rows shown (13 gives 415), but 21 jumps to 426. For type 4, 8 gives 435, 9 has none and 10 goes
// on at 436. Only code 25 of type 1 is tried with both states, 1086 for 1 and 1087 for 0.
TEST(DevAlarmTest, CodeTextsByDeviceType) {
  struct Case {
    int type, code, state;
    UINT id;
  } cases[] = {
      {1, 0, 1, 0},    {1, 1, 1, 403},   {1, 13, 1, 415},  {1, 14, 1, 416},  {1, 20, 1, 422},  {1, 21, 1, 426},
      {1, 22, 1, 427}, {1, 23, 1, 1419}, {1, 24, 1, 1420}, {1, 25, 1, 1086}, {1, 25, 0, 1087}, {1, 26, 1, 0},
      {0, 16, 1, 418}, {1, -1, 1, 0},    {4, 0, 1, 0},     {4, 1, 1, 428},   {4, 8, 1, 435},   {4, 9, 1, 0},
      {4, 10, 1, 436}, {4, 13, 1, 439},  {4, 14, 1, 444},  {4, 15, 1, 0},    {4, 25, 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DevAlarmTextId(c.type, c.code, c.state), c.id) << c.type << "/" << c.code << "/" << c.state;
}

TEST(DevAlarmTest, PostedBlocksStartZeroedAndAreFreedWithoutATarget) {
  RecordingTarget main;
  _DEV_ALARM_SRC key{};
  key.nKind = 1;
  std::strcpy(key.szDevId, "dev");
  _DEV_ALARM_INFO partial{};
  partial.nAlarmType = 14;
  ASSERT_TRUE(PostDevAlarm(&main, key, &partial, 40));  // shorter than a block
  // With no target the call must report false and free the block itself, since no window will ever
  // receive it.
  EXPECT_FALSE(PostDevAlarm(nullptr, key, &partial, sizeof partial));
  WaitUntil([] { return false; }, 30);
  // Only the first call arrives, and its code 14 lies within the 40 bytes that were passed.
  ASSERT_EQ(main.seen.size(), 1u);
  EXPECT_EQ(main.seen[0].text, "1/0/dev/14");
}

}  // namespace
