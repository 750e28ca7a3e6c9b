// The OVF_ functions against the simulated camera over loopback: discovery,
// capabilities, device information, network change, PTZ and alarms.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "LoopbackTestUtil.h"
#include "core/DeviceBlocks.h"
#include "sdk/vistel/HttpClient.h"
#include "sdk/vistel/Vistel.h"
#include "sdk/vistel/VistelErrors.h"
#include "sdk/vistel/VistelOptions.h"
#include "sys/NetScope.h"
#include "sys/SysLog.h"
#include "tests/xmlgate/HostileXml.h"
#include "tools/onvifsim/OnvifSim.h"

namespace {

// This namespace-scope constant is initialised before main runs, so the network scope is already
// set when the first test starts. SetUp checks it and stops a fixture test if it failed.
const bool kLoopbackScope = onviftest::ForceLoopbackScope();

using onviftest::Eventually;

// Only a number comes back, not a socket, so the port is not reserved: the simulator has to bind
// it itself.
int FreeUdpPort(const char* host) { return onviftest::FreePort(SOCK_DGRAM, host); }
int FreeTcpPortClosed() { return onviftest::FreePort(SOCK_STREAM); }

// WaitFor blocks the test thread until alarms arrive, so Callback has to run on another thread.
// The mutex guards the vector between the two.
struct AlarmSink {
  std::mutex m;
  std::condition_variable cv;
  std::vector<OVF_ALARM_INFO> alarms;

  // It is static so that it fits a plain function pointer, and ctx brings the sink back. The
  // record is copied, so the stored alarm does not depend on info after the return.
  static int Callback(OVF_ALARM_INFO* info, void* ctx) {
    auto* self = static_cast<AlarmSink*>(ctx);
    std::lock_guard<std::mutex> lock(self->m);
    self->alarms.push_back(*info);
    self->cv.notify_all();
    return 0;
  }
  // n is the total since the sink was made, not the number of new alarms: WaitFor(2) after
  // WaitFor(1) waits for one more. The predicate also covers alarms that came before the call and
  // spurious wakeups. The result is false after 20 seconds.
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return alarms.size() >= n; });
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(m);
    return alarms.size();
  }
};

class SimTest : public ::testing::Test {
 protected:
  // A fatal assertion here keeps the test body from running, so nothing is sent when the scope is
  // not loopback. The options are built anew for each test, which also drops a discoveryPort that
  // an earlier test stored.
  void SetUp() override {
    ASSERT_TRUE(kLoopbackScope && kavo::NetScopeIsLoopback());
    vistel::Options o;
    o.http.connectMs = 2000;
    o.http.totalMs = 5000;
    o.probeRepeatMs = 100;
    o.probeWaitMs = 3000;
    o.pullTimeoutSeconds = 2;
    o.retryMs = 200;
    vistel::SetOptions(o);
  }

  // EXPECT is used because ASSERT needs a function that returns void. The caller owns the
  // simulator and can destroy it early, as the restart test does.
  std::unique_ptr<COnvifSim> StartSim(COnvifSim::Options opt) {
    auto sim = std::make_unique<COnvifSim>(opt);
    EXPECT_TRUE(sim->Start());
    return sim;
  }

  static COnvifSim::Options Basic(const char* host = "127.0.0.1") {
    COnvifSim::Options o;
    o.host = host;
    o.users = {{"admin", "s3cret"}, {"viewer", "v"}};
    o.advertisedHost = "127.0.0.254";  // a wrong host, as many devices report
    return o;
  }

  // The zeroed block returned here is what the PTZ and alarm tests work from: it carries the
  // service addresses, so those calls take no device URL. A wrong return code fails the test but
  // still hands the block back.
  OnvifDevInfoBlock DevInfo(COnvifSim& sim, int expect = 0) {
    OnvifDevInfoBlock b{};
    EXPECT_EQ(OVF_GetDevInfo(Url(sim).c_str(), "admin", "s3cret", &b), expect);
    return b;
  }

  // The port comes from the running simulator and the host from the caller, so a test can also
  // name an address the camera has left or has just moved to.
  static std::string Url(COnvifSim& sim, const char* host = "127.0.0.1") {
    return std::string("http://") + host + ":" + std::to_string(sim.port()) + "/onvif/device_service";
  }
};

TEST_F(SimTest, CapabilitiesReachabilityAndCredentials) {
  auto sim = StartSim(Basic());
  OnvifCapabilitiesBlock caps{};
  ASSERT_EQ(OVF_GetCapabilities(Url(*sim).c_str(), "admin", "s3cret", &caps), 0);
  std::string base = "http://127.0.0.1:" + std::to_string(sim->port()) + "/onvif/";
  EXPECT_STREQ(caps.szEventServiceUrl, (base + "event_service").c_str());  // host rewritten
  EXPECT_STREQ(caps.szPtzServiceUrl, (base + "ptz_service").c_str());
  EXPECT_STREQ(caps.szMediaServiceUrl, (base + "media_service").c_str());
  EXPECT_EQ(caps.nSupportEvents, 1);
  EXPECT_EQ(caps.nAuthMode, kOnvifAuthWsse);

  // A wrong password and an unknown user give the same code, -99, so a caller cannot tell them
  // apart.
  EXPECT_EQ(OVF_GetCapabilities(Url(*sim).c_str(), "admin", "wrong", &caps), -99);
  EXPECT_EQ(OVF_GetCapabilities(Url(*sim).c_str(), "nobody", "s3cret", &caps), -99);
  OnvifDevInfoBlock info{};
  EXPECT_EQ(OVF_GetDevInfo(Url(*sim).c_str(), "admin", "wrong", &info), -99);

  std::string closed = "http://127.0.0.1:" + std::to_string(FreeTcpPortClosed()) + "/onvif/device_service";
  // A connection that cannot be made is -2. The three calls below give -1 for unusable arguments:
  // a null URL, a text that is not a URL and a null result block.
  EXPECT_EQ(OVF_GetCapabilities(closed.c_str(), "admin", "s3cret", &caps), -2);
  EXPECT_EQ(OVF_GetCapabilities(nullptr, "admin", "s3cret", &caps), -1);
  EXPECT_EQ(OVF_GetCapabilities("not a url", "admin", "s3cret", &caps), -1);
  EXPECT_EQ(OVF_GetCapabilities(Url(*sim).c_str(), "admin", "s3cret", nullptr), -1);
}

TEST_F(SimTest, LogLinesNeverCarryCredentials) {
  std::mutex m;
  std::vector<std::string> lines;
  // The sink holds references to m and lines, so it has to be removed before they go out of scope.
  // The lock allows for lines logged from other threads.
  kavo::SetLogSink([&](int, const std::string& line) {
    std::lock_guard<std::mutex> lock(m);
    lines.push_back(line);
  });
  COnvifSim::Options o = Basic();
  o.auth = COnvifSim::kAuthDigest;
  auto sim = StartSim(o);
  OnvifCapabilitiesBlock caps{};
  // Three outcomes are logged: a refused password, a successful login and a failed connection.
  // Their return codes are ignored because the log text alone matters here.
  OVF_GetCapabilities(Url(*sim).c_str(), "admin", "Pw-9f3k", &caps);
  OVF_GetCapabilities(Url(*sim).c_str(), "admin", "s3cret", &caps);
  std::string closed = "http://127.0.0.1:" + std::to_string(FreeTcpPortClosed()) + "/onvif/device_service";
  OVF_GetCapabilities(closed.c_str(), "admin", "s3cret", &caps);
  kavo::SetLogSink(nullptr);
  // Without this check an empty log would pass the loop below without testing anything.
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("Pw-9f3k"), std::string::npos) << line;
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  }
}

TEST_F(SimTest, DigestOnlyServicesOnlyAndSkewedClock) {
  COnvifSim::Options o = Basic();
  o.auth = COnvifSim::kAuthDigest;
  auto digest = StartSim(o);
  OnvifCapabilitiesBlock caps{};
  ASSERT_EQ(OVF_GetCapabilities(Url(*digest).c_str(), "admin", "s3cret", &caps), 0);
  EXPECT_EQ(caps.nAuthMode, kOnvifAuthHttpDigest);
  EXPECT_EQ(OVF_GetCapabilities(Url(*digest).c_str(), "admin", "nope", &caps), -99);

  COnvifSim::Options g = Basic();
  // The camera now offers its addresses through GetServices only, and the client must still fill
  // the same block.
  g.getServicesOnly = true;
  auto services = StartSim(g);
  ASSERT_EQ(OVF_GetCapabilities(Url(*services).c_str(), "admin", "s3cret", &caps), 0);
  // caps is reused from the digest camera. That one is still running on its own port, so a match
  // on this port cannot be a leftover.
  EXPECT_STREQ(caps.szPtzServiceUrl,
               ("http://127.0.0.1:" + std::to_string(services->port()) + "/onvif/ptz_service").c_str());
  EXPECT_EQ(caps.nSupportEvents, 1);

  COnvifSim::Options s = Basic();
  s.clockSkew = 7200;  // two hours ahead, far outside the window
  s.skewWindow = 30;
  auto skewed = StartSim(s);
  // With a window of 30 seconds and a clock 7200 seconds ahead, a request stamped with local time
  // would be refused. Success means the client took the camera's clock into account.
  ASSERT_EQ(OVF_GetCapabilities(Url(*skewed).c_str(), "admin", "s3cret", &caps), 0);
  // The tolerance of 5 seconds leaves room for whole-second rounding and for the time the exchange
  // takes.
  EXPECT_NEAR(caps.nClockOffset, 7200, 5);
}

TEST_F(SimTest, DeviceInformationFillsTheFixedOffsets) {
  COnvifSim::Options o = Basic();
  o.profiles = 6;  // more than the block holds
  o.rtspBase = "rtsp://127.0.0.1:8554";
  auto sim = StartSim(o);
  OnvifDevInfoBlock b = DevInfo(*sim);
  // The fields are read by byte offset, not by name, so a change in the order, size or padding of
  // the block's members fails here even if the code still compiles.
  const char* raw = reinterpret_cast<const char*>(&b);
  int count;
  std::memcpy(&count, raw + 1556, 4);
  // The camera has six profiles and the block holds four: the count reports what was stored, not
  // what the camera has.
  EXPECT_EQ(count, 4);
  EXPECT_STREQ(raw + 0, "Profile_1");  // the PTZ profile's token leads the block
  EXPECT_STREQ(raw + 1624, "rtsp://127.0.0.1:8554/stream1");
  // Profile entries start at 1624 and are 332 bytes apart, so the second begins at 1956. The
  // stream address opens an entry.
  EXPECT_STREQ(raw + 1624 + 332, "rtsp://127.0.0.1:8554/stream2");
  int w0, h0, w1, h1;
  // Width lies 260 bytes into an entry and height 264, so the first width is at 1624 + 260 = 1884.
  // Copying with memcpy avoids reading an int through a char pointer.
  std::memcpy(&w0, raw + 1624 + 260, 4);
  std::memcpy(&h0, raw + 1624 + 264, 4);
  std::memcpy(&w1, raw + 1956 + 260, 4);
  std::memcpy(&h1, raw + 1956 + 264, 4);
  EXPECT_EQ(w0, 1920);
  EXPECT_EQ(h0, 1080);
  EXPECT_EQ(w1, 640);
  EXPECT_EQ(h1, 360);
  std::string events = "http://127.0.0.1:" + std::to_string(sim->port()) + "/onvif/event_service";
  EXPECT_STREQ(raw + 520, events.c_str());
  int support;
  // The events flag follows the address at 520: 520 + 260 = 780.
  std::memcpy(&support, raw + 780, 4);
  EXPECT_EQ(support, 1);
  EXPECT_STREQ(b.szManufacturer, "Kavo");
  EXPECT_STREQ(b.szModel, "onvifsim");
  EXPECT_STREQ(b.szSerialNumber, ("SIM-" + std::to_string(sim->port())).c_str());
  // Index 3 is the last slot, so profiles 5 and 6 are dropped and the first four keep their order.
  EXPECT_STREQ(b.profiles[3].szToken, "Profile_4");
}

TEST_F(SimTest, NetworkChange) {
  auto sim = StartSim(Basic());
  OVF_NET_SETTINGS s{};
  std::strcpy(s.szIPAddr, "127.0.0.9");
  std::strcpy(s.szNetMask, "255.255.255.0");
  std::strcpy(s.szGateway, "127.0.0.1");
  std::strcpy(s.szDNS, "127.0.0.53");
  // The buffer starts with old text so that the check below proves a successful call empties it.
  char error[512] = "stale";
  ASSERT_EQ(OVF_SetNetworkInterface(Url(*sim).c_str(), "admin", "s3cret", &s, error, sizeof error), 0);
  EXPECT_STREQ(error, "");
  onvifsim::SimNetwork net = sim->Network();
  EXPECT_EQ(net.address, "127.0.0.9");
  EXPECT_EQ(net.prefixLength, 24);
  EXPECT_EQ(net.gateway, "127.0.0.1");
  EXPECT_EQ(net.dns, "127.0.0.53");

  // The camera really moved: it answers at the new address only, same port.
  OnvifDevInfoBlock b{};
  EXPECT_LT(OVF_GetDevInfo(Url(*sim).c_str(), "admin", "s3cret", &b), 0) << "the old address is gone";
  EXPECT_EQ(OVF_GetDevInfo(Url(*sim, "127.0.0.9").c_str(), "admin", "s3cret", &b), 0);
  const std::string moved = Url(*sim, "127.0.0.9");

  std::strcpy(s.szIPAddr, "127.0.0.10");
  // The one bits of this mask are not contiguous, so no prefix length can express it.
  std::strcpy(s.szNetMask, "255.0.255.0");
  EXPECT_NE(OVF_SetNetworkInterface(moved.c_str(), "admin", "s3cret", &s, error, sizeof error), 0);
  EXPECT_STRNE(error, "");
  EXPECT_EQ(sim->Network().address, "127.0.0.9");

  // The mask is valid again, which leaves the wrong password as the only reason for refusal.
  std::strcpy(s.szNetMask, "255.255.0.0");
  EXPECT_EQ(OVF_SetNetworkInterface(moved.c_str(), "admin", "bad", &s, error, sizeof error), -99);
  EXPECT_STRNE(error, "");
  EXPECT_EQ(sim->Network().address, "127.0.0.9");

  // A simulated camera never leaves loopback.
  std::strcpy(s.szIPAddr, "192.0.2.10");
  std::strcpy(s.szNetMask, "255.255.255.0");
  EXPECT_NE(OVF_SetNetworkInterface(moved.c_str(), "admin", "s3cret", &s, error, sizeof error), 0);
  EXPECT_EQ(sim->Network().address, "127.0.0.9");
}

TEST_F(SimTest, PtzMoveZoomAndPresets) {
  auto sim = StartSim(Basic());
  OnvifDevInfoBlock b = DevInfo(*sim);
  // Speeds are passed as magnitudes and the direction code decides the signs: code 6 keeps both
  // positive, while code 5 below turns 0.2 and 1.0 into -0.2 and -1.0.
  ASSERT_EQ(OVF_PTZ_ContinuousMove(&b, 6, 0.5f, 0.5f, "admin", "s3cret"), 0);
  COnvifSim::Move m = sim->LastMove();
  EXPECT_TRUE(m.panTilt);
  EXPECT_FLOAT_EQ(m.x, 0.5f);
  EXPECT_FLOAT_EQ(m.y, 0.5f);
  ASSERT_EQ(OVF_PTZ_ContinuousMove(&b, 5, 0.2f, 1.0f, "admin", "s3cret"), 0);
  EXPECT_FLOAT_EQ(sim->LastMove().x, -0.2f);
  EXPECT_FLOAT_EQ(sim->LastMove().y, -1.0f);
  EXPECT_EQ(OVF_PTZ_StopMove(&b, "admin", "s3cret"), 0);
  EXPECT_FALSE(sim->LastMove().panTilt);
  // Zoom codes work the same way: 9 turns 0.3 into -0.3. The move must carry zoom alone, without a
  // pan or tilt part.
  ASSERT_EQ(OVF_PTZ_Zoom(&b, 9, 0.3f, "admin", "s3cret"), 0);
  EXPECT_TRUE(sim->LastMove().hasZoom);
  EXPECT_FALSE(sim->LastMove().panTilt);
  EXPECT_FLOAT_EQ(sim->LastMove().zoom, -0.3f);
  EXPECT_EQ(OVF_PTZ_StopZoom(&b, "admin", "s3cret"), 0);
  // Code 8 is no pan or tilt direction and is refused as an argument. Code 0 on the next line is
  // one, so that call gets as far as the password check.
  EXPECT_EQ(OVF_PTZ_ContinuousMove(&b, 8, 0.5f, 0.5f, "admin", "s3cret"), -1);
  EXPECT_EQ(OVF_PTZ_ContinuousMove(&b, 0, 0.5f, 0.5f, "admin", "wrong"), -99);

  ASSERT_EQ(OVF_PTZ_AddPreset(&b, "admin", "s3cret", "1"), 0);
  ASSERT_EQ(OVF_PTZ_AddPreset(&b, "admin", "s3cret", "2"), 0);
  char names[256][64];
  // count goes in as the capacity of names and comes back as the number of names written. With
  // capacity 1 and two presets, the later call still succeeds and returns 1.
  int count = 256;
  ASSERT_EQ(OVF_PTZ_GetPresets(&b, "admin", "s3cret", names, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(names[0], "1");
  EXPECT_STREQ(names[1], "2");
  count = 1;
  ASSERT_EQ(OVF_PTZ_GetPresets(&b, "admin", "s3cret", names, &count), 0);
  EXPECT_EQ(count, 1);

  // The caller gives a preset's name, while the camera is sent its token. Name "2" was added
  // second, hence index 1.
  ASSERT_EQ(OVF_PTZ_GotoPreset(&b, "admin", "s3cret", "2"), 0);
  EXPECT_EQ(sim->LastGotoToken(), sim->Presets()[1].token);
  EXPECT_NE(OVF_PTZ_GotoPreset(&b, "admin", "s3cret", "9"), 0);
  ASSERT_EQ(OVF_PTZ_RemovePreset(&b, "admin", "s3cret", "1"), 0);
  // Fatal, because the next line indexes the list.
  ASSERT_EQ(sim->Presets().size(), 1u);
  EXPECT_EQ(sim->Presets()[0].name, "2");

  // A zeroed block has no PTZ address, so the call is refused like a null block.
  OnvifDevInfoBlock empty{};
  EXPECT_EQ(OVF_PTZ_StopMove(&empty, "admin", "s3cret"), -1);
  EXPECT_EQ(OVF_PTZ_StopMove(nullptr, "admin", "s3cret"), -1);
  EXPECT_EQ(OVF_PTZ_GetPresets(&b, "admin", "s3cret", nullptr, &count), -1);
}

TEST_F(SimTest, AlarmSubscriptionDeliversRisingEdgesUntilUnset) {
  auto sim = StartSim(Basic("127.0.0.7"));
  OnvifDevInfoBlock b{};
  ASSERT_EQ(OVF_GetDevInfo(Url(*sim, "127.0.0.7").c_str(), "admin", "s3cret", &b), 0);
  AlarmSink sink;
  int handle = OVF_SetCallBackAlarmInfo(b.szEventServiceUrl, "admin", "s3cret", &AlarmSink::Callback, &sink);
  ASSERT_GT(handle, 0);
  // An event raised before the subscription exists would be lost, so the test waits until a pull
  // is open on the camera.
  ASSERT_TRUE(Eventually([&] { return sim->PendingPulls() > 0; }));

  sim->RaiseEvent("motion", true);
  ASSERT_TRUE(sink.WaitFor(1));
  sim->RaiseEvent("motion", false);  // a falling edge reports nothing
  sim->RaiseEvent("input", true);
  ASSERT_TRUE(sink.WaitFor(2));
  {
    // The callback may still write to the vector, so it is read under the lock. The enclosing
    // block releases the lock before the waits further down.
    std::lock_guard<std::mutex> lock(sink.m);
    // Exactly two: had the falling edge been reported, it would have come before the input alarm
    // and made three.
    ASSERT_EQ(sink.alarms.size(), 2u);
    EXPECT_EQ(sink.alarms[0].nAlarmType, 14);
    EXPECT_STREQ(sink.alarms[0].szAddr, "127.0.0.7");
    EXPECT_STREQ(sink.alarms[0].szText, "VideoSource/MotionAlarm");
    time_t now = time(nullptr);
    tm lt{};
    localtime_r(&now, &lt);
    // wTime[0] holds the full year in local time, while tm_year counts from 1900. The month in
    // wTime[1] runs from 1 to 12, not from 0.
    EXPECT_EQ(sink.alarms[0].wTime[0], lt.tm_year + 1900);
    EXPECT_GE(sink.alarms[0].wTime[1], 1);
    EXPECT_LE(sink.alarms[0].wTime[1], 12);
    EXPECT_EQ(sink.alarms[1].nAlarmType, 16);
  }

  // Unset while a PullMessages waits on the camera: it returns at once and
  // no callback runs afterwards.
  ASSERT_TRUE(Eventually([&] { return sim->PendingPulls() > 0; }));
  EXPECT_EQ(OVF_UnSetCallBackAlarmInfo(handle), 0);
  // Counted after the unset returned, so any later callback would make the final comparison fail.
  size_t seen = sink.Count();
  sim->RaiseEvent("motion", true);
  sim->RaiseEvent("tamper", true);
  EXPECT_TRUE(Eventually([&] { return sim->LiveSubscriptions() == 0; }));  // unsubscribed
  EXPECT_EQ(sink.Count(), seen);
  EXPECT_NE(OVF_UnSetCallBackAlarmInfo(handle), 0);  // handles are not reused

  // The failure value here is 0, not a negative code, because valid handles are greater than 0.
  EXPECT_EQ(OVF_SetCallBackAlarmInfo(nullptr, "admin", "s3cret", &AlarmSink::Callback, &sink), 0);
  EXPECT_EQ(OVF_SetCallBackAlarmInfo(b.szEventServiceUrl, "admin", "s3cret", nullptr, &sink), 0);
}

TEST_F(SimTest, SubscriptionIsMadeAgainAfterTheCameraLosesIt) {
  COnvifSim::Options o = Basic();
  auto sim = StartSim(o);
  OnvifDevInfoBlock b = DevInfo(*sim);
  // Read now because the simulator is destroyed below. The restarted one must take the same port,
  // or the event address held by the subscription would lead nowhere.
  int port = sim->port();
  AlarmSink sink;
  int handle = OVF_SetCallBackAlarmInfo(b.szEventServiceUrl, "admin", "s3cret", &AlarmSink::Callback, &sink);
  ASSERT_GT(handle, 0);
  ASSERT_TRUE(Eventually([&] { return sim->PendingPulls() > 0; }));
  sim.reset();  // the camera restarts on the same port and has forgotten the subscription
  o.port = port;
  sim = StartSim(o);
  // The new simulator starts without subscriptions, so an open pull proves that the client
  // subscribed again by itself. The test never renews the handle or the callback.
  ASSERT_TRUE(Eventually([&] { return sim->PendingPulls() > 0; }));
  sim->RaiseEvent("loss", true);
  ASSERT_TRUE(sink.WaitFor(1));
  EXPECT_EQ(sink.alarms[0].nAlarmType, 12);
  EXPECT_EQ(OVF_UnSetCallBackAlarmInfo(handle), 0);
}

TEST_F(SimTest, SubscriptionLearnsTheClockOfASkewedCamera) {
  COnvifSim::Options o = Basic();
  o.clockSkew = -5000;
  o.skewWindow = 30;
  auto sim = StartSim(o);
  // The address is built by hand instead of through DevInfo, so no earlier device call can have
  // learned the clock offset: the subscription has to find the 5000 seconds itself.
  std::string events = "http://127.0.0.1:" + std::to_string(sim->port()) + "/onvif/event_service";
  AlarmSink sink;
  int handle = OVF_SetCallBackAlarmInfo(events.c_str(), "admin", "s3cret", &AlarmSink::Callback, &sink);
  ASSERT_GT(handle, 0);
  ASSERT_TRUE(Eventually([&] { return sim->PendingPulls() > 0; }));
  sim->RaiseEvent("tamper", true);
  ASSERT_TRUE(sink.WaitFor(1));
  EXPECT_EQ(sink.alarms[0].nAlarmType, 13);
  EXPECT_EQ(OVF_UnSetCallBackAlarmInfo(handle), 0);
}

TEST_F(SimTest, PresetNamesCrossTheCharsetBoundary) {
  auto sim = StartSim(Basic());
  OnvifDevInfoBlock b = DevInfo(*sim);
  // The final "1" is a separate literal because a hex escape takes every hex digit that follows:
  // \xE3 and 1 together would be read as one escape.
  const char gbkName[] =
      "\xD4\xA4\xD6\xC3\xB5\xE3"
      "1";  // "预置点1" in GBK
  ASSERT_EQ(OVF_PTZ_AddPreset(&b, "admin", "s3cret", gbkName), 0);
  ASSERT_EQ(sim->Presets().size(), 1u);
  // Three characters of two GBK bytes become three of three UTF-8 bytes, so the name grows from 7
  // to 10 bytes with the digit.
  EXPECT_EQ(sim->Presets()[0].name,
            "\xE9\xA2\x84\xE7\xBD\xAE\xE7\x82\xB9"
            "1");  // UTF-8 on the wire
  char names[4][64];
  int count = 4;
  ASSERT_EQ(OVF_PTZ_GetPresets(&b, "admin", "s3cret", names, &count), 0);
  ASSERT_EQ(count, 1);
  // The caller gets back the GBK bytes it passed in, and GotoPreset below must find the preset by
  // them too.
  EXPECT_STREQ(names[0], gbkName);
  EXPECT_EQ(OVF_PTZ_GotoPreset(&b, "admin", "s3cret", gbkName), 0);
  EXPECT_EQ(sim->LastGotoToken(), sim->Presets()[0].token);
}

TEST_F(SimTest, DiscoveryFindsTheCameraOnceAndPrefersIpv4) {
  COnvifSim::Options o = Basic();
  o.advertisedHost = "127.0.0.1";
  o.wsdPort = FreeUdpPort("127.0.0.1");
  // The camera also offers a link-local IPv6 address. The URL found must still be the IPv4 one.
  o.extraXAddrs = "http://[fe80::1]/onvif/device_service";
  auto sim = StartSim(o);
  // Starting from the current options keeps the short waits from SetUp and changes the port alone.
  vistel::Options opt = vistel::GetOptions();
  opt.discoveryPort = o.wsdPort;
  vistel::SetOptions(opt);

  OVF_StartSearch();
  // Waiting for three answered probes gives the repeated answers a chance to be counted twice
  // before the count is checked.
  ASSERT_TRUE(Eventually([&] { return OVF_GetSearchCount() >= 1 && sim->ProbesAnswered() >= 3; }));
  EXPECT_EQ(OVF_GetSearchCount(), 1);  // the same endpoint answering every probe counts once
  char url[256] = {};
  ASSERT_EQ(OVF_GetSearchInfo(url, 0), 0);
  EXPECT_EQ(std::string(url), sim->DeviceUrl());
  EXPECT_NE(OVF_GetSearchInfo(url, 1), 0);
  EXPECT_NE(OVF_GetSearchInfo(nullptr, 0), 0);
  OVF_StopSearch();
  OVF_StartSearch();  // a new search starts from nothing
  ASSERT_TRUE(Eventually([&] { return OVF_GetSearchCount() == 1; }));
  OVF_StopSearch();
}

TEST_F(SimTest, AddressByIpUsesAUnicastProbe) {
  COnvifSim::Options o = Basic("127.0.0.6");
  o.advertisedHost = "127.0.0.254";
  o.wsdPort = FreeUdpPort("127.0.0.6");
  auto sim = StartSim(o);
  vistel::Options opt = vistel::GetOptions();
  opt.discoveryPort = o.wsdPort;
  vistel::SetOptions(opt);
  char url[256] = {};
  ASSERT_EQ(OVF_GetAddrByIP("127.0.0.6", url), 0);
  EXPECT_EQ(std::string(url), Url(*sim, "127.0.0.6"));  // host is the address asked for
  EXPECT_EQ(OVF_GetAddrByIP("10.1.2.3", url), -1);      // outside the loopback scope: nothing is sent
  EXPECT_EQ(OVF_GetAddrByIP("not an ip", url), -1);
  EXPECT_EQ(OVF_GetAddrByIP(nullptr, url), -1);
}

TEST_F(SimTest, AddressWithAPortIsTheServiceThere) {
  // A camera whose service is not on port 80 and that answers no probe: the
  // operator types its port.
  COnvifSim::Options o = Basic("127.0.0.7");
  auto sim = StartSim(o);
  const std::string typed = "127.0.0.7:" + std::to_string(sim->port());
  char url[256] = {};
  ASSERT_EQ(OVF_GetAddrByIP(typed.c_str(), url), 0);
  EXPECT_EQ(std::string(url), "http://" + typed + "/onvif/device_service");
  EXPECT_EQ(OVF_GetAddrByIP("127.0.0.7", url), vistel::kOvfConnect) << "nothing answers at port 80 or to a probe";
  // In order: an address outside loopback, port 0, a port above 65535, an empty port and one with
  // a letter in it.
  for (const char* refused : {"10.1.2.3:80", "127.0.0.7:0", "127.0.0.7:65536", "127.0.0.7:", "127.0.0.7:8a"})
    EXPECT_EQ(OVF_GetAddrByIP(refused, url), -1) << refused;
}

}  // namespace

namespace {

// True inside the namespace netns-run.sh makes: loopback is the only
// interface, so the real multicast group can be used without leaving it.
bool InPrivateLoopbackNamespace() {
  const char* flag = std::getenv("ONVIF_NETNS_TEST");
  if (!flag || std::strcmp(flag, "1") != 0) return false;
  // The list is allocated by the system and ends at an entry whose index is 0. It has to be
  // released with if_freenameindex.
  struct if_nameindex* list = if_nameindex();
  if (!list) return false;
  int count = 0;
  bool onlyLo = true;
  for (struct if_nameindex* i = list; i->if_index != 0; ++i, ++count)
    onlyLo = onlyLo && std::strcmp(i->if_name, "lo") == 0;
  if_freenameindex(list);
  // onlyLo stays true for an empty list, so the count is needed as well.
  return onlyLo && count == 1;
}

}  // namespace

// A plain TEST, since the fixture's SetUp insists on loopback scope, which this test has to leave
// for a while.
TEST(SimMulticast, SearchOnTheGroupFindsEveryCamera) {
  if (!InPrivateLoopbackNamespace()) GTEST_SKIP() << "runs inside netns-run.sh only";
  unsetenv("KAVO_NET_SCOPE");  // the LAN form: the probe goes to 239.255.255.250
  vistel::Options o;
  o.probeRepeatMs = 200;
  vistel::SetOptions(o);
  std::vector<std::unique_ptr<COnvifSim>> sims;
  std::vector<std::string> urls;
  for (const char* host : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
    COnvifSim::Options so;
    so.host = host;
    so.wsdPort = 3702;
    so.multicast = true;
    sims.push_back(std::make_unique<COnvifSim>(so));
    ASSERT_TRUE(sims.back()->Start()) << host;
    urls.push_back(sims.back()->DeviceUrl());
  }
  OVF_StartSearch();
  // EXPECT lets the test go on after a timeout, so that the search is stopped and the scope
  // variable is set back below.
  EXPECT_TRUE(Eventually([] { return OVF_GetSearchCount() >= 3; }));
  std::vector<std::string> found;
  char url[256];
  for (int i = 0; OVF_GetSearchInfo(url, i) == 0; ++i) found.push_back(url);
  OVF_StopSearch();
  setenv("KAVO_NET_SCOPE", "loopback", 1);
  // Replies come in no fixed order, so both lists are sorted. Comparing them whole also catches an
  // extra or repeated camera.
  std::sort(found.begin(), found.end());
  std::sort(urls.begin(), urls.end());
  EXPECT_EQ(found, urls);
}

// The texts that once crashed the client crashed the simulated camera too:
// as requests and as discovery probes they are refused, and it keeps serving.
TEST_F(SimTest, HostileRequestsAndProbesLeaveTheCameraServing) {
  using namespace kavo::test;
  COnvifSim::Options o = Basic();
  o.wsdPort = FreeUdpPort("127.0.0.1");
  auto sim = StartSim(o);
  vistel::HttpUrl url;
  ASSERT_TRUE(vistel::ParseHttpUrl(Url(*sim), url));
  for (const std::string& body : {NestedHiddenByComment(), NestedHiddenByCdata(), NestedTalkParams(), SlashRepeated(),
                                  BillionLaughs(), ExternalEntity()}) {
    vistel::HttpRequest post;
    post.headers = {{"Content-Type", "application/soap+xml"}};
    post.body = body;
    vistel::HttpMessage reply;
    // The exchange succeeds when a reply arrives at all, whatever its status. A camera that died
    // on the text would fail here and end the test.
    ASSERT_EQ(vistel::HttpExchange(url, post, vistel::HttpLimits{}, -1, reply), vistel::kOvfOk);
    EXPECT_EQ(reply.status, 400);
  }
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(o.wsdPort));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  for (const std::string& probe : {NestedHiddenByComment(60000), SlashRepeated(60000), BillionLaughs()})
    sendto(fd, probe.data(), probe.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  close(fd);
  // The probes get no answer to check, so an ordinary request afterwards shows that the camera
  // still works.
  OnvifDevInfoBlock b = DevInfo(*sim);
  EXPECT_STREQ(b.szModel, "onvifsim");
}
