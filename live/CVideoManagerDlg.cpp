// The grid itself: creation, layout passes, full screen, maximise, the
// mouse and keys of its windows, selection and the drag swap.
#include "live/CVideoManagerDlg.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QTimer>

#include <algorithm>
#include <cstring>

#include "core/Log.h"
#include "core/Settings.h"
#include "live/CVideoWnd.h"
#include "live/CVideoWndCoord.h"
#include "live/ILiveHost.h"
#include "sys/OwnedWindow.h"
#include "ui/CResMsgDlg.h"

namespace {

// The list is built on first use, so it exists before the first manager registers. Constructor and
// destructor keep it, which leaves it in creation order.
std::vector<CVideoManagerDlg*>& Registry() {
  static std::vector<CVideoManagerDlg*> managers;
  return managers;
}

}  // namespace

const std::vector<CVideoManagerDlg*>& CVideoManagerDlg::Managers() { return Registry(); }

// Returns null while no main grid exists, so callers test the result.
CVideoManagerDlg* CVideoManagerDlg::MainManager() {
  for (CVideoManagerDlg* m : Registry())
    if (!m->m_bPopup) return m;
  return nullptr;
}

// right and bottom lie just outside the grid, while a QRect made from two points includes both,
// hence the -1: left 0 and right 100 give a width of 100. m_rcCurrent can copy m_rcNormal because
// the header declares m_rcNormal first.
CVideoManagerDlg::CVideoManagerDlg(int left, int top, int right, int bottom, QWidget* pParent, int bPopup)
    : QWidget(pParent, bPopup ? Qt::Window | Qt::FramelessWindowHint : Qt::Widget),
      m_rcNormal(QPoint(left, top), QPoint(right - 1, bottom - 1)),
      m_rcCurrent(m_rcNormal),
      m_bPopup(bPopup) {
  setObjectName("CVideoManagerDlg");
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  setPalette(pal);
  Registry().push_back(this);
  // Runs inside the constructor, so a new manager already has its windows, layout and tour timer
  // when the caller gets it.
  OnInitDialog();
}

CVideoManagerDlg::~CVideoManagerDlg() {
  for (int i = 0; i < kWndCount; ++i) {
    if (!m_pVideoWnd[i]) continue;
    // Both kinds of watch are stopped before the window goes. The windows are deleted here and not
    // left to Qt's child cleanup, which would run after this class's own members are gone.
    m_pVideoWnd[i]->StopWatch(1);
    m_pVideoWnd[i]->StopVssWatch();
    delete m_pVideoWnd[i];
    m_pVideoWnd[i] = nullptr;
  }
  delete m_pMsgDlg;
  m_pMsgDlg = nullptr;
  auto& reg = Registry();
  reg.erase(std::remove(reg.begin(), reg.end(), this), reg.end());
}

BOOL CVideoManagerDlg::OnInitDialog() {
  m_pMsgDlg = new CResMsgDlg(this);
  m_pMsgDlg->hide();
  // The grid takes its size before the first layout, because LayoutWindows computes the window
  // places from width() and height().
  MoveTo(m_rcNormal);
  for (int i = 0; i < kWndCount; ++i) {
    m_pVideoWnd[i] = new CVideoWnd(this, 0, 0, this);
    m_pVideoWnd[i]->SetWndIndex(i);
    m_pVideoWnd[i]->hide();
  }
  // m_nDispMode is still 0 here, so a valid default mode counts as a change and is laid out
  // without being forced.
  SetDisplayMode(g_nDefDisplayMode, 0, 0);
  for (_PATROL_STATE& s : m_PatrolState) s = _PATROL_STATE{};
  // The tours step on this thread, so they read the device lists the
  // operator changes without racing them.
  m_pPatrolTimer = new QTimer(this);
  m_pPatrolTimer->setInterval(1000);
  QObject::connect(m_pPatrolTimer, &QTimer::timeout, this, [this] { OnPatrolTimer(); });
  m_pPatrolTimer->start();
  // Set last: until then KeepPlace and OnPatrolTimer do nothing, and StartPatrol and StopPatrol
  // refuse.
  m_bInited = 1;
  return TRUE;
}

CVideoWnd* CVideoManagerDlg::Wnd(int index) const {
  // The bounds check for the whole class: an index outside 0 to 63 gives null, so callers can pass
  // an index on unchecked and test the pointer.
  return index >= 0 && index < kWndCount ? m_pVideoWnd[index] : nullptr;
}

bool CVideoManagerDlg::IsSelWndVssOpen() const {
  CVideoWnd* w = Wnd(m_nSelWnd);
  return w && w->m_bVssOpen;
}

void CVideoManagerDlg::SetActive() { LiveHost()->SetActiveVideoMgr(this); }

// ------------------------------------------------------------------ place

void CVideoManagerDlg::MoveTo(const QRect& rc) {
  // setGeometry can deliver the move and resize events before it returns. The flag keeps KeepPlace
  // from answering the grid's own move with another one.
  m_bKeepingPlace = true;
  setGeometry(rc);
  m_bKeepingPlace = false;
}

// After initialisation the manager always holds m_rcCurrent: whoever moves
// it is moved back.
void CVideoManagerDlg::KeepPlace() {
  if (!m_bInited || m_bKeepingPlace) return;
  const QRect want = m_rcCurrent;
  if (geometry() != want) MoveTo(want);
}

void CVideoManagerDlg::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  KeepPlace();
}

void CVideoManagerDlg::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  KeepPlace();
}

// Alt+F4 does not close a grid.
void CVideoManagerDlg::closeEvent(QCloseEvent* e) { e->ignore(); }

bool CVideoManagerDlg::event(QEvent* e) {
  // Keys are taken here, before QWidget hands them on to its own key handling. A key that OnKeyMsg
  // does not consume goes the normal way.
  if (e->type() == QEvent::KeyPress && OnKeyMsg(static_cast<QKeyEvent*>(e))) return true;
  return QWidget::event(e);
}

void CVideoManagerDlg::ResizeWindow(BOOL bMaximized) {
  // The top edge grows with the main window's height, multiplied before dividing to keep precision
  // in integers: a height of 768 gives 52 + 39 = 91, and 1080 gives 73 + 39 = 112.
  const int top = g_nMainWndHeight * 52 / 768 + 39;
  const int right = bMaximized ? g_nScreenWidth - 8 : 1016;
  const int bottom = bMaximized ? g_nScreenHeight - 10 : 758;
  m_rcNormal = QRect(QPoint(235, top), QPoint(right - 1, bottom - 1));
  // Must be set along with the move, since KeepPlace returns the grid to m_rcCurrent at the next
  // move or resize event.
  m_rcCurrent = m_rcNormal;
  MoveTo(m_rcCurrent);
  // The mode is usually unchanged but the size is not, so the layout is forced.
  SetDisplayMode(m_nWndCount, 0, 1);
}

// ------------------------------------------------------------------ layout

void CVideoManagerDlg::HideAllWnd() {
  // m_bInLayout stays as it is, which is how RecountShown later knows which windows to bring back.
  for (CVideoWnd* w : m_pVideoWnd)
    if (w) w->hide();
}

void CVideoManagerDlg::SetDisplayMode(int mode, BOOL bFullScreen, BOOL bForce) {
  WriteLog(6, "CVideoManagerDlg: display mode. mode=%d", mode);
  // A layout pass needs a valid mode and a reason: a new mode, a running full-screen change, a
  // maximised window or the caller's force. Without one the windows stay untouched, and so does
  // m_bFullScreen.
  if (!CVideoWndCoord::IsDisplayMode(mode) || !(mode != m_nDispMode || m_bForceLayout || m_bMaxWnd || bForce)) {
    m_nDispMode = mode;
    return;
  }
  m_bFullScreen = bFullScreen ? 1 : 0;
  // The border is cleared before the layout and drawn after it, because LayoutWindows may move the
  // selection to window 0.
  if (CVideoWnd* sel = Wnd(m_nSelWnd)) sel->DrawFocusBorder(0);
  if (mode == 13 || mode == 16) HideAllWnd();
  LayoutWindows(mode);
  if (mode == 1) {
    Wnd(m_nSelWnd)->DrawFocusBorder(1);
    m_nWndCount = 1;
    m_bMaxWnd = 0;
    // Tells the double-click handler that in full screen this single window leaves full screen and
    // has nothing to restore.
    m_bSingleFull = 1;
  } else if (mode == 4 || mode == 6 || mode == 8) {
    Wnd(m_nSelWnd)->DrawFocusBorder(1);
    m_nWndCount = mode;
    m_bMaxWnd = 0;
    m_bSingleFull = 0;
    SwitchStreamByDispMode(mode, 1);
  } else {
    // m_nWndCount still holds the count from before this change, so the streams are switched only
    // when fewer than 9 windows were shown: going from 4 to 16 switches, from 9 to 16 does not.
    // Updating the count first would break this test.
    if (m_nWndCount < 9) SwitchStreamByDispMode(mode, 0);
    Wnd(m_nSelWnd)->DrawFocusBorder(1);
    m_nWndCount = mode;
    m_bMaxWnd = 0;
    m_bSingleFull = 0;
  }
  m_nDispMode = mode;
}

void CVideoManagerDlg::LayoutWindows(int mode) {
  CVideoWndCoord coord(0, 0, width(), height(), mode);
  if (mode == 1) {
    // With one window the selected one is shown, whatever its index, in the only rectangle of the
    // layout.
    for (int i = 0; i < kWndCount; ++i) {
      CVideoWnd* w = m_pVideoWnd[i];
      if (i != m_nSelWnd) {
        w->m_bInLayout = 0;
        w->hide();
        continue;
      }
      const VideoWndRect& r = coord.Rect(0);
      w->m_bInLayout = 1;
      w->MoveWnd(r.x, r.y, r.w, r.h);
      w->show();
    }
    SingleWindowStreamRule();
    return;
  }
  for (int i = 0; i < kWndCount; ++i) {
    CVideoWnd* w = m_pVideoWnd[i];
    if (i < mode) {
      const VideoWndRect& r = coord.Rect(i);
      w->m_bInLayout = 1;
      w->MoveWnd(r.x, r.y, r.w, r.h);
      w->show();
    } else {
      w->m_bInLayout = 0;
      w->hide();
    }
  }
  // A selection outside the shown windows falls back to the first: with window 12 selected, going
  // from 16 to 9 windows selects window 0.
  if (m_nSelWnd >= mode) m_nSelWnd = 0;
}

void CVideoManagerDlg::FullScreen() {
  // Entering and leaving mostly keep the display mode, so without this SetDisplayMode would see no
  // change and leave the windows at their old size.
  m_bForceLayout = 1;
  const bool entering = !m_bFullScreen;
  if (entering) {
    m_wpSaved = geometry();
    m_hOldParent = parentWidget();
    m_rcCurrent = QRect(0, 0, g_nScreenWidth, g_nScreenHeight);
    kavo::DetachAsOwnedWindow(this, m_hOldParent);
  } else {
    m_rcCurrent = m_rcNormal;
    m_bMaxInFull = 0;
    // setParent hides the widget, which is why show() follows below.
    setParent(m_hOldParent, m_bPopup ? Qt::Window | Qt::FramelessWindowHint : Qt::Widget);
  }
  MoveTo(m_rcCurrent);
  // A maximised window is laid out as display mode 1. That clears m_bMaxWnd and stores 1 as the
  // mode, so the grid still shows one window after leaving full screen.
  SetDisplayMode(m_bMaxWnd ? 1 : m_nDispMode, entering ? 1 : 0, 0);
  show();
  if (entering) raise();
  LiveHost()->FocusMainWindow();
  m_bForceLayout = 0;
}

void CVideoManagerDlg::MaximizeOne(int index) {
  CVideoWnd* w = Wnd(index);
  if (!w) return;
  if (CVideoWnd* old = Wnd(m_nSelWnd)) old->DrawFocusBorder(0);
  m_nSelWnd = index;
  SetActive();
  // Kept for MaximizeStreamRule, which needs the number shown before, while m_nWndCount drops to
  // 1.
  const int shownBefore = m_nWndCount;
  HideAllWnd();
  // The window's place in the grid is saved before it is enlarged; RestoreOne moves it back there.
  // m_nDispMode and the m_bInLayout marks do not change.
  w->GetWndPos(&m_rcMaxWnd);
  CVideoWndCoord coord(0, 0, width(), height(), 1);
  const VideoWndRect& r = coord.Rect(0);
  w->MoveWnd(r.x, r.y, r.w, r.h);
  w->show();
  w->DrawFocusBorder(1);
  MaximizeStreamRule(shownBefore);
  m_nWndCount = 1;
}

void CVideoManagerDlg::MaximizeWnd(int index) {
  m_bMaxInFull = 1;
  MaximizeOne(index);
}

void CVideoManagerDlg::RecountShown() {
  m_nWndCount = 0;
  // Rebuilds the count from the layout marks: a window maximised out of 9 had left the count at 1,
  // and it returns to 9.
  for (CVideoWnd* w : m_pVideoWnd)
    if (w->m_bInLayout) {
      w->show();
      ++m_nWndCount;
    }
  Wnd(m_nSelWnd)->DrawFocusBorder(1);
}

void CVideoManagerDlg::RestoreOne(bool inFull) {
  CVideoWnd* w = Wnd(m_nSelWnd);
  // Normal and full-screen view each have their own maximised flag. It is read before it is
  // cleared, and m_rcMaxWnd is used only if it was set, as the rectangle is otherwise out of date.
  const bool wasMax = inFull ? m_bMaxInFull : m_bMaxWnd;
  if (inFull) m_bMaxInFull = 0;
  else m_bMaxWnd = 0;
  if (wasMax) {
    w->DrawFocusBorder(0);
    w->MoveWnd(m_rcMaxWnd.x, m_rcMaxWnd.y, m_rcMaxWnd.w, m_rcMaxWnd.h);
  }
  RecountShown();
}

void CVideoManagerDlg::RestoreWnd() {
  RestoreStreamRule();
  RestoreOne(true);
}

void CVideoManagerDlg::ShowAllWnd() { RestoreOne(false); }

void CVideoManagerDlg::SetZoomMode(int mode) {
  for (CVideoWnd* w : m_pVideoWnd)
    if (w) w->SetZoomMode(mode);
  if (CVideoWnd* sel = Wnd(m_nSelWnd)) sel->setFocus();
}

void CVideoManagerDlg::LockScreen() {
  m_bLocked = 1;
  LiveHost()->OnScreenLocked();
}

int CVideoManagerDlg::HasFreeWnd() {
  CVideoWnd* sel = Wnd(m_nSelWnd);
  if (sel && !sel->IsBusy()) return 1;
  // Beyond the selected window only the shown ones count, so a free window outside the layout is
  // not reported.
  for (int i = 0; i < m_nWndCount && i < kWndCount; ++i)
    if (!m_pVideoWnd[i]->IsBusy()) return 1;
  return 0;
}

// ------------------------------------------------------------------ input

// The sound follows the selection: closed on the old window, opened on the new.
void CVideoManagerDlg::MoveSound(int from, int to) {
  // OnOpenSound toggles the sound of m_nSelWnd, so the selection has to change between the two
  // calls. Callers come here only with the sound on, which makes the first call the closing one.
  OnOpenSound();
  m_nSelWnd = to;
  OnOpenSound();
  WriteLog(6, "Change the video sound. close=%d, open=%d", from, to);
}

void CVideoManagerDlg::OnWndMouseMsg(UINT msg, int index) {
  CVideoWnd* w = Wnd(index);
  if (!w) return;
  ILiveHost* host = LiveHost();
  switch (msg) {
    case LIVE_WM_LBUTTONDOWN:
    case LIVE_WM_RBUTTONDOWN:
      if (CVideoWnd* old = Wnd(m_nSelWnd)) old->DrawFocusBorder(0);
      // Must come before the selection changes, because MoveSound first closes the sound on the
      // window still selected.
      if (index != m_nSelWnd && m_bSoundOn) MoveSound(m_nSelWnd, index);
      m_nSelWnd = index;
      SetActive();
      ShowSelFaces();
      w->DrawFocusBorder(1);
      if (w->m_bWatching) host->SelectDevTreeItem(w->m_DevInfo);
      else if (w->m_bVssOpen) host->SelectVssTreeItem(w->m_VssDevInfo);
      w->setFocus();
      break;
    case LIVE_WM_LBUTTONDBLCLK:
      // Outside full screen, a double click takes a one-window layout to full screen, maximises a
      // window of a larger layout and restores a maximised one. In full screen a single window
      // leaves it, a maximised one is restored and another is maximised.
      if (!m_bFullScreen) {
        if (m_nWndCount == 1 && !m_bMaxWnd) {
          FullScreen();
          m_bSingleFull = 1;
        } else if (!m_bMaxWnd) {
          m_bMaxWnd = 1;
          MaximizeOne(index);
        } else {
          RestoreStreamRule();
          ShowAllWnd();
        }
      } else if (m_bSingleFull) {
        m_bSingleFull = 0;
        FullScreen();
      } else if (m_bMaxInFull) {
        RestoreWnd();
      } else {
        MaximizeWnd(index);
      }
      break;
    default: break;
  }
}

bool CVideoManagerDlg::OnKeyMsg(QKeyEvent* key) {
  if (!key || key->type() != QEvent::KeyPress) return false;
  switch (key->key()) {
    case Qt::Key_Escape:
      // FullScreen toggles, so Esc may call it only while full screen is on. The key is consumed
      // in both cases.
      if (m_bFullScreen) {
        FullScreen();
        LiveHost()->FocusMainWindow();
      }
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: return true;
    case Qt::Key_F4: return (key->modifiers() & Qt::AltModifier) != 0;
    default: return false;
  }
}

// Selects like a mouse click but leaves the device tree, the keyboard focus and the toolbar faces
// alone.
void CVideoManagerDlg::SelectWnd(int index) {
  CVideoWnd* w = Wnd(index);
  if (!w) return;
  if (CVideoWnd* old = Wnd(m_nSelWnd)) old->DrawFocusBorder(0);
  w->DrawFocusBorder(1);
  if (index != m_nSelWnd && m_bSoundOn) MoveSound(m_nSelWnd, index);
  m_nSelWnd = index;
  SetActive();
}

// ------------------------------------------------------------------ drag swap

// The video window that is w, or (withGrandparent) whose window is w's
// parent or grandparent, among this manager's windows.
CVideoWnd* CVideoManagerDlg::FindWnd(QWidget* w, bool withGrandparent) const {
  for (int depth = 0; w && depth < (withGrandparent ? 3 : 1); ++depth, w = w->parentWidget())
    for (CVideoWnd* v : m_pVideoWnd)
      if (v == w) return v;
  return nullptr;
}

void CVideoManagerDlg::ChangeDispWnd(CVideoWnd* pSrc, QWidget* pUnderCursor) {
  // The target is looked for in this grid first, then in the other extension screens and last in
  // the main screen. Without a target the drag ends with no change.
  CVideoWnd* T = FindWnd(pUnderCursor, true);
  for (CVideoManagerDlg* m : Registry())
    if (!T && m != this && m->m_bPopup) T = m->FindWnd(pUnderCursor, true);
  if (!T)
    if (CVideoManagerDlg* main = MainManager(); main && main != this) T = main->FindWnd(pUnderCursor, true);
  CVideoWnd* S = FindWnd(pSrc, true);
  if (!T || !S) return;
  if (m_bSoundOn) OnOpenSound();
  if (T->m_bDragging || T == S) return;
  ILiveHost* host = LiveHost();
  T->StopManualRec();
  S->StopManualRec();
  host->SetToolbarFace(ToolbarButton::Record, 276, 311);
  if (T->m_bTalkOn) T->SwitchSpeak();
  if (S->m_bTalkOn) S->SwitchSpeak();
  m_bTalkOn = 0;
  host->SetToolbarFace(ToolbarButton::Talk, 177, 0);
  // The names are copied first because the swap rewrites both device records; the log shows who
  // was where before it.
  const std::string destName = T->m_DevInfo.DevName, srcName = S->m_DevInfo.DevName;
  SwapContents(T, S);
  WriteLog(6, "ChangeDispWnd: nDestNo=%d, DestDevName=%s, nSrcNo=%d, SrcDevName=%s", T->GetWndIndex(), destName.c_str(),
           S->GetWndIndex(), srcName.c_str());
}

void CVideoManagerDlg::SwapContents(CVideoWnd* T, CVideoWnd* S) {
  // The two windows can belong to different screens, so each new watch is opened through the
  // manager that owns its window.
  CVideoManagerDlg* tm = T->Owner();
  CVideoManagerDlg* sm = S->Owner();
  const int ti = T->GetWndIndex(), si = S->GetWndIndex();
  auto takeVss = [](CVideoWnd* to, const _VSS_DEV_INFO& item, int type, int ctx) {
    to->TakeVssWatch(&item, type, ctx);
  };
  if (T->m_bVssOpen) {
    // Item, stream type and context are copied out before T is cleared, since S takes them over at
    // the end of this branch.
    const _VSS_DEV_INFO tItem = T->m_VssDevInfo;
    const int tType = T->m_nVssStreamType, tCtx = T->m_nVssContext;
    T->ClearVssWatchInfo();
    if (S->m_bVssOpen) {
      takeVss(T, S->m_VssDevInfo, S->m_nVssStreamType, S->m_nVssContext);
      S->ClearVssWatchInfo();
    } else if (S->m_bWatching) {
      // A copy, because S is reset after T has opened the device.
      DevInfo dev = S->m_DevInfo;
      tm->AddWatch(ti, &dev, 1, 0, 1, 0, 0, 1);
      S->ResetWatch();
    }
    takeVss(S, tItem, tType, tCtx);
    return;
  }
  if (T->m_bWatching) {
    // Kept aside because T's record is overwritten before S opens this device.
    DevInfo former = T->m_DevInfo;
    if (S->m_bVssOpen) {
      T->ResetWatch();
      takeVss(T, S->m_VssDevInfo, S->m_nVssStreamType, S->m_nVssContext);
      S->ClearVssWatchInfo();
      sm->AddWatch(si, &former, 1, 0, 1, 0, 0, 0);
    } else if (S->m_bWatching) {
      DevInfo dev = S->m_DevInfo;
      tm->AddWatch(ti, &dev, 1, 0, 1, 0, 0, 0);
      sm->AddWatch(si, &former, 1, 0, 1, 0, 0, 0);
    }
    return;
  }
  // T is empty here, so this is a move and not a swap: it takes what S shows and S is cleared.
  if (S->m_bVssOpen) {
    takeVss(T, S->m_VssDevInfo, S->m_nVssStreamType, S->m_nVssContext);
    S->ClearVssWatchInfo();
  } else if (S->m_bWatching) {
    DevInfo dev = S->m_DevInfo;
    tm->AddWatch(ti, &dev, 1, 0, 0, 0, 0, 1);
    S->ResetWatch();
  }
}
