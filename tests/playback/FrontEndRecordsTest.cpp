// The record search page on a device's own storage, against devsim's
// recorder over real loopback control connections: the file search by
// pages, a recorder channel's day on the timeline, downloads by file
// (byte-identical to the device's file) and by time (an MP4 ffprobe
// reads), and the operator's stop.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QTimeEdit>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/WindowMessages.h"
#include "live/CMirtelEvents.h"
#include "live/ILiveHost.h"
#include "playback/CPlayBackTollBar.h"
#include "playback/CPlayBackWindows.h"
#include "playback/CSearchRecDlg.h"
#include "sdk/findra/FactoryLogin.h"
#include "sdk/mirtel/MirtelCtrl.h"
#include "sys/MsgTarget.h"
#include "sys/StringTable.h"
#include "tests/devctl/DevctlSupport.h"
#include "tests/live/LiveHostBase.h"
#include "tests/rewo/RewoMedia.h"
#include "tests/support/TestSupport.h"
#include "ui/CReportCtrl.h"
#include "ui/CTransparentStatic.h"
#include "ui/SkinTheme.h"

namespace fs = std::filesystem;
using P = CSearchRecDlg;

namespace {

// The main window as far as the device-control sink reaches the page.
struct PageHost : kavo::test::LiveHostBase {
  // Null until SetUp has built the page and again before TearDown destroys it. Each callback below
  // checks it, so a late event from the control connection finds no page instead of a dead one.
  CSearchRecDlg* page = nullptr;
  CMsgTarget* RecordSearchPage() override { return page ? page->FrontEndTarget() : nullptr; }
  bool HasRecordSearchPage() override { return page != nullptr; }
  void OnDownloadByTimeProgress(long id, long value) override {
    if (page) page->OnDownloadByTimeProgress(id, value);
  }
  void OnMediaDataRecv(long id, const unsigned char* data, long len, const unsigned char* info, long) override {
    if (page) page->OnMediaDataRecv(id, data, len, info);
  }
  void OnMediaParamRecv(long id, std::string text, int kind) override {
    if (page) page->OnMediaParamRecv(id, text, kind);
  }
  void OnDevReplayStop(long id, long status, long value) override {
    if (page) page->OnDevReplayStop(id, status, value);
  }
};

// Pumps the page's messages until the condition holds (20 s at most).
bool PumpUntil(const std::function<bool()>& done) {
  // The condition is tested before the deadline, so one that already holds returns without
  // pumping. Each round runs both the window messages and Qt's own events, since the page depends
  // on both.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    PumpMessages(20);
    QCoreApplication::processEvents();
  }
  return true;
}

// The recordings are made once for the whole suite, because encoding is slow and no test changes
// them. The simulator, the control object and the page are new for each test, so journal counts
// start from nothing.
class FrontEndRecordsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kavo::SelectLanguage(1);
    g_nLanguage = 1;
    kavo::ui::ApplySkin();
    // The folder name ends in a slash, so file names are simply appended to it.
    folder = kavo::test::MakeTempDir("recorder-files");
    // One real recording of 12 s, and 44 copies of it under other names:
    // a device with 45 files.
    source = folder + "080000-av.avi";
    ASSERT_FALSE(rewotest::MakeFfmpegFile(source, "h264", 12).empty());
    for (int i = 1; i < 45; ++i) {
      char name[32];
      // Six files an hour, ten minutes apart: i = 1 gives 081000, i = 7 gives 091000 and i = 44
      // gives 152000. The tests below rely on this order when they name the file of a row.
      std::snprintf(name, sizeof name, "%02d%02d00-av.avi", 8 + i / 6, (i % 6) * 10);
      fs::copy_file(source, folder + name, fs::copy_options::overwrite_existing);
    }
  }

  void SetUp() override {
    // All three devices serve the same folder, each from its own loopback address, so they differ
    // only in type, speed and number of channels.
    sim = devctl_test::StartDevSim(devctl_test::DevSimConfigText({
        {"rec", "ipc", "127.0.0.2", "record_folder = " + folder},
        // Sends its files slowly, so that a stop always comes first.
        {"slow", "ipc", "127.0.0.3", "download_rate = 16000\nrecord_folder = " + folder},
        {"nvr", "nvr", "127.0.0.4", "channels = 4\nrecord_folder = " + folder},
    }));
    ASSERT_TRUE(sim);
    ctrl = std::make_unique<CMirtelCtrl>(devctl_test::FastOptions());
    ctrl->Advise(&events);
    g_nLoginType = 0;
    g_nScreenWidth = 1280;
    page = std::make_unique<CSearchRecDlg>(QRect(235, 91, 781, 667), nullptr);
    downloads = kavo::test::MakeTempDir("frontend-downloads");
    // Downloads by time are looked for below this folder, so they land in the test's own temporary
    // directory.
    page->m_strRecordRoot = downloads + "Record";
    host.page = page.get();
    // Set before any test logs a device in, so that the first callbacks already find the page.
    SetLiveHost(&host);
    page->show();
    QCoreApplication::processEvents();
  }

  // Replays are stopped while the control object still exists. The sink is then taken off before
  // that object goes, and the host forgets the page before the page is destroyed. The simulator
  // goes last, so the devices answer until nobody is left to ask.
  void TearDown() override {
    if (page) page->StopAllReplay();
    ctrl->Unadvise();
    ctrl.reset();
    SetLiveHost(nullptr);
    host.page = nullptr;
    page.reset();
    sim.reset();
    // The entries hold raw pointers to this test's control object and must not be seen by the next
    // test.
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    g_lstDevInfo.clear();
  }

  // A device record logged in over its control connection.
  DevInfo Login(const std::string& name, int type, int channel = 0) {
    const long id = ctrl->AddDevice(sim->Address(name).c_str(), sim->ControlPort(name), "admin",
                                    findra::GetFactoryLogin().password.c_str());
    EXPECT_GT(id, 0);
    // An id alone is not enough: the device record is built only once the connection reports that
    // it is ready for replay requests.
    EXPECT_TRUE(PumpUntil([&] { return ctrl->QueryReplayReady(id) == 1; }));
    DevInfo dev = MakeZeroDevInfo();
    std::snprintf(dev.DevName, sizeof dev.DevName, "%s", name.c_str());
    std::snprintf(dev.DevId, sizeof dev.DevId, "ID-%s", name.c_str());
    std::snprintf(dev.IPAddr, sizeof dev.IPAddr, "%s", sim->Address(name).c_str());
    dev.DevType = type;
    dev.CurNVRChannel = channel;
    dev.MirtelId = static_cast<int32_t>(id);
    dev.pMirtelCtrl = ctrl.get();
    // The lock is taken only after the pumping above, so no message handler runs while the test
    // holds it. The list gets its own copy; the returned record shares the MirtelId with it, but
    // later changes to one do not reach the other.
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    g_lstDevInfo.push_back(dev);
    return dev;
  }

  // Query of the device's own storage over a whole day.
  void QueryFrontEnd(DevInfo dev) {
    page->SetSearchDevInfo(&dev);
    static_cast<QComboBox*>(page->Ctrl(P::IDC_COMBO_SOURCE))->setCurrentIndex(1);
    // The handler is called directly after the index is set, and before the search, because the
    // search depends on the chosen source.
    page->OnCbnSelchangeRecSource();
    const QDate day(2026, 12, 18);
    static_cast<QDateTimeEdit*>(page->Ctrl(P::IDC_TIME_FROM))->setDateTime(QDateTime(day, QTime(0, 0, 0)));
    static_cast<QDateTimeEdit*>(page->Ctrl(P::IDC_TIME_TO))->setDateTime(QDateTime(day, QTime(23, 59, 59)));
    page->OnBnClickedBtnSearch();
  }

  void Shot(const char* name) {
    QCoreApplication::processEvents();
    // Pictures are taken only when the environment variable names a folder; otherwise this just
    // lets the page settle.
    if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR")) page->grab().save(QString(dir) + "/" + name + ".png");
  }
  // Column 0 is the path on the device, column 1 the size in bytes and column 2 the state of the
  // download.
  QString Cell(int row, int column) const { return page->m_pList->GetItemText(row, column); }

  static std::string folder, source;
  std::unique_ptr<CDevSim> sim;
  CMirtelEvents events;
  std::unique_ptr<CMirtelCtrl> ctrl;
  PageHost host;
  std::unique_ptr<CSearchRecDlg> page;
  std::string downloads;
};
std::string FrontEndRecordsTest::folder, FrontEndRecordsTest::source;

TEST_F(FrontEndRecordsTest, QueryFetchesEveryPageOfTheDevice) {
  // Typed limits reach the device only as integers.
  static_cast<QLineEdit*>(page->Ctrl(P::IDC_EDIT_MIN))->setText("1\" Page=\"9");
  // 4000000000 is above 2147483647, so it arrives intact only if the limit is never squeezed into
  // a signed 32-bit number. The minimum typed above is not a number and goes out as -1.
  static_cast<QLineEdit*>(page->Ctrl(P::IDC_EDIT_MAX))->setText("4000000000");
  QueryFrontEnd(Login("rec", DEV_TYPE_IPC));
  ASSERT_TRUE(PumpUntil([&] { return page->m_pList->GetItemCount() == 45; }));
  // Keeps pumping after the last row, so that a surplus request or a doubled page would still show
  // up in the checks below.
  PumpMessages(100);
  EXPECT_EQ(page->m_pList->GetItemCount(), 45);
  // The page number ends one past the last page asked for: pages 0, 1 and 2 were fetched, and 3
  // equals the page count, which ends the fetching.
  EXPECT_EQ(page->m_nRemotePage, 3);
  EXPECT_EQ(page->m_nRemotePageCount, 3);
  // Pages 0, 1 and 2, each once, in the exact request form.
  for (int p = 0; p < 3; ++p)
    EXPECT_EQ(sim->Journal().Count("Page=\"" + std::to_string(p) + "\"\t\t            />"), 1u) << p;
  EXPECT_EQ(sim->Journal().Count("Page=\"3\""), 0u);
  // Three times, once per page: the limits must stay the same in every request of one search.
  EXPECT_EQ(sim->Journal().Count("MinSize=\"-1\"\t\t\t\t\t MaxSize=\"4000000000\""), 3u);
  EXPECT_EQ(sim->Journal().Count("Page=\"9\""), 0u);
  EXPECT_EQ(Cell(0, 0), "/mnt/hdd/record/080000-av.avi");
  EXPECT_EQ(Cell(0, 1), QString::number(fs::file_size(source)));
  EXPECT_EQ(static_cast<CTransparentStatic*>(page->Ctrl(P::IDC_PAGE_TEXT))->text(), LoadString(1501) + ": 45");
  EXPECT_TRUE(page->Ctrl(P::IDC_BTN_DOWNLOAD)->isEnabled());
  Shot("frontend-query");
}

TEST_F(FrontEndRecordsTest, DownloadedFilesAreTheDevicesBytes) {
  QueryFrontEnd(Login("rec", DEV_TYPE_IPC));
  ASSERT_TRUE(PumpUntil([&] { return page->m_pList->GetItemCount() == 45; }));
  // Two rows that are not neighbours, so the queue has to step over the unticked ones. Row 7 is
  // 091000-av.avi.
  page->m_pList->CheckRow(0, TRUE);
  page->m_pList->CheckRow(7, TRUE);
  const std::string log = kavo::test::MakeTempDir("downloadlog") + "clientlog.txt";
  // Opened before the click, so the start of the first file is logged too, and closed before the
  // file is read back.
  OpenLog(log.c_str());
  page->OnBnClickedBtnDownload();
  EXPECT_EQ(page->m_bDownload, 1);
  EXPECT_FALSE(page->Ctrl(P::IDC_BTN_QUERY)->isEnabled());
  // The queue is finished only when both files are through; until then the query button stays
  // disabled, so the list cannot change under the running download.
  ASSERT_TRUE(PumpUntil([&] { return page->m_bQueueDone == 1; }));
  CloseLog();
  // The log says what became of each file: started, then finished.
  const std::string lines = kavo::test::ReadFile(log);
  for (const char* file : {"080000-av.avi", "091000-av.avi"}) {
    SCOPED_TRACE(file);
    EXPECT_NE(lines.find(std::string("Download started. RemoteFilePath = /mnt/hdd/record/") + file), std::string::npos)
        << lines;
    const size_t done = lines.find(std::string(", event=16, RemoteFilePath = /mnt/hdd/record/") + file);
    ASSERT_NE(done, std::string::npos) << lines;
    // rfind with a position searches backwards from there: the words "download finished" stand
    // before the event number in the log.
    EXPECT_NE(lines.rfind("download finished. MirtelId=", done), std::string::npos);
  }
  EXPECT_EQ(lines.find("download failed"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("Download success"), std::string::npos) << "an accepted request is no success yet";
  EXPECT_EQ(page->m_bDownload, 0);
  EXPECT_TRUE(page->Ctrl(P::IDC_BTN_QUERY)->isEnabled());
  EXPECT_EQ(static_cast<CTransparentStatic*>(page->Ctrl(P::IDC_PAGE_TEXT))->text(), LoadString(1501) + ": 45");
  EXPECT_EQ(Cell(0, 2), LoadString(494));
  EXPECT_EQ(Cell(7, 2), LoadString(494));
  EXPECT_EQ(Cell(1, 2), QString());
  const std::string first = page->m_strSavePath + "080000-av.avi";
  const std::string eighthName = Cell(7, 0).mid(Cell(7, 0).lastIndexOf('/') + 1).toStdString();
  EXPECT_EQ(eighthName, "091000-av.avi");
  const std::string eighth = page->m_strSavePath + eighthName;
  EXPECT_EQ(kavo::test::ReadFile(first), kavo::test::ReadFile(source));
  // cmp -s prints nothing and returns 0 only when the two files are the same byte for byte.
  EXPECT_EQ(std::system(("cmp -s '" + eighth + "' '" + folder + eighthName + "'").c_str()), 0);
  Shot("frontend-downloaded");
}

TEST_F(FrontEndRecordsTest, AStoppedDownloadIsNeverCalledComplete) {
  QueryFrontEnd(Login("slow", DEV_TYPE_IPC));
  ASSERT_TRUE(PumpUntil([&] { return page->m_pList->GetItemCount() == 45; }));
  // The slow device keeps the first transfer running, and the second ticked row is there to show
  // that a stop ends the whole queue and not just the current file.
  page->m_pList->CheckRow(3, TRUE);
  page->m_pList->CheckRow(4, TRUE);
  page->OnBnClickedBtnDownload();
  ASSERT_EQ(page->m_bDownload, 1);
  page->OnBnClickedBtnDownload();  // the operator's stop, before any event was run
  EXPECT_EQ(page->m_bDownload, 0);
  // Whatever the device-control client reports for the stopped transfer,
  // the row keeps "Stop Download" and the next ticked row does not start.
  PumpMessages(300);
  EXPECT_EQ(sim->Journal().Count("download stop"), 1u);
  // A completion posted by hand stands for one that was already on its way when the operator
  // stopped. It must neither mark row 3 as finished nor start row 4.
  PostMessage(page->FrontEndTarget(), WM_DEV_FILE_TRANSFER, 1, MIRTEL_STATUS_DOWNLOAD_DONE);
  PumpMessages(100);
  EXPECT_EQ(Cell(3, 0), "/mnt/hdd/record/083000-av.avi");
  EXPECT_EQ(Cell(3, 2), LoadString(464));
  EXPECT_EQ(Cell(4, 2), QString());
  // The part received before the stop must not remain under the recording's name.
  EXPECT_FALSE(fs::exists(page->m_strSavePath + "083000-av.avi"));
  EXPECT_TRUE(page->Ctrl(P::IDC_BTN_QUERY)->isEnabled());
}

TEST_F(FrontEndRecordsTest, ARowWhoseFileCannotBeCreatedFailsAtOnce) {
  QueryFrontEnd(Login("rec", DEV_TYPE_IPC));
  ASSERT_TRUE(PumpUntil([&] { return page->m_pList->GetItemCount() == 45; }));
  const std::string notAFolder = downloads + "plain-file";
  kavo::test::WriteFile(notAFolder, "x");
  // The save path runs through a plain file, so no file can be created below it, whatever rights
  // the test has.
  page->m_strSavePath = notAFolder + "/";
  page->m_pList->CheckRow(0, TRUE);
  page->m_pList->CheckRow(1, TRUE);
  page->OnBnClickedBtnDownload();
  // Checked without pumping: both rows fail inside the click itself. The queue goes on past the
  // first failure and still ends as done, and the device is never asked for a file.
  EXPECT_EQ(Cell(0, 2), LoadString(506));
  EXPECT_EQ(Cell(1, 2), LoadString(506));
  EXPECT_EQ(page->m_bDownload, 0);
  EXPECT_EQ(page->m_bQueueDone, 1);
  EXPECT_EQ(sim->Journal().Count("download file"), 0u);
}

TEST_F(FrontEndRecordsTest, APeerWaitsForItsOwnDeviceOnly) {
  DevInfo rec = Login("rec", DEV_TYPE_IPC);
  DevInfo slow = Login("slow", DEV_TYPE_IPC);
  // -1 means that the callback has not run; a good answer gives 0.
  int result = -1, count = -1;
  std::string text;
  // The wait is tied to the slow device's id, so only an answer from that device may end it.
  page->AddPendingPlatformSearch(slow.MirtelId, [&](int r, int n, const std::string* t) {
    result = r;
    count = n;
    text = t ? *t : "";
  });
  // The page's own search of another device keeps every answer.
  QueryFrontEnd(rec);
  ASSERT_TRUE(PumpUntil([&] { return page->m_pList->GetItemCount() == 45; }));
  EXPECT_EQ(result, -1);
  // A malformed answer changes nothing and answers nobody.
  EXPECT_EQ(page->OnSearchRemoteRecFileResponse(slow.MirtelId, "<RESPONSE_PARAM FileCount=\"3\""), -1);
  // The peer goes on waiting after the broken answer, so the good one below can still reach it.
  EXPECT_EQ(result, -1);
  EXPECT_EQ(page->m_pList->GetItemCount(), 45);
  // The waiting device's answer goes to the peer, not into the list.
  ASSERT_EQ(ctrl->WriteAUXStringEx(slow.MirtelId, "SYSTEM_CONTROL_MESSAGE", 1021, 0,
                                   "<REQUEST_PARAM StartTime=\"20261218 00:00:00\" Page=\"2\" />"),
            0);
  ASSERT_TRUE(PumpUntil([&] { return result != -1; }));
  EXPECT_EQ(result, 0);
  // The count is the device's total and not the number of rows in this answer, which holds only
  // page 2.
  EXPECT_EQ(count, 45);
  const std::string size = std::to_string(fs::file_size(source));
  // Pages hold 20 files, so page 2 starts at file 40: 8 + 40 / 6 = 14 hours and 40 % 6 * 10 = 40
  // minutes, hence 144000. The path with its "?" is 30 characters and the "|" one more, which
  // makes 31 plus the digits of the size.
  EXPECT_EQ(text.substr(0, 31 + size.size()), "/mnt/hdd/record/144000-av.avi?" + size + "|");
  // One "|" closes each row: 45 - 2 * 20 leaves 5 on the last page.
  EXPECT_EQ(std::count(text.begin(), text.end(), '|'), 5);
  EXPECT_EQ(page->m_pList->GetItemCount(), 45);
  // The entry is removed once it has been answered, so a later answer from this device is not
  // taken for the peer's.
  EXPECT_TRUE(page->m_lstPendingSearch.Empty());
}

TEST_F(FrontEndRecordsTest, ARecorderChannelsDayFillsItsRow) {
  DevInfo ch2 = Login("nvr", DEV_TYPE_NVR, 2);
  page->OnBnClickedBtnPlayByTime();
  static_cast<QDateEdit*>(page->Ctrl(P::IDC_DAY))->setDate(QDate(2026, 12, 18));
  page->SetSearchDevInfo(&ch2);
  // The map has one character per minute of the day, so 08:00 is at 8 * 60 = 480. It is filled
  // when the device's answer arrives, hence the wait.
  ASSERT_TRUE(PumpUntil([&] { return page->m_rows.Row(0).dayInfo.minuteMap[8 * 60] == kMapSchedule; }));
  const std::string& map = page->m_rows.Row(0).dayInfo.minuteMap;
  EXPECT_EQ(map.size(), 1440u);
  // The recorder's files: 12 s at every ten minutes from 08:00 to 15:20.
  EXPECT_EQ(std::count(map.begin(), map.end(), kMapSchedule), 45);
  EXPECT_EQ(map[8 * 60 + 10], kMapSchedule);
  EXPECT_EQ(map[15 * 60 + 20], kMapSchedule);
  EXPECT_EQ(map[8 * 60 + 5], kMapNone);
  EXPECT_EQ(map[0], kMapNone);
  EXPECT_EQ(sim->Journal().Count("ChannelId=\"2\"\t\t\t\t\t  Time=\"20261218\""), 1u);
  Shot("frontend-nvr-day");
}

TEST_F(FrontEndRecordsTest, DownloadByTimeIsAnMp4OfTheRange) {
  DevInfo ch1 = Login("nvr", DEV_TYPE_NVR, 1);
  page->OnBnClickedBtnPlayByTime();
  static_cast<QDateEdit*>(page->Ctrl(P::IDC_DAY))->setDate(QDate(2026, 12, 18));
  page->SetSearchDevInfo(&ch1);
  auto* from = static_cast<QTimeEdit*>(page->Ctrl(P::IDC_DL_START));
  auto* to = static_cast<QTimeEdit*>(page->Ctrl(P::IDC_DL_END));
  from->setTime(QTime(10, 0, 0));
  to->setTime(QTime(10, 0, 0));
  page->OnBnClickedBtnDownloadByTime();  // an empty range is refused
  // An id of 0 means that no download by time is running; while one runs, this holds the device's
  // MirtelId.
  EXPECT_EQ(page->m_lByTimeId, 0);
  to->setTime(QTime(10, 0, 6));
  page->OnBnClickedBtnDownloadByTime();
  ASSERT_EQ(page->m_lByTimeId, ch1.MirtelId);
  ASSERT_TRUE(PumpUntil([&] { return page->m_lByTimeId == 0; }));
  EXPECT_EQ(static_cast<CTransparentStatic*>(page->Ctrl(P::IDC_DL_STATUS))->text(), LoadString(494));
  // The path is built from the device's id and name, and the file name from the day and the two
  // times asked for.
  const std::string file = downloads + "Record/ID-nvr_nvr/Remotion/20261218_100000-100006.mp4";
  ASSERT_TRUE(fs::exists(file));
  const long ms = rewotest::ProbeDurationMs(file);
  // Six seconds were asked for; the clip may come out up to a second short or half a second long.
  EXPECT_GE(ms, 5000);
  EXPECT_LE(ms, 6500);
}

TEST_F(FrontEndRecordsTest, ADeviceFilePlaysInAWindow) {
  auto* windows = new CPlayBackWindows(page.get());
  page->SetPlaybackWindows(windows);
  page->resize(1100, 800);
  QueryFrontEnd(Login("rec", DEV_TYPE_IPC));
  ASSERT_TRUE(PumpUntil([&] { return page->m_pList->GetItemCount() == 45; }));
  const int window = page->PlayRemoteRecFile(page->m_paging.rows[0].FilePath, 0);
  ASSERT_GE(window, 0);
  EXPECT_TRUE(sim->Journal().WaitFor("replay file /mnt/hdd/record/080000-av.avi", 10000));
  kavo::IRewoCtrl* player = windows->StreamPlayer(window);
  ASSERT_TRUE(player);
  // A position of one second shows that the recording really plays, where an open window alone
  // would not.
  ASSERT_TRUE(PumpUntil([&] { return player->PositionMs() >= 1000; })) << player->GetPlayState();
  Shot("frontend-file-playing");
  // The same device again: the old mapping goes, the device is told to stop.
  const int again = page->PlayRemoteRecFile(page->m_paging.rows[1].FilePath, 1);
  ASSERT_GE(again, 0);
  // The map holds one window per device, keyed by MirtelId, so a second file from the same device
  // replaces the entry instead of adding one.
  EXPECT_EQ(page->m_map.size(), 1u);
  EXPECT_EQ(page->m_map.begin()->second, again);
  EXPECT_TRUE(sim->Journal().WaitFor("replay control ch=-1 code=7", 10000));
}

TEST_F(FrontEndRecordsTest, ARecorderTimePlaysAndSeeksBySegments) {
  auto* windows = new CPlayBackWindows(page.get());
  page->SetPlaybackWindows(windows);
  page->resize(1100, 800);
  DevInfo ch1 = Login("nvr", DEV_TYPE_NVR, 1);
  page->OnBnClickedBtnPlayByTime();
  static_cast<QDateEdit*>(page->Ctrl(P::IDC_DAY))->setDate(QDate(2026, 12, 18));
  page->SetSearchDevInfo(&ch1);
  ASSERT_TRUE(PumpUntil([&] { return page->m_rows.Row(0).dayInfo.minuteMap[8 * 60] == kMapSchedule; }));
  // The position is in seconds of the day, so this is 08:00:00 on row 0.
  page->OnTimeBarDblClk(0, 8 * 3600);
  ASSERT_EQ(page->m_map.count(ch1.MirtelId), 1u);
  EXPECT_TRUE(sim->Journal().WaitFor("nvr replay ch=1 start=20261218080000", 10000));
  kavo::IRewoCtrl* player = windows->StreamPlayer(page->m_map[ch1.MirtelId]);
  ASSERT_TRUE(player);
  ASSERT_TRUE(PumpUntil([&] { return player->PositionMs() >= 1000; })) << player->GetPlayState();
  EXPECT_EQ(page->m_rows.Row(0).StartSeconds, 8 * 3600);  // the segment of 08:00
  Shot("frontend-nvr-playing");
  // Seeks: the base is the row's position rounded down to 600 s.
  const int base = std::max(0, page->m_pTimeBar->GetPlayPos(0)) / 600 * 600;
  char forward[32], back[32];
  // From 08:00:05 the base is 28805 / 600 * 600 = 28800, so forward is 29400 (08:10:00) and back
  // is 28200 (07:50:00). The limits keep both within the day, whose last second is 86399.
  const int f = std::min(base + 600, 86399), b = std::max(base - 600, 0);
  std::snprintf(forward, sizeof forward, "20261218%02d%02d%02d", f / 3600, f / 60 % 60, f % 60);
  std::snprintf(back, sizeof back, "20261218%02d%02d%02d", b / 3600, b / 60 % 60, b % 60);
  EXPECT_EQ(page->OnCtrolNVRReplay(9, 600, 0), 0);
  EXPECT_TRUE(sim->Journal().WaitFor(std::string("code=9 value=600 time=") + forward, 10000));
  // The step back is expected from the same base as the step forward, not from the time the first
  // seek asked for.
  EXPECT_EQ(page->OnCtrolNVRReplay(9, -600, 0), 0);
  EXPECT_TRUE(sim->Journal().WaitFor(std::string("code=9 value=-600 time=") + back, 10000));
  // The play bar's next and stop reach the recorder.
  const int window = page->m_map[ch1.MirtelId];
  windows->OnPlayerCtrlCmd(kPlayBackCtrlIdBase + window, kavo::kRewoCmdNext, 0);
  // The forward seek above already left one such entry in the journal, so this waits for the
  // second.
  EXPECT_TRUE(sim->Journal().WaitFor("code=9 value=600 time=", 10000, 2));
  windows->OnPlayerCtrlCmd(kPlayBackCtrlIdBase + window, kavo::kRewoCmdStop, 0);
  EXPECT_TRUE(sim->Journal().WaitFor("replay control ch=1 code=7", 10000));
  // A stop from the play bar drops the device's window and resets the row, where -1 stands for no
  // window.
  EXPECT_TRUE(page->m_map.empty());
  EXPECT_EQ(page->m_rows.Row(0).playing, 0);
  EXPECT_EQ(page->m_rows.Row(0).window, -1);
}

}  // namespace
