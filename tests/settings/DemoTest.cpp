// Tried as a new user would: the demo data folder made as scripts/run.sh
// makes it, the real main window, the configuration manager opened from the
// page tab bar, a camera of the test RTSP server (with its simulated device
// control) added through the device settings page, and watched on the
// preview page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include <cstring>
#include <filesystem>
#include <regex>

#include "app/CLumoraDlg.h"
#include "app/LoginLogic.h"
#include "core/AppInit.h"
#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "devices/CDeviceListDlg.h"
#include "devices/CSettingDevInfoDlg.h"
#include "devices/CTreeCtrl.h"
#include "live/CRtspEvents.h"
#include "live/CVideoManagerDlg.h"
#include "live/CVideoWnd.h"
#include "live/LiveControls.h"
#include "sdk/flowen/CFlowenCtrl.h"
#include "settings/CCfgManagerDlg.h"
#include "sys/DialogService.h"
#include "sys/MsgTarget.h"
#include "sys/TextCodec.h"
#include "tests/devctl/DevctlSupport.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/devsim/DevSim.h"
#include "tools/rtspserver/RtspTestServer.h"
#include "ui/CXImageButton.h"

namespace {

// Plays one user's path from an empty demo folder to running video, with a real RTSP server and a
// simulated device behind it. The steps depend on their order: the ports and the password of the
// two servers go into the device form, the record that results must come online, and its tree item
// then opens the video. Login and connections finish in the event loop, so the test waits for
// conditions with a time limit. Painted reads the player's frame count, which proves that pictures
// arrive.
uint64_t Painted(CVideoWnd* w) {
  CRtspEvents* s = w->RenderingSession();
  auto* player = dynamic_cast<kavo::CFlowenCtrl*>(s ? s->MainPlayer() : nullptr);
  return player ? player->GetStats().paintedFrames : 0;
}

// Returns the first item in tree order with exactly this text, or null, also for an empty tree.
HTREEITEM FindItem(CTreeCtrl* tree, const std::string& text) {
  for (HTREEITEM i = tree->GetRootItem(); i; i = tree->GetNextItemPreOrder(i))
    if (tree->GetItemText(i) == text) return i;
  return nullptr;
}

void Shot(QWidget* w, const std::string& name) {
  // Lets pending layout and painting finish first. The picture is always taken and checked, but
  // saved only when the environment variable names a folder.
  QApplication::processEvents();
  const QImage image = w->grab().toImage();
  EXPECT_FALSE(image.isNull());
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR")) image.save(QString(dir) + "/" + name.c_str() + ".png");
}

TEST(Demo, ANewUserAddsACameraThroughTheConfigurationManagerAndWatchesIt) {
  std::string why;
  // A machine that cannot run the server skips the test with the reason instead of failing it.
  if (!kavo::CRtspTestServer::Available(&why)) GTEST_SKIP() << why;
  kavo::CRtspTestServer server;
  ASSERT_TRUE(server.Start(&why, 0, "640x480")) << why;
  // One password serves the stream, the simulated device and the form; a difference would make one
  // of the two logins fail.
  const std::string password = kavo::CRtspTestServer::Password();
  auto sim = devctl_test::StartDevSim(
      devctl_test::DevSimConfigText({{"cam1", "ipc", "127.0.0.1", "user = admin\npassword = " + password}}));
  ASSERT_TRUE(sim);

  // The folder must be ready before AppInit, and the digest returned here is what the local login
  // is given.
  const std::string digest = settings_test::PrepareDemoFolder(KAVOCTL_PATH);
  AppInit();
  g_nScreenWidth = 1280;
  g_nScreenHeight = 1024;
  g_nMainWndHeight = 1024;
  ASSERT_EQ(login::LocalLogin("admin", digest), 0);
  kavo::CopyField(g_szCurUserName, "admin");
  // Answers each message box with OK, so that no box waits for a person and stops the test.
  const kavo::MsgBoxHandler previous = kavo::SetMsgBoxHandler(
      [](const kavo::MsgBoxRequest&) { return kavo::MsgBoxAnswer::Ok; });

  auto dlg = std::make_unique<CLumoraDlg>();
  dlg->OnInitDialog();
  dlg->show();
  ASSERT_TRUE(kavo::test::WaitUntil([&] { return g_pMirtelCtrl != nullptr; }, 10000)) << "the device tree starts";

  // The configuration page, its device sub-page.
  dlg->m_pPageDlg->Tab(4)->click();
  CCfgManagerDlg* mgr = dlg->m_pCfgManagerDlg;
  CSettingDevInfoDlg* page = mgr->m_pSettingDevInfoDlg;
  ASSERT_TRUE(page->isVisible());
  // Control ids with the text to type. The form takes two ports, one for the stream and one for
  // the device control, and both are read from the running servers.
  const std::pair<int, QString> fields[] = {
      {1054, "Front Door"},
      {1049, "127.0.0.1"},
      {1051, QString::number(server.Port())},
      {1053, QString::number(sim->ControlPort("cam1"))},
      {1050, "admin"},
      {1052, QString::fromStdString(password)},
  };
  for (const auto& [id, text] : fields) {
    auto* edit = static_cast<QLineEdit*>(page->Ctrl(id));
    ASSERT_TRUE(edit) << id;
    edit->setText(text);
  }
  static_cast<QAbstractButton*>(page->Ctrl(1121))->click();
  EXPECT_EQ(page->LastMessage(), 609) << "added";
  DevInfo* cam = nullptr;
  // cam points into the global list itself, so the wait below sees Online change; the record must
  // stay in the list until then.
  for (DevInfo& d : g_lstDevInfo)
    if (std::strcmp(d.DevName, "Front Door") == 0) cam = &d;
  ASSERT_TRUE(cam);
  EXPECT_TRUE(kavo::test::WaitUntil([&] { return cam->Online != 0; }, 15000)) << "the device control logged in";
  EXPECT_NE(FindItem(mgr->m_pDevListDlg->Tree(), "Front Door"), nullptr);
  Shot(dlg.get(), "demo-camera-added");

  // Watched from the preview page's device list, as a double click does.
  dlg->m_pPageDlg->Tab(1)->click();
  ASSERT_EQ(g_nCurPage, 0);
  CTreeCtrl* tree = dlg->m_pDeviceListDlg->Tree();
  HTREEITEM item = FindItem(tree, "Front Door");
  ASSERT_TRUE(item);
  // The handler takes a position, so the item's centre is passed as the mouse would give it.
  dlg->m_pDeviceListDlg->OnNMDblclkTreeDev(tree->visualItemRect(item).center());
  CVideoWnd* wnd = nullptr;
  ASSERT_TRUE(kavo::test::WaitUntil(
      [&] {
        // Looks for the first watching window and keeps it once found. Opening and five painted
        // frames share the one limit of 20 seconds.
        for (int i = 0; i < CVideoManagerDlg::kWndCount && !wnd; ++i)
          if (dlg->m_pVideoManagerDlg->m_pVideoWnd[i]->m_bWatching) wnd = dlg->m_pVideoManagerDlg->m_pVideoWnd[i];
        return wnd && Painted(wnd) >= 5;
      },
      20000))
      << "video shown";
  Shot(dlg.get(), "demo-camera-watched");

  dlg->m_bExit = 1;
  dlg->OnClose();
  // The window is destroyed before the old handler returns, so a box raised while closing is still
  // answered.
  dlg.reset();
  kavo::SetMsgBoxHandler(previous);
}

}  // namespace
