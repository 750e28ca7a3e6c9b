// The e-map page as the operator uses it: maps added through the add-map
// dialog with real JPEG and PNG pictures, a sub-map with its hot spot, the
// right-click menu, device icons dropped, moved, deleted and blinking, the
// map video window, zoom, and the map files across a restart.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <filesystem>

#include "core/GlobalLists.h"
#include "sys/DialogService.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "tests/support/TestSupport.h"
#include "ui/CResMsgDlg.h"
#include "wallmap/CAddMapDlg.h"
#include "wallmap/CMapManagerDlg.h"

namespace {

// Runs a real CMapManagerDlg and its map view with mouse events sent straight to the widget, and
// checks the model, the message texts, the painted pixels and the saved files. The fixture starts
// each test with an empty map folder and three devices in the global list, then opens the page.
// Commands go through OnCommand, and a right click has to come before those that use the clicked
// point or the remembered device. Restart builds a new page, so only what reached the files
// survives it.
void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button) {
  QMouseEvent ev(type, at, w->mapToGlobal(at), button, type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                 Qt::NoModifier);
  QApplication::sendEvent(w, &ev);
}

// A plan of a site: walls on a light floor, drawn with Qt and saved in the
// format the name asks for.
std::string MakePicture(const std::string& name, int w, int h, QColor floor) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(floor);
  QPainter p(&img);
  p.setPen(QPen(QColor(60, 60, 60), 6));
  p.drawRect(20, 20, w - 40, h - 40);
  p.drawLine(w / 2, 20, w / 2, h / 2);
  p.drawLine(20, h / 2, w - 120, h / 2);
  // Painting has to end before the image is saved, while the painter no longer holds it.
  p.end();
  const std::string path = kavo::test::MakeTempDir("pictures" + name) + name;
  // QImage::save gets no format argument, so Qt picks JPEG or PNG from the file extension.
  EXPECT_TRUE(img.save(QString::fromStdString(path)));
  return path;
}

// Name and id get the same text, so these tests do not tell apart which of the two a lookup uses.
DevInfo Camera(const char* name, const char* ip) {
  DevInfo d = MakeZeroDevInfo();
  kavo::CopyField(d.DevName, name);
  kavo::CopyField(d.DevId, name);
  kavo::CopyField(d.IPAddr, ip);
  d.DevType = 1;
  return d;
}

// Owns the page and the last menu built. The map pointer is only borrowed from the page and is
// valid until the page is replaced.
class MapPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs before Open, because maps saved by an earlier test would otherwise be there for the new
    // page to load.
    std::filesystem::remove_all(mapfile::Folder());
    g_lstDevInfo = {Camera("Gate", "127.0.0.51"), Camera("Lobby", "127.0.0.52"), Camera("Store", "127.0.0.53")};
    Open();
  }
  void TearDown() override {
    // The handlers set in the tests capture local variables by reference. Those are gone once the
    // test body has returned, so the handler has to be removed before anything else happens here.
    kavo::SetMsgBoxHandler({});
    // The menu goes before the page: if it is a child of the map, Qt would delete it along with
    // the page and the unique_ptr would delete it a second time.
    menu.reset();
    page.reset();
    g_lstDevInfo.clear();
  }
  // Imitates a program restart. Nothing is saved here on purpose of the test's own: what was not
  // written before the call is lost. The device list stays as it is.
  void Restart() {
    menu.reset();
    page.reset();
    Open();
  }
  void Open() {
    page = std::make_unique<CMapManagerDlg>(QRect(0, 0, 800, 600), nullptr);
    page->show();
    // Has to be fetched again for each new page, since the old pointer dangles after a restart.
    map = page->m_pMapDlg;
  }
  // The operator's way: the menu command, then the dialog's fields and Add.
  void AddThroughDialog(int command, const QString& name, const std::string& path) {
    map->OnCommand(command);
    CAddMapDlg* dlg = map->m_pAddMapDlg;
    EXPECT_TRUE(dlg->isVisible());
    // One dialog object serves all additions, so this catches text left over from the previous
    // use.
    EXPECT_TRUE(dlg->NameEdit()->text().isEmpty()) << "the fields start empty";
    dlg->NameEdit()->setText(name);
    // The path field is disabled for typing, but setText still works on a disabled widget, which
    // stands in for the Browse button and its file dialog.
    dlg->PathEdit()->setText(QString::fromStdString(path));
    dlg->OnBnClickedAdd();
  }
  // Sends the press and then closes the menus found below the map. The event is delivered
  // synchronously, so this helper relies on the menu being shown without a nested event loop;
  // otherwise the press would not return.
  void RightClick(QPoint at) {
    Mouse(map, QEvent::MouseButtonPress, at, Qt::RightButton);
    for (QMenu* m : map->findChildren<QMenu*>()) m->close();
  }
  // Builds a fresh menu and finds the action whose data holds the command id. The fixture keeps
  // the menu, so the returned action lives until the next call, a restart or the end of the test.
  // The result is null if no action carries the id.
  QAction* MenuItem(int id) {
    menu = map->BuildMenu();
    for (QAction* a : menu->actions())
      if (a->data().toInt() == id) return a;
    return nullptr;
  }
  // Looks the icon up anew on each call and returns null if the device has none. The pointer leads
  // into the model's own list, so do not keep it across calls that add or remove icons.
  const MapDevInfo* Icon(const char* dev) {
    const int i = map->Model().FindIcon(dev);
    return i < 0 ? nullptr : &map->Model().Devs()[i];
  }

  std::unique_ptr<CMapManagerDlg> page;
  CMapDlg* map = nullptr;
  std::unique_ptr<QMenu> menu;
};

TEST_F(MapPageTest, TheAddMapDialogChecksItsFieldsAndAlwaysCloses) {
  CAddMapDlg* dlg = map->m_pAddMapDlg;
  map->OnCommand(CMapDlg::kCmdAddMap);
  EXPECT_EQ(dlg->NameEdit()->maxLength(), 30);
  // Key events are used here rather than setText, so that the limit is tested the way an operator
  // would meet it.
  QTest::keyClicks(dlg->NameEdit(), QString(31, 'n'));
  EXPECT_EQ(dlg->NameEdit()->text().size(), 30) << "a 31st character cannot be typed";
  EXPECT_FALSE(dlg->PathEdit()->isEnabled()) << "only Browse fills the path";
  dlg->NameEdit()->clear();
  dlg->OnBnClickedAdd();
  // Name and path are both empty at this point, so this message shows that the name is checked
  // first. The path is complained about only once a name is there, and the dialog stays open both
  // times.
  EXPECT_EQ(dlg->MsgDlg()->Text(), LoadString(1008));
  EXPECT_TRUE(dlg->isVisible());
  dlg->NameEdit()->setText("Site");
  dlg->OnBnClickedAdd();
  EXPECT_EQ(dlg->MsgDlg()->Text(), LoadString(1009));
  EXPECT_TRUE(dlg->isVisible());

  const std::string jpg = MakePicture("site.jpg", 1200, 900, QColor(235, 230, 210));
  // The dialog is still open with "Site" in its name field, so this call also shows that the
  // command clears the fields of a dialog already on screen.
  AddThroughDialog(CMapDlg::kCmdAddMap, "Site", jpg);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(map->CurrentMap(), "Site");
  AddThroughDialog(CMapDlg::kCmdAddMap, "Site", jpg);
  // A name already taken is reported by the map's own message window, not by the one of the
  // dialog, which is closed by then.
  EXPECT_EQ(map->MsgDlg()->Text(), LoadString(1005));
  EXPECT_FALSE(dlg->isVisible()) << "closed whether or not the name was taken";
  EXPECT_EQ(map->Model().Maps().size(), 1u);
}

TEST_F(MapPageTest, SubMapsIconsAlarmsAndARestart) {
  const std::string jpg = MakePicture("site.jpg", 1200, 900, QColor(235, 230, 210));
  const std::string png = MakePicture("hall.png", 640, 480, QColor(210, 225, 240));
  EXPECT_FALSE(MenuItem(CMapDlg::kCmdAddSubMap)->isEnabled()) << "no map shown yet";
  AddThroughDialog(CMapDlg::kCmdAddMap, "Site", jpg);
  // The clicked point is kept by the map and becomes the hot spot of the sub-map added next.
  RightClick(QPoint(600, 150));
  AddThroughDialog(CMapDlg::kCmdAddSubMap, "Hall", png);
  const MapInfo* hall = map->Model().FindMap("Hall");
  ASSERT_TRUE(hall);
  EXPECT_EQ(hall->bSubMap, 1);
  EXPECT_STREQ(hall->szParentMap, "Site");
  EXPECT_EQ(QPoint(hall->x, hall->y), QPoint(600, 150)) << "the hot spot is where the menu was opened";
  EXPECT_EQ(map->CurrentMap(), "Hall");
  // Adding a map also shows it, so Back is needed to return to the parent before devices are
  // dropped there.
  map->OnCommand(CMapDlg::kCmdBack);
  EXPECT_EQ(map->CurrentMap(), "Site");

  // Devices dropped from the tree.
  map->OnDropDevice(map->mapToGlobal(QPoint(200, 300)).x(), map->mapToGlobal(QPoint(200, 300)).y(),
                    &g_lstDevInfo.front());
  // OnDropDevice takes screen coordinates and stores them relative to the map, hence the
  // mapToGlobal calls here and the plain (200, 300) expected below.
  map->OnDropDevice(map->mapToGlobal(QPoint(420, 380)).x(), map->mapToGlobal(QPoint(420, 380)).y(),
                    &*std::next(g_lstDevInfo.begin()));
  ASSERT_TRUE(Icon("Gate"));
  EXPECT_EQ(QPoint(Icon("Gate")->x, Icon("Gate")->y), QPoint(200, 300));

  // Dropping a placed device again asks; Cancel leaves the icon where it is.
  std::vector<QString> asked;
  // Replaces the message box, so no window waits for an answer, and records each text to prove
  // that the question was asked exactly once.
  kavo::SetMsgBoxHandler([&](const kavo::MsgBoxRequest& r) {
    asked.push_back(r.text);
    return kavo::MsgBoxAnswer::Cancel;
  });
  map->OnDropDevice(map->mapToGlobal(QPoint(50, 50)).x(), map->mapToGlobal(QPoint(50, 50)).y(), &g_lstDevInfo.front());
  EXPECT_EQ(asked, std::vector<QString>{LoadString(1006)});
  EXPECT_EQ(Icon("Gate")->x, 200);
  kavo::SetMsgBoxHandler({});

  // The right click remembers the icon; empty ground keeps it.
  RightClick(QPoint(205, 295));
  // The click is 5 pixels off the icon's position on both axes, which still counts as a hit.
  EXPECT_EQ(map->RememberedDev(), "Gate");
  EXPECT_EQ(map->InfoText(), LoadString(1003) + ":Gate\n" + LoadString(1004) + ":127.0.0.51");
  RightClick(QPoint(700, 500));
  EXPECT_EQ(map->RememberedDev(), "Gate");
  // The click on empty ground changed the info text to that of the map, but the delete command
  // still works on the device remembered from the click before.
  EXPECT_TRUE(MenuItem(CMapDlg::kCmdDeleteDevice)->isEnabled());
  EXPECT_EQ(map->InfoText(), LoadString(1000) + ":" + QString::fromStdString(jpg) + "\n" + LoadString(1001) + ":Site");
  // This point is 5 pixels from the hot spot at (600, 150). The text then describes the sub-map,
  // with label 1002 in place of the 1001 used for the map itself.
  RightClick(QPoint(595, 155));
  EXPECT_EQ(map->InfoText(), LoadString(1000) + ":" + QString::fromStdString(png) + "\n" + LoadString(1002) + ":Hall");

  // The alarm blink touches the icon on the shown map only, and is never stored.
  map->SetMapDevAlarm("Gate", 1);
  EXPECT_EQ(Icon("Gate")->nAlarm, 1);
  page->grab();  // painted in alarm
  const QImage shot = page->grab().toImage();
  // The picture is written only if the environment variable is set; a normal run leaves no file.
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR")) shot.save(QString(dir) + "/emap-site.png");
  // Samples the pixel (190, 300): the icon's corner is taken as 14 pixels left of and above its
  // position, and the sample lies 4 pixels in and 14 down from there. This expects the map at the
  // page's origin and a device pixel ratio of 1.
  const QColor alarm = shot.pixelColor(200 - 14 + 4, 300 - 14 + 14);
  EXPECT_GT(alarm.red(), 180) << "the alarm icon";
  EXPECT_LT(alarm.green(), 100);
  // Saved while the alarm is still on, so the check after the restart shows that the state does
  // not come back from the file.
  ASSERT_TRUE(map->SaveMapInfo());

  Restart();
  // Chosen explicitly, so that the clicks below do not depend on which map a new page shows first.
  map->ShowMap("Site");
  ASSERT_EQ(map->Model().Maps().size(), 2u);
  ASSERT_TRUE(Icon("Lobby"));
  EXPECT_EQ(Icon("Gate")->nAlarm, 0) << "an icon never starts in alarm";

  // A click on the hot spot opens the sub-map; a click on an icon its video.
  Mouse(map, QEvent::MouseButtonPress, QPoint(605, 145), Qt::LeftButton);
  EXPECT_EQ(map->CurrentMap(), "Hall");
  map->ShowMap("Site");
  Mouse(map, QEvent::MouseButtonPress, QPoint(419, 381), Qt::LeftButton);
  CMapVideodlg* video = map->m_pMapVideoDlg;
  EXPECT_TRUE(video->isVisible());
  EXPECT_EQ(video->size(), QSize(352, 288));
  // QRect::bottomRight is one pixel inside the true corner, so one is added on both axes. The
  // window's lower right corner then meets the centre of the map.
  EXPECT_EQ(video->geometry().bottomRight() + QPoint(1, 1), map->mapToGlobal(map->rect().center()));
  EXPECT_EQ(video->windowTitle(), "Lobby");
  video->SwitchFullScreen();
  EXPECT_TRUE(video->FullScreen());
  video->SwitchFullScreen();
  EXPECT_EQ(video->size(), QSize(352, 288)) << "full screen twice restores the window";
  video->CloseVideo();
  EXPECT_TRUE(video->isHidden());
  // Hiding the window is not enough: closing must also end the watching.
  EXPECT_FALSE(video->m_pVideoWnd->m_bWatching);
}

TEST_F(MapPageTest, DeletingAMapTakesItsSubTreeAndSaves) {
  const std::string jpg = MakePicture("site.jpg", 800, 600, QColor(235, 230, 210));
  AddThroughDialog(CMapDlg::kCmdAddMap, "Site", jpg);
  RightClick(QPoint(100, 100));
  AddThroughDialog(CMapDlg::kCmdAddSubMap, "A", jpg);
  // A is shown after it was added. Without going back, B would become a sub-map of A rather than
  // of Site.
  map->OnCommand(CMapDlg::kCmdBack);
  RightClick(QPoint(300, 100));
  AddThroughDialog(CMapDlg::kCmdAddSubMap, "B", jpg);  // B is shown now
  RightClick(QPoint(50, 50));
  AddThroughDialog(CMapDlg::kCmdAddSubMap, "B1", jpg);
  // B1 is the map shown now, so this icon ends up two levels below Site.
  map->OnDropDevice(map->mapToGlobal(QPoint(60, 60)).x(), map->mapToGlobal(QPoint(60, 60)).y(), &g_lstDevInfo.back());
  AddThroughDialog(CMapDlg::kCmdAddMap, "Other", jpg);
  // Adding Other made it the current map, and the delete command acts on the current one.
  map->ShowMap("Site");

  std::vector<QString> asked;
  // Captured by reference, so the later change to Ok takes effect without setting a new handler.
  kavo::MsgBoxAnswer answer = kavo::MsgBoxAnswer::Cancel;
  kavo::SetMsgBoxHandler([&](const kavo::MsgBoxRequest& r) {
    asked.push_back(r.text);
    return answer;
  });
  map->OnCommand(CMapDlg::kCmdDeleteMap);
  EXPECT_EQ(asked, std::vector<QString>{LoadString(1007)}) << "an icon lies two levels down";
  // Site, A, B, B1 and Other are all still there: Cancel stops the whole deletion, not just the
  // part with icons.
  EXPECT_EQ(map->Model().Maps().size(), 5u);
  answer = kavo::MsgBoxAnswer::Ok;
  map->OnCommand(CMapDlg::kCmdDeleteMap);
  ASSERT_EQ(map->Model().Maps().size(), 1u);
  EXPECT_STREQ(map->Model().Maps()[0].szMapName, "Other");
  EXPECT_TRUE(map->Model().Devs().empty());
  EXPECT_EQ(map->CurrentMap(), "") << "a top map has no parent to show";
  // No save is called in this test, so the size of exactly one record proves that the deletion
  // wrote the files itself.
  EXPECT_EQ(std::filesystem::file_size(mapfile::MapInfoPath()), mapfile::kMapRecord) << "saved";
  EXPECT_EQ(std::filesystem::file_size(mapfile::MapDevInfoPath()), 0u);
}

TEST_F(MapPageTest, DeletedDevicesLeaveTheMapForGood) {
  const std::string jpg = MakePicture("site.jpg", 800, 600, QColor(235, 230, 210));
  AddThroughDialog(CMapDlg::kCmdAddMap, "Site", jpg);
  // The number of icons placed so far shifts the drop point: Gate lands at x = 100, Lobby at 200
  // and Store at 300. This keeps the icons apart, and the right click at (200, 100) below finds
  // Lobby. The cast is needed because OnDropDevice takes a pointer to non-const.
  for (const DevInfo& d : g_lstDevInfo)
    map->OnDropDevice(map->mapToGlobal(QPoint(100, 100)).x() + static_cast<int>(map->Model().Devs().size()) * 100,
                      map->mapToGlobal(QPoint(100, 100)).y(), const_cast<DevInfo*>(&d));
  ASSERT_EQ(map->Model().Devs().size(), 3u);
  RightClick(QPoint(200, 100));
  EXPECT_EQ(map->RememberedDev(), "Lobby");
  map->OnCommand(CMapDlg::kCmdDeleteDevice);
  // Removes by name without any click, the second way for a device to leave the map. As there is
  // no explicit save before the restart, both ways have to save on their own.
  map->DelMapDev("Store");
  Restart();
  ASSERT_EQ(map->Model().Devs().size(), 1u) << "both removals were saved";
  EXPECT_STREQ(map->Model().Devs()[0].szDevName, "Gate");
}

TEST_F(MapPageTest, ZoomAndDragMoveOnlyTheImage) {
  const std::string big = MakePicture("big.jpg", 1800, 1400, QColor(235, 230, 210));
  map->SetOperateMode(CMapDlg::kModeZoomIn);
  EXPECT_EQ(map->Mode(), CMapDlg::kModeNormal) << "ignored while no map is shown";
  AddThroughDialog(CMapDlg::kCmdAddMap, "Big", big);
  map->SetOperateMode(CMapDlg::kModeZoomIn);
  EXPECT_NE(map->cursor().shape(), Qt::ArrowCursor) << "the zoom cursor, on the view only";
  // A newly shown picture fills the whole 800x600 view, whatever its own size.
  const MapRect before = map->ImageRect();
  EXPECT_EQ(before, (MapRect{0, 0, 800, 600}));
  Mouse(map, QEvent::MouseButtonPress, QPoint(400, 300), Qt::LeftButton);
  // One step is a tenth of the excess: (1800 - 800) / 10 = 100 and (1400 - 600) / 10 = 80 on each
  // side.
  EXPECT_EQ(map->ImageRect(), (MapRect{-100, -80, 900, 680}));
  map->SetOperateMode(CMapDlg::kModeZoomOut);
  Mouse(map, QEvent::MouseButtonPress, QPoint(400, 300), Qt::LeftButton);
  EXPECT_EQ(map->ImageRect(), before);
  map->SetOperateMode(CMapDlg::kModeNormal);
  EXPECT_EQ(map->ImageRect(), before);

  // For this picture the excess is negative, (300 - 800) / 10 = -50, so an unguarded step would
  // shrink it inside the view.
  const std::string small = MakePicture("small.jpg", 300, 200, QColor(235, 230, 210));
  AddThroughDialog(CMapDlg::kCmdAddMap, "Small", small);
  map->SetOperateMode(CMapDlg::kModeZoomIn);
  Mouse(map, QEvent::MouseButtonPress, QPoint(400, 300), Qt::LeftButton);
  EXPECT_EQ(map->ImageRect(), before) << "an image no larger than the view does not grow";
}

}  // namespace
