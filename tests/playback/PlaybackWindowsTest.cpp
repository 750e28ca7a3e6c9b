// The record page's playback windows: the call orders the page makes on its
// players (recorded by the fake player), the row and file state they keep,
// full screen with one Esc back, and, with the real player on real files, a
// timeline row played from a second on into the next file of the day.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTest>
#include <QTimeEdit>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "playback/CPlayBackTollBar.h"
#include "playback/CPlayBackWindows.h"
#include "playback/CSearchRecDlg.h"
#include "playback/TimeBarGeometry.h"
#include "sdk/rewo/CRewoPlayer.h"
#include "sdk/rewo/FakeRewoCtrl.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "tests/recording-files/MediaSamples.h"
#include "tests/rewo/RewoMedia.h"
#include "ui/CReportCtrl.h"
#include "ui/SkinTheme.h"

using kavo::FakeRewoCtrl;

namespace {

bool WaitFor(const std::function<bool()>& done, int timeoutMs = 30000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QTest::qWait(5);
  }
  return true;
}

class PlaybackWindowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kavo::SelectLanguage(1);
    g_nLanguage = 1;
    kavo::ui::ApplySkin();
  }

  void MakePage(bool realPlayers) {
    g_nScreenWidth = 1280;
    g_nScreenHeight = 1024;
    page = std::make_unique<CSearchRecDlg>(QRect(235, 91, 781, 667), nullptr);
    CPlayBackWindows::PlayerFactory factory;
    if (!realPlayers)
      factory = [this](QWidget* parent) -> CPlayBackAtl* {
        auto* fake = new FakeRewoCtrl(parent);
        fakes.push_back(fake);
        return fake;
      };
    windows = new CPlayBackWindows(page.get(), factory);
    page->SetPlaybackWindows(windows);
    page->show();
    QCoreApplication::processEvents();
    setupCalls.clear();
    for (FakeRewoCtrl* f : fakes) setupCalls.push_back(f->CallText());
    for (FakeRewoCtrl* f : fakes) f->ClearCalls();  // the set-up calls
  }
  void SetUp() override { MakePage(false); }
  void TearDown() override {
    page.reset();
    fakes.clear();
  }

  // Row r as a local camera's day with the given files.
  _PB_STATUS& LocalRow(int r, std::list<_REC_FILE_ITEM> files) {
    if (!page->m_bPlayByTime) page->OnBnClickedBtnPlayByTime();  // the timeline shows
    _PB_STATUS& s = page->m_rows.Row(r);
    s.nIndex = r;
    s.key = "127.0.1." + std::to_string(r + 1);
    s.dayInfo.files = std::move(files);
    s.dayInfo.channel = 0;
    s.dayInfo.minuteMap.assign(1440, 'C');
    for (const _REC_FILE_ITEM& f : s.dayInfo.files) s.dayInfo.minuteMap[std::min(1439, f.startSecond / 60)] = 'A';
    page->m_pTimeBar->SetRowRecord(std::string(1440, 'A').c_str(), s.key.c_str(), r);
    return s;
  }
  std::string Calls(int w) {
    std::string text = fakes[w]->CallText();
    fakes[w]->ClearCalls();
    return text;
  }
  void Notify(int w, int type, const QString& text) { fakes[w]->RaiseNotify(type, text); }

  std::unique_ptr<CSearchRecDlg> page;
  CPlayBackWindows* windows = nullptr;  // owned by the page
  std::vector<FakeRewoCtrl*> fakes;
  std::vector<std::string> setupCalls;
};

const std::list<_REC_FILE_ITEM> kDay = {{"/r/010000.avi", 600, 3600}, {"/r/011500.avi", 300, 4500}};

// Snapshots of the windows go to the logged-in user's save folder (GBK in the
// login history), else to "Picture" in the program folder; a folder saved on
// the Storage page later reaches every window.
TEST_F(PlaybackWindowsTest, PlayersSnapshotIntoTheUsersSaveFolder) {
  ASSERT_EQ(fakes.size(), 9u);
  for (size_t w = 0; w < fakes.size(); ++w)
    EXPECT_NE(setupCalls[w].find("SetSavePath(1," + GetAppPath() + "Picture)"), std::string::npos) << w;

  LoginInfo login{};
  kavo::CopyField(login.UserName, "op");
  kavo::CopyField(login.SavePath, kavo::Utf8ToGbk("/srv/中文"));
  g_lstLoginInfo = {login};
  kavo::CopyField(g_szCurUserName, "op");
  page.reset();
  fakes.clear();
  MakePage(false);
  for (size_t w = 0; w < fakes.size(); ++w)
    EXPECT_NE(setupCalls[w].find("SetSavePath(1,/srv/中文)"), std::string::npos) << w;

  page->SetPlayersSavePath(0, kavo::Utf8ToGbk("/srv/新"));
  for (size_t w = 0; w < fakes.size(); ++w) EXPECT_NE(Calls(w).find("SetSavePath(0,/srv/新)"), std::string::npos) << w;
  g_lstLoginInfo.clear();
  g_szCurUserName[0] = '\0';
}

TEST_F(PlaybackWindowsTest, NineWindowsWithControlIdsLaidOutBySplit) {
  ASSERT_EQ(fakes.size(), 9u);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(fakes[i]->ControlId(), 10000 + i);
    EXPECT_EQ(fakes[i]->objectName(), QString::number(10000 + i));
    EXPECT_EQ(fakes[i]->parentWidget(), page->PlaybackArea());
  }
  // The page 781 wide with the list shown: PH = 667 - 360.
  const int A = page->PlaybackArea()->width(), PH = page->PlaybackArea()->height() - 5;
  EXPECT_EQ(A, 781);
  EXPECT_EQ(PH, 307);
  EXPECT_EQ(fakes[3]->geometry(), QRect(A / 2 + 8, PH / 2 + 5, (A - 22) / 2, PH / 2 - 2));
  EXPECT_FALSE(fakes[4]->isVisible());
  page->SetSplitCount(9);
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(fakes[i]->isVisible()) << i;
  EXPECT_EQ(fakes[8]->geometry(), QRect(2 * (A / 3) + 2, 2 * (PH / 3) + 2, A / 3 - 4, PH / 3 - 4));
  page->SetSplitCount(16);  // nine at most
  EXPECT_TRUE(fakes[8]->isVisible());
  page->SetSplitCount(1);
  EXPECT_TRUE(fakes[0]->isVisible());
  EXPECT_FALSE(fakes[1]->isVisible());
  // The frame goes round the selected window, one pixel out.
  EXPECT_EQ(windows->FrameRect(), fakes[0]->geometry().adjusted(-1, -1, 1, 1));
  fakes[0]->RaiseMouse(kavo::kRewoLButtonUp, 5, 5);
  EXPECT_EQ(page->m_nCurWnd, 0);
  page->SetSplitCount(4);
  fakes[2]->RaiseMouse(kavo::kRewoLButtonUp, 5, 5);
  EXPECT_EQ(page->m_nCurWnd, 2);
  EXPECT_EQ(windows->FrameRect(), fakes[2]->geometry().adjusted(-1, -1, 1, 1));
  fakes[1]->zoomMode = 1;  // a zooming window keeps its clicks
  fakes[1]->RaiseMouse(kavo::kRewoLButtonUp, 5, 5);
  EXPECT_EQ(page->m_nCurWnd, 2);
  // Settings reach every window.
  page->SetMouseMode(2);
  page->SetPlayersFullDisp(1);
  EXPECT_NE(fakes[5]->CallText().find("SetMouseMode(2)"), std::string::npos);
}

TEST_F(PlaybackWindowsTest, TimelineRowCallOrdersAndRowState) {
  _PB_STATUS& s = LocalRow(0, kDay);
  Calls(0);
  page->OnTimeBarDblClk(0, 3723);  // 01:02:03, inside the first file
  EXPECT_EQ(Calls(0), "SetControl(3,0) SetControl(9,1) OpenFile(/r/010000.avi) SetPlayTime(1,123)");
  EXPECT_EQ(s.playing, 1);
  EXPECT_EQ(s.window, 0);
  EXPECT_EQ(s.StartSeconds, 3600);
  EXPECT_EQ(s.dayInfo.curFile, 1);
  EXPECT_EQ(windows->WndFile(0), "/r/010000.avi");

  // Playing: the file found is opened again and the position set.
  page->OnTimeBarDblClk(0, 4300);  // the gap: the later file from its start
  EXPECT_EQ(Calls(0), "Stop() SetControl(9,1) OpenFile(/r/011500.avi) SetPlayTime(1,0)");
  EXPECT_EQ(s.StartSeconds, 4500);
  EXPECT_EQ(s.dayInfo.curFile, 2);
  page->OnTimeBarDblClk(0, 4900);  // after the last file: nothing at all
  EXPECT_EQ(Calls(0), "");
  page->OnTimeBarDblClk(0, 200000);  // clamped to 23:59:59, also after the last file
  EXPECT_EQ(Calls(0), "");

  // Progress moves the row's mark by the file's start.
  Notify(0, kavo::kRewoNotifyProgress, "7");
  EXPECT_EQ(page->m_pTimeBar->GetPlayPos(0), 4507);
  Notify(8, kavo::kRewoNotifyProgress, "9");  // a window no row plays in
  EXPECT_EQ(page->m_pTimeBar->GetPlayPos(0), 4507);

  // The end of the last file stops the window and frees the row's window.
  Notify(0, kavo::kRewoNotifyFileEnd, "");
  EXPECT_EQ(Calls(0), "Stop()");
  EXPECT_EQ(s.playing, 0);
  EXPECT_EQ(s.window, -1);
  EXPECT_EQ(s.StartSeconds, 0);
  EXPECT_EQ(s.dayInfo.curFile, 0);
  EXPECT_EQ(page->m_pTimeBar->GetPlayPos(0), 0);
}

TEST_F(PlaybackWindowsTest, FileEndOpensTheNextFileOfTheDay) {
  _PB_STATUS& s = LocalRow(1, kDay);
  page->m_nCurWnd = 3;
  page->OnTimeBarDblClk(1, 100);  // before the first file: the first from its start
  ASSERT_EQ(s.window, 3);
  EXPECT_EQ(Calls(3), "SetControl(3,0) SetControl(9,1) OpenFile(/r/010000.avi) SetPlayTime(1,0)");
  Notify(3, kavo::kRewoNotifyFileEnd, "");
  EXPECT_EQ(Calls(3), "OpenFile(/r/011500.avi)");
  EXPECT_EQ(s.playing, 1);
  EXPECT_EQ(s.StartSeconds, 4500);
  EXPECT_EQ(windows->WndFile(3), "/r/011500.avi");
  // The stop button of the window ends the row's playback.
  fakes[3]->RaiseCtrlCmd(kavo::kRewoCmdStop, 0);
  EXPECT_EQ(s.playing, 0);
  EXPECT_EQ(s.window, -1);
  EXPECT_EQ(page->m_pTimeBar->GetPlayPos(1), 0);
}

TEST_F(PlaybackWindowsTest, ADoubleClickOnTheNameReleasesTheRow) {
  struct Case {
    long state;
    const char* calls;
  };
  for (const Case& c : {Case{kavo::kRewoPlaying, "GetPlayState() Stop()"}, Case{kavo::kRewoEnded, "GetPlayState()"}}) {
    _PB_STATUS& s = LocalRow(0, kDay);
    page->OnTimeBarDblClk(0, 3700);
    ASSERT_EQ(s.window, 0);
    Calls(0);
    fakes[0]->playState = c.state;
    page->OnTimeBarDblClk(0, -100);
    EXPECT_EQ(Calls(0), c.calls);
    EXPECT_EQ(s.nIndex, -1);
    EXPECT_EQ(s.window, -1);
    EXPECT_TRUE(s.key.empty());
    EXPECT_EQ(s.playing, 0);
    // The row plays nothing until it is assigned again.
    page->OnTimeBarDblClk(0, 3700);
    EXPECT_EQ(Calls(0), "");
    fakes[0]->Stop();
    Calls(0);
  }
}

TEST_F(PlaybackWindowsTest, RowsTakeOnlyShownFreeWindowsNoRowHolds) {
  // The selected window is idle but a row holds it: no row starts anywhere.
  LocalRow(0, kDay).window = 0;
  LocalRow(1, kDay);
  page->OnTimeBarDblClk(1, 3700);
  EXPECT_EQ(page->m_rows.Row(1).playing, 0);
  for (FakeRewoCtrl* f : fakes) EXPECT_EQ(f->CallText().find("OpenFile"), std::string::npos);
  // A list playback takes the selected window all the same.
  EXPECT_EQ(windows->PlayFile(0, "/r/list.avi"), 0);
  EXPECT_EQ(Calls(0), "Stop() SetControl(3,0) SetControl(9,1) OpenFile(/r/list.avi)");
  // Selected window busy, 1 to 3 held: windows 4 to 8 are hidden, so nothing.
  for (int r = 2; r <= 4; ++r) LocalRow(r, kDay).window = r - 1;
  page->OnTimeBarDblClk(1, 3700);
  EXPECT_EQ(page->m_rows.Row(1).playing, 0);
  // With nine shown the row goes to window 4.
  page->SetSplitCount(9);
  page->OnTimeBarDblClk(1, 3700);
  EXPECT_EQ(page->m_rows.Row(1).window, 4);
  // The ninth window's progress moves its row too.
  for (int w = 5; w <= 7; ++w) fakes[w]->playState = kavo::kRewoPlaying;
  LocalRow(5, kDay);
  page->OnTimeBarDblClk(5, 3610);
  ASSERT_EQ(page->m_rows.Row(5).window, 8);
  Notify(8, kavo::kRewoNotifyProgress, "3");
  EXPECT_EQ(page->m_pTimeBar->GetPlayPos(5), 3603);
}

// The Play button of the synchronous playback starts every assigned row at
// the picked time, each in the next free window, and keeps the selection.
TEST_F(PlaybackWindowsTest, SyncPlayStartsEveryRowInTheNextFreeWindow) {
  for (int r = 0; r < 3; ++r) LocalRow(r, kDay);
  LocalRow(3, {});  // no record that day: takes no part
  page->m_nCurWnd = 2;
  static_cast<QCheckBox*>(page->Ctrl(CSearchRecDlg::IDC_CHECK_SYNC))->setChecked(true);
  page->OnBnClickedCheckSync();
  static_cast<QTimeEdit*>(page->Ctrl(CSearchRecDlg::IDC_SYNC_TIME))->setTime(QTime(1, 0, 10));
  page->OnBnClickedBtnPlay();
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(page->m_rows.Row(r).window, r) << r;
    EXPECT_EQ(Calls(r), "SetControl(3,0) SetControl(9,1) OpenFile(/r/010000.avi) SetPlayTime(1,10)") << r;
  }
  EXPECT_EQ(page->m_rows.Row(3).playing, 0);
  EXPECT_EQ(page->m_nCurWnd, 2);
}

TEST_F(PlaybackWindowsTest, StatusColumnShowsThePlayingWindows) {
  for (int r = 0; r < 3; ++r) page->m_pList->AddRow(r, QString("file%1").arg(r));
  page->m_nCurWnd = 1;
  ASSERT_EQ(windows->PlayFile(2, "/r/a.avi"), 1);
  page->m_paging.wndListRow[1] = 2;
  page->m_paging.wndListRow[0] = -1;
  windows->OnStatusTimer();
  EXPECT_EQ(page->m_pList->GetItemText(2, 3), "Window 2: Playing...");
  EXPECT_EQ(page->m_pList->GetItemText(0, 3), "");
  fakes[1]->Stop();
  windows->OnStatusTimer();
  EXPECT_EQ(page->m_pList->GetItemText(2, 3), "");
  // Stop all: every window's StopPlay, rows left alone.
  LocalRow(0, kDay);
  page->OnTimeBarDblClk(0, 3700);
  windows->StopAll();
  for (FakeRewoCtrl* f : fakes) EXPECT_NE(f->CallText().find("StopPlay()"), std::string::npos);
  EXPECT_EQ(page->m_rows.Row(0).playing, 1);
}

TEST_F(PlaybackWindowsTest, FullScreenAndOneEscBack) {
  QWidget host;
  host.resize(1100, 800);
  page->setParent(&host);
  page->setGeometry(235, 91, 781, 667);
  host.show();
  const QRect before = page->geometry();
  page->SwitchFullScreen();
  EXPECT_EQ(page->m_bFullScreen, 1);
  EXPECT_TRUE(page->isWindow());
  // A window of the main window's own, which a window manager keeps above it.
  EXPECT_EQ(page->parentWidget(), &host);
  EXPECT_EQ(page->windowType(), Qt::Tool);
  EXPECT_EQ(page->geometry(), QRect(0, 0, 1280, 1024));
  // The windows take the whole height: PH = 1024 - 5.
  EXPECT_EQ(page->PlaybackArea()->height(), 1024);
  EXPECT_FALSE(page->m_pList->isVisible());
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR"))
    page->grab().save(QString(dir) + "/playback-fullscreen.png");

  // Esc pressed and released where the focus is: full screen ends once.
  QTest::keyPress(fakes[2], Qt::Key_Escape);
  QTest::keyRelease(fakes[2], Qt::Key_Escape);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(page->m_bFullScreen, 0);
  EXPECT_EQ(page->parentWidget(), &host);
  EXPECT_EQ(page->geometry(), before);
  EXPECT_TRUE(page->m_pList->isVisible());
  QTest::keyClick(fakes[2], Qt::Key_Escape);  // no longer full screen: nothing happens
  QCoreApplication::processEvents();
  EXPECT_EQ(page->m_bFullScreen, 0);

  // One window shown and playing: the player itself takes the screen, and a
  // double click on it gives it back.
  page->SetSplitCount(1);
  fakes[0]->playState = kavo::kRewoPlaying;
  Calls(0);
  page->SwitchFullScreen();
  EXPECT_EQ(Calls(0), "SetFullScreen(1)");
  EXPECT_TRUE(windows->IsCtrlFullScreen());
  EXPECT_EQ(page->parentWidget(), &host);
  fakes[0]->RaiseMouse(kavo::kRewoLButtonDblClk, 5, 5);
  EXPECT_EQ(Calls(0), "SetFullScreen(0)");
  EXPECT_FALSE(windows->IsCtrlFullScreen());
  EXPECT_EQ(page->m_bFullScreen, 0);
  page->setParent(nullptr);
}

// The real player: a day of two real files; a double click at a second in
// the first plays it from there, its end opens the second, the row's mark
// follows, and the end of the day frees the row. A list double click plays
// a file as well.
TEST_F(PlaybackWindowsTest, RealPlayersPlayADayIntoItsNextFile) {
  page.reset();
  fakes.clear();
  MakePage(true);
  rectest::TempDir dir;
  const std::string a = rewotest::MakeFfmpegFile(dir.File("010000-vv-1.mp4"), "h264", 3);
  // No sound: the selected window is heard, and tests play into no sound server.
  const std::string b = rewotest::MakeFfmpegFile(dir.File("010003-vv-1.avi"), "h264", 2);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  page->OnBnClickedBtnPlayByTime();
  // 02:00:00 and 02:00:03; the double click lands near 01:00, before the
  // first file, which then plays from its start.
  _PB_STATUS& s = LocalRow(0, {{a, 3, 7200}, {b, 2, 7203}});
  CPlayBackTollBar* bar = page->m_pTimeBar;
  const int barWidth = timebar::BarWidth(bar->width());
  QTest::mouseDClick(bar, Qt::LeftButton, {},
                     QPoint(timebar::kNameWidth + barWidth * 3600 / 86400, timebar::kRowsTop + 10));
  ASSERT_EQ(s.window, 0);
  auto* player = static_cast<kavo::CRewoPlayer*>(windows->Player(0));
  EXPECT_EQ(player->IsPlaying(), 1);
  EXPECT_EQ(windows->WndFile(0), a);
  EXPECT_TRUE(WaitFor([&] { return bar->GetPlayPos(0) >= 7201; }));
  if (const char* shots = std::getenv("KAVO_SCREENSHOT_DIR"))
    page->grab().save(QString(shots) + "/playback-day-row.png");
  EXPECT_TRUE(WaitFor([&] { return windows->WndFile(0) == b; }));
  EXPECT_EQ(s.StartSeconds, 7203);
  EXPECT_TRUE(WaitFor([&] { return bar->GetPlayPos(0) >= 7204; }));
  EXPECT_TRUE(WaitFor([&] { return s.playing == 0; }));
  EXPECT_EQ(s.window, -1);
  EXPECT_EQ(player->IsPlaying(), 0);

  page->OnBnClickedBtnPlayByFile();
  EXPECT_EQ(windows->PlayFile(0, b), 0);
  EXPECT_EQ(player->IsPlaying(), 1);
  EXPECT_TRUE(WaitFor([&] { return player->PositionMs() >= 0; }));
}

}  // namespace
