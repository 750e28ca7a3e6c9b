// Alarms through the whole program: a simulated camera raises motion and
// input alarms over the device-control protocol, the real main window lists
// them, pops the linkage window with the camera's live video from the test
// RTSP server, sounds them, writes the day's log file within ten seconds,
// and after a restart the search page finds them again.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QThread>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "alarms/AlarmLogFiles.h"
#include "alarms/IAlarmSound.h"
#include "app/CLumoraDlg.h"
#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "live/CRtspEvents.h"
#include "live/CVideoWnd.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/devsim/DevSim.h"
#include "ui/CReportCtrl.h"
#include "ui/CTransparentStatic.h"

namespace {

// Plays nothing: it notes the file name of each loop started and "stop" for each StopAll, in call
// order, so that a test can compare the whole sequence.
class RecordingSound : public IAlarmSound {
 public:
  void PlayLoop(const std::string& path) override { calls.push_back(std::filesystem::path(path).filename().string()); }
  void StopAll() override { calls.push_back("stop"); }
  std::vector<std::string> calls;
};

// Handles Qt events about every 10 ms until the condition holds or the time is up. What is queued
// for this thread is delivered by processEvents, so a plain sleep would hold up the very thing
// waited for. The condition is tried once more after the deadline.
bool WaitFor(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents();
    if (done()) return true;
    QThread::msleep(10);
  }
  return done();
}

// Joins the base class's RTSP server with a simulated camera and a recording sound. The window is
// started by the test and not by SetUp, because the test starts it twice. The window is declared
// last and so destroyed first, before the sound and the simulator.
class AlarmEndToEnd : public kavo::test::RtspServerTest {
 protected:
  void SetUp() override {
    RtspServerTest::SetUp();
    // A failed assertion or a skip in the base SetUp only leaves that function, so its outcome is
    // checked before building on it.
    if (IsSkipped() || HasFatalFailure()) return;
    std::string error;
    // The ports are configured as 0; StartMainWindow asks ControlPort for the number to connect
    // to.
    ASSERT_TRUE(
        ParseDevSimConfig("[search]\nport = 0\n"
                          "[device cam]\nkind = ipc\naddress = 127.0.0.1\nport = 0\nuser = admin\npassword = pw\n",
                          config, &error))
        << error;
    sim = std::make_unique<CDevSim>(config);
    ASSERT_TRUE(sim->Start(&error)) << error;
    SetAlarmSound(&sound);
  }
  void TearDown() override {
    // The window closes while the simulator and the sound still exist. There is none when SetUp
    // stopped early or the test has closed it.
    if (dlg) app_test::CloseMainWindow(dlg);
    // The sound is a member of this fixture, so the pointer to it must not outlive the test.
    SetAlarmSound(nullptr);
    if (sim) sim->Stop();
  }
  void StartMainWindow() {
    app_test::PrepareMainWindow();
    g_nCurPage = 0;
    DevInfo cam = MakeZeroDevInfo();
    kavo::CopyField(cam.DevName, "Gate");
    kavo::CopyField(cam.DevId, "127.0.0.1");
    kavo::CopyField(cam.IPAddr, "127.0.0.1");
    kavo::CopyField(cam.GroupName, "Default");
    kavo::CopyField(cam.LoginName, "admin");
    kavo::CopyField(cam.LoginPsw, "pw");
    cam.DevType = DEV_TYPE_IPC;
    // Control goes to the simulator and video to the RTSP server, two separate ports on the same
    // address. The login above has to match the simulator's configuration.
    cam.PtzPort = sim->ControlPort("cam");
    cam.VideoPort = server.Port();
    g_lstDevInfo.push_back(cam);
    dlg = std::make_unique<CLumoraDlg>();
    dlg->OnInitDialog();
    // Fired by hand, so that the test need not wait for the timer to run out.
    dlg->FireTimer(200);  // the device connections
  }
  CReportCtrl* Pane() { return dlg->m_pAlarmListDlg->m_lstAlarm; }
  // The pane shows a row of that type (the camera also reports its own
  // connection when it logs in).
  bool PaneShows(int stringId) {
    // Compares the text in column 1 with the string table, so the check holds in whichever
    // language is selected and at whichever row the alarm stands.
    for (int row = 0; row < Pane()->GetItemCount(); ++row)
      if (Pane()->GetItemText(row, 1) == LoadString(stringId)) return true;
    return false;
  }
  int LinkedRows() { return dlg->m_pAlmActDlg->m_lstAlarm->GetItemCount(); }

  DevSimConfig config;
  std::unique_ptr<CDevSim> sim;
  RecordingSound sound;
  std::unique_ptr<CLumoraDlg> dlg;
};

TEST_F(AlarmEndToEnd, SimulatedAlarmsAreListedLinkedLoggedAndFoundAfterARestart) {
  StartMainWindow();
  // The alarms below come from a camera that is logged in, so none is raised before it has both an
  // id and the online state.
  ASSERT_TRUE(WaitFor([] { return g_lstDevInfo.front().MirtelId > 0 && g_lstDevInfo.front().Online == 1; }, 10000))
      << "the camera logs in";
  // The checks of the linkage window below need the state that this call reports as 1.
  EXPECT_EQ(dlg->m_pAlarmListDlg->SwitchAlarmLinkage(), 1);

  ASSERT_TRUE(sim->RaiseAlarm("cam", 14, 0, "motion"));
  // The string id is the alarm type plus 402: type 14 shows as 416, 16 as 418 and 12 as 414.
  ASSERT_TRUE(WaitFor([&] { return PaneShows(416); }, 10000)) << "the motion alarm reaches the pane";
  EXPECT_EQ(Pane()->GetItemText(0, 0), "127.0.0.1");
  // Counted only after the motion alarm is in the pane, so that the difference checked below is
  // due to the input alarm.
  const int linkedBefore = LinkedRows();
  ASSERT_TRUE(sim->RaiseAlarm("cam", 16, 0, "input"));
  ASSERT_TRUE(WaitFor([&] { return PaneShows(418); }, 10000));

  CAlmActDlg* act = dlg->m_pAlmActDlg;
  ASSERT_TRUE(WaitFor([&] { return act->isVisible(); }, 5000)) << "linkage pops the window";
  EXPECT_EQ(LinkedRows(), linkedBefore + 1) << "every linked alarm is listed in it";
  EXPECT_STREQ(act->m_pVideoWnd->m_DevInfo.DevName, "Gate");
  // The session is tested for null first, as the window may be visible before its video has
  // started.
  ASSERT_TRUE(WaitFor(
      [&] { return act->m_pVideoWnd->RenderingSession() && act->m_pVideoWnd->RenderingSession()->m_bDataRecv != 0; },
      20000))
      << "the camera's live video plays in it";
  EXPECT_EQ(g_lstDevInfo.front().AlarmFlag, 1) << "and the device blinks";

  // The sound: motion (timer 100) and input (timer 200) share the one channel.
  EXPECT_TRUE(dlg->m_pAlarmListDlg->IsTimerActive(100));
  EXPECT_TRUE(dlg->m_pAlarmListDlg->IsTimerActive(200));
  dlg->m_pAlarmListDlg->FireTimer(100);
  dlg->m_pAlarmListDlg->FireTimer(200);
  // Comparing the whole list also shows that no "stop" was called up to here.
  EXPECT_EQ(sound.calls, (std::vector<std::string>{"Alarm1.wav", "Alarm2.wav"})) << "the latest sound wins";

  dlg->m_pAlarmListDlg->show();
  QImage shot = dlg->m_pAlarmListDlg->grab().toImage();
  // Pictures are saved only when the variable is set; no check depends on them.
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR")) {
    shot.save(QString(dir) + "/alarm-pane-devsim.png");
    act->grab().save(QString(dir) + "/alarm-linkage-devsim.png");
  }

  // The day's file, within the saver's ten seconds.
  const std::string day = GetAppPath() + "Alarm/" + AlarmDayFolderName(time(nullptr)) + "/Gate.xml";
  // Waits for the later of the two alarms, so the text read next should hold the motion alarm too.
  // The 15 seconds leave five beyond the saver's ten.
  ASSERT_TRUE(WaitFor([&] { return kavo::test::ReadFile(day).find("Type=\"16\"") != std::string::npos; }, 15000))
      << "the log file appears within ten seconds";
  const std::string text = kavo::test::ReadFile(day);
  // Searching backwards from position 0 can match only at the very start, so 0 means that the file
  // begins with this header. The text stops before the time, which differs from run to run.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"gb2312\" />\r\n<AlarmLog DevName=\"Gate\" DateTime=\"", 0), 0u)
      << text;
  // The file holds GBK bytes, so the expected text is converted before the search.
  EXPECT_NE(text.find("\" Type=\"14\" AlarmInfo=\"" + kavo::ToGbk(LoadString(416)) + "\" />\r\n"), std::string::npos);

  // An alarm just before the close is still written.
  ASSERT_TRUE(sim->RaiseAlarm("cam", 12, 0, "video lost"));
  ASSERT_TRUE(WaitFor([&] { return PaneShows(414); }, 10000));
  // The file is read straight after this without waiting, so an alarm still queued has to be
  // written before the close returns.
  app_test::CloseMainWindow(dlg);
  EXPECT_NE(kavo::test::ReadFile(day).find("Type=\"12\""), std::string::npos) << "queued at exit, written at exit";

  // After a restart the search page finds all three by span and type.
  StartMainWindow();
  // Fetched from the new window, since the dialogs of the first run went with it.
  CSearchAlarmDlg* page = dlg->m_pSearchAlarmDlg;
  page->SetSearchDevInfo(&g_lstDevInfo.front());
  // The span from an hour ago to a minute ahead takes in the alarms of the first run.
  page->m_dtFrom->setDateTime(QDateTime::currentDateTime().addSecs(-3600));
  page->m_dtTo->setDateTime(QDateTime::currentDateTime().addSecs(60));
  page->m_chkAll->setChecked(true);
  // setChecked() does not emit clicked(), so the handler is called directly.
  page->OnBnClickedCheckAll();
  page->OnBnClickedBtnQuery();
  EXPECT_GE(page->m_lstResultCtrl->GetItemCount(), 3) << "motion, input and video lost (and the connection notice)";
  // The types are cleared one by one as well, so that the motion box set below is the only filter
  // left.
  for (QCheckBox* box : page->m_chkType) box->setChecked(false);
  page->m_chkAll->setChecked(false);
  page->m_chkType[10]->setChecked(true);  // motion
  page->OnBnClickedBtnQuery();
  // Exactly one, because motion was raised once, before the restart; a second row would mean a
  // duplicate or a filter that lets other types through.
  EXPECT_EQ(page->m_lstResultCtrl->GetItemCount(), 1);
}

}  // namespace
