// HaldenConfig opened from Kavo on the demo's recorder, the way the README
// tells an operator: the recorder started as scripts/run.sh starts it (the
// devsim program with tools/devsim/demo-recorder.ini), Kavo in English. The
// recorder, listed with the demo's device record (tools/devsim/demo-recorder.xml)
// or added by hand on the device page, goes online in the device list, and
// Config Management, Remote Config and a click on the recorder open
// HaldenConfig's pages, which it asks of the recorder over the recorder SDK
// on that same port.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "tests/desk/CoreDump.h"
#include "tests/desk/DemoRecorderDesk.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kavo::desk;
using namespace std::chrono_literals;

const std::string kApp = KavoOnDesk::App();

class DemoRecorder : public DemoRecorderDesk {
 protected:
  // The device list's online view counts the recorder.
  bool ListedOnline(int seconds) const {
    ClickNamed("Online", "push button");
    const bool online = desk.WaitForControl(kApp, "Online(1)", "", seconds).has_value();
    ClickNamed("Groups", "push button");
    return online;
  }

  // Config Management, Remote Config, a click on the recorder: whether
  // HaldenConfig's pages show. Its family is known once it told its version;
  // a click before that, or before it is online, is told so in a box that
  // Return closes.
  bool OpensHaldenConfig(const std::string& shot) const {
    ClickNamed("Config Management", "push button");
    ClickNamed("Remote Config", "push button");
    const Control item = Need(desk.WaitForControl(kApp, "Demo Recorder", "", 20), "the recorder in the list");
    bool open = false;
    for (int attempt = 0; attempt < 15 && !open; ++attempt) {
      desk.Click(item);
      open = desk.WaitForControl(kApp, "Record Schedule", "", 2).has_value();
      if (!open) desk.Key("Return");
    }
    if (const char* shots = std::getenv("KAVO_SCREENSHOT_DIR"))
      desk.ReportScreen(kApp, std::string(shots) + "/desk-" + shot + ".png");
    // Its first page shows what the recorder answered over the recorder SDK.
    return open && desk.WaitForControl(kApp, "General Settings", "", 10).has_value() &&
           recorder->ReadUntil("recorder SDK session", 5000) != "";
  }

  // Kavo with the demo's record, HaldenConfig opened on the recorder and
  // its disk page chosen: the page's leaf, the second item of that name
  // (its group comes first).
  void OpenDiskPage() {
    StartKavo(DemoRecord());
    ASSERT_TRUE(ListedOnline(30)) << recorder->Output() << kavo.Log();
    ASSERT_TRUE(OpensHaldenConfig("disk-page")) << recorder->Output() << kavo.Log();
    std::vector<Control> peripherals;
    for (const Control& item : desk.Controls(kApp))
      if (item.name == "Peripherals") peripherals.push_back(item);
    ASSERT_EQ(peripherals.size(), 2u) << "the group and its page";
    desk.Click(peripherals.back());
  }
};

TEST_F(DemoRecorder, TheDemosRecordGoesOnlineAndRemoteConfigOpensHaldenConfig) {
  StartKavo(DemoRecord());
  EXPECT_TRUE(ListedOnline(30)) << "the recorder never went online\n" << recorder->Output() << kavo.Log();
  EXPECT_TRUE(OpensHaldenConfig("demo-recorder-haldenconfig")) << "HaldenConfig did not open on the recorder\n"
                                                               << recorder->Output() << kavo.Log();
  EXPECT_EQ(0, kavo.Stop());
}

// The broadcast page lists the recorder's channels under the recorder's
// name, as the device tree shows it, not under its id.
TEST_F(DemoRecorder, TheBroadcastPageNamesTheRecordersChannelsAsTheTreeDoes) {
  StartKavo(DemoRecord());
  ASSERT_TRUE(ListedOnline(30)) << "the recorder never went online\n" << recorder->Output() << kavo.Log();
  // The title bar's settings button (its English text is mended elsewhere: either word).
  std::optional<Control> settings;
  for (int i = 0; i < 20 && !settings; ++i)
    for (const Control& c : desk.Controls(kApp))
      if (c.role == "push button" && (c.name == "Setting" || c.name == "Settings")) settings = c;
  ASSERT_TRUE(settings) << "no settings button";
  std::optional<Control> configure;
  for (const Control& item : desk.MenuAfter(kApp, [&] { desk.Click(*settings); }))
    if (item.name.rfind("System Configuration", 0) == 0) configure = item;
  ASSERT_TRUE(configure) << "no System Configuration in the settings menu";
  desk.Click(*configure);
  ClickNamed("Broadcast Settings", "page tab");
  std::string channels;
  WaitUntil(
      [&] {
        for (const Control& c : desk.Controls(kApp))
          if (c.name.find("Channel") != std::string::npos || c.name.find("demo-nvr") != std::string::npos)
            channels += " '" + c.name + "'";
        return !channels.empty();
      },
      20, 500);
  ASSERT_NE("", channels) << "the broadcast page lists no channel of the recorder";
  EXPECT_EQ(std::string::npos, channels.find("demo-nvr")) << "listed by the recorder's id:" << channels;
  EXPECT_NE(std::string::npos, channels.find("Demo Recorder-")) << channels;
  EXPECT_EQ(0, kavo.Stop());
}

// As the README says for a demo folder made before the recorder (one that
// lists a camera, here one nobody serves): Device Config, type NVR-Vek, its
// address and ports, Add.
TEST_F(DemoRecorder, ARecorderAddedByHandGoesOnlineAndRemoteConfigOpensHaldenConfig) {
  StartKavo(
      "<Dev><DevType>1</DevType><DevId>demo-cam-4</DevId><DevName>Demo Lobby</DevName>"
      "<GroupName>Default</GroupName><IPAddr>127.0.0.5</IPAddr><VisitMod>0</VisitMod><VideoPort>1</VideoPort>"
      "<PtzPort>0</PtzPort><Online>0</Online></Dev>");
  OpenShowing("Config Management", "Local Device", "radio button");
  ClickNamed("Local Device", "radio button");
  std::vector<Control> form = desk.Controls(kApp);
  // The type combo's entry, picked in its open list.
  desk.Click(Need(FieldBeside(form, "Device Type"), "Device Type"));
  const auto entry = desk.WaitForControl(kApp, "NVR-Vek", "", 5);
  if (!entry) desk.ReportScreen(kApp, "/tmp/desk-demo-recorder-combo.png");
  desk.Click(Need(entry, "the type NVR-Vek in the list"));
  WaitUntil(
      [&] {
        form = desk.Controls(kApp);
        const auto type = FieldBeside(form, "Device Type");
        return type && type->name == "NVR-Vek";
      },
      10);
  ASSERT_EQ(Need(FieldBeside(form, "Device Type"), "Device Type").name, "NVR-Vek");
  // The README's Video Port 5999 and Config Port 6000, here the free port.
  const std::pair<const char*, std::string> fields[] = {
      {"Device Name", "Demo Recorder"},      {"Device IP", "127.0.0.6"}, {"Video Port", std::to_string(port - 1)},
      {"Config Port", std::to_string(port)}, {"Login Name", "admin"},    {"Password", "demo1234"}};
  for (const auto& [label, value] : fields) desk.Fill(Need(FieldBeside(form, label), label), value);
  const Control login = Need(FieldBeside(form, "Login Name"), "Login Name");
  desk.Click(Need(NamedBelow(form, "Add", login.y, "push button"), "the form's Add"));
  EXPECT_TRUE(desk.WaitForControl(kApp, "Device added.", "", 10)) << "the recorder was not added";
  desk.Key("Return");
  ClickNamed("Video View", "push button");
  EXPECT_TRUE(ListedOnline(30)) << "the recorder never went online\n" << recorder->Output() << kavo.Log();
  EXPECT_TRUE(OpensHaldenConfig("demo-recorder-by-hand")) << "HaldenConfig did not open on the recorder\n"
                                                          << recorder->Output() << kavo.Log();
  EXPECT_EQ(0, kavo.Stop());
}

// Format on HaldenConfig's disk page, the operator's way: the disk picked
// in the list, Format, the warning confirmed. A recorder that drops its
// verdict is reported as silent once the time limit is over, one that
// refuses late as refusing; neither box ever says the disk was formatted.
TEST_F(DemoRecorder, FormatSaysOnlyWhatTheRecorderAnswered) {
  struct Case {
    const char* faults;
    const char* told;  // the box's text, after the page's name
    int withinSeconds;
  };
  const Case cases[] = {{"drop 3501", ": the recorder did not answer, the setting may not have been made!", 25},
                        {"refuse 3501, delay 3501 4000", ": saving failed!", 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults);
    ASSERT_NO_FATAL_FAILURE(StartRecorder(std::string("recorder_faults = ") + c.faults + "\n"));
    ASSERT_NO_FATAL_FAILURE(OpenDiskPage());
    const Control disk = Need(desk.WaitForControl(kApp, "sdb", "", 20), "the second disk in the list");
    desk.Click(disk);
    ClickNamed("Format", "push button");
    ClickNamed("OK", "push button");  // the warning that every recording on it goes
    std::string told, success;
    WaitUntil(
        [&] {
          for (const Control& label : desk.Controls(kApp)) {
            if (label.name.find(": saved!") != std::string::npos) success = label.name;
            if (label.name.find("Peripherals:") == 0 && label.name != success) told = label.name;
          }
          return !told.empty();
        },
        c.withinSeconds, 200);
    EXPECT_EQ(success, "") << "a success the recorder never gave";
    if (const char* shots = std::getenv("KAVO_SCREENSHOT_DIR"))
      desk.ReportScreen(kApp, std::string(shots) + "/desk-format-" + std::to_string(&c - cases) + ".png");
    EXPECT_EQ(told, std::string("Peripherals") + c.told) << recorder->Output();
    EXPECT_EQ(0, kavo.Stop());
    recorder.reset();
  }
}

// A core of the program with HaldenConfig open on the recorder, its user
// page read (the recorder's account list carries the passwords), taken as a
// debugger takes one: the recorder's password lies only in memory that cores
// leave out. The recorder's login proves the password without sending it, so
// no digest of it stands for it.
TEST_F(DemoRecorder, ACoreWithHaldenConfigOpenHoldsNoRecorderPassword) {
  ASSERT_TRUE(kavo::test::HaveGcore()) << "gdb's gcore is needed (scripts/deps/app.txt)";
  // Longer than a string keeps inside itself, as long as the recorder takes.
  const std::string password = ("Rec7-vault-" + std::to_string(getpid()) + "-nvr-secret-text").substr(0, 31);
  ASSERT_NO_FATAL_FAILURE(StartRecorder("password = " + password + "\n"));
  std::string record = DemoRecord();
  const std::string demoPassword = "<LoginPsw>demo1234</LoginPsw>";
  ASSERT_NE(record.find(demoPassword), std::string::npos) << record;
  record.replace(record.find(demoPassword), demoPassword.size(), "<LoginPsw>" + password + "</LoginPsw>");
  StartKavo(record, "English", StoredAs::TheProgramSavesIt);
  ASSERT_EQ(kavo::test::ReadFile(kavo.Home() + "Config/DevInfo.xml").find(password), std::string::npos);
  ASSERT_TRUE(ListedOnline(30)) << "the recorder never went online\n" << recorder->Output() << kavo.Log();
  ASSERT_TRUE(OpensHaldenConfig("core-haldenconfig")) << recorder->Output() << kavo.Log();
  ClickNamed("User Settings", "");
  ASSERT_TRUE(desk.WaitForControl(kApp, "guest", "", 20)) << "the user page lists no account of the recorder";

  const kavo::test::CoreDump core(kavo.Pid());
  ASSERT_TRUE(core.Made()) << core.said;
  EXPECT_GT(core.Count(kavo.Home()), 0u) << "the dump holds the program's memory";
  EXPECT_EQ(core.Count(password), 0u) << "the recorder's password is in the core";
  EXPECT_EQ(0, kavo.Stop());
}

// A page's result box is the page's: when the operator picks another page,
// it does not stay over that page's controls.
TEST_F(DemoRecorder, APagesResultBoxGoesWhenAnotherPageIsChosen) {
  ASSERT_NO_FATAL_FAILURE(OpenDiskPage());
  ASSERT_TRUE(desk.WaitForControl(kApp, "sda", "", 20)) << "the disk page";
  ClickNamed("Format", "push button");  // no disk picked: the page says so
  ASSERT_TRUE(desk.WaitForControl(kApp, "Please select a device!", "label", 10));
  ClickNamed("Time Settings", "");
  EXPECT_TRUE(WaitUntil([&] { return !desk.WaitForControl(kApp, "Please select a device!", "label", 0); }, 10, 250))
      << "the disk page's box stayed over the time page";
  EXPECT_EQ(0, kavo.Stop());
}

}  // namespace
