// Cameras nobody here made, added the way a new operator adds their own: the
// real program on a desk, the camera's streams on GStreamer's RTSP server (a
// server the project did not write), added through the device page by clicks
// and typing. A plain RTSP camera (no device-control port) is watched by a
// double click in the device list, recorded by a strategy, and lost and
// found again when its server goes and comes back; an ONVIF camera whose
// service is not on port 80 is added by "address:port", and a wrong password
// is named, not stored; a camera the LAN search finds plays once added.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"
#include "tests/support/TestSupport.h"
#include "tools/devsim/DevSim.h"
#include "tools/devsim/DevSimConfig.h"
#include "tools/onvifsim/OnvifSim.h"
#include "tools/rtspserver/RtspTestServer.h"

namespace {

using namespace kavo::desk;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kCamera[] = "Plain Cam";
constexpr char kApp[] = "kavo";

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Waits until `done` holds, polling; false after the limit.
template <class Done>
bool WaitUntil(int seconds, Done done) {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  do {
    if (done()) return true;
    Sleep(250);
  } while (Clock::now() < end);
  return false;
}

class OwnCameraDeskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(desk.Ready(&why)) << why;
    ASSERT_TRUE(kavo::CRtspTestServer::Available(&why)) << why;
    ASSERT_TRUE(server.Start(&why)) << why;
    kavo.SetLanguage("English");
    kavo.WriteConfig("Recover.xml", RecoverFor({}));
  }

  std::vector<Control> Shown() const { return desk.Controls(kApp); }

  Control Need(const std::optional<Control>& c, const std::string& what) const {
    if (!c) ADD_FAILURE() << what << " is not on the screen";
    return c.value_or(Control{});
  }

  // The message the program shows in its message box, answered with OK.
  // A first start with no device searches the network for ten seconds
  // behind a count-down box; the operator waits for it to end.
  void LetTheFirstSearchEnd() const {
    auto searching = [&] {
      for (const Control& c : Shown())
        if (c.role == "label" && c.name.rfind("Searching for devices", 0) == 0) return true;
      return false;
    };
    if (WaitUntil(5, searching)) EXPECT_TRUE(WaitUntil(30, [&] { return !searching(); })) << "the search never ended";
  }

  // The login question of a dialog: its user and password fields, then OK
  // (or Cancel without typing). Returns the question's prompt.
  std::string AnswerLogin(const std::string& user, const std::string& password, bool ok = true) const {
    std::vector<Control> shown;
    std::optional<Control> box;
    const bool asked = WaitUntil(10, [&] {
      shown = Shown();
      box.reset();
      for (const Control& c : shown)
        if (c.role == "dialog") box = c;
      return box && std::any_of(shown.begin(), shown.end(),
                                [&](const Control& c) { return c.role == "password text" && Inside(c, *box); });
    });
    EXPECT_TRUE(asked) << "no login question";
    if (!asked) return "";
    std::string prompt;
    for (const Control& c : shown) {
      if (!Inside(c, *box)) continue;
      if (c.role == "label" && !c.name.empty() && prompt.empty()) prompt = c.name;
      if (ok && c.role == "text") desk.Fill(c, user);
      if (ok && c.role == "password text") desk.Fill(c, password);
    }
    for (const Control& c : shown)
      if (Inside(c, *box) && c.role == "push button" && c.name == (ok ? "OK" : "Cancel")) desk.Click(c);
    return prompt;
  }

  // The page's own message box is a dialog, the system message box an alert.
  // Empty when no message box came within the limit.
  // With a shot name the box is photographed before it is answered.
  std::string AnswerMessage(int seconds = 10, const std::string& shot = "") const {
    return desk.AnswerMessage(kApp, seconds, [&] {
      if (!shot.empty()) Shot(shot);
    });
  }

  // The device page's form, as the README's paragraph on a plain RTSP
  // camera says: Local Device, type IPC, access RTSP, PTZ port 0.
  std::string AddPlainCamera(int videoPort) const {
    desk.Click(Need(desk.WaitForControl(kApp, "Config Management", "push button"), "Config Management"));
    Need(desk.WaitForControl(kApp, "Local Device", "radio button"), "the device page");
    desk.Click(Need(desk.WaitForControl(kApp, "Local Device", "radio button"), "Local Device"));
    Sleep(300);
    std::vector<Control> form = Shown();
    EXPECT_EQ(Need(FieldBeside(form, "Device Type"), "Device Type").name, "IPC");
    EXPECT_EQ(Need(FieldBeside(form, "Access"), "Access").name, "RTSP");
    const std::pair<const char*, std::string> fields[] = {{"Device Name", kCamera},
                                                          {"Device IP", "127.0.0.1"},
                                                          {"Video Port", std::to_string(videoPort)},
                                                          {"PTZ Port", "0"},
                                                          {"Login Name", kavo::CRtspTestServer::User()},
                                                          {"Password", kavo::CRtspTestServer::Password()}};
    for (const auto& [label, value] : fields) desk.Fill(Need(FieldBeside(form, label), label), value);
    Shot("own-camera-form");
    const Control login = Need(FieldBeside(form, "Login Name"), "Login Name");
    desk.Click(Need(NamedBelow(form, "Add", login.y, "push button"), "the form's Add"));
    return AnswerMessage();
  }

  // The device page's ONVIF source: name, address, login; the page's answer.
  std::string AddOnvifCamera(const std::string& name, const std::string& address, const std::string& password) const {
    desk.Click(Need(desk.WaitForControl(kApp, "Config Management", "push button"), "Config Management"));
    desk.Click(Need(desk.WaitForControl(kApp, "ONVIF Device", "radio button"), "ONVIF Device"));
    Sleep(300);
    std::vector<Control> form = Shown();
    const std::pair<const char*, std::string> fields[] = {{"Device Name", name},
                                                          {"Domain Name",
                                                           address},  // the address field of the ONVIF source
                                                          {"Login Name", kavo::CRtspTestServer::User()},
                                                          {"Password", password}};
    for (const auto& [label, value] : fields) desk.Fill(Need(FieldBeside(form, label), label), value);
    const Control login = Need(FieldBeside(form, "Login Name"), "Login Name");
    desk.Click(Need(NamedBelow(form, "Add", login.y, "push button"), "the form's Add"));
    return AnswerMessage(20);
  }

  // Waits until the device list's online view lists the camera.
  bool ListedOnline(const std::string& name, int seconds) const {
    desk.Click(Need(desk.WaitForControl(kApp, "Online", "push button"), "the online view"));
    const bool listed = desk.WaitForControl(kApp, name, "table cell", seconds).has_value();
    desk.Click(Need(desk.WaitForControl(kApp, "Groups", "push button"), "the group view"));
    return listed;
  }

  // On the video page, once the device list shows the camera online: a
  // double click plays it in the first window; then the program ends cleanly.
  void WatchOnceOnline(const std::string& name, const std::string& shot) {
    desk.Click(Need(desk.WaitForControl(kApp, "Video View", "push button"), "Video View"));
    ASSERT_TRUE(ListedOnline(name, 20)) << "the camera never came online";
    const Control wnd = Window1();
    desk.Click(wnd);
    desk.DoubleClick(Need(desk.WaitForControl(kApp, name, "table cell"), "the camera in the device list"));
    EXPECT_TRUE(WaitUntil(20, [&] { return Plays(wnd); }))
        << "the window shows no picture; the program says: " << AnswerMessage(1);
    Shot(shot);
    if (HasFailure()) kavo::test::WriteFile(::testing::TempDir() + shot + ".log", kavo.Log());
    EXPECT_EQ(kavo.Stop(), 0);
    EXPECT_EQ(kavo.CrashReport(), "");
  }

  // The region of the first video window on the screen.
  Control Window1() const { return Need(desk.WaitForControl(kApp, "Window 1"), "Window 1"); }

  bool Plays(const Control& w) const {
    const Picture shot = desk.Screenshot();
    return !shot.Empty() && shot.Colours(w.x + 4, w.y + 4, w.width - 8, w.height - 8) > 50;
  }

  std::optional<Control> NoticeIn(const Control& w, const std::string& text) const {
    for (const Control& c : Shown())
      if (c.role == "label" && c.name == text && Inside(c, w)) return c;
    return std::nullopt;
  }

  void Shot(const std::string& name) const { desk.Screenshot().SavePng(::testing::TempDir() + name + ".png"); }

  Desk desk;
  KavoOnDesk kavo{desk};
  kavo::CRtspTestServer server;
};

std::string RecInfoRecording(const std::string& devId, const std::string& name, const std::string& folder) {
  return "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<RecInfo><RecScheme><SchemeName>All day</SchemeName>"
         "<StoragePath1>" +
         folder +
         "</StoragePath1><StoragePath2></StoragePath2><StoragePath3></StoragePath3><SaveDate>0</SaveDate>"
         "<StorageScheme>1</StorageScheme><StartType>0</StartType><OnOff>1</OnOff><PreRecTime>0</PreRecTime>"
         "<RecFileTime>600</RecFileTime><DetRecTime>30</DetRecTime><RecAudio>0</RecAudio>"
         "<RecStreamType>0</RecStreamType><ReccordType>0</ReccordType><Dev><DevName DevId=\"" +
         devId + "\">" + name +
         "</DevName></Dev><RecTimeList><RecTime><TimeDuration>1</TimeDuration><DayOfWeek>8</DayOfWeek>"
         "<StartTime>00:00:00</StartTime><EndTime>23:59:59</EndTime></RecTime></RecTimeList></RecScheme></RecInfo>\n";
}

// The record files under a folder.
std::vector<std::string> RecordFiles(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file() && (it->path().extension() == ".avi" || it->path().extension() == ".mp4"))
      files.push_back(it->path().string());
  return files;
}

TEST_F(OwnCameraDeskTest, APlainRtspCameraAddedByHandPlaysComesBackAndRecords) {
  ASSERT_TRUE(kavo.Start());
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  LetTheFirstSearchEnd();
  ASSERT_EQ(AddPlainCamera(server.Port()), "Device added.");

  // The device page shows what the record holds.
  desk.Click(Need(desk.WaitForControl(kApp, kCamera, "table cell"), "the camera on the device page"));
  Sleep(500);
  EXPECT_EQ(Need(FieldBeside(desk.ControlsWithText(kApp), "PTZ Port"), "PTZ Port").text, "0");
  ASSERT_FALSE(HasFailure());

  // Watched: a double click in the device list of the video page.
  desk.Click(Need(desk.WaitForControl(kApp, "Video View", "push button"), "Video View"));
  const Control wnd = Window1();
  desk.Click(wnd);
  desk.DoubleClick(Need(desk.WaitForControl(kApp, kCamera, "table cell"), "the camera in the device list"));
  EXPECT_TRUE(WaitUntil(20, [&] { return Plays(wnd); }))
      << "the window shows no picture; the program says: " << AnswerMessage();
  Shot("own-camera-playing");
  ASSERT_FALSE(HasFailure());
  // While its stream plays it is online: the device list's online view lists it.
  EXPECT_TRUE(ListedOnline(kCamera, 10)) << "not listed online while it plays";

  // The server goes: the window says so; it comes back: so does the picture.
  const int port = server.Port();
  server.Kill();
  EXPECT_TRUE(WaitUntil(20, [&] { return NoticeIn(wnd, "No video signal").has_value(); }))
      << "no reason in the window once the camera is gone";
  std::string why;
  ASSERT_TRUE(server.Start(&why, port)) << why;
  EXPECT_TRUE(WaitUntil(30, [&] { return !NoticeIn(wnd, "No video signal") && Plays(wnd); }))
      << "the camera did not come back by itself";
  EXPECT_EQ(kavo.Stop(), 0);

  // Recorded by a strategy that holds it, from the next start on.
  const std::string devices = kavo::test::ReadFile(kavo.Home() + "Config/DevInfo.xml");
  EXPECT_NE(devices.find("<PtzPort>0</PtzPort>"), std::string::npos) << devices;
  const std::string records = kavo::test::MakeTempDir("own-camera-records");
  const std::string folder = records.substr(0, records.size() - 1);  // stored without a trailing '/'
  kavo.WriteConfig("RecInfo.xml", RecInfoRecording(kCamera, kCamera, folder));
  ASSERT_TRUE(kavo.Start());
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  ASSERT_TRUE(WaitUntil(30, [&] { return !RecordFiles(folder).empty(); })) << "nothing recorded";
  Sleep(5000);
  EXPECT_EQ(kavo.Stop(), 0);
  const std::vector<std::string> files = RecordFiles(folder);
  ASSERT_FALSE(files.empty());
  const std::string probe = kavo::test::RunCommand(
      "ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 '" + files.front() + "'");
  EXPECT_NE(probe.find("h264"), std::string::npos) << files.front() << ": " << probe;
  EXPECT_EQ(kavo.CrashReport(), "");
}

TEST_F(OwnCameraDeskTest, AnOnvifCameraAddedByAddressAndPortIsCheckedFirstAndPlays) {
  // Its service is on a port of its own and it answers no discovery probe:
  // only "address:port" finds it. Its profiles point at the RTSP server.
  COnvifSim::Options o;
  o.host = "127.0.0.30";
  o.users = {{kavo::CRtspTestServer::User(), kavo::CRtspTestServer::Password()}};
  o.rtspBase = "rtsp://127.0.0.1:" + std::to_string(server.Port());
  COnvifSim camera(o);
  ASSERT_TRUE(camera.Start());
  const std::string address = "127.0.0.30:" + std::to_string(camera.port());
  ASSERT_TRUE(kavo.Start());
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  LetTheFirstSearchEnd();

  EXPECT_EQ(AddOnvifCamera("Hall", address, "not-the-password"),
            address + ": The camera refused the login (wrong user name or password)");
  const std::string devices = kavo.Home() + "Config/DevInfo.xml";
  EXPECT_EQ(kavo::test::ReadFile(devices).find("<Dev>"), std::string::npos) << "a refused camera is not stored";
  ASSERT_EQ(AddOnvifCamera("Hall", address, kavo::CRtspTestServer::Password()), "Device added.");
  const std::string stored = kavo::test::ReadFile(devices);
  for (const std::string& field : {std::string("<IPAddr>127.0.0.30</IPAddr>"),
                                   "<OnvifSerAddr>http://" + address + "/onvif/device_service</OnvifSerAddr>",
                                   "<WebPort>" + std::to_string(camera.port()) + "</WebPort>",
                                   "<VideoPort>" + std::to_string(server.Port()) + "</VideoPort>"})
    EXPECT_NE(stored.find(field), std::string::npos) << field << " in " << stored;

  WatchOnceOnline("Hall", "onvif-camera-playing");
}

// The device simulator of the maker's devices, on loopback.
std::unique_ptr<CDevSim> StartDevSim(const std::string& config) {
  DevSimConfig parsed;
  std::string why;
  EXPECT_TRUE(ParseDevSimConfig(config, parsed, &why)) << why;
  auto sim = std::make_unique<CDevSim>(parsed);
  if (!sim->Start(&why)) {
    ADD_FAILURE() << why;
    return nullptr;
  }
  return sim;
}

// A device of the maker with a login of its own, found by the search.
std::string OwnLoginDevice(const std::string& name, const std::string& address, const std::string& serial) {
  return "[device " + name + "]\nkind = ipc\naddress = " + address +
         "\nport = 0\nuser = " + kavo::CRtspTestServer::User() + "\npassword = " + kavo::CRtspTestServer::Password() +
         "\nserial = " + serial + "\n";
}

TEST_F(OwnCameraDeskTest, ACameraFoundByTheLanSearchIsAddedAndPlays) {
  // A camera of the maker found by the search: its device control and its
  // live streams (the maker's protocol) on loopback, on ports it picks and
  // reports.
  const std::unique_ptr<CDevSim> found = StartDevSim(
      "[search]\nport = 0\n" + OwnLoginDevice("cam", "127.0.0.1", "FOUND0001") + "live = 1\nvideo_port = 0\n");
  ASSERT_TRUE(found);
  CDevSim& sim = *found;
  // One device listed already keeps the first start from adding what it
  // finds by itself.
  std::string listed = DevInfoFor({{"Other", "other", 0}}, server.Port(), kavo::CRtspTestServer::User(),
                                  kavo::CRtspTestServer::Password());
  listed.replace(listed.find("127.0.0.1"), 9, "127.0.0.99");  // not the found camera's address
  kavo.WriteConfig("DevInfo.xml", listed);
  ASSERT_TRUE(kavo.Start({"autologin"}, {"KAVO_FINDRA_PORT=" + std::to_string(sim.SearchPort())}));
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();

  desk.Click(Need(desk.WaitForControl(kApp, "Config Management", "push button"), "Config Management"));
  // Outside a search the network buttons do nothing: they are disabled.
  auto netButtonsEnabled = [&](bool enabled) {
    for (const char* name : {"Modify IP", "Factory Reset", "Batch Modify IP"})
      EXPECT_EQ(Need(desk.WaitForControl(kApp, name, "push button"), name).enabled, enabled) << name;
  };
  netButtonsEnabled(false);
  desk.Click(Need(desk.WaitForControl(kApp, "Search Camera", "push button"), "Search Camera"));
  Sleep(500);
  netButtonsEnabled(true);
  ASSERT_TRUE(desk.WaitForControl(kApp, "FOUND0001", "", 20)) << "the search lists no camera";
  desk.Click(Need(desk.WaitForControl(kApp, "All", "check box"), "All"));
  desk.Click(Need(desk.WaitForControl(kApp, "Batch Add", "push button"), "Batch Add"));
  // The camera refuses the factory login: Kavo asks for its own.
  AnswerLogin(kavo::CRtspTestServer::User(), kavo::CRtspTestServer::Password());
  ASSERT_EQ(AnswerMessage(20), "Device added. 127.0.0.1: Added");
  const std::string stored = kavo::test::ReadFile(kavo.Home() + "Config/DevInfo.xml");
  EXPECT_NE(stored.find("<VideoPort>" + std::to_string(sim.VideoPort("cam")) + "</VideoPort>"), std::string::npos)
      << "the port the camera reported: " << stored;

  WatchOnceOnline("127.0.0.1", "found-camera-playing");
}

TEST_F(OwnCameraDeskTest, ABatchAddWithAWrongPasswordIsAskedAgainAndStoresNothingForIt) {
  const std::unique_ptr<CDevSim> sim = StartDevSim("[search]\nport = 0\n" +
                                                   OwnLoginDevice("cam", "127.0.0.1", "FOUND0002"));
  ASSERT_TRUE(sim);
  // One device listed already keeps the first start from adding what it finds.
  std::string listed = DevInfoFor({{"Other", "other", 0}}, server.Port(), kavo::CRtspTestServer::User(),
                                  kavo::CRtspTestServer::Password());
  listed.replace(listed.find("127.0.0.1"), 9, "127.0.0.99");
  kavo.WriteConfig("DevInfo.xml", listed);
  ASSERT_TRUE(kavo.Start({"autologin"}, {"KAVO_FINDRA_PORT=" + std::to_string(sim->SearchPort())}));
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  const std::string devices = kavo.Home() + "Config/DevInfo.xml";

  desk.Click(Need(desk.WaitForControl(kApp, "Config Management", "push button"), "Config Management"));
  desk.Click(Need(desk.WaitForControl(kApp, "Search Camera", "push button"), "Search Camera"));
  ASSERT_TRUE(desk.WaitForControl(kApp, "FOUND0002", "", 20)) << "the search lists no camera";
  desk.Click(Need(desk.WaitForControl(kApp, "All", "check box"), "All"));
  auto batchAdd = [&] { desk.Click(Need(desk.WaitForControl(kApp, "Batch Add", "push button"), "Batch Add")); };
  batchAdd();
  AnswerLogin(kavo::CRtspTestServer::User(), "not-the-password");
  // The camera refuses it: the question comes again and says why; the
  // operator gives up.
  EXPECT_EQ(AnswerLogin("", "", false), "127.0.0.1  Wrong user name or password");
  EXPECT_EQ(AnswerMessage(20, "batch-add-refused"), "127.0.0.1: Wrong user name or password");
  EXPECT_EQ(kavo::test::ReadFile(devices).find("<IPAddr>127.0.0.1</IPAddr>"), std::string::npos)
      << "a refused login is not stored";

  // Again: the wrong password, then the right one when asked again.
  batchAdd();
  AnswerLogin(kavo::CRtspTestServer::User(), "not-the-password");
  EXPECT_EQ(AnswerLogin(kavo::CRtspTestServer::User(), kavo::CRtspTestServer::Password()),
            "127.0.0.1  Wrong user name or password");
  EXPECT_EQ(AnswerMessage(20), "Device added. 127.0.0.1: Added");
  EXPECT_NE(kavo::test::ReadFile(devices).find("<IPAddr>127.0.0.1</IPAddr>"), std::string::npos);
  EXPECT_EQ(kavo.Stop(), 0);
  EXPECT_EQ(kavo.CrashReport(), "");
}

TEST_F(OwnCameraDeskTest, TheFirstStartAddsWhatTakesTheFactoryLoginAndNamesTheRest) {
  // One device still on the factory login, one with a login of its own.
  const std::unique_ptr<CDevSim> sim = StartDevSim(
      "[search]\nport = 0\n[device open]\nkind = ipc\naddress = 127.0.0.1\nport = 0\nserial = OPEN0001\n" +
      OwnLoginDevice("own", "127.0.0.3", "OWN00001"));
  ASSERT_TRUE(sim);
  ASSERT_TRUE(kavo.Start({"autologin"}, {"KAVO_FINDRA_PORT=" + std::to_string(sim->SearchPort())}));
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  LetTheFirstSearchEnd();
  // One message names the device left out and the way to add it.
  EXPECT_EQ(AnswerMessage(30, "first-start-login-refused"),
            "These devices were found but not added: they refused the factory login or did not answer. To add them "
            "with their own user name and password: Config Management, Device Management, \"Search Camera\", tick "
            "them, then \"Batch Add\". 127.0.0.3: Wrong user name or password");
  const std::string stored = kavo::test::ReadFile(kavo.Home() + "Config/DevInfo.xml");
  EXPECT_NE(stored.find("<IPAddr>127.0.0.1</IPAddr>"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("<IPAddr>127.0.0.3</IPAddr>"), std::string::npos) << "no dead entry: " << stored;
  EXPECT_EQ(kavo.Stop(), 0);
  EXPECT_EQ(kavo.CrashReport(), "");
}

}  // namespace
