// The container's request protocol and status events with the SDK's
// recording fake: which call carries each page's request, the retry and
// give-up, where each answer goes, the answer rule's texts and the records
// kept from status events.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>

#include "haldenconfig/CConfigPage.h"
#include "haldenconfig/CRecordSettingConfigDlg.h"
#include "haldenconfig/CResMsgDlg.h"
#include "haldenconfig/CSDKEvent.h"
#include "haldenconfig/CStorageDevConfigDlg.h"
#include "haldenconfig/CTessarDlg.h"
#include "haldenconfig/HaldenConfig.h"
#include "haldenconfig/HaldenStrings.h"
#include "sdk/dravik/FakeDravik.h"
#include "tests/haldenconfig/HaldenTestSupport.h"
#include "tests/support/FuzzMutations.h"

using namespace halden;
using namespace halden_test;

namespace {

// Sits just above the low 24 bits that hold the command: 2500 | kRefused is 16779716, and masking
// it with 0xFFFFFF gives 2500 again.
constexpr int kRefused = 0x01000000;

// Runs a real container against the fake SDK with a clock moved by hand. The tests fire timers and
// pump messages themselves, so nothing happens between two steps unless a test makes it happen.
class ContainerProtocolTest : public ::testing::Test {
 protected:
  // The fake goes in before the container exists, so no call of the container can reach another
  // implementation.
  void SetUp() override {
    dravik::SetImplementation(&fake);
    host = MakeHostWindow();
    dlg = std::make_unique<CTessarDlg>();
  }
  // The container goes first because its end still logs out through the fake and its window
  // belongs to the host. The event queue is shared by the whole process, so it is emptied to keep
  // leftovers out of the next test.
  void TearDown() override {
    dlg.reset();
    host.reset();
    dravik::SetImplementation(nullptr);
    CHaldenConfigApp::Instance().Queue().Clear();
  }
  // Creating the window already requests the General page. Tests that count calls clear the fake's
  // list afterwards, and tests that need that first request refused set the result before calling
  // this.
  void Open() {
    handle = LogIn(*dlg, "10.0.0.0-not-dialled", 8000, kUser, kPassword);
    ASSERT_TRUE(dlg->Create(host.get()));
    dlg->ShowInRect(host.get(), HaldenRect{0, 0, 0, 0});
    PumpMessages(0);
  }
  std::vector<FakeDravik::Call> CallsNamed(const std::string& name) {
    std::vector<FakeDravik::Call> out;
    for (auto& c : fake.Calls())
      if (c.name == name) out.push_back(c);
    return out;
  }
  // Enters through the static callback as the SDK would, with the container as its user pointer. A
  // forHandle of 0 stands for the container's own session.
  void Status(int type, const char* text, int forHandle = 0) {
    ASSERT_EQ(CTessarDlg::StatusEventCallBack(forHandle ? forHandle : handle, type, text, dlg.get()), 0);
    PumpMessages(0);
    PumpMessages(0);  // the channel count posts a map of its own
  }
  // The value -9 means there is no record for the channel, which keeps that apart from the states
  // -1, 0 and 1 that records hold.
  int ChannelState(int i) {
    const CDevInfo* c = dlg->FindDevInfo(ChannelKey(dlg->CurDevInfo()->szAddress, i));
    return c ? c->nLoginState : -9;
  }
  bool Retrying() { return dlg->IsTimerActive(CTessarDlg::ID_TIMER_CFG_RETRY); }

  // Declared before the container, so it outlives it.
  ManualTime time;
  FakeDravik fake;
  std::unique_ptr<QWidget> host;
  std::unique_ptr<CTessarDlg> dlg;
  int handle = 0;
};

TEST_F(ContainerProtocolTest, EachPagesRequestGoesByItsCall) {
  Open();
  struct Case {
    int page;
    std::vector<std::tuple<std::string, int, std::string>> calls;  // name, command, text
    std::vector<int> sleeps;
  };
  const std::vector<Case> cases = {
      {0, {{"GetConfig", 2500, ""}}, {}},
      {1, {{"GetConfig", 2510, ""}}, {}},
      {2, {{"GetConfig", 2505, ""}}, {}},
      {3, {{"GetConfig", 2005, ""}}, {}},
      {8, {{"GetConfig", 3600, ""}}, {}},
      {10, {{"SystemControl", 3020, "RESPONSE_PARAM"}}, {}},
      {11, {{"SystemControl", 3000, "RESPONSE_PARAM"}}, {}},
      {12, {{"SystemControl", 3500, " "}, {"GetConfig", 3502, ""}}, {50}},
  };
  for (const Case& c : cases) {
    fake.ClearCalls();
    // The recorded sleeps add up over the cases, so each case compares only those added after this
    // point.
    const size_t sleepsBefore = time.Sleeps().size();
    dlg->RequestPageConfig(c.page);
    std::vector<std::tuple<std::string, int, std::string>> got;
    for (auto& call : fake.Calls()) {
      EXPECT_EQ(call.handle, handle);
      got.emplace_back(call.name, call.command, call.text);
    }
    // The comparison covers order and number as well: page 12 must send its control request first
    // and its GetConfig second, with one sleep of 50 recorded.
    EXPECT_EQ(got, c.calls) << "page " << c.page;
    EXPECT_EQ(std::vector<int>(time.Sleeps().begin() + sleepsBefore, time.Sleeps().end()), c.sleeps) << c.page;
    // For page 12 as well, which sends two commands, the pending one is the get command of the
    // page table.
    EXPECT_EQ(dlg->m_nReqCmd, g_arrConfigPage[c.page].nGetCmd);
    EXPECT_FALSE(Retrying()) << "accepted requests are not retried";
  }
}

TEST_F(ContainerProtocolTest, RefusedRequestIsResentByGetConfigEverySecondUntilTheGiveUp) {
  Open();
  // (page, its first request's GetConfig calls): the control pages ask by
  // SystemControl first.
  for (auto [page, first] : {std::pair{1, 1u}, std::pair{11, 0u}, std::pair{12, 0u}}) {
    SCOPED_TRACE(page);
    // Both calls are refused, so the pages that start with SystemControl fail at their first step.
    // Page 12 then doesn't go on to its GetConfig, which is why its first count is 0.
    fake.SetResult("GetConfig", -2);
    fake.SetResult("SystemControl", -2);
    fake.ClearCalls();
    const int shownBefore = dlg->MsgDlg()->ShownCount();
    // Set by hand because the re-send follows the shown page and not the page last passed to
    // RequestPageConfig.
    dlg->m_nCurPageIndex = page;
    dlg->RequestPageConfig(page);
    ASSERT_TRUE(Retrying());
    // Sixteen rounds give only fifteen re-sends, so the loop runs past the give-up and shows that
    // nothing is sent after it. The retry fires before the give-up in each round, so a second in
    // which both are due still counts its re-send.
    for (int second = 1; second <= 16; ++second) {
      time.Advance(1000);
      dlg->FireTimer(CTessarDlg::ID_TIMER_CFG_RETRY);
      dlg->FireTimer(CTessarDlg::ID_TIMER_CFG_TIMEOUT);
    }
    // One re-send per second up to the give-up, always by GetConfig.
    auto gets = CallsNamed("GetConfig");
    // Page 1 makes 1 + 15 = 16 calls, pages 11 and 12 make 0 + 15.
    ASSERT_EQ(gets.size(), first + 15u);
    for (auto& g : gets) EXPECT_EQ(g.command, g_arrConfigPage[page].nGetCmd);
    // Exactly one message for all the failed attempts, not one for each.
    EXPECT_EQ(dlg->MsgDlg()->ShownCount(), shownBefore + 1);
    EXPECT_EQ(dlg->MsgDlg()->LastText(), g_arrConfigPage[page].strName + QStringLiteral("获取参数配置失败！"));
    EXPECT_FALSE(Retrying());
  }
}

TEST_F(ContainerProtocolTest, AnswerStopsTheRetryAndAnotherSelectionKeepsIt) {
  // Set before Open, because the request to be refused is the one sent while the window is
  // created.
  fake.SetResult("GetConfig", -2);
  Open();
  ASSERT_TRUE(Retrying()) << "the General page's request was refused";
  dlg->Tree()->setCurrentItem(dlg->Tree()->topLevelItem(0)->child(2));
  EXPECT_TRUE(Retrying()) << "a selection does not stop the timers";
  // The new page's request replaces the pending command, so the timer that keeps running now works
  // for page 2.
  EXPECT_EQ(dlg->m_nReqCmd, 2505);
  time.Advance(1000);
  dlg->FireTimer(CTessarDlg::ID_TIMER_CFG_RETRY);
  EXPECT_EQ(CallsNamed("GetConfig").back().command, 2505) << "the re-send follows the shown page";
  ASSERT_TRUE(fake.DeliverAnswer(handle, 2505, "<Time/>"));
  PumpMessages(0);
  EXPECT_FALSE(Retrying());
  EXPECT_EQ(dlg->Page(2)->AppliedCount(), 1);
  EXPECT_EQ(dlg->Page(2)->LastAppliedText(), "<Time/>");
}

TEST_F(ContainerProtocolTest, AnswersGoToThePageThatAskedByTheLow24Bits) {
  Open();
  struct Case {
    int page;  // shown and asked
    int word;
    int answerHandle;  // 0: the container's
    int appliedPage;   // -1: dropped
  };
  // The answer word and the routing differ on purpose. A refused 2500 is masked and still reaches
  // page 0, while 3020 and 3500 with the refused bit match no page and are dropped.
  const std::vector<Case> cases = {
      {0, 2500, 0, 0},
      {0, 2500 | kRefused, 0, 0},  // a refused get still reaches its page
      {3, 2005, 0, 3},
      {8, 3600, 0, 8},
      {11, 3000, 0, 11},
      {10, 3020, 0, 10},
      {10, 3020 | kRefused, 0, -1},  // routed by the whole word: dropped
      {12, 3500 | kRefused, 0, -1},
      {0, 3005, 0, -1},
      {0, 3010, 0, -1},
      {0, 3700, 0, -1},
      {0, 2500, 77, -1},  // another session's answer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // Refusing each request leaves the retry running, which turns it into a probe: if it has
    // stopped after the answer, the answer was routed.
    fake.SetResult("GetConfig", -2);
    fake.SetResult("SystemControl", -2);
    dlg->m_nCurPageIndex = c.page;
    dlg->RequestPageConfig(c.page);
    ASSERT_TRUE(Retrying());
    // The counts of applied answers grow over the cases, so each case checks the difference.
    std::vector<int> before;
    for (int i = 0; i < kConfigPageCount; ++i) before.push_back(dlg->Page(i)->AppliedCount());
    // Delivery succeeds even for another session's handle, since the callback is registered once
    // for all sessions. Sorting out foreign handles is left to the container.
    ASSERT_TRUE(fake.DeliverAnswer(c.answerHandle ? c.answerHandle : handle, c.word, "answer"));
    PumpMessages(0);
    for (int i = 0; i < kConfigPageCount; ++i)
      EXPECT_EQ(dlg->Page(i)->AppliedCount() - before[i], i == c.appliedPage ? 1 : 0) << "page " << i;
    EXPECT_EQ(Retrying(), c.appliedPage < 0) << "only a routed answer stops the retry";
    // Dropped answers must not stay queued either, or a later message could pick them up.
    EXPECT_EQ(CHaldenConfigApp::Instance().Queue().Size(), 0u);
    // A dropped answer leaves the timers running, and they would make the next case's check of the
    // retry pass by itself.
    dlg->KillTimer(CTessarDlg::ID_TIMER_CFG_RETRY);
    dlg->KillTimer(CTessarDlg::ID_TIMER_CFG_TIMEOUT);
  }
}

// A page's result box goes with its page when another page is chosen.
TEST_F(ContainerProtocolTest, APagesResultBoxClosesWhenAnotherPageIsChosen) {
  Open();
  dlg->Tree()->setCurrentItem(dlg->Tree()->topLevelItem(0)->child(1));
  // Puts the page in the state after sending a set request without going through its controls. An
  // answer is taken as the page's own when its command and handle match these two fields.
  dlg->m_nReqCmd = 2530;
  dlg->m_nReqHandle = handle;
  ASSERT_TRUE(fake.DeliverAnswer(handle, 2530, ""));
  PumpMessages(0);
  ASSERT_TRUE(dlg->MsgDlg()->isVisible()) << "the user page's result";
  dlg->Tree()->setCurrentItem(dlg->Tree()->topLevelItem(0)->child(2));
  EXPECT_FALSE(dlg->MsgDlg()->isVisible()) << "it stayed over the time page";
}

TEST_F(ContainerProtocolTest, SetAnswerShowsThePageNameAndItsResult) {
  Open();
  dlg->Tree()->setCurrentItem(dlg->Tree()->topLevelItem(0)->child(1));
  // Both words carry command 2530 in their low bits. The refused bit alone chooses between the
  // success and the failure text.
  for (auto [word, text] : {std::pair{2530, "用户设置设置成功！"}, std::pair{2530 | kRefused, "用户设置设置失败！"}}) {
    dlg->m_nReqCmd = 2530;
    dlg->m_nReqHandle = handle;
    ASSERT_TRUE(fake.DeliverAnswer(handle, word, ""));
    PumpMessages(0);
    EXPECT_EQ(dlg->MsgDlg()->LastText(), QString::fromUtf8(text));
  }
  // The answer to a set is a result and not page content, so it is never applied to the page.
  EXPECT_EQ(dlg->Page(1)->AppliedCount(), 0);
}

TEST_F(ContainerProtocolTest, StaleAnswerAheadIsFreedUnseenAndTheOwnWaitsForTheNextMessage) {
  Open();
  dlg->m_nReqCmd = 2520;  // the General page's set went out after its get
  dlg->m_nReqHandle = handle;
  CSDKEventQueue& queue = CHaldenConfigApp::Instance().Queue();
  // Both events go straight into the queue for the same receiver and no message is posted, so the
  // test decides when the page looks at them.
  for (int word : {2500, 2520}) {
    auto event = std::make_unique<CSDKEvent>();
    event->nLoginHandle = handle;
    event->nCommand = word;
    event->receiver = WM_CFG_GENERAL;
    queue.PushSDKEvent(std::move(event));
  }
  const int shown = dlg->MsgDlg()->ShownCount();
  // One message takes one event. The oldest, 2500, is not the pending 2520, so it is thrown away,
  // and the page stops there without trying the next.
  dlg->Page(0)->OnMessage(WM_CFG_GENERAL, handle, 2500);
  EXPECT_EQ(queue.Size(), 1u);
  EXPECT_EQ(dlg->MsgDlg()->ShownCount(), shown) << "the late get answer is never shown";
  EXPECT_EQ(dlg->Page(0)->AppliedCount(), 0);
  // The second message finds the set answer at the front, and now the command matches.
  dlg->Page(0)->OnMessage(WM_CFG_GENERAL, handle, 2520);
  EXPECT_EQ(queue.Size(), 0u);
  EXPECT_EQ(dlg->MsgDlg()->LastText(), QStringLiteral("常规设置设置成功！"));
}

// After a refused login the pages' own actions (the schedule's Apply, the
// storage policy) name the reason the login failed, as the page shown does.
TEST_F(ContainerProtocolTest, ActionsAfterARefusedLoginNameItsReason) {
  struct Case {
    int failure, text;
  };
  // Each failure code has its own string, so a wrong password and a bad certificate don't end in
  // the same message.
  for (const Case& c : {Case{DRAVIK_E_LOGIN, 10104}, Case{DRAVIK_E_PROOF, 10105}, Case{DRAVIK_E_CERTIFICATE, 10106}}) {
    SCOPED_TRACE(c.failure);
    fake.SetLoginResult(c.failure);
    handle = LogIn(*dlg, "127.0.0.1", 8000, kUser, "wrong");
    // A failed login gives handle 0 and not the negative code, so the container has to keep the
    // reason separately for the pages to name later.
    ASSERT_EQ(handle, 0);
    ASSERT_TRUE(dlg->Create(host.get()));
    auto* schedule = dynamic_cast<CRecordSettingConfigDlg*>(dlg->Page(kPageRecord));
    auto* storage = dynamic_cast<CStorageDevConfigDlg*>(dlg->Page(kPageStorage));
    ASSERT_TRUE(schedule && storage);
    // Clears the last text first. Creating the window has already shown a message, and without
    // this the check could pass on that older one.
    dlg->MsgDlg()->ShowMsg(QString(), 2);
    // Qt ignores clicks on a disabled button, so it is enabled by hand to reach the handler
    // whatever the page's state.
    schedule->ApplyButton()->setEnabled(true);
    QTest::mouseClick(schedule->ApplyButton(), Qt::LeftButton);
    EXPECT_EQ(dlg->MsgDlg()->LastText(), LoadStr(c.text)) << "the schedule's Apply";
    dlg->MsgDlg()->ShowMsg(QString(), 2);
    // The signal is emitted directly, because Qt sends activated only for a user's choice and not
    // when code sets the index.
    emit storage->Policy()->activated(0);
    EXPECT_EQ(dlg->MsgDlg()->LastText(), LoadStr(c.text)) << "the storage policy";
    dlg->ResetSession();
  }
  // None of the actions may get as far as the SDK without a session.
  EXPECT_TRUE(CallsNamed("SetConfig").empty());
}

TEST_F(ContainerProtocolTest, LoggedOutPagesAskToLogInAndStartNoTimer) {
  fake.SetLoginResult(-1);
  handle = LogIn(*dlg, "127.0.0.1", 8000, kUser, "wrong");
  EXPECT_EQ(handle, 0);
  ASSERT_TRUE(dlg->Create(host.get()));
  EXPECT_EQ(dlg->MsgDlg()->LastText(), QStringLiteral("请先登录该设备"));
  for (int leaf : {1, 2}) {
    dlg->Tree()->setCurrentItem(dlg->Tree()->topLevelItem(0)->child(leaf));
    // Creating the window shows the first message and each selection adds one, so leaf 1 brings
    // the count to 2 and leaf 2 to 3.
    EXPECT_EQ(dlg->MsgDlg()->ShownCount(), leaf + 1);
  }
  EXPECT_FALSE(Retrying());
  EXPECT_TRUE(CallsNamed("GetConfig").empty());
}

TEST_F(ContainerProtocolTest, ChannelCountMakesRecordsOnceAndTheMapSetsTheirState) {
  Open();
  Status(4, "");
  EXPECT_EQ(dlg->CurDevInfo()->nLoginState, 1);
  // Event 50 carries the number of channels as text, event 51 one character per channel, while 4
  // and 5 report the session going up and down.
  Status(50, "4");
  const std::string address = dlg->CurDevInfo()->szAddress;
  // Four channel records and the recorder's own.
  ASSERT_EQ(dlg->DevInfoCount(), 5u);
  EXPECT_EQ(dlg->CurDevInfo()->szOnlineMap, "1111");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ChannelState(i), 1) << i;
  Status(50, "8");
  EXPECT_EQ(dlg->DevInfoCount(), 5u) << "a second count changes nothing";
  EXPECT_EQ(dlg->CurDevInfo()->nChannelCount, 4);
  // Position i of the map is channel i, so "1010" leaves channels 0 and 2 online.
  Status(51, "1010");
  EXPECT_EQ((std::vector<int>{ChannelState(0), ChannelState(1), ChannelState(2), ChannelState(3)}),
            (std::vector<int>{1, 0, 1, 0}));
  Status(51, "1");  // a short map: the missing channels are offline
  EXPECT_EQ((std::vector<int>{ChannelState(0), ChannelState(1), ChannelState(2), ChannelState(3)}),
            (std::vector<int>{1, 0, 0, 0}));
  // Every channel would come online if this map were taken, so channel 1 staying at 0 shows that
  // the handle is compared.
  Status(51, "1111", handle + 1);
  EXPECT_EQ(ChannelState(1), 0) << "another session's map is ignored";
  Status(5, "");
  EXPECT_EQ(dlg->CurDevInfo()->nLoginState, -1);
}

TEST_F(ContainerProtocolTest, ChannelCountsFromThePeerAreBounded) {
  struct Case {
    const char* text;
    int count;
    size_t mapLength;
  };
  // Large counts are cut to kMaxChannels, negative and unreadable ones become 0, and white space
  // around a number is accepted. The map never grows beyond 63 characters, even when there are 64
  // channels or more.
  for (const Case& c : {Case{"64", 64, 63}, Case{"99999", kMaxChannels, 63}, Case{"-3", 0, 0}, Case{"abc", 0, 0},
                        Case{" 7\r\n", 7, 7}}) {
    SCOPED_TRACE(c.text);
    // Only the first channel count is taken by a container, so each case needs a new one.
    dlg = std::make_unique<CTessarDlg>();
    Open();
    Status(50, c.text);
    EXPECT_EQ(dlg->CurDevInfo()->nChannelCount, c.count);
    EXPECT_EQ(dlg->DevInfoCount(), static_cast<size_t>(c.count) + 1);
    EXPECT_EQ(dlg->CurDevInfo()->szOnlineMap, std::string(c.mapLength, '1'));
    // No login event is sent here, so a positive count by itself marks the recorder as logged in.
    EXPECT_EQ(dlg->CurDevInfo()->nLoginState, c.count > 0 ? 1 : 0);
    if (c.count >= 64) {
      // A map of zeros is sent on purpose. Channel state 0 alone would also fit a map that had
      // been applied; the stored map still holding its 63 ones shows that it was ignored.
      Status(51, std::string(static_cast<size_t>(c.count), '0').c_str());
      EXPECT_EQ(ChannelState(5), 0) << "no map applies to 64 or more channels";
      EXPECT_EQ(dlg->CurDevInfo()->szOnlineMap, std::string(63, '1'));
    }
  }
}

TEST_F(ContainerProtocolTest, RecordsKeepTheWholeLoginAndAReplacedOneEndsItsSession) {
  // Much longer than usual values, so any fixed-size field on the way to the record or the SDK
  // call would show as a cut text.
  const std::string address(200, 'h'), password(300, 'p');
  const int first = LogIn(*dlg, address.c_str(), 8000, kUser, password.c_str());
  ASSERT_GT(first, 0);
  EXPECT_EQ(dlg->CurDevInfo()->szAddress, address) << "no field cuts the login part";
  EXPECT_EQ(dlg->CurDevInfo()->szPassword, password);
  EXPECT_TRUE(kavo::IsSecretMemory(dlg->CurDevInfo()->szPassword.c_str()))
      << "the recorder's password stays out of cores";
  EXPECT_EQ(fake.Calls().back().text, address);
  fake.ClearCalls();
  // The same address files the new login over the old record. The old session has to be logged out
  // at that moment, because nothing would hold its handle afterwards.
  const int second = LogIn(*dlg, address.c_str(), 8000, kUser, password.c_str());
  EXPECT_NE(second, first);
  ASSERT_EQ(CallsNamed("Logout").size(), 1u) << "the record filed over ends its session";
  EXPECT_EQ(CallsNamed("Logout")[0].handle, first);
  EXPECT_EQ(dlg->DevInfoCount(), 1u);

  // The two failures are told apart: -1 for no record, -2 for a login that was refused. The second
  // also clears the handle, so the record can't go on using the ended session.
  EXPECT_EQ(dlg->ReLogin(nullptr), -1);
  fake.SetLoginResult(-1);
  EXPECT_EQ(dlg->ReLogin(dlg->CurDevInfo()), -2);
  EXPECT_EQ(dlg->CurDevInfo()->nLoginHandle, 0);
  // A result of 0 puts the fake back to handing out new, rising handles.
  fake.SetLoginResult(0);
  const int again = dlg->ReLogin(dlg->CurDevInfo());
  EXPECT_GT(again, second);
  EXPECT_EQ(dlg->LoginHandle(), again);
  EXPECT_EQ(fake.Calls().back().text, address) << "the re-login goes to the same address";
}

TEST_F(ContainerProtocolTest, CloseLogsOutAndNoCallbackRunsAfterIt) {
  Open();
  fake.ClearCalls();
  dlg->DestroyWindow();
  std::vector<std::string> names;
  for (auto& c : fake.Calls()) names.push_back(c.name);
  // The order matters: both callbacks are taken back before the logout, so an event raised while
  // the session ends can't reach a window that is being destroyed.
  EXPECT_EQ(names, (std::vector<std::string>{"SetAUXResponseCallBack", "SetStatusEventCallBack", "Logout"}));
  EXPECT_EQ(fake.Calls().back().handle, handle);
  // False means that no callback is registered any more, which holds for both kinds.
  EXPECT_FALSE(fake.DeliverStatus(handle, 51, "1"));
  EXPECT_FALSE(fake.DeliverAnswer(handle, 2500, ""));
}

TEST_F(ContainerProtocolTest, HostDestroyingItsWindowFirstLeavesASafeContainer) {
  Open();
  // Deleting a Qt parent deletes its child windows, so the container object lives on without its
  // window and pages.
  host.reset();
  EXPECT_FALSE(dlg->HasWindow());
  // The callbacks are still registered, since only the window is gone. A late answer does arrive
  // and must be freed without touching a page.
  ASSERT_TRUE(fake.DeliverAnswer(handle, 2500, "late"));
  PumpMessages(0);
  EXPECT_EQ(CHaldenConfigApp::Instance().Queue().Size(), 0u) << "no page, nothing queued";
  // Without a window the status callback refuses with -1 instead of posting to it.
  EXPECT_EQ(CTessarDlg::StatusEventCallBack(handle, 51, "1", dlg.get()), -1);
  fake.ClearCalls();
  // The session outlived the window, so ending the container must still log it out.
  dlg.reset();
  ASSERT_FALSE(CallsNamed("Logout").empty());
  EXPECT_EQ(CallsNamed("Logout").back().handle, handle);
}

TEST_F(ContainerProtocolTest, SystemInformationAnswerServesTheMaintenanceVersionWaitOnce) {
  Open();
  std::string text;
  EXPECT_FALSE(dlg->VersionWait().Offer("early")) << "not armed";
  // Has to come before the answer, because an offer made while nobody is waiting is turned down
  // and not kept.
  dlg->VersionWait().Arm();
  ASSERT_TRUE(fake.DeliverAnswer(handle, 3000, "<SystemInfo SoftwareVersion=\"V2\"/>"));
  // No messages are pumped before this wait. The answer must therefore be handed over inside the
  // callback, or a caller blocking the window's thread here would only run into its timeout.
  ASSERT_TRUE(dlg->VersionWait().Wait(1000, &text));
  EXPECT_EQ(text, "<SystemInfo SoftwareVersion=\"V2\"/>");
  // Taking the text ends the arming, so a later system information answer is not caught by
  // accident.
  EXPECT_FALSE(dlg->VersionWait().Armed());
  dlg->VersionWait().Arm();
  EXPECT_FALSE(dlg->VersionWait().Wait(0, &text)) << "arming forgets an earlier signal";
}

TEST(SDKEventQueueTest, KeepsAtMost1001AndTakesPerReceiverOldestFirst) {
  CSDKEventQueue queue;
  // Fills the queue to its limit with two receivers taking turns: even numbers for the policy, odd
  // ones for the storage page.
  for (int i = 0; i < 1001; ++i) {
    auto event = std::make_unique<CSDKEvent>();
    event->nCommand = i;
    event->receiver = i % 2 ? WM_CFG_STORAGE : WM_CFG_STORAGE_POLICY;
    queue.PushSDKEvent(std::move(event));
  }
  // A null event is ignored and takes no place, so event 0 is still there until the next push.
  queue.PushSDKEvent(nullptr);
  EXPECT_EQ(queue.Size(), 1001u);
  auto extra = std::make_unique<CSDKEvent>();
  extra->nCommand = 5000;
  extra->receiver = WM_CFG_STORAGE_POLICY;
  // The queue is full, so the oldest event of all goes, whoever its receiver is, and the new one
  // is kept.
  queue.PushSDKEvent(std::move(extra));
  EXPECT_EQ(queue.Size(), 1001u);
  EXPECT_EQ(queue.PopSDKEvent(WM_CFG_STORAGE_POLICY)->nCommand, 2) << "event 0, the oldest, was dropped";
  EXPECT_EQ(queue.PopSDKEvent(WM_CFG_STORAGE)->nCommand, 1);
  // Taking an event passes over those of other receivers and leaves them in place, so the storage
  // page gets 1 and then 3.
  EXPECT_EQ(queue.PopSDKEvent(WM_CFG_STORAGE)->nCommand, 3);
  EXPECT_EQ(queue.PopSDKEvent(WM_CFG_GENERAL), nullptr);
}

TEST(ChannelPayloadTest, CountAndMapTexts) {
  EXPECT_EQ(ParseChannelCount(""), 0);
  EXPECT_EQ(ParseChannelCount("12"), 12);
  // The whole text has to be a number: an inner space or a plus sign makes it 0. Leading zeros are
  // fine however many there are, so the length of the text is no measure of its value.
  EXPECT_EQ(ParseChannelCount("1 2"), 0);
  EXPECT_EQ(ParseChannelCount("+4"), 0);
  EXPECT_EQ(ParseChannelCount("00000000000000000000000000000000004"), 4);
  // Anything but '1' counts as offline and missing positions are filled with '0', so "1x1" for
  // five channels becomes "10100".
  EXPECT_EQ(OnlineMapFromText("1x1", 5), "10100");
  EXPECT_EQ(OnlineMapFromText("111", 0), "");
  // The channel number is padded to two digits, and the address may contain colons of its own.
  EXPECT_EQ(ChannelKey("p2p://ABC", 7), "p2p://ABC:Channel_07");
}

}  // namespace

// The entry point libFuzzer calls, declared here so that an ordinary test run can feed it without
// the fuzzer. C linkage is needed for the names to match.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(StatusPayloadFuzzEntry, SurvivesSeedsAndTheirMutations) {
  // The first byte is a literal of its own, because a hex escape would swallow the digits after
  // it. The zero byte needs its length given, since the string would otherwise end before it.
  const std::vector<std::string> seeds = {
      std::string("\x04") + "4",
      std::string("\x3f") + "1010",
      std::string("\x00", 1) + "99999999999999999999",
      std::string("\x10") + " 12\r\n",
      std::string("\x3e") + std::string(80, '1'),
      std::string("\x01") + "-7",
  };
  // The seeds run unchanged first, so a failure on plain input shows before any mutation.
  for (const std::string& s : seeds) LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  kavo::test::RunMutatedSeeds(
      seeds, 1046, 20000,
      [](const std::string& input) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
      },
      "0123456789 -+\r\n");
  // There is nothing to compare: the test passes if every input was handled without a crash.
  SUCCEED();
}

}  // namespace
