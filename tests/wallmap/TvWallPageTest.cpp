// The TV-wall grid view as the operator uses it: monitors drawn with the
// mouse, decoders and cameras dropped on them, the decoder tour button,
// and the wall's file across a restart. The play lists go through the real
// device-control channel to devsim's decoder, which opens the streams of
// the real RTSP test server with FFmpeg.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/PatrolInfo.h"
#include "sdk/findra/FactoryLogin.h"
#include "sdk/mirtel/FakeMirtelCtrl.h"
#include "sdk/mirtel/MirtelCtrl.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "tests/devctl/DevctlSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/rtspserver/RtspTestServer.h"
#include "ui/CResMsgDlg.h"
#include "wallmap/CDrawTVwallDlg.h"
#include "wallmap/CTVWallDlg.h"
#include "wallmap/PlayList.h"
#include "wallmap/TvWallFile.h"

namespace {

// Holds a quote, '<' and '&', which XML has to escape in an attribute. The tests look for the
// escaped form in the sent play list and for these plain characters at the decoder.
const char kPassword[] = "p\"<&w";

// The name also serves as DevId, so a test can compare a monitor's decoder or camera with the same
// short text. The tests give their decoders type 2.
DevInfo Device(const char* name, int type, const char* ip, int port) {
  DevInfo d = MakeZeroDevInfo();
  kavo::CopyField(d.DevName, name);
  kavo::CopyField(d.DevId, name);
  kavo::CopyField(d.IPAddr, ip);
  kavo::CopyField(d.LoginName, "admin");
  kavo::CopyField(d.LoginPsw, kPassword);
  kavo::CopyField(d.Resolution, "cif");
  d.DevType = type;
  d.VideoPort = port;
  d.RtpOverRtsp = 1;
  d.Online = 1;
  return d;
}

// Delivers the event synchronously, so its effect can be checked on the next line. The position is
// in view coordinates; button is the one that changed (none for a move) and held are those still
// down afterwards.
void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent ev(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &ev);
}

// A drag with the left button from one cell to another.
void DragMonitor(QWidget* w, QPoint from, QPoint to) {
  Mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  // The small first move turns even a drag that ends where it began into a real drag. One-cell
  // monitors depend on it, since their from and to are the same point, and a press without a move
  // adds nothing.
  Mouse(w, QEvent::MouseMove, from + QPoint(2, 2), Qt::NoButton, Qt::LeftButton);
  Mouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  Mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Each test starts without a wall file and with empty device and tour lists, so nothing is carried
// over from the test before. Resetting the view and calling Open again plays a restart of the
// program: the new view knows only what the file and the device list tell it.
class TvWallViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder has to exist before a view can write the wall's file into it; removing the old
    // file makes the first Open a first run.
    std::filesystem::create_directories(kavo::test::HomeDir() + "Config");
    std::remove(tvwall::FilePath().c_str());
    g_lstDevInfo.clear();
    PatrolList().clear();
  }
  void TearDown() override {
    // The view goes first, while the devices and tours it works with still exist.
    view.reset();
    g_lstDevInfo.clear();
    PatrolList().clear();
  }
  // A fresh view of 640 x 480 (cells of 80 x 60 on the 8 x 8 grid).
  void Open() {
    // The assignment builds the new view before it destroys an old one, so a test that plays a
    // restart resets the view itself first; otherwise the file could be read before the old view
    // is gone.
    view = std::make_unique<CTVWallDlg>(nullptr);
    view->resize(640, 480);
    view->SetScreenRect(0, 0, 640, 480);
    view->show();
  }
  // The centre of a cell in view coordinates: column 2, row 1 gives (200, 90). Mouse events take
  // this point, while the drop handlers take the screen point from Global.
  QPoint Cell(int col, int row) const { return QPoint(col * 80 + 40, row * 60 + 30); }
  QPoint Global(int col, int row) const { return view->mapToGlobal(Cell(col, row)); }
  std::vector<MonitorInfo>& Monitors() { return view->Model().Monitors(); }
  // Tests keep the returned pointer while they add more devices, so the list must not move its
  // elements. Clearing the list ends the pointer's life.
  DevInfo* Add(DevInfo d) {
    g_lstDevInfo.push_back(d);
    return &g_lstDevInfo.back();
  }

  std::unique_ptr<CTVWallDlg> view;
};

TEST_F(TvWallViewTest, TheOperatorDrawsMovesAndDeletesMonitorsWithTheMouse) {
  Open();
  EXPECT_EQ(view->Model().Rows(), 8) << "the first run keeps 8 x 8";
  DragMonitor(view.get(), Cell(0, 0), Cell(1, 1));  // 2 x 2
  DragMonitor(view.get(), Cell(2, 0), Cell(2, 0));  // one cell
  DragMonitor(view.get(), Cell(3, 3), Cell(2, 2));  // backwards: nothing
  DragMonitor(view.get(), Cell(1, 2), Cell(1, 0));  // upwards: nothing
  ASSERT_EQ(Monitors().size(), 2u);
  EXPECT_EQ(Monitors()[0].nBegin, 0);
  EXPECT_EQ(Monitors()[0].nEnd, 9) << "column 1, row 1 of 8 rows";
  EXPECT_EQ(Monitors()[0].box, (WallBox{0, 0, 160, 120}));
  EXPECT_EQ(Monitors()[1].nBegin, 16);

  // Pick the big one up and drop it on the small one: they swap places.
  Mouse(view.get(), QEvent::MouseButtonPress, Cell(0, 0), Qt::LeftButton, Qt::LeftButton);
  // The press alone selects the monitor; the swap comes with the release over the other one.
  EXPECT_EQ(view->Model().Selection(), Monitors()[0].box);
  EXPECT_EQ(view->cursor().shape(), Qt::SizeAllCursor) << "a cursor of the view, not of the system";
  Mouse(view.get(), QEvent::MouseButtonRelease, Cell(2, 0), Qt::LeftButton, Qt::NoButton);
  // The monitors trade cells and sizes but keep their order in the vector, so the first one drawn
  // is now the one-cell monitor at column 2.
  EXPECT_EQ(Monitors()[0].box, (WallBox{160, 0, 240, 60}));
  EXPECT_EQ(Monitors()[1].box, (WallBox{0, 0, 160, 120}));
  EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);

  // Only the press is sent, without a release: the deletion must not wait for one. Column 2 now
  // holds the first monitor, so the survivor moves up to position 0 and keeps its identity 1.
  Mouse(view.get(), QEvent::MouseButtonPress, Cell(2, 0), Qt::RightButton, Qt::RightButton);
  ASSERT_EQ(Monitors().size(), 1u) << "a right click deletes at once";
  EXPECT_EQ(Monitors()[0].nIndex, 1);
  EXPECT_EQ(view->Model().Selection(), WallBox{}) << "the deleted monitor was the selected one";
  DragMonitor(view.get(), Cell(3, 0), Cell(3, 0));
  ASSERT_EQ(Monitors().size(), 2u);
  EXPECT_EQ(Monitors()[1].nIndex, 2) << "not the count of monitors, which the survivor holds";

  // The test never saves by itself, so the view must have written the changes by the time it is
  // destroyed.
  view.reset();  // a restart reads the same wall
  Open();
  ASSERT_EQ(Monitors().size(), 2u);
  EXPECT_EQ(Monitors()[0].box, (WallBox{0, 0, 160, 120}));
  EXPECT_EQ(Monitors()[1].box, (WallBox{240, 0, 320, 60}));
  EXPECT_EQ(Monitors()[1].nIndex, 2);
}

TEST_F(TvWallViewTest, TheLayoutDialogSetsRowsAndColumnsAndClearsTheWall) {
  Open();
  DragMonitor(view.get(), Cell(0, 0), Cell(1, 1));
  CDrawTVwallDlg layout(view.get(), nullptr);
  layout.show();
  EXPECT_EQ(layout.RowsCombo()->count(), 20);
  EXPECT_EQ(layout.RowsCombo()->currentText(), "8");
  // The lists run from 1 to 20, so an index is one less than the count it stands for.
  layout.RowsCombo()->setCurrentIndex(2);  // "3" horizontal lines: rows
  layout.ColsCombo()->setCurrentIndex(1);  // "2" vertical lines: columns
  layout.OnOK();
  EXPECT_EQ(view->Model().Rows(), 3);
  EXPECT_EQ(view->Model().Cols(), 2);
  EXPECT_TRUE(Monitors().empty());
  // The view keeps its 640 x 480: 640 / 2 is 320 wide and 480 / 3 is 160 high, and cell 4 is 1 * 3
  // + 1.
  EXPECT_EQ(view->Model().Cells()[4], (WallBox{320, 160, 640, 320})) << "column-major: cell 4 is column 1, row 1";
  // An empty wall must also be empty in the file, or the cleared monitors would come back with the
  // restart below.
  EXPECT_EQ(kavo::test::ReadFile(tvwall::FilePath()).find("MonitorList"), std::string::npos);
  view.reset();
  Open();
  EXPECT_EQ(view->Model().Rows(), 3);
  EXPECT_TRUE(Monitors().empty());
}

TEST_F(TvWallViewTest, DroppingACameraSendsTheExactPlayList) {
  FakeMirtelCtrl fake;
  DevInfo* decoder = Add(Device("dec", 2, "127.0.0.30", 0));
  // The decoder counts as reachable once it is online and has a nonzero MirtelId; the fake then
  // records what would go out on its channel.
  decoder->MirtelId = 7;
  decoder->pMirtelCtrl = &fake;
  // A second device that is never dropped; the expected list must carry the address and port of
  // the one that is.
  Add(Device("cam", 0, "127.0.0.31", 554));
  DevInfo* ipc = Add(Device("ipc", 1, "127.0.0.32", 8554));
  Open();
  DragMonitor(view.get(), Cell(0, 0), Cell(1, 1));
  DragMonitor(view.get(), Cell(4, 4), Cell(4, 4));

  view->OnDecodeStreaming(Global(0, 0), ipc);
  EXPECT_TRUE(fake.Calls().empty()) << "a monitor without decoder only selects";
  EXPECT_EQ(view->Model().Selection(), Monitors()[0].box);

  // Any cell of a monitor will do as a target: (1, 1) here, (0, 0) before and (0, 1) below all lie
  // in the same 2 x 2 monitor.
  view->OnDropDevice(Global(1, 1), decoder);
  EXPECT_EQ(Monitors()[0].Status, kMonitorBound);
  // Forgets the calls made so far, so that the comparison below sees only what the camera drop
  // sends.
  fake.ClearCalls();
  view->OnDecodeStreaming(Global(0, 1), ipc);
  EXPECT_EQ(Monitors()[0].Status, kMonitorDecoding);
  EXPECT_EQ(Monitors()[0].camera, "ipc");
  // Compared byte for byte, doubled spaces and attribute order included, so a change in how the
  // play list is built shows up here. RtspOverTcp follows the camera's RtpOverRtsp.
  EXPECT_EQ(
      fake.CallsOf("SendSystemMsg"),
      std::vector<std::string>{
          "SendSystemMsg(7,SYSTEM_CONTROL_MESSAGE,5001,1342242816,<PlayListConfig><SchemeEntry SchemeMode=\"0\" "
          "PlayTime=\"30\"><PlayEntry  Username=\"admin\" Password=\"p&quot;&lt;&amp;w\" "
          "Url=\"rtsp://127.0.0.32:8554/mpeg4\"  RtspOverTcp=\"1\" PtzPort=\"0\" /></SchemeEntry></PlayListConfig>)"});

  view->OnDropDevice(Global(4, 4), decoder);  // the decoder moves to the other monitor
  EXPECT_EQ(Monitors()[0].Status, kMonitorEmpty);
  EXPECT_TRUE(Monitors()[0].camera.empty());
  EXPECT_EQ(Monitors()[1].decoder, "dec");
}

// A camera dropped on the monitor of a decoder that cannot take it: the
// operator is told why, the monitor keeps what it showed, and the wall's
// file does not claim the camera plays there (it would come back so after a
// restart).
TEST_F(TvWallViewTest, ACameraForADecoderThatIsOfflineOrUnreachedIsToldAndNotStored) {
  // online and mirtelId are set on the decoder after it is bound, sendResult is what the fake
  // channel returns, and told is the number of the message text expected in the dialog.
  struct Case {
    const char* what;
    int online, mirtelId;
    long sendResult;
    unsigned told;
  };
  const Case cases[] = {{"powered off, still logged in", 0, 7, 0, 10100},
                        {"never logged in", 1, 0, 0, 10100},
                        {"the channel refused the send", 1, 7, -1, 10101}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_lstDevInfo.clear();
    std::remove(tvwall::FilePath().c_str());
    FakeMirtelCtrl fake;
    DevInfo* decoder = Add(Device("dec", 2, "127.0.0.30", 0));
    decoder->MirtelId = 7;
    decoder->pMirtelCtrl = &fake;
    DevInfo* camera = Add(Device("ipc", 1, "127.0.0.32", 8554));
    Open();
    DragMonitor(view.get(), Cell(0, 0), Cell(1, 1));
    // Bound while the decoder is still online and logged in; the fault is set only afterwards, so
    // the camera drop is the one step that can fail.
    view->OnDropDevice(Global(0, 0), decoder);
    ASSERT_EQ(Monitors()[0].Status, kMonitorBound);
    decoder->Online = c.online;
    decoder->MirtelId = c.mirtelId;
    fake.SetResult("SendSystemMsg", c.sendResult);
    view->OnDecodeStreaming(Global(1, 1), camera);
    EXPECT_FALSE(view->MsgDlg()->isHidden());
    EXPECT_EQ(view->MsgDlg()->Text(), LoadString(c.told));
    EXPECT_EQ(Monitors()[0].Status, kMonitorBound);
    EXPECT_EQ(Monitors()[0].camera, "");
    EXPECT_EQ(kavo::test::ReadFile(tvwall::FilePath()).find("ipc"), std::string::npos) << "not stored";
    // In the first two cases the drop is refused before the channel is used, so no call is
    // recorded; in the third one call goes out and fails.
    EXPECT_EQ(fake.CallsOf("SendSystemMsg").size(), c.sendResult != 0 ? 1u : 0u) << "sent only to one online";
    // The view has to go before the fake, which is local to this round, and before the next round
    // clears the device list.
    view.reset();
  }
}

TEST_F(TvWallViewTest, MonitorsShowTheirStatesAndAScreenshotIsTaken) {
  FakeMirtelCtrl fake;
  DevInfo* dec1 = Add(Device("Decoder-1", 2, "127.0.0.30", 0));
  DevInfo* dec2 = Add(Device("Decoder-2", 2, "127.0.0.33", 0));
  DevInfo* dec3 = Add(Device("Decoder-3", 2, "127.0.0.34", 0));
  for (DevInfo* d : {dec1, dec2, dec3}) {
    d->MirtelId = 3;
    d->pMirtelCtrl = &fake;
  }
  DevInfo* cam = Add(Device("Lobby camera", 1, "127.0.0.35", 554));
  PatrolInfo tour{};
  kavo::CopyField(tour.DecodeName, "Decoder-3");
  PatrolPointInfo point{};
  kavo::CopyField(point.DispMode, "0");
  kavo::CopyField(point.StayTime, "10");
  // A tour names a stream as device name, colon, stream name.
  kavo::CopyField(point.DevName[0], "Lobby camera:MainStream");
  tour.lstPoint.push_back(point);
  PatrolList().push_back(tour);
  Open();
  DragMonitor(view.get(), Cell(0, 0), Cell(3, 3));
  DragMonitor(view.get(), Cell(4, 0), Cell(7, 1));
  DragMonitor(view.get(), Cell(4, 2), Cell(7, 3));
  DragMonitor(view.get(), Cell(0, 4), Cell(1, 7));
  DragMonitor(view.get(), Cell(2, 4), Cell(2, 4));
  view->OnDropDevice(Global(0, 0), dec1);
  view->OnDecodeStreaming(Global(0, 0), cam);
  view->OnDropDevice(Global(4, 0), dec2);
  view->OnDropDevice(Global(4, 2), dec3);
  // OnPatrol acts on the selected monitor, so Decoder-3, the one with a tour, has to be dropped
  // last.
  ASSERT_EQ(view->OnPatrol(), 0) << "the selection is the monitor the decoder was dropped on";
  EXPECT_EQ(Monitors()[2].Status, kMonitorTouring);
  ASSERT_EQ(Monitors()[1].Status, kMonitorBound);

  const QImage shot = view->grab().toImage();
  // The picture is written to disk only when the variable names a folder; the checks below use the
  // image in memory.
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR")) shot.save(QString(dir) + "/tvwall-8x8.png");
  // The points lie in cells of the monitors under test: (20, 200) is column 0, row 3 of the first
  // one, (600, 20) is column 7, row 0 of the second and (600, 220) is column 7, row 3 of the
  // third.
  EXPECT_EQ(shot.pixelColor(20, 200), QColor(255, 255, 0)) << "decoding: yellow";
  EXPECT_EQ(shot.pixelColor(600, 20), QColor(0, 0, 0)) << "bound and idle: black";
  EXPECT_EQ(shot.pixelColor(600, 220), QColor(255, 255, 0)) << "touring: yellow";
  EXPECT_EQ(shot.pixelColor(0, 400), QColor(0, 0, 0)) << "a grid line";
  // Counts the text pixels over the first monitor, 320 x 240. The yellow background is just as
  // red, so the low green value is what tells the text from it.
  int red = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) red += shot.pixelColor(x, y).red() > 200 && shot.pixelColor(x, y).green() < 80;
  EXPECT_GT(red, 50) << "the red face text";
}

TEST_F(TvWallViewTest, TourButtonErrorsAndDevicesThatAreGone) {
  FakeMirtelCtrl fake;
  DevInfo* decoder = Add(Device("dec", 2, "127.0.0.30", 0));
  decoder->pMirtelCtrl = &fake;
  decoder->MirtelId = 0;  // not logged in
  Open();
  EXPECT_EQ(view->OnPatrol(), -1) << "nothing selected: no word";
  EXPECT_TRUE(view->MsgDlg()->isHidden());
  DragMonitor(view.get(), Cell(0, 0), Cell(0, 0));
  // A press and release in place selects the monitor. It has no decoder yet, which is what message
  // 921 reports.
  Mouse(view.get(), QEvent::MouseButtonPress, Cell(0, 0), Qt::LeftButton, Qt::LeftButton);
  Mouse(view.get(), QEvent::MouseButtonRelease, Cell(0, 0), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(view->OnPatrol(), -1);
  EXPECT_EQ(view->MsgDlg()->Text(), LoadString(921));

  const std::string logPath = kavo::test::MakeTempDir("tvwalllog") + "clientlog.txt";
  OpenLog(logPath.c_str());
  view->OnDropDevice(Global(0, 0), decoder);
  EXPECT_EQ(view->OnPatrol(), -1);
  // The decoder itself serves as the dropped device, since the call is expected to stop at the
  // missing login.
  view->OnDecodeStreaming(Global(0, 0), decoder);
  // With a login the tour button gets past that check and fails at the next one, the empty tour
  // list.
  decoder->MirtelId = 4;
  EXPECT_EQ(view->OnPatrol(), -1);
  EXPECT_EQ(view->MsgDlg()->Text(), LoadString(920)) << "no tour for the decoder";
  CloseLog();
  const std::string log = kavo::test::ReadFile(logPath);
  EXPECT_NE(log.find("  CTVWallDlg::OnPatrol() failed, lMirtelId=0"), std::string::npos) << log;
  EXPECT_NE(log.find("  CTVWallDlg::OnDecodeStreaming() failed, lMirtelId=0"), std::string::npos);
  EXPECT_TRUE(fake.Calls().empty());

  // The decoder is deleted while the program is closed: the restored monitor has none.
  Monitors()[0].Status = kMonitorTouring;
  // The status is set by hand and saved explicitly, so the file holds a touring monitor whose
  // decoder is then taken out of the device list before the restart.
  ASSERT_TRUE(view->SaveTVWallInfo());
  view.reset();
  g_lstDevInfo.clear();
  Open();
  ASSERT_EQ(Monitors().size(), 1u);
  EXPECT_EQ(Monitors()[0].Status, kMonitorTouring);
  EXPECT_TRUE(Monitors()[0].decoder.empty());
  Mouse(view.get(), QEvent::MouseButtonPress, Cell(0, 0), Qt::LeftButton, Qt::LeftButton);
  Mouse(view.get(), QEvent::MouseButtonRelease, Cell(0, 0), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(view->OnPatrol(), -1);
  EXPECT_EQ(view->MsgDlg()->Text(), LoadString(921));
  DevInfo cam = Device("cam", 1, "127.0.0.36", 554);
  view->OnDecodeStreaming(Global(0, 0), &cam);
  EXPECT_EQ(Monitors()[0].Status, kMonitorTouring) << "only selected";
}

TEST_F(TvWallViewTest, RemovingACameraClearsEveryMonitorShowingIt) {
  FakeMirtelCtrl fake;
  DevInfo* d1 = Add(Device("d1", 2, "127.0.0.30", 0));
  DevInfo* d2 = Add(Device("d2", 2, "127.0.0.31", 0));
  DevInfo* cam = Add(Device("cam", 1, "127.0.0.32", 554));
  for (DevInfo* d : {d1, d2}) {
    d->MirtelId = 1;
    d->pMirtelCtrl = &fake;
  }
  Open();
  DragMonitor(view.get(), Cell(0, 0), Cell(0, 0));
  DragMonitor(view.get(), Cell(1, 0), Cell(1, 0));
  view->OnDropDevice(Global(0, 0), d1);
  view->OnDropDevice(Global(1, 0), d2);
  view->OnDecodeStreaming(Global(0, 0), cam);
  view->OnDecodeStreaming(Global(1, 0), cam);
  view->RemoveCamera(cam->DevId);
  EXPECT_TRUE(Monitors()[0].camera.empty());
  EXPECT_TRUE(Monitors()[1].camera.empty());
  // 0 only asks and 1 clears; both return the number of monitors bound to the decoder. The status
  // is still decoding although RemoveCamera has emptied the camera name.
  EXPECT_EQ(view->RemoveDecoder(d2, 0), 1);
  EXPECT_EQ(Monitors()[1].Status, kMonitorDecoding) << "asking does not change it";
  EXPECT_EQ(view->RemoveDecoder(d2, 1), 1);
  EXPECT_EQ(Monitors()[1].Status, kMonitorEmpty);
}

// --- the real decoder

class TvWallDecoderTest : public TvWallViewTest {
 protected:
  void SetUp() override {
    TvWallViewTest::SetUp();
    std::string why;
    // Without the server the test is skipped and not failed. TearDown still runs after a skip,
    // with sim and ctrl null, which reset accepts.
    if (!kavo::CRtspTestServer::Available(&why)) GTEST_SKIP() << why;
    ASSERT_TRUE(server.Start(&why)) << why;
    sim = devctl_test::StartDevSim(devctl_test::DevSimConfigText({{"dec1", "decoder", "127.0.0.41", ""}}));
    ASSERT_TRUE(sim);
    ctrl = std::make_unique<CMirtelCtrl>(devctl_test::FastOptions());
    // The sink is attached before the device is added, so that the login status cannot arrive
    // unseen.
    ctrl->Advise(&sink);
    const long id = ctrl->AddDevice(sim->Address("dec1").c_str(), sim->ControlPort("dec1"), "admin",
                                    findra::GetFactoryLogin().password.c_str());
    ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_LOGIN_OK));
    decoder = Add(Device("dec1", 2, "127.0.0.41", 0));
    decoder->MirtelId = static_cast<int32_t>(id);
    decoder->pMirtelCtrl = ctrl.get();
    camera = Add(Device("cam1", 1, "127.0.0.1", server.Port()));
    Open();
    DragMonitor(view.get(), Cell(0, 0), Cell(1, 1));
    view->OnDropDevice(Global(0, 0), decoder);
  }
  void TearDown() override {
    // The view and the device records, which hold a pointer to the controller, go first; then the
    // controller, and last the simulator it is connected to.
    TvWallViewTest::TearDown();
    ctrl.reset();
    sim.reset();
  }
  std::string Url(const std::string& path) { return server.Url(path); }

  kavo::CRtspTestServer server;
  std::unique_ptr<CDevSim> sim;
  devctl_test::RecordingSink sink;
  std::unique_ptr<CMirtelCtrl> ctrl;
  DevInfo* decoder = nullptr;
  DevInfo* camera = nullptr;
};

TEST_F(TvWallDecoderTest, TheDecoderPlaysTheDroppedCameraWithItsPasswordIntact) {
  view->OnDecodeStreaming(Global(1, 1), camera);
  EXPECT_EQ(Monitors()[0].Status, kMonitorDecoding);
  // The decoder opens the stream on its own time, so the test waits up to 30 seconds for the
  // journal line, which also names the codec and picture size.
  ASSERT_TRUE(sim->Journal().WaitFor("dec1 decoder plays " + Url("mpeg4") + " (h264 320x240)", 30000))
      << ::testing::PrintToString(sim->Journal().Lines());
  const auto list = sim->DecoderPlayList("dec1");
  ASSERT_EQ(list.size(), 1u);
  ASSERT_EQ(list[0].entries.size(), 1u);
  EXPECT_EQ(list[0].entries[0].password, kPassword) << "'\"', '<' and '&' reach the decoder as they are";
  EXPECT_EQ(list[0].entries[0].user, "admin");
  EXPECT_EQ(list[0].mode, "0");
  EXPECT_EQ(list[0].playTime, "30");
  // Looks for the tail of the escaped password, the form it would have if the raw play list were
  // written to the journal.
  for (const std::string& line : sim->Journal().Lines())
    EXPECT_EQ(line.find("&lt;&amp;w"), std::string::npos) << "the journal masks the password: " << line;
}

TEST_F(TvWallDecoderTest, TheDecoderTakesPlayListsOnlyWithItsFlag) {
  const std::string list = playlist::BuildCameraPlayList(g_lstDevInfo, "cam1");
  struct Case {
    long code, flag, result;
    const char* body;
  };
  // A result of 1 is a refusal and 0 is acceptance. In turn: no flag, the right flag with an
  // unclosed list, code 5002 with a wrong flag, and a complete list with the right flag.
  for (const Case& c : std::vector<Case>{{5001, 0, 1, list.c_str()},
                                         {5001, playlist::kDecoderFlag, 1, "<PlayListConfig>"},
                                         {5002, 0x5001, 1, ""},
                                         {5001, playlist::kDecoderFlag, 0, list.c_str()}}) {
    // Counting the earlier answers first makes the wait end on this case's own answer, which is
    // then the last one.
    const size_t before = sink.Of("aux", decoder->MirtelId).size();
    ctrl->SendSystemMsg(decoder->MirtelId, playlist::kMsgType, c.code, c.flag, c.body);
    ASSERT_TRUE(sink.WaitForKind("aux", decoder->MirtelId, before + 1));
    EXPECT_EQ(sink.Of("aux", decoder->MirtelId).back().a, MirtelCodeWord(c.result, c.code)) << c.code << " " << c.flag;
  }
  // Only the second case gets as far as having its list read; the ones with a wrong flag leave no
  // such line.
  EXPECT_EQ(sim->Journal().Count("dec1 decoder refuses the play list: the play list is not closed"), 1u);
}

TEST_F(TvWallDecoderTest, AStreamThatCannotBePlayedFails) {
  int closedPort = 0;
  // The UDP socket holds the port number without taking the TCP connections RTSP needs, and stays
  // open until the decoder has reported.
  const int fd = kavo::test::BindLoopback(SOCK_DGRAM, &closedPort);  // a port no RTSP server listens on
  camera->VideoPort = closedPort;
  view->OnDecodeStreaming(Global(1, 1), camera);
  EXPECT_TRUE(
      sim->Journal().WaitFor("dec1 decoder fails rtsp://127.0.0.1:" + std::to_string(closedPort) + "/mpeg4: ", 30000))
      << ::testing::PrintToString(sim->Journal().Lines());
  ::close(fd);
}

TEST_F(TvWallDecoderTest, ADecoderTourFromThePatrolFileStartsAndStops) {
  // Two steps: the main stream in slot 0 for 15 seconds, then the sub stream in slot 1 for 20.
  PatrolPointInfo main{}, sub{};
  kavo::CopyField(main.DispMode, "0");
  kavo::CopyField(main.StayTime, "15");
  kavo::CopyField(main.DevName[0], "cam1:MainStream");
  kavo::CopyField(sub.DispMode, "1");
  kavo::CopyField(sub.StayTime, "20");
  kavo::CopyField(sub.DevName[1], "cam1:SubStream");
  std::list<PatrolInfo> tours;
  LoadPatrolInfo(tours);
  ASSERT_EQ(SavePatrolInfo("dec1", {main, sub}, tours), 0);
  // The view reads its tours from this global list, so the saved file is loaded into it before the
  // button is pressed.
  ASSERT_EQ(LoadPatrolInfo(PatrolList()), 0) << "the tour comes from Config/PatrolInfo.xml";

  const std::string logPath = kavo::test::MakeTempDir("tourlog") + "clientlog.txt";
  OpenLog(logPath.c_str());
  EXPECT_EQ(view->OnPatrol(), 0);
  CloseLog();
  const std::string log = kavo::test::ReadFile(logPath);
  EXPECT_NE(log.find("CTVWallDlg::OnPatrol(): begin patrol xml: <PlayListConfig><SchemeEntry SchemeMode=\"0\" "
                     "PlayTime=\"15\"><PlayEntry  Username=\"admin\" Password=\"\" Url="),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("&lt;&amp;w"), std::string::npos) << "the camera password is never logged";
  EXPECT_EQ(Monitors()[0].Status, kMonitorTouring);
  // The second step starts only after the first has played its 15 seconds, hence the long limit.
  ASSERT_TRUE(sim->Journal().WaitFor("dec1 decoder plays " + Url("mpeg4cif"), 30000))
      << ::testing::PrintToString(sim->Journal().Lines());
  // The space after the address keeps "mpeg4" from also matching "mpeg4cif".
  EXPECT_EQ(sim->Journal().Count("dec1 decoder plays " + Url("mpeg4") + " "), 1u);
  const auto list = sim->DecoderPlayList("dec1");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].mode, "1");
  ASSERT_EQ(list[1].entries.size(), 1u);
  // Play indexes count from 1, so slot 1 becomes 2.
  EXPECT_EQ(list[1].entries[0].playIndex, 2);

  // The same button stops a running tour: the monitor goes back to bound and code 5002 is sent
  // once.
  EXPECT_EQ(view->OnPatrol(), 0);
  EXPECT_EQ(Monitors()[0].Status, kMonitorBound);
  EXPECT_TRUE(sim->Journal().WaitFor("dec1 decoder stops", 10000));
  EXPECT_TRUE(sim->DecoderPlayList("dec1").empty());
  EXPECT_EQ(sim->Journal().Count("aux SYSTEM_CONTROL_MESSAGE 5002 flag=1342242816"), 1u);
}

}  // namespace
