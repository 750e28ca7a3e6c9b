/*
 * Runs the linkage window, an alarm list beside a single video player. AddAlarmInfo puts each
 * alarm in a new top row and starts its picture if the player is idle; otherwise the row stays red
 * until a double click switches the player to that device. Talk and sound exclude each other, so
 * turning one on disables the other's button. Each row's data points to a string in m_rowDevIds,
 * so the row must go before its string does. Closing ends talk, sound and picture but only hides
 * the window.
 */
#include "alarms/CAlmActDlg.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

#include <cstring>
#include <mutex>

#include "alarms/CAlarmListDlg.h"
#include "alarms/IAlarmHost.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/WindowMessages.h"
#include "live/CRtspEvents.h"
#include "live/CVideoWnd.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CReportCtrl.h"
#include "ui/CResMsgDlg.h"
#include "ui/FloatingPanel.h"

namespace {
constexpr COLORREF kUnseen = RGB(255, 0, 0);
constexpr COLORREF kSeen = RGB(0, 0, 0);
constexpr int kWidth = 820, kHeight = 330;
const QRect kListRect(2, 2, 360, 300);
}  // namespace

CAlmActDlg::CAlmActDlg(QWidget* parent)
    : QWidget(parent, kavo::ui::FloatingPanelFlags(Qt::Tool)),
      m_pMsgDlg(nullptr),
      m_pVideoWnd(nullptr),
      m_lstAlarm(new CReportCtrl(this)),
      m_btnSpeak(new QPushButton(this)),
      m_btnSound(new QPushButton(this)) {
  setObjectName("CAlmActDlg");
  kavo::ui::KeepOwnerWhenPanelMinimized(this);
  kavo::SetDlgCtrlID(m_lstAlarm, 1304);
  kavo::SetDlgCtrlID(m_btnSpeak, 1021);
  kavo::SetDlgCtrlID(m_btnSound, 1307);
  QObject::connect(m_btnSpeak, &QPushButton::clicked, [this] { OnBnClickedBtnSpeak(); });
  QObject::connect(m_btnSound, &QPushButton::clicked, [this] { OnBnClickedBtnSound(); });
  QObject::connect(m_lstAlarm, &QTableWidget::cellDoubleClicked, [this](int, int) { OnNMDblclkListAlarm(); });
  // Comes last because it needs the list and buttons made above, and it creates the message box
  // and player that are null until then.
  OnInitDialog();
}

// The rows point into m_rowDevIds, which is destroyed before the base class deletes the list
// widget, so they are cleared while the strings still exist.
CAlmActDlg::~CAlmActDlg() { m_lstAlarm->RemoveRows(); }

void CAlmActDlg::OnInitDialog() {
  resize(kWidth, kHeight);
  m_pMsgDlg = new CResMsgDlg(this);
  m_lstAlarm->setGeometry(kListRect);
  const int third = kListRect.width() / 3;
  m_lstAlarm->DefineColumns(QString("%1,%2;%3,%4;%5,%6")
                                .arg(LoadString(400))
                                .arg(third + 50)
                                .arg(LoadString(401))
                                .arg(third)
                                .arg(LoadString(402))
                                .arg(third + 20));
  m_lstAlarm->ShowGridLines(TRUE);
  m_pVideoWnd = new CVideoWnd(nullptr, 1, 0, this);
  m_pVideoWnd->SetWndIndex(kVideoGridIndex);
  // The list ends at 2 + 360 = 362, so the video starts at 367 with a width of 820 - 362 - 15 =
  // 443 and a height of 260, which leaves room for the buttons at 270.
  const int listRight = kListRect.x() + kListRect.width();
  m_pVideoWnd->MoveWnd(listRight + 5, 2, kWidth - listRight - 15, kListRect.height() - 40);
  m_pVideoWnd->show();
  const int buttonsTop = kListRect.height() - 30;
  m_btnSpeak->setGeometry(listRight + 5, buttonsTop, 100, 26);
  m_btnSound->setGeometry(listRight + 115, buttonsTop, 100, 26);
  setWindowTitle(LoadString(238));
  ResetButtons();
  // Talk is offered for login type 0 only.
  if (g_nLoginType != 0) m_btnSpeak->hide();
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - QPoint(kWidth / 2, kHeight / 2));
}

// Restores the state with neither talk nor sound on: texts 239 and 241 are the off labels, 240 and
// 242 the on labels.
void CAlmActDlg::ResetButtons() {
  kavo::SetControlText(m_btnSpeak, LoadString(239));
  kavo::SetControlText(m_btnSound, LoadString(241));
  m_btnSpeak->setEnabled(true);
  m_btnSound->setEnabled(true);
}

void CAlmActDlg::SetRowColor(int row, COLORREF color) {
  for (int c = 0; c < 3; ++c) m_lstAlarm->SetCellTextColor(row, c, color);
}

void CAlmActDlg::AddAlarmInfo(DevInfo* dev, const QString& type, const QString& time) {
  if (!dev) return;
  // A copy of the latest alarm's device, which OnClose uses to find the record whose blinking it
  // changes.
  m_DevInfo = *dev;
  while (m_lstAlarm->GetItemCount() >= kMaxRows) RemoveAlarmRow(m_lstAlarm->GetItemCount() - 1);
  const int row = m_lstAlarm->AddRow(0, kavo::FromGbk(dev->DevName));
  m_rowDevIds.push_front(kavo::FieldText(dev->DevId));
  // The row keeps this address, so the container must not move its elements when others are added
  // or removed.
  m_lstAlarm->SetRowData(row, &m_rowDevIds.front());
  m_lstAlarm->SetCellText(row, 1, type);
  m_lstAlarm->SetCellText(row, 2, time);
  SetRowColor(row, kUnseen);
  // A player already showing something is left alone, so a new alarm never cuts off the picture
  // being watched.
  if (!m_pVideoWnd->m_bWatching) {
    m_pVideoWnd->AddWatch(dev, 0);
    SetRowColor(row, kSeen);
  }
}

void CAlmActDlg::RemoveAlarmRow(int row) {
  // Fetched before the row is gone. Strings are then matched by address, not by content, because
  // two alarms of one device hold equal ids and only this row's string may go.
  const void* id = m_lstAlarm->GetRowData(row);
  m_lstAlarm->RemoveRow(row);
  m_rowDevIds.remove_if([id](const std::string& s) { return &s == id; });
}

void CAlmActDlg::ShowTopMost() {
  // While the main window is minimised this window stays as it is; the alarm keeps its row in the
  // list.
  if (AlarmHost().MainWindowMinimized()) return;
  show();
  raise();
}

// The list pane posts WM_ALARM_ACT_SHOW after adding a row, so the alarm is already in the list
// when the window comes up.
LRESULT CAlmActDlg::OnMessage(UINT msg, WPARAM, LPARAM) {
  if (msg == WM_ALARM_ACT_SHOW) ShowTopMost();
  return 0;
}

void CAlmActDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  QWidget::keyPressEvent(event);
}

void CAlmActDlg::OnNMDblclkListAlarm() {
  const int row = m_lstAlarm->currentRow();
  if (row < 0) return;
  const std::string name = kavo::ToGbk(m_lstAlarm->GetItemText(row, 0)).substr(0, 256);
  const auto* id = static_cast<const std::string*>(m_lstAlarm->GetRowData(row));
  DevInfo* found = nullptr;
  // Looks the device up afresh by shown name and stored id, since it may have left the list after
  // the alarm; then nothing changes and the row keeps its colour.
  for (DevInfo& d : g_lstDevInfo)
    if (IsSameDevice(d, name.c_str(), id ? id->c_str() : nullptr)) {
      found = &d;
      break;
    }
  if (!found) return;
  // Three cases: an idle player starts the device, a player on another device is switched over,
  // and one already on this device goes on undisturbed. The row turns black in each.
  if (!m_pVideoWnd->m_bWatching) {
    m_pVideoWnd->AddWatch(found, 0);
  } else if (!IsSameDevice(m_pVideoWnd->m_DevInfo, *found)) {
    // Talk and sound belong to the device being left, so they end before StopWatch. Both calls are
    // toggles, so without the tests they would switch on what is off.
    if (m_pVideoWnd->m_bTalkOn) m_pVideoWnd->SwitchSpeak();
    if (m_pVideoWnd->m_bSoundOn) m_pVideoWnd->OpenSound();
    ResetButtons();
    m_pVideoWnd->StopWatch(1);
    m_pVideoWnd->AddWatch(found, 0);
  }
  SetRowColor(row, kSeen);
}

void CAlmActDlg::OnBnClickedBtnSpeak() {
  if (!m_pVideoWnd) return;
  IAlarmHost& host = AlarmHost();
  if (host.BroadcastRunning()) return m_pMsgDlg->ShowMessage(LoadString(1079), 2, 0);
  // Ending a talk skips the busy check below, which would otherwise stand between the user and the
  // talk to be ended.
  if (m_pVideoWnd->m_bTalkOn) {
    // The talk display follows the window that ends the talk.
    for (CRtspEvents* s : {m_pVideoWnd->m_DevInfo.pRtspEvent1, m_pVideoWnd->m_DevInfo.pRtspEvent2})
      if (s && s->m_lStreamId > 0) {
        s->m_nSpeakTarget = 1;  // the linkage window's player
        break;
      }
    m_pVideoWnd->SwitchSpeak();
    m_btnSound->setEnabled(true);
    kavo::SetControlText(m_btnSpeak, LoadString(239));
    return;
  }
  if (host.CheckTalkBusy() != 0) return m_pMsgDlg->ShowMessage(LoadString(443), 2, 0);
  host.CloseAllSound();
  // The button stays unchanged here; SetSpeakStatus sets its text from m_bTalkOn once the status
  // is reported.
  m_pVideoWnd->SwitchSpeak();
}

void CAlmActDlg::OnBnClickedBtnSound() {
  if (!m_pVideoWnd) return;
  IAlarmHost& host = AlarmHost();
  if (host.BroadcastRunning()) return m_pMsgDlg->ShowMessage(LoadString(1079), 2, 0);
  if (m_pVideoWnd->m_bSoundOn) {
    host.CloseAllSound();
    // OpenSound toggles, so the flag is read again: if CloseAllSound has already ended this sound,
    // another call would turn it back on.
    if (m_pVideoWnd->m_bSoundOn) m_pVideoWnd->OpenSound();  // this one included
  } else {
    if (host.CheckTalkBusy() != 0) return host.ShowMainMessage(LoadString(443));
    host.CloseAllSound();
    m_pVideoWnd->OpenSound();
  }
  // Taken from the player after the attempt, so a sound that did not open leaves the talk button
  // enabled and the off label in place.
  const bool open = m_pVideoWnd->m_bSoundOn;
  m_btnSpeak->setEnabled(!open);
  kavo::SetControlText(m_btnSound, LoadString(open ? 242 : 241));
}

void CAlmActDlg::SetSpeakStatus(const char* devName, int nValue) {
  if (!m_pVideoWnd || !devName) return;
  // A recorder channel's talk is told as "<address>-<channel name>".
  const DevInfo& shown = m_pVideoWnd->m_DevInfo;
  const std::string channelKey = std::string(shown.IPAddr) + "-" + shown.DevName;
  // A status for a device other than the one shown is ignored. The joined form counts only for
  // recorders, so another device type must match by its plain name.
  if (std::strcmp(shown.DevName, devName) != 0 && !(shown.DevType == DEV_TYPE_NVR && channelKey == devName)) return;
  WriteLog(6, "CAlmActDlg: set alarm video speak status, nValue");
  m_pVideoWnd->SetSpeakStatus(nValue);
  // Reads the player's own state after the update instead of interpreting nValue here.
  const bool talking = m_pVideoWnd->m_bTalkOn;
  m_btnSound->setEnabled(!talking);
  kavo::SetControlText(m_btnSpeak, LoadString(talking ? 240 : 239));
}

int CAlmActDlg::SwitchFullScreen() {
  if (!m_bFullScreen) {
    m_lstAlarm->hide();
    // Both rectangles must be saved before anything moves, or the way back would restore the
    // full-screen size. The video's is relative to this window.
    m_rcVideo = m_pVideoWnd->geometry();
    m_rcWnd = geometry();
    setGeometry(0, 0, g_nScreenWidth, g_nScreenHeight);
    m_pVideoWnd->MoveWnd(0, 0, g_nScreenWidth, g_nScreenHeight);
    m_bFullScreen = 1;
  } else {
    m_lstAlarm->show();
    setGeometry(m_rcWnd);
    m_pVideoWnd->MoveWnd(m_rcVideo.x(), m_rcVideo.y(), m_rcVideo.width(), m_rcVideo.height());
    m_bFullScreen = 0;
  }
  return 0;
}

void CAlmActDlg::closeEvent(QCloseEvent* event) {
  event->ignore();  // closing only hides the window
  OnClose();
}

void CAlmActDlg::OnClose() {
  IAlarmHost& host = AlarmHost();
  // Talk and sound end while the picture still runs; the toolbar is reset too, as it shows the
  // same states.
  if (m_pVideoWnd->m_bTalkOn) {
    m_pVideoWnd->SwitchSpeak();
    m_btnSound->setEnabled(true);
    kavo::SetControlText(m_btnSpeak, LoadString(239));
    host.ResetToolbarTalkFace();
  }
  if (m_pVideoWnd->m_bSoundOn) {
    m_pVideoWnd->OpenSound();
    m_btnSpeak->setEnabled(true);
    kavo::SetControlText(m_btnSound, LoadString(241));
    host.ResetToolbarSoundFace();
  }
  hide();
  if (m_pVideoWnd->m_bWatching) m_pVideoWnd->StopWatch(1);
  {
    // Held while the record changes because the recording threads read these records under the
    // same lock.
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (DevInfo& d : g_lstDevInfo)
      if (std::strcmp(d.DevId, m_DevInfo.DevId) == 0 && std::strcmp(d.DevName, m_DevInfo.DevName) == 0) {
        d.AlarmBlinkCount = 1000;
        break;
      }
  }
  if (CAlarmListDlg* pane = host.AlarmListPane())
    for (int& ticks : pane->m_nSoundTicks) ticks = 1000;
}
