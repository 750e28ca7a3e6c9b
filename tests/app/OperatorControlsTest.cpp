// The controls an operator meets in the real main window, each driven by
// input events and checked where the operator sees the result: the audio
// broadcast heard by devsim and its file after a device was deleted, the PTZ
// panel's first open, its buttons in the camera's journal and its preset
// list, F1 without a manual, the program's files beside the program with a
// data folder of its own, and the serial keyboard under the PTZ right.
#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QWindow>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <regex>

#include "app/CLumoraDlg.h"
#include "app/CVideoToolbarDlg.h"
#include "core/AppUtils.h"
#include "core/BroadcastInfo.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "devices/CDeviceListDlg.h"
#include "devices/CSettingDevInfoDlg.h"
#include "devices/CTreeCtrl.h"
#include "live/CRtspEvents.h"
#include "live/CVideoManagerDlg.h"
#include "live/CVideoWnd.h"
#include "playback/CPlayBackWindows.h"
#include "playback/CSearchRecDlg.h"
#include "ptz/CPTZDlg.h"
#include "ptz/CPTZKeyboardCtrl.h"
#include "ptz/CPTZSubPages.h"
#include "ptz/CSettingPtzProtocol.h"
#include "ptz/KeyboardParams.h"
#include "ptz/PtzPlugin.h"
#include "sdk/mirtel/IMirtelCtrl.h"
#include "settings/CCfgManagerDlg.h"
#include "settings/CDlgBroadcast.h"
#include "settings/CSysSettingDlg.h"
#include "sys/DialogService.h"
#include "sys/DlgItems.h"
#include "sys/PreTranslate.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/live/TestSoundServer.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/rewo/RewoMedia.h"
#include "tests/support/TestSupport.h"
#include "tools/devsim/DevSim.h"
#include "ui/CGdipButton.h"
#include "ui/CReportCtrl.h"
#include "ui/CResMsgDlg.h"

namespace {

using kavo::test::TestSoundServer;
using kavo::test::WaitUntil;

// A camera watched as the operator double-clicks it in the device list.
void WatchFromTheList(CLumoraDlg* dlg, const char* name) {
  CTreeCtrl* tree = dlg->m_pDeviceListDlg->Tree();
  for (HTREEITEM i = tree->GetRootItem(); i; i = tree->GetNextItemPreOrder(i))
    if (tree->GetItemText(i) == name) return dlg->m_pDeviceListDlg->OnNMDblclkTreeDev(tree->visualItemRect(i).center());
  ADD_FAILURE() << name << " is not in the device list";
}

// How many pixels of two pictures of one size differ clearly.
int DifferingPixels(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < std::min(a.height(), b.height()); ++y)
    for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
      const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
      n += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 60;
    }
  return n;
}

// The camera's PTZ lines in devsim's journal.
std::vector<std::string> PtzLines(CDevSim& sim, const std::string& device) {
  std::vector<std::string> out;
  for (const std::string& l : sim.Journal().Lines())
    if (l.rfind(device + " ptz ", 0) == 0) out.push_back(l.substr(device.size() + 5));
  return out;
}

class OperatorControls : public kavo::test::RtspServerTest {
 protected:
  void SetUp() override {
    RtspServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Gate's recorder holds one recording of 12 s.
    recordings = kavo::test::MakeTempDir("gate-recordings");
    ASSERT_FALSE(rewotest::MakeFfmpegFile(recordings + "080000-av.avi", "h264", 12).empty());
    std::string error;
    ASSERT_TRUE(ParseDevSimConfig(
        "[search]\nport = 0\n"
        "[device gate]\nkind = ipc\naddress = 127.0.0.1\nport = 0\nuser = admin\npassword = pw\n"
        "record_folder = " +
            recordings +
            "\n"
            "[device lobby]\nkind = ipc\naddress = 127.0.0.1\nport = 0\nuser = admin\npassword = pw\n",
        config, &error))
        << error;
    sim = std::make_unique<CDevSim>(config);
    ASSERT_TRUE(sim->Start(&error)) << error;
    std::filesystem::remove(BroadcastFilePath());  // the page writes its default file 3 s after the start
    Broadcast() = BroadcastSettings{};
    OpenKeyboardPort();
    app_test::PrepareMainWindow();
    app_test::SelectTestLanguage();
    g_nCurPage = 0;
    g_nRightPTZ = 1;
    g_nRightSurPTZ = 1;
    DevGroupInfo group{};
    kavo::CopyField(group.GroupName, "Default");
    g_lstDevGroupInfo.push_back(group);
    for (const char* name : {"gate", "lobby"})
      g_lstDevInfo.push_back(
          app_test::DevsimCamera(name, name[0] == 'g' ? "Gate" : "Lobby", sim->ControlPort(name), server.Port()));
    previousBox = kavo::SetMsgBoxHandler([](const kavo::MsgBoxRequest&) { return kavo::MsgBoxAnswer::Ok; });
    dlg = std::make_unique<CLumoraDlg>();
    dlg->OnInitDialog();
    kavo::InstallPreTranslate(dlg.get());
    dlg->FireTimer(200);  // the device connections
    dlg->FireTimer(201);  // and the tree
    dlg->show();
    ASSERT_TRUE(WaitUntil(
        [] {
          return std::all_of(g_lstDevInfo.begin(), g_lstDevInfo.end(), [](const DevInfo& d) { return d.Online == 1; });
        },
        15000))
        << "the cameras log in";
  }
  void TearDown() override {
    kavo::RemovePreTranslate();
    if (dlg) app_test::CloseMainWindow(dlg);
    g_lstDevGroupInfo.clear();
    if (previousBox) kavo::SetMsgBoxHandler(previousBox);
    if (sim) sim->Stop();
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
    g_nRightPTZ = 1;
    g_nLanguage = 0;
    kavo::SelectLanguage(0);
    RtspServerTest::TearDown();
  }
  // The serial keyboard on COM4, a pseudo-terminal set as an operator does
  // with kavoctl, switched on in its settings file.
  void OpenKeyboardPort() {
    termios raw{};
    cfmakeraw(&raw);
    char name[128] = {};
    ASSERT_EQ(openpty(&master, &slave, name, &raw, nullptr), 0);
    int status = -1;
    kavo::test::RunCommand(std::string(KAVOCTL_PATH) + " reg set 'Kavo\\Keyboard' COM4 " + name, &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(ptz::WriteParamsFile(ptz::KeyboardParamsPath(),
                                     "Switch=1,COMPort=4,BandRate=9600,DataBits=8,"
                                     "StopBits=10,Verify=NONE,FlowControl=NONE"));
  }
  DevInfo* Record(const char* name) {
    for (DevInfo& d : g_lstDevInfo)
      if (std::strcmp(d.DevName, name) == 0) return &d;
    return nullptr;
  }
  CVideoWnd* WatchingWnd() {
    for (int i = 0; i < CVideoManagerDlg::kWndCount; ++i)
      if (dlg->m_pVideoManagerDlg->m_pVideoWnd[i]->m_bWatching) return dlg->m_pVideoManagerDlg->m_pVideoWnd[i];
    return nullptr;
  }
  // Gate watched in the selected window, as a double click in the list does.
  void WatchGate() {
    WatchFromTheList(dlg.get(), "Gate");
    ASSERT_TRUE(WaitUntil([&] { return WatchingWnd() != nullptr; }, 15000)) << "Gate is watched";
    QTest::mouseClick(WatchingWnd()->RenderArea(), Qt::LeftButton, {}, QPoint(30, 30));
    ASSERT_NE(dlg->GetSelWndDev(), nullptr);
  }

  std::string recordings;
  DevSimConfig config;
  std::unique_ptr<CDevSim> sim;
  std::unique_ptr<CLumoraDlg> dlg;
  kavo::MsgBoxHandler previousBox;
  int master = -1, slave = -1;
};

// The broadcast tab of the system configuration with both cameras ticked
// (the page wrote its default file at the start, as it always does).
CDlgBroadcast* OpenBroadcastPageWithBothTicked(CLumoraDlg* dlg) {
  EXPECT_TRUE(WaitUntil([] { return std::filesystem::exists(BroadcastFilePath()); }, 10000))
      << "the broadcast page's default file, as after any start";
  dlg->OnSysConfig();
  CSysSettingDlg* sys = dlg->m_pSysSettingDlg;
  QTabBar* tabs = sys->TabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(CSysSettingDlg::kBroadcast).center());
  CDlgBroadcast* page = sys->m_pBroadcast;
  EXPECT_TRUE(page->isVisible());
  for (HTREEITEM item : ChildItems(page->m_treeAll->GetRootItem())) {
    page->m_treeAll->setCurrentItem(item);
    QTest::keyClick(page->m_treeAll->viewport(), Qt::Key_Space);
    EXPECT_EQ(item->checkState(0), Qt::Checked);
  }
  return page;
}

// Add, G711 and OK, as the operator chooses the broadcast.
void AddAndConfirm(CDlgBroadcast* page) {
  QTest::mouseClick(page->m_btnAdd, Qt::LeftButton);
  QTest::mouseClick(page->m_radG711, Qt::LeftButton, {}, QPoint(6, page->m_radG711->height() / 2));
  ASSERT_TRUE(page->m_radG711->isChecked()) << "the default file chose AAC; the operator picks G711";
  QTest::mouseClick(page->m_btnOk, Qt::LeftButton);
}

TEST_F(OperatorControls, ADeviceDeletedWhileTheBroadcastPageIsOpenLeavesNoTrace) {
  CDlgBroadcast* page = OpenBroadcastPageWithBothTicked(dlg.get());
  ASSERT_EQ(ChildItems(page->m_treeAll->GetRootItem()).size(), 2u);
  // Lobby is deleted on the configuration page while the tab stays open.
  CSettingDevInfoDlg* devPage = dlg->m_pCfgManagerDlg->m_pSettingDevInfoDlg;
  devPage->DisplayDevInfo(Record("Lobby"));
  static_cast<QAbstractButton*>(devPage->Ctrl(1119))->click();
  ASSERT_EQ(Record("Lobby"), nullptr) << "deleted";
  // The freed memory is used again, as later work of the program does.
  for (int i = 0; i < 4; ++i) g_lstDevInfo.push_back(MakeZeroDevInfo());
  for (int i = 0; i < 4; ++i) g_lstDevInfo.pop_back();

  AddAndConfirm(page);
  app_test::ScreenShot(dlg->m_pSysSettingDlg, "broadcast-after-delete");
  EXPECT_EQ(ChildItems(page->m_hBroadcastRoot).size(), 1u) << "only the camera that still exists is added";
  EXPECT_EQ(ChildItems(page->m_treeAll->GetRootItem()).size(), 1u) << "the deleted camera is no longer offered";
  const std::string file = kavo::test::ReadFile(BroadcastFilePath());
  std::vector<std::string> entries;
  const std::regex entry("<DevInfo DevId=\"([^\"]*)\" DevName=\"([^\"]*)\" */>");
  for (auto it = std::sregex_iterator(file.begin(), file.end(), entry); it != std::sregex_iterator(); ++it)
    entries.push_back((*it)[1].str() + " " + (*it)[2].str());
  EXPECT_EQ(entries, std::vector<std::string>{"127.0.0.1-gate Gate"}) << file;
  EXPECT_LT(file.size(), 400u) << "no stray bytes in the file";
}

TEST_F(OperatorControls, ABroadcastIsHeardByItsDevices) {
  const std::string missing = TestSoundServer::MissingTool({"pulseaudio", "pactl"});
  if (!missing.empty()) GTEST_SKIP() << missing << " is not installed";
  TestSoundServer sound;
  ASSERT_TRUE(sound.Start({"module-sine-source source_name=kavo_voice rate=8000 frequency=400"})) << sound.Output();
  ASSERT_TRUE(sound.Pactl("set-default-source kavo_voice"));
  sound.UseInThisProcess();
  AddAndConfirm(OpenBroadcastPageWithBothTicked(dlg.get()));
  dlg->m_pSysSettingDlg->hide();

  // The toolbar's broadcast button: the microphone reaches both cameras.
  QTest::mouseClick(dlg->m_pVideoToolbarDlg->m_btnBroadcast, Qt::LeftButton);
  for (const char* cam : {"gate", "lobby"}) {
    ASSERT_TRUE(
        WaitUntil([&] { return sim->Journal().Count(std::string(cam) + " broadcast on codec=0 rate=8000") == 1; },
                  10000))
        << cam;
    EXPECT_TRUE(WaitUntil([&] { return sim->TalkAudio(cam).size() >= 8000; }, 20000))
        << "a second of the operator's voice reaches " << cam << "; heard " << sim->TalkAudio(cam).size() << " bytes\n"
        << sound.Output();
  }
  QTest::mouseClick(dlg->m_pVideoToolbarDlg->m_btnBroadcast, Qt::LeftButton);
  EXPECT_TRUE(WaitUntil([&] { return sim->Journal().Count("gate broadcast off") == 1; }, 10000));
  const size_t heard = sim->TalkAudio("gate").size();
  // Once stopped no more voice goes out: a PTZ round trip on the same
  // connection comes after any voice still queued.
  WatchGate();
  QTest::mouseClick(dlg->m_btnPtz, Qt::LeftButton);
  EXPECT_TRUE(WaitUntil([&] { return sim->Journal().Count("GetPresetList") >= 1; }, 10000));
  EXPECT_EQ(sim->TalkAudio("gate").size(), heard);
  sound.Stop();
}

// The panel's buttons as the operator knows them, by their tooltips, and the
// command each must send.
struct PtzButtonCase {
  UINT tip;
  const char* command;
};
const PtzButtonCase kPtzButtons[] = {
    {340, "up"},
    {341, "down"},
    {342, "left"},
    {343, "right"},
    {344, "IrisOpenAutoOff"},
    {345, "IrisCloseAutoOff"},
    {346, "FocusFarAutoOff"},
    {347, "FocusNearAutoOff"},
    {348, "zoomtele"},
    {349, "zoomwide"},
    {1468, "left_up"},
    {1469, "right_up"},
    {1470, "left_down"},
    {1471, "right_down"},
};

TEST_F(OperatorControls, ThePtzPanelOpensPaintedItsButtonsSteerAndAnAddedPresetIsListed) {
  WatchGate();
  QTest::mouseClick(dlg->m_btnPtz, Qt::LeftButton);
  CPTZDlg* panel = dlg->m_pPTZDlg;
  ASSERT_TRUE(WaitUntil([&] { return panel->isVisible(); }, 5000)) << "the first press shows the panel";
  EXPECT_TRUE(WaitUntil([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }, 5000))
      << "and it is on the screen";
  // The video of the selected window under it, as the operator sees both.
  WaitUntil(
      [&] {
        CRtspEvents* s = WatchingWnd()->RenderingSession();
        return s && s->m_bDataRecv != 0;
      },
      10000);
  app_test::ScreenShot(panel, "ptz-panel-first-open");
  EXPECT_TRUE(panel->windowFlags() & Qt::WindowStaysOnTopHint);

  // All four tabs side by side inside the panel.
  QTabBar* bar = panel->m_tab->tabBar();
  ASSERT_EQ(bar->count(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_LE(bar->tabRect(i).right(), panel->m_tab->width()) << i;
    EXPECT_FALSE(bar->tabText(i).contains(QChar(0x2026))) << "not cut short: " << bar->tabText(i).toStdString();
  }

  for (const PtzButtonCase& c : kPtzButtons) {
    CGdipButton* button = nullptr;
    for (CGdipButton* b : panel->findChildren<CGdipButton*>())
      if (b->parentWidget() == panel && b->toolTip() == LoadString(c.tip)) button = b;
    ASSERT_NE(button, nullptr) << c.tip;
    const size_t before = PtzLines(*sim, "gate").size();
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(WaitUntil([&] { return PtzLines(*sim, "gate").size() >= before + 2; }, 10000)) << c.command;
    const std::vector<std::string> lines = PtzLines(*sim, "gate");
    EXPECT_NE(lines[before].find(std::string("<cmd>") + c.command + "</cmd>"), std::string::npos)
        << LoadString(c.tip).toStdString() << " sent " << lines[before];
    EXPECT_NE(lines[before + 1].find("<cmd>stop</cmd>"), std::string::npos) << lines[before + 1];
  }

  // Add on the preset page: the camera sets preset 1 and the page lists it.
  auto* add = static_cast<QAbstractButton*>(kavo::GetDlgItem(panel->m_pPresetDlg, 1049));
  ASSERT_NE(add, nullptr);
  QTest::mouseClick(add, Qt::LeftButton);
  EXPECT_TRUE(WaitUntil([&] { return panel->m_pPresetDlg->List()->rowCount() == 1; }, 10000))
      << "the preset list shows the new preset";
  EXPECT_EQ(panel->m_pPresetDlg->List()->item(0, 0)->text(), "1");
  EXPECT_EQ(panel->m_cmbCall->count(), 1);

  // Closed and opened again from the main window's button.
  panel->close();
  ASSERT_TRUE(WaitUntil([&] { return !panel->isVisible(); }, 5000));
  QTest::mouseClick(dlg->m_btnPtz, Qt::LeftButton);
  EXPECT_TRUE(WaitUntil([&] { return panel->isVisible(); }, 5000)) << "the button opens it again";
}

TEST_F(OperatorControls, F1WithoutAManualSaysSoAndLeavesTheWindowAsItIs) {
  ASSERT_FALSE(std::filesystem::exists(GetProgramPath() + "CH.chm"));
  QTest::keyClick(dlg.get(), Qt::Key_F1);
  QApplication::processEvents();
  EXPECT_FALSE(dlg->isMinimized());
  EXPECT_EQ(dlg->m_pResMsgDlg->Text(), LoadString(9320)) << "the operator is told";
}

TEST_F(OperatorControls, TheSerialKeyboardSteersOnlyForAUserWithThePtzRight) {
  WatchGate();
  const auto journaled = [&](const char* hex) {
    return sim->Journal().Count(std::string("gate ptz <xml> <cmd>trans</cmd> <data>") + hex + "</data> </xml>");
  };
  // Counts what the keyboard reader hands the main window (set before any
  // byte is typed, while the reader waits).
  ASSERT_NE(dlg->m_pPTZKeyboardCtrl, nullptr) << "the keyboard is switched on";
  std::atomic<int> handed{0};
  const auto toMainWindow = dlg->m_pPTZKeyboardCtrl->m_onCommand;
  dlg->m_pPTZKeyboardCtrl->m_onCommand = [&](const std::string& text) {
    toMainWindow(text);
    ++handed;
  };
  g_nRightPTZ = 0;
  ASSERT_EQ(write(master, "\x81\x01", 2), 2);
  ASSERT_TRUE(WaitUntil([&] { return handed == 1; }, 10000)) << "the keyboard's bytes were read";
  g_nRightPTZ = 1;
  ASSERT_EQ(write(master, "\x81\x02", 2), 2);
  EXPECT_TRUE(WaitUntil([&] { return journaled("8102") == 1; }, 10000)) << "with the right the camera is steered";
  EXPECT_EQ(journaled("8101"), 0u) << "without it the camera is not";
}

// A data folder of one's own holds no program files: the skin, the PTZ
// plug-in and the sounds still come from the program's folder, and a
// library placed in the data folder under the plug-in's name is not loaded.
TEST_F(OperatorControls, ProgramFilesComeFromTheProgramFolderWithADataFolderOfItsOwn) {
  ASSERT_NE(GetAppPath(), GetProgramPath());
  ASSERT_FALSE(std::filesystem::exists(GetAppPath() + "Images"));
  kavo::test::WriteFile(GetAppPath() + "libtamrik.so", "not a library");
  // The main window's backdrop is the skin's picture, not a plain fill.
  const QImage shot = dlg->grab().toImage();
  const QImage skin = QImage(QString::fromStdString(GetProgramPath() + "Images/Maindlgbk.png"))
                          .scaled(dlg->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  ASSERT_FALSE(skin.isNull());
  EXPECT_EQ(shot.pixelColor(dlg->width() - 3, 3).rgb() & 0xF0F0F0,
            skin.pixelColor(dlg->width() - 3, 3).rgb() & 0xF0F0F0);

  // The PTZ protocol page: custom protocol, save.
  dlg->OnSysConfig();
  CSysSettingDlg* sys = dlg->m_pSysSettingDlg;
  QTest::mouseClick(sys->TabBar(), Qt::LeftButton, {}, sys->TabBar()->tabRect(CSysSettingDlg::kPtz).center());
  auto* page = static_cast<CSettingPtzProtocol*>(sys->Page(CSysSettingDlg::kPtz));
  std::vector<QString> said;
  const kavo::MsgBoxHandler before = kavo::SetMsgBoxHandler([&](const kavo::MsgBoxRequest& r) {
    said.push_back(r.text);
    return kavo::MsgBoxAnswer::Ok;
  });
  QTest::mouseClick(page->m_chkCustom, Qt::LeftButton, {}, QPoint(6, page->m_chkCustom->height() / 2));
  ASSERT_TRUE(page->m_cmbProtocol->isEnabled());
  page->m_cmbProtocol->setCurrentIndex(0);
  QTest::mouseClick(static_cast<QAbstractButton*>(kavo::GetDlgItem(page, 1312)), Qt::LeftButton);
  kavo::SetMsgBoxHandler(before);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], LoadString(261)) << "saved, as the plug-in loaded";
  EXPECT_NE(ptz::Plugin().PTZ_GetPtzProtocolData, nullptr) << "from " << GetProgramPath();
  ptz::UnloadPlugin();
}

// The record search page on Gate's own recorder: the Download button says
// "stop" while it downloads and is off for local results; the toolbar's
// mouse modes zoom and move the playing picture under their cursors.
TEST_F(OperatorControls, TheRecordSearchDownloadAndMouseModeButtonsDoWhatTheySay) {
  using P = CSearchRecDlg;
  dlg->ShowRecordPage();
  CSearchRecDlg* page = dlg->m_pSearchRecDlg;
  ASSERT_TRUE(page->isVisible());
  page->SetSearchDevInfo(Record("Gate"));  // as a click on Gate in the page's device tree
  auto* source = static_cast<QComboBox*>(page->Ctrl(P::IDC_COMBO_SOURCE));
  source->setFocus();
  QTest::keyClick(source, Qt::Key_Down);  // the device's own storage
  ASSERT_EQ(source->currentIndex(), 1);
  const QDate day = QDate::currentDate();
  static_cast<QDateTimeEdit*>(page->Ctrl(P::IDC_TIME_FROM))->setDateTime(QDateTime(day.addDays(-400), QTime(0, 0)));
  static_cast<QDateTimeEdit*>(page->Ctrl(P::IDC_TIME_TO))->setDateTime(QDateTime(day.addDays(400), QTime(23, 59, 59)));
  auto* search = static_cast<QAbstractButton*>(page->Ctrl(P::IDC_BTN_QUERY));
  QTest::mouseClick(search, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return page->m_pList->GetItemCount() == 1; }, 15000)) << "Gate's recording is listed";

  auto* download = static_cast<CGdipButton*>(page->Ctrl(P::IDC_BTN_DOWNLOAD));
  ASSERT_TRUE(download->isEnabled());
  page->m_pList->CheckRow(0, TRUE);
  QTest::mouseClick(download, Qt::LeftButton);
  EXPECT_EQ(download->Caption(), LoadString(464)) << "while it downloads the button stops it";
  ASSERT_TRUE(WaitUntil([&] { return page->m_bQueueDone == 1; }, 15000));
  EXPECT_EQ(download->Caption(), LoadString(465));

  // The recording plays in a window; the zoom-in mode enlarges it.
  const QPoint row = page->m_pList->visualRect(page->m_pList->model()->index(0, 1)).center();
  QTest::mouseClick(page->m_pList->viewport(), Qt::LeftButton, {}, row);
  QTest::mouseDClick(page->m_pList->viewport(), Qt::LeftButton, {}, row);
  kavo::IRewoCtrl* player = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (int w = 0; w < 9 && !player; ++w)
          if (kavo::IRewoCtrl* p = page->PlaybackWindows().StreamPlayer(w); p && p->PositionMs() >= 500) player = p;
        return player != nullptr;
      },
      15000))
      << "the recording plays; the device was asked " << sim->Journal().Count("replay file") << " times; row state "
      << page->m_pList->GetRowState(0) << ", window 0 " << page->PlaybackWindows().Exists(0)
      << (page->PlaybackWindows().IsPlaying(0) ? " playing" : "") << ", replay ready "
      << Record("Gate")->pMirtelCtrl->QueryReplayReady(Record("Gate")->MirtelId) << " mode " << page->m_bFrontEndList;
  QWidget* picture = player->Window();
  player->Pause(1);
  QApplication::processEvents();
  const QImage whole = picture->grab().toImage();
  QTest::mouseClick(dlg->m_pVideoToolbarDlg->Button(1354), Qt::LeftButton);  // "Zoom In"
  EXPECT_EQ(player->IsZoomMode(), 1);
  EXPECT_EQ(picture->cursor().shape(), Qt::BitmapCursor) << "the zoom cursor";
  QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(picture->width() / 4, picture->height() / 4));
  QApplication::processEvents();
  const QImage zoomed = picture->grab().toImage();
  EXPECT_GT(DifferingPixels(whole, zoomed), whole.width() * whole.height() / 10) << "the picture is enlarged";
  QTest::mouseClick(dlg->m_pVideoToolbarDlg->Button(1352), Qt::LeftButton);  // "Pointer"
  EXPECT_EQ(player->IsZoomMode(), 0);
  QApplication::processEvents();
  EXPECT_LT(DifferingPixels(whole, picture->grab().toImage()), whole.width() * whole.height() / 100)
      << "the whole picture again";

  // A search of the local recordings: nothing there can be downloaded.
  source->setFocus();
  QTest::keyClick(source, Qt::Key_Up);
  ASSERT_EQ(source->currentIndex(), 0);
  QTest::mouseClick(search, Qt::LeftButton);
  EXPECT_FALSE(download->isEnabled()) << "local files are already here";
}

}  // namespace
