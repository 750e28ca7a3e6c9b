/*
 * Runs the nine playback windows of the record search page. Attach creates the players once and
 * ties their events to this object; until then Player() gives null and the methods built on it do
 * nothing. List files, device streams and timeline rows each have a window chosen for them and
 * then play in it. A timeline row and its window are linked through the page's _PB_STATUS record,
 * whose window and playing fields let later player events find the row again. The selected window
 * and the split count are also kept in the page, so both objects work on the same state.
 */
#include "CPlayBackWindows.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "playback/CPlayBackTollBar.h"
#include "playback/CSearchRecDlg.h"
#include "playback/PlaybackLayout.h"
#include "sdk/rewo/CRewoPlayer.h"
#include "sys/OwnedWindow.h"
#include "sys/TextCodec.h"
#include "ui/CReportCtrl.h"
#include "ui/ModeCursors.h"

namespace {

// The players' snapshots go to the logged-in user's save folder, else to
// "Picture" in the program folder.
std::string SnapshotFolder() {
  const std::string folder = CurrentSavePath();
  // "Picture" is appended directly, so the program path has to end in a separator.
  return folder.empty() ? GetAppPath() + "Picture" : folder;
}

// The players name their files in English for these interface languages.
int SnapshotLanguageFlag() {
  return g_nLanguage == 1 || g_nLanguage == 2 || g_nLanguage == 3 || g_nLanguage == 5 ? 1 : 0;
}

// The list's status column.
constexpr int kStatusColumn = 3;

bool ValidWindow(int w) { return w >= 0 && w < kPlaybackWindows; }

}  // namespace

// The selection frame: drawn on a layer under the windows, around the
// selected window's rectangle grown by one pixel.
class CPlayBackWindows::Frame : public QWidget {
 public:
  // Mouse events pass through the frame, which covers the whole area, so it takes no clicks meant
  // for what lies beneath it.
  Frame(CPlayBackWindows* owner, QWidget* parent) : QWidget(parent), m_owner(owner) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The rectangle is asked for at paint time, so a change of selection or layout needs no more
    // than update(). It is in the area's coordinates, which fit because Layout gives the frame the
    // area's full rectangle.
    const QRect r = m_owner->FrameRect();
    if (r.isEmpty()) return;
    QPainter p(this);
    p.setPen(QPen(QColor(255, 0, 0), 2));
    p.drawRect(r);
  }

 private:
  CPlayBackWindows* m_owner;
};

CPlayBackWindows::CPlayBackWindows(CSearchRecDlg* page, PlayerFactory factory)
    : QObject(page), m_page(page), m_factory(std::move(factory)) {
  // Without a factory from the caller the real player is made. No player is created here; that
  // waits for Attach, which has the parent widget.
  if (!m_factory) m_factory = [](QWidget* parent) -> CPlayBackAtl* { return new kavo::CRewoPlayer(parent); };
  m_statusTimer.setInterval(1000);
  connect(&m_statusTimer, &QTimer::timeout, this, [this] { OnStatusTimer(); });
}

// The event filter goes first, so no key event reaches this object while it is being taken down.
// The test skips windows that are no longer there to delete.
CPlayBackWindows::~CPlayBackWindows() {
  qApp->removeEventFilter(this);
  for (int i = 0; i < kPlaybackWindows; ++i)
    if (m_widgets[i]) delete m_widgets[i].data();
}

// Creates the frame and the nine players; further calls do nothing. Each player gets 10000 plus
// its index as its id, which is how the event handlers get back to the window: id 10003 is window
// 3. The windows stay hidden until Layout gives them a place.
void CPlayBackWindows::Attach(QWidget* area) {
  if (m_area) return;
  m_area = area;
  m_frame = new Frame(this, area);
  m_frame->lower();
  for (int i = 0; i < kPlaybackWindows; ++i) {
    CPlayBackAtl* player = m_factory(area);
    m_players[i] = player;
    m_widgets[i] = player->Window();
    player->SetControlId(kPlayBackCtrlIdBase + i);
    player->Window()->setObjectName(QString::number(kPlayBackCtrlIdBase + i));
    player->SetEvents(
        kavo::RewoEvents{[this](int id, int msg, long x, long y) { OnPlayerMouse(id, msg, x, y); },
                         [this](int id, int type, const QString& text) { OnPlayerNotify(id, type, text); },
                         [this](int id, int cmd, int value) { OnPlayerCtrlCmd(id, cmd, value); }});
    player->SetLanguage(g_nLanguage);
    player->SetSavePath(SnapshotLanguageFlag(), QString::fromStdString(kavo::GbkToUtf8(SnapshotFolder())));
    player->SetFullDisp(g_nFullDisp);
    player->Window()->hide();
  }
  // Selecting also turns on the sound of that window. A window number in the page that is out of
  // range falls back to the first window.
  SelectPlayer(ValidWindow(m_page->m_nCurWnd) ? m_page->m_nCurWnd : 0);
}

// Goes by m_widgets and not by the player pointer, so a window that no longer exists gives null
// here. Callers have to test the result.
CPlayBackAtl* CPlayBackWindows::Player(int window) const {
  return ValidWindow(window) && m_widgets[window] ? m_players[window] : nullptr;
}

bool CPlayBackWindows::Exists(int window) const { return Player(window) != nullptr; }

bool CPlayBackWindows::IsPlaying(int window) const {
  CPlayBackAtl* p = Player(window);
  return p && p->IsPlaying() != 0;
}

// Places the windows for a split count; a window that gets an empty rectangle is hidden. While one
// player fills the screen nothing is moved, so LeaveFullScreen has to ask for the layout again.
void CPlayBackWindows::Layout(int splitCount) {
  if (!m_area) return;
  const int PH = m_area->height() - 5;
  const auto rects = playback::PlayerRects(splitCount, m_page->m_nCurWnd, m_area->width(), PH);
  if (m_bCtrlFullScreen) return;  // the player holds the screen until it gives it back
  for (int i = 0; i < kPlaybackWindows; ++i) {
    QWidget* w = m_widgets[i];
    if (!w) continue;
    if (rects[i].isEmpty()) {
      w->hide();
    } else {
      w->setGeometry(rects[i]);
      w->show();
    }
  }
  m_frame->setGeometry(m_area->rect());
  m_frame->update();
}

QRect CPlayBackWindows::FrameRect() const {
  const int cur = m_page->m_nCurWnd;
  QWidget* w = ValidWindow(cur) ? m_widgets[cur].data() : nullptr;
  // There is no frame for a selected window that is hidden or has been moved out of the area, as
  // its geometry would then not be in the area's coordinates.
  if (!w || w->isHidden() || w->parentWidget() != m_area) return {};
  return w->geometry().adjusted(-1, -1, 1, 1);
}

// Moves sound and frame to another window. The old window is muted before m_nCurWnd changes, since
// that field is what names it; selecting the same window again does not mute it.
void CPlayBackWindows::SelectPlayer(int window) {
  if (!ValidWindow(window)) return;
  // The selected window is the one heard.
  if (window != m_page->m_nCurWnd)
    if (CPlayBackAtl* old = Player(m_page->m_nCurWnd)) old->SetSound(0);
  if (CPlayBackAtl* p = Player(window)) p->SetSound(1);
  m_page->m_nCurWnd = window;
  if (m_frame) m_frame->update();
}

void CPlayBackWindows::SetFullDisp(int on) {
  for (int i = 0; i < kPlaybackWindows; ++i)
    if (CPlayBackAtl* p = Player(i)) p->SetFullDisp(on);
}

void CPlayBackWindows::SetSavePath(int languageFlag, const std::string& gbkFolder) {
  const QString folder = QString::fromStdString(kavo::GbkToUtf8(gbkFolder));
  for (int i = 0; i < kPlaybackWindows; ++i)
    if (CPlayBackAtl* p = Player(i)) p->SetSavePath(languageFlag, folder);
}

// Each window zooms or moves its picture in the mode and shows the mode's cursor.
void CPlayBackWindows::SetMouseMode(int mode) {
  const QCursor cursor = kavo::ui::LoadModeCursor(mode);
  for (int i = 0; i < kPlaybackWindows; ++i) {
    if (CPlayBackAtl* p = Player(i)) p->SetMouseMode(mode);
    if (ValidWindow(i) && m_widgets[i]) m_widgets[i]->setCursor(cursor);
  }
}

void CPlayBackWindows::StopAll() {
  for (int i = 0; i < kPlaybackWindows; ++i)
    if (CPlayBackAtl* p = Player(i)) p->StopPlay();
}

// ---------------------------------------------------------------- choosing windows

bool CPlayBackWindows::IsPlayerUsedByRow(int window) const { return m_page->IsPlayerUsedByRow(window); }

bool CPlayBackWindows::HasFreePlayer() const {
  // Only windows within the current split count, from 1 to 9: with a split of 4 an idle window 6
  // does not count, as the layout has no place for it.
  for (int w = 0; w < std::min(std::max(m_page->m_nSplitCount, 1), kPlaybackWindows); ++w)
    if (Exists(w) && !IsPlaying(w)) return true;
  return false;
}

// The choice itself is made by a function that knows no players; it asks about windows through
// these three callbacks.
int CPlayBackWindows::ChooseRowWindow() const {
  playback::WindowQuery q{[this](int w) { return Exists(w); }, [this](int w) { return IsPlaying(w); },
                          [this](int w) { return IsPlayerUsedByRow(w); }};
  return playback::ChooseRowWindow(m_page->m_nCurWnd, m_page->m_nSplitCount, q);
}

// ---------------------------------------------------------------- list playback

int CPlayBackWindows::PlayFile(int listRow, const std::string& path) {
  (void)listRow;
  playback::WindowQuery q{[this](int w) { return Exists(w); }, [this](int w) { return IsPlaying(w); },
                          [this](int w) { return IsPlayerUsedByRow(w); }};
  const int w = playback::ChooseListWindow(m_page->m_nCurWnd, m_page->m_nSplitCount, false, q);
  // A negative number means no window could be had; the list row then does not play and nothing
  // has been touched.
  if (w < 0 || path.empty()) return -1;
  CPlayBackAtl* p = m_players[w];
  // The window may still hold an earlier file or stream, so it is stopped before the mode and the
  // source change.
  p->Stop();
  p->SetControl(kavo::kRewoCtlFileMode, 0);
  p->SetControl(kavo::kRewoCtlAutoContinue, 1);
  p->OpenFile(QString::fromStdString(path));
  m_szWndFile[w] = path;
  // The timer fills the status column and starts with the first playback from the list; later ones
  // find it running.
  if (!m_statusTimer.isActive()) m_statusTimer.start();
  return w;
}

// Prepares a window for a stream whose frames come later through InputStreamFrame. Mode, media
// parameters and length are set before Play, so that the player has them when it starts. Returns
// the window, or -1 when none could be had.
int CPlayBackWindows::PlayStream(const std::string& name, const QString& video, const QString& audio,
                                 int totalSeconds) {
  playback::WindowQuery q{[this](int w) { return Exists(w); }, [this](int w) { return IsPlaying(w); },
                          [this](int w) { return IsPlayerUsedByRow(w); }};
  const int w = playback::ChooseListWindow(m_page->m_nCurWnd, m_page->m_nSplitCount, false, q);
  if (w < 0) return -1;
  CPlayBackAtl* p = m_players[w];
  p->Stop();
  p->SetControl(kavo::kRewoCtlStreamMode, 0);
  // The last argument tells video (0) from audio (1). Empty parameters are left out, so a stream
  // with just one of the two can be played.
  if (!video.isEmpty()) p->SetMediaParam(video, sizeof(_VIDEO_PARAM), 0);
  if (!audio.isEmpty()) p->SetMediaParam(audio, sizeof(_AUDIO_PARAM), 1);
  p->SetPlayTime(kavo::kRewoTimeLength, totalSeconds);
  p->SetPlayTime(kavo::kRewoTimePosition, 0);
  p->Play();
  p->SetPlayFlag(1);
  m_szWndFile[w] = name;
  if (!m_statusTimer.isActive()) m_statusTimer.start();
  return w;
}

void CPlayBackWindows::InputStreamFrame(int window, int media, const unsigned char* data, long length,
                                        const unsigned char* info16) {
  // Frames may still arrive for a window that is gone; they are dropped, as is a media number
  // other than 0 or 1.
  CPlayBackAtl* p = Player(window);
  if (!p) return;
  if (media == 0) p->InputVideoData(data, length, info16, 16);
  else if (media == 1) p->InputAudioData(data, length, info16, 16);
}

void CPlayBackWindows::StopWindow(int window) {
  if (CPlayBackAtl* p = Player(window)) p->Stop();
}

// Timeline rows use the same choice as local day files and leave the status timer alone, because
// the status column belongs to the list. A list stream starts the timer once it has a window.
int CPlayBackWindows::ChooseStreamWindow(bool timelineRow) {
  if (timelineRow) return ChooseRowWindow();
  playback::WindowQuery q{[this](int w) { return Exists(w); }, [this](int w) { return IsPlaying(w); },
                          [this](int w) { return IsPlayerUsedByRow(w); }};
  const int w = playback::ChooseListWindow(m_page->m_nCurWnd, m_page->m_nSplitCount, true, q);
  if (w >= 0 && !m_statusTimer.isActive()) m_statusTimer.start();
  return w;
}

kavo::IRewoCtrl* CPlayBackWindows::StreamPlayer(int window) {
  return window >= 0 && window < kPlaybackWindows ? m_players[window] : nullptr;
}

void CPlayBackWindows::OnStatusTimer() {
  CReportCtrl* list = m_page->m_pList;
  if (!list) return;
  for (int i = 0; i < kPlaybackWindows; ++i) {
    if (!Exists(i)) continue;
    // The row number was stored when playback began and the list may be shorter now, so it is
    // checked against the current count.
    const int row = m_page->m_paging.wndListRow[i];
    if (row < 0 || row >= list->GetItemCount()) continue;
    // A window that has stopped gets an empty text, which clears its old status. Comparing first
    // avoids setting a cell every second that has not changed.
    const QString text = IsPlaying(i) ? playback::WindowPlayingText(i) : QString();
    if (list->GetItemText(row, kStatusColumn) != text) list->SetCellText(row, kStatusColumn, text);
  }
}

// ---------------------------------------------------------------- timeline rows

int CPlayBackWindows::PlayTimeRow(int row, int second, const _PB_STATUS&) {
  if (row < 0 || row >= kTimelineRows || !m_page->m_pTimeBar) return -1;
  // A negative second is a double click on the row's name, which lets the row go instead of
  // playing it.
  if (second < 0) {
    ReleaseRow(row);
    return -1;
  }
  // The bar can report 86400 at its right end; that becomes 86399, the last second of the day.
  second = std::clamp(second, 0, kSecondsPerDay - 1);
  _PB_STATUS& s = m_page->m_rows.Row(row);
  // A row that already plays goes on in its own window, so it may pass even when every window is
  // busy.
  if (!HasFreePlayer() && !s.playing) return -1;
  if (s.dayInfo.channel > 0) {
    WriteLog(6, "OpenReplay: row %d plays from the device's own storage, which this page does not play yet", row);
    return -1;
  }
  return OpenLocalRow(row, second);
}

void CPlayBackWindows::ReleaseRow(int row) {
  // A double click on the row's name: its window stops and the row lets it go.
  _PB_STATUS& s = m_page->m_rows.Row(row);
  if (s.playing) {
    if (CPlayBackAtl* p = Player(s.window)) {
      // A player that is idle or at its end has nothing to stop. This must come before s.window is
      // reset, which is the only way to the player.
      const long state = p->GetPlayState();
      if (state != kavo::kRewoIdle && state != kavo::kRewoEnded) p->Stop();
    }
  }
  s.window = -1;
  s.key.clear();
  // While this is -1, OpenLocalRow refuses to start the row.
  s.nIndex = -1;
  // Nothing plays for the row any more; a flag left set would keep it
  // counted as playing (it takes no part in a synchronous start).
  s.playing = 0;
  m_page->m_pTimeBar->ClearRow(row);
}

// Plays the day file that covers the given second. A playing row changes file or position in its
// own window; an idle row first gets a window and is then linked to it. Returns the window, or -1
// when nothing was started.
int CPlayBackWindows::OpenLocalRow(int row, int second) {
  _PB_STATUS& s = m_page->m_rows.Row(row);
  playback::DayFilePick pick;
  // pick is filled only when a file was found, so the path may be looked at only after that test.
  const bool found = playback::FindDayFile(s.dayInfo.files, second, pick) && !pick.item->path.empty();
  if (s.playing) {
    CPlayBackAtl* p = Player(s.window);
    if (!p || !found) return -1;  // nothing to play at that second: the row plays on
    // StartSeconds belongs to the file in curFile, so both change together; a jump within the same
    // file leaves them alone.
    if (pick.position != s.dayInfo.curFile) {
      s.dayInfo.curFile = pick.position;
      s.StartSeconds = pick.item->startSecond;
    }
    p->Stop();
    p->SetControl(kavo::kRewoCtlAutoContinue, 1);
    p->OpenFile(QString::fromStdString(pick.item->path));
    m_szWndFile[s.window] = pick.item->path;
    // The position counts from the start of the file, not of the day, so it is set after the file
    // has been opened.
    p->SetPlayTime(kavo::kRewoTimePosition, pick.offset);
    WriteLog(6, "OpenReplay: SetPlaySeconds. ProgressSeconds=%d,StartSeconds=%d", pick.offset, s.StartSeconds);
    return s.window;
  }
  if (s.nIndex == -1 || !found) return -1;
  const int w = ChooseRowWindow();
  if (w < 0) return -1;
  CPlayBackAtl* p = m_players[w];
  p->SetControl(kavo::kRewoCtlFileMode, 0);
  p->SetControl(kavo::kRewoCtlAutoContinue, 1);
  p->OpenFile(QString::fromStdString(pick.item->path));
  m_szWndFile[w] = pick.item->path;
  p->SetPlayTime(kavo::kRewoTimePosition, pick.offset);
  // From here on the row and its window are linked: OnPlayerCtrlCmd and OnPlayerNotify look for
  // the row by its window number, and progress is counted from StartSeconds.
  s.dayInfo.curFile = pick.position;
  s.StartSeconds = pick.item->startSecond;
  s.window = w;
  s.playing = 1;
  WriteLog(6, "OpenReplay: SetPlaySeconds. ProgressSeconds=%d,StartSeconds=%d", pick.offset, s.StartSeconds);
  return w;
}

// ---------------------------------------------------------------- events

void CPlayBackWindows::OnPlayerCtrlCmd(int id, int command, int value) {
  const int w = id - kPlayBackCtrlIdBase;
  if (!ValidWindow(w)) return;
  if (m_page->OnPlatformRowCommand(w, command, value)) return;  // a platform row's day
  if (IsPlaying(w) && m_page->OnPlatformWindowCommand(w, command, value)) return;
  if (m_page->OnStreamCtrlCmd(w, command, value)) return;  // the device drives its stream
  for (int r = 0; r < kTimelineRows; ++r) {
    _PB_STATUS& s = m_page->m_rows.Row(r);
    if (s.window != w || !s.playing) continue;
    // Stop frees the window and puts the mark back to the start of the day. Both fields have to
    // change, or the row would still be matched to a window that another source may take.
    if (command == kavo::kRewoCmdStop) {
      s.playing = 0;
      s.window = -1;
      s.StartSeconds = 0;
      if (m_page->m_pTimeBar) m_page->m_pTimeBar->SetPlayPos(r, 0);
    }
    // A local day is driven by the player itself.
    return;
  }
}

void CPlayBackWindows::OnPlayerNotify(int id, int type, const QString& text) {
  // All nine windows count: a row may play in the ninth one as well.
  const int w = id - kPlayBackCtrlIdBase;
  if (!ValidWindow(w) || !m_page->m_pTimeBar) return;
  if (type == kavo::kRewoNotifyProgress) {
    // Progress comes as text; text that is no number counts as 0.
    const int seconds = std::atoi(text.toLatin1().constData());
    for (int r = 0; r < kTimelineRows; ++r) {
      const _PB_STATUS& s = m_page->m_rows.Row(r);
      if (s.window == w && s.playing) {
        // The player counts from the start of its file and the bar from midnight. With 120 seconds
        // played of a file that starts at 3600, the mark goes to 3720.
        m_page->m_pTimeBar->SetPlayPos(r, seconds + s.StartSeconds);
        return;
      }
    }
    // No local row plays in this window, so the page is told, in case a platform row does.
    m_page->OnPlatformRowProgress(w, seconds);
    return;
  }
  if (type != kavo::kRewoNotifyFileEnd) return;
  for (int r = 0; r < kTimelineRows; ++r) {
    _PB_STATUS& s = m_page->m_rows.Row(r);
    if (s.window != w) continue;
    CPlayBackAtl* p = Player(w);
    playback::DayFilePick next;
    // A day is made of several files. At the end of one the next opens in the same window and the
    // row goes on playing; curFile and StartSeconds change before the file opens, so its first
    // progress is already added to the right start.
    if (p && playback::NextDayFile(s.dayInfo.files, s.dayInfo.curFile, next)) {
      s.dayInfo.curFile = next.position;
      s.StartSeconds = next.item->startSecond;
      p->OpenFile(QString::fromStdString(next.item->path));
      m_szWndFile[w] = next.item->path;
    } else {
      // After the last file the row gives up its window. Unlike in ReleaseRow nIndex is kept, so
      // the row can be started again from the bar.
      if (p) p->Stop();
      s.dayInfo.curFile = 0;
      s.StartSeconds = 0;
      s.playing = 0;
      s.window = -1;
      m_page->m_pTimeBar->SetPlayPos(r, 0);
    }
    return;
  }
}

void CPlayBackWindows::OnPlayerMouse(int id, int message, long, long) {
  const int w = id - kPlayBackCtrlIdBase;
  CPlayBackAtl* p = Player(w);
  // In zoom mode the mouse works on the picture, so a click does not select the window.
  if (!p || p->IsZoomMode() != 0) return;
  if (message == kavo::kRewoLButtonUp) {
    SelectPlayer(w);
  } else if (message == kavo::kRewoLButtonDblClk && w == 0 && m_bCtrlFullScreen && m_fullScreen && IsPlaying(0)) {
    SwitchFullScreen();
  }
}

// ---------------------------------------------------------------- full screen

bool CPlayBackWindows::SwitchFullScreen() {
  if (m_fullScreen) LeaveFullScreen();
  else EnterFullScreen();
  return true;
}

// There are two ways to fill the screen: a single playing window does it through its own player,
// otherwise the whole page becomes a top-level window. m_bCtrlFullScreen remembers which one was
// used, so that LeaveFullScreen undoes the right one.
void CPlayBackWindows::EnterFullScreen() {
  m_fullScreen = true;
  m_page->m_bFullScreen = 1;
  // Installed on the application, so Esc is noticed whichever widget has the focus.
  qApp->installEventFilter(this);
  if (m_page->m_nSplitCount == 1 && IsPlaying(0)) {
    // The one window playing takes the screen itself.
    m_players[0]->SetFullScreen(1);
    m_bCtrlFullScreen = true;
    return;
  }
  // Saved before the page is detached, as that changes the parent and flags which LeaveFullScreen
  // has to restore.
  m_savedParent = m_page->parentWidget();
  m_savedGeometry = m_page->geometry();
  m_savedFlags = m_page->windowFlags();
  m_savedPageRect = m_page->m_rcPage;
  const QRect screen = m_page->m_bExtScreen && m_page->screen() ? m_page->screen()->geometry()
                                                                : QRect(0, 0, g_nScreenWidth, g_nScreenHeight);
  kavo::DetachAsOwnedWindow(m_page, m_savedParent);
  m_page->m_rcPage = screen;
  m_page->setGeometry(screen);
  m_page->show();
  m_page->LayoutPlayers();
}

void CPlayBackWindows::LeaveFullScreen() {
  m_fullScreen = false;
  m_page->m_bFullScreen = 0;
  qApp->removeEventFilter(this);
  if (m_bCtrlFullScreen) {
    // Cleared before the page is laid out, since Layout moves no window while it is set.
    m_bCtrlFullScreen = false;
    if (m_players[0]) m_players[0]->SetFullScreen(0);
    m_page->LayoutPlayers();
    return;
  }
  // Setting a parent hides the widget in Qt, so show() has to follow once the geometry is back.
  m_page->setParent(m_savedParent, m_savedFlags);
  m_page->m_rcPage = m_savedPageRect;
  m_page->setGeometry(m_savedGeometry);
  m_page->show();
  m_page->LayoutPlayers();
}

bool CPlayBackWindows::eventFilter(QObject* watched, QEvent* event) {
  // While full screen, Esc anywhere in the program leaves it, once for the
  // press and the release together.
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && m_fullScreen) {
    if (!m_escPosted) {
      // The key press posts the call and the release finds this flag set, so one stroke leaves
      // full screen once.
      m_escPosted = true;
      // Leaving changes the page's parent, so it is queued until the key event has been dealt with
      // and does not happen within its delivery. By then full screen may have ended in another
      // way, hence the second test of m_fullScreen.
      QMetaObject::invokeMethod(
          this,
          [this] {
            m_escPosted = false;
            if (m_fullScreen) LeaveFullScreen();
          },
          Qt::QueuedConnection);
    }
    // Both events are swallowed, so Esc does not also reach a dialog and close it.
    return true;
  }
  return QObject::eventFilter(watched, event);
}
