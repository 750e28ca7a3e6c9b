// ONVIF monitoring: the state poll with its registration list and removal
// inbox, the information pass with its alarm subscription, the alarm
// callback, and the whole chain against the simulated camera.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include "core/GlobalLists.h"
#include "core/WindowMessages.h"
#include "devices/COnvifMonitor.h"
#include "sdk/vistel/FakeVistel.h"
#include "sdk/vistel/VistelOptions.h"
#include "sys/TextCodec.h"
#include "tests/devices/DevicesTestSupport.h"
#include "tools/onvifsim/OnvifSim.h"

namespace {

using namespace devices_test;

// The fake, checking that no call is made while the device list is locked
// (another thread must be able to take the lock meanwhile).
class LockCheckingVistel : public FakeVistel {
 public:
  // Counts library calls during which another thread could not get the device list lock; tests
  // expect 0.
  std::atomic<int> lockedCalls{0};
  // The lock is a recursive mutex, so try_lock on the calling thread would succeed even if that
  // thread held it. The probe therefore runs on a thread of its own, and get() waits for its
  // answer before the library call goes on.
  void CheckUnlocked() {
    auto f = std::async(std::launch::async, [] {
      if (!g_csDevInfo.try_lock()) return false;
      g_csDevInfo.unlock();
      return true;
    });
    if (!f.get()) ++lockedCalls;
  }
  // The fake runs first, so a refused read is still recorded as a call. For the refused password
  // the block it filled is then zeroed and -99 returned, as if nothing had been read.
  int GetDevInfo(const char* url, const char* user, const char* password, void* info) override {
    CheckUnlocked();
    const int result = FakeVistel::GetDevInfo(url, user, password, info);
    if (refusedPassword != password) return result;
    std::memset(info, 0, kOnvifDevInfoSize);
    return -99;
  }
  std::string refusedPassword = "\x01";  // the camera refuses this password
  // The hook runs after the lock check and before the fake subscribes, so a test can change the
  // device list in the middle of the monitor's call.
  int SetCallBackAlarmInfo(const char* eventUrl, const char* user, const char* password, OVF_ALARM_CALLBACK callback,
                           void* context) override {
    CheckUnlocked();
    if (onSubscribe) onSubscribe();
    return FakeVistel::SetCallBackAlarmInfo(eventUrl, user, password, callback, context);
  }
  std::function<void()> onSubscribe;
};

// The vector holds owning raw pointers, so the entries are deleted before it is cleared, both
// under one lock.
void ClearOnvifList() {
  std::lock_guard<std::mutex> lock(g_csOnvifDev);
  for (OnvifDevEntry* e : g_vecOnvifDev) delete e;
  g_vecOnvifDev.clear();
}

class OnvifMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDeviceModel();
    ClearOnvifList();
    SetVistel(&vistel);
    // The monitor is a singleton that outlives each fixture, and this lambda captures the fixture,
    // so it is assigned anew for each test.
    monitor.tick = [this] { return tick; };
    monitor.sleep = [](int) {};
    host.target = &sink;
    // Drain a removal request another test may have left.
    while (monitor.StatePass()) {
    }
  }
  // The fake is unhooked first because it is a member of this fixture and dies with it. Messages
  // still queued are pumped last, while the sink they may go to exists.
  void TearDown() override {
    SetVistel(nullptr);
    ClearOnvifList();
    ResetDeviceModel();
    PumpMessages();
  }
  // Returns the stored record, not the local copy. Tests keep such references while they add more
  // records, so the list must not move its elements.
  DevInfo& AddOnvifRecord(const char* name, const char* addr) {
    DevInfo d = MakeDev(name, "127.0.0.11", DEV_TYPE_IPC);
    d.OnvifDev = 1;
    kavo::CopyField(d.OnvifSerAddr, addr);
    kavo::CopyField(d.LoginName, "admin");
    kavo::CopyField(d.LoginPsw, "pw");
    g_lstDevInfo.push_back(d);
    return g_lstDevInfo.back();
  }
  // Posted messages reach the sink only when pumped. The result covers everything since the last
  // sink.Clear(), so clear first to count only new ones.
  std::vector<MessageSink::Msg> States() {
    PumpMessages();
    return sink.Received(WM_ONVIF_DEVSTATE);
  }
  size_t Registered() {
    std::lock_guard<std::mutex> lock(g_csOnvifDev);
    return g_vecOnvifDev.size();
  }
  // The monitor's clock in milliseconds; it moves only when a test adds to it.
  DWORD tick = 100000;
  LockCheckingVistel vistel;
  MessageSink sink;
  RecordingHost host;
  ScopedHost scoped{&host};
  COnvifMonitor& monitor = COnvifMonitor::Instance();
};

TEST_F(OnvifMonitorTest, TheStatePollPostsTheFirstResultAndThenOnlyChanges) {
  DevInfo& a = AddOnvifRecord("A", "http://127.0.0.11/onvif/device_service");
  DevInfo& b = AddOnvifRecord("B", "http://127.0.0.12/onvif/device_service");
  EXPECT_FALSE(monitor.StatePass()) << "an empty list pauses longer";
  ASSERT_EQ(AddOnvifDev(&a), 0);
  ASSERT_EQ(AddOnvifDev(&b), 0);
  EXPECT_EQ(AddOnvifDev(nullptr), -1);
  {
    std::lock_guard<std::mutex> lock(g_csOnvifDev);
    EXPECT_STREQ(g_vecOnvifDev[0]->host, "127.0.0.11");
    // The starting state is neither 0 nor 1, so the first poll's result differs from it whether
    // the camera is reachable or not.
    EXPECT_EQ(g_vecOnvifDev[0]->state, -10);
  }
  vistel.results["GetCapabilities"] = -99;  // refused credentials: reachable
  EXPECT_TRUE(monitor.StatePass());
  auto states = States();
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0].state, 1);
  EXPECT_EQ(states[0].wParam, 0u) << "the state thread never lifts an error state";
  EXPECT_EQ(states[0].addr, "http://127.0.0.11/onvif/device_service");

  sink.Clear();
  vistel.results["GetCapabilities"] = -2;
  // The first poll ran at 100000. At 159999 nothing is due; at 160000 the poll finds -2 and the
  // state goes from 1 to 0; at 220000 it is still 0, so nothing is posted.
  tick += 59999;
  monitor.StatePass();
  EXPECT_TRUE(States().empty()) << "polled once a minute";
  tick += 1;
  monitor.StatePass();
  states = States();
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[1].state, 0);
  sink.Clear();
  tick += 60000;
  monitor.StatePass();
  EXPECT_TRUE(States().empty()) << "no change, no message";
}

TEST_F(OnvifMonitorTest, RemovalsGoThroughTheStateThreadOnce) {
  DevInfo& a = AddOnvifRecord("A", "http://127.0.0.11/onvif/device_service");
  AddOnvifDev(&a);
  AddOnvifDev(&a);  // a second registration of the same address
  EXPECT_EQ(monitor.RemoveOnvifMonitor(nullptr), -1);
  // An address that is not registered is no error: the call returns 0 and both entries stay.
  EXPECT_EQ(monitor.RemoveOnvifMonitor("http://elsewhere"), 0);
  monitor.RemoveOnvifMonitor(a.OnvifSerAddr);
  monitor.RemoveOnvifMonitor(a.OnvifSerAddr);  // before the thread ran: still one request
  EXPECT_EQ(Registered(), 2u) << "only the state thread deletes entries";
  // One request removes one entry, even though two share the address: 2 becomes 1. The next pass
  // finds no request left and changes nothing.
  monitor.StatePass();
  EXPECT_EQ(Registered(), 1u);
  monitor.StatePass();
  EXPECT_EQ(Registered(), 1u) << "the repeated request did not outlive its entry";
  monitor.RemoveOnvifMonitor(a.OnvifSerAddr);
  monitor.StatePass();
  EXPECT_EQ(Registered(), 0u);
  // This entry lives on the stack, so the call must neither find nor delete it.
  OnvifDevEntry stray{};
  EXPECT_EQ(RemoveOnvifDev(&stray), 0) << "an entry not in the list is ignored";
}

TEST_F(OnvifMonitorTest, TheInformationPassReadsSubscribesAndLiftsTheErrorState) {
  DevInfo& a = AddOnvifRecord("A", "http://127.0.0.11/onvif/device_service");
  DevInfo& twin = AddOnvifRecord("A2", "http://127.0.0.11/onvif/device_service");
  DevInfo& none = AddOnvifRecord("NoAddress", "");
  // With no service address and no IP address there is nothing to look the camera up by, so this
  // record must cause no library call.
  none.IPAddr[0] = '\0';
  // Clears the flag on the stored record through the returned reference; the pass must skip it
  // although it has an address.
  AddOnvifRecord("Plain", "http://127.0.0.13/").OnvifDev = 0;
  // Puts the first record in the error state that the successful reads below have to lift.
  a.Online = -1;
  vistel.devInfo.nProfileCount = 2;
  vistel.devInfo.nSupportEvents = 1;
  kavo::CopyField(vistel.devInfo.szEventServiceUrl, "http://127.0.0.11/onvif/events");
  monitor.InfoPass();
  EXPECT_EQ(vistel.lockedCalls, 0) << "no library call while the list is locked";
  const auto names = vistel.CallNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "GetDevInfo"), 2) << "each record with an address once";
  // The record keeps the information as a raw buffer, read here through the block type. The twin
  // has the same address and the same login as the first record.
  auto* block = reinterpret_cast<const OnvifDevInfoBlock*>(twin.OnvifDevInfo);
  EXPECT_EQ(block->nProfileCount, 2) << "copied to every record of the address";
  EXPECT_NE(a.OnvifAlarmHandle, 0);
  EXPECT_NE(twin.OnvifAlarmHandle, 0);
  auto states = States();
  ASSERT_EQ(states.size(), 2u) << "both records' reads lift the first's error state";
  EXPECT_EQ(states[0].state, 1);
  // wParam 1 marks a result that may lift an error state; the state pass posts 0 there.
  EXPECT_EQ(states[0].wParam, 1u);

  vistel.ClearCalls();
  monitor.InfoPass();
  EXPECT_TRUE(vistel.Calls().empty()) << "a record with profiles is not asked again";
}

// Two records share an address but not a password. The read with "pw" yields 2 profiles and a
// subscription; the one with "old-pw" gets -99 and must stay at 0 profiles with no handle.
TEST_F(OnvifMonitorTest, EachLoginOfOneAddressKeepsWhatItsOwnLoginRead) {
  DevInfo& good = AddOnvifRecord("Hall", "http://127.0.0.11/onvif/device_service");
  DevInfo& wrong = AddOnvifRecord("Hall old login", "http://127.0.0.11/onvif/device_service");
  kavo::CopyField(wrong.LoginPsw, "old-pw");
  vistel.refusedPassword = "old-pw";
  vistel.devInfo.nProfileCount = 2;
  vistel.devInfo.nSupportEvents = 1;
  kavo::CopyField(vistel.devInfo.szEventServiceUrl, "http://127.0.0.11/onvif/events");
  monitor.InfoPass();
  EXPECT_EQ(reinterpret_cast<const OnvifDevInfoBlock*>(good.OnvifDevInfo)->nProfileCount, 2);
  EXPECT_EQ(reinterpret_cast<const OnvifDevInfoBlock*>(wrong.OnvifDevInfo)->nProfileCount, 0)
      << "never the profiles another login read";
  EXPECT_NE(good.OnvifAlarmHandle, 0);
  EXPECT_EQ(wrong.OnvifAlarmHandle, 0) << "no subscription with a refused login";
  for (const FakeVistel::Call& c : vistel.Calls())
    if (c.name == "SetCallBackAlarmInfo") EXPECT_EQ(c.password, "pw");
  const auto states = States();
  // Only the refused read posts a state; the successful one adds no message here.
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].state, -1);
  EXPECT_EQ(states[0].text, "admin:old-pw") << "the error state names the login it concerns";
}

TEST_F(OnvifMonitorTest, FailedReadsAreTriedThreeTimes) {
  AddOnvifRecord("A", "http://127.0.0.11/onvif/device_service");
  vistel.results["GetDevInfo"] = -99;
  // Five passes post three messages: the fourth and fifth no longer report, because the tries are
  // used up.
  for (int i = 0; i < 5; ++i) monitor.InfoPass();
  auto states = States();
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[0].state, -1);
  EXPECT_EQ(states[0].wParam, 1u);
  vistel.ClearCalls();
  // The tries are counted in the record. Without this reset the next pass would not ask at all,
  // and the empty result below would prove nothing about -2.
  g_lstDevInfo.front().OnvifInfoTries = 0;
  vistel.results["GetDevInfo"] = -2;
  sink.Clear();
  monitor.InfoPass();
  EXPECT_TRUE(States().empty()) << "other failures post nothing";
}

TEST_F(OnvifMonitorTest, ACameraWithoutServiceAddressIsLookedUpFirst) {
  DevInfo& cam = AddOnvifRecord("A", "");
  vistel.addrByIp["127.0.0.11"] = "http://127.0.0.11:8080/onvif/device_service";
  monitor.InfoPass();
  EXPECT_STREQ(cam.OnvifSerAddr, "http://127.0.0.11:8080/onvif/device_service");
  EXPECT_EQ(Registered(), 1u) << "then polled like any other";
  const auto calls = vistel.Calls();
  ASSERT_GE(calls.size(), 2u);
  // The lookup itself is the first call, so the read comes second and must already use the address
  // just stored.
  EXPECT_EQ(calls[1].name, "GetDevInfo");
  EXPECT_EQ(calls[1].url, cam.OnvifSerAddr);
}

TEST_F(OnvifMonitorTest, ARecordRemovedDuringTheSubscriptionGetsItUnset) {
  AddOnvifRecord("A", "http://127.0.0.11/onvif/device_service");
  vistel.devInfo.nProfileCount = 1;
  vistel.devInfo.nSupportEvents = 1;
  kavo::CopyField(vistel.devInfo.szEventServiceUrl, "http://127.0.0.11/onvif/events");
  // Empties the list while the subscription is being made, so the new handle has no record to go
  // into and the monitor must give it back. The hook can take the lock because the monitor calls
  // the library without holding it.
  vistel.onSubscribe = [] {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    g_lstDevInfo.clear();
  };
  monitor.InfoPass();
  auto names = vistel.CallNames();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "UnSetCallBackAlarmInfo");
}

TEST_F(OnvifMonitorTest, TheAlarmCallbackPostsOneOwnedAlarm) {
  OVF_ALARM_INFO info{};
  std::strcpy(info.szAddr, "127.0.0.11");
  // The order is year, month, day of week, day, hour, minute, second, milliseconds.
  const uint16_t t[8] = {2024, 5, 5, 17, 9, 8, 7, 0};
  std::memcpy(info.wTime, t, sizeof t);
  std::strcpy(info.szText, "VideoSource/MotionAlarm");
  info.nAlarmType = 0;
  // The callback returns 0 even when it posts nothing.
  EXPECT_EQ(OnvifAlarmCallBack(&info, nullptr), 0);
  PumpMessages();
  EXPECT_TRUE(sink.Received(WM_DEV_ALARM).empty()) << "type 0 posts nothing";
  info.nAlarmType = 14;
  OnvifAlarmCallBack(&info, nullptr);
  PumpMessages();
  auto alarms = sink.Received(WM_DEV_ALARM);
  ASSERT_EQ(alarms.size(), 1u);
  const DevAlarmMessage& m = alarms[0].alarm;
  EXPECT_EQ(m.src.nKind, _DEV_ALARM_SRC::byOnvifAddress);
  EXPECT_STREQ(m.src.szIPAddr, "127.0.0.11");
  // Reading the structure as plain integers pins its byte layout, not just its field names.
  const int32_t* ints = reinterpret_cast<const int32_t*>(&m.info);
  // Day and day of week change places: wTime[3], 17, lands in int 4 (byte 16) and wTime[2], 5, in
  // int 5. The milliseconds are not carried over, and 14 is the alarm type.
  const int32_t expected[] = {0, 0, 2024, 5, 17, 5, 9, 8, 7, 14, 1, 1};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(ints[i], expected[i]) << "int at byte " << i * 4;
  EXPECT_STREQ(m.info.szText, "VideoSource/MotionAlarm");
}

TEST_F(OnvifMonitorTest, TheInformationLoopEndsWhenAsked) {
  std::atomic<bool> stop{false};
  std::atomic<int> passes{0};
  // Each pause of the loop is counted, so the test can wait for three of them before it asks for
  // the end.
  monitor.sleep = [&](int) { ++passes; };
  std::thread t([&] { monitor.InfoLoop([&] { return stop.load(); }); });
  while (passes < 3) std::this_thread::yield();
  stop = true;
  // Joined before sleep is replaced, so the loop no longer uses the hook, and replaced before
  // passes goes away, since the hook refers to that local.
  t.join();
  monitor.sleep = [](int) {};
}

// The whole chain on a simulated camera: registration, information,
// subscription, a motion alarm as WM_DEV_ALARM, and reachability.
TEST_F(OnvifMonitorTest, SimulatedCameraAlarmReachesTheMainWindow) {
  // Takes the fake out again, so the calls below really go to the simulated camera over HTTP.
  SetVistel(nullptr);
  vistel::Options o;
  o.http.connectMs = 2000;
  o.http.totalMs = 5000;
  o.pullTimeoutSeconds = 1;
  o.retryMs = 200;
  vistel::SetOptions(o);
  COnvifSim::Options so;
  so.host = "127.0.0.1";
  so.users = {{"admin", "pw"}};
  auto sim = std::make_unique<COnvifSim>(so);
  ASSERT_TRUE(sim->Start());
  const std::string url = "http://127.0.0.1:" + std::to_string(sim->port()) + "/onvif/device_service";
  DevInfo& cam = AddOnvifRecord("Sim", url.c_str());
  kavo::CopyField(cam.IPAddr, "127.0.0.1");
  AddOnvifDev(&cam);

  monitor.StatePass();
  auto states = States();
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].state, 1);

  monitor.InfoPass();
  ASSERT_NE(cam.OnvifAlarmHandle, 0);
  EXPECT_GT(reinterpret_cast<const OnvifDevInfoBlock*>(cam.OnvifDevInfo)->nProfileCount, 0);
  // An alarm raised before the pull point exists is only its starting state.
  for (int i = 0; i < 6000 && sim->PendingPulls() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GT(sim->PendingPulls(), 0) << "the monitor pulls events within a minute";
  sim->RaiseEvent("motion", true);
  std::vector<MessageSink::Msg> alarms;
  // Pumps in short turns and stops at the first alarm; the bound keeps a lost alarm from hanging
  // the test.
  for (int i = 0; i < 1000 && alarms.empty(); ++i) {
    PumpMessages(10);
    alarms = sink.Received(WM_DEV_ALARM);
  }
  ASSERT_EQ(alarms.size(), 1u);
  EXPECT_EQ(alarms[0].alarm.src.nKind, _DEV_ALARM_SRC::byOnvifAddress);
  EXPECT_STREQ(alarms[0].alarm.src.szIPAddr, "127.0.0.1") << "the key matches the record's IPAddr";
  EXPECT_EQ(alarms[0].alarm.info.nAlarmType, 14);

  // Ended while the simulator still runs; the handle goes back to 0 in the record.
  monitor.EndAlarmSubscriptions();
  EXPECT_EQ(cam.OnvifAlarmHandle, 0);
  sim->Stop();
  sink.Clear();
  // Brings the next poll due. The last posted state was 1, so finding the camera gone is a change
  // and posts exactly one message.
  tick += 60000;
  monitor.StatePass();
  states = States();
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].state, 0) << "a stopped camera is reported unreachable";
  // These options are global, so the defaults are put back for later tests.
  vistel::SetOptions(vistel::Options());
}

}  // namespace
