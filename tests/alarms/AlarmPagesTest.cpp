// The alarm pages on the offscreen platform: the pane's rows, linkage and
// sound ticks (manual timers, a recording sound channel), the linkage
// window's rows, switching and full screen, the search page's checks and
// layout, and the time/alarm settings page; with screenshots.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>

#include <cstring>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "alarms/AlarmLogFiles.h"
#include "alarms/CAlarmListDlg.h"
#include "alarms/CAlmActDlg.h"
#include "alarms/CSearchAlarmDlg.h"
#include "alarms/CSettingAlarmAudio.h"
#include "alarms/IAlarmHost.h"
#include "alarms/IAlarmSound.h"
#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "devices/CDeviceListDlg.h"
#include "live/CVideoWnd.h"
#include "sdk/mirtel/FakeMirtelCtrl.h"
#include "sdk/pulvex/FakePulvexCtrl.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "tests/live/LiveTestSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/CGdipButton.h"
#include "ui/CReportCtrl.h"
#include "ui/CResMsgDlg.h"
#include "ui/CTransparentStatic.h"

namespace {

// Keeps the calls in order, so a test can check both how often a sound was started and what came
// last. Paths are cut to the file name to keep the expectations free of the install folder.
class RecordingSound : public IAlarmSound {
 public:
  void PlayLoop(const std::string& path) override {
    calls.push_back("play " + std::filesystem::path(path).filename().string());
  }
  void StopAll() override { calls.push_back("stop"); }
  std::vector<std::string> calls;
};

// Plays the main window's part for the pane and the linkage window. The two window pointers are
// borrowed from the fixture, which owns them; the plain fields are set by a test to steer the
// answers.
class FakeAlarmHost : public IAlarmHost {
 public:
  CAlmActDlg* AlarmActionWindow() override { return act; }
  CAlarmListDlg* AlarmListPane() override { return pane; }
  bool MainWindowMinimized() override { return minimized; }
  std::string LocalMac() override { return "00-11-22-33-44-55"; }
  // Joins key and channel with a slash, so one string comparison covers both; the alarm record
  // itself is not kept.
  void ReportAlarmInfo(const char* key, int channel, const _DEV_ALARM_INFO*) override {
    reports.push_back(std::string(key) + "/" + std::to_string(channel));
  }
  int CheckTalkBusy() override { return talkBusy; }
  bool BroadcastRunning() override { return broadcast; }
  void FocusMainWindow() override {}
  int CloseAllSound() override { return -1; }
  void ShowMainMessage(const QString&) override {}
  void ResetToolbarTalkFace() override {}
  void ResetToolbarSoundFace() override {}
  CAlmActDlg* act = nullptr;
  CAlarmListDlg* pane = nullptr;
  bool minimized = false, broadcast = false;
  int talkBusy = 0;
  std::vector<std::string> reports;
};

// The time is fixed at 10:00 on 7 May 2024 and a caller varies the seconds, which lets a test tell
// rows apart by their time text.
_DEV_ALARM_INFO Alarm(int code, int second = 0) {
  _DEV_ALARM_INFO info{};
  info.nYear = 2024, info.nMonth = 5, info.nDay = 7, info.nHour = 10, info.nMinute = 0, info.nSecond = second;
  info.nAlarmType = code;
  return info;
}

void Shot(QWidget* w, const std::string& name) {
  w->show();  // a list lays out its rows once shown
  QCoreApplication::processEvents();
  QImage image = w->grab().toImage();
  EXPECT_FALSE(image.isNull());
  // Without the variable the picture is still rendered and checked, but nothing is written to
  // disk.
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR")) image.save(QString(dir) + "/" + name.c_str() + ".png");
}

// Builds the pane and the linkage window around a fake host and a recording sound channel. The
// settings and the device list are globals shared between tests, so they are reset for each one.
class AlarmPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Switched on before the windows exist, so that their timers run through FireTimer and no
    // sound tick depends on real time.
    CMsgTarget::SetManualTimers(true);
    g_lstDevInfo.clear();
    g_nAlarmAudio = 0;
    g_nFilterAlarm = 0;
    g_nLoginType = 0;
    // Sound and host are registered before the windows are built, so both are available while
    // these initialise.
    SetAlarmSound(&sound);
    SetAlarmHost(&host);
    pane = std::make_unique<CAlarmListDlg>(nullptr);
    pane->resize(219, 277);
    pane->OnInitDialog();
    act = std::make_unique<CAlmActDlg>(nullptr);
    // The host can name the windows only once both exist; until here it answers null for them.
    host.pane = pane.get();
    host.act = act.get();
  }
  void TearDown() override {
    // The windows go first, while host and sound are still registered, so whatever they call on
    // their way out finds a live object.
    act.reset();
    pane.reset();
    SetAlarmHost(nullptr);
    SetAlarmSound(nullptr);
    CMsgTarget::SetManualTimers(false);
    g_lstDevInfo.clear();
  }
  // The name also serves as the device id. The returned pointer refers to the device the rig
  // added, so a test can watch the flags that the windows set on it.
  DevInfo* Camera(const char* name, const char* ip) {
    DevInfo d = kavo::test::MakeDev(name, name);
    std::strcpy(d.IPAddr, ip);
    return rig.Add(d);
  }
  QString Cell(CReportCtrl* list, int row, int col) { return list->GetItemText(row, col); }

  kavo::test::TestHost liveHost;
  kavo::FakePulvexCtrl pulvex;
  // The rig holds the address of pulvex, which therefore has to be declared before it and so is
  // destroyed after it.
  kavo::test::DeviceRig rig{&pulvex};
  RecordingSound sound;
  FakeAlarmHost host;
  std::unique_ptr<CAlarmListDlg> pane;
  std::unique_ptr<CAlmActDlg> act;
};

TEST_F(AlarmPagesTest, PaneListsSixteenNewestFirstAndLogsEach) {
  DevInfo* cam = Camera("Cam1", "127.0.0.5");
  const std::string log = kavo::test::MakeTempDir("panelog") + "clientlog.txt";
  OpenLog(log.c_str());
  _DEV_ALARM_INFO old = Alarm(14);
  // One year below the lower limit of 1990, with the other fields valid, so the rejection can come
  // only from the year.
  old.nYear = 1989;
  pane->OnDisplayAlarmInfo(cam, &old);
  CloseLog();
  EXPECT_NE(kavo::test::ReadFile(log).find("OnDisplayAlarmInfo: recv error time alarm"), std::string::npos);
  EXPECT_EQ(pane->m_lstAlarm->GetItemCount(), 0);

  // Even values of i give code 12 and odd ones code 14, and i is also the second. The newest alarm
  // is thus a code 12 at 10:00:16, and the one pushed out is 10:00:00.
  for (int i = 0; i < 17; ++i) {
    _DEV_ALARM_INFO a = Alarm(i % 2 ? 14 : 12, i);
    pane->OnDisplayAlarmInfo(cam, &a);
  }
  ASSERT_EQ(pane->m_lstAlarm->GetItemCount(), 16) << "the 17th pushes the oldest out";
  EXPECT_EQ(Cell(pane->m_lstAlarm, 0, 2), "10:00:16");
  pane->show();
  // The three columns share the width equally: 300 / 3 gives 100 here, and 219 / 3 gives 73 after
  // the width is set back.
  pane->resize(300, 277);
  QCoreApplication::processEvents();
  ASSERT_EQ(pane->m_lstAlarm->GetItemCount(), 16) << "a new size keeps the rows";
  EXPECT_EQ(pane->m_lstAlarm->columnWidth(1), 100);
  EXPECT_EQ(Cell(pane->m_lstAlarm, 0, 1), LoadString(414));
  pane->resize(219, 277);
  // The bottom row is the second alarm sent, since the one at second 0 has dropped off.
  EXPECT_EQ(Cell(pane->m_lstAlarm, 15, 2), "10:00:01");
  EXPECT_EQ(Cell(pane->m_lstAlarm, 0, 0), "127.0.0.5");
  EXPECT_EQ(Cell(pane->m_lstAlarm, 0, 1), LoadString(414));
  EXPECT_EQ(pane->m_lstAlarm->columnWidth(0), 219 / 3);
  // The limit of 16 applies to the list alone; the alarm that left it is still queued for the log.
  EXPECT_EQ(pane->m_pSaver->QueuedCount(), 17u);
  ASSERT_EQ(host.reports.size(), 17u);
  // The key joins the host's MAC and the camera's address with a colon; the fake adds "/0" for the
  // channel.
  EXPECT_EQ(host.reports[0], "00-11-22-33-44-55:127.0.0.5/0");
  EXPECT_TRUE(sound.calls.empty()) << "no linkage and no alarm audio: silent";

  // 26 is not in the camera table, so the alarm is refused before it reaches the list, the queue
  // or the host.
  _DEV_ALARM_INFO ignored = Alarm(26);
  pane->OnDisplayAlarmInfo(cam, &ignored);
  EXPECT_EQ(pane->m_pSaver->QueuedCount(), 17u) << "an unknown code leaves no trace";
  for (int i = 0; i < 3; ++i) {
    _DEV_ALARM_INFO a = Alarm(14, 30 + i);
    pane->OnDisplayAlarmInfo(cam, &a);
  }
  Shot(pane.get(), "alarm-pane");
}

TEST_F(AlarmPagesTest, LinkageOpensTheWindowBlinksTheDeviceAndSoundsTenTicks) {
  DevInfo* cam = Camera("Cam1", "127.0.0.5");
  DevInfo* door = Camera("Door", "127.0.0.6");
  // The call returns the new state, so 1 means that linkage is now on.
  EXPECT_EQ(pane->SwitchAlarmLinkage(), 1);
  _DEV_ALARM_INFO motion = Alarm(14);
  pane->OnDisplayAlarmInfo(cam, &motion);
  EXPECT_EQ(cam->AlarmFlag, 1);
  // The count starts at 0 with each linked alarm and runs up while the device blinks; closing the
  // linkage window ends it by setting 1000.
  EXPECT_EQ(cam->AlarmBlinkCount, 0);
  ASSERT_EQ(act->m_lstAlarm->GetItemCount(), 1);
  EXPECT_TRUE(act->m_pVideoWnd->m_bWatching) << "the first linked device opens in the video window";
  // The text colour tells the device being shown, in black, from those still waiting, in red.
  EXPECT_EQ(act->m_lstAlarm->GetCellTextColor(0, 0), RGB(0, 0, 0));
  // Timers are numbered by sound class, and code 14 belongs to class 100.
  EXPECT_TRUE(pane->IsTimerActive(100));
  // The window is raised by a posted message, so nothing is visible until the event loop has run.
  QCoreApplication::processEvents();  // WM_ALARM_ACT_SHOW
  EXPECT_TRUE(act->isVisible());

  // Two seconds later a second motion alarm: the ten ticks count from the first.
  pane->FireTimer(100);
  // Two ticks before the second alarm and eight after it make ten. If the second alarm restarted
  // the count, the eleventh tick would still play instead of stopping.
  pane->FireTimer(100);
  _DEV_ALARM_INFO second = Alarm(14, 2);
  pane->OnDisplayAlarmInfo(door, &second);
  EXPECT_EQ(act->m_lstAlarm->GetCellTextColor(0, 0), RGB(255, 0, 0)) << "a second device waits, red";
  for (int i = 0; i < 8; ++i) pane->FireTimer(100);
  EXPECT_EQ(std::count(sound.calls.begin(), sound.calls.end(), "play Alarm1.wav"), 10);
  EXPECT_TRUE(sound.calls.back() == "play Alarm1.wav");
  pane->FireTimer(100);
  EXPECT_EQ(sound.calls.back(), "stop") << "the eleventh tick silences it";
  EXPECT_FALSE(pane->IsTimerActive(100));

  // Codes without a sound make rows but no timer.
  sound.calls.clear();
  // Code 24 is a known code whose sound timer is 0, so the row is added and no timer starts.
  _DEV_ALARM_INFO serial = Alarm(24);
  pane->OnDisplayAlarmInfo(cam, &serial);
  EXPECT_FALSE(pane->IsTimerActive(100) || pane->IsTimerActive(500));

  // Linkage off with alarm audio: every accepted alarm sounds its class.
  pane->SwitchAlarmLinkage();
  // Sound has two independent sources, linkage and this setting. Linkage is switched off first, so
  // the timer below can be due to the setting alone.
  g_nAlarmAudio = 1;
  // Code 10 belongs to class 200, which plays a different file from the motion alarm.
  _DEV_ALARM_INFO disk = Alarm(10);
  pane->OnDisplayAlarmInfo(cam, &disk);
  EXPECT_TRUE(pane->IsTimerActive(200));
  pane->FireTimer(200);
  EXPECT_EQ(sound.calls.back(), "play Alarm2.wav");
}

// Two cameras of one name: a double click on a row shows the camera whose
// alarm it is, not the first of that name.
TEST_F(AlarmPagesTest, LinkageWindowTellsCamerasOfOneNameApart) {
  // The name is the same in both records, while id and address differ, so a lookup by name would
  // always stop at the first one.
  DevInfo a = kavo::test::MakeDev("Door", "door-1");
  DevInfo b = kavo::test::MakeDev("Door", "door-2");
  std::strcpy(a.IPAddr, "127.0.0.5");
  std::strcpy(b.IPAddr, "127.0.0.6");
  DevInfo* first = rig.Add(a);
  DevInfo* second = rig.Add(b);
  // Even values of i add the second camera and odd ones the first. The video opens with the alarm
  // of i = 0, so it shows door-2; at the end row 0 is door-2 and row 1 is door-1.
  for (int i = 0; i < 21; ++i) act->AddAlarmInfo(i % 2 ? first : second, "Motion Detect", "10:00:00");
  EXPECT_STREQ(act->m_pVideoWnd->m_DevInfo.DevId, "door-2");
  act->m_lstAlarm->setCurrentCell(1, 0);  // the first camera's newest row
  act->OnNMDblclkListAlarm();
  EXPECT_STREQ(act->m_pVideoWnd->m_DevInfo.DevId, "door-1") << "double click switches to that camera";
  // Going back proves that the switch works in both directions and does not simply settle on one
  // of the two.
  act->m_lstAlarm->setCurrentCell(0, 0);
  act->OnNMDblclkListAlarm();
  EXPECT_STREQ(act->m_pVideoWnd->m_DevInfo.DevId, "door-2");
}

TEST_F(AlarmPagesTest, LinkageWindowSwitchesDevicesFullScreenAndClose) {
  DevInfo* cam = Camera("Cam1", "127.0.0.5");
  DevInfo* door = Camera("Door", "127.0.0.6");
  // Cam1 comes first and so takes the video window. The alternation puts Cam1 in row 0 and Door in
  // row 1 at the end.
  for (int i = 0; i < 21; ++i) act->AddAlarmInfo(i % 2 ? door : cam, "Motion Detect", "10:00:00");
  EXPECT_EQ(act->m_lstAlarm->GetItemCount(), 20) << "the 21st removes the oldest";
  EXPECT_STREQ(act->m_pVideoWnd->m_DevInfo.DevName, "Cam1");

  const int doorRow = 0;  // the newest row is Cam1's (i = 20); row 1 is Door's
  (void)doorRow;
  act->m_lstAlarm->setCurrentCell(1, 0);
  act->OnNMDblclkListAlarm();
  EXPECT_STREQ(act->m_pVideoWnd->m_DevInfo.DevName, "Door") << "double click switches the video";
  // The row switched to changes from the waiting red to black, since its device is now the one
  // shown.
  EXPECT_EQ(act->m_lstAlarm->GetCellTextColor(1, 0), RGB(0, 0, 0));
  EXPECT_EQ(act->m_btnSpeak->text(), LoadString(239));

  // Full screen takes its size from these globals, so fixed numbers make the result independent of
  // the offscreen screen.
  g_nScreenWidth = 1280, g_nScreenHeight = 1024;
  // Copied before the first switch, since the second one has to restore exactly these positions.
  const QRect window = act->geometry(), video = act->m_pVideoWnd->geometry();
  act->SwitchFullScreen();
  EXPECT_EQ(act->geometry(), QRect(0, 0, 1280, 1024));
  EXPECT_TRUE(act->m_lstAlarm->isHidden());
  act->SwitchFullScreen();
  EXPECT_EQ(act->geometry(), window);
  EXPECT_EQ(act->m_pVideoWnd->geometry(), video) << "full screen twice returns both to their places";

  // A running broadcast refuses talk with one message, a busy talk channel with another. The
  // broadcast is switched off in between so that the second reason can show.
  host.broadcast = true;
  act->OnBnClickedBtnSpeak();
  EXPECT_EQ(act->m_pMsgDlg->Text(), LoadString(1079));
  host.broadcast = false;
  host.talkBusy = -1;
  act->OnBnClickedBtnSpeak();
  EXPECT_EQ(act->m_pMsgDlg->Text(), LoadString(443));
  act->m_pMsgDlg->hide();
  Shot(act.get(), "alarm-linkage-window");

  // The window gets a copy, but the check below reads the device behind door, so OnClose has to
  // find the original from the copy.
  act->m_DevInfo = *door;
  // Imitates a sound that is three ticks old. The 1000 expected after closing lies far beyond the
  // ten ticks a sound may last.
  pane->m_nSoundTicks[2] = 3;
  act->OnClose();
  EXPECT_FALSE(act->isVisible());
  EXPECT_FALSE(act->m_pVideoWnd->m_bWatching);
  EXPECT_EQ(door->AlarmBlinkCount, 1000) << "the device's blinking ends";
  EXPECT_EQ(pane->m_nSoundTicks[2], 1000) << "and every alarm sound";
  EXPECT_EQ(act->m_lstAlarm->GetItemCount(), 20) << "the rows stay";

  host.minimized = true;
  // The window was closed just above, so staying hidden here means that the call did nothing while
  // the main window is minimised.
  act->ShowTopMost();
  EXPECT_FALSE(act->isVisible()) << "never raised over a minimised main window";
}

TEST_F(AlarmPagesTest, CloudLoginHasNoTalkButton) {
  // The login type is set before the window is built, because the button's visibility is checked
  // straight after construction.
  g_nLoginType = 1;
  CAlmActDlg cloud(nullptr);
  EXPECT_TRUE(cloud.m_btnSpeak->isHidden());
  g_nLoginType = 0;
}

TEST_F(AlarmPagesTest, RemoteAlarmsNeedAKnownPlatformDevice) {
  std::list<_VSS_DEV_INFO> devices(1);
  _VSS_DEV_INFO& item = devices.front();
  std::memset(&item, 0, sizeof item);
  std::strcpy(item.item.szMac, "AA-BB");
  std::strcpy(item.item.szIP, "10.0.0.8");
  _VSS_NODE_INFO node{};
  node.pDevList = &devices;
  // The node is copied into the list but still points to the local devices, so changes made
  // through the list show up in item.
  g_lstVssNode.push_back(node);
  _DEV_ALARM_INFO motion = Alarm(14);
  // The MAC matches and the address does not, which shows that both parts of the key have to fit.
  pane->OnRemoteAlarmInfo("AA-BB:10.0.0.9", &motion);
  EXPECT_EQ(pane->m_lstAlarm->GetItemCount(), 0) << "an unknown device is dropped";
  pane->m_bAlarmLinkage = 1;
  pane->OnRemoteAlarmInfo("AA-BB:10.0.0.8", &motion);
  ASSERT_EQ(pane->m_lstAlarm->GetItemCount(), 1);
  // The record was zeroed and has no name, so the pane falls back to the key.
  EXPECT_EQ(Cell(pane->m_lstAlarm, 0, 0), "AA-BB:10.0.0.8");
  // The flag is set on the platform's own record, which a remote alarm uses in place of an entry
  // in the local device list.
  EXPECT_EQ(item.nAlarmFlag, 1);
  EXPECT_TRUE(pane->IsTimerActive(100));
  EXPECT_TRUE(host.reports.empty()) << "remote alarms are not reported back";
  // The node points into a local list, so it must leave the global one before this function
  // returns.
  g_lstVssNode.clear();
}

TEST_F(AlarmPagesTest, SearchPageChecksListsAndLaysOut) {
  // Day folders and the page's date fields both work in local time, so the zone is pinned before
  // either is used.
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  CSearchAlarmDlg page(QRect(235, 80, 781, 678), nullptr);
  // No device has been chosen yet, which the query refuses with a message of its own.
  page.OnBnClickedBtnQuery();
  EXPECT_EQ(page.m_pMsgDlg->Text(), LoadString(534));

  const QDateTime at(QDate(2024, 5, 7), QTime(10, 0, 0));
  const int64_t when = at.toSecsSinceEpoch();
  // The page searches below the application folder, so the entries are written there and not into
  // a temporary root.
  AppendAlarmLog(GetAppPath(), AlarmLogEntry{"Cam1", when, 12, "Video Loss"}, static_cast<time_t>(when));
  // One second after the first entry and inside the range, so only its type can keep it out of the
  // results.
  AppendAlarmLog(GetAppPath(), AlarmLogEntry{"Cam1", when + 1, 11, "Motion"}, static_cast<time_t>(when));
  DevInfo cam = kavo::test::MakeDev("Cam1", "c1");
  page.SetSearchDevInfo(&cam);
  page.m_dtFrom->setDateTime(at.addSecs(-3600));
  page.m_dtTo->setDateTime(at.addSecs(3600));

  page.OnBnClickedBtnQuery();
  EXPECT_EQ(page.m_lstResultCtrl->GetItemCount(), 0) << "no kind chosen";
  EXPECT_EQ(page.m_pMsgDlg->Text(), QString::fromUtf8("查询完成！共 0 条报警记录！"));

  page.m_chkAll->setChecked(true);
  // setChecked does not emit clicked, so the test calls the handler that a real click would reach.
  page.OnBnClickedCheckAll();
  for (QCheckBox* box : page.m_chkType) EXPECT_TRUE(box->isChecked());
  page.m_chkType[3]->setChecked(false);
  page.OnBnClickedCheckType(3);
  EXPECT_FALSE(page.m_chkAll->isChecked()) << "unchecking a kind unchecks All";
  // The handler is not called this time, so box 3 stays unchecked while All is on, and the query
  // still has to find the alarm.
  page.m_chkAll->setChecked(true);
  page.OnBnClickedBtnQuery();
  ASSERT_EQ(page.m_lstResultCtrl->GetItemCount(), 1) << "the recorder's Motion (11) is never found";
  EXPECT_EQ(page.m_lstResultCtrl->GetItemText(0, 1), LoadString(414));
  // The list pads month and day with zeros, unlike the names of the day folders.
  EXPECT_EQ(page.m_lstResultCtrl->GetItemText(0, 2), "2024-05-07 10:00:00");
  EXPECT_EQ(page.m_lstResultCtrl->GetItemText(0, 3), "Video Loss");
  page.LayoutControls(700, 600);
  EXPECT_EQ(page.m_lstResultCtrl->GetItemText(0, 3), "Video Loss") << "a new layout keeps the results";

  // The end is now 08:00 and the start 09:00, so the range runs backwards and is refused before
  // any search.
  page.m_dtTo->setDateTime(at.addSecs(-7200));
  page.OnBnClickedBtnQuery();
  EXPECT_EQ(page.m_pMsgDlg->Text(), LoadString(491));
  EXPECT_EQ(page.m_lstResultCtrl->GetItemCount(), 1) << "a refused query keeps the old rows";

  _VSS_DEV_INFO item{};
  std::strcpy(item.item.szMac, "AA-BB");
  std::strcpy(item.item.szIP, "10.0.0.8");
  page.SetSearchVssDevInfo(&item);
  // MAC and address are joined with an underscore here, the form under which the log stores a
  // remote camera.
  EXPECT_EQ(page.m_lblDevice->text(), "AA-BB_10.0.0.8");
  EXPECT_EQ(page.m_lstResultCtrl->GetItemCount(), 0) << "choosing a device empties the list";

  page.LayoutControls(781, 678);
  // The list keeps 20 pixels free at the right and at the bottom: 14 + 747 = 761 of 781, and 252 +
  // 406 = 658 of 678.
  EXPECT_EQ(kavo::GetDlgItem(&page, 1060)->geometry(), QRect(14, 252, 781 - 34, 678 - 272));
  EXPECT_EQ(kavo::GetDlgItem(&page, 1217)->geometry(), QRect(244, 105, 130, 23));
  EXPECT_EQ(page.m_btnQuery->geometry(), QRect(14, 217, 57, 28));
  page.SetExtScreenMode(TRUE);
  page.LayoutControls(781, 678);
  // The device list takes the left 225 pixels, 5 + 220, so this list starts at 14 + 225 = 239. Its
  // right edge stays at 761, as before.
  EXPECT_EQ(kavo::GetDlgItem(&page, 1060)->geometry(), QRect(239, 252, 781 - 259, 678 - 272));
  EXPECT_EQ(page.m_pDevListDlg->geometry(), QRect(5, 5, 220, 673));
  page.SetExtScreenMode(FALSE);
  page.LayoutControls(781, 678);
  page.m_pMsgDlg->hide();
  // Choosing another device emptied the list and the range is still backwards, so both are set
  // again to have a row in the picture.
  page.SetSearchDevInfo(&cam);
  page.m_dtTo->setDateTime(at.addSecs(3600));
  page.OnBnClickedBtnQuery();
  page.m_pMsgDlg->hide();
  Shot(&page, "alarm-search-page");
  unsetenv("TZ");
  tzset();
}

TEST_F(AlarmPagesTest, TimeAndAlarmSettings) {
  g_nAlarmAudio = 0;
  g_nSyncTimeEnable = 0;
  g_nSyncTimeDiff = 3;
  g_nSyncTimeInterval = 60;
  FakeMirtelCtrl mirtel;
  // The three devices share one fake controller and differ in their ids, 10 to 12, so a single
  // call list shows which of them were reached.
  for (int i = 0; i < 3; ++i) {
    DevInfo d = kavo::test::MakeDev(("dev" + std::to_string(i)).c_str());
    d.pMirtelCtrl = &mirtel;
    d.MirtelId = 10 + i;
    g_lstDevInfo.push_back(d);
  }
  // The page takes its initial state from the globals, so they have to be set before it is built.
  CSettingAlarmAudio page(nullptr);
  EXPECT_FALSE(page.m_chkAlarmAudio->isChecked());
  EXPECT_TRUE(page.m_chkLinkAudio->isChecked());
  // Time synchronisation is off, so its interval cannot be edited.
  EXPECT_FALSE(page.m_edtInterval->isEnabled());
  // click runs the handler as a user's click would, unlike setChecked. The two audio boxes exclude
  // each other, so checking one clears the other.
  page.m_chkAlarmAudio->click();
  EXPECT_EQ(g_nAlarmAudio, 1);
  EXPECT_FALSE(page.m_chkLinkAudio->isChecked());
  // The first click moves the check here from the other box; the second takes it away again.
  page.m_chkLinkAudio->click();
  page.m_chkLinkAudio->click();  // clicking the checked one leaves both unchecked
  EXPECT_FALSE(page.m_chkAlarmAudio->isChecked());
  EXPECT_FALSE(page.m_chkLinkAudio->isChecked());
  EXPECT_EQ(g_nAlarmAudio, 0);
  page.m_chkFilter->click();
  EXPECT_EQ(g_nFilterAlarm, 1) << "the filter applies without OK";

  page.m_chkSyncTime->click();
  page.m_edtDiff->setText("5");
  // Text that is not a number reads as 0. The difference of 5 is valid, yet nothing is sent, so
  // the checks come before the first call to a device.
  page.m_edtInterval->setText("ab");
  page.OnBnClickedOk();
  EXPECT_EQ(page.m_pMsgDlg->Text(), LoadString(384)) << "an interval of 0 is refused";
  EXPECT_TRUE(mirtel.CallsOf("SetTimeSync").empty());
  page.m_edtInterval->setText("30");
  page.OnBnClickedOk();
  EXPECT_EQ(g_nSyncTimeEnable, 1);
  auto calls = mirtel.CallsOf("SetTimeSync");
  ASSERT_EQ(calls.size(), 3u) << "every record";
  // The arguments are the device's id, the enable flag, the difference and the interval.
  EXPECT_EQ(calls[0], "SetTimeSync(10,1,5,30)");
  page.m_edtDiff->setText("7");
  page.OnBnClickedOk();
  // Three more calls, one for each device, join the three from the first OK.
  EXPECT_EQ(mirtel.CallsOf("SetTimeSync").size(), 6u) << "a changed number alone is sent too";
  // The page compares with the values it last applied, so a repeated OK does not bother the
  // devices.
  page.OnBnClickedOk();
  EXPECT_EQ(mirtel.CallsOf("SetTimeSync").size(), 6u) << "nothing changed, nothing sent";
  page.m_pMsgDlg->hide();
  Shot(&page, "alarm-settings-page");
  // The click on the filter changed a global that outlives this test, so it is put back.
  g_nFilterAlarm = 0;
}

}  // namespace
