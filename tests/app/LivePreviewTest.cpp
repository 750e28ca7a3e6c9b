// The preview page of the real main window, driven as an operator drives it:
// a camera opened from the device tree, and a click on its video window
// that selects it in the tree again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>
#include <string>

#include "app/CLumoraDlg.h"
#include "app/CPageDlg.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "devices/CDeviceListDlg.h"
#include "devices/CTreeCtrl.h"
#include "live/CVideoManagerDlg.h"
#include "live/CVideoWnd.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/devctl/DevctlSupport.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/playback/RecordPageInput.h"
#include "tools/rtspserver/RtspTestServer.h"
#include "ui/CXImageButton.h"

namespace {

using kavo::test::WaitUntil;

// Plays one simulated camera in the real main window and checks that a click on its picture
// selects it in the device tree. SetUp puts two servers behind a single device entry: the
// simulator answers on the control port, the RTSP server on the video port. It then fills the
// global group and device lists, builds the dialog on them and fires its start timers by hand. The
// test starts the video from the tree and then goes the way back, from window to tree. TearDown
// closes the dialog while both servers still exist.
class LivePreview : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // A skip or a failed assertion in SetUp can leave dlg null, and GoogleTest still calls
    // TearDown; CloseMainWindow accepts a null dialog.
    if (!kavo::CRtspTestServer::Available(&why)) GTEST_SKIP() << why;
    ASSERT_TRUE(rtsp.Start(&why, 0, "320x240")) << why;
    sim = devctl_test::StartDevSim(devctl_test::DevSimConfigText(
        {{"cam1", "ipc", "127.0.0.1", std::string("user = admin\npassword = ") + kavo::CRtspTestServer::Password()}}));
    ASSERT_TRUE(sim);
    // Has to run before the lists are filled, because it empties g_lstDevInfo.
    app_test::PrepareMainWindow();
    g_nRightSurPTZ = 1;  // the operator may watch live video
    DevGroupInfo group{};
    std::snprintf(group.GroupName, sizeof group.GroupName, "%s", "Default");
    g_lstDevGroupInfo.push_back(group);
    DevInfo camera = MakeZeroDevInfo();
    std::snprintf(camera.DevId, sizeof camera.DevId, "%s", "127.0.0.1");
    std::snprintf(camera.DevName, sizeof camera.DevName, "%s", "Front Door");
    std::snprintf(camera.GroupName, sizeof camera.GroupName, "%s", "Default");
    std::snprintf(camera.IPAddr, sizeof camera.IPAddr, "%s", "127.0.0.1");
    std::snprintf(camera.LoginName, sizeof camera.LoginName, "%s", "admin");
    std::snprintf(camera.LoginPsw, sizeof camera.LoginPsw, "%s", kavo::CRtspTestServer::Password());
    camera.DevType = DEV_TYPE_IPC;
    camera.PtzPort = sim->ControlPort("cam1");
    camera.VideoPort = rtsp.Port();
    g_lstDevInfo.push_back(camera);
    dlg = std::make_unique<CLumoraDlg>();
    dlg->OnInitDialog();
    dlg->show();
    // PrepareMainWindow made the timers manual, so these two steps happen only when fired here.
    dlg->FireTimer(ID_TIMER_INIT_DEVTREE);  // the device connections
    dlg->FireTimer(ID_TIMER_SHOW_DEVTREE);  // and the tree
  }
  void TearDown() override {
    app_test::CloseMainWindow(dlg);
    // CloseMainWindow empties the device list but not the groups; without this, "Default" would
    // stay for the next test.
    g_lstDevGroupInfo.clear();
    sim.reset();
  }
  kavo::CRtspTestServer rtsp;
  std::unique_ptr<CDevSim> sim;
  std::unique_ptr<CLumoraDlg> dlg;
};

// Opened by a double click in the tree, it plays; after another window was chosen,
// a click on the camera's window selects the camera in the tree again.
TEST_F(LivePreview, AClickOnAVideoWindowSelectsItsCameraInTheTree) {
  QTest::mouseClick(dlg->m_pPageDlg->Tab(1), Qt::LeftButton);
  ASSERT_EQ(g_nCurPage, 0) << "the preview page is shown";
  CTreeCtrl* tree = dlg->m_pDeviceListDlg->Tree();
  HTREEITEM item = app_test::FindTreeItem(tree, "Front Door");
  ASSERT_TRUE(item) << "the tree lists the camera";
  ASSERT_TRUE(WaitUntil([&] { return g_lstDevInfo.front().Online == 1; }, 20000)) << "the camera is online";
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
  CVideoManagerDlg* grid = dlg->m_pVideoManagerDlg;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (int i = 0; i < grid->m_nWndCount; ++i)
          if (grid->m_pVideoWnd[i]->m_bWatching) return true;
        return false;
      },
      20000))
      << "the camera plays in a window";
  // The loop has no bound of its own; it relies on the wait above having found a watching window.
  int shown = 0;
  while (!grid->m_pVideoWnd[shown]->m_bWatching) ++shown;
  // m_bWatching alone does not prove that a picture is painted, so the colours in the render area
  // are counted too.
  ASSERT_TRUE(WaitUntil([&] { return kavo::test::PictureColours(grid->m_pVideoWnd[shown]->RenderArea()) > 20; }, 20000))
      << "with the camera's pictures";
  // Any window but the camera's will do: with shown 0 it is window 1, with shown 3 it is window 0.
  CVideoWnd* other = grid->m_pVideoWnd[shown == 0 ? 1 : 0];
  QTest::mouseClick(other->RenderArea(), Qt::LeftButton, {}, other->RenderArea()->rect().center());
  // The double click may have left the camera selected; moving to the root makes sure that the
  // last check sees the effect of the window click.
  tree->SelectItem(tree->GetRootItem());
  CVideoWnd* camera = grid->m_pVideoWnd[shown];
  QTest::mouseClick(camera->RenderArea(), Qt::LeftButton, {}, camera->RenderArea()->rect().center());
  EXPECT_EQ(grid->m_nSelWnd, shown);
  HTREEITEM selected = tree->GetSelectedItem();
  ASSERT_TRUE(selected);
  EXPECT_EQ(tree->GetItemText(selected), "Front Door") << "the window's camera is selected in the tree";
  app_test::SaveScreenshot(dlg.get(), "preview-window-selects-camera");
}

}  // namespace
