/*
 * Lets a test drive the container on its own thread against a simulated recorder or the SDK's
 * recording fake. Waits run the event loop until a condition holds, so answers can arrive
 * meanwhile; logging in, also from FakeSession, relies on this. ManualTime and FakeSession install
 * global hooks when built and remove them when destroyed, so their lifetime must enclose the code
 * that depends on them.
 */
#include "tests/haldenconfig/HaldenTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTreeWidget>
#include <QWidget>

#include <cstdlib>

#include "haldenconfig/CTessarDlg.h"
#include "haldenconfig/HaldenConfig.h"
#include "haldenconfig/HaldenTime.h"
#include "sys/MsgTarget.h"
#include "tests/support/TestSupport.h"

namespace halden_test {

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  // The condition is tested before the clock, so one that already holds succeeds whatever the
  // timeout.
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    PumpMessages(10);
  }
  return true;
}

int LogIn(halden::CTessarDlg& dlg, const char* address, int port, const char* user, const char* password) {
  dlg.LoginDevice(address, port, user, password);
  // The result is ignored: after a timeout the handle is returned as it stands.
  PumpUntil([&] { return !dlg.LoginPending(); });
  return dlg.LoginHandle();
}

std::unique_ptr<CNvrSim> StartRecorder(int channels) {
  NvrSimOptions options;
  options.channels = channels;
  options.user = kUser;
  options.password = kPassword;
  auto sim = std::make_unique<CNvrSim>(options);
  std::string error;
  if (!sim->Start(&error)) return nullptr;
  return sim;
}

int CountRequests(CNvrSim& sim, uint8_t type, int command) {
  int n = 0;
  for (const NvrRequest& r : sim.Requests())
    if (r.type == type && r.command == command) ++n;
  return n;
}

std::unique_ptr<QWidget> MakeHostWindow() {
  auto host = std::make_unique<QWidget>();
  host->resize(1016, 758);
  host->show();
  return host;
}

ManualTime::ManualTime() {
  // The hooks capture this object, so it must stay in place until the destructor removes them.
  halden::SetTickSource([this] { return m_now; });
  halden::SetSleeper([this](int ms) { m_sleeps.push_back(ms); });
  CMsgTarget::SetManualTimers(true);
}

ManualTime::~ManualTime() {
  CMsgTarget::SetManualTimers(false);
  halden::SetSleeper(nullptr);
  halden::SetTickSource(nullptr);
}

void SelectPageLeaf(halden::CTessarDlg& dlg, const QString& name) {
  for (QTreeWidgetItem* item : dlg.Tree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive))
    if (item->childCount() == 0) return dlg.Tree()->setCurrentItem(item);
}

FakeSession::FakeSession() { dravik::SetImplementation(&fake); }

FakeSession::~FakeSession() {
  // The container goes first, while the fake is still installed, so whatever its teardown asks of
  // the SDK reaches the fake.
  dlg.reset();
  dravik::SetImplementation(nullptr);
}

bool FakeSession::Open() {
  host = MakeHostWindow();
  dlg = std::make_unique<halden::CTessarDlg>();
  handle = LogIn(*dlg, "127.0.0.1", 8000, kUser, kPassword);
  if (handle <= 0 || !dlg->Create(host.get())) return false;
  dlg->ShowInRect(host.get(), HaldenRect{0, 0, 0, 0});
  return true;
}

std::string SaveShot(QWidget* widget, const std::string& name) {
  const char* dir = std::getenv("KAVO_SCREENSHOT_DIR");
  std::string path = (dir ? std::string(dir) + "/" : kavo::test::HomeDir()) + name + ".png";
  return widget->grab().save(QString::fromStdString(path)) ? path : std::string();
}

}  // namespace halden_test
