/*
 * Drives the settings page the way a user would and records what it asks of its surroundings.
 * PageTest::SetUp installs the host, the message box handler and manual timers; MakePage then
 * builds and shows the page, and the small helpers reach its widgets by control id. PageHost notes
 * calls by name and answers them from values the test has set. Teardown runs in the opposite
 * direction, with the page going first because it may still use what was installed before it.
 */
#include "tests/devsettings/PageTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

#include "core/Settings.h"
#include "devices/COnvifMonitor.h"
#include "devices/CStreamSessions.h"
#include "live/LiveControls.h"
#include "sdk/cloud/CloudAccount.h"
#include "sdk/findra/FakeFindraCtrl.h"
#include "sdk/findra/FindraCtrl.h"
#include "sys/StringTable.h"
#include "tests/devctl/DevctlSupport.h"
#include "tests/devsettings/DevSettingsSupport.h"

namespace devsettings_test {

// Null for a window that shows nothing. Otherwise the pointer leads into the map itself, so
// changes made through it stay visible to the test.
DevInfo* PageHost::WndDevInfo(int wnd) {
  auto it = wnds.find(wnd);
  return it == wnds.end() ? nullptr : &it->second;
}

// The session state is noted as text at the time of the call, so a test can tell whether the
// sessions existed at that moment, whatever happens to them later.
int PageHost::ReopenWatch(int wnd, DevInfo* dev) {
  Add("ReopenWatch", {std::to_string(wnd), dev->DevName, dev->DevId, dev->pRtspEvent1 ? "sessions" : "none"});
  return 0;
}

int PageHost::TVWallRemoveDecoder(const DevInfo& dev, int remove) {
  Add("TVWallRemoveDecoder", {dev.DevName, std::to_string(remove)});
  return Result("TVWallRemoveDecoder");
}

// The verdict follows from the login result: with a result of 77 it is 0, with a result of 0 it is
// relkVerdict.
intptr_t PageHost::RelkLogin(const char* ip, int port, const char* user, const char* digest, int32_t* verdict) {
  Add("RelkLogin", {ip, std::to_string(port), user, digest});
  const intptr_t login = Result("RelkLogin");
  *verdict = login ? 0 : relkVerdict;
  return login;
}

int PageHost::RelkInviteDeviceList(intptr_t login) {
  Add("RelkInviteDeviceList", {std::to_string(login)});
  return Result("RelkInviteDeviceList");
}

int PageHost::CloudGetDevInfo(const char* host, int port, const char* devId, const char* user, const char* password,
                              char* reply, unsigned* size) {
  if (!realCloud) return RecordingHost::CloudGetDevInfo(host, port, devId, user, password, reply, size);
  Add("CloudGetDevInfo", {host, devId, user});
  // The leading :: picks the free function; without it the method would call itself.
  return ::CloudGetDevInfo(host, port, devId, user, password, reply, size);
}

void OnNextModal(std::function<void(QWidget*)> act) {
  auto* poll = new QTimer(qApp);  // freed with the application when no box came
  QObject::connect(poll, &QTimer::timeout, [poll, act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    // Stopped before act runs, since act may spin the event loop and the timer would then fire
    // again for the same dialog. deleteLater is used because the timer is still inside its own
    // signal here.
    poll->stop();
    poll->deleteLater();
    act(modal);
  });
  poll->start(10);
}

CloudSettings UseCloudAt(int port) {
  const CloudSettings saved = GetCloudSettings();
  CloudSettings s = saved;
  s.port = port;
  s.timeoutMs = 3000;
  SetCloudSettings(s);
  return saved;
}

// Has to run before MakePage, so that the page already meets the fake components, the host and the
// handler while it initialises.
void PageTest::SetUp() {
  ResetLists();
  CMsgTarget::SetManualTimers(true);
  devices_test::UseFakeSessionComponents();
  SetDevicesHost(&host);
  kavo::SetMsgBoxHandler([this](const kavo::MsgBoxRequest& r) {
    boxes.push_back(r.text);
    // A test only sets Ok or Cancel: Ok becomes Yes on a Yes/No box, and a box with just an Ok
    // button gets Ok even when the answer is Cancel.
    if (r.buttons == kavo::MsgBoxButtons::YesNo)
      return answer == kavo::MsgBoxAnswer::Ok ? kavo::MsgBoxAnswer::Yes : answer;
    return r.buttons == kavo::MsgBoxButtons::Ok ? kavo::MsgBoxAnswer::Ok : answer;
  });
}

void PageTest::MakePage(std::unique_ptr<IFindraCtrl> search) {
  page = std::make_unique<CSettingDevInfoDlg>();
  // The search control is handed over before OnInitDialog, and the page takes ownership of it.
  page->SetSearchCtrl(search ? std::move(search) : std::make_unique<FakeFindraCtrl>());
  page->resize(1000, 625);
  page->OnInitDialog();
  page->show();
  QApplication::processEvents();
}

void PageTest::TearDown() {
  // The page is destroyed while the host and the handler are still installed, and the sessions are
  // deleted after it.
  page.reset();
  CStreamSessions::Instance().DeleteAll(g_pPulvexCtrl);
  kavo::SetMsgBoxHandler({});
  SetDevicesHost(nullptr);
  CMsgTarget::SetManualTimers(false);
  ResetLists(false);
}

void PageTest::Type(int id, const QString& text) { static_cast<QLineEdit*>(page->Ctrl(id))->setText(text); }

void PageTest::Choose(int combo, int index) {
  auto* box = static_cast<QComboBox*>(page->Ctrl(combo));
  box->setCurrentIndex(index);
  // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is raised by hand
  // to run the page's handler.
  emit box->activated(index);
}

void PageTest::Check(int id, bool on) { static_cast<QAbstractButton*>(page->Ctrl(id))->setChecked(on); }

// click() does nothing on a disabled button, so a test that expects an effect also relies on the
// button being enabled.
void PageTest::Click(int id) { static_cast<QAbstractButton*>(page->Ctrl(id))->click(); }

QString PageTest::Text(int id) const {
  QWidget* w = page->Ctrl(id);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText();
  return {};
}

bool PageTest::Enabled(int id) const { return page->Ctrl(id)->isEnabled(); }

bool PageTest::Asked(int stringId) const {
  return std::find(boxes.begin(), boxes.end(), LoadString(stringId)) != boxes.end();
}

void PageTest::Screenshot(const std::string& name) {
  const char* dir = std::getenv("KAVO_SCREENSHOT_DIR");
  if (!dir || !*dir) return;
  QDir().mkpath(dir);
  QApplication::processEvents();
  page->grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// The assertion leaves only this method; the calling test goes on, with mirtel still null.
void DevSimPageTest::StartDevices(const std::string& config) {
  sim = devctl_test::StartDevSim(config);
  ASSERT_TRUE(sim);
  mirtel = std::make_unique<CMirtelCtrl>(devctl_test::FastOptions());
  g_pMirtelCtrl = mirtel.get();
}

// Dereferences sim, so StartDevices must have succeeded first.
std::unique_ptr<IFindraCtrl> DevSimPageTest::MakeSearch() { return devctl_test::FastSearch(*sim); }

// The page goes first, then the discovered entries, which the vector holds as raw pointers. The
// control may be null if StartDevices stopped early.
void DevSimPageTest::TearDown() {
  PageTest::TearDown();
  for (OnvifDevEntry* e : g_vecOnvifDev) delete e;
  g_vecOnvifDev.clear();
  if (mirtel) mirtel->Close();
  g_pMirtelCtrl = nullptr;
}

}  // namespace devsettings_test
