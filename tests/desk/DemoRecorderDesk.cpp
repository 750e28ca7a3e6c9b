/*
 * Runs the recorder program and Kavo side by side for a test. The recorder starts first on port 0,
 * and the port it then reports is written into the device record that Kavo is started with. A test
 * may start the recorder again, but must then build the record anew, since the port may have
 * changed.
 */
#include "tests/desk/DemoRecorderDesk.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "tests/desk/CoreDump.h"
#include "tests/support/TestSupport.h"

namespace kavo::desk {

std::string DevInfoWith(const std::string& devices) {
  return "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<DevInfo><DevList>" + devices +
         "</DevList><GroupList><Group><GroupName nType=\"1\">Default</GroupName></Group></GroupList></DevInfo>\n";
}

void DemoRecorderDesk::SetUp() {
  std::string why;
  ASSERT_TRUE(desk.Ready(&why)) << why;
  ASSERT_NO_FATAL_FAILURE(StartRecorder(RecorderExtras()));
}

void DemoRecorderDesk::StartRecorder(const std::string& extras) {
  recorder.reset();
  std::string section = kavo::test::ReadFile(KAVO_DEMO_RECORDER_INI);
  const size_t at = section.find("\nport = 6000\n");
  ASSERT_NE(at, std::string::npos) << section;
  // The text replaced is 13 characters long: 11 for the setting and one line end on each side,
  // which keep a longer number or another key from matching.
  section.replace(at, 13, "\nport = 0\n");
  const std::string config = kavo::test::MakeTempDir("demo-recorder") + "devsim.ini";
  kavo::test::WriteFile(config, "[search]\nport = 0\n" + section + extras);
  recorder = std::make_unique<kavo::test::ChildProcess>(
      std::vector<std::string>{DEVSIM_PATH, "--config", config, "--journal", "-"});
  const std::string listed = recorder->ReadUntil("devsim: device demo-nvr nvr 127.0.0.6:");
  port = std::atoi(listed.substr(listed.rfind(':') + 1).c_str());
  ASSERT_GT(port, 1) << recorder->Output();
  ASSERT_NE(recorder->ReadUntil("ready"), "") << recorder->Output();
}

std::string DemoRecorderDesk::DemoRecord() const {
  std::string record = kavo::test::ReadFile(KAVO_DEMO_RECORDER_XML);
  // The three ports lie side by side: a recorder on 41234 is listed with video port 41233 and
  // config port 41235. This is why StartRecorder wants a port above 1.
  const std::pair<std::string, int> ports[] = {{"PtzPort", port}, {"VideoPort", port - 1}, {"CfgPort", port + 1}};
  for (const auto& [field, value] : ports) {
    const std::string open = "<" + field + ">";
    const size_t from = record.find(open), to = record.find("</" + field + ">");
    if (from != std::string::npos && to != std::string::npos)
      record.replace(from + open.size(), to - from - open.size(), std::to_string(value));
  }
  return record;
}

void DemoRecorderDesk::StartKavo(const std::string& devices, const std::string& language, StoredAs stored) {
  kavo.WriteConfig("DevInfo.xml", DevInfoWith(devices));
  // Comes after the file is written and before Kavo starts, so that Kavo reads the protected form
  // at its start.
  if (stored == StoredAs::TheProgramSavesIt) {
    ASSERT_TRUE(kavo::test::ProtectDevInfoFile(kavo.Home()));
  }
  kavo.WriteConfig("Recover.xml", RecoverFor({}));
  kavo.SetLanguage(language);
  ASSERT_TRUE(kavo.Start());
  ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
}

Control DemoRecorderDesk::Need(const std::optional<Control>& c, const std::string& what) const {
  // A missing control fails the test without ending it: the caller goes on with an empty Control.
  if (!c) ADD_FAILURE() << "no " << what << " on the screen";
  return c.value_or(Control{});
}

void DemoRecorderDesk::ClickNamed(const std::string& name, const std::string& role) const {
  desk.Click(Need(desk.WaitForControl(KavoOnDesk::App(), name, role, 20), "\"" + name + "\""));
}

void DemoRecorderDesk::OpenShowing(const std::string& name, const std::string& shows, const std::string& role) const {
  const Control button = Need(desk.WaitForControl(KavoOnDesk::App(), name, "push button", 20), "\"" + name + "\"");
  for (int attempt = 0; attempt < 5; ++attempt) {
    desk.Click(button);
    if (desk.WaitForControl(KavoOnDesk::App(), shows, role, 3)) return;
  }
  ADD_FAILURE() << "\"" << name << "\" never showed \"" << shows << "\"";
}

std::optional<std::chrono::steady_clock::time_point> DemoRecorderDesk::ClickTheRecorderUntilItsLoginBegins(
    const std::string& configPages, const std::string& remoteConfig) {
  OpenShowing(configPages, remoteConfig, "push button");
  ClickNamed(remoteConfig, "push button");
  const Control item = Need(desk.WaitForControl(KavoOnDesk::App(), "Demo Recorder", "", 20),
                            "the recorder in the list");
  for (int attempt = 0; attempt < 15; ++attempt) {
    desk.Click(item);
    // Taken before the wait for the journal, so that the time returned is the click's and not that
    // of the session's line.
    const auto clicked = std::chrono::steady_clock::now();
    if (recorder->ReadUntil("recorder SDK session", 2000) != "") return clicked;
    desk.Key("Return");
  }
  return std::nullopt;
}

}  // namespace kavo::desk
