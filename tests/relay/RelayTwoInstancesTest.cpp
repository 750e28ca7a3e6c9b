// Two Kavo instances on loopback, each the other's real peer: B is the
// program itself, started as a user starts it, serving its camera (a real
// RTSP test server with its simulated device control) through the
// forwarding service it restores from ForwardInfo.xml. A is a main window in
// this process that logs into B from VssInfo.xml, shows B's devices in its
// tree, plays B's camera live, logs in again after B restarts, and invites
// the shown video again at its next start. Hostile and second peers of B
// (raw links, a second SDK instance) show that none of them locks A out,
// freezes A's picture or reads what is no recording of the camera named.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLabel>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include "alarms/CAlarmListDlg.h"
#include "app/CLumoraDlg.h"
#include "app/LoginLogic.h"
#include "core/AppInit.h"
#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/OleDate.h"
#include "core/Settings.h"
#include "devices/CDeviceListDlg.h"
#include "devices/CSettingDevInfoDlg.h"
#include "devices/CTreeCtrl.h"
#include "devices/DevTreeRules.h"
#include "live/CVideoManagerDlg.h"
#include "live/CVideoWnd.h"
#include "live/CVssPlayer.h"
#include "platform/RelayDevList.h"
#include "playback/CPlayBackTollBar.h"
#include "playback/CPlayBackWindows.h"
#include "playback/CSearchRecDlg.h"
#include "playback/TimeBarGeometry.h"
#include "recording/LocalRecSearch.h"
#include "sdk/flowen/CFlowenCtrl.h"
#include "sdk/relk/Relk.h"
#include "sdk/relk/RelkLink.h"
#include "sdk/rewo/IRewoCtrl.h"
#include "sdk/rewo/RewoPlayBar.h"
#include "settings/CCfgManagerDlg.h"
#include "settings/CForwardDlg.h"
#include "settings/CSysSettingDlg.h"
#include "sys/DialogService.h"
#include "sys/MsgTarget.h"
#include "sys/PeerStop.h"
#include "sys/StringTable.h"
#include "tests/devctl/DevctlSupport.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/playback/RecordPageInput.h"
#include "tests/relay/FrameDigests.h"
#include "tests/relay/RelayConfigs.h"
#include "tests/relk/RelkStrangers.h"
#include "tests/relk/RelkTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/devsim/DevSim.h"
#include "tools/rtspserver/RtspTestServer.h"
#include "ui/CReportCtrl.h"
#include "ui/CResMsgDlg.h"

namespace {

using kavo::test::DoubleClickRow;
using kavo::test::PageWindows;
using kavo::test::PictureColours;
using kavo::test::WaitUntil;
using kavo::test::WriteFile;
using relay_test::Listening;

std::string Field(const std::string& name, const std::string& value) {
  return "<" + name + ">" + value + "</" + name + ">";
}

// B's operator password, which A's VssInfo.xml holds for B (not an initial one).
constexpr char kPasswordB[] = "desk-2026";

// What B's data folder holds beyond its one camera.
struct ServerHomeOptions {
  int userCount = 10;                      // of the forwarding service
  bool backDoor = false;                   // a second camera (at 127.0.0.2, never online) in the strategy too
  bool frontDoor = true;                   // without it, only a camera at 127.0.0.3 that is never online
  int loginPort = 0;                       // a relay server it logs into, if any,
  std::string loginPassword = kPasswordB;  //   with this password, by this name
  std::string loginName = "Relay B";
  std::string folder = "kavo-b";
};

std::string CameraXml(const std::string& name, const std::string& ip, int rtspPort, int controlPort) {
  return "<Dev>" + Field("DevType", "1") + Field("DevId", ip) + Field("DevName", name) + Field("GroupName", "Default") +
         Field("IPAddr", ip) + Field("LoginName", "admin") + Field("LoginPsw", kavo::CRtspTestServer::Password()) +
         Field("PtzPort", std::to_string(controlPort)) + Field("VideoPort", std::to_string(rtspPort)) + "</Dev>";
}

// A VssInfo.xml that logs into one relay server on loopback (with B's password unless told).
std::string VssInfoXml(const std::string& name, int port, const std::string& password = kPasswordB) {
  return relay_test::VssInfoXml(name, port, password);
}

// B's data folder: the saved login, one camera, the forwarding service on.
// B keeps recordings of the camera under <home>rec (a strategy that is switched off).
std::string PrepareServerHome(int rtspPort, int controlPort, int relayPort, const ServerHomeOptions& options = {}) {
  const std::string home = kavo::test::MakeTempDir(options.folder);
  std::filesystem::create_directories(home + "Config");
  WriteFile(home + "Config/UserInfo.xml", kavo::test::SavedLoginUserInfo(GetMd5String(kPasswordB)));
  std::string cameras = options.frontDoor ? CameraXml("Front Door", "127.0.0.1", rtspPort, controlPort)
                                          : CameraXml("Hall", "127.0.0.3", 1, 1);
  std::string listed = options.frontDoor ? "<Dev><DevName DevId=\"127.0.0.1\">Front Door</DevName></Dev>" : "";
  if (options.backDoor) {
    cameras += CameraXml("Back Door", "127.0.0.2", 1, 1);
    listed += "<Dev><DevName DevId=\"127.0.0.2\">Back Door</DevName></Dev>";
  }
  WriteFile(home + "Config/DevInfo.xml",
            "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<DevInfo><DevList>" + cameras +
                "</DevList><GroupList><Group><GroupName nType=\"1\">Default</GroupName></Group></GroupList>"
                "</DevInfo>\n");
  WriteFile(home + "Config/ForwardInfo.xml", relay_test::ForwardInfoXml(relayPort, options.userCount));
  WriteFile(home + "Config/RecInfo.xml", "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<RecInfo><RecScheme>" +
                                             Field("SchemeName", "Peers") + Field("StoragePath1", home + "rec") +
                                             Field("OnOff", "0") + listed + "</RecScheme></RecInfo>\n");
  if (options.loginPort)
    WriteFile(home + "Config/VssInfo.xml", VssInfoXml(options.loginName, options.loginPort, options.loginPassword));
  return home;
}

// `mac`: the address the program names its devices by, where two programs
// run on this one computer.
pid_t StartProgram(const std::string& home, const std::string& runtime, const std::string& mac = "") {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("KAVO_HOME", home.c_str(), 1);
    if (!mac.empty()) setenv("KAVO_LOCAL_MAC", mac.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("KAVO_LOG_PORT", "0", 1);
    char* argv[] = {const_cast<char*>(KAVO_PATH), const_cast<char*>("autologin"), nullptr};
    execv(KAVO_PATH, argv);
    _exit(127);
  }
  return pid;
}

void StopProgram(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

const _VSS_DEV_INFO* RemoteCamera() {
  for (const _VSS_NODE_INFO& server : g_lstVssNode)
    if (server.pDevList)
      for (const _VSS_DEV_INFO& entry : *server.pDevList)
        if (std::strcmp(entry.item.szName, "Front Door") == 0) return &entry;
  return nullptr;
}

HTREEITEM FindItem(CTreeCtrl* tree, const std::string& text) {
  for (HTREEITEM i = tree->GetRootItem(); i; i = tree->GetNextItemPreOrder(i))
    if (tree->GetItemText(i) == text) return i;
  return nullptr;
}

// Whether A's list shows B's camera online within the limit.
bool RemoteCameraOnline(int timeoutMs) {
  return WaitUntil([] { return RemoteCamera() != nullptr && RemoteCamera()->item.nState == 1; }, timeoutMs);
}

CVideoWnd* RemoteWindow(CLumoraDlg& dlg) {
  for (int i = 0; i < CVideoManagerDlg::kWndCount; ++i)
    if (dlg.m_pVideoManagerDlg->m_pVideoWnd[i]->m_bVssOpen) return dlg.m_pVideoManagerDlg->m_pVideoWnd[i];
  return nullptr;
}

// The program log of a data folder (this process's: GetAppPath()).
std::string LogOf(const std::string& home) { return kavo::test::ReadFile(home + "Kavo-Log/clientlog.txt"); }
bool LogSays(const std::string& home, const std::string& text) { return LogOf(home).find(text) != std::string::npos; }

// A real recording as another recorder writes it (below).
void MakeRecording(const std::string& path, int seconds);

class RelayTwoInstances : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!kavo::CRtspTestServer::Available(&why)) GTEST_SKIP() << why;
    ASSERT_TRUE(rtsp.Start(&why, 0, "320x240")) << why;
    sim = devctl_test::StartDevSim(devctl_test::DevSimConfigText(
        {{"cam1", "ipc", "127.0.0.1", std::string("user = admin\npassword = ") + kavo::CRtspTestServer::Password()}}));
    ASSERT_TRUE(sim);
    int fd = kavo::test::BindLoopback(SOCK_STREAM, &relayPort);
    ::close(fd);
    homeB = PrepareServerHome(rtsp.Port(), sim->ControlPort("cam1"), relayPort);
    runtimeB = kavo::test::MakeTempDir("runtime-b");
    std::filesystem::permissions(runtimeB, std::filesystem::perms::owner_all);

    // A: its own data folder (this process's), with B in VssInfo.xml.
    const std::string config = GetAppPath() + "Config/";
    std::filesystem::create_directories(config);
    WriteFile(config + "UserInfo.xml", kavo::test::SavedLoginUserInfo(GetMd5String("operator")));
    WriteFile(config + "VssInfo.xml", VssInfoXml(FirstServerName(), FirstServerPort()));
    AppInit();
    g_nScreenWidth = 1280;
    g_nScreenHeight = 1024;
    g_nMainWndHeight = 1024;
    ASSERT_EQ(login::LocalLogin("admin", GetMd5String("operator")), 0);
    previousBox = kavo::SetMsgBoxHandler([](const kavo::MsgBoxRequest&) { return kavo::MsgBoxAnswer::Ok; });
    CVssPlayer::SetControlFactory([this](QWidget* w) {
      auto* ctrl = new kavo::CFlowenCtrl(w);
      players.push_back(ctrl);
      return ctrl;
    });
    CLumoraDlg::s_vssReLoginPeriodMs = 500;
    CMsgTarget::SetManualTimers(true);
  }
  void TearDown() override {
    CloseA();
    StopProgram(b);
    CVssPlayer::SetControlFactory({});
    CMsgTarget::SetManualTimers(false);
    CLumoraDlg::s_vssReLoginPeriodMs = 60000;
    if (previousBox) kavo::SetMsgBoxHandler(previousBox);
  }

  // A free loopback port, picked once.
  static int PickedPort(int& port) {
    if (!port) ::close(kavo::test::BindLoopback(SOCK_STREAM, &port));
    return port;
  }

  // The relay server A logs into: B itself, unless a test puts another between.
  virtual std::string FirstServerName() { return "Relay B"; }
  virtual int FirstServerPort() { return relayPort; }

  void StartB() {
    b = StartProgram(homeB, runtimeB);
    // The forwarding service comes back 10 seconds after B's window opens.
    ASSERT_TRUE(WaitUntil([&] { return Listening(relayPort); }, 30000)) << "B serves";
  }

  // B, then A logged into it, until A lists B's camera online.
  void StartBAndA() {
    ASSERT_NO_FATAL_FAILURE(StartB());
    StartA(true);
    ASSERT_TRUE(RemoteCameraOnline(20000)) << "A lists B's camera online";
  }

  // A starts as a local login does; the login timer and the device tree's are fired by hand.
  // The re-invitation timer is one-shot: it is fired at once (before any list
  // is in) or later by the test.
  void StartA(bool reinviteAtOnce) {
    a = std::make_unique<CLumoraDlg>();
    a->OnInitDialog();
    // Both instances run on one computer: A takes a MAC of its own, as a second computer has.
    std::snprintf(a->m_szLocalMac, sizeof a->m_szLocalMac, "%s", "0A-00-00-00-00-0A");
    a->show();
    a->FireTimer(ID_TIMER_INIT_DEVTREE);
    a->FireTimer(ID_TIMER_SHOW_DEVTREE);
    a->FireTimer(ID_TIMER_VSS_LOGIN);
    // Before the list is in, the re-invitation finds nothing (and makes its file).
    if (reinviteAtOnce) a->FireTimer(ID_TIMER_REINVITE_REMOTE);
  }

  // A starts as the program does: its start timers (the tree, the relay
  // login, the re-invitation of the remote videos) run by themselves.
  void StartAWithItsTimers() {
    CMsgTarget::SetManualTimers(false);
    a = std::make_unique<CLumoraDlg>();
    a->OnInitDialog();
    std::snprintf(a->m_szLocalMac, sizeof a->m_szLocalMac, "%s", "0A-00-00-00-00-0A");
    a->show();
  }

  // B records its camera all day, every day, under the folder <home>rec
  // the operator chose.
  // recordType: 1 MP4 files, 0 AVI files.
  void RecordAtB(int recordType = 1) {
    std::filesystem::create_directories(homeB + "rec");
    WriteFile(homeB + "Config/RecInfo.xml",
              "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<RecInfo><RecScheme>" + Field("SchemeName", "Peers") +
                  Field("StoragePath1", homeB + "rec") + Field("SaveDate", "30") + Field("OnOff", "1") +
                  Field("ReccordType", std::to_string(recordType)) +
                  "<Dev><DevName DevId=\"127.0.0.1\">Front Door</DevName></Dev><RecTimeList><RecTime>" +
                  Field("TimeDuration", "1") + Field("DayOfWeek", "8") + Field("StartTime", "00:00:00") +
                  Field("EndTime", "23:59:59") + "</RecTime></RecTimeList></RecScheme></RecInfo>\n");
  }

  void CloseA() {
    if (!a) return;
    a->m_bExit = 1;
    a->OnClose();
    a.reset();
    kavo::ResumePeerExchanges();  // the close's stop; the program ends with it, this test starts A again
    players.clear();
    g_lstVssNode.clear();
    std::lock_guard<std::mutex> lock(g_csVssReLogin);
    g_lstVssReLogin.clear();
  }

  // B serves, A shows its record search page on B's camera and queries the
  // whole of 18 December 2026 until `files` rows are listed.
  void QueryPeerDay(int files, _VSS_DEV_INFO* camera, CSearchRecDlg** page) {
    StartB();
    StartA(true);
    // Online (1), or online and recorded at B (3).
    ASSERT_TRUE(WaitUntil([] { return RemoteCamera() != nullptr && RemoteCamera()->item.nState % 2 == 1; }, 20000));
    QueryCameraDay(files, camera, page);
  }

  // A's record search page on the remote camera A lists, over the whole of
  // 18 December 2026, until `files` rows are listed.
  void QueryCameraDay(int files, _VSS_DEV_INFO* camera, CSearchRecDlg** page) {
    *page = a->m_pSearchRecDlg;
    a->ShowRecordPage();
    *camera = *RemoteCamera();
    a->OnDevTreeSelRemoteDev(camera);
    ASSERT_EQ((*page)->m_bVssMode, 1);
    static_cast<QDateTimeEdit*>((*page)->Ctrl(CSearchRecDlg::IDC_TIME_FROM))
        ->setDateTime(QDateTime(QDate(2026, 12, 18), QTime(0, 0, 0)));
    static_cast<QDateTimeEdit*>((*page)->Ctrl(CSearchRecDlg::IDC_TIME_TO))
        ->setDateTime(QDateTime(QDate(2026, 12, 18), QTime(23, 59, 59)));
    (*page)->OnBnClickedBtnSearch();
    ASSERT_TRUE(WaitUntil([&] { return (*page)->m_pList->GetItemCount() == files; }, 15000));
  }

  // B keeps a recording of `longSeconds` from 10:00 and one of 3 s from
  // 10:30 on 18 December 2026; A's page has queried that day.
  void QueryTwoRecordings(int longSeconds, _VSS_DEV_INFO* camera, CSearchRecDlg** page, std::string* longFile,
                          std::string* shortFile) {
    const std::string day = homeB + "rec/Record/Front Door/Local/Schedule/2026/12/18/";
    *longFile = day + "100000-vv-1.avi";
    *shortFile = day + "103000-vv-1.avi";
    MakeRecording(*longFile, longSeconds);
    MakeRecording(*shortFile, 3);
    ASSERT_NO_FATAL_FAILURE(QueryPeerDay(2, camera, page));
  }

  uint64_t Painted() {
    CVideoWnd* w = RemoteWindow(*a);
    return w && w->m_VssDevInfo.pPlayer && !players.empty() ? players.back()->GetStats().paintedFrames : 0;
  }

  void Shot(const std::string& name) {
    QApplication::processEvents();
    const QImage image = a->grab().toImage();
    EXPECT_FALSE(image.isNull());
    if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR")) image.save(QString(dir) + "/" + name.c_str() + ".png");
  }

  kavo::CRtspTestServer rtsp;
  std::unique_ptr<CDevSim> sim;
  int relayPort = 0;
  std::string homeB, runtimeB;
  pid_t b = 0;
  std::unique_ptr<CLumoraDlg> a;
  std::vector<kavo::CFlowenCtrl*> players;
  kavo::MsgBoxHandler previousBox;
};

TEST_F(RelayTwoInstances, LoginListLiveVideoReloginAndReinvitation) {
  StartB();
  StartA(true);
  // A busy machine: B starts, then A logs in and reads the list.
  ASSERT_TRUE(WaitUntil([] { return RemoteCamera() != nullptr; }, 40000)) << "A logged in and has B's list";
  ASSERT_EQ(g_lstVssNode.size(), 1u);
  EXPECT_STREQ(g_lstVssNode.front().DevName, "Relay B");
  const _VSS_DEV_INFO* camera = RemoteCamera();
  EXPECT_EQ(camera->item.nType, 1);
  EXPECT_STRNE(camera->item.szMac, a->m_szLocalMac);
  CTreeCtrl* tree = a->m_pDeviceListDlg->Tree();
  ASSERT_TRUE(WaitUntil([&] { return camera->item.nState == 1; }, 20000)) << "B's camera is online at B";

  // Played from A's tree as a double click does: B pulls from the RTSP server and relays.
  a->RefreshDevTree();
  HTREEITEM item = FindItem(tree, "Front Door");
  ASSERT_TRUE(item) << "A's tree shows B's camera";
  a->m_pDeviceListDlg->OnNMDblclkTreeDev(tree->visualItemRect(item).center());
  ASSERT_TRUE(WaitUntil([&] { return Painted() >= 5; }, 20000)) << "B's camera plays live in A";
  EXPECT_EQ(RemoteCamera()->item.nState, 2) << "shown";
  Shot("relay-remote-camera-live");

  // B goes away and comes back: A's re-login thread takes it back.
  StopProgram(b);
  ASSERT_TRUE(WaitUntil([] { return g_lstVssNode.empty(); }, 10000)) << "the login is lost";
  EXPECT_EQ(RemoteWindow(*a), nullptr) << "the window let the lost stream go";
  {
    std::lock_guard<std::mutex> lock(g_csVssReLogin);
    EXPECT_EQ(g_lstVssReLogin.size(), 1u);
  }
  StartB();
  ASSERT_TRUE(WaitUntil([] { return RemoteCamera() != nullptr; }, 20000)) << "A logged in again";
  ASSERT_TRUE(WaitUntil([&] { return RemoteCamera()->item.nState == 1; }, 20000));

  // Shown at close, invited again at the next start.
  a->RefreshDevTree();
  item = FindItem(tree, "Front Door");
  ASSERT_TRUE(item);
  a->m_pDeviceListDlg->OnNMDblclkTreeDev(tree->visualItemRect(item).center());
  ASSERT_TRUE(WaitUntil([&] { return Painted() >= 5; }, 20000)) << "played again after the restart";
  CloseA();
  const std::string saved = kavo::test::ReadFile(GetAppPath() + "Config/RemoteDevInfo.xml");
  EXPECT_NE(saved.find("<RemodeDev ParentIp=\"127.0.0.1\" ParentPort=\"" + std::to_string(relayPort) +
                       "\" MyIp=\"127.0.0.1\""),
            std::string::npos)
      << saved;
  StartA(false);
  ASSERT_TRUE(RemoteCameraOnline(20000));
  a->FireTimer(ID_TIMER_REINVITE_REMOTE);
  ASSERT_TRUE(WaitUntil([&] { return Painted() >= 5; }, 20000)) << "the remote video came back by itself";
  Shot("relay-remote-camera-reinvited");
}

// B records the camera it serves: its list says so (state 3). A shows it,
// closes, and at its next start, with nothing fired by hand, the video
// comes back by itself.
TEST_F(RelayTwoInstances, ARemoteVideoTheServerRecordsComesBackAtTheNextStart) {
  RecordAtB();
  StartB();
  StartAWithItsTimers();
  ASSERT_TRUE(WaitUntil([] { return RemoteCamera() != nullptr && RemoteCamera()->item.nState == 3; }, 30000))
      << "B's camera is online and recorded at B; A sees state " << (RemoteCamera() ? RemoteCamera()->item.nState : -1)
      << "\n"
      << kavo::test::ReadFile(homeB + "Kavo-Log/clientlog.txt");
  CTreeCtrl* tree = a->m_pDeviceListDlg->Tree();
  HTREEITEM item = FindItem(tree, "Front Door");
  ASSERT_TRUE(item);
  tree->scrollToItem(item);
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
  ASSERT_TRUE(WaitUntil([&] { return Painted() >= 5; }, 20000)) << "B's camera plays in A";
  EXPECT_EQ(RemoteCamera()->item.nState, 4) << "shown and recorded";
  CloseA();
  StartAWithItsTimers();
  ASSERT_TRUE(WaitUntil([&] { return Painted() >= 5; }, 30000)) << "the remote video came back by itself";
  CVideoWnd* shown = RemoteWindow(*a);
  ASSERT_NE(shown, nullptr);
  EXPECT_GT(PictureColours(shown->RenderArea()), 20) << "with B's pictures";
  Shot("relay-recorded-camera-reinvited");
}

// A tour of A's third window over B's camera: the camera opens in the
// touring window, not in the selected one; a click on the window then
// selects the camera in A's tree, where its icon says it is shown.
TEST_F(RelayTwoInstances, ATourOverARemoteCameraPlaysInItsOwnWindow) {
  char macB[64] = {};
  CLumoraDlg::GetLocalMac(macB);  // B runs on this computer
  WriteFile(GetAppPath() + "Config/PatrolInfo.xml",
            "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<PatrolList><Patrol>" + Field("DecodeName", "Player-3") +
                "<Point>" + Field("StayTime", "60") + Field("DispMode", "0") +
                Field("DevName1", std::string(macB) + ":Front Door") + "</Point></Patrol></PatrolList>\n");
  StartB();
  StartAWithItsTimers();
  ASSERT_TRUE(RemoteCameraOnline(30000));
  CVideoManagerDlg* grid = a->m_pVideoManagerDlg;
  ASSERT_EQ(grid->m_nSelWnd, 0);
  QTest::mouseClick(a->m_pVideoToolbarDlg->m_btnPatrol, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return Painted() >= 5; }, 30000)) << "the tour opened B's camera";
  CVideoWnd* touring = grid->m_pVideoWnd[2];
  EXPECT_TRUE(touring->m_bVssOpen) << "in the touring window";
  EXPECT_FALSE(grid->m_pVideoWnd[0]->m_bVssOpen) << "not in the selected one";
  ASSERT_TRUE(WaitUntil([&] { return PictureColours(touring->RenderArea()) > 20; }, 10000)) << "B's pictures";
  Shot("relay-tour-window");

  CTreeCtrl* tree = a->m_pDeviceListDlg->Tree();
  tree->SelectItem(tree->GetRootItem());
  QTest::mouseClick(touring->RenderArea(), Qt::LeftButton, {}, touring->RenderArea()->rect().center());
  HTREEITEM selected = tree->GetSelectedItem();
  ASSERT_TRUE(selected);
  EXPECT_EQ(tree->GetItemText(selected), "Front Door") << "the window's camera is selected in the tree";
  EXPECT_EQ(tree->GetItemImage(selected), VssStateImage(2)) << "its icon says it is shown";
}

// A steers B's camera through the relay: B turns each code into the
// camera's own text and sends it over the camera's device control.
TEST_F(RelayTwoInstances, PeerPtzReachesTheServedCameraAsExactTexts) {
  ASSERT_NO_FATAL_FAILURE(StartBAndA());
  const intptr_t login = g_lstVssNode.front().lLoginHandle;
  const _RELK_DEV_ITEM item = RemoteCamera()->item;
  const std::string key = kavo::relay::DevKey(item);
  auto ptzLine = [&](const std::string& text) {
    return WaitUntil(
        [&] {
          for (const std::string& line : sim->Journal().Lines())
            if (line == "cam1 ptz " + text) return true;
          return false;
        },
        10000);
  };
  // A key of another client's device with the same address is not served.
  std::string foreign = key;
  foreign[0] = foreign[0] == 'F' ? 'E' : 'F';
  ASSERT_EQ(Relk_SetPtzDirection(login, foreign.c_str(), item.nDefStream, 0, 2, 1, 1), 0);

  ASSERT_EQ(Relk_SetPtzDirection(login, key.c_str(), item.nDefStream, 0, 1, 5, 6), 0);
  EXPECT_TRUE(
      ptzLine("<xml>\t\t\t\t\t\t\t\t   <cmd>up</cmd>\t\t\t\t\t\t\t\t   <panspeed>5</panspeed>"
              "\t\t\t\t\t\t\t\t   <tiltspeed>6</tiltspeed>\t\t\t\t\t\t\t\t   </xml>"));
  ASSERT_EQ(Relk_SetPtzAdvance(login, key.c_str(), item.nDefStream, 0, 2), 0);
  EXPECT_TRUE(ptzLine("<xml>\t\t\t\t\t\t  <cmd>BLCOn</cmd>\t\t\t\t\t\t  </xml>"));
  const std::string preset = "<xml><cmd>PresetGoto</cmd><preset>3</preset></xml>";
  ASSERT_EQ(Relk_SetPtzPreset(login, key.c_str(), item.nDefStream, 0, preset.c_str()), 0);
  EXPECT_TRUE(ptzLine(preset));
  const size_t asked = sim->Journal().Count("GetPresetList");
  Relk_InvitePreset(login, key.c_str(), 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return sim->Journal().Count("GetPresetList") > asked; }, 10000));
  // Requests are handled in order, so the foreign one, sent first, had its turn.
  EXPECT_EQ(sim->Journal().Count("<cmd>down</cmd>"), 0u);
}

}  // namespace

namespace {

// What A's relay SDK hands over once the test takes the message window:
// the recordings answers (copied) and the frames and bytes of the callbacks.
class RecordsProbe : public CMsgTarget {
 public:
  struct Frame {
    int64_t wallMs;
    double fileMs;
    bool key;
  };
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM) override {
    void* block = reinterpret_cast<void*>(wParam);
    std::lock_guard<std::mutex> lock(mutex);
    switch (msg) {
      case WM_RELK_RSP_REPLAY_SEARCH: {
        auto* rsp = static_cast<_RELK_SEARCH_RSP*>(block);
        searches.push_back({rsp->nResult, rsp->nCount, rsp->pText ? rsp->pText : ""});
        if (rsp->pText) Relk_Delete(rsp->pText, 2);
        break;
      }
      case WM_RELK_RSP_REPLAY_SEARCH_BYDATE: days.push_back(*static_cast<_RELK_DATE_SEARCH_RSP*>(block)); break;
      case WM_RELK_RSP_REPLAY_START: starts.push_back(*static_cast<_RELK_REPLAY_START_RSP*>(block)); break;
      case WM_RELK_RSP_DLOAD_START: downloads.push_back(*static_cast<_RELK_DLOAD_START_RSP*>(block)); break;
      case WM_RELK_DLOAD_STOPPED: ++downloadsDone; break;
      default: break;
    }
    if (block) Relk_Delete(block, 1);
    return 0;
  }
  // Takes A's relay SDK: its message window and the replay and download callbacks.
  // Takes the relay's answers, replayed frames and downloaded bytes.
  void Attach() {
    Relk_SetMsgWnd(this);
    Relk_SetRealReplayCallback(&OnReplayFrame, this);
    Relk_SetDownloadRealDataCallback(&OnDownload, this);
  }
  // Gives them back to `window` (the main window).
  void Detach(CMsgTarget* window) {
    Relk_SetRealReplayCallback(nullptr, nullptr);
    Relk_SetDownloadRealDataCallback(nullptr, nullptr);
    Relk_SetMsgWnd(window);
  }
  // Asks for the recordings of `stream` (1 the main stream, 2 all) by file,
  // any type, between the times and without size limits; false when the
  // answer did not come within the limit.
  bool SearchByFile(intptr_t login, const std::string& key, int stream, const RelkTime& from, const RelkTime& to,
                    int timeoutMs) {
    const size_t before = Count(searches);
    return Relk_InviteReplaySearch(login, key.c_str(), stream, 0, 3, 1, 1, 0, &from, &to, -2, -2) == 1 &&
           WaitUntil([&] { return Count(searches) == before + 1; }, timeoutMs);
  }
  static int OnReplayFrame(int media, const BYTE*, int, const _RELK_FRAME_INFO* info, const char*, void* user) {
    auto* self = static_cast<RecordsProbe*>(user);
    std::lock_guard<std::mutex> lock(self->mutex);
    if (media == 0) self->frames.push_back({kavo::relk::SteadyMs(), info->dTimeMs, info->nKeyFrame == 1});
    return 0;
  }
  static int OnDayFrame(const char*, int, int media, const BYTE*, int, const _RELK_FRAME_INFO*,
                        const _VIDEO_PARAM* video, const _AUDIO_PARAM*, int firstFrame, int total, int startSecond,
                        void* user) {
    auto* self = static_cast<RecordsProbe*>(user);
    std::lock_guard<std::mutex> lock(self->mutex);
    if (media == 0) self->dayFrames.push_back({firstFrame, total, startSecond, video ? video->szCodec : ""});
    return 1;
  }
  static int OnDownload(const BYTE* data, int length, uint64_t, uint64_t, const char*, void* user) {
    auto* self = static_cast<RecordsProbe*>(user);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->bytes.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    return 0;
  }
  struct Search {
    int result, count;
    std::string text;
  };
  template <class T>
  size_t Count(const std::vector<T>& v) {
    std::lock_guard<std::mutex> lock(mutex);
    return v.size();
  }
  std::vector<Frame> FramesSince(size_t from) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::vector<Frame>(frames.begin() + static_cast<long>(std::min(from, frames.size())), frames.end());
  }
  std::mutex mutex;
  std::vector<Search> searches;
  std::vector<_RELK_DATE_SEARCH_RSP> days;
  std::vector<_RELK_REPLAY_START_RSP> starts;
  std::vector<_RELK_DLOAD_START_RSP> downloads;
  int downloadsDone = 0;
  struct DayFrame {
    int first, total, startSecond;
    std::string codec;
  };
  std::vector<DayFrame> dayFrames;
  std::vector<Frame> frames;
  std::string bytes;
};

// A real recording as another recorder wrote it: H.264 from FFmpeg's test source.
void MakeRecording(const std::string& path, int seconds) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const std::string cmd =
      "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=10 -t " +
      std::to_string(seconds) + " -pix_fmt yuv420p -c:v libx264 -bf 0 -g 10 '" + path + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// File-position milliseconds per wall millisecond over the frames from `from` on.
double Pace(const std::vector<RecordsProbe::Frame>& frames) {
  if (frames.size() < 2) return 0;
  const double wall = static_cast<double>(frames.back().wallMs - frames.front().wallMs);
  return wall > 0 ? (frames.back().fileMs - frames.front().fileMs) / wall : 0;
}

int ListRowOf(CSearchRecDlg* page, const std::string& file);

// The probe's first download, of `file` from the server of `login`: the copy is the file, byte for byte.
void ExpectFirstDownloadWhole(RecordsProbe& probe, intptr_t login, const std::string& key, const std::string& file) {
  ASSERT_EQ(Relk_InviteDloadStart(login, key.c_str(), 0, 0, 1, file.c_str()), 1);
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::lock_guard<std::mutex> lock(probe.mutex);
        return probe.downloadsDone == 1;
      },
      30000));
  ASSERT_EQ(probe.downloads.size(), 1u);
  EXPECT_EQ(probe.downloads[0].nResult, 0);
  EXPECT_EQ(probe.downloads[0].ullLength, std::filesystem::file_size(file));
  const std::string copy = kavo::test::MakeTempDir("kavo-copy") + "copy.avi";
  WriteFile(copy, probe.bytes);
  EXPECT_EQ(std::system(("cmp -s '" + copy + "' '" + file + "'").c_str()), 0) << "cmp finds the copy identical";
}

}  // namespace

// A searches B's local recordings through the relay by file and by day,
// downloads one byte for byte, and replays another at changed speeds with
// jumps; files outside B's record tree are never served.
TEST_F(RelayTwoInstances, PeerSearchesDownloadsAndReplaysRecordings) {
  const std::string day = homeB + "rec/Record/Front Door/Local/Schedule/2026/12/18/";
  MakeRecording(day + "100000-vv-1.avi", 60);
  MakeRecording(day + "103000-vv-1.avi", 4);
  MakeRecording(day + "110000-vv-2.avi", 4);  // the sub stream
  WriteFile(homeB + "secret.avi", "not a recording");
  std::filesystem::create_symlink(homeB + "secret.avi", day + "120000-vv-1.avi");
  ASSERT_NO_FATAL_FAILURE(StartBAndA());
  const intptr_t login = g_lstVssNode.front().lLoginHandle;
  const std::string key = kavo::relay::DevKey(RemoteCamera()->item);
  RecordsProbe probe;
  probe.Attach();

  // By file: main stream, video, any type, the whole day, no size limits (-2).
  const RelkTime from{2026, 12, 18, 0, 0, 0}, to{2026, 12, 18, 23, 59, 59};
  ASSERT_TRUE(probe.SearchByFile(login, key, 1, from, to, 10000));
  const std::string first = std::filesystem::canonical(day + "100000-vv-1.avi").string();
  const std::string second = std::filesystem::canonical(day + "103000-vv-1.avi").string();
  {
    const RecordsProbe::Search found = probe.searches[0];
    EXPECT_EQ(found.result, 0);
    EXPECT_EQ(found.count, 2) << found.text;
    EXPECT_EQ(found.text.find("120000"), std::string::npos) << "a link is no recording";
    EXPECT_NE(found.text.find(day + "100000-vv-1.avi?" + std::to_string(std::filesystem::file_size(first)) + "|"),
              std::string::npos)
        << found.text;
    EXPECT_EQ(found.text.find("110000-vv-2.avi"), std::string::npos) << "sub stream left out";
  }
  // From 10:15: the 10:00 file started before the range and is not listed.
  const RelkTime later{2026, 12, 18, 10, 15, 0};
  ASSERT_TRUE(probe.SearchByFile(login, key, 2, later, to, 10000));
  EXPECT_EQ(probe.searches[1].text.find("100000-vv-1.avi"), std::string::npos) << probe.searches[1].text;
  EXPECT_NE(probe.searches[1].text.find("110000-vv-2.avi"), std::string::npos) << "all streams";

  // By day: the minute map, 'A' where a schedule recording runs.
  ASSERT_EQ(Relk_InviteReplaySearchByDate(login, key.c_str(), 0, 2026, 12, 18), 1);
  ASSERT_TRUE(WaitUntil([&] { return probe.Count(probe.days) == 1; }, 10000));
  {
    const _RELK_DATE_SEARCH_RSP& map = probe.days[0];
    EXPECT_EQ(map.nResult, 0);
    EXPECT_EQ(map.szMap[600], 'A');
    EXPECT_EQ(map.szMap[630], 'A');
    EXPECT_EQ(map.szMap[599], 'C');
    EXPECT_EQ(map.szMap[700], 'C');
    EXPECT_EQ(map.dDate, OleDate::FromDateTime(2026, 12, 18, 0, 0, 0).dt);
    EXPECT_EQ(map.nDay, 18);
  }

  // Download: the copy is the file, byte for byte.
  ASSERT_NO_FATAL_FAILURE(ExpectFirstDownloadWhole(probe, login, key, first));

  // Outside the record tree, through "..", an absolute path or a link that leads out: refused.
  for (const std::string& path : {day + "../../../../../../../../secret.avi", homeB + "secret.avi",
                                  day + "120000-vv-1.avi", std::string("/etc/passwd"), std::string("relative.avi")}) {
    const size_t before = probe.Count(probe.downloads);
    ASSERT_EQ(Relk_InviteDloadStart(login, key.c_str(), 0, 0, 1, path.c_str()), 1);
    ASSERT_TRUE(WaitUntil([&] { return probe.Count(probe.downloads) == before + 1; }, 10000)) << path;
    EXPECT_EQ(probe.downloads.back().nResult, 1) << path;
  }

  // Replay: at its own pace, then x2 and x1/2, then jumps of 20 s either way.
  ASSERT_EQ(Relk_InviteReplayStart(login, key.c_str(), 0, 0, 1, first.c_str()), 1);
  ASSERT_TRUE(WaitUntil([&] { return probe.Count(probe.starts) == 1; }, 10000));
  EXPECT_EQ(probe.starts[0].nError, 0);
  EXPECT_EQ(probe.starts[0].nTotal, 60);
  EXPECT_STREQ(probe.starts[0].video.szCodec, "H264");
  ASSERT_TRUE(WaitUntil([&] { return probe.Count(probe.frames) >= 10; }, 10000));
  auto measure = [&](int code) {
    if (code) Relk_InviteReplaySpeed(login, key.c_str(), 0, 0, code, first.c_str());
    WaitUntil([] { return false; }, 500);  // the new speed takes hold
    const size_t mark = probe.Count(probe.frames);
    WaitUntil([] { return false; }, 2500);
    return Pace(probe.FramesSince(mark));
  };
  const double normal = measure(0), fast = measure(2), slow = measure(7);
  EXPECT_GT(normal, 0.6) << "its own pace";
  EXPECT_GT(fast, 1.3) << "x2";
  EXPECT_LT(slow, 0.8) << "x1/2";
  EXPECT_GT(fast, slow * 2);
  Relk_InviteReplaySpeed(login, key.c_str(), 0, 0, 1, first.c_str());
  auto position = [&] {
    std::lock_guard<std::mutex> lock(probe.mutex);
    return probe.frames.back().fileMs;
  };
  const double before = position();
  Relk_InviteReplayControl(login, key.c_str(), 0, 0, 2, first.c_str());  // +20 s
  ASSERT_TRUE(WaitUntil([&] { return position() > before + 15000; }, 10000)) << "jumped forward";
  const double ahead = position();
  Relk_InviteReplayControl(login, key.c_str(), 0, 0, 1, first.c_str());  // -20 s
  ASSERT_TRUE(WaitUntil([&] { return position() < ahead - 15000; }, 10000)) << "jumped back";
  Relk_InviteReplayControl(login, key.c_str(), 0, 0, 5, first.c_str());  // stop

  // The day from 09:00, before any recording: the first file from its start;
  // a seek into 10:30 moves to the second file.
  Relk_SetReplayByDateCallback(&RecordsProbe::OnDayFrame, &probe);
  ASSERT_EQ(Relk_InviteReplayStartByDate(login, key.c_str(), 0, OleDate::FromDateTime(2026, 12, 18, 0, 0, 0).dt,
                                         9 * 3600),
            1);
  ASSERT_TRUE(WaitUntil([&] { return probe.Count(probe.dayFrames) >= 5; }, 10000));
  {
    std::lock_guard<std::mutex> lock(probe.mutex);
    const RecordsProbe::DayFrame& opening = probe.dayFrames.front();
    EXPECT_EQ(opening.first, 1);
    EXPECT_EQ(opening.codec, "H264") << "the first frame carries the parameters";
    EXPECT_EQ(opening.startSecond, 10 * 3600);
    EXPECT_EQ(opening.total, 60);
    EXPECT_EQ(probe.dayFrames[1].first, 0);
  }
  Relk_InviteReplaySeekByDate(login, key.c_str(), 0, 10 * 3600 + 30 * 60 + 1);
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::lock_guard<std::mutex> lock(probe.mutex);
        return probe.dayFrames.back().startSecond == 10 * 3600 + 30 * 60 && probe.dayFrames.back().total == 4;
      },
      10000))
      << "seeked into the second file";
  Relk_InviteReplayControlByDate(login, key.c_str(), 0, 5);
  Relk_SetReplayByDateCallback(nullptr, nullptr);

  probe.Detach(a.get());
}

// A's record search page on B's camera: Query lists B's files by file, and
// the timeline row of B's day carries B's own minute map.
TEST_F(RelayTwoInstances, RecordSearchPageSearchesThePeersRecordingsByFileAndByDay) {
  const std::string day = homeB + "rec/Record/Front Door/Local/Schedule/2026/12/18/";
  MakeRecording(day + "100000-vv-1.avi", 70);
  MakeRecording(day + "103000-vv-1.avi", 4);
  MakeRecording(homeB + "rec/Record/Front Door/Local/Motion/2026/12/18/111500-vv-1.avi", 4);
  _VSS_DEV_INFO camera{};
  CSearchRecDlg* page = nullptr;
  ASSERT_NO_FATAL_FAILURE(QueryPeerDay(3, &camera, &page));
  std::map<std::string, std::string> listed, want;
  for (int r = 0; r < 3; ++r)
    listed[page->m_pList->GetItemText(r, 0).toStdString()] = page->m_pList->GetItemText(r, 1).toStdString();
  for (const std::string& file : {day + "100000-vv-1.avi", day + "103000-vv-1.avi",
                                  homeB + "rec/Record/Front Door/Local/Motion/2026/12/18/111500-vv-1.avi"})
    want[file] = std::to_string(std::filesystem::file_size(file));
  EXPECT_EQ(listed, want);

  // Download of the ticked long file: "<name>.tmp" while it comes, then the same bytes as ".avi".
  const std::string remote = day + "100000-vv-1.avi";
  page->m_pList->item(ListRowOf(page, remote), 0)->setData(Qt::CheckStateRole, Qt::Checked);  // the tick box
  QTest::mouseClick(page->Ctrl(CSearchRecDlg::IDC_BTN_DOWNLOAD), Qt::LeftButton);
  ASSERT_EQ(page->m_bDownload, 1);
  const int listRow = ListRowOf(page, remote);
  ASSERT_TRUE(WaitUntil([&] { return page->m_pList->GetItemText(listRow, 2) == LoadString(494); }, 30000))
      << page->m_pList->GetItemText(listRow, 2).toStdString();
  EXPECT_EQ(page->m_bDownload, 0) << "no other row is ticked";
  const std::string copy = page->m_strSavePath + "100000-vv-1.avi";
  EXPECT_FALSE(std::filesystem::exists(page->m_strSavePath + "100000-vv-1.tmp"));
  EXPECT_EQ(std::system(("cmp -s '" + copy + "' '" + remote + "'").c_str()), 0) << "cmp finds the copy identical";
  Shot("platform-record-files");

  // By day: the row's map is the one B's own local search draws.
  page->OnBnClickedBtnPlayByTime();
  static_cast<QDateEdit*>(page->Ctrl(CSearchRecDlg::IDC_DAY))->setDate(QDate(2026, 12, 18));
  a->OnDevTreeSelRemoteDev(&camera);
  const std::string key = kavo::relay::DevKey(camera.item);
  const int row = page->m_vssRows.FindAssigned(key, 0);
  ASSERT_GE(row, 0);
  ASSERT_TRUE(WaitUntil([&] { return page->m_vssRows.Row(row).year == 2026; }, 15000));
  _REC_DAY_INFO own;
  recsearch::FillRecMinuteMap(day, &own, kMapSchedule);
  recsearch::FillRecMinuteMap(homeB + "rec/Record/Front Door/Local/Motion/2026/12/18/", &own, kMapAlarm);
  EXPECT_EQ(page->m_vssRows.Row(row).minuteMap, own.minuteMap);
  EXPECT_EQ(own.minuteMap[600], kMapSchedule);
  EXPECT_EQ(own.minuteMap[675], kMapAlarm);
  EXPECT_EQ(page->m_pTimeBar->RowsImage().pixelIndex(601, row * 24 + 10), CPlayBackTollBar::kSchedule);
  Shot("platform-record-day");
}

namespace {
int ListRowOf(CSearchRecDlg* page, const std::string& file) {
  for (int r = 0; r < page->m_pList->GetItemCount(); ++r)
    if (page->m_pList->GetItemText(r, 0).toStdString() == file) return r;
  return -1;
}

int WindowOf(CSearchRecDlg* page, const std::string& file) {
  for (int w = 0; w < kPlaybackWindows; ++w)
    if (page->m_vssReplay[w].file == file) return w;
  return -1;
}

// The operator's click on a button of the player's play bar.
void ClickBar(CPlayBackAtl* player, kavo::RewoBarButton button) {
  for (const kavo::RewoBarItem& item : kavo::RewoBarLayout(player->Window()->size()))
    if (item.button == button) QTest::mouseClick(player->Window(), Qt::LeftButton, {}, item.rect.center());
}

// Played milliseconds per wall millisecond over `spanMs`, after a click on
// `button` (None: none) and the time the new speed takes to hold.
double MeasurePace(CPlayBackAtl* player, kavo::RewoBarButton button, int spanMs) {
  if (button != kavo::RewoBarButton::None) ClickBar(player, button);
  WaitUntil([] { return false; }, 600);
  const int64_t wall0 = kavo::relk::SteadyMs();
  const long pos0 = player->PositionMs();
  WaitUntil([] { return false; }, spanMs);
  return double(player->PositionMs() - pos0) / double(kavo::relk::SteadyMs() - wall0);
}
}  // namespace

// A's record search page plays B's recording in a playback window: at its
// own pace, x2 and x1/2, 20 s on and back, stopped from the play bar; a
// short file ends by B's stop notice, which frees its window.
TEST_F(RelayTwoInstances, RecordSearchPagePlaysThePeersFileWithSpeedSeekAndStop) {
  _VSS_DEV_INFO camera{};
  CSearchRecDlg* page = nullptr;
  std::string longFile, shortFile;
  ASSERT_NO_FATAL_FAILURE(QueryTwoRecordings(70, &camera, &page, &longFile, &shortFile));
  CPlayBackWindows* windows = PageWindows(page);
  ASSERT_NE(windows, nullptr);
  page->m_pList->selectRow(ListRowOf(page, longFile));
  page->OnNMDblclkListRecord();
  ASSERT_TRUE(WaitUntil([&] { return WindowOf(page, longFile) >= 0; }, 15000)) << "the answer opened a window";
  const int w = WindowOf(page, longFile);
  CPlayBackAtl* player = windows->Player(w);
  ASSERT_TRUE(WaitUntil([&] { return player->PositionMs() >= 1000; }, 15000)) << "frames are shown";
  EXPECT_EQ(player->LengthMs(), 70000);
  EXPECT_EQ(page->m_paging.wndListRow[w], ListRowOf(page, longFile));
  Shot("platform-file-playing");

  // The operator's clicks on the play bar: the player takes the speed and the page asks B for it.
  auto click = [&](kavo::RewoBarButton button) { ClickBar(player, button); };
  auto measure = [&](kavo::RewoBarButton button) { return MeasurePace(player, button, 2500); };
  const double normal = measure(kavo::RewoBarButton::None);
  const double fast = measure(kavo::RewoBarButton::Fast);
  click(kavo::RewoBarButton::Normal);
  const double slow = measure(kavo::RewoBarButton::Slow);
  EXPECT_GT(normal, 0.6) << "its own pace";
  EXPECT_GT(fast, 1.3) << "x2";
  EXPECT_LT(slow, 0.8) << "x1/2";
  EXPECT_GT(fast, slow * 2);
  click(kavo::RewoBarButton::Normal);

  const long before = player->PositionMs();
  windows->OnPlayerCtrlCmd(kPlayBackCtrlIdBase + w, kavo::kRewoCmdNext, 0);  // 20 s on
  ASSERT_TRUE(WaitUntil([&] { return player->PositionMs() > before + 15000; }, 10000)) << "jumped forward";
  const long ahead = player->PositionMs();
  windows->OnPlayerCtrlCmd(kPlayBackCtrlIdBase + w, kavo::kRewoCmdPrevious, 0);  // 20 s back
  ASSERT_TRUE(WaitUntil([&] { return player->PositionMs() < ahead - 15000; }, 10000)) << "jumped back";
  windows->OnPlayerCtrlCmd(kPlayBackCtrlIdBase + w, kavo::kRewoCmdStop, 0);
  EXPECT_EQ(WindowOf(page, longFile), -1) << "the stopped window forgets the platform file";
  EXPECT_FALSE(windows->IsPlaying(w));

  // The short file plays to its end; B's stop notice frees the window.
  page->m_pList->selectRow(ListRowOf(page, shortFile));
  page->OnNMDblclkListRecord();
  ASSERT_TRUE(WaitUntil([&] { return WindowOf(page, shortFile) >= 0; }, 15000));
  ASSERT_TRUE(WaitUntil([&] { return WindowOf(page, shortFile) < 0; }, 20000)) << "the stop notice came";
}

// A file A played and stopped with every player (as the toolbar stops them)
// downloads from its row; a double click on today's file, which B's
// recorder still writes, says so.
TEST_F(RelayTwoInstances, RecordPageDownloadsAPlayedFileAndSaysWhenAFileIsStillRecorded) {
  RecordAtB(0);  // AVI files, listed under their own name while they are written
  const std::string file = homeB + "rec/Record/Front Door/Local/Schedule/2026/12/18/100000-vv-1.avi";
  MakeRecording(file, 20);
  _VSS_DEV_INFO camera{};
  CSearchRecDlg* page = nullptr;
  ASSERT_NO_FATAL_FAILURE(QueryPeerDay(1, &camera, &page));
  page->m_pList->selectRow(0);
  page->OnNMDblclkListRecord();
  ASSERT_TRUE(WaitUntil([&] { return WindowOf(page, file) >= 0; }, 15000)) << "the file plays";
  CPlayBackAtl* player = PageWindows(page)->Player(WindowOf(page, file));
  ASSERT_TRUE(WaitUntil([&] { return player->PositionMs() >= 1000; }, 15000));
  page->StopAllPlayers();
  page->m_pList->item(0, 0)->setData(Qt::CheckStateRole, Qt::Checked);  // the tick box
  QTest::mouseClick(page->Ctrl(CSearchRecDlg::IDC_BTN_DOWNLOAD), Qt::LeftButton);
  EXPECT_EQ(page->m_bDownload, 1) << "the played file is downloaded";
  EXPECT_TRUE(WaitUntil([&] { return page->m_pList->GetItemText(0, 2) == LoadString(494); }, 30000))
      << page->m_pList->GetItemText(0, 2).toStdString();

  // Today's file while B records it.
  const QDate today = QDate::currentDate();
  const std::string todayFolder = homeB + "rec/Record/Front Door/Local/Schedule/" +
                                  today.toString("yyyy/MM/dd").toStdString() + "/";
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(todayFolder); }, 30000)) << "B records";
  static_cast<QDateTimeEdit*>(page->Ctrl(CSearchRecDlg::IDC_TIME_FROM))->setDateTime(QDateTime(today, QTime(0, 0)));
  static_cast<QDateTimeEdit*>(page->Ctrl(CSearchRecDlg::IDC_TIME_TO))->setDateTime(QDateTime(today, QTime(23, 59, 59)));
  int row = -1;
  ASSERT_TRUE(WaitUntil(
      [&] {
        page->OnBnClickedBtnSearch();
        WaitUntil([&] { return page->m_pList->GetItemCount() > 0; }, 3000);
        for (int r = 0; r < page->m_pList->GetItemCount() && row < 0; ++r)
          if (page->m_pList->GetItemText(r, 0).toStdString().rfind(todayFolder, 0) == 0) row = r;
        return row >= 0;
      },
      30000))
      << "today's file is listed in " << todayFolder << ": " << page->m_pList->GetItemCount() << " rows, first "
      << (page->m_pList->GetItemCount() ? page->m_pList->GetItemText(0, 0).toStdString() : "") << " of " << [&] {
           std::string names;
           for (const auto& e : std::filesystem::directory_iterator(todayFolder))
             names += e.path().filename().string() + " " + std::to_string(e.file_size()) + "; ";
           return names;
         }();
  page->m_pList->selectRow(row);
  page->OnNMDblclkListRecord();
  EXPECT_TRUE(WaitUntil([&] { return page->m_pMsgDlg->Text() == LoadString(9655); }, 10000))
      << "the page says: " << page->m_pMsgDlg->Text().toStdString();
  Shot("platform-file-still-recorded");
}

// A's record search page plays B's day on its timeline row: a double click
// near 10:02 starts it in a window that shows B's pictures, the play bar
// changes its speed and pauses it, a second double click seeks into the
// next file, and B's stop notice at the day's end frees the row; started
// again, a double click on the row's name stops and releases it.
TEST_F(RelayTwoInstances, RecordSearchPagePlaysThePeersDayOnItsTimelineRow) {
  // A pixel of the day view stands for a few minutes: the first file is long enough to take the click.
  _VSS_DEV_INFO camera{};
  CSearchRecDlg* page = nullptr;
  std::string longFile, shortFile;
  ASSERT_NO_FATAL_FAILURE(QueryTwoRecordings(300, &camera, &page, &longFile, &shortFile));
  CPlayBackWindows* windows = PageWindows(page);
  ASSERT_NE(windows, nullptr);
  page->OnBnClickedBtnPlayByTime();
  static_cast<QDateEdit*>(page->Ctrl(CSearchRecDlg::IDC_DAY))->setDate(QDate(2026, 12, 18));
  a->OnDevTreeSelRemoteDev(&camera);
  const std::string key = kavo::relay::DevKey(camera.item);
  const int row = page->m_vssRows.FindAssigned(key, 0);
  ASSERT_GE(row, 0);
  ASSERT_TRUE(WaitUntil([&] { return page->m_vssRows.Row(row).year == 2026; }, 15000)) << "B's day came";
  const platformrec::_VSS_PB_STATUS& entry = page->m_vssRows.Row(row);
  CPlayBackTollBar* bar = page->m_pTimeBar;

  const int landed = DoubleClickRow(bar, row, 10 * 3600 + 120);
  ASSERT_GT(landed, 9 * 3600 + 50 * 60);
  ASSERT_EQ(entry.playing, 1);
  const int w = entry.window;
  ASSERT_GE(w, 0);
  CPlayBackAtl* player = windows->Player(w);
  // Before the first file its start plays, inside it the second clicked.
  const long from = std::max(0, landed - 10 * 3600) * 1000L;
  ASSERT_TRUE(WaitUntil([&] { return player->PositionMs() >= from + 1000; }, 15000))
      << "B's frames are shown: at " << player->PositionMs() << " of " << player->LengthMs();
  EXPECT_EQ(player->LengthMs(), 300000) << "the file's length is the window's range";
  EXPECT_EQ(entry.baseSecond, 10 * 3600);
  EXPECT_STREQ(entry.video.szCodec, "H264");
  ASSERT_TRUE(WaitUntil([&] { return bar->GetPlayPos(row) > 10 * 3600 + from / 1000; }, 10000))
      << "the row's mark follows the window";
  ASSERT_TRUE(WaitUntil([&] { return PictureColours(player->Window()) > 20; }, 10000)) << "decoded pictures";
  Shot("platform-day-playing");

  auto click = [&](kavo::RewoBarButton button) { ClickBar(player, button); };
  auto measure = [&](kavo::RewoBarButton button) { return MeasurePace(player, button, 2000); };
  const double fast = measure(kavo::RewoBarButton::Fast);
  click(kavo::RewoBarButton::Normal);
  const double slow = measure(kavo::RewoBarButton::Slow);
  EXPECT_GT(fast, 1.3) << "x2";
  EXPECT_LT(slow, 0.8) << "x1/2";
  click(kavo::RewoBarButton::Normal);
  click(kavo::RewoBarButton::PlayPause);  // pause
  WaitUntil([] { return false; }, 300);
  const long paused = player->PositionMs();
  WaitUntil([] { return false; }, 1000);
  EXPECT_LT(player->PositionMs() - paused, 300) << "paused";
  click(kavo::RewoBarButton::PlayPause);  // on again
  ASSERT_TRUE(WaitUntil([&] { return player->PositionMs() > paused + 1000; }, 10000)) << "continued";

  // A second double click seeks the day into the short file: the window
  // takes its length and the row counts from its start.
  DoubleClickRow(bar, row, 10 * 3600 + 30 * 60 + 1);
  ASSERT_TRUE(WaitUntil([&] { return entry.baseSecond == 10 * 3600 + 30 * 60; }, 15000)) << "seeked";
  EXPECT_EQ(entry.window, w) << "the same window";
  EXPECT_EQ(player->LengthMs(), 3000);
  // The short file is the day's last: B's stop notice frees the row.
  ASSERT_TRUE(WaitUntil([&] { return entry.playing == 0; }, 20000)) << "the stop notice came";
  EXPECT_EQ(entry.window, -1);
  EXPECT_EQ(bar->GetPlayPos(row), 0);
  EXPECT_FALSE(windows->IsPlaying(w));
  EXPECT_EQ(entry.row, row) << "the row keeps its day";

  // Started again, then released by a double click on its name.
  DoubleClickRow(bar, row, 10 * 3600 + 120);
  ASSERT_EQ(entry.playing, 1);
  const int again = entry.window;
  ASSERT_TRUE(WaitUntil([&] { return windows->IsPlaying(again); }, 15000));
  DoubleClickRow(bar, row, timebar::kNameRow);
  EXPECT_FALSE(windows->IsPlaying(again));
  EXPECT_EQ(entry.row, -1);
  EXPECT_EQ(page->m_vssRows.FindAssigned(key, 0), -1);
  // B was told: nothing more comes for the row, and a new choice plays the day again.
  a->OnDevTreeSelRemoteDev(&camera);
  const int next = page->m_vssRows.FindAssigned(key, 0);
  ASSERT_GE(next, 0);
  ASSERT_TRUE(WaitUntil([&] { return page->m_vssRows.Row(next).year == 2026; }, 15000));
  DoubleClickRow(bar, next, 10 * 3600 + 120);
  const int third = page->m_vssRows.Row(next).window;
  ASSERT_GE(third, 0);
  ASSERT_TRUE(WaitUntil([&] { return windows->IsPlaying(third); }, 15000)) << "B serves the day again";
  ASSERT_TRUE(WaitUntil([&] { return PictureColours(windows->Player(third)->Window()) > 20; }, 10000));
  Shot("platform-day-replayed");
}

// ------------------------------------------------------------------ hostile and second peers

namespace {

// A second peer of B in this process with its own SDK instance, logged in
// as A is: it counts the frames of the video it watches.
struct SecondPeer {
  static int OnFrame(int, int, int, int media, const BYTE*, int, const _FRAME_INFO*, void* user) {
    if (media == 0) ++static_cast<SecondPeer*>(user)->frames;
    return 1;
  }
  bool Watch(int relayPort, const std::string& watched, int streamType, int context) {
    key = watched;
    stream = streamType;
    channel = context;
    if (!login) login = engine.Login("127.0.0.1", relayPort, "admin", kPasswordB);
    if (login <= 0) return false;
    engine.SetRealDataCallback(&SecondPeer::OnFrame, key.c_str(), stream, channel, this);
    engine.InviteDeviceVideo(login, key.c_str(), stream, channel);
    return true;
  }
  void Close() { engine.InviteCloseDeviceVideo(login, key.c_str(), stream, channel); }
  kavo::relk::RelkEngine engine;
  relk_test::RelkWindow wnd{engine};
  intptr_t login = 0;
  std::string key;
  int stream = 0, channel = 0;
  std::atomic<size_t> frames{0};
};

// A peer of this window's own forwarding service: it logs in while the
// window answers the peer check, and keeps the frames it gets.
struct ThroughPeer {
  bool LogIn(int port) {
    login = relk_test::LoginWhilePumping(engine, port, "admin", "operator");
    return login > 0;
  }
  void Watch(const std::string& watched, int streamType, int context) {
    key = watched;
    stream = streamType;
    channel = context;
    engine.SetRealDataCallback(&relay_test::FrameDigests::OnFrame, key.c_str(), stream, channel, &frames);
    engine.InviteDeviceVideo(login, key.c_str(), stream, channel);
  }
  void Close() { engine.InviteCloseDeviceVideo(login, key.c_str(), stream, channel); }
  ~ThroughPeer() { engine.SetRealDataCallback(nullptr, key.c_str(), stream, channel, nullptr); }
  kavo::relk::RelkEngine engine;
  relk_test::RelkWindow wnd{engine};
  intptr_t login = 0;
  std::string key;
  int stream = 0, channel = 0;
  relay_test::FrameDigests frames;
};

}  // namespace

// A watches B's camera in its own window and serves it to a peer of its own
// at once: B is asked once, and every frame comes once to both, whichever
// opened first.
TEST_F(RelayTwoInstances, AWindowAndAPeerWatchingThroughItGetEachFrameOnce) {
  ASSERT_NO_FATAL_FAILURE(StartBAndA());
  int portA = 0;
  ::close(kavo::test::BindLoopback(SOCK_STREAM, &portA));
  std::snprintf(g_szCurUserName, sizeof g_szCurUserName, "%s", "admin");
  std::snprintf(g_szCurUserPwd, sizeof g_szCurUserPwd, "%s", GetMd5String("operator").c_str());
  ASSERT_EQ(Relk_StartRelk("127.0.0.1", portA, 10, 10), 1);
  ThroughPeer peer;
  ASSERT_TRUE(peer.LogIn(portA));

  CTreeCtrl* tree = a->m_pDeviceListDlg->Tree();
  auto playAtA = [&] {
    a->RefreshDevTree();
    HTREEITEM item = FindItem(tree, "Front Door");
    ASSERT_TRUE(item);
    const uint64_t before = Painted();
    a->m_pDeviceListDlg->OnNMDblclkTreeDev(tree->visualItemRect(item).center());
    ASSERT_TRUE(WaitUntil([&] { return RemoteWindow(*a) && Painted() >= before + 5; }, 20000))
        << "B's camera plays in A's window";
  };
  auto inputAtA = [&] { return players.empty() ? 0 : players.back()->GetStats().inputFrames; };
  // Over a few seconds both get the same frames, none of them twice.
  auto expectEachFrameOnce = [&](const char* when) {
    const size_t peerFrom = peer.frames.Count();
    const uint64_t windowFrom = inputAtA();
    WaitUntil([] { return false; }, 3000);
    const auto [frames, repeated] = peer.frames.CountFrom(peerFrom);
    const uint64_t windowFrames = inputAtA() - windowFrom;
    EXPECT_GE(frames, 20u) << when;
    EXPECT_EQ(repeated, 0u) << when << ": frames the peer got twice, of " << frames;
    EXPECT_NEAR(static_cast<double>(windowFrames), static_cast<double>(frames), 0.2 * frames + 3)
        << when << ": A's window is given each frame once, as the peer is";
  };

  // The window learns the stream it plays, and lets it go again.
  ASSERT_NO_FATAL_FAILURE(playAtA());
  const std::string key = kavo::relay::DevKey(RemoteWindow(*a)->m_VssDevInfo.item);
  const int stream = RemoteWindow(*a)->m_nVssStreamType, channel = RemoteWindow(*a)->m_nVssContext;
  RemoteWindow(*a)->StopVssWatch();

  // The peer first: A's window opening after it plays too.
  peer.Watch(key, stream, channel);
  ASSERT_TRUE(WaitUntil([&] { return peer.frames.Count() >= 10; }, 20000)) << "the peer watches through A";
  ASSERT_NO_FATAL_FAILURE(playAtA());
  Shot("relay-window-beside-peer");
  expectEachFrameOnce("the peer opened first");

  // The peer goes and comes back: the window plays on, the peer is answered from the open video.
  peer.Close();
  const uint64_t painted = Painted();
  EXPECT_TRUE(WaitUntil([&] { return Painted() >= painted + 10; }, 15000)) << "the peer's close leaves A playing";
  const size_t before = peer.frames.Count();
  peer.Watch(key, stream, channel);
  ASSERT_TRUE(WaitUntil([&] { return peer.frames.Count() >= before + 10; }, 15000)) << "the peer watches again";
  expectEachFrameOnce("the window opened first");
  Relk_StopRelk();
  g_szCurUserPwd[0] = '\0';
}

// Nine links that never log in but ping to keep their places, opened again
// whenever B closes one, against a service for nine users: the operator of
// A logs in all the same, and B closes each of them within seconds.
TEST_F(RelayTwoInstances, StrangersThatNeverLogInDoNotKeepTheOperatorOut) {
  homeB = PrepareServerHome(rtsp.Port(), sim->ControlPort("cam1"), relayPort, {9, false});
  StartB();
  relk_test::Strangers strangers(relayPort, "127.0.0.1", 9, true);
  ASSERT_TRUE(WaitUntil([&] { return strangers.Open() == 9; }, 5000));
  StartA(true);
  ASSERT_TRUE(WaitUntil([] { return RemoteCamera() != nullptr; }, 20000)) << "A logged in beside the strangers";
  EXPECT_EQ(g_lstVssNode.size(), 1u);
  ASSERT_TRUE(WaitUntil([&] { return strangers.Closes() >= 9; }, 15000)) << "links that never log in are closed";
  EXPECT_LT(strangers.LongestLife(), 10000) << "pings did not keep a place";
  EXPECT_EQ(strangers.Open(), 9) << "and still they could come back";
}

// A plays B's camera; a second peer opens the same camera, closes it, opens
// it again; A closes its own: every viewer's picture goes on through the
// others' requests. When B's program closes, each viewer is told why.
TEST_F(RelayTwoInstances, TwoPeersWatchOneCameraAndNoneFreezesTheOther) {
  ASSERT_NO_FATAL_FAILURE(StartBAndA());
  CTreeCtrl* tree = a->m_pDeviceListDlg->Tree();
  auto playAtA = [&] {
    a->RefreshDevTree();
    HTREEITEM item = FindItem(tree, "Front Door");
    ASSERT_TRUE(item);
    a->m_pDeviceListDlg->OnNMDblclkTreeDev(tree->visualItemRect(item).center());
    ASSERT_TRUE(WaitUntil([&] { return Painted() >= 5; }, 20000)) << "B's camera plays live in A";
  };
  ASSERT_NO_FATAL_FAILURE(playAtA());
  CVideoWnd* window = RemoteWindow(*a);
  ASSERT_TRUE(window);
  const std::string key = kavo::relay::DevKey(window->m_VssDevInfo.item);
  auto aMoves = [&](const char* why) {
    const uint64_t mark = Painted();
    EXPECT_TRUE(WaitUntil([&] { return Painted() >= mark + 10; }, 15000)) << why;
  };
  auto secondMoves = [&](SecondPeer& peer, const char* why) {
    const size_t mark = peer.frames;
    EXPECT_TRUE(WaitUntil([&] { return peer.frames >= mark + 10; }, 15000)) << why;
  };

  SecondPeer second;
  ASSERT_TRUE(second.Watch(relayPort, key, window->m_nVssStreamType, window->m_nVssContext));
  secondMoves(second, "the second viewer gets the same stream");
  aMoves("A's picture goes on beside the second viewer");
  second.Close();
  aMoves("the second viewer's close leaves A's picture moving");
  WaitUntil([] { return false; }, 800);  // frames already on the way
  const size_t closedAt = second.frames;
  WaitUntil([] { return false; }, 1500);
  EXPECT_EQ(second.frames, closedAt) << "the close ended the closing viewer's feed";

  second.Watch(relayPort, key, window->m_nVssStreamType, window->m_nVssContext);
  secondMoves(second, "watched again");
  window->StopVssWatch();
  secondMoves(second, "A's close leaves the second viewer's video running");

  // B's program closes, as its session ends: both viewers learn why their picture stopped.
  ASSERT_NO_FATAL_FAILURE(playAtA());
  window = RemoteWindow(*a);
  ASSERT_TRUE(window);
  kill(b, SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return second.wnd.CountOf(WM_RELK_VIDEO_ENDED) == 1; }, 20000));
  EXPECT_EQ(relk_test::RelkWindow::As<_RELK_VIDEO_END>(*second.wnd.Last(WM_RELK_VIDEO_ENDED)).nReason,
            kRelkEndServiceStopped);
  ASSERT_TRUE(WaitUntil([&] { return !window->NoticeText().isEmpty(); }, 10000)) << "A's window says why";
  EXPECT_EQ(window->NoticeText(), LoadString(CVideoWnd::kVssServiceStoppedText));
  EXPECT_FALSE(window->m_bVssOpen);
  Shot("relay-remote-video-ended");
  waitpid(b, nullptr, 0);
  b = 0;
}

// A asks B for recordings that are not Front Door's: a file of the tree
// that is no recording, and Back Door's recording through Front Door's key.
// A search over 22 years finds both of Front Door's recordings.
TEST_F(RelayTwoInstances, PeerIsServedOnlyTheNamedCamerasRecordings) {
  homeB = PrepareServerHome(rtsp.Port(), sim->ControlPort("cam1"), relayPort, {10, true});
  const std::string front = homeB + "rec/Record/Front Door/Local/Schedule/";
  MakeRecording(front + "2007/3/1/080000-vv-1.avi", 2);
  MakeRecording(front + "2026/12/18/100000-vv-1.avi", 2);
  WriteFile(front + "2026/12/18/notes.txt", "the operator's notes");
  const std::string back = homeB + "rec/Record/Back Door/Local/Schedule/2026/12/18/100000-vv-1.avi";
  MakeRecording(back, 2);
  ASSERT_NO_FATAL_FAILURE(StartBAndA());
  const intptr_t login = g_lstVssNode.front().lLoginHandle;
  const std::string key = kavo::relay::DevKey(RemoteCamera()->item);
  const std::string backKey = key.substr(0, key.find(':')) + ":127.0.0.2";
  RecordsProbe probe;
  probe.Attach();

  const RelkTime from{2005, 1, 1, 0, 0, 0}, to{2026, 12, 31, 23, 59, 59};
  ASSERT_TRUE(probe.SearchByFile(login, key, 1, from, to, 15000));
  EXPECT_EQ(probe.searches[0].result, 0);
  EXPECT_EQ(probe.searches[0].count, 2) << probe.searches[0].text;
  EXPECT_NE(probe.searches[0].text.find("/2007/3/1/080000-vv-1.avi?"), std::string::npos) << probe.searches[0].text;
  EXPECT_EQ(probe.searches[0].text.find("Back Door"), std::string::npos);

  const struct {
    std::string key, path;
    int result;
  } downloads[] = {
      {key, front + "2026/12/18/notes.txt", 1},  // in the tree, but no recording
      {key, back, 1},                            // another camera's recording
      {backKey, back, 0},                        // the same, asked for by its own camera
      {key, front + "2026/12/18/100000-vv-1.avi", 0},
  };
  for (const auto& d : downloads) {
    const size_t before = probe.Count(probe.downloads);
    ASSERT_EQ(Relk_InviteDloadStart(login, d.key.c_str(), 0, 0, 1, d.path.c_str()), 1);
    ASSERT_TRUE(WaitUntil([&] { return probe.Count(probe.downloads) == before + 1; }, 10000)) << d.path;
    EXPECT_EQ(probe.downloads.back().nResult, d.result) << d.key << " " << d.path;
  }
  EXPECT_TRUE(WaitUntil(
      [&] {
        std::lock_guard<std::mutex> lock(probe.mutex);
        return probe.downloadsDone == 2;
      },
      20000));
  EXPECT_EQ(probe.bytes.find("the operator's notes"), std::string::npos);
  probe.Detach(a.get());
}

namespace {

// Established TCP connections whose far end is `port` on this computer: the
// streams that the programs pull from the RTSP test server.
int ConnectionsTo(int port) {
  int count = 0;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      const size_t colon = remote.rfind(':');
      if (state == "01" && colon != std::string::npos && std::stoi(remote.substr(colon + 1), nullptr, 16) == port)
        ++count;
    }
  }
  return count;
}

// A chain of three: B serves its camera, M is logged into B and serves, A
// (this window) is logged into M only. Each program names its devices by a
// MAC of its own, as on three computers.
class RelayChain : public RelayTwoInstances {
 protected:
  std::string FirstServerName() override { return "Relay M"; }
  int FirstServerPort() override { return PickedPort(middlePort); }
  void TearDown() override {
    CloseA();
    StopProgram(m);
    g_szCurUserPwd[0] = '\0';  // a loop test checks its peers against it
    RelayTwoInstances::TearDown();
  }
  void StartChain() {
    ServerHomeOptions middle;
    middle.frontDoor = false;
    middle.loginPort = relayPort;
    middle.folder = "kavo-m";
    homeM = PrepareServerHome(0, 0, FirstServerPort(), middle);
    runtimeM = kavo::test::MakeTempDir("runtime-m");
    std::filesystem::permissions(runtimeM, std::filesystem::perms::owner_all);
    b = StartProgram(homeB, runtimeB, "0B-00-00-00-00-0B");
    ASSERT_TRUE(WaitUntil([&] { return Listening(relayPort); }, 30000)) << "B serves";
    m = StartProgram(homeM, runtimeM, "0C-00-00-00-00-0C");
    ASSERT_TRUE(WaitUntil([&] { return Listening(middlePort); }, 30000)) << "M serves";
    StartA(true);
    // M logs into B 3 s after its window opens; A's list shows B's camera once M has B's.
    ASSERT_TRUE(WaitUntil(
        [&] {
          if (!RemoteCamera() || RemoteCamera()->item.nState != 1) {
            for (const _VSS_NODE_INFO& server : g_lstVssNode) Relk_InviteDeviceList(server.lLoginHandle);
            WaitUntil([] { return false; }, 500);
            return false;
          }
          return true;
        },
        40000))
        << "A has B's camera through M";
  }
  int middlePort = 0;
  std::string homeM, runtimeM;
  pid_t m = 0;
};

TEST_F(RelayChain, APlaysSteersAndSearchesTheCameraOfAServerTwoHopsAway) {
  const std::string day = homeB + "rec/Record/Front Door/Local/Schedule/2026/12/18/";
  MakeRecording(day + "100000-vv-1.avi", 6);
  ASSERT_NO_FATAL_FAILURE(StartChain());
  const _RELK_DEV_ITEM camera = RemoteCamera()->item;
  EXPECT_STREQ(camera.szMac, "0B-00-00-00-00-0B") << "B's camera keeps B's MAC";

  // The tree: B's camera below B's node below M's.
  CTreeCtrl* tree = a->m_pDeviceListDlg->Tree();
  a->RefreshDevTree();
  HTREEITEM item = FindItem(tree, "Front Door");
  ASSERT_TRUE(item);
  ASSERT_TRUE(tree->GetParentItem(item));
  EXPECT_EQ(tree->GetItemText(tree->GetParentItem(item)), "Relay B");
  EXPECT_EQ(tree->GetItemText(tree->GetParentItem(tree->GetParentItem(item))), "Relay M");

  // Live, as a double click plays it: decoded pictures in A's window.
  const int pulledBefore = ConnectionsTo(rtsp.Port());
  a->m_pDeviceListDlg->OnNMDblclkTreeDev(tree->visualItemRect(item).center());
  ASSERT_TRUE(WaitUntil([&] { return Painted() >= 5; }, 30000)) << "B's camera plays in A through M";
  Shot("relay-chain-live");
  EXPECT_GT(ConnectionsTo(rtsp.Port()), pulledBefore) << "B pulls the camera for the chain";

  // PTZ from the playing window: B's camera gets the command's text.
  CVideoWnd* w = RemoteWindow(*a);
  ASSERT_TRUE(w);
  ASSERT_EQ(w->SetPtzDirection(1, 5, 6), 0);
  EXPECT_TRUE(WaitUntil(
      [&] {
        for (const std::string& line : sim->Journal().Lines())
          if (line.find("cam1 ptz ") == 0 && line.find("<cmd>up</cmd>") != std::string::npos) return true;
        return false;
      },
      10000))
      << "the camera's journal shows the command";

  // Stopping in A ends the relayed video at M and the stream at B.
  w->StopVssWatch();
  EXPECT_TRUE(WaitUntil([&] { return ConnectionsTo(rtsp.Port()) == pulledBefore; }, 20000))
      << "B let the camera's stream go";

  // Recordings: by file, by day, downloaded byte for byte, replayed.
  const intptr_t login = g_lstVssNode.front().lLoginHandle;
  const std::string key = kavo::relay::DevKey(camera);
  RecordsProbe probe;
  probe.Attach();
  const RelkTime from{2026, 12, 18, 0, 0, 0}, to{2026, 12, 18, 23, 59, 59};
  ASSERT_TRUE(probe.SearchByFile(login, key, 1, from, to, 15000));
  const std::string file = std::filesystem::canonical(day + "100000-vv-1.avi").string();
  EXPECT_EQ(probe.searches[0].result, 0);
  EXPECT_NE(probe.searches[0].text.find("100000-vv-1.avi"), std::string::npos) << probe.searches[0].text;
  ASSERT_EQ(Relk_InviteReplaySearchByDate(login, key.c_str(), 0, 2026, 12, 18), 1);
  ASSERT_TRUE(WaitUntil([&] { return probe.Count(probe.days) == 1; }, 15000));
  EXPECT_EQ(probe.days[0].nResult, 0);
  EXPECT_EQ(probe.days[0].szMap[600], 'A');
  EXPECT_EQ(probe.days[0].szMap[700], 'C');

  ASSERT_NO_FATAL_FAILURE(ExpectFirstDownloadWhole(probe, login, key, file));

  ASSERT_EQ(Relk_InviteReplayStart(login, key.c_str(), 0, 0, 1, file.c_str()), 1);
  ASSERT_TRUE(WaitUntil([&] { return probe.Count(probe.starts) == 1; }, 15000));
  EXPECT_EQ(probe.starts[0].nError, 0);
  EXPECT_STREQ(probe.starts[0].video.szCodec, "H264");
  ASSERT_TRUE(WaitUntil([&] { return probe.Count(probe.frames) >= 10; }, 15000)) << "replayed frames come";
  Relk_InviteReplayControl(login, key.c_str(), 0, 0, 5, file.c_str());  // stop
  probe.Detach(a.get());

  // Played again, then M goes: A loses the login and lets the picture go.
  a->RefreshDevTree();
  item = FindItem(tree, "Front Door");
  ASSERT_TRUE(item);
  a->m_pDeviceListDlg->OnNMDblclkTreeDev(tree->visualItemRect(item).center());
  const uint64_t painted = Painted();
  ASSERT_TRUE(WaitUntil([&] { return RemoteWindow(*a) && Painted() >= painted + 5; }, 30000));
  StopProgram(m);
  m = 0;
  ASSERT_TRUE(WaitUntil([] { return g_lstVssNode.empty(); }, 15000)) << "A is told M went";
  EXPECT_EQ(RemoteWindow(*a), nullptr);
}

// What happens at B reaches A through M as it reaches M: a motion alarm,
// named by the camera's name; the camera switched off; and B's restart,
// after which A's view of B's camera comes back by itself.
TEST_F(RelayChain, AlarmsStatesAndARestartOfTheFarServerReachA) {
  ASSERT_NO_FATAL_FAILURE(StartChain());
  const intptr_t loginM = g_lstVssNode.front().lLoginHandle;
  CReportCtrl* pane = a->m_pAlarmListDlg->m_lstAlarm;
  auto rowShowing = [&](int stringId) {
    for (int row = 0; row < pane->GetItemCount(); ++row)
      if (pane->GetItemText(row, 1) == LoadString(stringId)) return row;
    return -1;
  };
  ASSERT_TRUE(sim->RaiseAlarm("cam1", 14, 0, "motion"));
  ASSERT_TRUE(WaitUntil([&] { return rowShowing(416) >= 0; }, 10000)) << "B's motion alarm reaches A through M";
  EXPECT_EQ(pane->GetItemText(rowShowing(416), 0), "Front Door") << "named by the camera, not by its key";

  ASSERT_TRUE(sim->SetPowered("cam1", false));
  EXPECT_TRUE(WaitUntil([] { return RemoteCamera() && RemoteCamera()->item.nState == 0; }, 10000))
      << "the camera switched off at B is offline at A";
  ASSERT_TRUE(sim->SetPowered("cam1", true));

  // B restarts; nothing at A asks again: M's reports bring B's camera back.
  StopProgram(b);
  ASSERT_TRUE(WaitUntil([] { return !RemoteCamera() || RemoteCamera()->item.nState == 0; }, 20000))
      << "A sees B's camera go";
  b = StartProgram(homeB, runtimeB, "0B-00-00-00-00-0B");
  // M logs in again within its re-login period (a minute) of B's return.
  ASSERT_TRUE(RemoteCameraOnline(90000)) << "A's view of B's camera comes back by itself";
  ASSERT_FALSE(g_lstVssNode.empty());
  EXPECT_EQ(g_lstVssNode.front().lLoginHandle, loginM) << "on A's first login of M";
}

// M goes while A downloads B's file through it: A's row says the download
// failed, and the part that came stays a ".tmp".
TEST_F(RelayChain, LosingTheMiddleServerMidDownloadEndsTheRowAsFailed) {
  const std::string remote = homeB + "rec/Record/Front Door/Local/Schedule/2026/12/18/100000-vv-1.avi";
  MakeRecording(remote, 4);
  std::filesystem::resize_file(remote, 400ull << 20);  // long enough to be cut in the middle
  ASSERT_NO_FATAL_FAILURE(StartChain());
  _VSS_DEV_INFO camera{};
  CSearchRecDlg* page = nullptr;
  ASSERT_NO_FATAL_FAILURE(QueryCameraDay(1, &camera, &page));
  page->m_pList->item(0, 0)->setData(Qt::CheckStateRole, Qt::Checked);  // the tick box
  QTest::mouseClick(page->Ctrl(CSearchRecDlg::IDC_BTN_DOWNLOAD), Qt::LeftButton);
  ASSERT_EQ(page->m_bDownload, 1);
  ASSERT_TRUE(WaitUntil([&] { return page->m_platformDownload.Received() > 0; }, 15000)) << "the download runs";
  StopProgram(m);
  m = 0;
  ASSERT_TRUE(WaitUntil([&] { return page->m_pList->GetItemText(0, 2) == LoadString(506); }, 15000))
      << "the row reads " << page->m_pList->GetItemText(0, 2).toStdString();
  EXPECT_EQ(page->m_bDownload, 0) << "the Download button is free again";
  EXPECT_TRUE(std::filesystem::exists(page->m_strSavePath + "100000-vv-1.tmp"));
  EXPECT_FALSE(std::filesystem::exists(page->m_strSavePath + "100000-vv-1.avi"));
  Shot("relay-download-lost");
}

// A and M set up to log into each other (A serving as its forwarding page
// starts the service): the second login would close a loop and is refused,
// no list names its own side back, and asking for M's list again and again
// leaves it as it was.
TEST_F(RelayChain, TwoInstancesLoggedIntoEachOtherRefuseTheLoopAndDoNotGrow) {
  int portA = 0;
  ::close(kavo::test::BindLoopback(SOCK_STREAM, &portA));
  ServerHomeOptions middle;
  middle.frontDoor = false;
  middle.loginPort = portA;
  middle.loginPassword = "operator";  // A's own user's
  middle.loginName = "Relay A";
  middle.folder = "kavo-m";
  homeM = PrepareServerHome(0, 0, FirstServerPort(), middle);
  runtimeM = kavo::test::MakeTempDir("runtime-m");
  std::filesystem::permissions(runtimeM, std::filesystem::perms::owner_all);
  StartA(false);  // its first login comes before M serves: it waits for the re-login
  // Its peers are checked against the logged-in user, as the login box leaves it.
  std::snprintf(g_szCurUserName, sizeof g_szCurUserName, "%s", "admin");
  std::snprintf(g_szCurUserPwd, sizeof g_szCurUserPwd, "%s", GetMd5String("operator").c_str());
  ASSERT_EQ(Relk_StartRelk("127.0.0.1", portA, 10, 10), 1);
  m = StartProgram(homeM, runtimeM, "0C-00-00-00-00-0C");
  auto loopShown = [] {
    if (g_lstVssNode.empty() || !g_lstVssNode.front().pDevList) return false;
    for (const _VSS_DEV_INFO& entry : *g_lstVssNode.front().pDevList)
      if (entry.item.nType == 3 && entry.item.nParentId == 0) return true;
    return false;
  };
  auto seen = [] {
    std::string text;
    for (const _VSS_NODE_INFO& server : g_lstVssNode) {
      text += std::string(" server ") + server.DevName + (server.pDevList ? "" : " (no list)");
      if (server.pDevList)
        for (const _VSS_DEV_INFO& e : *server.pDevList)
          text += " [" + std::to_string(e.item.nType) + " " + e.item.szName + "]";
    }
    return text;
  };
  // Whichever login comes second would close the loop: A refuses M's, or M
  // refuses A's and A gives it up, and A's log says which.
  auto loopRefused = [] {
    return LogSays(GetAppPath(), "serving it would close a loop") ||
           LogSays(GetAppPath(), "is logged into this client, a loop");
  };
  ASSERT_TRUE(WaitUntil(loopRefused, 40000)) << "A's log names no loop; A sees" << seen();
  EXPECT_FALSE(loopShown()) << "M's list names M as a server of its own:" << seen();

  // Asking for M's list again and again, where A is logged into it, leaves
  // it as it was.
  if (!g_lstVssNode.empty() && g_lstVssNode.front().pDevList) {
    const intptr_t loginM = g_lstVssNode.front().lLoginHandle;
    const size_t listed = g_lstVssNode.front().pDevList->size();
    for (int i = 0; i < 10; ++i) Relk_InviteDeviceList(loginM);
    WaitUntil([] { return false; }, 2000);
    ASSERT_FALSE(g_lstVssNode.empty());
    ASSERT_TRUE(g_lstVssNode.front().pDevList);
    EXPECT_EQ(g_lstVssNode.front().pDevList->size(), listed) << "the lists do not nest deeper";
    EXPECT_FALSE(loopShown()) << seen();
  }
  EXPECT_TRUE(Listening(middlePort)) << "M still serves";
}

// A chain of four: B serves its camera, M is logged into B, N into M, and A
// (this window) into N. N serves no chain that long: it refuses A, and both
// logs and A's window say why.
class RelayLongChain : public RelayChain {
 protected:
  std::string FirstServerName() override { return "Relay N"; }
  int FirstServerPort() override { return PickedPort(farPort); }
  void TearDown() override {
    CloseA();
    StopProgram(n);
    RelayChain::TearDown();
  }
  int farPort = 0;
  pid_t n = 0;
};

TEST_F(RelayLongChain, TheFourthServerIsRefusedWithItsReasonAtBothEnds) {
  ServerHomeOptions middle;
  middle.frontDoor = false;
  middle.loginPort = relayPort;
  middle.folder = "kavo-m";
  homeM = PrepareServerHome(0, 0, PickedPort(middlePort), middle);
  ServerHomeOptions near;
  near.frontDoor = false;
  near.loginPort = middlePort;
  near.loginName = "Relay M";
  near.folder = "kavo-n";
  const std::string homeN = PrepareServerHome(0, 0, FirstServerPort(), near);
  runtimeM = kavo::test::MakeTempDir("runtime-m");
  const std::string runtimeN = kavo::test::MakeTempDir("runtime-n");
  for (const std::string& r : {runtimeM, runtimeN}) std::filesystem::permissions(r, std::filesystem::perms::owner_all);
  b = StartProgram(homeB, runtimeB, "0B-00-00-00-00-0B");
  ASSERT_TRUE(WaitUntil([&] { return Listening(relayPort); }, 30000)) << "B serves";
  m = StartProgram(homeM, runtimeM, "0C-00-00-00-00-0C");
  ASSERT_TRUE(WaitUntil([&] { return Listening(middlePort); }, 30000)) << "M serves";
  n = StartProgram(homeN, runtimeN, "0D-00-00-00-00-0D");
  // N logs into M 3 s after its window opens and serves 10 s after.
  ASSERT_TRUE(WaitUntil([&] { return Listening(farPort); }, 30000)) << "N serves";
  StartA(true);
  ASSERT_TRUE(WaitUntil([&] { return LogSays(homeN, "peers are refused: the relay server Relay M"); }, 20000))
      << "N's log says why it refused A";
  EXPECT_TRUE(WaitUntil(
      [&] { return LogSays(GetAppPath(), "Relk: the relay server 127.0.0.1:" + std::to_string(farPort) + " refused"); },
      5000))
      << "A's log says why it was refused";
  CResMsgDlg* box = a->m_pCfgManagerDlg->m_pSettingDevInfoDlg->MsgDlg();
  EXPECT_TRUE(WaitUntil([&] { return box->Text() == LoadString(9860).arg("Relay N"); }, 5000))
      << "A's window says it: " << box->Text().toStdString();
  EXPECT_TRUE(g_lstVssNode.empty()) << "A is not logged into N";
}

}  // namespace
