// The maintenance page against nvrsim: the timed reboot rule both ways, a
// configuration export and import that round-trip byte for byte, and a
// firmware upgrade through the recorder's reboot, the re-login and the
// version check; the page's rules against the SDK's fake on an injected clock.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

#include <chrono>
#include <thread>

#include "haldenconfig/CMaintainConfigDlg.h"
#include "haldenconfig/CResMsgDlg.h"
#include "haldenconfig/CTessarDlg.h"
#include "haldenconfig/HaldenConfig.h"
#include "sdk/dravik/FakeDravik.h"
#include "sys/DialogService.h"
#include "tests/haldenconfig/HaldenTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/nvrsim/Firmware.h"
#include "ui/FilePickers.h"

using namespace halden;
using namespace halden_test;

namespace {

// A file that can't be opened and an empty file both give "", so a caller has to rule out the
// empty result before it compares contents.
std::string ReadAll(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// True when the file took the whole text. Opening for writing drops earlier content, and the QFile
// closes on return, so the page can read the file straight after.
bool WriteAll(const std::string& path, const std::string& bytes) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::WriteOnly) &&
         file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

void SelectMaintain(CTessarDlg& dlg) { SelectPageLeaf(dlg, QStringLiteral("维护设置")); }

class MaintainPageRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder, so tests in one run don't find each other's exported
    // or firmware files.
    folder = kavo::test::HomeDir() + "maintain-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    QDir().mkpath(QString::fromStdString(folder));
    // Replaces the file dialogs: each request takes the next path from the queue, and an empty
    // queue answers with an empty string. A test must therefore fill the queue before it clicks.
    kavo::ui::SetPickHandler([this](const kavo::ui::PickRequest& r) { return picks.empty() ? QString() : Take(r); });
    // Each question is answered with Ok at once and its text kept, so a test can also prove that
    // nothing was asked.
    previous = kavo::SetMsgBoxHandler([this](const kavo::MsgBoxRequest& box) {
      asked.push_back(box.text);
      return kavo::MsgBoxAnswer::Ok;
    });
    sim = StartRecorder(4);
    ASSERT_TRUE(sim);
    sim->SetRebootDownMs(1500);
    // The rule is put in place before the login, so the page's first read already finds day 3 at
    // 02:05.
    sim->EditState([](NvrState& s) {
      s.rebootEnable = 1;
      s.rebootDay = 3;
      s.rebootHour = 2;
      s.rebootMinute = 5;
    });
    host = MakeHostWindow();
    ASSERT_GT(LogIn(dlg, "127.0.0.1", sim->Port(), kUser, kPassword), 0);
    ASSERT_TRUE(dlg.Create(host.get()));
    dlg.ShowInRect(host.get(), HaldenRect{0, 0, 0, 0});
    page = dynamic_cast<CMaintainConfigDlg*>(dlg.Page(kPageMaintain));
    ASSERT_TRUE(page);
    SelectMaintain(dlg);
    // The tests start from a page filled by the recorder. Without this wait a late first answer
    // could overwrite what a test has just entered.
    ASSERT_TRUE(PumpUntil([&] { return page->AppliedCount() == 1; }));
  }
  // Both handlers capture this fixture, so they must go before it does. The busy state is reached
  // through the class and outlives the dialog; an upgrade left unfinished by one test would
  // otherwise block the actions of the next.
  void TearDown() override {
    kavo::ui::SetPickHandler(nullptr);
    kavo::SetMsgBoxHandler(previous);
    CMaintainConfigDlg::ClearBusyFor(CMaintainConfigDlg::Busy().nLoginHandle);
  }
  QString Take(const kavo::ui::PickRequest& r) {
    lastPick = r;
    QString next = picks.front();
    picks.erase(picks.begin());
    return next;
  }
  void Click(int id) { QTest::mouseClick(page->Button(id), Qt::LeftButton); }
  // Looks at the latest message alone. An earlier message with the same text still matches, so
  // where a text repeats, the tests wait for the shown count to grow first.
  bool Shown(const char* text) { return dlg.MsgDlg()->LastText() == QString::fromUtf8(text); }
  // Gives the texts in the order the recorder received them, so the last one belongs to the latest
  // click and the size tells whether a click sent anything.
  std::vector<std::string> Controls(int command) {
    std::vector<std::string> out;
    for (const NvrRequest& r : sim->Requests())
      if (r.type == dravik::kSysCtl && r.command == command) out.push_back(r.text);
    return out;
  }

  // The order of these members matters, since they are destroyed from the last to the first: the
  // dialog goes before its host window, then the recorder, and the clock last.
  ManualTime time;
  std::string folder;
  std::vector<QString> picks;
  kavo::ui::PickRequest lastPick;
  kavo::MsgBoxHandler previous;
  std::vector<QString> asked;
  std::unique_ptr<CNvrSim> sim;
  std::unique_ptr<QWidget> host;
  CTessarDlg dlg;
  CMaintainConfigDlg* page = nullptr;
};

TEST_F(MaintainPageRecorderTest, TimedRebootRuleIsReadAndEachChoiceSendsItsText) {
  EXPECT_EQ(page->RebootDay()->currentText(), QStringLiteral("星期三"));
  EXPECT_EQ(page->RebootTime()->text(), QStringLiteral("02:05"));
  SaveShot(page, "halden_maintain");
  struct Case {
    int entry;
    int enable, day;
  };
  // The entry is not always the day sent: entry 0 sends Enable 1 with Day 8, entry 8 sends Enable
  // 0 with Day 0, and entry 7 sends its own number.
  for (const Case& c : {Case{0, 1, 8}, Case{8, 0, 0}, Case{7, 1, 7}}) {
    SCOPED_TRACE(c.entry);
    page->RebootDay()->setCurrentIndex(c.entry);
    page->RebootTime()->setTime(QTime(4, 30));
    const size_t before = Controls(3025).size();
    // The three cases expect the same message, so the wait is on the count; the text left by the
    // previous case would match too early.
    const int shown = dlg.MsgDlg()->ShownCount();
    Click(CMaintainConfigDlg::kApplyId);
    ASSERT_TRUE(PumpUntil([&] { return dlg.MsgDlg()->ShownCount() > shown; }));
    EXPECT_TRUE(Shown("设备重启成功！")) << "on the recorder's acceptance";
    ASSERT_TRUE(PumpUntil([&] { return Controls(3025).size() == before + 1; }));
    // Compared as exact text, line ends and attribute order included. The order carries meaning
    // when such a rule is read: a later attribute overrides an earlier one.
    EXPECT_EQ(Controls(3025).back(), "<REQUEST_PARAM\r\nEnable=\"" + std::to_string(c.enable) + "\"\r\nDay=\"" +
                                         std::to_string(c.day) + "\"\r\nTime=\"04:30\"\r\n/>");
    // The day goes from 3 to 8, 0 and 7, so it differs from the previous value in each case and
    // the wait can't end on old state. Enable is read after that.
    ASSERT_TRUE(PumpUntil([&] { return sim->State().rebootDay == c.day; }));
    EXPECT_EQ(sim->State().rebootEnable, c.enable);
  }
  // A reboot now is the recorder's word too: refused, then taken.
  for (bool refuse : {true, false}) {
    // A fresh fault for each pass, so the second one, with refuse false, lets the command through.
    NvrFault fault;
    fault.refuse = refuse;
    sim->SetFault(3010, fault);
    const size_t before = Controls(3010).size();
    const int shown = dlg.MsgDlg()->ShownCount();
    Click(CMaintainConfigDlg::kRebootId);
    // No messages are pumped between the click and this check, so a box shown by the click itself
    // would be caught.
    EXPECT_EQ(dlg.MsgDlg()->ShownCount(), shown) << "nothing before the recorder's answer";
    ASSERT_TRUE(PumpUntil([&] { return dlg.MsgDlg()->ShownCount() > shown; }));
    EXPECT_TRUE(Shown(refuse ? "设备重启失败！" : "设备重启成功！")) << dlg.MsgDlg()->LastText().toStdString();
    ASSERT_EQ(Controls(3010).size(), before + 1);
    EXPECT_EQ(Controls(3010).back(), "");
  }
}

TEST_F(MaintainPageRecorderTest, ExportThenImportRoundTripsTheFileByteForByte) {
  picks = {QString::fromStdString(folder)};
  Click(CMaintainConfigDlg::kExportId);
  EXPECT_EQ(lastPick.kind, kavo::ui::PickRequest::Folder);
  EXPECT_EQ(lastPick.title, QStringLiteral("所选择路径："));
  // The file is read after this message, as the download is still running when the click returns.
  ASSERT_TRUE(PumpUntil([&] { return Shown("下载完成！"); }));
  const std::string exported = ReadAll(folder + "/Trevo.cfg");
  ASSERT_FALSE(exported.empty());
  EXPECT_EQ(exported, sim->State().configFile);

  // The recorder changes; importing the exported file brings it back.
  sim->EditState([](NvrState& s) {
    // Switches the policy between 0 and 1 and rebuilds the file from it. The recorder then holds
    // other bytes than the export, so the later equality can come from the import alone.
    s.storagePolicy = 1 - s.storagePolicy;
    s.configFile = BuildConfigFile(s);
  });
  ASSERT_NE(sim->State().configFile, exported);
  picks = {QString::fromStdString(folder + "/Trevo.cfg")};
  Click(CMaintainConfigDlg::kImportId);
  EXPECT_EQ(lastPick.filter, QStringLiteral("File(*.cfg);;All Files(*)"));
  // Until the recorder reports the end, the other file actions wait.
  Click(CMaintainConfigDlg::kExportId);
  // Nothing has been pumped since the import click, so the transfer is still under way here.
  EXPECT_TRUE(Shown("127.0.0.1正在上传配置文件,请等待!!!"));
  Click(CMaintainConfigDlg::kFactoryId);
  EXPECT_TRUE(Shown("127.0.0.1正在上传配置文件,请等待!!!"));
  EXPECT_TRUE(asked.empty()) << "blocked before the question";
  ASSERT_TRUE(PumpUntil([&] { return Shown("上传完成！"); }));
  EXPECT_EQ(sim->State().configFile, exported);
  // The busy state has to be clear before the next two clicks, which would otherwise get the
  // waiting message instead of their own errors.
  EXPECT_EQ(CMaintainConfigDlg::Busy().nKind, 0) << "the end of the transfer frees the actions";

  // A file gone after it was chosen, and a folder the SDK cannot write.
  picks = {QString::fromStdString(folder + "/gone.cfg")};
  // The pick handler returns the path without looking at the disk, so the missing file is left for
  // the page to notice.
  Click(CMaintainConfigDlg::kImportId);
  EXPECT_TRUE(Shown("连接不到指定文件，请确认路径完整性!"));
  picks = {QStringLiteral("/nonexistent-folder/for/export")};
  Click(CMaintainConfigDlg::kExportId);
  EXPECT_TRUE(Shown("所选择路径："));
}

TEST_F(MaintainPageRecorderTest, UpgradeGoesThroughRebootAndReloginToTheNewVersion) {
  const std::string firmware = folder + "/fw.gz";
  ASSERT_TRUE(WriteAll(firmware, MakeFirmware("V4.2.0", std::string(20000, 'f'))));
  picks = {QString::fromStdString(firmware)};
  Click(CMaintainConfigDlg::kBrowseId);
  EXPECT_EQ(lastPick.filter, QStringLiteral("File(*.gz);;All Files(*)"));
  EXPECT_EQ(page->FirmwarePath()->text().toStdString(), firmware);
  // Taken before the upgrade starts, because the re-login after the reboot is proved by a higher
  // count.
  const int logins = sim->LoginCount();
  Click(CMaintainConfigDlg::kUpgradeId);
  EXPECT_TRUE(Shown("升级请求成功启动！"));
  EXPECT_EQ(CMaintainConfigDlg::Busy().nKind, 3);
  EXPECT_EQ(CMaintainConfigDlg::Busy().strBusy, QStringLiteral("127.0.0.1正在升级,请等待!!!"));
  // The progress timer is fired by hand on each round, so the test doesn't depend on the timer's
  // own interval.
  ASSERT_TRUE(PumpUntil([&] {
    page->FireTimer(CMaintainConfigDlg::ID_TIMER_UPGRADE_PROGRESS);
    return Shown("上传完成！");
  }));
  // The recorder reboots into the new firmware (the first verify tick comes
  // 3 s after the end, when it is down); every tick tries until it is back.
  ASSERT_TRUE(PumpUntil([&] { return sim->IsDown(); }));
  // The recorder stays down for 1500 ms, so early ticks may find nobody; the condition keeps
  // firing until one logs in and reads the new version.
  ASSERT_TRUE(PumpUntil(
      [&] {
        page->FireTimer(CMaintainConfigDlg::ID_TIMER_UPGRADE_VERIFY);
        return Shown("升级成功！");
      },
      20000))
      << dlg.MsgDlg()->LastText().toStdString() << " " << sim->State().softwareVersion << " " << dlg.LoginHandle();
  EXPECT_EQ(sim->State().softwareVersion, "V4.2.0");
  EXPECT_GT(sim->LoginCount(), logins);
  // One connection means that the new session is there and the old one is closed. It is waited for
  // because the recorder may notice the closing later.
  EXPECT_TRUE(PumpUntil([&] { return sim->ConnectionCount() == 1; })) << "the old session was logged out";
  EXPECT_EQ(page->Progress()->value(), 0);

  // The same firmware again: the version does not change.
  Click(CMaintainConfigDlg::kUpgradeId);
  // The path field still holds the firmware, so no new choice is needed. The recorder already runs
  // V4.2.0, so this run must end in the failure message although the transfer itself succeeds.
  EXPECT_TRUE(Shown("升级请求成功启动！"));
  ASSERT_TRUE(PumpUntil([&] { return Shown("上传完成！"); }));
  ASSERT_TRUE(PumpUntil([&] { return sim->IsDown(); }));
  ASSERT_TRUE(PumpUntil(
      [&] {
        page->FireTimer(CMaintainConfigDlg::ID_TIMER_UPGRADE_VERIFY);
        return Shown("升级失败！");
      },
      20000));
}

TEST_F(MaintainPageRecorderTest, UpgradeThatNeverComesBackTimesOutOnTheClock) {
  const std::string firmware = folder + "/fw.gz";
  ASSERT_TRUE(WriteAll(firmware, MakeFirmware("V5.0.0", "body")));
  page->FirmwarePath()->setText(QString::fromStdString(firmware));
  // Set before the upgrade, so that the reboot that follows the transfer is the one that doesn't
  // end.
  sim->SetNeverReturn(true);
  Click(CMaintainConfigDlg::kUpgradeId);
  ASSERT_TRUE(PumpUntil([&] { return Shown("上传完成！"); }));
  ASSERT_TRUE(PumpUntil([&] { return sim->IsDown(); }));
  // With the clock not yet moved, a tick that can't reach the recorder is just a failed try and
  // must not report the timeout.
  page->FireTimer(CMaintainConfigDlg::ID_TIMER_UPGRADE_VERIFY);
  EXPECT_FALSE(Shown("升级超时！"));
  // The injected clock passes the limit by one millisecond, so the timeout is reached without real
  // waiting.
  time.Advance(CMaintainConfigDlg::kUpgradeTimeoutMs + 1);
  page->FireTimer(CMaintainConfigDlg::ID_TIMER_UPGRADE_VERIFY);
  EXPECT_TRUE(Shown("升级超时！"));
}

TEST_F(MaintainPageRecorderTest, UpgradeRefusesMissingFilesAndAnUnansweredVersionRequest) {
  Click(CMaintainConfigDlg::kUpgradeId);
  // The checks run in order: an empty path, then a path without a file, and then the version
  // request, which needs a file that exists.
  EXPECT_TRUE(Shown("请加载要升级的文件!"));
  page->FirmwarePath()->setText(QString::fromStdString(folder + "/none.gz"));
  Click(CMaintainConfigDlg::kUpgradeId);
  EXPECT_TRUE(Shown("连接不到指定文件，请确认路径完整性!"));
  const std::string firmware = folder + "/fw.gz";
  ASSERT_TRUE(WriteAll(firmware, MakeFirmware("V6", "x")));
  page->FirmwarePath()->setText(QString::fromStdString(firmware));
  NvrFault drop;
  drop.drop = true;
  sim->SetFault(3000, drop);
  Click(CMaintainConfigDlg::kUpgradeId);  // waits its 5 s
  EXPECT_TRUE(Shown("获取文件版本失败"));
  // The failed start must leave nothing marked busy, or the page would refuse its other file
  // actions afterwards.
  EXPECT_EQ(CMaintainConfigDlg::Busy().nKind, 0);
}

class MaintainPageRulesTest : public ::testing::Test, public FakeSession {
 protected:
  void SetUp() override {
    previous = kavo::SetMsgBoxHandler([this](const kavo::MsgBoxRequest& box) {
      asked.push_back(box.text);
      // The member is read when the box opens, so a test can change the reply between two clicks.
      // It starts as Cancel, so a test has to choose Ok before a question lets anything happen.
      return answer;
    });
    ASSERT_TRUE(Open());
    page = dynamic_cast<CMaintainConfigDlg*>(dlg->Page(kPageMaintain));
    ASSERT_TRUE(page);
    SelectMaintain(*dlg);
  }
  void TearDown() override {
    // The dialog belongs to the base class, which is destroyed after this class's members.
    // Dropping it here closes it while the clock and the message handler still exist.
    dlg.reset();
    kavo::SetMsgBoxHandler(previous);
  }
  // Delivers a reboot rule as the fake's answer, then pumps once, because the page takes up the
  // answer from its message queue.
  void Answer(const std::string& text) {
    ASSERT_TRUE(fake.DeliverAnswer(handle, 3020, text));
    PumpMessages(0);
  }
  int CallsOf(const std::string& name) {
    int n = 0;
    for (const auto& c : fake.Calls()) n += c.name == name;
    return n;
  }

  ManualTime time;
  kavo::MsgBoxHandler previous;
  kavo::MsgBoxAnswer answer = kavo::MsgBoxAnswer::Cancel;
  std::vector<QString> asked;
  CMaintainConfigDlg* page = nullptr;
};

TEST_F(MaintainPageRulesTest, RuleAnswersSelectTheirEntryAndLaterAttributesWin) {
  struct Case {
    const char* text;
    int entry;
  };
  // Day 8 selects entry 0, Day 0 entry 8, and the unknown Day 9 selects nothing. The last two rows
  // hold the same attributes: Enable 0 selects entry 8 and Day 3 then replaces it with 3, while in
  // the other order Enable comes last and 8 stays.
  const Case cases[] = {
      {"<R Enable=\"1\" Day=\"8\"/>", 0}, {"<R Enable=\"1\" Day=\"0\"/>", 8}, {"<R Enable=\"1\" Day=\"9\"/>", -1},
      {"<R Enable=\"0\" Day=\"3\"/>", 3}, {"<R Day=\"3\" Enable=\"0\"/>", 8},
  };
  for (const Case& c : cases) {
    Answer(c.text);
    EXPECT_EQ(page->RebootDay()->currentIndex(), c.entry) << c.text;
  }
  Answer("<R Time=\"7:9\"/>");
  EXPECT_EQ(page->RebootTime()->text(), QStringLiteral("07:09"));
  Answer("<R Time=\"99:1\" Day=\"2\"><child/></R>");
  EXPECT_EQ(page->RebootTime()->text(), QStringLiteral("07:09")) << "an element with children is ignored";
}

TEST_F(MaintainPageRulesTest, FactoryResetAsksFirstAndProgressFollowsItsRules) {
  page->Button(CMaintainConfigDlg::kFactoryId)->click();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(CallsOf("RestoreConfig"), 0) << "cancelled";
  answer = kavo::MsgBoxAnswer::Ok;
  page->Button(CMaintainConfigDlg::kFactoryId)->click();
  EXPECT_EQ(CallsOf("RestoreConfig"), 1);
  // A successful reset is followed by a reboot. The count stays at 1 after the failing reset
  // below, so a refused reset must not restart the recorder.
  EXPECT_EQ(CallsOf("Reboot"), 1);
  EXPECT_EQ(dlg->MsgDlg()->LastText(), QStringLiteral("恢复出厂默认设置成功！！！"));
  fake.SetResult("RestoreConfig", -1);
  page->Button(CMaintainConfigDlg::kFactoryId)->click();
  EXPECT_EQ(CallsOf("Reboot"), 1);
  EXPECT_EQ(dlg->MsgDlg()->LastText(), QStringLiteral("恢复出厂默认设置失败！！！"));

  // An upgrade started on the fake: the version answer is offered by hand.
  const std::string firmware = kavo::test::HomeDir() + "rules-fw.gz";
  ASSERT_TRUE(WriteAll(firmware, "gz"));
  page->FirmwarePath()->setText(QString::fromStdString(firmware));
  // The page arms the wait when the button is clicked: answer it from
  // another thread once it is armed, not before (an answer to a wait armed
  // here would be cleared by the page's own arming, and the page would time out).
  std::thread answerer([&] {
    // Offer returns false until the page has armed its wait. With 500 tries 10 ms apart the thread
    // gives up after about five seconds, so the join below can't hang if the page never arms.
    for (int i = 0; i < 500 && !dlg->VersionWait().Offer("<SystemInfo SoftwareVersion=\"V1\"/>"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  page->Button(CMaintainConfigDlg::kUpgradeId)->click();
  // Joined before the assertion, since an early return with the thread still joinable would end
  // the program.
  answerer.join();
  ASSERT_EQ(dlg->MsgDlg()->LastText(), QStringLiteral("升级请求成功启动！"));
  // Polls of 100, 40 and 100 give a bar of 0, 40 and 100: a first 100 is not shown, and a 100
  // after a lower value is taken as the end.
  fake.SetUpgradeProgress(100);
  page->FireTimer(CMaintainConfigDlg::ID_TIMER_UPGRADE_PROGRESS);
  EXPECT_EQ(page->Progress()->value(), 0) << "100 on the first poll leaves the bar";
  fake.SetUpgradeProgress(40);
  page->FireTimer(CMaintainConfigDlg::ID_TIMER_UPGRADE_PROGRESS);
  EXPECT_EQ(page->Progress()->value(), 40);
  fake.SetUpgradeProgress(100);
  page->FireTimer(CMaintainConfigDlg::ID_TIMER_UPGRADE_PROGRESS);
  EXPECT_EQ(page->Progress()->value(), 100);
  PumpMessages(0);
  EXPECT_EQ(page->Progress()->value(), 0) << "the posted reset puts it back";
  const int polls = CallsOf("GetUpgradeProgress");
  page->FireTimer(CMaintainConfigDlg::ID_TIMER_UPGRADE_PROGRESS);
  EXPECT_EQ(CallsOf("GetUpgradeProgress"), polls) << "the poll has stopped";

  // The upgrade holds the other actions until its end is reported.
  page->Button(CMaintainConfigDlg::kImportId)->click();
  EXPECT_EQ(dlg->MsgDlg()->LastText(), QStringLiteral("127.0.0.1正在升级,请等待!!!"));
  // The end is reported by a status, not by the progress: at 100 the page was still busy, and this
  // status both shows the failure and frees the actions.
  ASSERT_TRUE(fake.DeliverStatus(handle, 15, ""));
  PumpMessages(0);
  EXPECT_EQ(dlg->MsgDlg()->LastText(), QStringLiteral("上传失败！"));
  EXPECT_EQ(CMaintainConfigDlg::Busy().nKind, 0);
}

}  // namespace
