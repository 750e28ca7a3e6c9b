// Pages whose settings were never read from the recorder: Apply sends
// nothing and says why, a request the recorder took and never answered is
// reported after 15 s, and an answer that comes after Apply does not replace
// what the operator sent.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "haldenconfig/CAddUserDlg.h"
#include "haldenconfig/CConfigPage.h"
#include "haldenconfig/CGeneralConfigDlg.h"
#include "haldenconfig/CMaintainConfigDlg.h"
#include "haldenconfig/CNetworkLanConfigDlg.h"
#include "haldenconfig/CTimeConfigDlg.h"
#include "haldenconfig/CUserConfigDlg.h"
#include "haldenconfig/ConfigPageTable.h"
#include "tests/haldenconfig/PageTestFixture.h"
#include "tools/nvrsim/NvrState.h"

using namespace halden;
using namespace halden_test;

namespace {

class UnreadPageTest : public RecorderPageTest<CConfigPage> {
 protected:
  void Click(int controlId) {
    auto* button = page->findChild<QPushButton*>(QString::number(controlId));
    ASSERT_TRUE(button) << controlId;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  int Requests(int command) {
    int n = 0;
    for (const NvrRequest& r : sim->Requests()) n += r.command == command;
    return n;
  }
};

struct PageCase {
  int index;
  const char* tree;
  int applyId;
};

// The recorder loses the page's get answer: the page shows its built-in
// values, which must not be written over the recorder's. A slow answer
// makes the page usable when it comes.
TEST_F(UnreadPageTest, ApplyBeforeThePageWasReadSendsNothingAndAfter15SecondsTheLossIsShown) {
  const PageCase cases[] = {
      {kPageGeneral, "常规设置", CGeneralConfigDlg::kApplyId},
      {kPageTime, "时间设置", CTimeConfigDlg::kApplyId},
      {kPageLan, "以太网设置", CNetworkLanConfigDlg::kApplyId},
      {kPageMaintain, "维护设置", CMaintainConfigDlg::kApplyId},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.tree);
    dlg.reset();
    sim.reset();
    const _CONFIG_PAGE_INFO& info = g_arrConfigPage[c.index];
    ASSERT_NO_FATAL_FAILURE(OpenUnread(c.index, QString::fromUtf8(c.tree), [&](CNvrSim& s) {
      s.EditState([](NvrState& state) {
        state.devId = "555";
        state.guideEnable = "1";
      });
      NvrFault lost;
      lost.drop = true;
      s.SetFault(info.nGetCmd, lost);
    }));
    ASSERT_TRUE(PumpUntil([&] { return Requests(info.nGetCmd) > 0; })) << "the page was asked for";
    const std::string before = BuildConfigFile(sim->State());

    const int shown = dlg->MsgDlg()->ShownCount();
    Click(c.applyId);
    EXPECT_EQ(WaitMessage(shown), info.strName + QStringLiteral("参数尚未读取，无法设置！"));
    if (c.index == kPageGeneral) SaveShot(dlg->MsgDlg(), "halden_unread_page");
    PumpMessages(50);
    EXPECT_EQ(Requests(info.nSetCmd), 0) << "nothing was sent";
    EXPECT_EQ(BuildConfigFile(sim->State()), before) << "the recorder kept its settings";

    // The request was taken and never answered: the operator is told once.
    ASSERT_TRUE(dlg->IsTimerActive(CTessarDlg::ID_TIMER_CFG_TIMEOUT));
    for (int second = 1; second <= 20; ++second) {
      time.Advance(1000);
      dlg->FireTimer(CTessarDlg::ID_TIMER_CFG_TIMEOUT);
      EXPECT_EQ(dlg->MsgDlg()->ShownCount(), shown + (second < 15 ? 1 : 2)) << second;
    }
    EXPECT_EQ(dlg->MsgDlg()->LastText(), info.strName + QStringLiteral("获取参数配置失败！"));
    EXPECT_FALSE(dlg->IsTimerActive(CTessarDlg::ID_TIMER_CFG_TIMEOUT));
  }

  // A slow answer: once it comes, the page is read and Apply writes what it shows.
  dlg.reset();
  sim.reset();
  ASSERT_NO_FATAL_FAILURE(OpenUnread(kPageGeneral, QStringLiteral("常规设置"), [](CNvrSim& s) {
    s.EditState([](NvrState& state) { state.devId = "555"; });
    NvrFault slow;
    slow.delayMs = 300;
    s.SetFault(2500, slow);
  }));
  ASSERT_TRUE(PumpUntil([&] { return page->AppliedCount() > 0; }));
  auto* devId = page->findChild<QLineEdit*>(QString::number(CGeneralConfigDlg::kDevIdId));
  EXPECT_EQ(devId->text(), QStringLiteral("555"));
  devId->selectAll();
  QTest::keyClicks(devId, QStringLiteral("556"));
  const int shown = dlg->MsgDlg()->ShownCount();
  Click(CGeneralConfigDlg::kApplyId);
  EXPECT_EQ(WaitMessage(shown), QStringLiteral("常规设置设置成功！"));
  EXPECT_EQ(sim->State().devId, "556");
  EXPECT_EQ(sim->State().guideEnable, "1") << "what the recorder had, read and written back";
}

// A set the recorder takes but never answers is not left looking done.
TEST_F(UnreadPageTest, ASetTheRecorderNeverAnswersIsReportedAfter15Seconds) {
  Open(kPageTime, QStringLiteral("时间设置"));
  NvrFault lost;
  lost.drop = true;
  sim->SetFault(2525, lost);
  const int shown = dlg->MsgDlg()->ShownCount();
  Click(CTimeConfigDlg::kApplyId);
  ASSERT_TRUE(PumpUntil([&] { return Requests(2525) == 1; }));
  for (int second = 1; second <= 16; ++second) {
    time.Advance(1000);
    dlg->FireTimer(CTessarDlg::ID_TIMER_CFG_TIMEOUT);
    EXPECT_EQ(dlg->MsgDlg()->ShownCount(), shown + (second < 15 ? 0 : 1)) << second;
  }
  EXPECT_EQ(dlg->MsgDlg()->LastText(), QStringLiteral("时间设置未收到设备应答，设置结果未知！"));
}

// nvrsim's refusal keeps the recorder's settings, and the page says so.
TEST_F(UnreadPageTest, ARefusedSetChangesNothingOnTheRecorder) {
  Open(kPageGeneral, QStringLiteral("常规设置"), [](NvrState& s) { s.devId = "555"; });
  NvrFault refuse;
  refuse.refuse = true;
  sim->SetFault(2520, refuse);
  auto* devId = page->findChild<QLineEdit*>(QString::number(CGeneralConfigDlg::kDevIdId));
  devId->selectAll();
  QTest::keyClicks(devId, QStringLiteral("9"));
  const int shown = dlg->MsgDlg()->ShownCount();
  Click(CGeneralConfigDlg::kApplyId);
  EXPECT_EQ(WaitMessage(shown), QStringLiteral("常规设置设置失败！"));
  EXPECT_EQ(sim->State().devId, "555");
}

// Without the account list, an account added could take the name of one
// the recorder has: the page sends nothing until it read the list.
TEST_F(UnreadPageTest, AnAccountIsNotSentFromAnUnreadUserList) {
  ASSERT_NO_FATAL_FAILURE(OpenUnread(kPageUser, QStringLiteral("用户设置"), [](CNvrSim& s) {
    NvrFault lost;
    lost.drop = true;
    s.SetFault(2510, lost);
  }));
  ASSERT_TRUE(PumpUntil([&] { return Requests(2510) > 0; }));
  const size_t accounts = sim->State().accounts.size();
  Click(CUserConfigDlg::kAddId);
  auto* users = dynamic_cast<CUserConfigDlg*>(page);
  ASSERT_TRUE(users && users->AddDialog());
  CAddUserDlg* add = users->AddDialog();
  for (int id : {CAddUserDlg::kNameId, CAddUserDlg::kPasswordId, CAddUserDlg::kConfirmId})
    QTest::keyClicks(add->findChild<QLineEdit*>(QString::number(id)), QStringLiteral("admin"));
  const int shown = dlg->MsgDlg()->ShownCount();
  QTest::mouseClick(add->findChild<QPushButton*>(QString::number(CAddUserDlg::kOkId)), Qt::LeftButton);
  EXPECT_EQ(WaitMessage(shown), QStringLiteral("用户设置参数尚未读取，无法设置！"));
  PumpMessages(50);
  EXPECT_EQ(Requests(2530), 0);
  EXPECT_EQ(sim->State().accounts.size(), accounts);
}

// The operator reading English is told the same.
TEST_F(UnreadPageTest, TheRefusalIsInTheChosenLanguage) {
  struct BackToChinese {
    ~BackToChinese() { Halden_LoadLanguage(HaldenLanguage_CN); }
  } restore;
  ASSERT_EQ(Halden_LoadLanguage(HaldenLanguage_EN), 1);
  ASSERT_NO_FATAL_FAILURE(OpenUnread(kPageGeneral, QStringLiteral("General Settings"), [](CNvrSim& s) {
    NvrFault lost;
    lost.drop = true;
    s.SetFault(2500, lost);
  }));
  const int shown = dlg->MsgDlg()->ShownCount();
  Click(CGeneralConfigDlg::kApplyId);
  EXPECT_EQ(WaitMessage(shown), QStringLiteral("General Settings: not read from the recorder yet, nothing was set!"));
  SaveShot(dlg->MsgDlg(), "halden_unread_page_en");
  EXPECT_TRUE(SetTexts(2520).empty());
}

class LateAnswerTest : public FakeRecorderPageTest<CGeneralConfigDlg> {};

// The page was read; shown again, its new get is not taken at first and is
// re-sent every second. Apply in that time: the recorder's set answer is
// shown, and the old values a re-sent get brings back do not replace what
// the operator typed and sent.
TEST_F(LateAnswerTest, AnAnswerAfterApplyDoesNotReplaceWhatWasSent) {
  Open(kPageGeneral, QStringLiteral("常规设置"));
  Answer(2500, "<GeneralConfig DevID=\"555\" GuideEnable=\"1\"/>");
  fake.SetResult("GetConfig", -2);
  Select(QStringLiteral("时间设置"));
  Select(QStringLiteral("常规设置"));
  ASSERT_TRUE(dlg->IsTimerActive(CTessarDlg::ID_TIMER_CFG_RETRY));
  fake.SetResult("GetConfig", 0);
  auto* devId = Control<QLineEdit>(CGeneralConfigDlg::kDevIdId);
  devId->selectAll();
  QTest::keyClicks(devId, QStringLiteral("777"));
  QTest::mouseClick(Control<QPushButton>(CGeneralConfigDlg::kApplyId), Qt::LeftButton);
  ASSERT_EQ(SetTexts().size(), 1u);
  time.Advance(1000);
  dlg->FireTimer(CTessarDlg::ID_TIMER_CFG_RETRY);
  Answer(2520, "");
  EXPECT_EQ(dlg->MsgDlg()->LastText(), QStringLiteral("常规设置设置成功！"));
  Answer(2500, "<GeneralConfig DevID=\"555\" GuideEnable=\"1\"/>");
  EXPECT_EQ(devId->text(), QStringLiteral("777"));
}

}  // namespace
