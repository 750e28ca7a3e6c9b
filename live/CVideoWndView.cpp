// The visible half of the video window: creation, painting, placement, the
// mouse and the keyboard, the context menu, and the operator's actions on
// the shown stream (sound, talk, snapshot, recording, PTZ, zoom, display).
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

#include <cstdio>
#include <cstring>

#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/RecoverFile.h"
#include "core/Settings.h"
#include "live/CRtspEvents.h"
#include "live/CVideoManagerDlg.h"
#include "live/CVideoWnd.h"
#include "live/CVssPlayer.h"
#include "live/DevicePtz.h"
#include "live/ILiveHost.h"
#include "live/LiveControls.h"
#include "sdk/mirtel/IMirtelCtrl.h"
#include "sdk/pulvex/IPulvexCtrl.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CResMsgDlg.h"
#include "ui/CommandMenu.h"
#include "ui/ModeCursors.h"

namespace {

const QColor kSelectedFrame(255, 0, 0);
const QColor kNormalFrame(236, 233, 216);
const QColor kRenderText(247, 113, 33);
constexpr UINT kNoSignalText = 1901;

// The line under "no video signal" that says why, in the operator's words.
UINT ReasonText(NoSignalReason reason) {
  switch (reason) {
    case NoSignalReason::kLoginRefused: return 1904;
    case NoSignalReason::kStreamNotFound: return 10040;
    case NoSignalReason::kConnectionRefused: return 10041;
    case NoSignalReason::kNoAnswer: return 10042;
    case NoSignalReason::kTransportRefused: return 10043;
    case NoSignalReason::kNone: break;
  }
  // 0 means no reason to show; ShowSignalLost then leaves out the second line.
  return 0;
}
constexpr UINT kAwaitingCameraText = 1909;

// Menu commands.
enum : int {
  ID_ZOOM_IN = 32826,
  ID_ZOOM_OUT = 32827,
  ID_ZOOM_MOVE = 32828,
  ID_ZOOM_RECOVER = 32829,
  ID_FULL_DISPLAY = 32818,
  ID_FULL_SCREEN = 32831,
  ID_REMOTE_CONFIG = 32900,
  ID_LOCK_SCREEN = 32891,
  ID_SWITCH_STREAM = 32813,
  ID_SPEAK = 32814,
  ID_SOUND = 32815,
  ID_MANUAL_RECORD = 32816,
  ID_CAPTURE = 32820,
  ID_STOP = 32807,
  ID_STOP_ALL = 32808,
  // The map window has its own command numbers because OnMenuCommand carries most of them out on
  // this window itself, where the grid's commands go through the manager or the host.
  ID_MAP_FULL_DISPLAY = 32852,
  ID_MAP_SWITCH_STREAM = 32846,
  ID_MAP_SPEAK = 32847,
  ID_MAP_SOUND = 32848,
  ID_MAP_RECORD = 32849,
  ID_MAP_CAPTURE = 32850,
  ID_MAP_STOP = 32851,
};

// The layout commands, their display modes and their texts.
struct LayoutCommand {
  int command, mode;
  UINT text;
};
const LayoutCommand kLayoutCommands[] = {
    {32797, 1, 878},  {32798, 4, 879},  {32799, 6, 894},  {32800, 8, 895},  {32801, 9, 896},  {32873, 10, 960},
    {32874, 13, 961}, {32802, 16, 897}, {32803, 25, 898}, {32804, 36, 899}, {32875, 49, 962}, {32876, 64, 963},
};

// The picture that follows the cursor while a window is dragged.
QPixmap DragImage() {
  QPixmap pixmap(20, 20);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setPen(QPen(kRenderText, 2));
  p.setBrush(QColor(0, 0, 0, 160));
  p.drawRect(2, 4, 16, 12);
  p.drawLine(6, 2, 14, 2);
  return pixmap;
}

UINT MouseMessage(const QMouseEvent* e) {
  const bool dbl = e->type() == QEvent::MouseButtonDblClick;
  switch (e->button()) {
    case Qt::LeftButton: return dbl ? LIVE_WM_LBUTTONDBLCLK : LIVE_WM_LBUTTONDOWN;
    case Qt::RightButton: return dbl ? LIVE_WM_RBUTTONDBLCLK : LIVE_WM_RBUTTONDOWN;
    case Qt::MiddleButton: return LIVE_WM_MBUTTONDOWN;
    // Other buttons yield 0, which HandleMouse does not pass on to the manager.
    default: return 0;
  }
}

}  // namespace

// The render area: black, and while the stream's signal is lost a line of
// text in the window's text colour above the (possibly frozen) picture.
class CVideoWnd::CRenderArea : public QWidget {
 public:
  explicit CRenderArea(CVideoWnd* wnd) : QWidget(wnd), m_wnd(wnd) {
    setAutoFillBackground(false);
    // Qt no longer clears the background before painting, so paintEvent has to cover the whole
    // rectangle, as its black fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);  // a long reason in a small window
    m_label->setStyleSheet(QString("color: rgb(%1,%2,%3); background: rgba(0,0,0,150); font-size: 14px;")
                               .arg(kRenderText.red())
                               .arg(kRenderText.green())
                               .arg(kRenderText.blue()));
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->hide();
  }
  void ShowSignalLost(bool lost, NoSignalReason reason) {
    QString text = LoadString(kNoSignalText);
    if (const UINT why = ReasonText(reason)) text += "\n" + LoadString(why);
    ShowNotice(text, lost);
  }
  // The one label serves the lost signal, an ended platform video and the wait for a camera, so a
  // later notice replaces an earlier one.
  void ShowNotice(const QString& text, bool shown) {
    m_label->setText(text);
    m_label->setGeometry(rect());
    m_label->setVisible(shown);
    if (shown) m_label->raise();
    update();
  }
  // isVisible() is also false while a parent is hidden, so a window that is not on screen reports
  // an empty notice.
  QString Notice() const { return m_label->isVisible() ? m_label->text() : QString(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
  }
  void resizeEvent(QResizeEvent*) override { m_label->setGeometry(rect()); }
  // m_label is still null while the label itself is being added, and the test for it keeps that
  // first event out of the filter code.
  void childEvent(QChildEvent* e) override {
    // The players of the sessions are created inside: the window watches
    // their input too, since Qt hands the mouse to the deepest child.
    if (m_label && e->added() && e->child()->isWidgetType() && e->child() != m_label) {
      e->child()->installEventFilter(m_wnd);
      // A new child lies on top of its siblings and would cover a notice that is being shown.
      if (m_label->isVisible()) m_label->raise();
    }
    QWidget::childEvent(e);
  }

 private:
  CVideoWnd* m_wnd;
  QLabel* m_label = nullptr;
};

CVideoWnd::CVideoWnd(CVideoManagerDlg* pOwner, int bAlarmWnd, int bMapWnd, QWidget* parent)
    : QWidget(parent), m_pOwner(pOwner), m_bAlarmWnd(bAlarmWnd), m_bMapWnd(bMapWnd) {
  setObjectName("CVideoWnd");
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  m_pRenderArea = new CRenderArea(this);
  m_pRenderArea->setObjectName("VideoRender");
  // Like a plain static control, the render area is not hit by the mouse:
  // clicks and drops over an empty picture land on the window itself.
  m_pRenderArea->setAttribute(Qt::WA_TransparentForMouseEvents);
  for (int mode = 0; mode < kavo::ui::kMouseModeCount; ++mode) m_hCursor[mode] = kavo::ui::LoadModeCursor(mode);
  m_pMsgDlg = new CResMsgDlg(this);
  m_pMsgDlg->hide();
}

void CVideoWnd::SetWndIndex(int index) {
  m_nWndIndex = index;
  // The index counts from 0 and the spoken number from 1: index 2 is read as 3.
  setAccessibleName(LoadString(497) + ' ' + QString::number(index + 1));
}

CVideoWnd::~CVideoWnd() {
  // The drag image has no parent widget, so Qt does not delete it with the window.
  if (m_pDragImage) delete m_pDragImage;
}

// ------------------------------------------------------------------ painting and placement

void CVideoWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor c = m_bSelected ? kSelectedFrame : kNormalFrame;
  const int w = width(), h = height();
  p.fillRect(0, 0, w, 2, c);
  p.fillRect(0, h - 2, w, 2, c);
  p.fillRect(0, 0, 2, h, c);
  p.fillRect(w - 2, 0, 2, h, c);
}

void CVideoWnd::DrawFocusBorder(BOOL bSelected) {
  m_bSelected = bSelected ? 1 : 0;
  update();
}

void CVideoWnd::MoveWnd(int x, int y, int w, int h) {
  setGeometry(x, y, w, h);
  LayoutPicture();  // at once: a hidden window gets its resize event only when shown
  // Keeps the placement that was asked for, which GetWndPos returns. A resize that does not come
  // through here leaves it unchanged.
  m_rcWnd = {x, y, w, h};
}

// The picture fills the window inside its frame whoever resizes the window
// (the grid, the e-map video dialog, full screen).
void CVideoWnd::resizeEvent(QResizeEvent*) { LayoutPicture(); }

void CVideoWnd::LayoutPicture() {
  // Leaves the 2-pixel frame of paintEvent free on each side: a window of 100 x 80 gets a picture
  // of 96 x 76.
  m_pRenderArea->setGeometry(2, 2, width() - 4, height() - 4);
  // Both sessions of the device are resized if they have a stream, not just the one that renders
  // here. FindRecord may find no record, and then nothing is done for them.
  if (m_bWatching)
    if (DevInfo* R = FindRecord())
      for (CRtspEvents* S : {R->pRtspEvent1, R->pRtspEvent2})
        if (S && S->m_lStreamId) S->ResizeRender();
  if (m_bVssOpen && m_VssDevInfo.pPlayer) m_VssDevInfo.pPlayer->Resize();
  m_pRenderArea->update();
}

void CVideoWnd::SetSignalLost(bool lost, NoSignalReason reason) {
  // A reason stays on screen until the stream flows or another reason
  // comes: the offline reports of the retries that follow do not hide why.
  if (lost && reason == NoSignalReason::kNone && m_bSignalLost && m_signalReason != NoSignalReason::kNone) return;
  // After a refused login, a further loss without a reason has returned above and the text stays.
  // A loss with another reason replaces it, and lost = false clears both the flag and the reason.
  m_bSignalLost = lost;
  m_signalReason = lost ? reason : NoSignalReason::kNone;
  static_cast<CRenderArea*>(m_pRenderArea)->ShowSignalLost(lost, m_signalReason);
}

void CVideoWnd::EndVssWatch(UINT whyText) {
  // The stop comes first so that the reason is the last text put on the label.
  StopVssWatch();
  static_cast<CRenderArea*>(m_pRenderArea)->ShowNotice(LoadString(whyText), true);
}

void CVideoWnd::ShowAwaitingCamera() {
  // Only the label changes here; m_bSignalLost and the stored reason keep their values, so
  // SignalLost() does not report this wait.
  static_cast<CRenderArea*>(m_pRenderArea)->ShowNotice(LoadString(kAwaitingCameraText), true);
}

QString CVideoWnd::NoticeText() const { return static_cast<CRenderArea*>(m_pRenderArea)->Notice(); }

void CVideoWnd::ShowMsg(UINT stringId, const std::string& tail) {
  QString text = LoadString(stringId);
  // The tail, such as a file path, is taken as GBK bytes and decoded before it joins the text.
  if (!tail.empty()) text += kavo::FromGbk(tail);
  m_pMsgDlg->ShowMessage(text, CResMsgDlg::kTypeInfo, 0);
}

// ------------------------------------------------------------------ input

bool CVideoWnd::HandleLocked(QEvent* event) {
  // A return of true tells the caller to drop the event. A window without a manager is never
  // treated as locked.
  if (!m_pOwner || !m_pOwner->m_bLocked) return false;
  const QEvent::Type t = event->type();
  if (t == QEvent::KeyPress) {
    // Escape asks the host to unlock, and the flag falls only when the host agrees. Every key
    // press is consumed while the lock holds, the unlocking one included.
    if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && LiveHost()->UnlockScreen()) m_pOwner->m_bLocked = 0;
    return true;
  }
  // Mouse moves, the wheel and events such as painting still pass while locked; eventFilter
  // depends on this because it sends every event of the watched children through here.
  return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick;
}

void CVideoWnd::FetchPresets() {
  ILiveHost* host = LiveHost();
  if (m_bWatching) {
    // Without a visible PTZ panel a device is not asked for its presets. The platform branch below
    // makes no such check.
    if (!host->IsPtzPanelVisible()) return;
    if (m_DevInfo.OnvifDev == 1) {
      host->ShowOnvifPresets(FindRecord());
    } else {
      WriteLog(6, "CVideoWnd::get ptz preset list...");
      // This only sends the question; the return value tells whether the command went out, not
      // which presets exist.
      PtzAction("<xml>\n<cmd>GetPresetList</cmd>\n</xml>");
    }
  } else if (m_bVssOpen) {
    InvitePlatformPresets();
  } else {
    host->ClearPresetList();
  }
}

// The press, release and double click of a window, whichever child of it
// the mouse was on. True when the event is consumed.
bool CVideoWnd::HandleMouse(QMouseEvent* e, UINT msg) {
  const bool press = e->type() == QEvent::MouseButtonPress;
  const bool dbl = e->type() == QEvent::MouseButtonDblClick;
  // In the alarm and map windows a double click of any button toggles full screen, and the event
  // is consumed so the player below does not see it.
  if (dbl && (m_bAlarmWnd || m_bMapWnd)) {
    if (m_bAlarmWnd) LiveHost()->AlarmWndSwitchFullScreen();
    else LiveHost()->MapWndSwitchFullScreen();
    return true;
  }
  // These two kinds stop here: no drag, no preset query and no message to the manager. Only the
  // map window opens a menu on the right button.
  if (m_bAlarmWnd || m_bMapWnd) {
    if (press && e->button() == Qt::RightButton && m_bMapWnd) ShowContextMenu(e->globalPosition().toPoint());
    return false;
  }
  // A press only arms a 500 ms timer. If the button is still down when it fires, timerEvent starts
  // the drag; a shorter click stays a click. Empty windows and the zoom modes never arm it.
  if (press && e->button() == Qt::LeftButton && IsBusy() && m_nZoomMode == 0) {
    m_bLButtonDown = 1;
    // Qt timers repeat, and timerEvent knows only the latest id, so an older timer left alive
    // would go on firing unnoticed.
    if (m_nDragTimer) killTimer(m_nDragTimer);
    m_nDragTimer = startTimer(500);
  }
  if (e->type() == QEvent::MouseButtonRelease && e->button() == Qt::LeftButton) {
    m_bLButtonDown = 0;
    if (m_nDragTimer) killTimer(m_nDragTimer);
    m_nDragTimer = 0;
    // EndDrag runs before the manager hears of the release, so the drop is already done when
    // OnWndMouseMsg is called.
    if (m_bDragging) EndDrag(e->globalPosition().toPoint());
  }
  // Both buttons fetch presets, but only for a user whose g_nRightSurPTZ right is set.
  if (press && (e->button() == Qt::LeftButton || e->button() == Qt::RightButton) && g_nRightSurPTZ) FetchPresets();
  // The manager handles the press before the menu is built, so the menu shows the state the
  // manager leaves behind.
  if (m_pOwner && msg) m_pOwner->OnWndMouseMsg(msg, m_nWndIndex);
  if (press && e->button() == Qt::RightButton) ShowContextMenu(e->globalPosition().toPoint());
  // False lets a filtered event travel on to the player, which needs the clicks in the zoom modes.
  return false;
}

bool CVideoWnd::eventFilter(QObject* watched, QEvent* event) {
  // The players inside the render area take the mouse in the zoom modes.
  if (HandleLocked(event)) return true;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* e = static_cast<QMouseEvent*>(event);
      return HandleMouse(e, MouseMessage(e));
    }
    // The wheel goes on to the player it was meant for; wheelEvent serves the case where the
    // window itself receives it.
    case QEvent::Wheel: return false;
    default: return QWidget::eventFilter(watched, event);
  }
}

void CVideoWnd::mousePressEvent(QMouseEvent* e) {
  if (HandleLocked(e)) return;
  HandleMouse(e, MouseMessage(e));
}

void CVideoWnd::mouseDoubleClickEvent(QMouseEvent* e) {
  if (HandleLocked(e)) return;
  HandleMouse(e, MouseMessage(e));
}

void CVideoWnd::mouseReleaseEvent(QMouseEvent* e) {
  if (HandleLocked(e)) return;
  HandleMouse(e, e->button() == Qt::LeftButton ? LIVE_WM_LBUTTONUP : LIVE_WM_RBUTTONUP);
}

void CVideoWnd::UpdateCursor() {
  // The mode is an index into the four cursors, so a value outside 0 to 3 falls back to 0. A
  // window that shows nothing also gets cursor 0, whatever zoom mode is set.
  const int mode = IsBusy() && m_nZoomMode >= 0 && m_nZoomMode <= 3 ? m_nZoomMode : 0;
  // The cursor belongs to this window alone, never to the whole system.
  setCursor(m_hCursor[mode]);
  m_pRenderArea->setCursor(m_hCursor[mode]);
  // Takes the keyboard in a zoom mode, so that Escape reaches keyPressEvent without a click into
  // the window first.
  if (mode != 0) setFocus();
}

void CVideoWnd::mouseMoveEvent(QMouseEvent* e) {
  // The alarm and map windows have neither drag nor zoom cursors.
  if (m_bAlarmWnd || m_bMapWnd) return;
  m_bMouseTracked = 1;
  UpdateCursor();
  // The image is 20 x 20, so an offset of 10 keeps its centre on the cursor.
  if (m_bDragging && m_pDragImage) m_pDragImage->move(e->globalPosition().toPoint() - QPoint(10, 10));
}

void CVideoWnd::leaveEvent(QEvent*) { m_bMouseTracked = 0; }

void CVideoWnd::wheelEvent(QWheelEvent* e) {
  // The player zooms with the wheel; it sits inside the render area.
  if (m_bAlarmWnd || m_bMapWnd) return;
  QWidget* target = nullptr;
  // The player of the rendering session is the first choice; the platform branch below is tried
  // only when no target was found here.
  if (CRtspEvents* S = RenderingSession())
    if (kavo::IFlowenCtrl* player = S->MainPlayer()) target = player->Window();
  if (!target && m_bVssOpen && !m_pRenderArea->children().isEmpty())
    target = qobject_cast<QWidget*>(m_pRenderArea->children().last());
  if (target) QApplication::sendEvent(target, e);
}

void CVideoWnd::keyPressEvent(QKeyEvent* e) {
  if (HandleLocked(e)) return;
  // Returning without ignore() leaves the key accepted, so Enter does not travel on to a parent,
  // where it could press a dialog's default button.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return;
  if (e->key() == Qt::Key_Escape) {
    // Only a grid window hands Escape to its manager; the alarm and map windows swallow it.
    if (m_pOwner && !m_bAlarmWnd && !m_bMapWnd) m_pOwner->OnKeyMsg(e);
    return;
  }
  QWidget::keyPressEvent(e);
}

// The close is refused, so the window stays until its owner hides or destroys it.
void CVideoWnd::closeEvent(QCloseEvent* e) { e->ignore(); }

void CVideoWnd::timerEvent(QTimerEvent* e) {
  if (e->timerId() != m_nDragTimer) return QWidget::timerEvent(e);
  // Makes the repeating timer fire once. The id is cleared before the drag starts, so the release
  // handler does not kill a timer that is already gone.
  killTimer(m_nDragTimer);
  m_nDragTimer = 0;
  if (m_bLButtonDown) StartDrag();
}

void CVideoWnd::StartDrag() {
  // The image is made at the first drag and then kept; EndDrag only hides it.
  if (!m_pDragImage) {
    // A top-level window without a parent, so it can follow the cursor beyond the edges of this
    // one. The destructor deletes it.
    m_pDragImage = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    m_pDragImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pDragImage->setPixmap(DragImage());
    m_pDragImage->resize(20, 20);
  }
  m_pDragImage->move(QCursor::pos() - QPoint(10, 10));
  m_pDragImage->show();
  // With the mouse grabbed, the moves and the release come to this window even when the cursor is
  // over another one. EndDrag must give the grab back.
  grabMouse();
  m_bDragging = 1;
}

void CVideoWnd::EndDrag(const QPoint& globalPos) {
  // Hidden before the search below, since widgetAt could otherwise find the image under the cursor
  // instead of the target.
  if (m_pDragImage) m_pDragImage->hide();
  releaseMouse();
  m_bDragging = 0;
  // On any other page the drop is discarded, but only after the grab and the drag flag have been
  // undone.
  if (g_nCurPage != 0) return;
  if (QWidget* under = QApplication::widgetAt(globalPos)) DropOn(under);
}

void CVideoWnd::DropOn(QWidget* target) {
  // The target may be any widget under the cursor, such as a player inside another window; it is
  // handed on as found, and ChangeDispWnd has to work out what it belongs to.
  if (m_pOwner && target) m_pOwner->ChangeDispWnd(this, target);
}

// ------------------------------------------------------------------ context menu

// The switches of the menu read what a click on them does, as the toolbar's
// buttons do, rather than a tick beside the state.
QString CVideoWnd::TalkItemText() const { return LoadString(m_bTalkOn ? 240 : 936); }
QString CVideoWnd::SoundItemText(bool on) const { return LoadString(on ? 242 : 937); }
QString CVideoWnd::RecordItemText() const { return LoadString(m_bManualRecord ? 9604 : 938); }

std::unique_ptr<QMenu> CVideoWnd::BuildContextMenu() {
  auto menu = std::make_unique<QMenu>();
  auto add = [&](QMenu* m, int id, QString text, bool checked = false, bool enabled = true) {
    QAction* a = m->addAction(text);
    // The id travels as the action's data; OnMenuCommand receives it as its command number.
    a->setData(id);
    if (checked) {
      // Only a ticked item becomes checkable, so the others show no empty check box.
      a->setCheckable(true);
      a->setChecked(true);
    }
    a->setEnabled(enabled);
    return a;
  };
  const bool full = m_pOwner && m_pOwner->m_bFullScreen;
  // A device shows its sub stream when its Resolution is "cif"; a platform video does when its
  // stream type is 0.
  const bool subShown = (m_bWatching && m_DevInfo.Resolution[0] && std::strcmp(m_DevInfo.Resolution, "cif") == 0) ||
                        (m_bVssOpen && m_nVssStreamType == 0);
  // The map window returns early with a menu of its own: no layouts, no zoom and no full-screen
  // entry.
  if (m_bMapWnd) {
    menu->setObjectName("MapMenu");
    add(menu.get(), ID_MAP_FULL_DISPLAY, LoadString(g_nFullDisp ? 874 : 873));
    add(menu.get(), ID_MAP_SWITCH_STREAM, LoadString(m_DevInfo.CurStreamType == 1 ? 876 : 875));
    add(menu.get(), ID_MAP_SPEAK, TalkItemText());
    add(menu.get(), ID_MAP_SOUND, SoundItemText(m_bSoundOn));
    add(menu.get(), ID_MAP_RECORD, RecordItemText());
    add(menu.get(), ID_MAP_CAPTURE, LoadString(939));
    add(menu.get(), ID_MAP_STOP, LoadString(940));
    return menu;
  }
  const bool ext = m_pOwner && m_pOwner->m_bPopup;
  if (full) {
    menu->setObjectName("FullScreenMenu");
    add(menu.get(), ID_FULL_DISPLAY, LoadString(g_nFullDisp ? 874 : 873));
    // The full-screen entry is greyed in a manager that is itself a popup.
    add(menu.get(), ID_FULL_SCREEN, LoadString(872), false, !ext);
    add(menu.get(), ID_LOCK_SCREEN, LoadString(313));
  } else {
    menu->setObjectName("PlayerMenu");
    QMenu* layouts = menu->addMenu(LoadString(1902));
    for (const LayoutCommand& c : kLayoutCommands)
      add(layouts, c.command, LoadString(c.text), m_pOwner && m_pOwner->m_nDispMode == c.mode);
    QMenu* zoom = menu->addMenu(LoadString(1903));
    add(zoom, ID_ZOOM_IN, LoadString(914), m_nZoomMode == 1);
    add(zoom, ID_ZOOM_OUT, LoadString(915), m_nZoomMode == 2);
    add(zoom, ID_ZOOM_MOVE, LoadString(916), m_nZoomMode == 3);
    // The zoom entries are ticked by mode, and mode 0 ticks this one: exactly one of the four is
    // ticked while the mode lies in 0 to 3.
    add(zoom, ID_ZOOM_RECOVER, LoadString(917), m_nZoomMode == 0);
    add(menu.get(), ID_FULL_DISPLAY, LoadString(g_nFullDisp ? 874 : 873));
    add(menu.get(), ID_FULL_SCREEN, LoadString(871), false, !ext);
    // A cloud login has no remote configuration of its devices.
    if (g_nLoginType == 0) add(menu.get(), ID_REMOTE_CONFIG, LoadString(553));
  }
  // The texts are the same pair as in the map menu, which chooses by CurStreamType instead of
  // subShown.
  add(menu.get(), ID_SWITCH_STREAM, LoadString(subShown ? 875 : 876));
  add(menu.get(), ID_SPEAK, TalkItemText());
  // Device sound and platform sound have separate flags, and either one makes the entry read as
  // on.
  add(menu.get(), ID_SOUND, SoundItemText(m_bSoundOn || m_bVssSound));
  add(menu.get(), ID_MANUAL_RECORD, RecordItemText());
  add(menu.get(), ID_CAPTURE, LoadString(939));
  add(menu.get(), ID_STOP, LoadString(940));
  add(menu.get(), ID_STOP_ALL, LoadString(941));
  return menu;
}

void CVideoWnd::ShowContextMenu(const QPoint& globalPos) {
  // release() ends this method's ownership of the menu, so PopupCommandMenu has to dispose of it.
  kavo::ui::PopupCommandMenu(BuildContextMenu().release(), globalPos, this,
                             [this](int command) { OnMenuCommand(command); });
}

void CVideoWnd::OnMenuCommand(int command) {
  ILiveHost* host = LiveHost();
  CVideoManagerDlg* mgr = m_pOwner;
  // Layout commands are looked up in the table first, so a new layout needs a row there and no
  // case below. The full-screen state is carried over, and both saves run after the change so that
  // they record the new layout.
  for (const LayoutCommand& c : kLayoutCommands)
    if (c.command == command && mgr) {
      mgr->SetDisplayMode(c.mode, mgr->m_bFullScreen, 0);
      mgr->SaveWatchStatus();
      SaveRecoverInfo();
      return;
    }
  switch (command) {
    // A zoom mode is set through the host for all windows, not just the one that was clicked.
    case ID_ZOOM_IN: LiveHost()->SetZoomModeAll(1); break;
    case ID_ZOOM_OUT: LiveHost()->SetZoomModeAll(2); break;
    case ID_ZOOM_MOVE: LiveHost()->SetZoomModeAll(3); break;
    case ID_ZOOM_RECOVER: LiveHost()->SetZoomModeAll(0); break;
    case ID_FULL_DISPLAY: host->ToolbarFullDispSwitch(); break;
    case ID_FULL_SCREEN:
      if (mgr) mgr->FullScreen();
      break;
    case ID_REMOTE_CONFIG: OnRemoteConfig(); break;
    case ID_LOCK_SCREEN:
      if (mgr) mgr->LockScreen();
      break;
    case ID_SWITCH_STREAM:
      if (mgr) mgr->SwitchCifD1();
      break;
    case ID_SPEAK:
      // A running broadcast refuses talk and sound alike. Ending a talk needs no busy check;
      // starting one does, and -1 from CheckTalkBusy means refused.
      if (host->IsBroadcastOn()) ShowMsg(1079);
      else if (m_bTalkOn && mgr) mgr->OnSpeak();
      else {
        LiveHost()->CloseAllSound();
        if (LiveHost()->CheckTalkBusy() == -1) ShowMsg(443);
        else if (mgr) mgr->OnSpeak();
      }
      break;
    case ID_SOUND:
      if (host->IsBroadcastOn()) ShowMsg(1079);
      else if ((m_bSoundOn || m_bVssSound) && mgr) mgr->OnOpenSound();
      else if (LiveHost()->CheckTalkBusy() == -1) ShowMsg(443);
      else {
        // Other sounds are closed only after the busy check has passed, so a refused request
        // leaves the running sound as it was.
        LiveHost()->CloseAllSound();
        if (mgr) mgr->OnOpenSound();
      }
      break;
    case ID_MANUAL_RECORD:
      if (mgr) mgr->OnManualRecord();
      break;
    case ID_CAPTURE:
      if (mgr) mgr->OnSnapShot();
      break;
    case ID_STOP:
      if (mgr) {
        // The stop precedes the saves, so that the stored state no longer counts this stream as
        // watched.
        mgr->OnStopWatch();
        mgr->SaveWatchStatus();
      }
      SaveRecoverInfo();
      break;
    case ID_STOP_ALL: host->ToolbarStopAll(); break;
    case ID_MAP_FULL_DISPLAY:
      host->ToolbarFullDispSwitch();
      // SetFullDisp applies whatever g_nFullDisp holds at that moment, so it must follow the
      // host's switch.
      SetFullDisp();
      break;
    case ID_MAP_SWITCH_STREAM:
      if (m_bWatching) {
        // StopManualRec skips a session without a stream, so the recording ends while the old
        // stream is still open.
        StopManualRec();
        SwitchCifD1();
        // The session that took over may not have the display setting yet, so both get it again
        // after the switch.
        if (DevInfo* R = FindRecord())
          for (CRtspEvents* S : {R->pRtspEvent1, R->pRtspEvent2})
            if (S) S->SetFullDisp(g_nFullDisp);
      }
      break;
    case ID_MAP_SPEAK:
      if (host->IsBroadcastOn()) ShowMsg(1079);
      else if (m_bTalkOn) SwitchSpeak();
      else {
        LiveHost()->CloseAllSound();
        if (LiveHost()->CheckTalkBusy() == -1) ShowMsg(443);
        else SwitchSpeak();
      }
      break;
    case ID_MAP_SOUND:
      if (host->IsBroadcastOn()) ShowMsg(1079);
      else if (m_bSoundOn) LiveHost()->CloseAllSound();
      else if (LiveHost()->CheckTalkBusy() == -1) ShowMsg(443);
      else OpenSound();
      break;
    case ID_MAP_RECORD:
      if (m_bManualRecord) {
        std::string path = m_szManualRecPath;
        StopManualRec();
        ShowMsg(440, path);
      } else {
        std::string folder = host->StorageFolder();
        // Without a storage folder, recordings go to "Video" and snapshots to "Picture" under the
        // program's path.
        if (folder.empty()) folder = GetAppPath() + "Video";
        StartManualRec(folder.c_str());
      }
      break;
    case ID_MAP_CAPTURE: {
      std::string folder = host->StorageFolder();
      if (folder.empty()) folder = GetAppPath() + "Picture";
      if (SnapShot(folder.c_str()) == 0) ShowMsg(440, folder);
      else ShowMsg(441);
      break;
    }
    case ID_MAP_STOP: StopWatch(1); break;
    default: break;
  }
}

// ------------------------------------------------------------------ operator actions

int CVideoWnd::CallSound(CRtspEvents* S, bool open) {
  // S must not be null; the callers check it. The three kinds of window use separate calls on the
  // session, so that the sound of one can be told from that of another.
  if (m_bAlarmWnd) return open ? S->OpenAlarmWndSound() : S->CloseAlarmWndSound();
  if (m_bMapWnd) return open ? S->OpenMapWndSound() : S->CloseMapWndSound();
  return open ? S->OpenSound() : S->CloseSound();
}

int CVideoWnd::OpenSound() {
  // Despite its name this is a toggle: each successful call reverses the sound state, so callers
  // that want sound on must look at the flag first.
  if (!IsBusy()) return -1;
  if (m_bVssOpen) {
    CVssPlayer* player = m_VssDevInfo.pPlayer;
    // A platform video without a player gives 0 too, but its flag stays unchanged.
    if (!player) return 0;
    int ret = m_bVssSound ? player->CloseSound() : player->OpenSound();
    if (ret == 0) m_bVssSound = m_bVssSound ? 0 : 1;
    return ret;
  }
  // Neither session renders here: the result is 0, as for a player that obeyed.
  CRtspEvents* S = RenderingSession();
  const bool open = !m_bSoundOn;
  int ret = S ? CallSound(S, open) : 0;
  // The flag follows only an obeyed call. If opening fails with -1, m_bSoundOn stays 0 and the
  // next call tries to open again.
  if (ret == 0) {
    m_bSoundOn = open ? 1 : 0;
    WriteLog(6,
             open ? "CVideoWnd::OpenSound(): open sound success, DevName=%s"
                  : "CVideoWnd::OpenSound(): close sound success, DevName=%s",
             m_DevInfo.DevName);
  } else {
    WriteLog(6,
             open ? "CVideoWnd::OpenSound(): open sound failed, error=%d, DevName=%s"
                  : "CVideoWnd::OpenSound(): close sound failed, error=%d, DevName=%s",
             ret, m_DevInfo.DevName);
  }
  return ret;
}

int CVideoWnd::SwitchSpeak() {
  if (!m_bWatching) return -1;
  DevInfo* R = FindRecord();
  CRtspEvents* S = RenderingSession();
  // Slot 2 also stands for "no session found": with S null the second stream id is used.
  const int slot = (R && S == R->pRtspEvent1) ? 1 : 2;
  const long streamId = slot == 1 ? m_DevInfo.StreamId1 : m_DevInfo.StreamId2;
  // Talk still works without a rendering session, through the shared control, if there is one.
  kavo::IPulvexCtrl* pulvex = S ? S->m_pPulvexCtrl : g_pPulvexCtrl;
  IMirtelCtrl* mirtel = m_DevInfo.pMirtelCtrl;
  long ret = -1;
  if (!m_bTalkOn) {
    if (m_DevInfo.nPltDev == 1) {
      // OpenSound toggles, so it is called only while the sound is off; otherwise it would silence
      // the window.
      if (!m_bSoundOn) OpenSound();
      ret = pulvex ? pulvex->SetTalk(streamId, 1) : -1;
      // On this path the talk counts as on at once, whatever SetTalk returned. On the other path
      // m_bTalkOn waits for SetSpeakStatus to report it.
      m_bTalkOn = 1;
    } else {
      ret = mirtel ? mirtel->SetTalk(m_DevInfo.MirtelId, 1) : -1;
    }
    // Marks that this window asked; SetSpeakStatus ignores a start that nobody here requested.
    m_bTalkRequested = 1;
    WriteLog(6, "CVideoWnd: Request start speak , DevName=%s, mirtelId=%d, ret=%ld", m_DevInfo.DevName,
             m_DevInfo.MirtelId, ret);
    return static_cast<int>(ret);
  }
  if (m_DevInfo.nPltDev == 1) {
    ret = pulvex ? pulvex->SetTalk(streamId, 0) : -1;
    m_bTalkOn = 0;
  } else {
    // m_bTalkOn is not cleared on this path; SetSpeakStatus(0) does that when the report comes.
    ret = mirtel ? mirtel->SetTalk(m_DevInfo.MirtelId, 0) : -1;
  }
  WriteLog(6, "CVideoWnd: Request stop speak, DevName=%s, mirtelId=%d, ret=%ld", m_DevInfo.DevName, m_DevInfo.MirtelId,
           ret);
  if (S) {
    // The talk had the sound open with it, so ending the talk closes it, and m_bSoundOn is cleared
    // below to match.
    CallSound(S, false);
    S->SetSpeakState(0);
    WriteLog(6, "CVideoWnd: %s close player sound, DevName=%s, mirtelId=%d", SlotName(slot), m_DevInfo.DevName,
             m_DevInfo.MirtelId);
  }
  if (m_DevInfo.DevType == DEV_TYPE_NVR) LiveHost()->ResetNVRSpeak(0);
  m_bTalkRequested = 0;
  m_bSoundOn = 0;
  return static_cast<int>(ret);
}

void CVideoWnd::SetSpeakStatus(int nValue) {
  WriteLog(6, "CVideoWnd: set speak status, nValue=%d, DevName=%s", nValue, m_DevInfo.DevName);
  DevInfo* R = FindRecord();
  CRtspEvents* S = RenderingSession();
  const char* slot = SlotName(R && S == R->pRtspEvent1 ? 1 : 2);
  // A start counts only after a request and only once: the first report of 1 turns the talk on,
  // and a second finds m_bTalkOn set and changes nothing.
  if (nValue != 0 && !m_bTalkOn && m_bTalkRequested) {
    if (S) {
      CallSound(S, true);
      S->SetSpeakState(1);
    }
    m_bTalkOn = 1;
    WriteLog(6, "CVideoWnd: %s start speak success, DevName=%s, mirtelId=%d", slot, m_DevInfo.DevName,
             m_DevInfo.MirtelId);
  } else if (nValue == 0 && m_bTalkOn) {
    m_bTalkOn = 0;
    if (S) {
      CallSound(S, false);
      S->SetSpeakState(0);
    }
    WriteLog(6, "CVideoWnd: %s close speak sound, DevName=%s, mirtelId=%d", slot, m_DevInfo.DevName,
             m_DevInfo.MirtelId);
  }
  // Every report uses up the request. If a request is answered with 0, a report of 1 that comes
  // later is ignored until the operator asks again.
  m_bTalkRequested = 0;
}

int CVideoWnd::SnapShot(const char* pathPrefix) {
  if (!IsBusy()) {
    WriteLog(6, "Action: SnapShot refused. the select window is NULL.");
    return -1;
  }
  int ret = -1;
  // 0 means the picture was taken. A platform video goes to its own player, a device to the
  // session that renders here; without either the result is -1.
  if (m_bVssOpen) {
    ret = m_VssDevInfo.pPlayer ? m_VssDevInfo.pPlayer->SnapShot(pathPrefix) : -1;
  } else if (CRtspEvents* S = RenderingSession()) {
    ret = S->SnapShot(pathPrefix);
  } else {
    WriteLog(-2, "Action SnapShot failed. RtspEvent is NULL.");
    return -1;
  }
  if (ret == 0) WriteLog(6, "Action SnapShot Success. DeviceName = %s", m_DevInfo.DevName);
  else WriteLog(-2, "Action SnapShot failed. DeviceName = %s", m_DevInfo.DevName);
  return ret;
}

long CVideoWnd::StartManualRec(const char* folder) {
  // Returns -1 when no device is watched, 0 when there is nothing to record from, and otherwise
  // the session's file id, of which only a value above 0 is a success.
  if (!m_bWatching) return -1;
  // Cleared first, so a failed start does not leave the path of an earlier recording behind.
  m_szManualRecPath[0] = '\0';
  if (m_DevInfo.DevType != DEV_TYPE_NVR && m_DevInfo.DevType != DEV_TYPE_IPC) return 0;
  DevInfo* R = nullptr;
  for (DevInfo& dev : g_lstDevInfo) {
    // For an IPC the DevId decides alone. For an NVR the name must match as well, so an equal id
    // is not enough to pick a channel's record.
    const bool same = std::strcmp(dev.DevId, m_DevInfo.DevId) == 0 &&
                      (m_DevInfo.DevType == DEV_TYPE_IPC || std::strcmp(dev.DevName, m_DevInfo.DevName) == 0);
    if (same) {
      R = &dev;
      break;
    }
  }
  if (!R) return 0;
  int slot = 0;
  for (CRtspEvents* S : {R->pRtspEvent1, R->pRtspEvent2}) {
    ++slot;
    // The first session with both a stream and a main player is used, whether or not it renders
    // into this window.
    if (!S || !S->m_lStreamId || !S->HasMainPlayer()) continue;
    long fileId = S->StartManualRecord(folder);
    if (fileId > 0) {
      kavo::CopyField(m_szManualRecPath, folder ? folder : "");
      m_bManualRecord = 1;
      WriteLog(6, "CVideoWnd::StartManualRec: DevName=%s, p%s start manual record success. fileid=%ld, SavePath=%s",
               m_DevInfo.DevName, SlotName(slot), fileId, m_szManualRecPath);
    } else {
      WriteLog(6, "CVideoWnd::StartManualRec: DevName=%s, p%s start manual record failed. fileid=%ld",
               m_DevInfo.DevName, SlotName(slot), fileId);
    }
    // The loop ends after one attempt: if the first usable session fails, the second is not tried.
    return fileId;
  }
  return 0;
}

int CVideoWnd::StopManualRec() {
  if (!m_bManualRecord) return 0;
  int slot = 0;
  for (DevInfo& dev : g_lstDevInfo) {
    if (std::strcmp(dev.DevId, m_DevInfo.DevId) != 0) continue;
    if (m_DevInfo.DevType == DEV_TYPE_NVR && std::strcmp(dev.DevName, m_DevInfo.DevName) != 0) continue;
    for (CRtspEvents* S : {dev.pRtspEvent1, dev.pRtspEvent2}) {
      ++slot;
      // The session is found by its own recording flag, not by what is rendered, so a recording on
      // stream 1 is stopped even while the window shows stream 2.
      if (!S || !S->m_lStreamId || !S->m_bManualRecord) continue;
      S->StopManualRecord();
      WriteLog(6, "CVideoWnd::StopManualRec: DevName=%s, p%s stop manual record success.", m_DevInfo.DevName,
               SlotName(slot));
      break;
    }
    break;
  }
  // Cleared even when no recording session was found, so the window does not stay marked as
  // recording after its record is gone.
  m_bManualRecord = 0;
  return 0;
}

int CVideoWnd::PtzAction(const char* command) {
  // Only a watched device with a control can be steered here; a platform video goes through the
  // SetPtz methods below.
  if (!m_bWatching || !m_DevInfo.pMirtelCtrl) {
    WriteLog(6, "Action: ptz action refused. the select window is NULL.");
    return -1;
  }
  // A null command becomes an empty text. The log below shows the wrapped text, which is what was
  // sent.
  const std::string text = live::WrapForRecorderChannel(m_DevInfo, command ? command : "");
  const long ret = live::SendPtzText(m_DevInfo, FindRecord(), text);
  WriteLog(6,
           ret == 0 ? "Action: ptz action success, DevName=%s, PtzCmd=%s"
                    : "Action: ptz action failed, DevName=%s, PtzCmd=%s",
           m_DevInfo.DevName, text.c_str());
  return static_cast<int>(ret);
}

int CVideoWnd::SetPtzDirection(int a, int b, int c) {
  // The relay server is addressed by login handle, item key, default stream and channel, all taken
  // from the platform item shown here, so nothing can be sent without an open platform video.
  if (!m_bVssOpen) return -1;
  return LiveHost()->RelkSetPtzDirection(GetVssLoginHandle(m_VssDevInfo.item.szMac), VssKey().c_str(),
                                         m_VssDevInfo.item.nDefStream, VssChannel(), a, b, c);
}

int CVideoWnd::SetPtzPreset(int channel, const char* command) {
  if (!m_bVssOpen) return -1;
  // The channel comes from the caller here, where direction and advance use VssChannel().
  return LiveHost()->RelkSetPtzPreset(GetVssLoginHandle(m_VssDevInfo.item.szMac), VssKey().c_str(),
                                      m_VssDevInfo.item.nDefStream, channel, command ? command : "");
}

int CVideoWnd::SetPtzAdvance(int value) {
  if (!m_bVssOpen) return -1;
  return LiveHost()->RelkSetPtzAdvance(GetVssLoginHandle(m_VssDevInfo.item.szMac), VssKey().c_str(),
                                       m_VssDevInfo.item.nDefStream, VssChannel(), value);
}

void CVideoWnd::SetZoomMode(int mode) {
  // Stored even in an empty window; UpdateCursor applies it once something is shown.
  m_nZoomMode = mode;
  // In a zoom mode the player under the cursor takes the clicks and the
  // wheel itself: a render area that lets the mouse through would take its
  // players out of the hit test with it.
  m_pRenderArea->setAttribute(Qt::WA_TransparentForMouseEvents, mode == 0);
  for (DevInfo& dev : g_lstDevInfo) {
    if (std::strcmp(dev.DevName, m_DevInfo.DevName) != 0) continue;
    // Of the two sessions only one gets the mode: the one with a stream whose type is the record's
    // current type.
    for (CRtspEvents* S : {dev.pRtspEvent1, dev.pRtspEvent2})
      if (S && S->m_lStreamId && S->m_nStreamType == dev.CurStreamType) {
        S->SetZoomMode(mode);
        break;
      }
    break;
  }
  if (m_bVssOpen && m_VssDevInfo.pPlayer) m_VssDevInfo.pPlayer->SetZoomMode(mode);
  // Changes the cursor now, without waiting for the next mouse move.
  UpdateCursor();
}

void CVideoWnd::OnVideoFlip() {
  for (DevInfo& dev : g_lstDevInfo) {
    if (std::strcmp(dev.DevName, m_DevInfo.DevName) != 0) continue;
    // Only one session is flipped, and the first one wins when both have a stream.
    if (dev.pRtspEvent1 && dev.pRtspEvent1->m_lStreamId) dev.pRtspEvent1->VideoFlip();
    else if (dev.pRtspEvent2 && dev.pRtspEvent2->m_lStreamId) dev.pRtspEvent2->VideoFlip();
    break;
  }
}

int CVideoWnd::SetFullDisp() {
  if (!IsBusy()) return -1;
  if (m_bVssOpen) return m_VssDevInfo.pPlayer ? m_VssDevInfo.pPlayer->SetFullDisp(g_nFullDisp) : -1;
  // Both open sessions get the setting, so a later change from one to the other keeps the same
  // display.
  if (DevInfo* R = FindRecord())
    for (CRtspEvents* S : {R->pRtspEvent1, R->pRtspEvent2})
      if (S && S->m_lStreamId) S->SetFullDisp(g_nFullDisp);
  return 0;
}

int CVideoWnd::SetShowLastFrame() {
  if (!IsBusy()) return -1;
  // A platform video returns its player's result, or -1 without a player; the device path below
  // returns 0 even if no session had a stream.
  if (m_bVssOpen) return m_VssDevInfo.pPlayer ? m_VssDevInfo.pPlayer->ApplyShowLastFrame() : -1;
  if (DevInfo* R = FindRecord())
    for (CRtspEvents* S : {R->pRtspEvent1, R->pRtspEvent2})
      if (S && S->m_lStreamId) S->SetShowLastFrame();
  return 0;
}

void CVideoWnd::OnRemoteConfig() {
  // The checks run in order, so a user without the right sees text 287 even for an ONVIF camera,
  // which would otherwise give 1506.
  if (!g_nRightUserManager) return ShowMsg(287);
  if (m_DevInfo.OnvifDev == 1) return ShowMsg(1506);
  // An address is needed: an IP address, or a domain name if nPltDev is 1. With neither, nothing
  // opens and no message appears.
  if (!m_DevInfo.IPAddr[0] && !(m_DevInfo.nPltDev == 1 && m_DevInfo.DevDomainName[0])) return;
  if (m_DevInfo.DevType == DEV_TYPE_NVR) {
    // The lock covers only the search; it ends with this block, so the list is free again while
    // the configuration dialog is being shown.
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (const DevInfo& dev : g_lstDevInfo)
      if (dev.DevType == DEV_TYPE_NVR && std::strcmp(dev.IPAddr, m_DevInfo.IPAddr) == 0 && dev.HaldenNvr) {
        // Any record of the same recorder, matched by IP address, can supply the handle. If none
        // has one, the window's own value stays.
        m_DevInfo.HaldenNvr = dev.HaldenNvr;
        break;
      }
  }
  LiveHost()->ShowRemoteConfig(m_pOwner, m_DevInfo);
}
