// Tried as a new user with their own ONVIF cameras would: the real main
// window on a data folder of its own, the device settings page's ONVIF
// search against simulated cameras on loopback addresses other than
// 127.0.0.1, batch add and one-key add clicked on the real widgets (each
// camera refuses the factory login, so the operator types its password),
// the added cameras played on the preview page; and a saved device list that
// holds one camera twice, once with a wrong password.
//
// KAVO_SCREENSHOT_DIR=<folder> keeps the search list's pictures there.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>

#include "app/CLumoraDlg.h"
#include "app/LoginLogic.h"
#include "core/AppInit.h"
#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "core/UserInfoFile.h"
#include "devices/CDeviceListDlg.h"
#include "devices/CSettingDevInfoDlg.h"
#include "devices/CTreeCtrl.h"
#include "live/CRtspEvents.h"
#include "live/CVideoManagerDlg.h"
#include "live/CVideoWnd.h"
#include "live/LiveControls.h"
#include "sdk/flowen/CFlowenCtrl.h"
#include "sdk/vistel/VistelOptions.h"
#include "settings/CCfgManagerDlg.h"
#include "sys/DialogService.h"
#include "sys/PeerStop.h"
#include "sys/RegistryStore.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/onvif/LoopbackTestUtil.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/onvifsim/OnvifSim.h"
#include "tools/rtspserver/RtspTestServer.h"
#include "ui/CInputPasswordDlg.h"
#include "ui/CReportCtrl.h"
#include "ui/CResMsgDlg.h"
#include "ui/CXImageButton.h"

namespace {

using kavo::test::WaitUntil;

const char kWrongPassword[] = "not-the-Pw9";

uint64_t Painted(CVideoWnd* w) {
  CRtspEvents* s = w->RenderingSession();
  auto* player = dynamic_cast<kavo::CFlowenCtrl*>(s ? s->MainPlayer() : nullptr);
  return player ? player->GetStats().paintedFrames : 0;
}

// Colours in the window's picture: a played test pattern has many, a black
// window one.
int Colours(QWidget* w) {
  const QImage image = w->grab().toImage().scaled(64, 48);
  std::set<QRgb> seen;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) seen.insert(image.pixel(x, y) & 0xF0F0F0);
  return static_cast<int>(seen.size());
}

HTREEITEM FindItem(CTreeCtrl* tree, const std::string& text) {
  for (HTREEITEM i = tree->GetRootItem(); i; i = tree->GetNextItemPreOrder(i))
    if (tree->GetItemText(i) == text) return i;
  return nullptr;
}

DevInfo* FindDev(const char* name) {
  for (DevInfo& d : g_lstDevInfo)
    if (std::strcmp(d.DevName, name) == 0) return &d;
  return nullptr;
}

// A camera on its own loopback address whose discovery answers where the
// loopback-scoped search probes; its profiles are the test server's
// /stream1 and /stream2.
std::unique_ptr<COnvifSim> StartCamera(const std::string& host, int wsdPort, const std::string& password,
                                       const kavo::CRtspTestServer& rtsp) {
  COnvifSim::Options o;
  o.host = host;
  o.wsdHost = "127.0.0.1";
  o.wsdPort = wsdPort;
  o.users = {{"admin", password}};
  o.rtspBase = "rtsp://127.0.0.1:" + std::to_string(rtsp.Port());
  auto camera = std::make_unique<COnvifSim>(o);
  return camera->Start() ? std::move(camera) : nullptr;
}

// An ONVIF record as the program saves it after an add.
DevInfo SavedOnvifRecord(const char* name, const COnvifSim& camera, const char* password) {
  DevInfo d = MakeZeroDevInfo();
  const std::string host = camera.DeviceUrl().substr(7, camera.DeviceUrl().find(':', 7) - 7);
  kavo::CopyField(d.DevName, name);
  kavo::CopyField(d.DevId, name);
  kavo::CopyField(d.IPAddr, host);
  kavo::CopyField(d.GroupName, "Default");
  kavo::CopyField(d.LoginName, "admin");
  kavo::CopyField(d.LoginPsw, password);
  kavo::CopyField(d.OnvifSerAddr, camera.DeviceUrl());
  kavo::CopyField(d.Resolution, "cif");
  kavo::CopyField(d.DefRes, "cif");
  d.DevType = DEV_TYPE_IPC;
  d.OnvifDev = 1;
  d.RtpOverRtsp = 1;
  return d;
}

// The parameter: the interface language, as the settings value names it.
class OnvifCamera : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // The close of the last language's program stopped every exchange.
    kavo::ResumePeerExchanges();
    std::string why;
    if (!kavo::CRtspTestServer::Available(&why)) GTEST_SKIP() << why;
    ASSERT_TRUE(rtsp.Start(&why, 0, "320x240")) << why;
    savedVistel = vistel::GetOptions();
    vistel::Options v = savedVistel;
    v.discoveryPort = onviftest::FreePort(SOCK_DGRAM, "127.0.0.1");
    v.probeRepeatMs = 300;
    vistel::SetOptions(v);
    gate = StartCamera("127.0.0.10", v.discoveryPort, "gate-Pw-1", rtsp);
    ASSERT_TRUE(gate);
    yardWsdPort = onviftest::FreePort(SOCK_DGRAM, "127.0.0.1");
    yard = StartCamera("127.0.0.11", yardWsdPort, "yard-Pw-2", rtsp);
    ASSERT_TRUE(yard);
    hall = StartCamera("127.0.0.12", 0, "hall-Pw-3", rtsp);
    ASSERT_TRUE(hall);
    previousBox = kavo::SetMsgBoxHandler([this](const kavo::MsgBoxRequest& r) {
      boxes.push_back(r.text);
      return kavo::MsgBoxAnswer::Ok;
    });
  }
  void TearDown() override {
    app_test::CloseMainWindow(dlg);
    kavo::SetMsgBoxHandler(previousBox);
    vistel::SetOptions(savedVistel);
    g_lstDevInfo.clear();
    kavo::SelectLanguage(0);
  }

  // The program's own data folder, logged in as its administrator, with a
  // saved device list: a plain RTSP camera (no device-control port) and the
  // hall camera twice, the second entry with a password it refuses.
  void StartProgram() {
    const std::string home = GetAppPath();
    std::error_code ec;
    std::filesystem::remove_all(home + "Config", ec);  // a data folder of its own for each language
    kavo::RegistryStore::CreateKey(std::string("HKEY_LOCAL_MACHINE\\") + kUninstallKey);
    kavo::RegistryStore::WriteValue(std::string("HKEY_LOCAL_MACHINE\\") + kUninstallKey, "Language", GetParam());
    const std::string digest = settings_test::PrepareDemoFolder(KAVOCTL_PATH);
    AppInit();
    kavo::SelectLanguage(g_nLanguage);
    logStart = Log().size();
    g_nScreenWidth = 1280;
    g_nScreenHeight = 1024;
    g_nMainWndHeight = 1024;
    ASSERT_EQ(login::LocalLogin("admin", digest), 0);
    kavo::CopyField(g_szCurUserName, "admin");
    DevInfo plain = MakeZeroDevInfo();
    kavo::CopyField(plain.DevName, "Lobby");
    kavo::CopyField(plain.DevId, "lobby");
    kavo::CopyField(plain.IPAddr, "127.0.0.1");
    kavo::CopyField(plain.GroupName, "Default");
    plain.DevType = DEV_TYPE_IPC;
    plain.VideoPort = rtsp.Port();
    g_lstDevInfo.push_back(plain);
    g_lstDevInfo.push_back(SavedOnvifRecord("Hall", *hall, "hall-Pw-3"));
    g_lstDevInfo.push_back(SavedOnvifRecord("Hall old login", *hall, kWrongPassword));
    g_nCurPage = 0;
    g_nCfgPage = -1;  // the configuration page opens on its device page
    dlg = std::make_unique<CLumoraDlg>();
    dlg->OnInitDialog();
    dlg->show();
    ASSERT_TRUE(WaitUntil([&] { return g_pMirtelCtrl != nullptr; }, 10000)) << "the device tree starts";
  }

  CSettingDevInfoDlg* Page() const { return dlg->m_pCfgManagerDlg->m_pSettingDevInfoDlg; }
  CReportCtrl* List() const { return Page()->SearchList(); }
  void ClickTab(int k) {
    QTest::mouseClick(dlg->m_pPageDlg->Tab(k), Qt::LeftButton);
    QApplication::processEvents();
  }
  void ClickCtrl(int id) {
    QWidget* w = Page()->Ctrl(id);
    ASSERT_TRUE(w && w->isVisible() && w->isEnabled()) << id;
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }
  int RowOf(const QString& address) const {
    for (int r = 0; r < List()->GetItemCount(); ++r)
      if (List()->GetItemText(r, 0) == address) return r;
    return -1;
  }
  // The page's own search, with the ONVIF box ticked, until the address is listed.
  void SearchUntilListed(const QString& address) {
    auto* onvif = static_cast<QCheckBox*>(Page()->Ctrl(1508));
    if (!onvif->isChecked()) ClickCtrl(1508);
    ASSERT_TRUE(onvif->isChecked());
    ClickCtrl(1122);
    ASSERT_TRUE(Page()->IsSearching());
    ASSERT_TRUE(WaitUntil([&] { return RowOf(address) >= 0; }, 30000)) << "found by the search";
  }
  // Every text of the list shows whole, and an address column is never
  // narrower than a whole dotted address.
  void ExpectReadableColumns() {
    const QFontMetrics fm(List()->font());
    for (int c = 0; c < 5; ++c)
      EXPECT_GE(List()->columnWidth(c), fm.horizontalAdvance("255.255.255.255")) << "column " << c;
    for (int c = 0; c < List()->columnCount(); ++c) {
      const QString header = List()->horizontalHeaderItem(c)->text();
      EXPECT_GE(List()->columnWidth(c), List()->horizontalHeader()->fontMetrics().horizontalAdvance(header))
          << header.toStdString();
      for (int r = 0; r < List()->GetItemCount(); ++r)
        EXPECT_GT(List()->columnWidth(c), fm.horizontalAdvance(List()->GetItemText(r, c)))
            << "row " << r << " column " << c;
    }
  }
  void Shot(QWidget* w, const std::string& name) {
    QApplication::processEvents();
    if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR"))
      w->grab().save(QString(dir) + "/" + name.c_str() + ".png");
  }
  // Answers the next password question with the camera's password (typed),
  // once the box is the modal window.
  void TypePasswordWhenAsked(const QString& password, QString* prompt) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, password, prompt] {
      auto* box = dynamic_cast<CInputPasswordDlg*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      poll->stop();
      poll->deleteLater();
      for (QLabel* label : box->findChildren<QLabel*>())
        if (label->text().contains('.')) *prompt = label->text();
      QTest::keyClicks(box->UserEdit(), "admin");
      QTest::keyClicks(box->PasswordEdit(), password);
      QTest::keyClick(box->PasswordEdit(), Qt::Key_Return);
    });
    poll->start(20);
  }
  // Plays the device as a double click on its item in the preview page's
  // device list does; the window it opened in (with `refused`, the window
  // that says the camera refused the login).
  CVideoWnd* Play(const std::string& name, bool refused = false) {
    CTreeCtrl* tree = dlg->m_pDeviceListDlg->Tree();
    HTREEITEM item = nullptr;
    if (!WaitUntil([&] { return (item = FindItem(tree, name)) != nullptr; }, 5000)) return nullptr;
    tree->scrollToItem(item);
    const QPoint at = tree->visualItemRect(item).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    CVideoWnd* wnd = nullptr;
    WaitUntil(
        [&] {
          for (int i = 0; i < CVideoManagerDlg::kWndCount && !wnd; ++i) {
            CVideoWnd* w = dlg->m_pVideoManagerDlg->m_pVideoWnd[i];
            if (!w) continue;
            if (refused ? w->LoginRefused() : w->m_bWatching && std::strcmp(w->m_DevInfo.DevName, name.c_str()) == 0)
              wnd = w;
          }
          return wnd != nullptr;
        },
        10000);
    return wnd;
  }
  // The program's log since this test started it.
  std::string Log() const {
    const std::string all = kavo::test::ReadFile(LogFolderForTitle(g_strTitle) + "clientlog.txt");
    return all.size() > logStart ? all.substr(logStart) : std::string();
  }
  size_t logStart = 0;

  kavo::CRtspTestServer rtsp;
  vistel::Options savedVistel;
  std::unique_ptr<COnvifSim> gate, yard, hall;
  int yardWsdPort = 0;
  kavo::MsgBoxHandler previousBox;
  std::vector<QString> boxes;
  std::unique_ptr<CLumoraDlg> dlg;
};

TEST_P(OnvifCamera, FoundCamerasAreAddedWithTheirPasswordAndPlayAndAWrongPasswordIsSaid) {
  StartProgram();
  ClickTab(4);
  ASSERT_TRUE(Page()->isVisible());
  ExpectReadableColumns();

  // Batch add: the gate camera found, checked with "all", added with the
  // password the operator types when the factory login is refused.
  SearchUntilListed("127.0.0.10");
  const int row = RowOf("127.0.0.10");
  EXPECT_EQ(List()->GetItemText(row, 5), "ONVIF_DEV");
  ExpectReadableColumns();
  Shot(Page(), std::string("onvif-search-list-") + (g_nLanguage == 1 ? "en" : "zh"));
  if (g_nLanguage == 1) EXPECT_EQ(List()->horizontalHeaderItem(0)->text(), "IP Address");
  ClickCtrl(1122);  // stop
  ClickCtrl(1299);  // all
  ASSERT_TRUE(List()->GetCheck(row));
  QString prompt;
  TypePasswordWhenAsked("gate-Pw-1", &prompt);
  ClickCtrl(1123);
  EXPECT_TRUE(prompt.contains("127.0.0.10")) << prompt.toStdString();
  DevInfo* gateDev = FindDev("127.0.0.10");
  ASSERT_TRUE(gateDev) << "added";
  EXPECT_STREQ(gateDev->IPAddr, "127.0.0.10");
  EXPECT_EQ(std::string(gateDev->OnvifSerAddr), gate->DeviceUrl());
  EXPECT_EQ(gateDev->WebPort, gate->port());
  EXPECT_EQ(gateDev->VideoPort, rtsp.Port());
  EXPECT_STREQ(gateDev->LoginPsw, "gate-Pw-1");
  ASSERT_TRUE(WaitUntil([&] { return Page()->MsgDlg()->isVisible(); }, 5000));
  EXPECT_TRUE(Page()->MsgDlg()->Text().startsWith(LoadString(609))) << Page()->MsgDlg()->Text().toStdString();
  Page()->MsgDlg()->hide();

  // One-key add: the yard camera (the search now reaches its responder).
  vistel::Options v = vistel::GetOptions();
  v.discoveryPort = yardWsdPort;
  vistel::SetOptions(v);
  ASSERT_FALSE(Page()->IsSearching());
  TypePasswordWhenAsked("yard-Pw-2", &prompt);
  boxes.clear();
  ClickCtrl(1509);
  EXPECT_EQ(g_nCurPage, 0) << "the preview page shows the outcome";
  ASSERT_TRUE(WaitUntil([&] { return !boxes.empty(); }, 40000)) << "the one-key add says what came of it";
  EXPECT_TRUE(boxes.front().startsWith(LoadString(609))) << boxes.front().toStdString();
  EXPECT_TRUE(prompt.contains("127.0.0.11")) << prompt.toStdString();
  DevInfo* yardDev = FindDev("127.0.0.11");
  ASSERT_TRUE(yardDev) << "added";
  EXPECT_EQ(std::string(yardDev->OnvifSerAddr), yard->DeviceUrl());
  EXPECT_EQ(yardDev->VideoPort, rtsp.Port());

  // Both play on the preview page.
  for (const char* name : {"127.0.0.10", "127.0.0.11"}) {
    CVideoWnd* wnd = Play(name);
    ASSERT_TRUE(wnd) << name;
    EXPECT_TRUE(WaitUntil([&] { return Painted(wnd) >= 5; }, 20000)) << name << " plays";
    EXPECT_GT(Colours(wnd), 8) << name << ": decoded pixels on screen";
  }

  // The hall camera twice: the entry with its password plays, the one with
  // a refused password says why, in its window.
  CVideoWnd* hallWnd = Play("Hall");
  ASSERT_TRUE(hallWnd);
  EXPECT_TRUE(WaitUntil([&] { return Painted(hallWnd) >= 5; }, 20000)) << "the entry with the right password plays";
  CVideoWnd* oldWnd = Play("Hall old login", true);
  ASSERT_TRUE(oldWnd) << "the entry with the refused password";
  EXPECT_EQ(Painted(oldWnd), 0u) << "never plays with the other entry's login";
  QLabel* said = nullptr;
  for (QLabel* label : oldWnd->findChildren<QLabel*>())
    if (label->isVisible() && label->text().endsWith(LoadString(1904))) said = label;
  EXPECT_TRUE(said) << "the window says: wrong user name or password";
  Shot(dlg.get(), std::string("onvif-cameras-playing-") + (g_nLanguage == 1 ? "en" : "zh"));
  EXPECT_TRUE(WaitUntil([] { return FindDev("Hall old login")->Online == -1; }, 15000)) << "its own error state";
  EXPECT_EQ(FindDev("Hall old login")->OnvifAlarmHandle, 0) << "no alarm subscription with a refused login";
  EXPECT_TRUE(WaitUntil([] { return FindDev("Hall")->Online == 1; }, 70000));

  const std::string log = Log();
  EXPECT_NE(log.find("refused the login of user admin"), std::string::npos);
  EXPECT_NE(log.find("NotAuthorized"), std::string::npos) << "the device's fault in the log";
  EXPECT_EQ(log.find(kWrongPassword), std::string::npos) << "never the password";
  EXPECT_EQ(log.find("port=0"), std::string::npos) << "no connection tried for the plain RTSP camera";
  EXPECT_NE(log.find("DevName=Lobby, ip=127.0.0.1: no device-control port"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Languages, OnvifCamera, ::testing::Values("Simplified Chinese", "English"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).find("English") != std::string::npos ? "English" : "Chinese";
                         });

}  // namespace
