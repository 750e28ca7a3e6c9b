/*
 * Drives a real CLumoraDlg through its start, alarms, key handling, screen lock, notices and
 * staged close, mostly by running timer steps and button handlers directly instead of waiting for
 * the clock. The fixture builds and initialises a new window for each test, then routes keys
 * through the pre-translate hook. Devices, record strategies, rights and the exit setting are
 * process globals, so tests that put pointers to locals into them take these out again before they
 * return. The start runs timer 200, then 201, then 900; the close runs from the button through
 * timer 800 to a posted WM_CLOSE.
 */
#include <gtest/gtest.h>
#include "sdk/relk/FakeRelk.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/CLoginDlg.h"
#include "app/CLumoraDlg.h"
#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/OperatorNotices.h"
#include "core/Settings.h"
#include "core/WindowMessages.h"
#include "devices/CDeviceListDlg.h"
#include "live/CVideoManagerDlg.h"
#include "live/CVideoWnd.h"
#include "live/LiveControls.h"
#include "playback/IPlaybackWindows.h"
#include "sys/PreTranslate.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/playback/PlaybackWindowsBase.h"
#include "tests/support/CallLog.h"
#include "tests/support/TestSupport.h"
#include "ui/CDlgModifyName.h"
#include "ui/CGdipButton.h"
#include "ui/CReportCtrl.h"
#include "ui/CResMsgDlg.h"

namespace {

// Gives the position of the first match. A call that was not recorded yields calls.size(), the
// position behind the last entry.
size_t IndexOf(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) - calls.begin();
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_test::PrepareMainWindow();
    // With this text empty the marquee timer 600 stays off, which the first test checks.
    g_strDispInfo.clear();
    g_nRightSurPTZ = 1;
    g_nRightPTZ = 1;
    dlg = std::make_unique<CLumoraDlg>();
    dlg->OnInitDialog();
    // The hook gets the raw pointer, so it goes in once the window is initialised and comes out in
    // TearDown before the window is closed.
    kavo::InstallPreTranslate(dlg.get());
  }
  void TearDown() override {
    kavo::RemovePreTranslate();
    app_test::CloseMainWindow(dlg);
  }
  // Starts from a zeroed record, so alarm and recording fields are 0 unless a test sets them. The
  // strings are copied without a length check and must fit their fields. The record goes to the
  // back of the list.
  void AddDevice(const char* name, const char* devId, int mirtelId) {
    DevInfo dev = MakeZeroDevInfo();
    std::strcpy(dev.DevName, name);
    std::strcpy(dev.DevId, devId);
    dev.MirtelId = mirtelId;
    g_lstDevInfo.push_back(dev);
  }
  std::unique_ptr<CLumoraDlg> dlg;
};

TEST_F(MainWindowTest, InitialisationPlacesPanelsAndSetsTheStartTimers) {
  EXPECT_EQ(dlg->geometry(), QRect(0, 0, 1280, 1024));
  EXPECT_EQ(dlg->m_pPageDlg->geometry(), QRect(0, 34, 1030, 34));
  EXPECT_EQ(dlg->m_pVideoToolbarDlg->geometry(), QRect(10, 68, 1262, 40));
  EXPECT_EQ(dlg->m_pDeviceListDlg->geometry(), QRect(10, 108, 219, 860));
  // QRect takes a width and a height, so the subtractions turn the right edge 1272 and the bottom
  // edge 1014 into 1037 by 906.
  EXPECT_EQ(dlg->m_pVideoManagerDlg->geometry(), QRect(235, 108, 1272 - 235, 1014 - 108));
  EXPECT_EQ(dlg->m_btnClose->geometry(), QRect(1248, 2, 26, 17));
  EXPECT_EQ(dlg->m_pPageDlg->ChosenTab(), 1) << "the preview tab is pressed";

  // Pairs of timer id and period in milliseconds. Timers 201, 900 and 400 are not among them
  // because later start steps set them.
  const std::pair<UINT_PTR, UINT> expected[] = {{200, 500},   {1002, 3000}, {1003, 5000}, {1005, 5000},
                                                {1006, 1500}, {1010, 1000}, {1100, 60000}};
  for (auto [id, period] : expected) EXPECT_EQ(dlg->TimerPeriod(id), period) << "timer " << id;
  EXPECT_FALSE(dlg->IsTimerActive(600)) << "no marquee text";
  EXPECT_FALSE(dlg->IsTimerActive(1004)) << "local login";
}

TEST_F(MainWindowTest, DeferredStartRunsInItsRhythm) {
  dlg->FireTimer(200);
  EXPECT_FALSE(dlg->IsTimerActive(200));
  EXPECT_NE(g_pMirtelCtrl, nullptr) << "the device connections made the device control";
  // The tree comes in the next turn, then the deferred start.
  EXPECT_EQ(dlg->TimerPeriod(201), 0u);
  // A period of 0 means the next turn of the event loop, so this check is what shows that the
  // timer is really set.
  EXPECT_TRUE(dlg->IsTimerActive(201));
  EXPECT_FALSE(dlg->IsTimerActive(900));
  dlg->FireTimer(201);
  EXPECT_FALSE(dlg->IsTimerActive(201));
  EXPECT_EQ(dlg->TimerPeriod(900), 2000u);
  // A saved 16-window layout: the grid takes it when the open windows come back.
  AddDevice("Cam1", "dev-1", 7);
  // Zeroed first, so only the device and the layout are given. The DevId matches the device added
  // above.
  RecoverInfo saved{};
  std::strcpy(saved.DevId, "dev-1");
  std::strcpy(saved.DevName, "Cam1");
  saved.DispMode = 16;
  g_lstRecoverInfo.push_back(saved);
  dlg->FireTimer(900);
  g_lstRecoverInfo.clear();
  EXPECT_EQ(dlg->m_pVideoManagerDlg->m_nDispMode, 16);
  ASSERT_NE(dlg->m_pRecSchemeManager, nullptr);
  ASSERT_NE(dlg->m_pRecFileManager, nullptr);
  EXPECT_TRUE(dlg->m_pRecSchemeManager->IsRunning()) << "the record scheduler runs";
  EXPECT_TRUE(dlg->m_pRecFileManager->IsRunning()) << "the storage cleaner runs";
  // Timer 400 drives the alarm blinking that the next test steps by hand.
  EXPECT_EQ(dlg->TimerPeriod(400), 1000u);
}

TEST_F(MainWindowTest, AnAlarmBlinksTenTicksAndEndsInPhaseZero) {
  AddDevice("Cam1", "10.0.0.5", 7);
  g_lstDevInfo.front().AlarmFlag = 1;
  // Calling the handler directly gives ten ticks at once, where the timer's 1000 ms period would
  // take ten seconds.
  for (int tick = 0; tick < 10; ++tick) dlg->OnTimer(400);
  DevInfo& dev = g_lstDevInfo.front();
  EXPECT_EQ(dev.AlarmBlinkCount, 10);
  EXPECT_EQ(dev.AlarmFlag, 1);
  // The tenth tick leaves the count at 10 and the flag still set; it is the eleventh that finds
  // the limit reached and resets flag, phase and count together.
  dlg->OnTimer(400);
  EXPECT_EQ(dev.AlarmFlag, 0);
  EXPECT_EQ(dev.AlarmBlinkState, 0);
  EXPECT_EQ(dev.AlarmBlinkCount, 0);
}

TEST_F(MainWindowTest, AlarmsPostedFromThreadsAreDispatchedAndFreed) {
  AddDevice("Cam1", "dev-1", 7);
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t)
    posters.emplace_back([this, t] {
      for (int i = 0; i < 50; ++i) {
        auto alarm = std::make_unique<DevAlarmMessage>();
        std::memset(alarm.get(), 0, sizeof *alarm);
        // Threads 1 and 3 name the device by MirtelId 7, threads 0 and 2 by DevId. Only thread 2
        // therefore depends on the text "unknown" and finds no device: 4 x 50 alarms are posted
        // and 3 x 50 = 150 are logged.
        alarm->src.nKind = t % 2 ? _DEV_ALARM_SRC::byMirtelId : _DEV_ALARM_SRC::byDevId;
        alarm->src.nMirtelId = 7;
        std::strcpy(alarm->src.szDevId, t == 2 ? "unknown" : "dev-1");
        alarm->info.nAlarmType = 14;
        alarm->info.nYear = 2024, alarm->info.nMonth = 5, alarm->info.nDay = 7;
        // Ownership travels with the message, so the poster must not touch the alarm after this
        // call.
        PostOwnedMessage(dlg.get(), WM_DEV_ALARM, 0, std::move(alarm));
      }
    });
  // Joining first puts all 200 messages in the queue before this thread dispatches them, which
  // makes the counts below exact.
  for (auto& p : posters) p.join();
  PumpMessages();
  EXPECT_EQ(dlg->m_pAlarmListDlg->m_pSaver->QueuedCount(), 150u) << "every alarm of a known device is logged";
  // The visible list holds 16 rows although 150 alarms were accepted, so the saver's queue is the
  // measure of what was handled.
  EXPECT_EQ(dlg->m_pAlarmListDlg->m_lstAlarm->GetItemCount(), 16);
  EXPECT_EQ(dlg->TimerPeriod(500), 1000u) << "the alarm button blinks for every alarm";
}

TEST_F(MainWindowTest, KeysThatWouldCloseOrTriggerAreSwallowed) {
  QKeyEvent altF4(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  // A true result means the key was consumed and would not reach the button. The events are handed
  // over directly and not posted, so they can live on the stack.
  EXPECT_TRUE(kavo::RunPreTranslate(dlg->m_btnClose, &altF4));
  EXPECT_TRUE(kavo::RunPreTranslate(dlg->m_btnClose, &enter));
  EXPECT_FALSE(kavo::RunPreTranslate(dlg->m_btnClose, &letter));
  QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  EXPECT_TRUE(kavo::RunPreTranslate(dlg->m_btnClose, &f1)) << "F1 asks for help";
  dlg->show();
  EXPECT_FALSE(dlg->close()) << "a close before the exit step is ignored";
  EXPECT_TRUE(dlg->isVisible());
}

// Space and Enter are the main window's only on its own buttons: text
// fields and every dialog above the window get them.
TEST_F(MainWindowTest, TextFieldsAndDialogsGetTheirKeys) {
  dlg->show();
  QLineEdit* search = dlg->m_pDeviceListDlg->SearchEdit();
  search->setFocus();
  QTest::keyClicks(search, "a b");
  EXPECT_EQ(search->text(), "a b");
  QKeyEvent enterOnButton(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QKeyEvent spaceOnButton(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
  // The same two keys that the search field may receive are consumed when a main window button is
  // the target.
  EXPECT_TRUE(kavo::RunPreTranslate(dlg->m_btnAlarm, &enterOnButton));
  EXPECT_TRUE(kavo::RunPreTranslate(dlg->m_btnAlarm, &spaceOnButton));

  char name[64] = "Cam";
  CDlgModifyName rename(name, sizeof name, dlg->m_pDeviceListDlg);
  // open() returns at once, unlike exec(), so the test can go on typing into the dialog.
  rename.open();
  // Selecting the old name lets the typed text replace "Cam" instead of being added to it.
  rename.Edit()->selectAll();
  QTest::keyClicks(rename.Edit(), "a b");
  QTest::keyClick(rename.Edit(), Qt::Key_Return);
  EXPECT_EQ(rename.result(), QDialog::Accepted);
  EXPECT_STREQ(name, "a b");

  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    CResMsgDlg box(dlg.get());
    box.ShowMessage("two words");  // the key comes before any unattended answer
    ASSERT_TRUE(box.isVisible());
    QTest::keyClick(&box, key);
    EXPECT_FALSE(box.isVisible()) << "key " << key;
  }
}

// A locked screen takes nothing but Esc: clicks, keys and the frame
// buttons are dead until the unlock box accepts the password.
TEST_F(MainWindowTest, ALockedScreenTakesOnlyEscape) {
  std::strcpy(g_szCurUserName, "admin");
  // The current user's password is held as its MD5 text, and the "secret" typed below has to match
  // it.
  std::strcpy(g_szCurUserPwd, GetMd5String("secret").c_str());
  dlg->show();
  dlg->m_pVideoManagerDlg->LockScreen();
  for (CGdipButton* b : {dlg->m_btnClose, dlg->m_btnMax, dlg->m_btnMin, dlg->m_btnSetting})
    EXPECT_FALSE(b->isEnabled());
  QLineEdit* search = dlg->m_pDeviceListDlg->SearchEdit();
  search->setFocus();
  QTest::keyClicks(search, "x");
  EXPECT_EQ(search->text(), "");
  const int alarmListShown = dlg->m_bAlarmListShown;
  QTest::mouseClick(dlg->m_btnAlarm, Qt::LeftButton);
  EXPECT_EQ(dlg->m_bAlarmListShown, alarmListShown) << "a click on a panel button does nothing";
  const int page = dlg->m_pPageDlg->ChosenTab();
  // The page bar is 34 high, so y = 17 hits it at half height.
  QTest::mouseClick(dlg->m_pPageDlg, Qt::LeftButton, {}, QPoint(300, 17));
  EXPECT_EQ(dlg->m_pPageDlg->ChosenTab(), page) << "the tabs do not switch";

  // Esc: a wrong password keeps the lock, the right one lifts it.
  for (const char* typed : {"wrong", "secret"}) {
    // Queued before Esc is sent, because that key click returns only when the unlock box has
    // closed; the zero timer runs inside the box's own event loop.
    QTimer::singleShot(0, [typed] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = dynamic_cast<CLoginDlg*>(w); box && box->isVisible()) {
          box->m_edtPassword->setText(typed);
          QTest::keyClick(box->m_edtPassword, Qt::Key_Return);
          // A wrong password leaves the box open. It has to be cancelled here, or the Esc key
          // click would not return; after "secret" it is already gone.
          if (box->isVisible()) box->OnBnClickedBtnCancel();
        }
    });
    QTest::keyClick(search, Qt::Key_Escape);
  }
  EXPECT_EQ(dlg->m_pVideoManagerDlg->m_bLocked, 0);
  for (CGdipButton* b : {dlg->m_btnClose, dlg->m_btnMax, dlg->m_btnMin, dlg->m_btnSetting}) EXPECT_TRUE(b->isEnabled());
  QTest::keyClicks(search, "x");
  EXPECT_EQ(search->text(), "x");
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR")) {
    dlg->m_pVideoManagerDlg->LockScreen();
    dlg->grab().save(QString(dir) + "/main-window-locked.png");
  }
}

// What the data start had to tell the operator is shown once the window opens.
TEST_F(MainWindowTest, NoticesOfTheDataStartAreShownWhenTheWindowOpens) {
  // SetUp has already opened a window, and notices are taken during OnInitDialog, so they must be
  // posted before a second window is initialised.
  app_test::CloseMainWindow(dlg);
  app_test::PrepareMainWindow();
  // Drops anything an earlier start posted, which would otherwise appear in the compared text.
  kavo::ResetOperatorNotices();
  kavo::PostOperatorNotice("a", [] { return QString("first"); });
  // The key "a" is already waiting, so this notice is dropped and the first text stays.
  kavo::PostOperatorNotice("a", [] { return QString("again"); });
  kavo::PostOperatorNotice("b", [] { return QString("second"); });
  dlg = std::make_unique<CLumoraDlg>();
  dlg->OnInitDialog();
  EXPECT_EQ(dlg->m_pResMsgDlg->Text(), "first\nsecond");
  EXPECT_TRUE(kavo::TakeOperatorNotices().empty());
}

// The PTZ button on a platform video asks the platform for its presets with
// the relay server's login, the item's key and its channel.
TEST_F(MainWindowTest, ThePtzButtonAsksThePlatformForThePresetsOfItsVideo) {
  // Nothing hands this object to the window; it receives the SDK calls simply by existing, so it
  // must live until the checks are done.
  kavo::relk::FakeRelk relk;
  std::list<_VSS_DEV_INFO> items(1);
  std::strcpy(items.front().item.szMac, "AA-BB-CC");
  _VSS_NODE_INFO node{};
  node.lLoginHandle = 77;
  // The node points at a local list, which is why g_lstVssNode is cleared before the test returns.
  node.pDevList = &items;
  g_lstVssNode.push_back(node);
  CVideoWnd* wnd = dlg->m_pVideoManagerDlg->Wnd(dlg->m_pVideoManagerDlg->m_nSelWnd);
  ASSERT_NE(wnd, nullptr);
  wnd->m_bVssOpen = 1;
  // The same szMac as in the node's item ties the window's video to that node and its login
  // handle.
  std::strcpy(wnd->m_VssDevInfo.item.szMac, "AA-BB-CC");
  std::strcpy(wnd->m_VssDevInfo.item.szIP, "127.0.0.9");
  std::strcpy(wnd->m_VssDevInfo.item.szName, "stream3");
  wnd->m_VssDevInfo.item.nType = 0;
  dlg->OnBnClickedBtnPtz();
  g_lstVssNode.clear();
  wnd->m_bVssOpen = 0;
  // 77 is the node's login handle, the key joins szMac and szIP with a colon, and the final 3 is
  // the channel taken from the name "stream3".
  EXPECT_TRUE(relk.Called("InvitePreset(77,AA-BB-CC:127.0.0.9,0,3)")) << [&] {
    std::string all;
    for (const std::string& c : relk.Calls()) all += c + "\n";
    return all;
  }();
}

TEST_F(MainWindowTest, AlarmButtonTogglesTheLeftColumn) {
  dlg->OnBnClickedBtnAlarm();
  // The list shrinks to 1024 - 69 - 395 = 560, so it ends at 108 + 560 = 668, exactly where the
  // PTZ button now starts (1024 - 356).
  EXPECT_EQ(dlg->m_pDeviceListDlg->geometry(), QRect(10, 108, 219, 1024 - 69 - 395));
  EXPECT_EQ(dlg->m_btnPtz->geometry(), QRect(10, 1024 - 356, 219, 23));
  EXPECT_FALSE(dlg->m_pAlarmListDlg->isHidden());
  dlg->OnBnClickedBtnAlarm();
  EXPECT_EQ(dlg->m_pDeviceListDlg->geometry(), QRect(10, 108, 219, 860));
  EXPECT_EQ(dlg->m_btnAlarm->geometry(), QRect(10, 991, 219, 23));
}

TEST_F(MainWindowTest, CloseRunsItsStagesInOrder) {
  // The relay SDK's stop is recorded in the call log, so its place shows.
  struct RecordingRelk : kavo::relk::FakeRelk {
    void StopRelk() override { placeholder::Record("Relk_StopRelk"); }
  } relk;
  // The record page's playback windows note their stop the same way.
  struct RecordingWindows : kavo::test::PlaybackWindowsBase {
    void StopAll() override { placeholder::Record("CSearchRecDlg::StopAllReplay"); }
  } windows;
  dlg->m_pSearchRecDlg->SetPlaybackWindows(&windows);
  dlg->FireTimer(200);  // the device controls exist
  dlg->OnTimer(900);    // recording threads exist
  bool closed = false;
  dlg->m_fnOnClosed = [&] { closed = true; };
  // A switched-on strategy: the exit step stops what it records. Each
  // strategy has a member that records under it (the threads run: the
  // lists change under their lock).
  RecSchemeInfo on{}, off{};
  std::strcpy(on.SchemeName, "night");
  on.OnOff = 1;
  std::strcpy(off.SchemeName, "day");
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (const char* name : {"night", "day"}) {
      DevInfo d = MakeZeroDevInfo();
      std::snprintf(d.DevName, sizeof d.DevName, "cam-%s", name);
      std::strcpy(d.RecSchemeName, name);
      d.IsRecording = 1;
      (name[0] == 'n' ? on : off).lstDevInfo.push_back(d);
      // The strategy and the device list each get the record. The checks below read g_lstDevInfo,
      // where "night" is at the front and "day" at the back.
      g_lstDevInfo.push_back(d);
    }
    g_lstRecSchemeInfo.push_back(&on);
  }
  // First stage: ends the scheduler's thread, removes the cleaner and sets timer 800 for the next
  // stage.
  dlg->OnBnClickedBtnClose();
  EXPECT_EQ(dlg->m_bClosing, 1);
  ASSERT_NE(dlg->m_pRecSchemeManager, nullptr);
  EXPECT_FALSE(dlg->m_pRecSchemeManager->IsRunning()) << "the scheduler's thread has ended";
  EXPECT_EQ(dlg->m_pRecFileManager, nullptr) << "the cleaner is gone";
  // Added without the lock, since the scheduler's thread has ended by now.
  g_lstRecSchemeInfo.push_back(&off);  // switched off: the exit step leaves it alone
  EXPECT_EQ(dlg->TimerPeriod(800), 500u);
  dlg->FireTimer(800);
  // The list holds pointers to the local strategies, so it is emptied before they go out of scope.
  g_lstRecSchemeInfo.clear();
  EXPECT_EQ(dlg->m_pRecSchemeManager, nullptr);
  EXPECT_EQ(g_lstDevInfo.front().IsRecording, 0) << "the switched-on strategy's recording is stopped";
  EXPECT_EQ(g_lstDevInfo.back().IsRecording, 1) << "the switched-off strategy's is not";
  g_lstDevInfo.clear();
  EXPECT_EQ(dlg->m_bExit, 1);
  EXPECT_FALSE(dlg->m_bSingleInstanceMarker);
  PumpMessages();  // the posted WM_CLOSE
  EXPECT_TRUE(closed);
  EXPECT_EQ(dlg->m_pPageDlg, nullptr);
  // Read only after the last stage, so the log covers the whole close.
  auto calls = placeholder::Calls();
  const char* order[] = {"CSearchRecDlg::StopAllReplay", "Relk_StopRelk"};
  for (size_t i = 1; i < std::size(order); ++i)
    EXPECT_LT(IndexOf(calls, order[i - 1]), IndexOf(calls, order[i])) << order[i - 1] << " before " << order[i];
  EXPECT_FALSE(placeholder::WasCalled("CUdpLogin::Logout")) << "local login";
  EXPECT_EQ(g_pMirtelCtrl, nullptr) << "the device control is released";
  EXPECT_EQ(g_pPulvexCtrl, nullptr) << "the pull client is deleted with the sessions";
}

TEST_F(MainWindowTest, CancelAtTheExitPasswordKeepsTheProgramRunning) {
  dlg->OnTimer(900);
  g_nExitConfirm = 1;
  // The password box blocks OnBnClickedBtnClose, so its Cancel is queued beforehand and runs in
  // the box's event loop.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = dynamic_cast<CLoginDlg*>(w)) box->OnBnClickedBtnCancel();
  });
  dlg->OnBnClickedBtnClose();
  EXPECT_EQ(dlg->m_bClosing, 0);
  EXPECT_NE(dlg->m_pRecSchemeManager, nullptr) << "recording goes on";
  EXPECT_FALSE(dlg->IsTimerActive(800));
  // Cancelling does not undo everything: the close had already switched the linkage off and shut
  // its window before it asked for the password.
  EXPECT_EQ(dlg->m_pAlarmListDlg->m_bAlarmLinkage, 0) << "linkage stays off";
  EXPECT_EQ(dlg->m_pAlarmListDlg->m_nSoundTicks[0], 1000) << "the linkage window was closed";
  // The setting is global, and left at 1 it would make a later close ask for the password too.
  g_nExitConfirm = 0;
}

TEST_F(MainWindowTest, ScreenshotOfTheMainWindow) {
  dlg->show();
  PumpMessages(50);
  QImage shot = dlg->grab().toImage();
  // A grab is measured in device pixels, so this size holds at a device pixel ratio of 1.
  EXPECT_EQ(shot.size(), QSize(1280, 1024));
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR")) shot.save(QString(dir) + "/main-window.png");
}

}  // namespace
