// The grid and its windows on recording fakes of the stream components:
// which stream opens where, which stream survives a stop, the stream rules of
// the layouts and of maximise, the window rectangles of every layout, the
// display-state machine, the drag swap, the saved windows and the operator
// actions.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>

#include <cstring>
#include <filesystem>

#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/RecoverFile.h"
#include "core/Settings.h"
#include "live/CRtspEvents.h"
#include "live/CVideoManagerDlg.h"
#include "live/CVideoWnd.h"
#include "live/CVideoWndCoord.h"
#include "live/CVssPlayer.h"
#include "sdk/mirtel/FakeMirtelCtrl.h"
#include "sdk/pulvex/FakePulvexCtrl.h"
#include "sys/DialogService.h"
#include "sys/StringTable.h"
#include "tests/live/LiveTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace kavo::test;

namespace {

// Gives each test a new main grid of 64 windows, laid out as four, on fake components. Cameras go
// through the rig, which adds them to the device list with their stream sessions; the urls the
// grid asks for are read back from the fake pull client's call list.
class VideoManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These globals outlive a test and some tests change them, so they are set again before the
    // grid is built.
    g_nAutoSwitchStream = 1;
    g_nDefDisplayMode = 4;
    g_nCurPage = 0;
    g_nScreenWidth = 1280;
    g_nScreenHeight = 1024;
    std::strcpy(g_szCurUserName, "admin");
    g_lstRecoverInfo.clear();
    mainWnd.resize(1280, 1024);
    mgr = std::make_unique<CVideoManagerDlg>(0, 0, 1000, 800, &mainWnd, 0);
  }
  void TearDown() override {
    // The grids go first, while the parent widget, the sessions and the fakes they use still
    // exist. The saved windows are cleared after that, so nothing left in the list reaches the
    // next test.
    ext.reset();
    mgr.reset();
    g_lstRecoverInfo.clear();
  }
  DevInfo* Camera(const char* name, const char* suffix = "") {
    DevInfo d = MakeDev(name);
    std::strcpy(d.Resolution, suffix);
    return rig.Add(d);
  }
  CVideoWnd* W(int i) { return mgr->Wnd(i); }
  // With 0 as the fourth argument the stream goes to the window named and not to the next free
  // one. With 0 as the seventh the number is not checked against the layout, though -1 and 64 are
  // still refused.
  int Open(int wnd, DevInfo* dev) { return mgr->AddWatch(wnd, dev, 1, 0, 0, 1, 0, 1); }
  std::vector<std::string> Urls() { return Matching(pulvex.Calls(), "AddStream "); }
  // The stream asked for, without the line that names its fallback.
  std::string LastUrl() {
    auto u = Urls();
    return u.empty() ? "" : u.back().substr(10, u.back().find_first_of(" \r", 10) - 10);
  }
  // Empty means the main stream and "cif" the sub stream, so the tests read a window's stream from
  // this text.
  std::string Suffix(int wnd) { return W(wnd)->m_DevInfo.Resolution; }

  // The order of these members matters, since they are destroyed from the last to the first: the
  // grids before their parent widget, and the rig before the pull client it points to.
  FakeComponents fakes;
  TestHost host;
  kavo::FakePulvexCtrl pulvex;
  DeviceRig rig{&pulvex};
  QWidget mainWnd;  // the main window the grid is a child of
  std::unique_ptr<CVideoManagerDlg> mgr, ext;
};

// The expected rectangles come from CVideoWndCoord itself, so this checks that the grid applies
// them to the right windows, not that the numbers are right. Visibility and m_bInLayout have to
// change together.
TEST_F(VideoManagerTest, EveryLayoutPlacesItsWindows) {
  const int modes[] = {1, 4, 6, 8, 9, 10, 13, 16, 25, 36, 49, 64};
  for (int mode : modes) {
    mgr->SetDisplayMode(mode, 0, 0);
    ASSERT_EQ(mgr->m_nDispMode, mode);
    CVideoWndCoord coord(0, 0, 1000, 800, mode);
    int shown = 0;
    for (int i = 0; i < 64; ++i) {
      CVideoWnd* w = W(i);
      // A layout of n shows windows 0 to n-1. Mode 1 differs: it shows the selected window,
      // whatever its number, and gives it rectangle 0.
      if (mode == 1 ? i == mgr->m_nSelWnd : i < mode) {
        const VideoWndRect& r = coord.Rect(mode == 1 ? 0 : i);
        EXPECT_EQ(w->geometry(), QRect(r.x, r.y, r.w, r.h)) << "mode " << mode << " window " << i;
        // The picture leaves a border of 2 pixels on each side, so a window of 500 by 400 draws in
        // 496 by 396.
        EXPECT_EQ(w->RenderArea()->geometry(), QRect(2, 2, r.w - 4, r.h - 4));
        EXPECT_EQ(w->m_bInLayout, 1);
        EXPECT_FALSE(w->isHidden());
        ++shown;
      } else {
        EXPECT_EQ(w->m_bInLayout, 0);
        EXPECT_TRUE(w->isHidden()) << "mode " << mode << " window " << i;
      }
    }
    EXPECT_EQ(shown, mode);
    EXPECT_EQ(mgr->m_nWndCount, mode);
  }
  mgr->SetDisplayMode(5, 0, 0);  // not a layout: only stored
  EXPECT_EQ(mgr->m_nDispMode, 5);
  // The loop ended on 64 windows, and the unknown mode leaves that count as it was.
  EXPECT_EQ(mgr->m_nWndCount, 64);
}

TEST_F(VideoManagerTest, ARefusedLoginStaysOnTheWindowUntilVideoFlows) {
  CVideoWnd* w = W(0);
  // The states the pull client reports for a camera with the wrong password:
  // refused, then the offline reports of later attempts; then the stream.
  w->SetSignalLost(true, NoSignalReason::kLoginRefused);
  EXPECT_TRUE(w->SignalLost());
  EXPECT_TRUE(w->LoginRefused());
  w->SetSignalLost(true);
  EXPECT_TRUE(w->LoginRefused()) << "an offline report does not hide why";
  // Returning video clears the reason together with the loss. If the reason stayed, the plain loss
  // below would read as a refused login.
  w->SetSignalLost(false);
  EXPECT_FALSE(w->SignalLost());
  EXPECT_FALSE(w->LoginRefused());
  w->SetSignalLost(true);
  EXPECT_TRUE(w->SignalLost());
  EXPECT_FALSE(w->LoginRefused()) << "a plain loss reads as one";
}

TEST_F(VideoManagerTest, SmallLayoutsOpenTheMainStream) {
  // The camera asks for the sub stream, but the four-window layout overrides its suffix: the url
  // ends in mpeg4, not mpeg4cif, and the stream type becomes 1, the main stream.
  DevInfo* a = Camera("CamA", "cif");
  ASSERT_EQ(Open(0, a), 0);
  EXPECT_EQ(LastUrl(), "rtsp://127.0.0.1:554/mpeg4");
  EXPECT_TRUE(W(0)->m_bWatching);
  EXPECT_EQ(a->IsWatching, 1);
  EXPECT_EQ(a->CurStreamType, 1);
  EXPECT_GT(a->StreamId1, 0);
  EXPECT_TRUE(host.Called("RefreshDevStatus"));
  // Opening it again elsewhere in a small layout first clears the other window.
  ASSERT_EQ(Open(2, a), 0);
  EXPECT_FALSE(W(0)->m_bWatching);
  EXPECT_TRUE(W(2)->m_bWatching);
  mgr->SetDisplayMode(16, 0, 0);
  DevInfo* b = Camera("CamB", "cif");
  ASSERT_EQ(Open(5, b), 0);
  EXPECT_EQ(LastUrl(), "rtsp://127.0.0.1:554/mpeg4cif") << "16 windows keep the sub stream";
}

// Counts opens to show when the rule acts. Two cameras make 2; going from 4 to 16 windows reopens
// both as sub streams, 4; 9 and 25 change nothing; back at 4 both reopen as main, 6. Each of the
// four reopenings deletes the stream it replaces.
TEST_F(VideoManagerTest, LayoutsSwitchStreamsMainSubMain) {
  DevInfo* a = Camera("CamA");
  DevInfo* b = Camera("CamB");
  Open(0, a);
  Open(1, b);
  ASSERT_EQ(Urls().size(), 2u);
  mgr->SetDisplayMode(16, 0, 0);
  EXPECT_EQ(Suffix(0), "cif");
  EXPECT_EQ(Suffix(1), "cif");
  EXPECT_EQ(LastUrl(), "rtsp://127.0.0.1:554/mpeg4cif");
  EXPECT_EQ(Urls().size(), 4u);
  // Marks the switch as the layout's doing; a window the operator switched is left out of the
  // rule, as the next test shows.
  EXPECT_EQ(W(0)->m_bSwitchByRule, 1);
  mgr->SetDisplayMode(9, 0, 0);  // 16 -> 9: no rule, windows 9..15 hidden
  // Both windows already carry the sub stream, so the larger layout finds nothing to switch.
  mgr->SetDisplayMode(25, 0, 0);
  EXPECT_EQ(Urls().size(), 4u);
  mgr->SetDisplayMode(4, 0, 0);
  EXPECT_EQ(Suffix(0), "");
  EXPECT_EQ(Suffix(1), "");
  EXPECT_EQ(Urls().size(), 6u);
  EXPECT_EQ(LastUrl(), "rtsp://127.0.0.1:554/mpeg4");
  // Only one stream of each device runs: the old ones were deleted.
  EXPECT_EQ(Matching(pulvex.Calls(), "DeleteStream").size(), 4u);
  // Without automatic switching nothing moves.
  g_nAutoSwitchStream = 0;
  mgr->SetDisplayMode(16, 0, 0);
  EXPECT_EQ(Urls().size(), 6u);
  g_nAutoSwitchStream = 1;
}

TEST_F(VideoManagerTest, AHandSwitchedWindowIsLeftAloneUntilStopped) {
  DevInfo* a = Camera("CamA");
  mgr->SetDisplayMode(16, 0, 0);
  // A 16-window layout does not force the sub stream at opening: the camera's own suffix is empty,
  // so the main stream comes. The rule acts when the layout changes.
  Open(0, a);
  EXPECT_EQ(LastUrl(), "rtsp://127.0.0.1:554/mpeg4");
  mgr->SelectWnd(0);
  mgr->SwitchCifD1();  // operator: to the sub stream
  EXPECT_EQ(Suffix(0), "cif");
  mgr->SetDisplayMode(4, 0, 0);
  EXPECT_EQ(Suffix(0), "cif") << "switched by hand: the layout rule leaves it";
  // Stopping forgets the switch made by hand. The window then reopens in the four-window grid,
  // where the main stream is used, so the "cif" found after the next layout change is the rule's
  // work.
  mgr->OnStopWatch();
  Open(0, a);
  mgr->SetDisplayMode(16, 0, 0);
  EXPECT_EQ(Suffix(0), "cif") << "stopped and reopened: the rule applies again";
}

TEST_F(VideoManagerTest, MaximiseSwitchesASubStreamToMainAndBack) {
  DevInfo* a = Camera("CamA", "cif");
  mgr->SetDisplayMode(16, 0, 0);
  Open(3, a);
  // Taken after the first open, so the two extra opens expected below are one to the main stream
  // on maximising and one back to the sub stream on restoring.
  const size_t before = Urls().size();
  mgr->OnWndMouseMsg(LIVE_WM_LBUTTONDBLCLK, 3);
  EXPECT_EQ(mgr->m_bMaxWnd, 1);
  EXPECT_EQ(mgr->m_nWndCount, 1);
  EXPECT_EQ(W(3)->geometry(), QRect(0, 0, 1000, 800));
  EXPECT_EQ(Suffix(3), "");
  // The window remembers that it was moved to the main stream, and the second double click takes
  // it back. The suffix alone would not tell this from a camera opened on main.
  EXPECT_EQ(W(3)->m_bSwitchToMain, 1);
  mgr->OnWndMouseMsg(LIVE_WM_LBUTTONDBLCLK, 3);
  EXPECT_EQ(mgr->m_bMaxWnd, 0);
  EXPECT_EQ(mgr->m_nWndCount, 16);
  EXPECT_EQ(Suffix(3), "cif");
  CVideoWndCoord coord(0, 0, 1000, 800, 16);
  EXPECT_EQ(W(3)->geometry(), QRect(coord.Rect(3).x, coord.Rect(3).y, coord.Rect(3).w, coord.Rect(3).h));
  EXPECT_EQ(Urls().size(), before + 2);
  // In a 4-window grid maximising changes no stream.
  mgr->SetDisplayMode(4, 0, 0);
  // In this grid the camera is already on its main stream, so enlarging it and restoring it leave
  // the count of opens unchanged.
  Open(0, Camera("CamB"));
  const size_t four = Urls().size();
  mgr->OnWndMouseMsg(LIVE_WM_LBUTTONDBLCLK, 0);
  mgr->OnWndMouseMsg(LIVE_WM_LBUTTONDBLCLK, 0);
  EXPECT_EQ(Urls().size(), four);
}

// What a double click does depends on the state. In mode 1 it enters and leaves full screen; in a
// grid it toggles m_bMaxWnd; in a full-screen grid it toggles m_bMaxInFull and full screen stays.
// The steps run in sequence on one grid, so each relies on the state the previous one left.
TEST_F(VideoManagerTest, DoubleClickStateTable) {
  mgr->SetDisplayMode(1, 0, 0);
  EXPECT_EQ(mgr->m_bSingleFull, 1);
  mgr->OnWndMouseMsg(LIVE_WM_LBUTTONDBLCLK, 0);
  EXPECT_EQ(mgr->m_bFullScreen, 1);
  // 1280 by 1024 is the size the fixture gives both the screen globals and the main window.
  // Leaving full screen must bring back the 1000 by 800 the grid was built with.
  EXPECT_EQ(mgr->geometry(), QRect(0, 0, 1280, 1024));
  EXPECT_EQ(W(0)->geometry(), QRect(0, 0, 1280, 1024));
  mgr->OnWndMouseMsg(LIVE_WM_LBUTTONDBLCLK, 0);
  EXPECT_EQ(mgr->m_bFullScreen, 0);
  EXPECT_EQ(mgr->geometry(), QRect(0, 0, 1000, 800));
  // Full screen of a grid: double clicks maximise and restore inside it.
  mgr->SetDisplayMode(9, 0, 0);
  mgr->FullScreen();
  EXPECT_EQ(mgr->m_bFullScreen, 1);
  mgr->OnWndMouseMsg(LIVE_WM_LBUTTONDBLCLK, 4);
  EXPECT_EQ(mgr->m_bMaxInFull, 1);
  EXPECT_EQ(mgr->m_nSelWnd, 4);
  mgr->OnWndMouseMsg(LIVE_WM_LBUTTONDBLCLK, 4);
  EXPECT_EQ(mgr->m_bMaxInFull, 0);
  EXPECT_EQ(mgr->m_nWndCount, 9);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  EXPECT_TRUE(mgr->OnKeyMsg(&esc));
  EXPECT_EQ(mgr->m_bFullScreen, 0);
  EXPECT_TRUE(mgr->OnKeyMsg(&esc)) << "Esc is consumed even when it does nothing";
  EXPECT_EQ(mgr->m_bFullScreen, 0);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QKeyEvent altF4(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  // A true result means the key goes no further: Enter and Alt+F4 are held back here, while an
  // ordinary letter is passed on.
  EXPECT_TRUE(mgr->OnKeyMsg(&enter));
  EXPECT_TRUE(mgr->OnKeyMsg(&altF4));
  EXPECT_FALSE(mgr->OnKeyMsg(&letter));
  // A maximised window going full screen stays alone: the grid becomes mode 1.
  mgr->OnWndMouseMsg(LIVE_WM_LBUTTONDBLCLK, 2);
  ASSERT_EQ(mgr->m_bMaxWnd, 1);
  mgr->FullScreen();
  EXPECT_EQ(mgr->m_nDispMode, 1);
  EXPECT_EQ(mgr->m_nSelWnd, 2);
  // FullScreen is a toggle, so this second call leaves full screen again.
  mgr->FullScreen();
}

TEST_F(VideoManagerTest, SixteenToNineHidesButKeepsWatches) {
  mgr->SetDisplayMode(16, 0, 0);
  DevInfo* a = Camera("CamA", "cif");
  Open(12, a);
  // Opening a stream also selects its window. Window 12 is outside the nine-window layout, so the
  // selection has to fall back to 0, while the hidden window keeps its stream.
  ASSERT_EQ(mgr->m_nSelWnd, 12);
  mgr->SetDisplayMode(9, 0, 0);
  EXPECT_EQ(mgr->m_nSelWnd, 0);
  EXPECT_TRUE(W(12)->isHidden());
  EXPECT_TRUE(W(12)->m_bWatching);
  EXPECT_TRUE(Matching(pulvex.Calls(), "DeleteStream").empty());
}

TEST_F(VideoManagerTest, DoubleClickInTheTreeFindsTheNextFreeWindow) {
  DevInfo* devs[5];
  for (int i = 0; i < 5; ++i) devs[i] = Camera(("Cam" + std::to_string(i)).c_str());
  // The 1 in fourth place asks for a free window, starting from the selected one. Cam0 takes
  // window 0; Cam1 finds 0 busy and takes 1; Cam2 takes 3, selected by hand; Cam3 finds 3 busy and
  // wraps to 2, which becomes selected; Cam4 finds none free and replaces the camera in 2.
  auto tree = [&](DevInfo* d) { return mgr->AddWatch(mgr->m_nSelWnd, d, 1, 1, 0, 1, 0, 1); };
  tree(devs[0]);
  EXPECT_TRUE(W(0)->m_bWatching);
  tree(devs[1]);
  EXPECT_TRUE(W(1)->m_bWatching) << "the selected window is busy: the next free one";
  mgr->SelectWnd(3);
  tree(devs[2]);
  EXPECT_TRUE(W(3)->m_bWatching);
  tree(devs[3]);
  EXPECT_TRUE(W(2)->m_bWatching) << "wraps to the first free window from 0";
  tree(devs[4]);
  EXPECT_STREQ(W(2)->m_DevInfo.DevName, "Cam4") << "no free window: the selected one is replaced";
  EXPECT_EQ(mgr->HasFreeWnd(), 0);
}

// Two codes are told apart: -100 for a window number out of range, and -1 when the device or its
// stream cannot be opened.
TEST_F(VideoManagerTest, RefusalsOpenNothing) {
  DevInfo* a = Camera("CamA");
  EXPECT_EQ(mgr->AddWatch(5, a, 1, 0, 0, 1, 1, 1), -100) << "outside the 4 windows with the range check";
  EXPECT_EQ(mgr->AddWatch(64, a, 1, 0, 0, 1, 0, 1), -100);
  EXPECT_EQ(mgr->AddWatch(-1, a, 1, 0, 0, 1, 0, 1), -100);
  DevInfo gone = MakeDev("Gone");
  // The unlisted device borrows valid sessions, so its absence from the device list is the one
  // thing left to refuse it for.
  gone.pRtspEvent1 = a->pRtspEvent1;
  gone.pRtspEvent2 = a->pRtspEvent2;
  EXPECT_EQ(Open(1, &gone), -1) << "not in the device list";
  EXPECT_FALSE(W(1)->m_bWatching);
  DevInfo bare = MakeDev("Bare");
  // Pushed straight into the list and not through the rig, which would have given it sessions.
  g_lstDevInfo.push_back(bare);
  EXPECT_EQ(Open(2, &g_lstDevInfo.back()), -1) << "no stream sessions";
  // A stream id of 0 is the fake's way of refusing a url.
  pulvex.nextStreamId = 0;
  EXPECT_EQ(Open(3, a), -1) << "the pull client refused the url";
  EXPECT_FALSE(W(3)->m_bWatching);
  // A failed open has to leave the session free: no stream id on the device and type -1 on the
  // session, or a later open could take it for a running stream.
  EXPECT_EQ(a->StreamId1, 0);
  EXPECT_EQ(a->pRtspEvent1->m_nStreamType, -1);
  // One url in all: the earlier refusals ended before the pull client was asked.
  EXPECT_TRUE(Urls().size() == 1u);
}

TEST_F(VideoManagerTest, TwoWindowsOfOneStreamShareItsSession) {
  mgr->SetDisplayMode(16, 0, 0);
  DevInfo* a = Camera("CamA", "cif");
  Open(0, a);
  // The tree's drop in a 16 grid: same device, same stream.
  ASSERT_EQ(mgr->AddWatch(1, a, 1, 0, 0, 1, 0, 1), 0);
  EXPECT_EQ(Urls().size(), 1u);
  EXPECT_TRUE(W(1)->m_bWatching);
  EXPECT_FALSE(W(0)->m_bWatching) << "the new window takes the picture; the first is reset";
  // One session draws into one render area, so sharing it moves the picture and does not copy it.
  EXPECT_EQ(a->pRtspEvent1->RenderWnd(), W(1)->RenderArea());
  // Another window asking for the main stream while the sub stream shows opens it.
  DevInfo ask = *a;
  // The request is a copy, so asking for the main stream leaves the suffix of the listed camera at
  // "cif". The copied session pointers still lead to the same two sessions.
  std::strcpy(ask.Resolution, "");
  ASSERT_EQ(mgr->AddWatch(2, &ask, 1, 0, 0, 1, 0, 0), 0);
  EXPECT_EQ(LastUrl(), "rtsp://127.0.0.1:554/mpeg4");
  // The first session is busy with the sub stream for window 1, so the main stream goes to the
  // second one.
  EXPECT_EQ(a->pRtspEvent2->m_nStreamType, 1);
  EXPECT_TRUE(W(1)->m_bWatching);
  // Stopping one window ends only its own stream.
  mgr->StopWatch(2, 1);
  EXPECT_EQ(a->pRtspEvent2->m_lStreamId, 0);
  EXPECT_GT(a->pRtspEvent1->m_lStreamId, 0);
  // Window 1 still shows the sub stream, so the device counts as watched although one of its
  // windows was stopped.
  EXPECT_EQ(a->IsWatching, 1);
}

TEST_F(VideoManagerTest, ABusySessionIsStoppedBeforeANewStreamOrRefused) {
  DevInfo* a = Camera("CamA");
  mgr->SetDisplayMode(16, 0, 0);
  // Both sessions carry the sub stream's type: nothing uses the first.
  a->pRtspEvent1->SetStreamInfo(77, 0, 0, 0);
  // The device's StreamId1 and StreamId2 mirror the ids held by its sessions. A test that sets a
  // session by hand must set both, or the grid works from two different answers.
  a->StreamId1 = 77;
  a->pRtspEvent2->SetStreamInfo(78, 0, 0, 0);
  a->StreamId2 = 78;
  // Recording makes the second session untouchable. The first holds a stream that no window shows
  // and no recording uses, so it is the one to stop and use again.
  a->pRtspEvent2->m_bRecording = 1;
  ASSERT_EQ(Open(0, a), 0);
  EXPECT_FALSE(Matching(pulvex.Calls(), "DeleteStream 77").empty()) << "the old pull stream is not leaked";
  EXPECT_NE(a->StreamId1, 77);
  EXPECT_EQ(a->StreamId2, 78);
  // Ends the stream just opened, which frees the first session for the next setup.
  mgr->StopWatch(0, 1);
  // Now the first one records too: the open is refused, nothing is deleted.
  a->pRtspEvent1->SetStreamInfo(79, 0, 0, 0);
  a->StreamId1 = 79;
  a->pRtspEvent1->m_bRecording = 1;
  const size_t opens = Urls().size();
  EXPECT_EQ(Open(1, a), -1);
  EXPECT_EQ(Urls().size(), opens);
  EXPECT_TRUE(Matching(pulvex.Calls(), "DeleteStream 79").empty());
  // These flags were set without a recording behind them, so they are cleared by hand before the
  // fixture is torn down.
  a->pRtspEvent1->m_bRecording = 0;
  a->pRtspEvent2->m_bRecording = 0;
}

TEST_F(VideoManagerTest, AStrategyRecordingKeepsItsStream) {
  mgr->SetDisplayMode(16, 0, 0);
  DevInfo* a = Camera("CamA");
  // Builds by hand what a running strategy recording looks like: stream 41 of type 1 in the first
  // session, the same id on the device, and the device marked as recording the main stream. These
  // values have to agree with one another.
  a->pRtspEvent1->SetStreamInfo(41, 1, 0, 0);
  a->StreamId1 = 41;
  ASSERT_GT(a->pRtspEvent1->StartRecord(41, 3600, 600, "/rec", 0, 0), 0);
  a->IsRecording = 1;
  a->CurRecStreamType = 1;
  ASSERT_EQ(mgr->AddWatch(0, a, 1, 0, 0, 1, 0, 0), 0);  // the main stream: binds the recording session
  // No url was requested: the window attaches to the stream the recording already pulls.
  EXPECT_TRUE(Urls().empty());
  EXPECT_EQ(a->pRtspEvent1->RenderWnd(), W(0)->RenderArea());
  DevInfo sub = *a;
  std::strcpy(sub.Resolution, "cif");
  ASSERT_EQ(mgr->AddWatch(1, &sub, 1, 0, 0, 1, 0, 0), 0);
  EXPECT_EQ(LastUrl(), "rtsp://127.0.0.1:554/mpeg4cif") << "the other type opens on the other session";
  EXPECT_EQ(a->StreamId2, a->pRtspEvent2->m_lStreamId.load());
  // Stopping the window takes away the picture, and m_bRenderMedia falls to 0. The stream, its id
  // and the recording stay, since deleting stream 41 would cut off the recording.
  mgr->StopWatch(0, 1);
  EXPECT_TRUE(Matching(pulvex.Calls(), "DeleteStream 41").empty());
  EXPECT_EQ(a->StreamId1, 41);
  EXPECT_EQ(a->pRtspEvent1->m_bRecording, 1);
  EXPECT_EQ(a->pRtspEvent1->m_bRenderMedia, 0);
  a->pRtspEvent1->StopRecord();
}

TEST_F(VideoManagerTest, AVideoServerShowsItsRecordingWhateverIsAsked) {
  DevInfo d = MakeDev("Dvs", "dvs-1", DEV_TYPE_DVS);
  DevInfo* dvs = rig.Add(d);
  dvs->pRtspEvent2->SetStreamInfo(51, 1, 0, 0);
  dvs->StreamId2 = 51;
  dvs->pRtspEvent2->StartRecord(51, 3600, 600, "/rec", 0, 0);
  dvs->IsRecording = 1;
  // The request is for the sub stream while session 2 records the main one. A camera would open a
  // second stream here, as in the test above; a video server's window joins the recording, so no
  // url is requested.
  std::strcpy(dvs->Resolution, "cif");
  mgr->SetDisplayMode(16, 0, 0);
  ASSERT_EQ(Open(0, dvs), 0);
  EXPECT_TRUE(Urls().empty());
  EXPECT_EQ(dvs->pRtspEvent2->RenderWnd(), W(0)->RenderArea());
  dvs->pRtspEvent2->StopRecord();
}

TEST_F(VideoManagerTest, DragSwapsWithinAndAcrossScreens) {
  DevInfo* a = Camera("CamA");
  DevInfo* b = Camera("CamB");
  Open(0, a);
  Open(1, b);
  const size_t opens = Urls().size();
  // DropOn accepts the render area as well as the window itself, which is used further down. The
  // swap exchanges the two windows' devices and points each session at its new render area.
  W(0)->DropOn(W(1)->RenderArea());
  EXPECT_STREQ(W(0)->m_DevInfo.DevName, "CamB");
  EXPECT_STREQ(W(1)->m_DevInfo.DevName, "CamA");
  EXPECT_EQ(Urls().size(), opens) << "the sessions move, no stream reopens";
  EXPECT_EQ(a->pRtspEvent1->RenderWnd(), W(1)->RenderArea());
  W(1)->DropOn(W(1)->RenderArea());  // onto itself: nothing
  EXPECT_STREQ(W(1)->m_DevInfo.DevName, "CamA");
  // Onto an empty window of an extension screen.
  ext = std::make_unique<CVideoManagerDlg>(1000, 0, 2000, 800, nullptr, 1);
  ext->m_nMonitorNum = 1;
  ext->SetDisplayMode(9, 0, 0);
  W(1)->DropOn(ext->Wnd(5));
  EXPECT_TRUE(ext->Wnd(5)->m_bWatching);
  EXPECT_STREQ(ext->Wnd(5)->m_DevInfo.DevName, "CamA");
  // Swapping with an empty window amounts to a move, so the source window is left empty.
  EXPECT_FALSE(W(1)->m_bWatching);
  EXPECT_EQ(a->pRtspEvent1->RenderWnd(), ext->Wnd(5)->RenderArea());
  // A drop on something that is no video window does nothing.
  QWidget elsewhere;
  W(0)->DropOn(&elsewhere);
  EXPECT_STREQ(W(0)->m_DevInfo.DevName, "CamB");
}

TEST_F(VideoManagerTest, OpenWindowsComeBackFromRecoverXml) {
  std::filesystem::create_directories(GetAppPath() + "Config");
  LoadRecoverInfo();  // writes the default file
  // LoadRecoverInfo needs the Config folder to exist. From here on the file follows the windows:
  // an open adds an entry and a stop takes it out.
  DevInfo* a = Camera("CamA");
  DevInfo* b = Camera("CamB");
  // The default stream is set apart from the current suffix, which stays empty, so CamB is first
  // opened on its main stream.
  std::strcpy(b->DefRes, "cif");
  mgr->SetDisplayMode(16, 0, 0);
  Open(0, a);
  Open(7, b);
  const std::string xml = ReadFile(GetAppPath() + "Config/Recover.xml");
  EXPECT_NE(xml.find("DevName=\"CamB\" WndNo=\"7\" MonitorNum=\"0\" DispMode=\"16\""), std::string::npos) << xml;
  mgr->StopWatch(0, 1);
  EXPECT_EQ(ReadFile(GetAppPath() + "Config/Recover.xml").find("CamA"), std::string::npos)
      << "a stopped window leaves the file";
  Open(0, a);
  // Acts out a restart: the grid and the list in memory go, and what comes back has to be read
  // from the file. Closing the grid must not remove its windows from the file, or the load below
  // would find no entries.
  mgr.reset();
  g_lstRecoverInfo.clear();
  // Blanks the current suffixes, so the "cif" expected at the end has to come from DefRes.
  for (DevInfo& d : g_lstDevInfo) std::strcpy(d.Resolution, "");

  LoadRecoverInfo();
  ASSERT_EQ(g_lstRecoverInfo.size(), 2u);
  mgr = std::make_unique<CVideoManagerDlg>(0, 0, 1000, 800, &mainWnd, 0);
  mgr->RecoverWatchStatus();
  // The new grid starts with four windows; 16 comes from the saved entries.
  EXPECT_EQ(mgr->m_nDispMode, 16);
  EXPECT_STREQ(W(0)->m_DevInfo.DevName, "CamA");
  EXPECT_STREQ(W(7)->m_DevInfo.DevName, "CamB");
  EXPECT_EQ(Suffix(7), "cif") << "a camera comes back on its default stream";
}

// Six entries, one of them usable. Window 70 exceeds the 64 windows, -3 is negative, 6 does not
// fit a layout of 4, 5 is no layout, and monitor 1 is not this grid. Window 3 of 9 remains.
TEST_F(VideoManagerTest, SavedWindowNumbersAreRangeChecked) {
  DevInfo* a = Camera("CamA");
  const std::string path = GetAppPath() + "Config/Recover.xml";
  std::filesystem::create_directories(GetAppPath() + "Config");
  WriteFile(
      path,
      "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<RecoverInfo>\n"
      "\t<SurStauts UserName=\"admin\" DevId=\"CamA\" DevName=\"CamA\" WndNo=\"70\" MonitorNum=\"0\" DispMode=\"64\" "
      "/>\n"
      "\t<SurStauts UserName=\"admin\" DevId=\"CamA\" DevName=\"CamA\" WndNo=\"-3\" MonitorNum=\"0\" DispMode=\"4\" "
      "/>\n"
      "\t<SurStauts UserName=\"admin\" DevId=\"CamA\" DevName=\"CamA\" WndNo=\"6\" MonitorNum=\"0\" DispMode=\"4\" />\n"
      "\t<SurStauts UserName=\"admin\" DevId=\"CamA\" DevName=\"CamA\" WndNo=\"1\" MonitorNum=\"0\" DispMode=\"5\" />\n"
      "\t<SurStauts UserName=\"admin\" DevId=\"CamA\" DevName=\"CamA\" WndNo=\"2\" MonitorNum=\"1\" DispMode=\"9\" />\n"
      "\t<SurStauts UserName=\"admin\" DevId=\"CamA\" DevName=\"CamA\" WndNo=\"3\" MonitorNum=\"0\" DispMode=\"9\" />\n"
      "</RecoverInfo>\n");
  LoadRecoverInfo();
  // Loading keeps all six entries, so the checks are the task of RecoverWatchStatus.
  ASSERT_EQ(g_lstRecoverInfo.size(), 6u);
  mgr->RecoverWatchStatus();
  // The layout also comes from the usable entry; a refused one must not set it.
  EXPECT_EQ(mgr->m_nDispMode, 9);
  int watching = 0;
  for (int i = 0; i < 64; ++i) watching += W(i)->m_bWatching;
  EXPECT_EQ(watching, 1);
  EXPECT_TRUE(W(3)->m_bWatching);
  EXPECT_EQ(a->IsWatching, 1);
}

TEST_F(VideoManagerTest, TalkAndSoundRules) {
  kavo::test::TestHost& h = host;
  FakeMirtelCtrl mirtel;
  DevInfo* a = Camera("CamA");
  DevInfo* b = Camera("CamB");
  // Both cameras share one fake, so the id in a recorded call tells which of them was meant:
  // SetTalk(1,0) switches CamA off.
  a->pMirtelCtrl = b->pMirtelCtrl = &mirtel;
  a->MirtelId = 1;
  b->MirtelId = 2;
  Open(0, a);
  Open(1, b);
  // No media arrives in this test, so the players are made by hand before sound is switched on.
  a->pRtspEvent1->CreatMediaRenderCtrl();
  b->pRtspEvent1->CreatMediaRenderCtrl();
  mgr->SelectWnd(0);
  a->Online = 0;
  EXPECT_EQ(mgr->OnSpeak(), -1) << "offline";
  EXPECT_TRUE(mirtel.CallsOf("SetTalk").empty());
  a->Online = 1;
  // Talk starts in two steps. OnSpeak sends the request and sets m_bTalkRequested; m_bTalkOn
  // follows when the device's answer comes in through SetSpeakStatus. Code that needs to know
  // whether talk really runs has to read the second flag.
  EXPECT_EQ(mgr->OnSpeak(), 0);
  EXPECT_EQ(mirtel.CallsOf("SetTalk").size(), 1u);
  EXPECT_EQ(W(0)->m_bTalkRequested, 1);
  EXPECT_EQ(mgr->SetSpeakStatus("CamA", 1), 0);
  EXPECT_EQ(W(0)->m_bTalkOn, 1);
  EXPECT_EQ(mgr->m_bTalkOn, 1);
  EXPECT_EQ(h.talkFace, 211);
  EXPECT_EQ(mgr->SetSpeakStatus("nobody", 1), -1);
  mgr->SelectWnd(1);
  EXPECT_EQ(mgr->OnSpeak(), -1) << "another window talks";
  EXPECT_EQ(host.CheckTalkBusy(), -1);
  // Opening sound stops any talk first; the device confirms the end.
  mgr->OnOpenSound();
  // The grid's flag falls as soon as the stop is sent, while the window's own flag is checked
  // after the device's confirmation below.
  EXPECT_EQ(mgr->m_bTalkOn, 0);
  EXPECT_EQ(mirtel.CallsOf("SetTalk").back(), "SetTalk(1,0)");
  EXPECT_EQ(mgr->SetSpeakStatus("CamA", 0), 0);
  EXPECT_EQ(W(0)->m_bTalkOn, 0);
  EXPECT_EQ(W(1)->m_bSoundOn, 1);
  EXPECT_EQ(mgr->m_bSoundOn, 1);
  EXPECT_EQ(h.soundFace, 212);
  // The sound follows the selection.
  mgr->SelectWnd(0);
  // One window sounds at a time, so selecting another closes the first and opens the second.
  EXPECT_EQ(W(1)->m_bSoundOn, 0);
  EXPECT_EQ(W(0)->m_bSoundOn, 1);
  EXPECT_EQ(host.CloseAllSound(), 0);
  EXPECT_EQ(W(0)->m_bSoundOn, 0);
  // The second call finds no sound open and reports that with -1.
  EXPECT_EQ(host.CloseAllSound(), -1);
}

TEST_F(VideoManagerTest, SnapshotAndRecordFoldersAreBuiltSafely) {
  std::vector<std::string> shown;
  // The handler answers the message boxes, which would otherwise wait for a click, and keeps their
  // texts. It refers to the local vector, so the old handler must be back before the test returns.
  auto old = kavo::SetMsgBoxHandler([&](const kavo::MsgBoxRequest& r) {
    shown.push_back(r.text.toStdString());
    return kavo::MsgBoxAnswer::Ok;
  });
  DevInfo nvr = MakeDev("Recorder", "nvr-1", DEV_TYPE_NVR);
  rig.Add(nvr);
  // The channel shares the id nvr-1 with the recorder, whose name then appears in the video path.
  // Its own name tries to climb out of the folder: the six characters of "../../" each become an
  // underscore, giving "______Channel-1".
  DevInfo ch = MakeDev("../../Channel-1", "nvr-1", DEV_TYPE_NVR);
  std::strcpy(ch.IPAddr, "10.0.0.9");
  ch.CurNVRChannel = 1;
  DevInfo* channel = rig.Add(ch);
  Open(0, channel);
  channel->pRtspEvent1->CreatMediaRenderCtrl();
  mgr->SelectWnd(0);
  ASSERT_EQ(mgr->OnSnapShot(), 0);
  // Pictures are filed under the channel's address, recordings under the recorder's name.
  const std::string pic = GetAppPath() + "Picture/10.0.0.9/______Channel-1/";
  EXPECT_TRUE(std::filesystem::is_directory(pic)) << pic;
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown.back().find(pic), std::string::npos) << shown.back();
  auto snaps = Matching(fakes.players.back()->Calls(), "SnapShot");
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_NE(snaps[0].find(pic), std::string::npos);

  EXPECT_EQ(mgr->OnManualRecord(), -1);
  // OnManualRecord is a toggle, and this flag tells which way it went: the call above starts the
  // recording, the next one stops it and shows the folder.
  EXPECT_EQ(W(0)->m_bManualRecord, 1);
  EXPECT_EQ(host.recordFace, 275);
  EXPECT_EQ(host.recordTip, 333);
  const std::string rec = W(0)->m_szManualRecPath;
  EXPECT_EQ(rec.rfind(GetAppPath() + "Video/Recorder/______Channel-1/", 0), 0u) << rec;
  // Nine more characters fit a day folder such as 20261225 and its closing slash. Only the length
  // is compared, so the test does not depend on the date.
  EXPECT_EQ(rec.size(), (GetAppPath() + "Video/Recorder/______Channel-1/").size() + 9);
  EXPECT_TRUE(std::filesystem::is_directory(rec));
  mgr->OnManualRecord();
  EXPECT_EQ(W(0)->m_bManualRecord, 0);
  EXPECT_EQ(host.recordFace, 276);
  EXPECT_NE(shown.back().find(rec), std::string::npos);

  // A camera's snapshot prefix is the folder and its name, no folder made.
  DevInfo* cam = Camera("Cam1");
  Open(1, cam);
  cam->pRtspEvent1->CreatMediaRenderCtrl();
  mgr->SelectWnd(1);
  // Makes the fake player fail; OnSnapShot must hand the failure on to its caller.
  fakes.players.back()->snapshotResult = -1;
  EXPECT_EQ(mgr->OnSnapShot(), -1);
  EXPECT_FALSE(std::filesystem::exists(GetAppPath() + "Picture/Cam1"));
  auto camSnaps = Matching(fakes.players.back()->Calls(), "SnapShot");
  ASSERT_EQ(camSnaps.size(), 1u);
  EXPECT_NE(camSnaps[0].find(GetAppPath() + "Picture/Cam1"), std::string::npos) << camSnaps[0];
  // Puts the old handler back before the vector it would write to goes out of scope.
  kavo::SetMsgBoxHandler(old);
}

TEST_F(VideoManagerTest, ALockedGridIgnoresClicks) {
  Open(0, Camera("CamA"));
  mgr->SelectWnd(0);
  mgr->LockScreen();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(W(2), &press);
  EXPECT_EQ(mgr->m_nSelWnd, 0);
  // Unlocked through the flag alone, the grid reacts to the very same press, so the lock was what
  // held back the first one.
  mgr->m_bLocked = 0;
  QCoreApplication::sendEvent(W(2), &press);
  EXPECT_EQ(mgr->m_nSelWnd, 2);
  // A click that gets through also makes its grid the active one for the host.
  EXPECT_EQ(host.activeMgr, mgr.get());
}

TEST_F(VideoManagerTest, PtzTextsOfRecorderChannels) {
  FakeMirtelCtrl mirtel;
  DevInfo ch = MakeDev("Channel-1", "nvr-1", DEV_TYPE_NVR);
  ch.CurNVRChannel = 1;
  ch.MirtelId = 9;
  DevInfo* channel = rig.Add(ch);
  channel->pMirtelCtrl = &mirtel;
  Open(0, channel);
  mgr->SelectWnd(0);
  EXPECT_EQ(mgr->PtzAction("<cmd>up</cmd>"), 0);
  auto sent = mirtel.CallsOf("SendPtzCmd");
  ASSERT_EQ(sent.size(), 1u);
  // Recorder channels count from 1 in CurNVRChannel but from 0 in the command, so channel 1 is
  // sent as 0. The channel id goes in front of the command text.
  EXPECT_NE(sent[0].find("<channelid>0</channelid>\n<cmd>up</cmd>"), std::string::npos) << sent[0];
  mgr->SelectWnd(3);
  EXPECT_EQ(mgr->PtzAction("x"), -1) << "nothing shown";
  // With this flag set the command goes out although the selected window is empty, and that makes
  // the second call. The flag is global, so it is cleared right after.
  g_nKbConfigMode = 1;
  mgr->SendPtzCmd("k");
  g_nKbConfigMode = 0;
  EXPECT_EQ(mirtel.CallsOf("SendPtzCmd").size(), 2u);
}

// The context menu: which entries, their texts and checks, and what they do.
TEST_F(VideoManagerTest, ContextMenusByWindowKindAndState) {
  // Turns a menu into comparable pairs: the command number, or -1 for a submenu, and the text with
  // "*" added when ticked and "~" when disabled. A comparison of texts therefore checks those two
  // states as well.
  auto texts = [](QMenu* menu) {
    std::vector<std::pair<int, std::string>> out;
    for (QAction* a : menu->actions())
      out.push_back({a->menu() ? -1 : a->data().toInt(),
                     a->text().toStdString() + (a->isChecked() ? "*" : "") + (a->isEnabled() ? "" : "~")});
    return out;
  };
  DevInfo* a = Camera("CamA", "cif");
  mgr->SetDisplayMode(16, 0, 0);
  Open(0, a);
  auto menu = W(0)->BuildContextMenu();
  auto items = texts(menu.get());
  ASSERT_EQ(items.size(), 12u);
  EXPECT_EQ(items[0].first, -1) << "layouts";
  EXPECT_EQ(items[1].first, -1) << "digital zoom";
  EXPECT_EQ(items[4], (std::pair<int, std::string>{32900, LoadString(553).toStdString()}));
  EXPECT_EQ(items[5], (std::pair<int, std::string>{32813, LoadString(875).toStdString()})) << "sub shown: to main";
  QMenu* layouts = menu->actions()[0]->menu();
  ASSERT_EQ(layouts->actions().size(), 12);
  // The entries follow the order 1, 4, 6, 8, 9, 10, 13, 16 and so on, which puts 16 at index 7.
  EXPECT_TRUE(layouts->actions()[7]->isChecked()) << "16 is the layout now";
  EXPECT_EQ(layouts->actions()[7]->data().toInt(), 32802);
  g_nLoginType = 1;
  EXPECT_EQ(texts(W(0)->BuildContextMenu().get()).size(), 11u) << "a cloud login has no remote configuration";
  g_nLoginType = 0;
  mgr->FullScreen();
  // In full screen the second entry, a submenu until now, is a plain command.
  items = texts(W(0)->BuildContextMenu().get());
  EXPECT_EQ(items[1], (std::pair<int, std::string>{32831, LoadString(872).toStdString()}));
  EXPECT_EQ(items[2], (std::pair<int, std::string>{32891, LoadString(313).toStdString()}));
  mgr->FullScreen();
  ext = std::make_unique<CVideoManagerDlg>(1000, 0, 2000, 800, nullptr, 1);
  EXPECT_EQ(texts(ext->Wnd(0)->BuildContextMenu().get())[3].second, LoadString(871).toStdString() + "~")
      << "no full screen on an extension screen";
  // A window that belongs to no grid gets a shorter menu.
  CVideoWnd map(nullptr, 0, 1, nullptr);
  EXPECT_EQ(texts(map.BuildContextMenu().get()).size(), 7u);

  // Talk, sound and manual recording read what the click does, never a tick.
  kavo::SelectLanguage(1);
  // Points at a window's state so that the loop can set it directly, without starting talk, sound
  // or a recording. The index is the entry's place in the menu, so a new entry above it shifts
  // these numbers.
  struct Switch {
    int* state;
    size_t item;
    const char *off, *on;
  };
  for (const Switch& sw :
       {Switch{&W(0)->m_bTalkOn, 6, "Start Talk", "Stop Talk"}, Switch{&W(0)->m_bSoundOn, 7, "Sound On", "Sound Off"},
        Switch{&W(0)->m_bManualRecord, 8, "Manual Recording", "Stop Manual Recording"}}) {
    for (int on : {0, 1}) {
      *sw.state = on;
      // The expected texts carry no "*", so equality also proves that the entry is not ticked.
      EXPECT_EQ(texts(W(0)->BuildContextMenu().get())[sw.item].second, on ? sw.on : sw.off);
    }
    *sw.state = 0;
  }
  // The language is global; it was fixed above because the expected texts are written out in
  // English.
  kavo::SelectLanguage(g_nLanguage);

  // A layout command lays out and saves the open windows.
  W(0)->OnMenuCommand(32798);
  EXPECT_EQ(mgr->m_nDispMode, 4);
  ASSERT_EQ(g_lstRecoverInfo.size(), 1u);
  // The saved entry takes the new layout too, so a restart would bring back four windows and not
  // 16.
  EXPECT_EQ(g_lstRecoverInfo.front().DispMode, 4);
  W(0)->OnMenuCommand(32827);
  // The command was given to window 0, but window 5, hidden in this layout, changes as well: the
  // zoom mode applies across the grid.
  EXPECT_EQ(W(5)->m_nZoomMode, 2);
  W(0)->OnMenuCommand(32829);
  // Talk and sound wait while the broadcast is on.
  std::vector<std::string> shown;
  auto old = kavo::SetMsgBoxHandler([&](const kavo::MsgBoxRequest& r) {
    shown.push_back(r.text.toStdString());
    return kavo::MsgBoxAnswer::Ok;
  });
  ASSERT_NE(W(0)->RenderingSession(), nullptr);
  W(0)->RenderingSession()->CreatMediaRenderCtrl();
  // During a broadcast the sound command shows a message and changes nothing. The same command
  // works once the broadcast is off, which is why exactly one message is expected below.
  host.broadcast = true;
  W(0)->OnMenuCommand(32815);
  EXPECT_EQ(W(0)->m_bSoundOn, 0);
  host.broadcast = false;
  W(0)->OnMenuCommand(32815);
  EXPECT_EQ(W(0)->m_bSoundOn, 1);
  kavo::SetMsgBoxHandler(old);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], LoadString(1079).toStdString());
  // Stopping from the menu ends the watch and also drops the window from the saved list.
  W(0)->OnMenuCommand(32807);
  EXPECT_FALSE(W(0)->m_bWatching);
  EXPECT_TRUE(g_lstRecoverInfo.empty());
}

// Platform streams: a relay server's list with two items, players on fakes.
class PlatformWatchTest : public VideoManagerTest {
 protected:
  // Adds a relay server to the base fixture: a node with login handle 77 and two items, plus a
  // factory that keeps each player control it makes, so that a test can read its calls.
  void SetUp() override {
    VideoManagerTest::SetUp();
    CVssPlayer::SetControlFactory([this](QWidget* parent) -> kavo::IFlowenCtrl* {
      auto* p = new kavo::FakeFlowenCtrl(parent);
      vssPlayers.push_back(p);
      return p;
    });
    for (int i = 0; i < 2; ++i) {
      _VSS_DEV_INFO e{};
      e.item.nType = 1;
      // Both items have the same MAC and differ in their address, so a lookup by MAC alone would
      // mix them up.
      std::strcpy(e.item.szMac, "AA-BB-CC-00-00-01");
      std::snprintf(e.item.szIP, sizeof e.item.szIP, "10.9.0.%d", i + 1);
      std::snprintf(e.item.szName, sizeof e.item.szName, "remote-%d", i + 1);
      // The first item starts idle in state 1, the second as recording on its server in state 3.
      // Playing raises each by one, to 2 and 4, and stopping takes it back.
      e.item.nState = i == 0 ? 1 : 3;
      list.push_back(e);
    }
    _VSS_NODE_INFO node{};
    node.lLoginHandle = 77;
    // The node in the global list points at the fixture's own list, so it has to be removed before
    // the fixture goes.
    node.pDevList = &list;
    g_lstVssNode.push_back(node);
  }
  // The grids close while the node and its items still exist, since open windows hold players that
  // the items point to. The base class resets the grids again, which does nothing on empty
  // pointers.
  void TearDown() override {
    ext.reset();
    mgr.reset();
    g_lstVssNode.clear();
    // The factory is static and captures this fixture; left in place, it would refer to a
    // destroyed object in the next test.
    CVssPlayer::SetControlFactory({});
    VideoManagerTest::TearDown();
  }
  // A list has no index, hence the walk. Its elements do not move, so the addresses handed to the
  // grid stay valid.
  _VSS_DEV_INFO& Item(int i) { return *std::next(list.begin(), i); }
  std::list<_VSS_DEV_INFO> list;
  std::vector<kavo::FakeFlowenCtrl*> vssPlayers;
};

TEST_F(PlatformWatchTest, AStreamPlaysStopsAndSwitchesThroughTheRelay) {
  _VIDEO_PARAM video{};
  std::strcpy(video.szCodec, "H264");
  _AUDIO_PARAM noAudio{};
  // The 0 asks for the sub stream and 5 is the context that comes back in the relay calls. A
  // result of 1 means the stream opened; 0 means it did not, as for the repeated request below.
  ASSERT_EQ(mgr->AddVssWatch(0, &Item(0), 0, 5, &video, &noAudio), 1);
  CVideoWnd* w = W(0);
  EXPECT_TRUE(w->m_bVssOpen);
  EXPECT_EQ(Item(0).item.nState, 2);
  ASSERT_NE(Item(0).pPlayer, nullptr);
  EXPECT_TRUE(host.Called("RelkSetRealDataCallback AA-BB-CC-00-00-01:10.9.0.1 0 5 player"));
  EXPECT_EQ(Matching(vssPlayers.back()->Calls(), "SetupDecoder").size(), 1u) << "no audio decoder without audio";
  EXPECT_EQ(mgr->AddVssWatch(1, &Item(0), 0, 5, &video, &noAudio), 0) << "already shown";
  EXPECT_FALSE(W(1)->m_bVssOpen);

  // The four-window grid wants main streams: the sub stream is asked again as main.
  host.calls.clear();
  // The calls were cleared just before, so the whole sequence can be compared. The switch closes
  // the stream and sends a new request, type 1 in place of 0, with the same context. Nothing plays
  // yet: the window stays closed and the item has no player.
  mgr->SwitchStreamByDispMode(4, 1);
  EXPECT_FALSE(w->m_bVssOpen);
  EXPECT_EQ(Item(0).pPlayer, nullptr);
  EXPECT_EQ(Item(0).item.nState, 1);
  const std::vector<std::string> want = {"RelkInviteCloseDeviceVideo 77 AA-BB-CC-00-00-01:10.9.0.1 0 5",
                                         "RelkSetRealDataCallback AA-BB-CC-00-00-01:10.9.0.1 0 5 null",
                                         "RefreshVssState", "RelkInviteDeviceVideo 77 AA-BB-CC-00-00-01:10.9.0.1 1 5"};
  EXPECT_EQ(host.calls, want) << "the feed goes before the player closes";
  // Records that the pending request is a switch to the main stream.
  EXPECT_EQ(w->m_bSwitchToMain, 1);

  // An item recording on its server keeps that state through play and stop.
  ASSERT_EQ(mgr->AddVssWatchAt(3, &Item(1), 1, 6, &video, &noAudio), 1);
  // State 4 is playing while the server records. Going to 1 on stop would lose the recording
  // state, so it must return to 3.
  EXPECT_EQ(Item(1).item.nState, 4);
  W(3)->StopVssWatch();
  EXPECT_EQ(Item(1).item.nState, 3);
  EXPECT_EQ(W(3)->m_nVssStreamType, -1);
}

TEST_F(PlatformWatchTest, TwoPlatformWindowsSwapTheirPlayers) {
  _VIDEO_PARAM video{};
  std::strcpy(video.szCodec, "H264");
  mgr->AddVssWatchAt(0, &Item(0), 1, 5, &video, nullptr);
  mgr->AddVssWatchAt(1, &Item(1), 1, 6, &video, nullptr);
  // Kept to show that the swap moves this very player and does not build a new one.
  CVssPlayer* first = Item(0).pPlayer;
  W(0)->DropOn(W(1));
  EXPECT_STREQ(W(0)->m_VssDevInfo.item.szName, "remote-2");
  EXPECT_STREQ(W(1)->m_VssDevInfo.item.szName, "remote-1");
  EXPECT_EQ(W(1)->m_VssDevInfo.pPlayer, first);
  // The context travels with the stream, since the relay calls name the stream by it.
  EXPECT_EQ(W(1)->m_nVssContext, 5);
  EXPECT_EQ(vssPlayers[0]->parentWidget(), W(1)->RenderArea()) << "the player moved with its stream";
  // A device in the other window changes places with the platform stream.
  DevInfo* a = Camera("CamA");
  Open(2, a);
  // Window 0 holds remote-2 after the first swap, so that stream goes to window 2 and the camera
  // to window 0. Each window must end with one kind of stream: window 2 has the platform stream
  // open and is no longer watching a device.
  W(2)->DropOn(W(0));
  EXPECT_STREQ(W(0)->m_DevInfo.DevName, "CamA");
  EXPECT_TRUE(W(0)->m_bWatching);
  EXPECT_TRUE(W(2)->m_bVssOpen);
  EXPECT_STREQ(W(2)->m_VssDevInfo.item.szName, "remote-2");
  EXPECT_FALSE(W(2)->m_bWatching);
}

}  // namespace
