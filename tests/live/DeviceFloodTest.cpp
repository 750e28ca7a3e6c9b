// A device that floods the program with alarms or channel states, end to
// end: real TLS control connection, the device-control component, the event
// sink and the main window's message queue. The alarms reach the window
// coalesced by device and code with their count, and memory stays small;
// states that flood while the window keeps up reach it folded, the newest
// last.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "core/DeviceBlocks.h"
#include "core/GlobalLists.h"
#include "core/WindowMessages.h"
#include "live/CMirtelEvents.h"
#include "sdk/mirtel/MirtelCtrl.h"
#include "tests/devctl/ScriptedDevice.h"
#include "tests/live/LiveTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace kavo::test;
using devctl_test::PeerLink;
using devctl_test::ScriptedDevice;

namespace {

std::string AlarmFrame(int code, int second) {
  _DEV_ALARM_INFO info{};
  info.nYear = 2026;
  info.nMonth = 12;
  info.nDay = 19;
  info.nSecond = second;
  info.nAlarmType = code;
  info.nState = 1;
  std::memset(info.szText, 'M', sizeof info.szText);  // and no terminating zero
  return mirtel::Pack(mirtel::Alarm{std::string(reinterpret_cast<const char*>(&info), sizeof info)});
}

TEST(DeviceFlood, AMillionAlarmsReachTheWindowCoalescedWithTheirCount) {
  constexpr long kAlarms = 1000000;
  constexpr int kBatch = 1000;
  ScriptedDevice device([](PeerLink& link, int n) {
    if (n > 0 || !link.Accept()) return;
    for (long sent = 0; sent < kAlarms; sent += kBatch) {
      std::string batch;
      for (long i = sent; i < sent + kBatch; ++i)
        batch += AlarmFrame(14 + static_cast<int>(i % 3), static_cast<int>(i % 60));
      if (!link.Send(batch)) return;
    }
    link.Drain();
  });
  TestHost host;
  CMirtelEvents events;
  MirtelOptions options;
  options.reconnectMs = 50;
  // The component's own pace for a flooding link is the device-control
  // tests' matter; here it is opened wide, so the whole flood reaches the
  // window's queue.
  options.maxFramesPerSecond = 1 << 30;
  options.maxReadBytesPerSecond = size_t(1) << 40;
  CMirtelCtrl ctrl(options);
  ctrl.Advise(&events);
  PeakRss peak;
  g_lstDevInfo.clear();
  long id = ctrl.AddDevice("127.0.0.1", device.Port(), "admin", "pw");
  DevInfo dev = MakeDev("Flood", "flood-1");
  dev.MirtelId = id;
  g_lstDevInfo.push_back(dev);

  // The window is busy (this thread does not run its loop) while the device
  // floods: everything waits, coalesced into one entry per code (and the
  // login status).
  const unsigned long all = kAlarms + 1;
  for (int i = 0; i < 12000 && events.Queue().Taken() < all; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(events.Queue().Taken(), all);
  EXPECT_EQ(events.Queue().Waiting(), 4u);
  EXPECT_TRUE(WaitUntil([&] { return host.main.alarmCount >= static_cast<unsigned long>(kAlarms); }))
      << host.main.alarmCount << " alarms arrived";
  EXPECT_EQ(host.main.alarmCount, static_cast<unsigned long>(kAlarms)) << "none lost, none made up";
  auto alarms = host.main.Of(WM_DEV_ALARM);
  ASSERT_EQ(alarms.size(), 3u) << "one message per code, with its count";
  EXPECT_EQ(alarms.back().text.substr(0, 2 + std::to_string(id).size()), "0/" + std::to_string(id));
  EXPECT_EQ(events.Queue().Dropped(), 0u);
  if (kavo::test::kResidentSizeMeaningful) EXPECT_LT(peak.Bytes(), 200LL * 1024 * 1024) << "peak resident bytes";
  ctrl.Close();
  g_lstDevInfo.clear();
}

// A recorder that sends another channel state every few microseconds for
// about a second, while the window runs its loop and keeps up: the window
// is given the newest state a few times a second, not one turn per frame.
TEST(DeviceFlood, ChannelStatesThatFloodReachTheWindowFoldedTheNewestLast) {
  constexpr int kBatches = 200, kBatch = 100;
  ScriptedDevice device([](PeerLink& link, int n) {
    if (n > 0 || !link.Accept()) return;
    for (int b = 0; b < kBatches; ++b) {
      std::string batch;
      for (int i = 0; i < kBatch; ++i)
        batch += mirtel::Pack(mirtel::Status{27, (b * kBatch + i) % 2 ? "1010" : "0101"});
      if (b == kBatches - 1) batch += mirtel::Pack(mirtel::Status{27, "1111"});
      if (!link.Send(batch)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    link.Drain();
  });
  TestHost host;
  CMirtelEvents events;
  MirtelOptions options;
  options.maxFramesPerSecond = 1 << 30;
  options.maxReadBytesPerSecond = size_t(1) << 40;
  CMirtelCtrl ctrl(options);
  ctrl.Advise(&events);
  const long id = ctrl.AddDevice("127.0.0.1", device.Port(), "admin", "pw");
  const auto states = [&] { return host.main.Of(WM_AUX_RESPONSE_TEXT); };
  ASSERT_TRUE(WaitUntil([&] { return !states().empty() && states().back().text == "1111"; }))
      << states().size() << " states arrived";
  EXPECT_EQ(events.Queue().Taken() - 1, static_cast<unsigned long>(kBatches * kBatch + 1)) << "every frame was read";
  EXPECT_LT(states().size(), 100u) << "the window ran a turn for nearly every frame";
  EXPECT_EQ(states().back().wParam, static_cast<WPARAM>(id));
  ctrl.Close();
}

}  // namespace
