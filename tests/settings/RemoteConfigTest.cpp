// The remote-configuration hosts against the stand-in configuration
// libraries, opened from the program folder as the program opens them: the
// choice of library, the address and language each is given, a window that
// opens over the page, follows it and closes on every switch, the refusals
// the operator is told of, and the pop-up of a video window.
#include <gtest/gtest.h>

#include <QPushButton>

#include <QTreeWidget>

#include <QApplication>
#include <QDir>
#include <QPointer>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "live/CVideoManagerDlg.h"
#include "live/CVideoWnd.h"
#include "settings/CDlgRemoteConfig.h"
#include "settings/CRemoteConfigModel.h"
#include "settings/RemoteConfigLibs.h"
#include "settings/RemoteConfigRules.h"
#include "sys/SharedLibrary.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/settings/SimulatedRecorder.h"
#include "tools/nvrsim/NvrSim.h"
#include "ui/CResMsgDlg.h"

using namespace remotecfg;

namespace {

// The call log of a stand-in library, read through its own export.
class StubLog {
 public:
  // The file name must be the one the hosts load, because the log worth reading belongs to the
  // library the program calls. The result of opening is not checked here; Calls and NextResult
  // test the export they look up instead.
  explicit StubLog(const char* file) { m_lib.Open(ProgramFolder() + file); }
  // Returns the whole log so far, one entry per line. Reading does not empty it, so a test notes
  // the size first and asks Since for what came later. Without the export the text is empty and so
  // is the list, which fails a size check instead of crashing.
  std::vector<std::string> Calls() {
    auto fn = m_lib.Function<const char* (*)()>("CfgStub_Calls");
    std::vector<std::string> out;
    std::istringstream in(fn ? fn() : "");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // The calls made after the first `from`.
  std::vector<std::string> Since(size_t from) {
    auto all = Calls();
    // The start is clamped to the end: asking from 5 in a log of 3 gives an empty list, not an
    // iterator past the end.
    return std::vector<std::string>(all.begin() + std::min(from, all.size()), all.end());
  }
  // Sets what the library answers next; the refusal test passes -1 to get a refused handle.
  // Without the export nothing happens, and the expectations that follow would then fail.
  void NextResult(long value) {
    if (auto fn = m_lib.Function<void (*)(long)>("CfgStub_SetNextResult")) fn(value);
  }

 private:
  kavo::SharedLibrary m_lib;
};

// An online device with fixed port and login, so the tests can spell out the logged call in full.
// The record starts zeroed, which leaves nPltDev at 0 and makes the address the plain IP until a
// test sets a domain name.
DevInfo Device(int type, const char* ip, int vekNvr = 0, int onvif = 0, int halden = 0) {
  DevInfo d = MakeZeroDevInfo();
  d.DevType = type;
  d.VekNvr = vekNvr;
  d.OnvifDev = onvif;
  d.HaldenNvr = halden;
  d.Online = 1;
  d.PtzPort = 8091;
  kavo::CopyField(d.DevName, "Lobby");
  kavo::CopyField(d.DevId, ip);
  kavo::CopyField(d.IPAddr, ip);
  kavo::CopyField(d.LoginName, "operator");
  kavo::CopyField(d.LoginPsw, "s3cret");
  return d;
}

QWidget* StubWindowIn(QWidget* host, const char* library) {
  for (QWidget* w : host->findChildren<QWidget*>(QString(library) + "Window"))
    if (w->isVisible()) return w;
  return nullptr;
}

}  // namespace

// The rows pin the precedence of the fields. Type 0 goes to the web even with VekNvr 1 and
// HaldenNvr 1; a type 4 device with OnvifDev 1 goes to WebOnvif although HaldenNvr is set;
// OnvifDev 2 on type 3 does not count as 1 and stays with KavoConfig.
TEST(RemoteConfigRules, RouteByKindProtocolOnvifAndFamily) {
  struct Case {
    int type, vek, onvif, halden;
    CfgRoute route;
  } cases[] = {
      {0, 1, 0, 1, CfgRoute::WebDvs},     {4, 0, 0, 1, CfgRoute::WebDvs},     {4, 1, 1, 1, CfgRoute::WebOnvif},
      {4, 2, 0, 1, CfgRoute::Halden},     {4, 1, 0, 0, CfgRoute::Tessar},     {1, 0, 1, 0, CfgRoute::WebOnvif},
      {1, 0, 0, 1, CfgRoute::KavoConfig}, {2, 1, 0, 0, CfgRoute::KavoConfig}, {3, 0, 2, 0, CfgRoute::KavoConfig},
  };
  for (const Case& c : cases) {
    const DevInfo d = Device(c.type, "127.0.0.9", c.vek, c.onvif, c.halden);
    EXPECT_EQ(ChooseRoute(d), c.route) << c.type << "/" << c.vek << "/" << c.onvif << "/" << c.halden;
  }
  // The two web routes carry the message the operator is shown, while a route that opens a library
  // has 0, meaning none.
  EXPECT_EQ(RouteMessage(CfgRoute::WebDvs), 1408u);
  EXPECT_EQ(RouteMessage(CfgRoute::WebOnvif), 1506u);
  EXPECT_EQ(RouteMessage(CfgRoute::Tessar), 0u);
}

TEST(RemoteConfigRules, AddressesAndLanguages) {
  DevInfo d = Device(1, "127.0.0.9");
  EXPECT_EQ(AddressOf(d).address, "127.0.0.9");
  EXPECT_EQ(AddressOf(d).port, 8091);
  // With nPltDev set the domain name replaces the IP and the port becomes 0, although PtzPort
  // still holds 8091.
  d.nPltDev = 1;
  kavo::CopyField(d.DevDomainName, "KV1234567");
  EXPECT_EQ(AddressOf(d).address, "p2p://KV1234567");
  EXPECT_EQ(AddressOf(d).port, 0);
  // The libraries number languages differently: 1 gives Tessar 1 but Halden 2, and 2 gives them 2
  // and 1. Language 3 has its own text, "rs", yet gets the same two numbers as "en", and the
  // values 5 and 9 fall back to "en" altogether.
  struct Lang {
    int language;
    const char* text;
    int tessar, halden;
  } langs[] = {{0, "zh-cn", 0, 0}, {1, "en", 1, 2}, {2, "zh-tw", 2, 1},
               {3, "rs", 1, 2},    {5, "en", 1, 2}, {9, "en", 1, 2}};
  for (const Lang& l : langs) {
    EXPECT_STREQ(KavoConfigLanguage(l.language), l.text) << l.language;
    EXPECT_EQ(LibLanguagesFor(l.language).tessar, l.tessar) << l.language;
    EXPECT_EQ(LibLanguagesFor(l.language).halden, l.halden) << l.language;
  }
}

class RemoteConfigPage : public settings_test::SettingsWindowTest {
 protected:
  // Runs before the main window and its pages are built, so the libraries are already in place
  // when the pages first need them.
  void BeforeWindow() override { LoadLibrariesFrom(ProgramFolder()); }
  // The base must build the window before its tab and bar can be clicked. Handling the pending
  // events lets the layout settle, since the tests compare window geometry with the page's.
  void SetUp() override {
    SettingsWindowTest::SetUp();
    OpenConfigPage();
    ClickBar(CConfigToolDlg::IDC_BTN_REMOTE_CONFIG);
    QApplication::processEvents();
  }
  CDlgRemoteConfig* Page() const { return Mgr()->m_pDlgRemoteConfig; }
  // Empty while the box is hidden, so a text left from an earlier message is not taken for a new
  // one. Tests hide the box between steps for the same reason.
  QString MainMessage() { return dlg->m_pResMsgDlg->isVisible() ? dlg->m_pResMsgDlg->Text() : QString(); }
  // The member has the name of the namespace. Writing kavo:: in a test still reaches the
  // namespace, because the lookup of a name before :: skips variables.
  StubLog kavo{kKavoCfgLibrary};
  StubLog tessar{kTessarLibrary};
};

TEST_F(RemoteConfigPage, CameraWindowOpensOverThePageFollowsItAndClosesOnASwitch) {
  DevInfo cam = Device(DEV_TYPE_IPC, "127.0.0.21");
  // The log is cumulative, so the position before the action separates its calls from those made
  // earlier.
  const size_t from = kavo.Calls().size();
  Page()->ShowConfig(&cam);
  ASSERT_GT(Page()->m_hCfgHandle, 0);
  QWidget* w = StubWindowIn(Page(), "KavoRemoteConfig");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->geometry(), Page()->rect()) << "placed over the page's client area";
  const std::vector<std::string> opened = kavo.Since(from);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], "CFG_KAVO_Init(127.0.0.21,8091,operator,***,zh-cn)");
  // The library is given screen coordinates, while the geometry checked above is relative to the
  // page, so the expected text is built from ScreenRect.
  const QRect rc = Page()->ScreenRect();
  EXPECT_EQ(opened[1], "CFG_KAVO_ShowModelessDlg(" + std::to_string(Page()->m_hCfgHandle) + "," +
                           std::to_string(rc.left()) + "," + std::to_string(rc.top()) + "," +
                           std::to_string(rc.width()) + "," + std::to_string(rc.height()) + ")");
  Picture("remotecfg_camera_page");

  // The page grows with the main window: the window follows.
  Mgr()->ResizeDlg(0);
  QApplication::processEvents();
  EXPECT_EQ(w->geometry(), Page()->rect());

  // Kept now because the switch resets m_hCfgHandle to -1, and the closing calls must name the
  // handle that was open.
  const int handle = Page()->m_hCfgHandle;
  const size_t beforeSwitch = kavo.Calls().size();
  ClickBar(CConfigToolDlg::IDC_BTN_REMOTE_MAINT);
  EXPECT_EQ(Page()->m_hCfgHandle, -1);
  // The switch ends with the window hidden, then released.
  const std::vector<std::string> closed = kavo.Since(beforeSwitch);
  // At least two, not exactly two: other calls may come before the closing pair, and only the last
  // two entries are compared.
  ASSERT_GE(closed.size(), 2u);
  // A show call with an all-zero rectangle is how the window is hidden; the release of the same
  // handle must come after it.
  EXPECT_EQ(closed[closed.size() - 2], "CFG_KAVO_ShowModelessDlg(" + std::to_string(handle) + ",0,0,0,0)");
  EXPECT_EQ(closed.back(), "CFG_KAVO_UnInit(" + std::to_string(handle) + ")");
  EXPECT_FALSE(StubWindowIn(Page(), "KavoRemoteConfig"));
}

TEST_F(RemoteConfigPage, SecondDeviceClosesTheFirstOfflineLeavesItAndWebDevicesOnlyTell) {
  // VekNvr 1 without HaldenNvr makes this recorder a Tessar one.
  DevInfo nvr = Device(DEV_TYPE_NVR, "127.0.0.22", 1);
  const size_t t0 = tessar.Calls().size();
  Page()->ShowConfig(&nvr);
  EXPECT_EQ(Page()->m_bLibUIOpen, 1);
  // The log must hold the show call alone: on the page nothing is hidden first when no window is
  // open. The port is 40001, not the device's PtzPort of 8091.
  EXPECT_EQ(tessar.Since(t0), std::vector<std::string>{"Tessar_ShowConfigByKavo(operator,127.0.0.22,40001)"});
  ASSERT_TRUE(StubWindowIn(Page(), "Tessar"));
  Picture("remotecfg_tessar_page");

  // An offline device: told, and the open window stays.
  DevInfo offline = Device(DEV_TYPE_IPC, "127.0.0.23");
  offline.Online = 0;
  Page()->ShowConfig(&offline);
  EXPECT_EQ(MainMessage(), LoadString(821));
  EXPECT_EQ(Page()->m_bLibUIOpen, 1);
  EXPECT_TRUE(StubWindowIn(Page(), "Tessar"));

  // A camera next: the recorder's window goes first.
  const size_t t1 = tessar.Calls().size();
  DevInfo cam = Device(DEV_TYPE_IPC, "127.0.0.24");
  Page()->ShowConfig(&cam);
  // Comparing with a list of one entry proves both that the recorder's window was hidden and that
  // no second show was made.
  EXPECT_EQ(tessar.Since(t1), std::vector<std::string>{"Tessar_HideConfigByKavo()"});
  EXPECT_EQ(Page()->m_bLibUIOpen, 0);
  EXPECT_FALSE(StubWindowIn(Page(), "Tessar"));
  EXPECT_GT(Page()->m_hCfgHandle, 0);

  // Web-configured kinds: the camera's window has already been closed.
  struct Web {
    DevInfo dev;
    unsigned message;
  } webs[] = {{Device(DEV_TYPE_DVS, "127.0.0.25"), 1408},
              {Device(DEV_TYPE_NVR, "127.0.0.26", 0), 1408},
              {Device(DEV_TYPE_IPC, "127.0.0.27", 0, 1), 1506}};
  // The first web device closes the camera's window left from the step above; the later ones check
  // that nothing reopens. Hiding the box each time makes sure the message belongs to this device,
  // as the first two rows expect the same text.
  for (Web& web : webs) {
    dlg->m_pResMsgDlg->hide();
    Page()->ShowConfig(&web.dev);
    EXPECT_EQ(MainMessage(), LoadString(web.message)) << web.dev.IPAddr;
    EXPECT_EQ(Page()->m_hCfgHandle, -1);
    EXPECT_FALSE(StubWindowIn(Page(), "KavoRemoteConfig"));
  }
}

TEST_F(RemoteConfigPage, ARefusedOrMissingLibraryOpensNothingAndTellsTheOperator) {
  DevInfo cam = Device(DEV_TYPE_IPC, "127.0.0.31");
  // Set before ShowConfig, so that the next CFG_KAVO_Init is the call that fails.
  kavo.NextResult(-1);
  const size_t from = kavo.Calls().size();
  Page()->ShowConfig(&cam);
  EXPECT_EQ(Page()->m_hCfgHandle, -1);
  // The single entry is the refused login. Going on to the show call would pass the library a
  // handle of -1.
  EXPECT_EQ(kavo.Since(from).size(), 1u) << "no show for a refused handle";
  EXPECT_EQ(MainMessage(), LoadString(9501));

  DevInfo nvr = Device(DEV_TYPE_NVR, "127.0.0.32", 1);
  tessar.NextResult(-1);
  dlg->m_pResMsgDlg->hide();
  Page()->ShowConfig(&nvr);
  EXPECT_EQ(Page()->m_bLibUIOpen, 0);
  EXPECT_EQ(MainMessage(), LoadString(9501));

  // Libraries that are not in the folder.
  LoadLibrariesFrom(kavo::test::MakeTempDir("nolibs"));
  // The three devices take three routes, camera, Tessar and Halden, so each library is missed
  // once. The list holds copies, and each copy outlives the call that gets its address.
  for (DevInfo dev : {cam, nvr, Device(DEV_TYPE_NVR, "127.0.0.33", 1, 0, 1)}) {
    dlg->m_pResMsgDlg->hide();
    Page()->ShowConfig(&dev);
    // Message 9500 has a %1 placeholder filled in at run time. Only the text in front of it is
    // compared, which keeps the check independent of what is inserted.
    EXPECT_TRUE(MainMessage().startsWith(LoadString(9500).section("%1", 0, 0))) << MainMessage().toStdString();
    EXPECT_EQ(Page()->m_hCfgHandle, -1);
    EXPECT_EQ(Page()->m_bLibUIOpen, 0);
  }
  // The library folder is set for the program as a whole, not for this page, so it is put back
  // before the test ends.
  LoadLibrariesFrom(ProgramFolder());
}

TEST_F(RemoteConfigPage, VideoWindowPopupKeepsItsOwnCopyAndHidesOnCancel) {
  g_nRightUserManager = 1;
  // The test prepares the video window by hand, with a device, the watching flag and the user
  // right, and then calls the menu handler directly.
  CVideoWnd* wnd = dlg->m_pVideoManagerDlg->m_pVideoWnd[0];
  wnd->m_DevInfo = Device(DEV_TYPE_IPC, "127.0.0.41");
  wnd->m_bWatching = 1;
  const size_t from = kavo.Calls().size();
  wnd->OnRemoteConfig();
  auto popups = dlg->m_pVideoManagerDlg->findChildren<CRemoteConfigModel*>();
  // The pop-up is found as a child of the video manager. Exactly one must exist, since the same
  // object is expected to return at the second opening.
  ASSERT_EQ(popups.size(), 1);
  CRemoteConfigModel* popup = popups[0];
  EXPECT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->windowTitle(), LoadString(553));
  EXPECT_EQ(popup->size(), Page()->size()) << "the size of the configuration page";
  ASSERT_GT(popup->m_hCfgHandle, 0);
  // The login is the first call after the mark, with the video window's device, not one chosen on
  // the page.
  EXPECT_EQ(kavo.Since(from)[0], "CFG_KAVO_Init(127.0.0.41,8091,operator,***,zh-cn)");
  QWidget* w = StubWindowIn(popup, "KavoRemoteConfig");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->geometry(), popup->rect());
  QApplication::processEvents();
  Picture("remotecfg_popup_main");
  settings_test::SettingsWindowTest::Shot(popup, "remotecfg_popup");

  // The window switches to a recorder meanwhile; the pop-up still closes the camera's window.
  wnd->m_DevInfo = Device(DEV_TYPE_NVR, "127.0.0.42", 1);
  // The pop-up holds a copy of the record, so it still knows the camera after the video window has
  // moved on to a recorder.
  EXPECT_EQ(popup->m_DevInfo.DevType, DEV_TYPE_IPC);
  const int handle = popup->m_hCfgHandle;
  const size_t beforeCancel = kavo.Calls().size();
  popup->reject();  // Esc or the close box
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(popup->m_hCfgHandle, -1);
  // The handle was read before the cancel, which sets it to -1, so this proves that the camera's
  // own handle was released.
  EXPECT_EQ(kavo.Since(beforeCancel).back(), "CFG_KAVO_UnInit(" + std::to_string(handle) + ")");

  // The recorder next time, in the same pop-up: Tessar in its window.
  const size_t t0 = tessar.Calls().size();
  wnd->OnRemoteConfig();
  EXPECT_EQ(dlg->m_pVideoManagerDlg->findChildren<CRemoteConfigModel*>().size(), 1) << "one per video manager";
  EXPECT_TRUE(popup->isVisible());
  const auto calls = tessar.Since(t0);
  // Two calls here against one on the page: the pop-up hides Tessar before every showing, even
  // when none is open.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], "Tessar_HideConfigByKavo()") << "always hidden first";
  EXPECT_EQ(calls[1], "Tessar_ShowConfigByKavo(operator,127.0.0.42,40001)");
  EXPECT_TRUE(StubWindowIn(popup, "Tessar"));
  popup->reject();
  EXPECT_FALSE(StubWindowIn(popup, "Tessar"));
}

// Titles are matched whole. "Message from webpage" is closed, while "Message from a webpage"
// differs by one word and must stay open.
TEST_F(RemoteConfigPage, BrowserMessageBoxesCloseWithTheMainWindow) {
  struct Box {
    const char* title;
    bool closed;
  } boxes[] = {{"Message from webpage", true},
               {"来自网页的消息", true},
               {"Windows Internet Explorer", true},
               {"Microsoft Internet Explorer", true},
               {"Message from a webpage", false}};
  // The windows have no parent, which makes them top-level, and so no parent deletes them either;
  // the smart pointers do it when the test ends.
  std::vector<std::unique_ptr<QWidget>> windows;
  for (const Box& b : boxes) {
    windows.push_back(std::make_unique<QWidget>());
    // The table holds UTF-8 text with a Chinese title among the entries, so it is decoded
    // explicitly.
    windows.back()->setWindowTitle(QString::fromUtf8(b.title));
    windows.back()->show();
  }
  dlg->CloseBrowserMessageBoxes();
  for (size_t i = 0; i < windows.size(); ++i) EXPECT_EQ(windows[i]->isVisible(), !boxes[i].closed) << boxes[i].title;
}

namespace {

// The hosts with a recording stand-in in HaldenConfig's place.
class HaldenHosting : public RemoteConfigPage {
 protected:
  // The probe opens the same file that is put in HaldenConfig's place, so that it reads the log
  // the hosts' calls are written to.
  void BeforeWindow() override {
    LoadLibrariesFrom(ProgramFolder(), "libfake_halden.so");
    probe.Open(ProgramFolder() + "libfake_halden.so");
  }
  void TearDown() override {
    RemoteConfigPage::TearDown();
    LoadLibrariesFrom(ProgramFolder());
  }
  // Unlike StubLog, a read here empties the log: each comparison below lists only the calls made
  // since the previous read.
  std::vector<std::string> Calls() {
    auto fn = probe.Function<const char* (*)()>("Probe_Calls");
    std::vector<std::string> out;
    std::istringstream in(fn ? fn() : "");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  kavo::SharedLibrary probe;
};

}  // namespace

TEST_F(HaldenHosting, PageOpensMovesAndClosesTheRecordersWindow) {
  std::vector<std::string> start = Calls();
  ASSERT_FALSE(start.empty());
  EXPECT_EQ(start[0], "Halden_LoadLanguage(0)") << "the language once, before any window";

  DevInfo nvr = Device(DEV_TYPE_NVR, "127.0.0.61", 1, 0, 1);
  // A device reached by domain name, so the login is expected with the p2p address and port 0.
  nvr.nPltDev = 1;
  kavo::CopyField(nvr.DevDomainName, "KV0099");
  Page()->ShowConfig(&nvr);
  EXPECT_EQ(Page()->m_bLibUIOpen, 1);
  const QSize size = Page()->size();
  // The argument of Halden_MoveWindow is the reverse of the maximized state: 1 for a normal
  // window, 0 for a maximized one.
  const std::string narrow = dlg->m_bMaximized ? "0" : "1";
  // The order is fixed: log in, show at the page's size, then move. The start-up language call is
  // not in the list because the first read took it.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Halden_ConfigInitKavo(p2p://KV0099,0,operator,***)",
                                               "Halden_ShowConfigByKavo(1,parent," + std::to_string(size.width()) +
                                                   "x" + std::to_string(size.height()) + ")",
                                               "Halden_MoveWindow(" + narrow + ")"}));

  ClickBar(CConfigToolDlg::IDC_BTN_REMOTE_MAINT);
  EXPECT_EQ(Page()->m_bLibUIOpen, 0);
  EXPECT_EQ(Calls(), std::vector<std::string>{"Halden_CloseDlgByKavo()"});

  // A refused login: nothing is shown, the container goes, the operator is told.
  ClickBar(CConfigToolDlg::IDC_BTN_REMOTE_CONFIG);
  auto next = probe.Function<void (*)(long)>("Probe_NextLogin");
  // A missing export would leave a null function pointer, so the test stops here before calling
  // it.
  ASSERT_TRUE(next);
  next(-1000);
  dlg->m_pResMsgDlg->hide();
  nvr.nPltDev = 0;
  Page()->ShowConfig(&nvr);
  // The close call is made although nothing was shown, because the container is made before the
  // login's result is known to be bad. The address is the plain IP again, as nPltDev was cleared.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Halden_ConfigInitKavo(127.0.0.61,8091,operator,***)",
                                               "Halden_CloseDlgByKavo()"}));
  EXPECT_EQ(Page()->m_bLibUIOpen, 0);
  EXPECT_EQ(MainMessage(), LoadString(9501));
}

TEST_F(HaldenHosting, PopupTakesTheLibrarysSizeAndClosesOnCancel) {
  // Reads and drops the start-up calls, so the count of three below covers the pop-up alone.
  Calls();
  g_nRightUserManager = 1;
  CVideoWnd* wnd = dlg->m_pVideoManagerDlg->m_pVideoWnd[1];
  wnd->m_DevInfo = Device(DEV_TYPE_NVR, "127.0.0.62", 1, 0, 1);
  wnd->m_bWatching = 1;
  wnd->OnRemoteConfig();
  auto popups = dlg->m_pVideoManagerDlg->findChildren<CRemoteConfigModel*>();
  ASSERT_EQ(popups.size(), 1);
  CRemoteConfigModel* popup = popups[0];
  // For a Halden recorder the pop-up has a fixed size, 900 by 611 in the logged call, where the
  // other libraries' pop-up takes the size of the page.
  EXPECT_EQ(popup->size(), QSize(CRemoteConfigModel::kHaldenWidth, CRemoteConfigModel::kHaldenHeight));
  const std::vector<std::string> calls = Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], "Halden_ConfigInitKavo(127.0.0.62,8091,operator,***)");
  EXPECT_EQ(calls[1], "Halden_ShowConfigByKavo(1,parent,900x611)");
  popup->reject();
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(Calls(), std::vector<std::string>{"Halden_CloseDlgByKavo()"});
}

// The real configuration library, hosted as the program hosts it, against
// the simulated recorder: the page logs in, shows the library's container
// over itself, and a switch closes it, which logs the recorder out.
TEST_F(RemoteConfigPage, TheRealLibraryConfiguresASimulatedRecorder) {
  settings_test::SimulatedRecorder simulated;
  CNvrSim& recorder = simulated.Sim();
  std::string why;
  ASSERT_TRUE(simulated.Start(&why)) << why;
  // The inner Device supplies the loopback address; the outer one replaces port and login with
  // those the simulator listens on and accepts.
  DevInfo nvr = simulated.Device(Device(DEV_TYPE_NVR, "127.0.0.1", 1, 0, 1));
  Page()->ShowConfig(&nvr);
  ASSERT_EQ(Page()->m_bLibUIOpen, 1) << "a valid login handle";
  // Handles messages in up to 1000 short rounds and stops as soon as the condition holds. The
  // condition is evaluated once more at the end, so running out of rounds gives false and the
  // expectation fails.
  auto pump = [](const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); ++i) PumpMessages(10);
    return done();
  };
  EXPECT_TRUE(pump([&] { return !recorder.Requests().empty(); })) << "the container asked its first page";
  // The library deletes this window itself. A QPointer turns null at that moment, whereas a plain
  // pointer would dangle in the check after the switch.
  QPointer<QWidget> container;
  // The library's window has no name to search for here, so it is recognised as a visible direct
  // child of the page wider than 100 pixels.
  for (QWidget* w : Page()->findChildren<QWidget*>())
    if (w->parentWidget() == Page() && w->isVisible() && w->width() > 100) container = w;
  ASSERT_TRUE(container) << "the library's window sits in the page";
  Picture("remotecfg_halden_real");
  ClickBar(CConfigToolDlg::IDC_BTN_REMOTE_MAINT);
  EXPECT_EQ(Page()->m_bLibUIOpen, 0);
  // The library destroys its window when it closes.
  EXPECT_TRUE(pump([&] { return container.isNull() || !container->isVisible(); })) << "closed with the switch";
  // Stopped last, after the page has closed the library, so the recorder is still there to take
  // the logout.
  recorder.Stop();
}

namespace {

// The main window on a 1024x768 screen, the smallest the program is laid
// out for.
class HaldenOnASmallScreen : public RemoteConfigPage {
 protected:
  // Set in the constructor because SetUp copies the size into the global screen settings before it
  // builds the window; a later change would have no effect.
  HaldenOnASmallScreen() { screen = QSize(1024, 768); }
};

}  // namespace

// The real library in the page at 1024x768: the record page's Apply and the
// disk page's Format button lie whole inside the library's window.
TEST_F(HaldenOnASmallScreen, TheRecordPagesApplyAndTheDiskPagesFormatLieInsideTheWindow) {
  settings_test::SimulatedRecorder simulated;
  std::string why;
  ASSERT_TRUE(simulated.Start(&why)) << why;
  DevInfo nvr = simulated.Device(Device(DEV_TYPE_NVR, "127.0.0.1", 1, 0, 1));
  Page()->ShowConfig(&nvr);
  ASSERT_EQ(Page()->m_bLibUIOpen, 1);
  // A plain pointer is enough, as the window is not touched after the switch that closes it.
  QWidget* container = nullptr;
  for (QWidget* w : Page()->findChildren<QWidget*>())
    if (w->parentWidget() == Page() && w->isVisible() && w->width() > 100) container = w;
  ASSERT_TRUE(container);
  auto* tree = container->findChild<QTreeWidget*>(QStringLiteral("2016"));
  ASSERT_TRUE(tree);
  struct Case {
    const char* leaf;
    const char* button;
  };
  for (const Case& c : {Case{"录像计划", "2027"}, Case{"外设", "2120"}}) {
    SCOPED_TRACE(c.leaf);
    // The recursive search can also return a branch with the same text. Only an item without
    // children is selected, since the leaf is what the case names.
    for (QTreeWidgetItem* item : tree->findItems(QString::fromUtf8(c.leaf), Qt::MatchExactly | Qt::MatchRecursive))
      if (item->childCount() == 0) tree->setCurrentItem(item);
    QApplication::processEvents();
    QPushButton* button = nullptr;
    // The name can occur on several pages of the library. isVisibleTo picks the button whose page
    // is the one shown in the container.
    for (QPushButton* b : container->findChildren<QPushButton*>(QString::fromUtf8(c.button)))
      if (b->isVisibleTo(container)) button = b;
    ASSERT_TRUE(button);
    // The button's position is relative to its own parent, so it is mapped to the container first.
    // The whole rectangle must fit: a button at x 900 and 80 wide would fail in a container 950
    // wide.
    const QRect inContainer(button->mapTo(container, QPoint(0, 0)), button->size());
    EXPECT_TRUE(container->rect().contains(inContainer))
        << inContainer.x() << "," << inContainer.y() << " " << inContainer.width() << "x" << inContainer.height()
        << " in " << container->width() << "x" << container->height();
    // The container could itself reach past the main window and be cut off there, so the same
    // button is also measured against the main window.
    const QRect onWindow(button->mapTo(dlg.get(), QPoint(0, 0)), button->size());
    EXPECT_TRUE(dlg->rect().contains(onWindow));
    Picture(std::string("remotecfg_halden_1024_") + c.button);
  }
  ClickBar(CConfigToolDlg::IDC_BTN_REMOTE_MAINT);
  simulated.Sim().Stop();
}
