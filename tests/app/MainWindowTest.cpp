#include "sdk/relk/FakeRelk.h"
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/CLoginDlg.h"
#include "app/CLumoraDlg.h"
#include "app/placeholders/PlaceholderLog.h"
#include "ui/CGdipButton.h"
#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "core/WindowMessages.h"
#include "devices/DeviceGlobals.h"
#include "sys/PreTranslate.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/support/TestSupport.h"

namespace {

size_t IndexOf(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) - calls.begin();
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_test::PrepareMainWindow();
    g_strDispInfo.clear();
    g_nRightSurPTZ = 1;
    g_nRightPTZ = 1;
    dlg = std::make_unique<CLumoraDlg>();
    dlg->OnInitDialog();
    kavo::InstallPreTranslate(dlg.get());
  }
  void TearDown() override {
    kavo::InstallPreTranslate(nullptr);
    app_test::CloseMainWindow(dlg);
  }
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
  EXPECT_EQ(dlg->m_pVideoManagerDlg->geometry(), QRect(235, 108, 1272 - 235, 1014 - 108));
  EXPECT_EQ(dlg->m_btnClose->geometry(), QRect(1248, 2, 26, 17));
  EXPECT_EQ(dlg->m_pPageDlg->ChosenTab(), 1) << "the preview tab is pressed";

  const std::pair<UINT_PTR, UINT> expected[] = {{200, 500}, {1002, 3000}, {1003, 5000}, {1005, 5000},
                                                 {1006, 1500}, {1010, 1000}, {1100, 60000}};
  for (auto [id, period] : expected) EXPECT_EQ(dlg->TimerPeriod(id), period) << "timer " << id;
  EXPECT_FALSE(dlg->IsTimerActive(600)) << "no marquee text";
  EXPECT_FALSE(dlg->IsTimerActive(1004)) << "local login";
}

TEST_F(MainWindowTest, DeferredStartRunsInItsRhythm) {
  dlg->FireTimer(200);
  EXPECT_FALSE(dlg->IsTimerActive(200));
  EXPECT_NE(g_pMirtelCtrl, nullptr) << "the device connections made the device control";
  EXPECT_EQ(dlg->TimerPeriod(900), 2000u);
  // A saved 16-window layout: the grid takes it when the open windows come back.
  AddDevice("Cam1", "dev-1", 7);
  RecoverInfo saved{};
  std::strcpy(saved.DevId, "dev-1");
  std::strcpy(saved.DevName, "Cam1");
  saved.DispMode = 16;
  g_lstRecoverInfo.push_back(saved);
  dlg->FireTimer(900);
  g_lstRecoverInfo.clear();
  EXPECT_EQ(dlg->m_pVideoManagerDlg->m_nDispMode, 16);
  auto calls = placeholder::Calls();
  EXPECT_LT(IndexOf(calls, "CRecSchemeManager::StartThread"), IndexOf(calls, "CRecFileManager::StartThread"));
  EXPECT_EQ(dlg->TimerPeriod(400), 1000u);
}

TEST_F(MainWindowTest, AnAlarmBlinksTenTicksAndEndsInPhaseZero) {
  AddDevice("Cam1", "10.0.0.5", 7);
  g_lstDevInfo.front().AlarmFlag = 1;
  for (int tick = 0; tick < 10; ++tick) dlg->OnTimer(400);
  DevInfo& dev = g_lstDevInfo.front();
  EXPECT_EQ(dev.AlarmBlinkCount, 10);
  EXPECT_EQ(dev.AlarmFlag, 1);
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
        alarm->src.nKind = t % 2 ? _DEV_ALARM_SRC::byMirtelId : _DEV_ALARM_SRC::byDevId;
        alarm->src.nMirtelId = 7;
        std::strcpy(alarm->src.szDevId, t == 2 ? "unknown" : "dev-1");
        alarm->info.nAlarmType = 14;
        PostOwnedMessage(dlg.get(), WM_DEV_ALARM, 0, std::move(alarm));
      }
    });
  for (auto& p : posters) p.join();
  PumpMessages();
  auto calls = placeholder::Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "CAlarmListDlg::OnDisplayAlarmInfo"), 150);
  EXPECT_EQ(dlg->TimerPeriod(500), 1000u) << "the alarm button blinks for every alarm";
}

TEST_F(MainWindowTest, KeysThatWouldCloseOrTriggerAreSwallowed) {
  QKeyEvent altF4(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  EXPECT_TRUE(kavo::RunPreTranslate(dlg->m_btnClose, &altF4));
  EXPECT_TRUE(kavo::RunPreTranslate(dlg->m_btnClose, &enter));
  EXPECT_FALSE(kavo::RunPreTranslate(dlg->m_btnClose, &letter));
  QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  EXPECT_TRUE(kavo::RunPreTranslate(dlg->m_btnClose, &f1)) << "F1 asks for help";
  dlg->show();
  EXPECT_FALSE(dlg->close()) << "a close before the exit step is ignored";
  EXPECT_TRUE(dlg->isVisible());
}

TEST_F(MainWindowTest, AlarmButtonTogglesTheLeftColumn) {
  dlg->OnBnClickedBtnAlarm();
  EXPECT_EQ(dlg->m_pDeviceListDlg->geometry(), QRect(10, 108, 219, 1024 - 69 - 395));
  EXPECT_EQ(dlg->m_btnPtz->geometry(), QRect(10, 1024 - 356, 219, 23));
  EXPECT_FALSE(dlg->m_pAlarmListDlg->isHidden());
  dlg->OnBnClickedBtnAlarm();
  EXPECT_EQ(dlg->m_pDeviceListDlg->geometry(), QRect(10, 108, 219, 860));
  EXPECT_EQ(dlg->m_btnAlarm->geometry(), QRect(10, 991, 219, 23));
}

TEST_F(MainWindowTest, CloseRunsItsStagesInOrder) {
  // The relay SDK's stop is recorded with the stand-ins' calls, so its place shows.
  struct RecordingRelk : kavo::relk::FakeRelk {
    void StopRelk() override { placeholder::Record("Relk_StopRelk"); }
  } relk;
  dlg->FireTimer(200);  // the device controls exist
  dlg->OnTimer(900);  // recording threads exist
  bool closed = false;
  dlg->m_fnOnClosed = [&] { closed = true; };
  dlg->OnBnClickedBtnClose();
  EXPECT_EQ(dlg->m_bClosing, 1);
  EXPECT_EQ(dlg->m_pRecSchemeManager, nullptr);
  EXPECT_EQ(dlg->TimerPeriod(800), 500u);
  dlg->FireTimer(800);
  EXPECT_EQ(dlg->m_bExit, 1);
  EXPECT_FALSE(dlg->m_bSingleInstanceMarker);
  PumpMessages();  // the posted WM_CLOSE
  EXPECT_TRUE(closed);
  EXPECT_EQ(dlg->m_pPageDlg, nullptr);
  auto calls = placeholder::Calls();
  const char* order[] = {"CRecSchemeManager::StopThread", "CRecFileManager::StopThread",
                         "CSearchRecDlg::StopAllReplay",
                         "CRemoteReplayMgr::StopAll", "Relk_StopRelk"};
  for (size_t i = 1; i < std::size(order); ++i)
    EXPECT_LT(IndexOf(calls, order[i - 1]), IndexOf(calls, order[i])) << order[i - 1] << " before " << order[i];
  EXPECT_FALSE(placeholder::WasCalled("CUdpLogin::Logout")) << "local login";
  EXPECT_EQ(g_pMirtelCtrl, nullptr) << "the device control is released";
  EXPECT_EQ(g_pPulvexCtrl, nullptr) << "the pull client is deleted with the sessions";
}

TEST_F(MainWindowTest, CancelAtTheExitPasswordKeepsTheProgramRunning) {
  dlg->OnTimer(900);
  g_nExitConfirm = 1;
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = dynamic_cast<CLoginDlg*>(w)) box->OnBnClickedBtnCancel();
  });
  dlg->OnBnClickedBtnClose();
  EXPECT_EQ(dlg->m_bClosing, 0);
  EXPECT_NE(dlg->m_pRecSchemeManager, nullptr) << "recording goes on";
  EXPECT_FALSE(dlg->IsTimerActive(800));
  EXPECT_TRUE(placeholder::WasCalled("CAlmActDlg::OnClose")) << "linkage stays off";
  g_nExitConfirm = 0;
}

TEST_F(MainWindowTest, ScreenshotOfTheMainWindow) {
  // The data folder of a test is empty: give it the skin the program ships.
  const std::string shipped = GetModuleFilePath().substr(0, GetModuleFilePath().rfind('/') + 1) + "Images";
  std::filesystem::copy(shipped, GetAppPath() + "Images", std::filesystem::copy_options::recursive);
  dlg->show();
  PumpMessages(50);
  QImage shot = dlg->grab().toImage();
  EXPECT_EQ(shot.size(), QSize(1280, 1024));
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR")) shot.save(QString(dir) + "/main-window.png");
}

}  // namespace
