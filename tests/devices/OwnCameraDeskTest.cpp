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
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "sdk/pulvex/PullUrl.h"
#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"
#include "tools/devsim/DevSim.h"
#include "tools/devsim/DevSimConfig.h"
#include "tools/onvifsim/OnvifSim.h"
#include "tools/rtspserver/RtspTestServer.h"
#include "tools/silentcam/SilentCamera.h"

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
                                                          {"Device Address",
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

  // The window's notice that reads `text`, or begins with it (the reason
  // follows "No video signal" on the line below).
  std::optional<Control> NoticeIn(const Control& w, const std::string& text) const {
    for (const Control& c : Shown())
      if (c.role == "label" && c.name.rfind(text, 0) == 0 && Inside(c, w)) return c;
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
  // Its stream was asked for before it was stored.
  ASSERT_EQ(AddPlainCamera(server.Port()), "Device added. Found the Sub Stream: H264 160x120");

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
  ASSERT_TRUE(server.StartAgain(port, &why)) << why;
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

// How often the log holds a text.
size_t Count(const std::string& log, const std::string& text) {
  size_t n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

// The size of each record file under a folder, and what ffprobe reads of its
// video: the codec and the duration.
struct RecordedFile {
  std::string path;
  uintmax_t bytes = 0;
};
std::vector<RecordedFile> RecordedFiles(const std::string& folder) {
  std::vector<RecordedFile> out;
  for (const std::string& f : RecordFiles(folder)) {
    std::error_code ec;
    out.push_back({f, fs::file_size(f, ec)});
  }
  return out;
}

std::string Probe(const std::string& file, const std::string& entries) {
  return kavo::test::RunCommand("ffprobe -v error -select_streams v:0 -show_entries " + entries + " -of csv=p=0 '" +
                                file + "'");
}

// A camera with one stream (a server nobody here wrote with one mount, as
// VLC or a one-mount GStreamer server has it): added with the form's
// defaults (the sub stream), it plays in a window and a strategy that
// records the sub stream records it.
TEST_F(OwnCameraDeskTest, ACameraWithOneStreamAddedWithTheFormsDefaultsPlaysAndRecords) {
  server.Stop();
  server.SetServerOptions({"--only", "mpeg4"});
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  ASSERT_TRUE(kavo.Start());
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  LetTheFirstSearchEnd();
  // The form asks for the stream before it stores the camera: at a port
  // nothing listens on, it says so and stores nothing.
  EXPECT_EQ(AddPlainCamera(1), "127.0.0.1: Connection refused; the device was not added");
  EXPECT_EQ(kavo::test::ReadFile(kavo.Home() + "Config/DevInfo.xml").find("<Dev>"), std::string::npos);
  ASSERT_EQ(AddPlainCamera(server.Port()),
            "Device added. The camera has no sub stream; its main stream stands in: H264 320x240");
  EXPECT_NE(kavo::test::ReadFile(kavo.Home() + "Config/DevInfo.xml").find("<Resolution>cif</Resolution>"),
            std::string::npos)
      << "the form's default is the sub stream";

  desk.Click(Need(desk.WaitForControl(kApp, "Video View", "push button"), "Video View"));
  const Control wnd = Window1();
  desk.Click(wnd);
  desk.DoubleClick(Need(desk.WaitForControl(kApp, kCamera, "table cell"), "the camera in the device list"));
  EXPECT_TRUE(WaitUntil(20, [&] { return Plays(wnd); })) << "the window shows no picture; it says: " << [&] {
    for (const Control& c : Shown())
      if (c.role == "label" && Inside(c, wnd)) return c.name;
    return std::string();
  }();
  Shot("one-stream-camera-playing");
  EXPECT_EQ(kavo.Stop(), 0);

  const std::string records = kavo::test::MakeTempDir("one-stream-records");
  const std::string folder = records.substr(0, records.size() - 1);
  kavo.WriteConfig("RecInfo.xml", RecInfoRecording(kCamera, kCamera, folder));  // the sub stream (type 0)
  const size_t logFrom = kavo.LogSize();
  ASSERT_TRUE(kavo.Start());
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  ASSERT_TRUE(WaitUntil(40,
                        [&] {
                          for (const RecordedFile& f : RecordedFiles(folder))
                            if (f.bytes > 100 * 1024) return true;
                          return false;
                        }))
      << "nothing recorded\n"
      << kavo.Log().substr(logFrom);
  EXPECT_EQ(kavo.Stop(), 0);
  const std::string log = kavo.Log().substr(logFrom);
  EXPECT_LE(Count(log, "waiting record stream"), 1u) << "the strategy waits for its stream once, not at every pass";
  for (const RecordedFile& f : RecordedFiles(folder)) {
    EXPECT_NE(Probe(f.path, "stream=codec_name").find("h264"), std::string::npos) << f.path;
    EXPECT_GT(std::atof(Probe(f.path, "stream=duration").c_str()), 1.0) << f.path;
  }
  EXPECT_EQ(kavo.CrashReport(), "");
}

// A camera with B-frames, a Digest login and a long way between key frames
// (another viewer joined it first, so the program joins mid-way), recorded
// from the program's start and closed before its next key frame: it leaves
// no file that holds no picture.
TEST_F(OwnCameraDeskTest, ARecordingFromTheStartLeavesNoEmptyFile) {
  server.Stop();
  server.ShareCameraEncoders(true);
  server.SetServerOptions({"--camera-auth", "--camera-bframes", "--camera-key-seconds", "120"});
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  const std::string login = std::string(kavo::CRtspTestServer::User()) + ":" +
                            kavo::PercentEncode(kavo::CRtspTestServer::Password()) + "@";
  std::string url = server.Url("mpeg4cif");
  url.insert(std::strlen("rtsp://"), login);
  kavo::test::ChildProcess viewer({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-rtsp_transport", "tcp", "-i", url,
                                   "-t", "120", "-f", "null", "-"});
  Sleep(2000);  // the viewer has its first key frame: the next is two minutes away

  const DemoCamera camera{kCamera, "bframes-digest", 0};
  kavo.WriteConfig("DevInfo.xml", DevInfoFor({camera}, server.Port(), kavo::CRtspTestServer::User(),
                                             kavo::CRtspTestServer::Password()));
  const std::string records = kavo::test::MakeTempDir("bframes-records");
  const std::string folder = records.substr(0, records.size() - 1);
  kavo.WriteConfig("RecInfo.xml", RecInfoRecording(camera.id, camera.name, folder));
  ASSERT_TRUE(kavo.Start());
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  ASSERT_TRUE(kavo.WaitForLog("start record success", 30)) << kavo.Log();
  Sleep(3000);  // frames come, none of them a key frame
  EXPECT_EQ(kavo.Stop(), 0);
  for (const RecordedFile& f : RecordedFiles(folder)) {
    EXPECT_GE(f.bytes, 20u * 1024) << f.path << " holds no picture";
    EXPECT_NE(Probe(f.path, "stream=codec_name").find("h264"), std::string::npos) << f.path;
  }
  EXPECT_EQ(kavo.CrashReport(), "");
}

// A camera under load sends half its pictures a second, each stamped one
// frame interval after the last (its clock falls behind): its recording,
// sound and all, plays as long as it was recorded, not half as long.
TEST_F(OwnCameraDeskTest, ASlowCamerasRecordingLastsAsLongAsItWasRecorded) {
  server.Stop();
  server.SetServerOptions({"--camera-slow"});
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  const DemoCamera camera{kCamera, "slow-camera", 0};
  kavo.WriteConfig("DevInfo.xml", DevInfoFor({camera}, server.Port(), kavo::CRtspTestServer::User(),
                                             kavo::CRtspTestServer::Password()));
  const std::string records = kavo::test::MakeTempDir("slow-records");
  const std::string folder = records.substr(0, records.size() - 1);
  std::string strategy = RecInfoRecording(camera.id, camera.name, folder);
  strategy.replace(strategy.find("<RecAudio>0"), 11, "<RecAudio>1");
  kavo.WriteConfig("RecInfo.xml", strategy);
  ASSERT_TRUE(kavo.Start());
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  ASSERT_TRUE(kavo.WaitForLog("start record success", 30)) << kavo.Log();
  const auto started = Clock::now();
  ASSERT_TRUE(WaitUntil(30, [&] { return !RecordedFiles(folder).empty(); })) << "nothing recorded";
  Sleep(16000);  // the span recorded
  EXPECT_EQ(kavo.Stop(), 0);
  const double recorded = std::chrono::duration<double>(Clock::now() - started).count();
  const std::vector<RecordedFile> files = RecordedFiles(folder);
  ASSERT_EQ(files.size(), 1u);
  const double plays = std::atof(Probe(files[0].path, "stream=duration").c_str());
  EXPECT_GT(plays, recorded * 0.8 - 1) << files[0].path << " plays " << plays << " s of " << recorded << " s recorded";
  EXPECT_LT(plays, recorded + 1) << files[0].path;
  EXPECT_EQ(kavo.CrashReport(), "");
}

// A server that takes RTP over UDP only and answers the interleaved SETUP
// with "400 Bad Request" (not 461): a camera set to TCP plays over UDP.
TEST_F(OwnCameraDeskTest, ACameraThatRefusesRtpOverTcpWith400Plays) {
  server.Stop();
  server.SetServerOptions({"--refuse-tcp", "400"});
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  DemoCamera camera{kCamera, "tcp-400", 0};
  camera.rtpOverTcp = true;
  kavo.WriteConfig("DevInfo.xml", DevInfoFor({camera}, server.Port(), kavo::CRtspTestServer::User(),
                                             kavo::CRtspTestServer::Password()));
  kavo.WriteConfig("Recover.xml", RecoverFor({camera}));
  ASSERT_TRUE(kavo.Start());
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  const Control wnd = Window1();
  EXPECT_TRUE(WaitUntil(30, [&] { return Plays(wnd); })) << "no picture\n" << kavo.Log();
  Shot("tcp-400-camera-playing");
  EXPECT_EQ(kavo.Stop(), 0);
  EXPECT_EQ(kavo.CrashReport(), "");
}

// Each way a camera can fail to give a picture is named in its window,
// under "No video signal", and said in the log once, not at every retry.
TEST_F(OwnCameraDeskTest, EachWindowWithoutAPictureSaysWhy) {
  struct Camera {
    std::string name;
    std::vector<std::string> serverOptions;  // a test RTSP server of its own with these options
    std::string reason;                      // the line under "No video signal"
  };
  const std::vector<Camera> table = {
      {"No such stream", {"--only", "h264"}, "Stream not found"},
      {"Wrong password", {"--camera-auth"}, "Wrong user name or password"},
      {"Closed port", {}, "Connection refused"},
      {"Silent", {}, "No answer"},
      {"Refuses transports", {"--refuse-setup", "461"}, "Transport refused"},
  };
  std::vector<std::unique_ptr<kavo::CRtspTestServer>> servers;
  kavo::test::CSilentCamera silent;
  ASSERT_TRUE(silent.Start());
  std::vector<DemoCamera> cameras;
  for (const Camera& c : table) {
    DemoCamera camera{c.name, "why-" + std::to_string(cameras.size()), 0};
    if (!c.serverOptions.empty()) {
      servers.push_back(std::make_unique<kavo::CRtspTestServer>());
      servers.back()->SetServerOptions(c.serverOptions);
      std::string why;
      ASSERT_TRUE(servers.back()->Start(&why)) << why;
      camera.rtspPort = servers.back()->Port();
    } else {
      camera.rtspPort = c.reason == "No answer" ? silent.Port() : 1;  // port 1: nothing listens
    }
    cameras.push_back(camera);
  }
  kavo.WriteConfig("DevInfo.xml",
                   DevInfoFor(cameras, server.Port(), kavo::CRtspTestServer::User(), "not-the-password"));
  std::string recover = RecoverFor(cameras);
  for (size_t at = recover.find("DispMode=\"4\""); at != std::string::npos; at = recover.find("DispMode=\"4\"", at))
    recover.replace(at, 12, "DispMode=\"9\"");
  kavo.WriteConfig("Recover.xml", recover);
  ASSERT_TRUE(kavo.Start());
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  for (size_t i = 0; i < table.size(); ++i) {
    const Control wnd = Need(desk.WaitForControl(kApp, "Window " + std::to_string(i + 1)), "its window");
    const std::string shown = "No video signal " + table[i].reason;
    EXPECT_TRUE(WaitUntil(40,
                          [&] {
                            const std::optional<Control> notice = NoticeIn(wnd, shown);
                            return notice && notice->name == shown;
                          }))
        << table[i].name << ": the window does not say \"" << shown << "\"";
  }
  Shot("windows-say-why");
  // Retries go on; the log said each failure once.
  Sleep(8000);
  EXPECT_EQ(kavo.Stop(), 0);
  const std::string log = kavo.Log();
  if (HasFailure()) kavo::test::WriteFile(::testing::TempDir() + "windows-say-why.log", log);
  for (const char* line : {"Server returned 404 Not Found, retry", "Connection refused, retry"})
    EXPECT_EQ(Count(log, line), 1u) << line << " said at every retry";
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

// Answers to the first start's search that no device can give, each from a
// host that takes the factory login on a real control port: a control port
// of 0 or below (nothing to log in on), video ports out of range, a MAC, a
// mask and a gateway that are no such thing. None of them is stored; the
// well-formed device beside them is.
TEST_F(OwnCameraDeskTest, TheFirstStartStoresNoneOfTheForgedAnswers) {
  struct Forged {
    const char* address;
    std::string lie;
  };
  const Forged forged[] = {{"127.0.0.3", "answer_control_port = 0"},
                           {"127.0.0.4", "answer_control_port = -1"},
                           {"127.0.0.5", "answer_video_port = -1"},
                           {"127.0.0.7", "answer_video_port = 2147483647"},
                           {"127.0.0.8", "mac = " + std::string(255, 'A')},
                           {"127.0.0.9", "netmask = 255.255.255.999"},
                           {"127.0.0.10", "gateway = ../../gw"}};
  std::string config = "[search]\nport = 0\n[device good]\nkind = ipc\naddress = 127.0.0.1\nport = 0\n";
  int n = 0;
  for (const Forged& f : forged)
    config += "[device forged" + std::to_string(++n) + "]\nkind = ipc\naddress = " + f.address + "\nport = 0\n" +
              f.lie + "\n";
  const std::unique_ptr<CDevSim> sim = StartDevSim(config);
  ASSERT_TRUE(sim);
  ASSERT_TRUE(kavo.Start({"autologin"}, {"KAVO_FINDRA_PORT=" + std::to_string(sim->SearchPort())}));
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  LetTheFirstSearchEnd();
  const std::string devices = kavo.Home() + "Config/DevInfo.xml";
  ASSERT_TRUE(WaitUntil(30,
                        [&] {
                          AnswerMessage(1);  // whatever the first start says of what it found
                          return kavo::test::ReadFile(devices).find("<IPAddr>127.0.0.1</IPAddr>") != std::string::npos;
                        }))
      << "the well-formed device was not added\n"
      << kavo.Log();
  const std::string stored = kavo::test::ReadFile(devices);
  for (const Forged& f : forged)
    EXPECT_EQ(stored.find(std::string("<IPAddr>") + f.address + "</IPAddr>"), std::string::npos)
        << f.lie << " was stored";
  EXPECT_EQ(kavo.Stop(), 0);
  EXPECT_EQ(kavo.CrashReport(), "");
}

}  // namespace
