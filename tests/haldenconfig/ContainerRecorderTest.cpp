// The container against the simulated recorder over loopback: the tree, the
// first page's request and its answer, the channel records, the give-up of a
// request the recorder cannot take, and the logout at close.
#include <gtest/gtest.h>

#include <QTreeWidget>
#include <QWidget>

#include "haldenconfig/CConfigPage.h"
#include "haldenconfig/CResMsgDlg.h"
#include "haldenconfig/CTessarDlg.h"
#include "haldenconfig/HaldenConfig.h"
#include "sdk/dravik/DravikProtocol.h"
#include "tests/haldenconfig/HaldenTestSupport.h"

using namespace halden;
using namespace halden_test;

namespace {

// Runs the container through a real login over loopback before each test body starts. SetUp goes
// in a fixed order: the simulator first, because the login needs its port, then the login, then
// the window inside the host, then the show that selects the first page. The tests drive the tree
// or the simulator and pump messages until the effect arrives, since answers and status events
// come in asynchronously. TearDown ends the dialog before its host window; the simulator, a
// member, outlives both.
class ContainerRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim = StartRecorder(4);
    ASSERT_TRUE(sim);
    host = MakeHostWindow();
    dlg = std::make_unique<CTessarDlg>();
    handle = LogIn(*dlg, "127.0.0.1", sim->Port(), kUser, kPassword);
    ASSERT_GT(handle, 0);
    ASSERT_TRUE(dlg->Create(host.get()));
    dlg->ShowInRect(host.get(), HaldenRect{0, 0, 0, 0});
  }
  void TearDown() override {
    dlg.reset();
    host.reset();
  }
  QTreeWidgetItem* Item(const QString& text) {
    auto items = dlg->Tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    // The last match counts when a text occurs more than once, as 外设 does for a group and for its
    // leaf. No match gives nullptr.
    return items.isEmpty() ? nullptr : items.back();
  }

  // Declared first, so it is built before the simulator and the dialog and destroyed after them.
  ManualTime time;
  std::unique_ptr<CNvrSim> sim;
  std::unique_ptr<QWidget> host;
  std::unique_ptr<CTessarDlg> dlg;
  int handle = 0;
};

TEST_F(ContainerRecorderTest, TreeHoldsTheGroupsAndLeavesAndTheFirstPageIsAskedAndAnswered) {
  struct Group {
    QString text;
    int data;
    std::vector<std::pair<QString, int>> leaves;
  };
  // A leaf's number is its page index, not its place in the tree: 录像计划 is the only leaf of the
  // third group and carries 8. The numbers have gaps, so the index cannot be derived by counting
  // leaves.
  const std::vector<Group> expected = {
      {"常规", 20, {{"常规设置", 0}, {"用户设置", 1}, {"时间设置", 2}}},
      {"网络", 21, {{"以太网设置", 3}}},
      {"录像", 23, {{"录像计划", 8}}},
      {"系统", 24, {{"维护设置", 10}, {"系统信息", 11}}},
      {"外设", 25, {{"外设", 12}}},
  };
  QTreeWidget* tree = host->findChild<QTreeWidget*>(QStringLiteral("2016"));
  ASSERT_EQ(tree, dlg->Tree());
  // Fatal on a mismatch, because the loop below indexes expected by the tree's own count.
  ASSERT_EQ(tree->topLevelItemCount(), static_cast<int>(expected.size()));
  for (int g = 0; g < tree->topLevelItemCount(); ++g) {
    QTreeWidgetItem* root = tree->topLevelItem(g);
    EXPECT_EQ(root->text(0), expected[g].text);
    EXPECT_EQ(root->data(0, Qt::UserRole).toInt(), expected[g].data);
    ASSERT_EQ(root->childCount(), static_cast<int>(expected[g].leaves.size()));
    for (int l = 0; l < root->childCount(); ++l) {
      EXPECT_EQ(root->child(l)->text(0), expected[g].leaves[l].first);
      EXPECT_EQ(root->child(l)->data(0, Qt::UserRole).toInt(), expected[g].leaves[l].second);
    }
  }
  EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0)->child(0));
  // Read before this test pumps any messages, so the selection and the request must already have
  // been made in SetUp.
  EXPECT_EQ(dlg->m_nCurPageIndex, 0);
  for (int i = 0; i < kConfigPageCount; ++i) EXPECT_EQ(dlg->Page(i)->isVisible(), i == 0) << i;
  EXPECT_EQ(dlg->m_nReqCmd, 2500);
  EXPECT_EQ(dlg->m_nReqHandle, handle);
  ASSERT_TRUE(PumpUntil([&] { return dlg->Page(0)->AppliedCount() == 1; }));
  EXPECT_EQ(CountRequests(*sim, dravik::kGet, 2500), 1);
  EXPECT_FALSE(dlg->Page(0)->LastAppliedText().empty());
  EXPECT_FALSE(dlg->IsTimerActive(CTessarDlg::ID_TIMER_CFG_RETRY));
  EXPECT_FALSE(SaveShot(host.get(), "halden_container").empty());
}

TEST_F(ContainerRecorderTest, TreeAndPagesFollowTheWindowRectangle) {
  for (QSize size : {CTessarDlg::TemplateSize(), QSize(900, 640)}) {
    dlg->ShowInRect(host.get(), HaldenRect{0, 0, size.width(), size.height()});
    const int r = size.width(), b = size.height();
    // Built from two corners, both inclusive: at 900 x 640 the tree covers x 5 to 129 and y 15 to
    // 638.
    EXPECT_EQ(dlg->Tree()->geometry(), QRect(QPoint(5, 15), QPoint(129, b - 2))) << r;
    // Built from a corner and a size instead: at 900 x 640 a page is 764 wide and 624 high, so it
    // ends at x 898 and y 638, level with the tree's bottom. Hidden pages are laid out too.
    for (int i = 0; i < kConfigPageCount; ++i)
      EXPECT_EQ(dlg->Page(i)->geometry(), QRect(135, 15, r - 1 - 135, b - 1 - 15)) << i;
    auto* hint = dlg->Window()->findChild<QWidget*>(QStringLiteral("2192"));
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->geometry(), QRect(QPoint(145, 15), QPoint(r - 2, 39)));
    EXPECT_FALSE(hint->isVisible());
  }
}

TEST_F(ContainerRecorderTest, GroupClickExpandsWithoutChangingThePageAndLeavesAskTheirPage) {
  QTreeWidgetItem* network = dlg->Tree()->topLevelItem(1);
  // Collapsed first, so that the expansion checked below can only come from selecting the group.
  network->setExpanded(false);
  dlg->Tree()->setCurrentItem(network);
  EXPECT_TRUE(network->isExpanded());
  EXPECT_EQ(dlg->m_nCurPageIndex, 0);
  EXPECT_TRUE(dlg->Page(0)->isVisible());

  dlg->Tree()->setCurrentItem(Item("录像计划"));
  // Checked without pumping: the page switches inside setCurrentItem, and only the request's
  // arrival at the recorder has to be waited for.
  EXPECT_EQ(dlg->m_nCurPageIndex, 8);
  EXPECT_FALSE(dlg->Page(0)->isVisible());
  EXPECT_TRUE(dlg->Page(8)->isVisible());
  ASSERT_TRUE(PumpUntil([&] { return CountRequests(*sim, dravik::kGet, 3600) == 1; }));

  dlg->Tree()->setCurrentItem(Item("系统信息"));
  ASSERT_TRUE(PumpUntil([&] { return dlg->Page(11)->AppliedCount() == 1; }));
  // This page asks with kSysCtl, where the pages above use kGet, so the request is counted under
  // that type.
  EXPECT_EQ(CountRequests(*sim, dravik::kSysCtl, 3000), 1);
}

TEST_F(ContainerRecorderTest, ChannelRecordsComeFromTheRecordersCountAndMap) {
  // Five records are one for the recorder and one for each of its four channels.
  ASSERT_TRUE(PumpUntil([&] { return dlg->DevInfoCount() == 5; }));
  const CDevInfo* recorder = dlg->FindDevInfo("127.0.0.1");
  ASSERT_TRUE(recorder);
  EXPECT_EQ(recorder, dlg->CurDevInfo());
  EXPECT_EQ(recorder->nKind, 1);
  EXPECT_EQ(recorder->nChannelCount, 4);
  EXPECT_EQ(recorder->nLoginState, 1);
  for (int i = 0; i < 4; ++i) {
    const CDevInfo* channel = dlg->FindDevInfo(ChannelKey("127.0.0.1", i));
    ASSERT_TRUE(channel) << i;
    EXPECT_EQ(channel->nKind, 2);
    EXPECT_EQ(channel->nChannel, i);
    EXPECT_EQ(channel->szPassword, kPassword);
    // The channel records exist before their login state is filled in, so each one is waited for.
    EXPECT_TRUE(PumpUntil([&] { return channel->nLoginHandle == handle && channel->nLoginState == 1; })) << i;
  }
  sim->SetChannelOnline(2, false);
  // Channel numbers in keys count from 0, so index 2 is Channel_02 and the third digit of the map:
  // "1111" becomes "1101". The pointer is held while messages are pumped, so the record has to be
  // updated in place.
  const CDevInfo* third = dlg->FindDevInfo("127.0.0.1:Channel_02");
  ASSERT_TRUE(PumpUntil([&] { return third->nLoginState == 0; }));
  EXPECT_EQ(recorder->szOnlineMap, "1101");
  EXPECT_EQ(dlg->FindDevInfo("127.0.0.1:Channel_01")->nLoginState, 1);
}

TEST_F(ContainerRecorderTest, RequestTheRecorderCannotTakeIsResentAndGivenUpAfter15Seconds) {
  // Lets the first page's request finish, so that the timers checked below belong to the new one.
  ASSERT_TRUE(PumpUntil([&] { return dlg->Page(0)->AppliedCount() == 1; }));
  sim->SetNeverReturn(true);
  sim->Reboot();
  // The loss must be known before the page is chosen; otherwise the request could still go out on
  // the old connection.
  ASSERT_TRUE(PumpUntil([&] { return dlg->CurDevInfo()->nLoginState == -1; })) << "the SDK reports the loss";

  dlg->Tree()->setCurrentItem(Item("用户设置"));
  ASSERT_TRUE(dlg->IsTimerActive(CTessarDlg::ID_TIMER_CFG_RETRY));
  EXPECT_EQ(dlg->TimerPeriod(CTessarDlg::ID_TIMER_CFG_RETRY), 1000u);
  EXPECT_EQ(dlg->TimerPeriod(CTessarDlg::ID_TIMER_CFG_TIMEOUT), 1000u);
  // The clock and both timers are driven by hand, so 20 seconds pass without waiting. The box
  // stays away through second 14 and appears at 15; seconds 16 to 20 show that it is not raised
  // again.
  for (int second = 1; second <= 20; ++second) {
    time.Advance(1000);
    dlg->FireTimer(CTessarDlg::ID_TIMER_CFG_RETRY);
    dlg->FireTimer(CTessarDlg::ID_TIMER_CFG_TIMEOUT);
    EXPECT_EQ(dlg->MsgDlg()->ShownCount(), second < 15 ? 0 : 1) << second;
  }
  EXPECT_EQ(dlg->MsgDlg()->LastText(), QStringLiteral("用户设置获取参数配置失败！"));
  EXPECT_TRUE(dlg->MsgDlg()->isVisible());
  EXPECT_FALSE(dlg->IsTimerActive(CTessarDlg::ID_TIMER_CFG_RETRY));
  EXPECT_FALSE(dlg->IsTimerActive(CTessarDlg::ID_TIMER_CFG_TIMEOUT));
  EXPECT_FALSE(SaveShot(dlg->MsgDlg(), "halden_give_up").empty());
}

TEST_F(ContainerRecorderTest, CloseLogsOutAndRemovesTheCallbacks) {
  ASSERT_TRUE(PumpUntil([&] { return dlg->DevInfoCount() == 5 && sim->ConnectionCount() == 1; }));
  dlg->DestroyWindow();
  EXPECT_FALSE(dlg->HasWindow());
  EXPECT_EQ(dlg->LoginHandle(), 0);
  EXPECT_EQ(host->findChild<QWidget*>(QStringLiteral("2000")), nullptr);
  EXPECT_TRUE(PumpUntil([&] { return sim->ConnectionCount() == 0; })) << "the session ended";
  // The dialog object still exists here, only its window is gone, so a callback left registered
  // would still have a target.
  sim->SetChannelOnline(1, false);  // nobody listens any more
  PumpMessages(50);
  EXPECT_EQ(CTessarDlg::StatusEventCallBack(handle, 51, "0000", dlg.get()), -1) << "no window, nothing posted";
}

// The host shows the window while the login still runs (as it does: the
// connect answers at once): the recorder's login events may come before
// the login's own answer, and the channel records and the first page's
// request still follow once it is in.
TEST(ContainerLoginTest, AWindowShownDuringTheLoginGetsTheChannelsAndItsFirstPage) {
  auto sim = StartRecorder(4);
  ASSERT_TRUE(sim);
  auto host = MakeHostWindow();
  // Several rounds give the login's events and its answer more chances to arrive in a different
  // order.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    CTessarDlg dlg;
    dlg.LoginDevice("127.0.0.1", sim->Port(), kUser, kPassword);
    ASSERT_TRUE(dlg.Create(host.get()));
    dlg.ShowInRect(host.get(), HaldenRect{0, 0, 0, 0});
    // One simulator serves all the rounds and its count keeps growing, so each round compares with
    // a count taken before it pumps messages.
    const int asked = CountRequests(*sim, dravik::kGet, 2500);
    EXPECT_TRUE(PumpUntil([&] { return dlg.DevInfoCount() == 5; })) << dlg.DevInfoCount() << " records";
    EXPECT_GT(dlg.LoginHandle(), 0);
    EXPECT_TRUE(PumpUntil([&] { return CountRequests(*sim, dravik::kGet, 2500) == asked + 1; }));
  }
}

}  // namespace
