#pragma once
// Helpers of the configuration library's tests: a simulated recorder on a
// free loopback port, an injected clock and pause, and event-driven waits.
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sdk/dravik/FakeDravik.h"
#include "sys/WinTypes.h"
#include "tools/nvrsim/NvrSim.h"

class QWidget;
namespace halden {
class CTessarDlg;
}

namespace halden_test {

constexpr char kUser[] = "admin";
constexpr char kPassword[] = "pw-Halden-42";

// Runs the user-interface thread's events until `done` holds (true) or
// 10 s pass (false).
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000);

// Logs the container in and waits for the login's answer, which comes on
// this thread's events: the handle (after a failure the previous one).
int LogIn(halden::CTessarDlg& dlg, const char* address, int port, const char* user, const char* password);

// A started recorder with `channels` channels.
std::unique_ptr<CNvrSim> StartRecorder(int channels = 4);
// The requests the recorder received so far of a message type and command.
int CountRequests(CNvrSim& sim, uint8_t type, int command);

// A shown window of the host's size, as the library's parent.
std::unique_ptr<QWidget> MakeHostWindow();

// While it lives: the library's clock stands still unless the test moves it,
// its pauses only count, and the windows' timers fire only when told.
class ManualTime {
 public:
  ManualTime();
  ~ManualTime();
  void Advance(DWORD ms) { m_now += ms; }
  const std::vector<int>& Sleeps() const { return m_sleeps; }

 private:
  DWORD m_now = 100000;
  std::vector<int> m_sleeps;
};

// Selects the page leaf of that name in the container's tree (a group may
// carry the same name).
void SelectPageLeaf(halden::CTessarDlg& dlg, const QString& name);

// A container logged in through the SDK's recording fake, its window shown
// in a host window; answers and events are delivered by hand.
struct FakeSession {
  FakeSession();
  ~FakeSession();
  // Logs in, creates and shows the window; false when it cannot.
  bool Open();

  FakeDravik fake;
  std::unique_ptr<QWidget> host;
  std::unique_ptr<halden::CTessarDlg> dlg;
  int handle = 0;
};

// Saves a picture of the widget for a look, in KAVO_SCREENSHOT_DIR when set
// (else the test's data folder); its path, empty when it could not be saved.
std::string SaveShot(QWidget* widget, const std::string& name);

}  // namespace halden_test
