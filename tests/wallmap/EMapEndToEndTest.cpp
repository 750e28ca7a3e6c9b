// The e-map through the whole program: maps made on the page appear in the
// main window's map list, cameras of devsim are dropped on the map, a
// camera's alarm makes its icon blink, and a click on an icon plays the
// camera's live video from the test RTSP server; a click on another icon
// replaces it, and leaving the page closes it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <filesystem>
#include <functional>

#include "alarms/CAlarmListDlg.h"
#include "app/CLumoraDlg.h"
#include "app/CPageDlg.h"
#include "core/GlobalLists.h"
#include "devices/CDevTree.h"
#include "devices/CDeviceListDlg.h"
#include "live/CRtspEvents.h"
#include "sys/TextCodec.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/devsim/DevSim.h"
#include "ui/CXImageButton.h"
#include "wallmap/CAddMapDlg.h"
#include "wallmap/CDrawTVwallDlg.h"
#include "wallmap/CMapManagerDlg.h"
#include "wallmap/CTVWallDlg.h"
#include "wallmap/CTVWallManager.h"
#include "wallmap/TvWallFile.h"

namespace {

// sendEvent delivers synchronously, so the widget's handlers have finished when this returns. The
// release reports no button still held, as a real one does.
void Click(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

// The share of an image's pixels that show the camera's colour bars
// (strongly coloured), as against black bars, frames and the dialog's grey.
double PictureShare(const QImage& shot) {
  // Saturation runs from 0 to 255; black and grey have 0, so they never pass the threshold of 120.
  int coloured = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) coloured += shot.pixelColor(x, y).hsvSaturation() > 120;
  return double(coloured) / (shot.width() * shot.height());
}

// Waits until the map video shows the picture over most of its window.
bool FillsWithPicture(QWidget* window) {
  // Kept outside the lambda so that the last measured share can go into the failure message. A
  // fresh grab is taken at each poll.
  double share = 0;
  const bool ok = kavo::test::WaitUntil([&] { return (share = PictureShare(window->grab().toImage())) > 0.5; }, 10000);
  if (!ok)
    ADD_FAILURE() << "the picture covers " << int(share * 100) << "% of the " << window->width() << "x"
                  << window->height() << " window";
  return ok;
}

// Paints a simple floor plan and returns its full path. The name doubles as the file name, and its
// suffix decides the format: site.jpg becomes a JPEG, room.png a PNG.
std::string Picture(const char* name, QColor floor) {
  QImage img(1024, 768, QImage::Format_RGB32);
  img.fill(floor);
  QPainter p(&img);
  p.setPen(QPen(QColor(70, 70, 70), 8));
  p.drawRect(30, 30, 964, 708);
  p.drawLine(500, 30, 500, 400);
  p.drawLine(30, 400, 800, 400);
  p.end();
  const std::string path = kavo::test::MakeTempDir(std::string("emap-") + name) + name;
  EXPECT_TRUE(img.save(QString::fromStdString(path)));
  return path;
}

// Sets up the cameras' two sides: the base class supplies the RTSP server for video, devsim the
// control connections and alarms. Both must be running before the device list is filled, since
// each entry carries their ports.
class EMapEndToEnd : public kavo::test::RtspServerTest {
 protected:
  void SetUp() override {
    RtspServerTest::SetUp();
    // The base SetUp may skip or fail. TearDown still runs then, which is why it tests dlg and sim
    // for null.
    if (IsSkipped() || HasFatalFailure()) return;
    // Starts without maps stored by an earlier run, which would otherwise add to the map list.
    std::filesystem::remove_all(mapfile::Folder());
    std::string error;
    ASSERT_TRUE(
        ParseDevSimConfig("[search]\nport = 0\n"
                          "[device gate]\nkind = ipc\naddress = 127.0.0.1\nport = 0\nuser = admin\npassword = pw\n"
                          "[device lobby]\nkind = ipc\naddress = 127.0.0.1\nport = 0\nuser = admin\npassword = pw\n",
                          config, &error))
        << error;
    // The configuration asks for port 0, so the real ports are not known in advance; they are read
    // with ControlPort after Start.
    sim = std::make_unique<CDevSim>(config);
    ASSERT_TRUE(sim->Start(&error)) << error;
    app_test::PrepareMainWindow();
    app_test::SelectTestLanguage();
    g_nCurPage = 0;
    for (const char* name : {"gate", "lobby"})
      g_lstDevInfo.push_back(
          app_test::DevsimCamera(name, name[0] == 'g' ? "Gate" : "Lobby", sim->ControlPort(name), server.Port()));
    dlg = std::make_unique<CLumoraDlg>();
    dlg->OnInitDialog();
    dlg->FireTimer(200);  // the device connections
  }
  void TearDown() override {
    // The main window goes first, while the simulator and the RTSP server it is connected to still
    // run; the base class is torn down last.
    if (dlg) app_test::CloseMainWindow(dlg);
    if (sim) sim->Stop();
    g_nLanguage = 0;
    kavo::SelectLanguage(0);
    RtspServerTest::TearDown();
  }
  // Sends the menu command directly and then fills in the dialog it leads to, as a user would. The
  // test body must have set map first.
  void AddMap(int command, const char* name, const std::string& path) {
    map->OnCommand(command);
    map->m_pAddMapDlg->NameEdit()->setText(name);
    map->m_pAddMapDlg->PathEdit()->setText(QString::fromStdString(path));
    map->m_pAddMapDlg->OnBnClickedAdd();
  }
  void Drop(DevInfo& dev, QPoint at) {
    // The main window takes the drop in screen coordinates, whereas the tests give positions on
    // the map.
    const QPoint g = map->mapToGlobal(at);
    dlg->OnDropDevOnMap(g.x(), g.y(), &dev);
  }
  // The result of FindIcon is used as an index without a check, so the name must already have an
  // icon; the test asserts this after dropping. The reference points into the model's own list.
  const MapDevInfo& Icon(const char* name) { return map->Model().Devs()[map->Model().FindIcon(name)]; }

  DevSimConfig config;
  std::unique_ptr<CDevSim> sim;
  std::unique_ptr<CLumoraDlg> dlg;
  // Borrowed from the main window and null until the test body has opened the map page.
  CMapDlg* map = nullptr;
};

TEST_F(EMapEndToEnd, IconsBlinkOnAlarmAndOpenTheCameraVideo) {
  // SetUp pushed gate first and lobby last, so the two ends of the list are the two cameras.
  DevInfo& gate = g_lstDevInfo.front();
  DevInfo& lobby = g_lstDevInfo.back();
  ASSERT_TRUE(kavo::test::WaitUntil([&] { return gate.Online == 1 && lobby.Online == 1; }, 15000))
      << "the cameras log in";
  dlg->show();
  dlg->ShowEMapPage();
  ASSERT_EQ(g_nCurPage, 5);
  map = dlg->m_pMapManagerDlg->m_pMapDlg;
  CDeviceListDlg* list = dlg->m_pDeviceListDlg;
  // Switches the side list over to maps, so that the tree searched below holds them.
  list->OnBnClickedBtnMapList();

  AddMap(CMapDlg::kCmdAddMap, "Site", Picture("site.jpg", QColor(236, 232, 214)));
  Click(map, QPoint(640, 160), Qt::RightButton);
  // The menu opened by the right click is closed unused, because AddMap issues the command itself.
  for (QMenu* m : map->findChildren<QMenu*>()) m->close();
  AddMap(CMapDlg::kCmdAddSubMap, "Server room", Picture("room.png", QColor(214, 226, 240)));
  EXPECT_NE(CDevTree::GetInstance()->FindItemByText(list->Tree(), "Server room"), nullptr)
      << "the main window's map list shows the new sub-map";
  // Returns to the first map so that the drops and the later clicks on the same points happen on
  // one map.
  map->ShowMap("Site");
  Drop(gate, QPoint(220, 300));
  Drop(lobby, QPoint(420, 480));
  ASSERT_GE(map->Model().FindIcon("Gate"), 0) << "dropped through the main window";
  ASSERT_GE(map->Model().FindIcon("Lobby"), 0);

  CMapVideodlg* video = map->m_pMapVideoDlg;
  Click(map, QPoint(220, 300));
  ASSERT_TRUE(video->isVisible());
  // The session may not exist yet in early polls, so the pointer is tested before its
  // received-data flag is read.
  ASSERT_TRUE(kavo::test::WaitUntil(
      [&] {
        return video->m_pVideoWnd->RenderingSession() && video->m_pVideoWnd->RenderingSession()->m_bDataRecv != 0;
      },
      20000))
      << "the camera's live video plays in the map window";
  EXPECT_STREQ(video->m_pVideoWnd->m_DevInfo.DevName, "Gate");
  EXPECT_EQ(video->size(), QSize(352, 288));
  EXPECT_TRUE(FillsWithPicture(video)) << "the picture fills the map video window";
  app_test::ScreenShot(video, "emap-video");
  // Remembered so that the second double click can be shown to restore both place and size.
  const QRect small = video->geometry();
  const auto doubleClick = [&] {
    // The double click goes to the video area inside the dialog, not to the dialog itself.
    QWidget* area = video->m_pVideoWnd;
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPoint(20, 20), area->mapToGlobal(QPoint(20, 20)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &dbl);
  };
  doubleClick();
  EXPECT_TRUE(video->FullScreen()) << "a double click in the video";
  EXPECT_EQ(video->size(), dlg->size()) << "over the main window";
  EXPECT_EQ(video->m_pVideoWnd->height(), dlg->height() - 30) << "leaving the bottom 30 pixels";
  EXPECT_TRUE(FillsWithPicture(video->m_pVideoWnd)) << "and the picture goes with it";
  doubleClick();
  EXPECT_EQ(video->geometry(), small);
  // This is the point where lobby was dropped. Switching must do two things: show the new camera
  // and release the old one's watch.
  Click(map, QPoint(420, 480));
  EXPECT_STREQ(video->m_pVideoWnd->m_DevInfo.DevName, "Lobby") << "another icon replaces what it shows";
  EXPECT_EQ(gate.IsWatching, 0) << "the first camera's watch ended";

  dlg->ShowPreviewPage();
  ASSERT_EQ(g_nCurPage, 0);
  EXPECT_TRUE(video->isHidden()) << "leaving the page closes the map video";
  EXPECT_FALSE(video->m_pVideoWnd->m_bWatching);
  EXPECT_EQ(lobby.IsWatching, 0);
  dlg->ShowEMapPage();
  ASSERT_EQ(g_nCurPage, 5);

  // The call toggles the linkage and returns the new state, so 1 confirms that it is now on.
  ASSERT_EQ(dlg->m_pAlarmListDlg->SwitchAlarmLinkage(), 1) << "alarms blink while linked";
  // The alarm starts in the simulator and reaches the program over the device connection, so its
  // arrival has to be awaited before the blink timer is fired.
  ASSERT_TRUE(sim->RaiseAlarm("gate", 14, 0, "motion"));
  ASSERT_TRUE(kavo::test::WaitUntil([&] { return gate.AlarmFlag == 1; }, 10000)) << "the alarm reaches the program";
  if (g_nCurPage != 5) dlg->ShowEMapPage();   // the linkage may have brought the preview forward
  dlg->SetTimer(ID_TIMER_ALARM_BLINK, 1000);  // as the deferred start sets it
  // Each firing flips the icon of the alarming camera: Gate goes from 0 to 1 here and back to 0 on
  // the next firing, while Lobby stays at 0.
  dlg->FireTimer(ID_TIMER_ALARM_BLINK);
  EXPECT_EQ(Icon("Gate").nAlarm, 1) << "the icon blinks";
  EXPECT_EQ(Icon("Lobby").nAlarm, 0);
  const QImage shot = dlg->m_pMapManagerDlg->grab().toImage();
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR")) shot.save(QString(dir) + "/emap-alarm-devsim.png");
  // 220 - 14 + 3 = 209, so the sample lies 11 pixels left of the drop point. It is mapped to the
  // manager page because that is the widget in the picture.
  const QPoint gateAt = map->mapTo(dlg->m_pMapManagerDlg, QPoint(220 - 14 + 3, 300));
  // Much red with little green tells the alarm icon from the map's pale floor, whose green is 232.
  EXPECT_GT(shot.pixelColor(gateAt).red(), 180);
  EXPECT_LT(shot.pixelColor(gateAt).green(), 100) << "drawn as the alarm icon";
  dlg->FireTimer(ID_TIMER_ALARM_BLINK);
  EXPECT_EQ(Icon("Gate").nAlarm, 0) << "and back";
}

}  // namespace

namespace {

// Needs neither cameras nor servers: the wall page is tested on an empty device list, with the
// stored wall file removed so that no earlier layout is loaded.
class TvWallInMainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is created up front, so it exists when the wall is stored there.
    std::filesystem::create_directories(kavo::test::HomeDir() + "Config");
    std::remove(tvwall::FilePath().c_str());
    app_test::PrepareMainWindow();
    g_nCurPage = 0;
    dlg = std::make_unique<CLumoraDlg>();
    dlg->OnInitDialog();
  }
  void TearDown() override { app_test::CloseMainWindow(dlg); }
  std::unique_ptr<CLumoraDlg> dlg;
};

TEST_F(TvWallInMainWindow, ThePageAndItsLayoutDialogWorkInTheMainWindow) {
  dlg->show();
  dlg->ShowTVWallPage();
  ASSERT_EQ(g_nCurPage, 4);
  CTVWallManager* page = dlg->m_pTVWallManager;
  ASSERT_TRUE(page->isVisible());
  CTVWallDlg* grid = page->GridView();
  EXPECT_EQ(grid->size(), page->size()) << "on the main screen the grid fills the page";
  dlg->ShowTVWallLayoutDlg();
  auto* layout = static_cast<CDrawTVwallDlg*>(dlg->m_pDrawTVwallDlg);
  ASSERT_TRUE(layout->isVisible());
  // The combos count from 1, so index 3 means 4 rows and index 5 means 6 columns.
  layout->RowsCombo()->setCurrentIndex(3);
  layout->ColsCombo()->setCurrentIndex(5);
  layout->OnOK();
  EXPECT_EQ(grid->Model().Rows(), 4);
  EXPECT_EQ(grid->Model().Cols(), 6);
  // Taken after OnOK, since the new grid has new cells. Points 5 pixels inside a box's corner fall
  // clearly within that cell.
  const WallBox first = grid->Model().Cells()[0], last = grid->Model().Cells()[5];
  Click(grid, QPoint(first.l + 5, first.t + 5));  // a click alone draws nothing
  EXPECT_TRUE(grid->Model().Monitors().empty());
  // A drag is sent by hand as press, move and release, because Click has no move in between. The
  // monitor must reach from the cell of the press to the cell of the release, hence nEnd is 5.
  QMouseEvent press(QEvent::MouseButtonPress, QPoint(first.l + 5, first.t + 5),
                    grid->mapToGlobal(QPoint(first.l + 5, first.t + 5)), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(grid, &press);
  const QPoint to(last.l + 5, last.t + 5);
  // During a move no button changes, so the first button argument is NoButton, while the second
  // reports the left one still held.
  QMouseEvent move(QEvent::MouseMove, to, grid->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grid, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, to, grid->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(grid, &release);
  ASSERT_EQ(grid->Model().Monitors().size(), 1u) << "a monitor over two columns of four rows";
  EXPECT_EQ(grid->Model().Monitors()[0].nEnd, 5);
  const QImage shot = dlg->grab().toImage();
  // The picture is saved just when the environment variable names a folder; the test's result does
  // not depend on it.
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR")) shot.save(QString(dir) + "/tvwall-page.png");
}

}  // namespace
