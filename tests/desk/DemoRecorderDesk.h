#pragma once
// The demo's recorder as scripts/run.sh starts it (the devsim program with
// tools/devsim/demo-recorder.ini), on a free port in place of its own (tests
// of other work trees may run at once), and Kavo on a desk of the test's
// own listing it with the demo's device record (tools/devsim/demo-recorder.xml).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"
#include "tests/support/ChildProcess.h"

namespace kavo::desk {

// Config/DevInfo.xml with these <Dev> records in the group "Default".
std::string DevInfoWith(const std::string& devices);

class DemoRecorderDesk : public ::testing::Test {
 protected:
  void SetUp() override;
  // Lines the recorder's section gets besides the demo's (a fault of the test's).
  virtual std::string RecorderExtras() const { return ""; }
  // Starts the recorder (again, in place of the one before) with these lines
  // added to its section; SetUp starts it with RecorderExtras().
  void StartRecorder(const std::string& extras);

  // The demo's device record with the recorder's port.
  std::string DemoRecord() const;
  // How the device file lies before the start: as the test wrote it, or as
  // the program leaves it once it saved it (its passwords protected).
  enum class StoredAs { Written, TheProgramSavesIt };
  void StartKavo(const std::string& devices, const std::string& language = "English",
                 StoredAs stored = StoredAs::Written);

  Control Need(const std::optional<Control>& c, const std::string& what) const;
  void ClickNamed(const std::string& name, const std::string& role) const;
  // Clicks a page's tab or button until `shows` appears (a click in the
  // first moments after the start can be lost).
  void OpenShowing(const std::string& name, const std::string& shows, const std::string& role = "") const;
  // "配置管理", "远程配置" (or the texts given) and clicks on the recorder
  // until its configuration login has begun (the recorder's journal names
  // the session): the time of the click that began it. A click before the
  // recorder is online and has told its family is told so in a box that
  // Return closes.
  std::optional<std::chrono::steady_clock::time_point> ClickTheRecorderUntilItsLoginBegins(
      const std::string& configPages = "配置管理", const std::string& remoteConfig = "远程配置");

  Desk desk;
  std::unique_ptr<kavo::test::ChildProcess> recorder;
  int port = 0;  // where it answers device control and the recorder SDK
  KavoOnDesk kavo{desk};
};

}  // namespace kavo::desk
