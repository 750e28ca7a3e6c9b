// Keyboard bytes typed on a pseudo-terminal reach the simulated cameras
// through the video grid: the focused window's camera in mode 0, every
// watching window's camera in mode 1.
#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QWidget>

#include <atomic>
#include <cstring>
#include <memory>

#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "live/CVideoManagerDlg.h"
#include "live/CVideoWnd.h"
#include "ptz/CPTZKeyboardCtrl.h"
#include "ptz/KeyboardParams.h"
#include "sdk/findra/FactoryLogin.h"
#include "sdk/mirtel/MirtelCtrl.h"
#include "sdk/pulvex/FakePulvexCtrl.h"
#include "sys/RegistryStore.h"
#include "tests/devctl/DevctlSupport.h"
#include "tests/live/LiveTestSupport.h"
#include "tests/ptz/PtzTestSupport.h"

namespace {

using namespace kavo::test;

// Builds the one-line form in which a camera's journal holds a "trans" text: blanks stand where
// the sent text has line ends. The device name comes first, so the same bytes can be counted for
// each camera apart.
std::string Journaled(const std::string& device, const std::string& hex) {
  return device + " ptz <xml> <cmd>trans</cmd> <data>" + hex + "</data> </xml>";
}

TEST(PtzKeyboardRouting, FocusedWindowInModeZeroEveryWindowInModeOne) {
  termios raw{};
  cfmakeraw(&raw);
  int master = -1, slave = -1;
  char name[128] = {};
  ASSERT_EQ(openpty(&master, &slave, name, &raw, nullptr), 0);
  // The settings line written below names port 4, and this value leads COM4 to the slave end of
  // the pair. It has to be there before the reader starts.
  kavo::RegistryStore::WriteValue(ptz::KeyboardPortKey(), "COM4", name);

  auto sim = devctl_test::StartDevSim(
      devctl_test::DevSimConfigText({{"cam1", "ipc", "127.0.0.2", ""}, {"cam2", "ipc", "127.0.0.3", ""}}));
  ASSERT_TRUE(sim);
  devctl_test::RecordingSink sink;
  CMirtelCtrl ctrl(devctl_test::FastOptions());
  ctrl.Advise(&sink);

  g_nDefDisplayMode = 4;
  g_nCurPage = 0;
  g_nScreenWidth = 1280;
  g_nScreenHeight = 1024;
  std::strcpy(g_szCurUserName, "admin");
  FakeComponents fakes;
  TestHost host;
  kavo::FakePulvexCtrl pulvex;
  DeviceRig rig{&pulvex};
  QWidget mainWnd;
  mainWnd.resize(1280, 1024);
  auto mgr = std::make_unique<CVideoManagerDlg>(0, 0, 1000, 800, &mainWnd, 0);
  for (int i = 0; i < 2; ++i) {
    const std::string cam = "cam" + std::to_string(i + 1);
    DevInfo d = MakeDev(cam.c_str());
    d.pMirtelCtrl = &ctrl;
    d.MirtelId = static_cast<int32_t>(ctrl.AddDevice(sim->Address(cam).c_str(), sim->ControlPort(cam), "admin",
                                                     findra::GetFactoryLogin().password.c_str()));
    // Waits until the sink has seen this camera's login, so the later journal counts do not depend
    // on how fast a login goes.
    ASSERT_TRUE(sink.WaitForStatus(d.MirtelId, MIRTEL_STATUS_LOGIN_OK)) << cam;
    mgr->AddWatch(i, rig.Add(d), 1, 0, 0, 1, 0, 1);
  }
  // The loop gave window i the camera numbered i + 1, so window 1 shows cam2. In mode 0 the bytes
  // must therefore reach cam2 and not cam1.
  mgr->SelectWnd(1);

  ASSERT_TRUE(
      ptz::WriteParamsFile(ptz::KeyboardParamsPath(),
                           "Switch=1,COMPort=4,BandRate=9600,DataBits=8,StopBits=10,Verify=NONE,FlowControl=NONE"));
  CPTZKeyboardCtrl reader;
  reader.m_onCommand = [&](const std::string& text) { mgr->SendPtzCmd(text.c_str()); };
  ASSERT_EQ(reader.StartHandleKCMsg(), 0);

  g_nKbConfigMode = 0;
  ASSERT_EQ(write(master, "\x81\x01", 2), 2);
  ASSERT_TRUE(ptz_test::PumpUntil([&] { return sim->Journal().Count(Journaled("cam2", "8101")) == 1; }));
  // The mode changes only after the journal shows 8101. Switched sooner, those bytes could still
  // be on their way and be routed to both cameras.
  g_nKbConfigMode = 1;
  ASSERT_EQ(write(master, "\x81\x02", 2), 2);
  ASSERT_TRUE(ptz_test::PumpUntil([&] {
    return sim->Journal().Count(Journaled("cam1", "8102")) == 1 && sim->Journal().Count(Journaled("cam2", "8102")) == 1;
  }));
  g_nKbConfigMode = 0;
  // Checked last on purpose: cam1 has by now received the later 8102, so a zero count for 8101
  // does not come from looking too early.
  EXPECT_EQ(sim->Journal().Count(Journaled("cam1", "8101")), 0u);

  // The reader goes first because its callback calls through mgr, which the next line empties.
  reader.StopHandleKBMsg();
  mgr.reset();
  kavo::RegistryStore::DeleteValue(ptz::KeyboardPortKey(), "COM4");
  close(master);
  close(slave);
}

}  // namespace
