// The page's LAN and ONVIF search against devsim and onvifsim: merged rows,
// batch add with the password question, the network change of a found
// device by both routes, factory restore and the batch address change.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>

#include "core/GlobalLists.h"
#include "devices/AuthenticationDlg.h"
#include "devices/CModifyIPDlg.h"
#include "devices/COnvifMonitor.h"
#include "devices/DevLoginCheck.h"
#include "live/LiveControls.h"
#include "sdk/findra/FindraCtrl.h"
#include "sdk/mirtel/MirtelCtrl.h"
#include "sdk/vistel/VistelOptions.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "tests/devctl/DevctlSupport.h"
#include "tests/devsettings/DevSettingsSupport.h"
#include "tests/devsettings/PageTestSupport.h"
#include "tests/onvif/LoopbackTestUtil.h"
#include "tools/onvifsim/OnvifSim.h"
#include "ui/CReportCtrl.h"
#include "ui/WinStyles.h"

using namespace devsettings_test;

namespace {

const std::string kDevices = devctl_test::DevSimConfigText({
    {"cam1", "ipc", "127.0.0.2", "serial = cam0001"},
    {"nvr1", "nvr", "127.0.0.3", "serial = NVR0001"},
    {"dec1", "decoder", "127.0.0.5", "serial = DEC0001"},
    {"own", "ipc", "127.0.0.6", "serial = OWN0001\npassword = changed-Pw1"},
});

// A login question answered with user "admin" and `password`.
void TypeLogin(QWidget* box, const QString& password) {
  auto edits = box->findChildren<QLineEdit*>();
  edits[0]->setText("admin");
  edits[1]->setText(password);
  static_cast<QDialog*>(box)->done(kavo::ui::IDOK);
}

// The prompt of a modal box (its first label).
QString PromptOf(QWidget* box) { return box->findChild<QLabel*>() ? box->findChild<QLabel*>()->text() : QString(); }

// The next question is cancelled; its prompt goes to `asked`.
void CancelNextQuestion(QString* asked) {
  OnNextModal([asked](QWidget* box) {
    *asked = PromptOf(box);
    static_cast<QDialog*>(box)->done(kavo::ui::IDCANCEL);
  });
}

// `first` answers the next modal dialog, `then` the question that follows
// it, whose prompt goes to `asked`.
void AnswerTwice(std::function<void(QWidget*)> first, std::function<void(QDialog*)> then, QString* asked) {
  OnNextModal([first, then, asked](QWidget* box) {
    OnNextModal([then, asked](QWidget* second) {
      *asked = PromptOf(second);
      then(static_cast<QDialog*>(second));
    });
    first(box);
  });
}

class PageSearch : public DevSimPageTest {
 protected:
  void SetUp() override {
    DevSimPageTest::SetUp();
    StartDevices(kDevices);
    savedVistel = vistel::GetOptions();
    vistel::Options v = savedVistel;
    v.discoveryPort = onviftest::FreePort(SOCK_DGRAM, "127.0.0.1");
    v.probeRepeatMs = 100;
    vistel::SetOptions(v);
    // One ONVIF camera: the maker's camera cam1 answering both searches.
    COnvifSim::Options o;
    o.host = "127.0.0.1";
    o.advertisedHost = "127.0.0.2";
    o.wsdPort = v.discoveryPort;
    o.users = {{"admin", "onvif-pw"}};
    camera = std::make_unique<COnvifSim>(o);
    ASSERT_TRUE(camera->Start());
    MakePage(MakeSearch());
  }
  void TearDown() override {
    if (page && page->IsSearching()) page->OnStopSearch();
    DevSimPageTest::TearDown();
    camera.reset();
    vistel::SetOptions(savedVistel);
    CModifyIPDlg::SetDefaultFreeIpProvider({});
    CModifyIPDlg::SetDefaultDeviceInterval(CModifyIPDlg::kDeviceIntervalMs);
  }
  // Searches until `rows` rows are listed (the 3-second timer fired by hand).
  bool SearchRows(int rows) {
    if (!page->IsSearching()) Click(1122);
    for (int i = 0; i < 1500; ++i) {  // half a minute at most
      page->FireTimer(CSettingDevInfoDlg::kSearchTimer);
      if (page->SearchList()->GetItemCount() >= rows) return true;
      QThread::msleep(20);
    }
    return false;
  }
  // Only the ONVIF search, and only a camera of its own at 127.0.0.1
  // (password "onvif-pw"), until it is listed.
  bool SearchOnvifCameraOnly() {
    camera.reset();
    COnvifSim::Options o;
    o.host = "127.0.0.1";
    o.wsdPort = vistel::GetOptions().discoveryPort;
    o.users = {{"admin", "onvif-pw"}};
    camera = std::make_unique<COnvifSim>(o);
    if (!camera->Start()) return false;
    Check(1507, false);
    Check(1508, true);
    return SearchRows(1);
  }
  int RowOf(const char* address) const {
    for (int r = 0; r < page->SearchList()->GetItemCount(); ++r)
      if (page->SearchList()->GetItemText(r, 0) == address) return r;
    return -1;
  }
  // The next login question is answered with the login of device "own".
  void AnswerOwnLogin() {
    OnNextModal([](QWidget* box) { TypeLogin(box, "changed-Pw1"); });
  }
  void ClickRow(int row) {
    page->SearchList()->selectRow(row);
    page->OnNMClickListIpc();
  }

  std::unique_ptr<COnvifSim> camera;
  vistel::Options savedVistel;
};

TEST_F(PageSearch, BothSearchesGiveOneRowPerAddressAndTheMakersRowWins) {
  Check(1508, true);
  Click(1122);
  EXPECT_EQ(Text(1122), QString());  // the caption is drawn, not a widget text
  EXPECT_TRUE(Enabled(1118));
  EXPECT_FALSE(Enabled(1507));
  ASSERT_TRUE(SearchRows(4));
  // Let the ONVIF answer for cam1's address arrive as well.
  for (int i = 0; i < 1500 && camera->ProbesAnswered() < 2; ++i) {
    QThread::msleep(20);
    page->FireTimer(CSettingDevInfoDlg::kSearchTimer);
  }
  page->FireTimer(CSettingDevInfoDlg::kSearchTimer);
  EXPECT_EQ(page->SearchList()->GetItemCount(), 4);
  const int cam = RowOf("127.0.0.2");
  ASSERT_GE(cam, 0);
  EXPECT_EQ(page->SearchList()->GetItemText(cam, 5), "Kelvar-H5");
  EXPECT_EQ(page->SearchList()->GetItemText(cam, 6), "CAM0001") << "serial in upper case";
  EXPECT_EQ(page->Ctrl(1301)->property("text").toString(), LoadString(9609).arg(4));
  Screenshot("page-search-results");
  Click(1122);
  EXPECT_FALSE(page->IsSearching());
  EXPECT_FALSE(Enabled(1118));
  EXPECT_EQ(page->SearchList()->GetItemCount(), 4) << "the rows stay";
}

TEST_F(PageSearch, BothBoxesUncheckedStillRunTheTimerAndCountZero) {
  Check(1507, false);
  Click(1122);
  page->FireTimer(CSettingDevInfoDlg::kSearchTimer);
  EXPECT_TRUE(page->IsTimerActive(CSettingDevInfoDlg::kSearchTimer));
  EXPECT_EQ(page->Ctrl(1301)->property("text").toString(), LoadString(9609).arg(0));
}

TEST_F(PageSearch, BatchAddAsksThePasswordOfADeviceWithItsOwnLogin) {
  ASSERT_TRUE(SearchRows(4));
  page->SearchList()->CheckRow(RowOf("127.0.0.2"), TRUE);
  page->SearchList()->CheckRow(RowOf("127.0.0.5"), TRUE);
  page->SearchList()->CheckRow(RowOf("127.0.0.6"), TRUE);
  AnswerOwnLogin();
  Click(1123);
  EXPECT_EQ(page->LastMessage(), 609);
  EXPECT_EQ(DevNames(), (std::vector<std::string>{"127.0.0.2", "127.0.0.5", "127.0.0.6"}));
  EXPECT_STREQ(FindDev("127.0.0.5")->GroupName, "Decoder");
  EXPECT_STREQ(FindDev("127.0.0.6")->LoginPsw, "changed-Pw1");
  EXPECT_STREQ(FindDev("127.0.0.2")->DevSN, "CAM0001");
  EXPECT_TRUE(sim->Journal().WaitFor("own login ok", 10000));
  EXPECT_TRUE(sim->Journal().WaitFor("cam1 login ok", 10000));
  // Again, with the records renamed: their serials are listed. One message
  // names each, and none says a device was added.
  for (DevInfo& d : g_lstDevInfo) kavo::CopyField(d.DevName, std::string("renamed-") + d.IPAddr);
  boxes.clear();
  Click(1123);
  ASSERT_EQ(boxes.size(), 1u);
  const QStringList lines = boxes.back().split('\n');
  EXPECT_EQ(lines.size(), 3) << boxes.back().toStdString();
  for (const char* address : {"127.0.0.2", "127.0.0.5", "127.0.0.6"})
    EXPECT_TRUE(lines.contains(address + QString(": ") + LoadString(1476))) << address;
  EXPECT_FALSE(boxes.back().contains(LoadString(609)));
  EXPECT_EQ(page->LastMessage(), 1476);
  EXPECT_EQ(g_lstDevInfo.size(), 3u);
  // Nothing ticked: the page says so.
  for (int row = 0; row < page->SearchList()->GetItemCount(); ++row) page->SearchList()->CheckRow(row, FALSE);
  Click(1123);
  EXPECT_EQ(page->LastMessage(), 635);
}

TEST_F(PageSearch, CancellingThePasswordSkipsOnlyThatDevice) {
  ASSERT_TRUE(SearchRows(4));
  page->SearchList()->CheckRow(RowOf("127.0.0.6"), TRUE);
  page->SearchList()->CheckRow(RowOf("127.0.0.3"), TRUE);
  OnNextModal([](QWidget* box) { static_cast<QDialog*>(box)->done(kavo::ui::IDCANCEL); });
  Click(1123);
  EXPECT_EQ(DevNames(), (std::vector<std::string>{"127.0.0.3"}));
  EXPECT_EQ(FindDev("127.0.0.3")->DevType, DEV_TYPE_NVR);
  EXPECT_EQ(page->LastMessage(), 609);
  ASSERT_FALSE(boxes.empty());
  // One line per device, after the success.
  const QStringList lines = boxes.back().split('\n');
  EXPECT_EQ(lines.size(), 3) << boxes.back().toStdString();
  EXPECT_EQ(lines.front(), LoadString(609));
  EXPECT_TRUE(lines.contains("127.0.0.6: " + LoadString(1904))) << "the one not added is named";
  EXPECT_TRUE(lines.contains("127.0.0.3: " + LoadString(9900)));
}

TEST_F(PageSearch, ATypedPasswordIsCheckedWithTheDeviceBeforeItIsStored) {
  ASSERT_TRUE(SearchRows(4));
  page->SearchList()->CheckRow(RowOf("127.0.0.6"), TRUE);
  // A wrong password: the device refuses it, and the question comes again
  // (`then` answers it).
  QString again;
  auto typeWrongThen = [&](std::function<void(QDialog*)> then) {
    AnswerTwice([](QWidget* box) { TypeLogin(box, "wrong-Pw1"); }, then, &again);
  };
  typeWrongThen([](QDialog* box) { box->done(kavo::ui::IDCANCEL); });
  Click(1123);
  EXPECT_EQ(again, "127.0.0.6  " + LoadString(1904));
  EXPECT_TRUE(g_lstDevInfo.empty()) << "a refused login is not stored";
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "127.0.0.6: " + LoadString(1904));
  EXPECT_NE(page->LastMessage(), 609);
  EXPECT_TRUE(sim->Journal().WaitFor("own login refused", 5000));
  // Wrong, then right: stored with the login the device took.
  again.clear();
  typeWrongThen([](QDialog* box) { TypeLogin(box, "changed-Pw1"); });
  Click(1123);
  EXPECT_EQ(again, "127.0.0.6  " + LoadString(1904));
  EXPECT_EQ(boxes.back(), LoadString(609) + "\n127.0.0.6: " + LoadString(9900));
  ASSERT_EQ(DevNames(), (std::vector<std::string>{"127.0.0.6"}));
  EXPECT_STREQ(FindDev("127.0.0.6")->LoginPsw, "changed-Pw1");
}

TEST_F(PageSearch, TheLoginCheckTellsAcceptedRefusedAndSilentDevicesApart) {
  // A port that takes the connection and never says a word.
  const int silentFd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(silentFd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(listen(silentFd, 4), 0);
  socklen_t length = sizeof at;
  getsockname(silentFd, reinterpret_cast<sockaddr*>(&at), &length);
  const long silentPort = ntohs(at.sin_port);
  const long closedPort = onviftest::FreePort(SOCK_STREAM, "127.0.0.1");
  const long cam = sim->ControlPort("cam1"), own = sim->ControlPort("own");
  const struct {
    DevLoginTarget target;
    DevLoginAnswer answer;
  } cases[] = {
      {{"127.0.0.2", cam, "admin", "480297"}, DevLoginAnswer::kAccepted},
      {{"127.0.0.6", own, "admin", "480297"}, DevLoginAnswer::kRefused},
      {{"127.0.0.6", own, "admin", "changed-Pw1"}, DevLoginAnswer::kAccepted},
      {{"127.0.0.2", cam, "someone", "480297"}, DevLoginAnswer::kRefused},
      {{"127.0.0.1", closedPort, "admin", "480297"}, DevLoginAnswer::kNoAnswer},
      {{"127.0.0.1", silentPort, "admin", "480297"}, DevLoginAnswer::kNoAnswer},
      {{"127.0.0.2", 0, "admin", "480297"}, DevLoginAnswer::kNoAnswer},  // no control port: no login taken
      {{"127.0.0.2", -1, "admin", "480297"}, DevLoginAnswer::kNoAnswer},
      {{"192.0.2.7", cam, "admin", "480297"}, DevLoginAnswer::kNoAnswer},  // outside the scope: never asked
  };
  std::vector<DevLoginTarget> targets;
  for (const auto& c : cases) targets.push_back(c.target);
  const auto started = std::chrono::steady_clock::now();
  const std::vector<DevLoginAnswer> answers = CheckDevLogins(targets, 1500);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4)) << "asked side by side";
  ASSERT_EQ(answers.size(), targets.size());
  for (size_t i = 0; i < targets.size(); ++i)
    EXPECT_EQ(answers[i], cases[i].answer) << targets[i].address << ":" << targets[i].port << " " << targets[i].user;
  close(silentFd);
  EXPECT_EQ(DevLoginAnswerText(DevLoginAnswer::kRefused, 9900), 1904u);
  EXPECT_EQ(DevLoginAnswerText(DevLoginAnswer::kNoAnswer, 9900), 9740u);
  EXPECT_EQ(DevLoginAnswerText(DevLoginAnswer::kAccepted, 9900), 9900u);
}

TEST_F(PageSearch, NetworkChangeMovesTheMakersDevice) {
  ASSERT_TRUE(SearchRows(4));
  const int row = RowOf("127.0.0.2");
  ClickRow(row);
  EXPECT_EQ(Text(1141), "127.0.0.2");
  Type(1141, "127.0.0.77");
  Type(1142, "255.255.255.0");
  Type(1144, "127.0.9.1");
  Click(1118);
  EXPECT_EQ(page->LastMessage(), 623) << "gateway outside the subnet";
  EXPECT_STREQ(page->Results().At(row)->DevBlock.szIP, "127.0.0.2") << "nothing written on a refusal";
  Type(1144, "127.0.0.1");
  Type(1145, "");
  Click(1118);
  EXPECT_EQ(page->LastMessage(), 621);
  Type(1145, "127.0.0.1");
  Click(1118);
  EXPECT_EQ(page->LastMessage(), 624);
  EXPECT_TRUE(sim->Journal().WaitFor("cam1 netset ip=127.0.0.77", 5000));
  EXPECT_EQ(sim->Address("cam1"), "127.0.0.77");
  EXPECT_EQ(page->SearchList()->GetItemText(row, 0), "127.0.0.77");
}

TEST_F(PageSearch, NetworkChangeOfAnOnvifCameraAsksItsLogin) {
  ASSERT_TRUE(SearchOnvifCameraOnly());
  ClickRow(0);
  Type(1141, "127.0.0.88");
  Type(1142, "255.255.255.0");
  Type(1144, "127.0.0.1");
  Type(1143, "10.1.1.53");
  const std::string before = camera->Network().address;
  OnNextModal([](QWidget* box) { static_cast<QDialog*>(box)->done(kavo::ui::IDCANCEL); });
  Click(1118);
  EXPECT_EQ(camera->Network().address, before) << "cancelled: nothing sent";
  // The login the dialog proposes is refused: the camera's own is asked for,
  // naming the camera and the refusal; `then` answers that question.
  QString again;
  auto proposedLoginRefused = [&](std::function<void(QDialog*)> then) {
    std::strcpy(g_szAuthPassword, "stale-pw");
    AnswerTwice(
        [](QWidget* box) {
          EXPECT_EQ(box->findChildren<QLineEdit*>()[0]->text(), "admin") << "the factory login is proposed first";
          static_cast<AuthenticationDlg*>(box)->findChild<QPushButton*>()->click();
        },
        then, &again);
  };
  // Given up: the camera and the reason are named.
  proposedLoginRefused([](QDialog* box) { box->done(kavo::ui::IDCANCEL); });
  Click(1118);
  EXPECT_EQ(again, "127.0.0.1  " + LoadString(1904));
  EXPECT_EQ(page->LastMessage(), 1904);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "127.0.0.1: " + LoadString(1904));
  EXPECT_EQ(camera->Network().address, before);
  // The camera's own login typed: taken.
  again.clear();
  proposedLoginRefused([](QDialog* box) { TypeLogin(box, "onvif-pw"); });
  Click(1118);
  EXPECT_EQ(again, "127.0.0.1  " + LoadString(1904));
  EXPECT_EQ(page->LastMessage(), 624);
  EXPECT_EQ(camera->Network().address, "127.0.0.88");
  EXPECT_EQ(camera->Network().dns, "10.1.1.53");
  EXPECT_STREQ(g_szAuthPassword, "onvif-pw") << "proposed next time";
  // The camera has left the address the row holds: named, with the reason.
  OnNextModal([](QWidget* box) { static_cast<AuthenticationDlg*>(box)->findChild<QPushButton*>()->click(); });
  Click(1118);
  EXPECT_EQ(page->LastMessage(), 9740);
  EXPECT_EQ(boxes.back(), "127.0.0.1: " + LoadString(9740));
  Click(1148);
  EXPECT_EQ(page->LastMessage(), 9740) << "an ONVIF row is not restored, silently";
}

TEST_F(PageSearch, BatchAddOfAnOnvifCameraChecksItsLoginAndSaysWhatFailed) {
  ASSERT_TRUE(SearchOnvifCameraOnly());
  page->SearchList()->CheckRow(0, TRUE);
  // The factory login is refused and the operator gives up: not added, and
  // said so, never as a success.
  OnNextModal([](QWidget* box) { static_cast<QDialog*>(box)->done(kavo::ui::IDCANCEL); });
  Click(1123);
  EXPECT_TRUE(g_lstDevInfo.empty());
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "127.0.0.1: " + LoadString(1904));
  EXPECT_NE(page->LastMessage(), 609);
  // The password typed: checked with the camera, then stored with the
  // service address and its port.
  OnNextModal([](QWidget* box) { TypeLogin(box, "onvif-pw"); });
  Click(1123);
  EXPECT_EQ(page->LastMessage(), 609);
  ASSERT_EQ(DevNames(), (std::vector<std::string>{"127.0.0.1"}));
  const DevInfo& cam = g_lstDevInfo.front();
  EXPECT_STREQ(cam.LoginPsw, "onvif-pw");
  EXPECT_EQ(std::string(cam.OnvifSerAddr), camera->DeviceUrl());
  EXPECT_EQ(cam.WebPort, camera->port());
  EXPECT_EQ(cam.OnvifDev, 1);
  // Once more: listed already, and said so.
  boxes.clear();
  Click(1123);
  EXPECT_EQ(g_lstDevInfo.size(), 1u);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "127.0.0.1: " + LoadString(1476));
}

TEST_F(PageSearch, FactoryRestoreAndTheMissingSelection) {
  Click(1148);
  EXPECT_EQ(page->LastMessage(), 0) << "the network buttons work only while a search runs";
  Click(1122);
  Click(1148);
  EXPECT_EQ(page->LastMessage(), 637);
  Click(1118);
  EXPECT_EQ(page->LastMessage(), 618);
  ASSERT_TRUE(SearchRows(4));
  Type(1141, "127.0.0.2");
  Type(1142, "255.0.0.0");
  Type(1144, "127.0.0.1");
  Click(1118);
  EXPECT_EQ(page->LastMessage(), 635);
  ClickRow(RowOf("127.0.0.3"));
  Click(1148);
  EXPECT_EQ(page->LastMessage(), 638);
  EXPECT_TRUE(sim->Journal().WaitFor("nvr1 restore", 5000));

  // A device with a login of its own refuses the factory one: its login is
  // asked for, and a cancelled question is named, never left to the log.
  ClickRow(RowOf("127.0.0.6"));
  QString asked;
  CancelNextQuestion(&asked);
  Click(1148);
  EXPECT_TRUE(asked.contains("127.0.0.6")) << asked.toStdString();
  EXPECT_EQ(page->LastMessage(), 1904);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "127.0.0.6: " + LoadString(1904));
  AnswerOwnLogin();
  Click(1148);
  EXPECT_EQ(page->LastMessage(), 638);
  EXPECT_TRUE(sim->Journal().WaitFor("own restore", 5000));
}

// A device with a login of its own refuses the factory login a network
// change tries first: the question that asks for its login names the device
// the operator picked, at its address, not the address it is to move to.
TEST_F(PageSearch, TheLoginQuestionOfANetworkChangeNamesTheDevicesOwnAddress) {
  ASSERT_TRUE(SearchRows(4));
  ClickRow(RowOf("127.0.0.6"));
  Type(1141, "127.0.0.79");
  Type(1142, "255.255.255.0");
  Type(1144, "127.0.0.1");
  Type(1145, "127.0.0.1");
  QString asked;
  CancelNextQuestion(&asked);
  Click(1118);
  EXPECT_TRUE(asked.startsWith("127.0.0.6 ")) << asked.toStdString();
  EXPECT_FALSE(asked.contains("127.0.0.79")) << asked.toStdString();
  EXPECT_EQ(sim->Address("own"), "127.0.0.6") << "nothing changed without its login";
}

TEST_F(PageSearch, AutomaticFillProposesTheHostsNetwork) {
  Click(1122);
  Click(1146);
  EXPECT_FALSE(Text(1141).isEmpty());
  EXPECT_TRUE(Text(1141).startsWith("127.0.0.")) << Text(1141).toStdString();
  EXPECT_FALSE(Text(1142).isEmpty());
}

TEST_F(PageSearch, BatchAddressChangeCountsOnlyAcceptedChanges) {
  CModifyIPDlg::SetDefaultFreeIpProvider([](IpSlot* out, int max) {
    const char* free[] = {"127.0.0.91", "127.0.0.92"};
    int n = 0;
    for (; n < max && n < 2; ++n) std::strcpy(out[n], free[n]);
    return n;
  });
  CModifyIPDlg::SetDefaultDeviceInterval(10);
  Click(1122);
  Click(1468);
  EXPECT_EQ(page->LastMessage(), 635) << "nothing checked";
  ASSERT_TRUE(SearchRows(4));
  page->SearchList()->CheckRow(RowOf("127.0.0.2"), TRUE);
  page->SearchList()->CheckRow(RowOf("127.0.0.6"), TRUE);  // its own login: the change is refused
  int done = -1, failed = -1;
  QString counter;
  OnNextModal([&](QWidget* box) {
    auto* dlg = static_cast<CModifyIPDlg*>(box);
    EXPECT_EQ(dlg->ElapsedText(), LoadString(1500) + "...0s");
    // Closing while the worker runs does nothing.
    dlg->reject();
    EXPECT_TRUE(dlg->isVisible());
    QObject::connect(dlg, &QDialog::finished, [&, dlg] {
      done = dlg->Done();
      failed = dlg->Failed();
      counter = dlg->CounterText();
    });
  });
  Click(1468);
  EXPECT_EQ(page->LastMessage(), 1503);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(counter, QString::fromUtf8("总共:2  完成:1"));
  EXPECT_TRUE(sim->Journal().WaitFor("cam1 netset ip=127.0.0.91 mask=255.255.255.0 gw=127.0.0.1", 5000));
  EXPECT_EQ(sim->Address("own"), "127.0.0.6");
  ASSERT_FALSE(boxes.empty());
  const QString refused = "127.0.0.6: " + LoadString(1904);
  EXPECT_EQ(boxes.back(),
            QStringList({LoadString(1503), QString::fromUtf8("127.0.0.2 → 127.0.0.91"), refused}).join('\n'));

  // Only the device that refuses: no address changed, and the message says so.
  page->SearchList()->CheckRow(RowOf("127.0.0.2"), FALSE);
  Click(1468);
  EXPECT_EQ(page->LastMessage(), 9747);
  EXPECT_EQ(boxes.back(), LoadString(9747) + "\n" + refused);
}

}  // namespace
