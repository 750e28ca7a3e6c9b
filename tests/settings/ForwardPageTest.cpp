// The Forward Service Setting tab of the real system configuration dialog,
// over a recording relay SDK: defaults, start and stop, modify, and the
// restore from ForwardInfo.xml.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "core/XmlConfig.h"
#include "sdk/relk/FakeRelk.h"
#include "settings/CForwardDlg.h"
#include "settings/CSysSettingDlg.h"
#include "tests/relay/RelayConfigs.h"
#include "tests/settings/SettingsTestSupport.h"
#include "ui/CResMsgDlg.h"

namespace {

using Fwd = CForwardDlg;

// Drives the forward page by its controls and its restore timer and checks the relay calls, the
// main message line and ForwardInfo.xml. SetUp removes the file before the window starts, then
// opens the system configuration that holds the page. Most tests run over FakeRelk, which records
// calls; two install the real service with InstallRelk(nullptr), and must release it and put the
// fake back before they end. Timers are not waited for: FireTimer runs one at once.
class ForwardPage : public settings_test::SettingsWindowTest {
 protected:
  void SetUp() override {
    // Removed before the window is built, so a file left by another test cannot replace the
    // defaults.
    std::remove(kavo::xml::ConfigPath("ForwardInfo.xml").c_str());
    SettingsWindowTest::SetUp();
    dlg->OnSysConfig();
    QApplication::processEvents();
  }
  Fwd* page() const { return dlg->m_pSysSettingDlg->m_pForward; }
  QLineEdit* Edit(int id) const { return static_cast<QLineEdit*>(page()->Ctrl(id)); }
  QCheckBox* Run() const { return static_cast<QCheckBox*>(page()->Ctrl(Fwd::IDC_CHECK_RUN)); }
  QComboBox* Ips() const { return static_cast<QComboBox*>(page()->Ctrl(Fwd::IDC_COMBO_IP)); }
  QPushButton* Button(int id) const { return static_cast<QPushButton*>(page()->Ctrl(id)); }
  // Empty while the message window is hidden, so a text from earlier is not taken for a new one.
  QString MainMessage() const { return dlg->m_pResMsgDlg->isVisible() ? dlg->m_pResMsgDlg->Text() : QString(); }
  std::string File() const { return kavo::test::ReadFile(kavo::xml::ConfigPath("ForwardInfo.xml")); }
  // Counts the recorded calls that begin with the prefix, whatever their arguments.
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& c : relk.Calls()) n += c.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
  kavo::relk::FakeRelk relk;
};

TEST_F(ForwardPage, DefaultsLimitsAndTheRestoreTimer) {
  EXPECT_EQ(Edit(Fwd::IDC_EDIT_PORT)->text(), "8899");
  EXPECT_EQ(Edit(Fwd::IDC_EDIT_USERS)->text(), "10");
  EXPECT_EQ(Edit(Fwd::IDC_EDIT_CHANNELS)->text(), "100");
  EXPECT_FALSE(Run()->isChecked());
  EXPECT_FALSE(Button(Fwd::IDC_BTN_MODIFY)->isEnabled());
  // Five characters still let 99999 through, so the length limit does not replace the range check
  // at OK.
  EXPECT_EQ(Edit(Fwd::IDC_EDIT_PORT)->maxLength(), 5);
  EXPECT_EQ(Edit(Fwd::IDC_EDIT_USERS)->maxLength(), 3);
  EXPECT_EQ(Edit(Fwd::IDC_EDIT_CHANNELS)->maxLength(), 3);
  EXPECT_NE(Ips()->findText("127.0.0.1"), -1) << "the computer's addresses, loopback included";
  // Shows that the restore is pending after a local login; the tests below fire it by hand.
  EXPECT_EQ(page()->TimerPeriod(Fwd::ID_TIMER_RESTORE), 10000u) << "local login";
  EXPECT_EQ(Button(Fwd::IDC_BTN_MODIFY)->text(), LoadString(565));
  dlg->m_pSysSettingDlg->TabBar()->setCurrentIndex(CSysSettingDlg::kForward);
  Shot(dlg->m_pSysSettingDlg, "forward-page");
}

TEST_F(ForwardPage, OkStartsOnceAndStopsWithTheBoxOff) {
  page()->FireTimer(Fwd::ID_TIMER_RESTORE);  // makes the settings file, which saving needs
  Ips()->setCurrentIndex(Ips()->findText("127.0.0.1"));
  Run()->setChecked(true);
  Button(Fwd::IDC_BTN_OK)->click();
  // The relay takes the channel count before the user count, while the page is checked with 10
  // users and 100 channels: swapped values would show here.
  EXPECT_TRUE(relk.Called("StartRelk(127.0.0.1,8899,100,10)"));
  EXPECT_TRUE(page()->IsRunning());
  EXPECT_EQ(MainMessage(), LoadString(1057));
  EXPECT_NE(File().find("<Forward IPAddr=\"127.0.0.1\" Port=\"8899\" ChannelCount=\"100\" UserCount=\"10\" "
                        "Running=\"1\" />"),
            std::string::npos)
      << File();
  Button(Fwd::IDC_BTN_OK)->click();
  // The address and port are unchanged, so a second OK must not start the service again.
  EXPECT_EQ(Count("StartRelk"), 1) << "OK while running changes nothing";

  Run()->setChecked(false);
  Button(Fwd::IDC_BTN_OK)->click();
  EXPECT_EQ(Count("StopRelk"), 1);
  EXPECT_FALSE(page()->IsRunning());
  EXPECT_EQ(MainMessage(), LoadString(1058));
  EXPECT_NE(File().find("Running=\"0\""), std::string::npos);
}

TEST_F(ForwardPage, NumbersOutOfRangeNeverReachTheService) {
  Run()->setChecked(true);
  // Just below the range, just above it, the largest five digits, and empty.
  for (const char* port : {"0", "65536", "99999", ""}) {
    Edit(Fwd::IDC_EDIT_PORT)->setText(port);
    Button(Fwd::IDC_BTN_OK)->click();
    EXPECT_FALSE(Run()->isChecked()) << port;
    // The refusal has unticked the box, so it is ticked again; otherwise the next OK would not ask
    // for a start at all.
    Run()->setChecked(true);
  }
  EXPECT_EQ(Count("StartRelk"), 0);
  Edit(Fwd::IDC_EDIT_PORT)->setText("8899");
  Edit(Fwd::IDC_EDIT_CHANNELS)->setText("0");
  // A disabled button ignores click(), so it is enabled here to make sure that the handler itself
  // refuses the 0.
  Button(Fwd::IDC_BTN_MODIFY)->setEnabled(true);
  Button(Fwd::IDC_BTN_MODIFY)->click();
  EXPECT_EQ(MainMessage(), LoadString(1085));
  EXPECT_EQ(Count("ModifyChannelCount"), 0);
}

// The real service on a port another program listens on: the box is
// unticked and the operator is told, at OK and at the restore after a start.
TEST_F(ForwardPage, APortInUseIsToldAndUnticksTheBox) {
  kavo::relk::InstallRelk(nullptr);  // the service itself, which binds the port
  int port = 0;
  // The socket stays open until the end of the test and keeps the port taken for both attempts.
  const int holder = kavo::test::BindLoopback(SOCK_STREAM, &port);
  ASSERT_GE(holder, 0);
  page()->FireTimer(Fwd::ID_TIMER_RESTORE);
  Ips()->setCurrentIndex(Ips()->findText("127.0.0.1"));
  Edit(Fwd::IDC_EDIT_PORT)->setText(QString::number(port));
  Run()->setChecked(true);
  Button(Fwd::IDC_BTN_OK)->click();
  EXPECT_FALSE(page()->IsRunning());
  EXPECT_FALSE(Run()->isChecked());
  EXPECT_EQ(MainMessage(), LoadString(Fwd::kStartFailedText));
  EXPECT_NE(LoadString(Fwd::kStartFailedText), QString());

  // The same text is expected again, so the box is hidden to show that the restore raises it anew.
  dlg->m_pResMsgDlg->hide();
  kavo::test::WriteFile(
      kavo::xml::ConfigPath("ForwardInfo.xml"),
      "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<Forwarded><Forward IPAddr=\"127.0.0.1\" Port=\"" +
          std::to_string(port) + "\" ChannelCount=\"5\" UserCount=\"2\" Running=\"1\" /></Forwarded>\n");
  // The timer stops once it has fired, so it is set again before the second run.
  page()->SetTimer(Fwd::ID_TIMER_RESTORE, Fwd::kRestoreDelayMs);
  page()->FireTimer(Fwd::ID_TIMER_RESTORE);
  EXPECT_FALSE(Run()->isChecked());
  EXPECT_EQ(MainMessage(), LoadString(Fwd::kStartFailedText));
  close(holder);
  // The real service is released while it is still the installed one; the fake then returns for
  // the fixture's TearDown.
  Relk_Release();
  kavo::relk::InstallRelk(&relk);
}

TEST_F(ForwardPage, ACountChangeEnablesModify) {
  Edit(Fwd::IDC_EDIT_CHANNELS)->setText("12");
  // The change handler is called directly, as an edit by the operator would do.
  page()->OnEnChangeEditChannels();
  EXPECT_TRUE(Button(Fwd::IDC_BTN_MODIFY)->isEnabled());
  Edit(Fwd::IDC_EDIT_CHANNELS)->setText("100");
  page()->OnEnChangeEditChannels();
  EXPECT_TRUE(Button(Fwd::IDC_BTN_MODIFY)->isEnabled()) << "stays enabled once enabled";
  Edit(Fwd::IDC_EDIT_CHANNELS)->setText("12");
  Edit(Fwd::IDC_EDIT_USERS)->setText("4");
  Button(Fwd::IDC_BTN_MODIFY)->click();
  // Modify sends both counts together, then disables itself until the next change.
  EXPECT_TRUE(relk.Called("ModifyChannelCount(12,4)"));
  EXPECT_EQ(MainMessage(), LoadString(1084));
  EXPECT_FALSE(Button(Fwd::IDC_BTN_MODIFY)->isEnabled());
}

TEST_F(ForwardPage, RestoreStartsOnlyOnAnAddressOfThisComputerExactly) {
  struct Case {
    const char* stored;
    const char* running;
    bool started;
  } cases[] = {{"127.0.0", "1", false}, {"127.0.0.1", "0", false}, {"127.0.0.1", "1", true}};
  for (const Case& c : cases) {
    kavo::test::WriteFile(kavo::xml::ConfigPath("ForwardInfo.xml"),
                          std::string("<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<Forwarded><Forward IPAddr=\"") +
                              c.stored + "\" Port=\"9100\" ChannelCount=\"5\" UserCount=\"2\" Running=\"" + c.running +
                              "\" /></Forwarded>\n");
    // The calls add up over the loop, so each case looks at the difference: 1 for a start, 0 for
    // none.
    const int before = Count("StartRelk");
    page()->SetTimer(Fwd::ID_TIMER_RESTORE, Fwd::kRestoreDelayMs);
    page()->FireTimer(Fwd::ID_TIMER_RESTORE);
    EXPECT_FALSE(page()->IsTimerActive(Fwd::ID_TIMER_RESTORE));
    EXPECT_EQ(Count("StartRelk") - before, c.started ? 1 : 0) << c.stored;
    EXPECT_EQ(Run()->isChecked(), c.started) << c.stored;
    EXPECT_EQ(Edit(Fwd::IDC_EDIT_PORT)->text(), "9100") << "the stored values are shown";
  }
  EXPECT_TRUE(relk.Called("StartRelk(127.0.0.1,9100,5,2)"));
}

// A stored address the computer no longer has: the service is not started,
// and the main message line says why, as it says the page's other outcomes.
TEST_F(ForwardPage, AStoredAddressThatIsGoneIsToldAndNothingStarts) {
  const char gone[] = "10.255.255.254";
  // The test means something only on a computer without this address, so that is checked first.
  ASSERT_EQ(Ips()->findText(gone), -1);
  kavo::test::WriteFile(kavo::xml::ConfigPath("ForwardInfo.xml"),
                        std::string("<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<Forwarded><Forward IPAddr=\"") +
                            gone +
                            "\" Port=\"9100\" ChannelCount=\"5\" UserCount=\"2\" Running=\"1\" /></Forwarded>\n");
  page()->FireTimer(Fwd::ID_TIMER_RESTORE);
  EXPECT_EQ(Count("StartRelk"), 0);
  EXPECT_FALSE(Run()->isChecked());
  // The message names the missing address, put into the text's placeholder.
  EXPECT_EQ(MainMessage(), LoadString(Fwd::kAddressGoneText).arg(gone));
  EXPECT_TRUE(MainMessage().contains(gone)) << MainMessage().toStdString();
}

// OK with a new port while the real service runs moves it there; a port
// another program holds leaves it where it ran, and the page, the file and
// the message all say where that is.
TEST_F(ForwardPage, OkWithANewPortMovesTheRunningServiceOrSaysWhereItStillRuns) {
  kavo::relk::InstallRelk(nullptr);
  // The first two sockets are closed at once: they serve to learn port numbers that are free. The
  // third is kept, so its port stays taken.
  int first = 0, second = 0, held = 0;
  ::close(kavo::test::BindLoopback(SOCK_STREAM, &first));
  ::close(kavo::test::BindLoopback(SOCK_STREAM, &second));
  const int holder = kavo::test::BindLoopback(SOCK_STREAM, &held);
  ASSERT_GE(holder, 0);
  ::listen(holder, 1);
  page()->FireTimer(Fwd::ID_TIMER_RESTORE);
  Ips()->setCurrentIndex(Ips()->findText("127.0.0.1"));
  Edit(Fwd::IDC_EDIT_PORT)->setText(QString::number(first));
  Run()->setChecked(true);
  Button(Fwd::IDC_BTN_OK)->click();
  ASSERT_TRUE(page()->IsRunning());
  EXPECT_TRUE(relay_test::Listening(first));

  // Unlike an OK with unchanged values, a new port while running moves the service: the new port
  // must listen and the old one must not.
  Edit(Fwd::IDC_EDIT_PORT)->setText(QString::number(second));
  Button(Fwd::IDC_BTN_OK)->click();
  EXPECT_TRUE(page()->IsRunning());
  EXPECT_TRUE(relay_test::Listening(second)) << "the service runs on the port shown";
  EXPECT_FALSE(relay_test::Listening(first)) << "and no more on the old one";
  EXPECT_EQ(MainMessage(), LoadString(Fwd::kMovedText).arg("127.0.0.1", QString::number(second)));
  EXPECT_NE(File().find("Port=\"" + std::to_string(second) + "\""), std::string::npos) << File();

  // The move to a taken port fails, and the page must go back to the port that is served. Box,
  // field and file all describe the service as it runs.
  Edit(Fwd::IDC_EDIT_PORT)->setText(QString::number(held));
  Button(Fwd::IDC_BTN_OK)->click();
  EXPECT_TRUE(page()->IsRunning());
  EXPECT_TRUE(Run()->isChecked());
  EXPECT_TRUE(relay_test::Listening(second)) << "it still runs where it ran";
  EXPECT_EQ(Edit(Fwd::IDC_EDIT_PORT)->text(), QString::number(second)) << "the page shows the port served";
  // The text takes the wanted address and port first, then those still in use.
  EXPECT_EQ(MainMessage(), LoadString(Fwd::kMoveFailedText)
                               .arg("127.0.0.1", QString::number(held), "127.0.0.1", QString::number(second)));
  EXPECT_NE(File().find("Port=\"" + std::to_string(second) + "\" ChannelCount=\"100\" UserCount=\"10\" Running=\"1\""),
            std::string::npos)
      << File();

  Run()->setChecked(false);
  Button(Fwd::IDC_BTN_OK)->click();
  // Stopping must close the port reached by the successful move, since the failed one changed
  // nothing.
  EXPECT_FALSE(relay_test::Listening(second));
  ::close(holder);
  Relk_Release();
  kavo::relk::InstallRelk(&relk);
}

class ForwardPageCloud : public ForwardPage {
 protected:
  // Replaces the parent's SetUp altogether: the window starts with a cloud login, and
  // ForwardInfo.xml is not removed.
  void SetUp() override {
    Start(true);
    dlg->OnSysConfig();
  }
};

// After a local login the same timer runs with a period of 10 seconds; here it is not set at all,
// so a stored Running="1" starts nothing by itself.
TEST_F(ForwardPageCloud, ACloudLoginNeverRestores) { EXPECT_FALSE(page()->IsTimerActive(Fwd::ID_TIMER_RESTORE)); }

}  // namespace
