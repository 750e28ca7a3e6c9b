/*
 * Shows alarms in a three-column list and passes each accepted one on to the log saver, the
 * sounds, the linkage window and the relay report. The local and remote handlers both get a
 * decision first, then call AddRow and QueueLog. OnInitDialog has to run before alarms arrive,
 * since it defines the columns and creates the saver. Sounds run on timers: StartSound arms one,
 * OnTimer plays and counts in m_nSoundTicks, and CAlmActDlg raises those counters to end a sound
 * early.
 */
#include "alarms/CAlarmListDlg.h"

#include <QFontMetrics>
#include <QKeyEvent>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "alarms/CAlmActDlg.h"
#include "alarms/IAlarmHost.h"
#include "alarms/IAlarmSound.h"
#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/WindowMessages.h"
#include "live/VssDevInfo.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CReportCtrl.h"

namespace {
constexpr int kSoundTimers[5] = {ID_TIMER_ALARM_SOUND1, ID_TIMER_ALARM_SOUND2, ID_TIMER_ALARM_SOUND3,
                                 ID_TIMER_ALARM_SOUND4, ID_TIMER_ALARM_SOUND5};
// Ticks are a second apart: the first ten ask for the sound, the eleventh stops it and clears the
// counter.
constexpr int kSoundTicks = 10;  // a sound plays for ten ticks, then stops

// Gives the timer's slot in m_nSoundTicks, or -1 for a timer that is not a sound, which OnTimer
// then leaves alone.
int TimerIndex(UINT_PTR id) {
  for (int k = 0; k < 5; ++k)
    if (static_cast<UINT_PTR>(kSoundTimers[k]) == id) return k;
  return -1;
}

QString TypeText(int stringId) { return stringId ? LoadString(stringId) : QString(); }
}  // namespace

CAlarmListDlg::CAlarmListDlg(QWidget* parent) : QWidget(parent), m_lstAlarm(new CReportCtrl(this)) {
  setObjectName("CAlarmListDlg");
  kavo::SetDlgCtrlID(m_lstAlarm, 1060);
}

// Repeats the stop made when the main window closes; a second call finds no thread left to join.
CAlarmListDlg::~CAlarmListDlg() { StopSaver(); }

void CAlarmListDlg::OnInitDialog() {
  LayoutList();
  kavo::CopyField(m_szAppPath, GetAppPath());
  m_pSaver = std::make_unique<CAlarmLogSaver>(m_szAppPath);
  m_pSaver->Start();
  // Set last, so resize events that arrive before the columns and the saver exist do nothing
  // beyond the base class.
  m_bInit = 1;
}

void CAlarmListDlg::StopSaver() {
  m_bExitThread = 1;
  if (m_pSaver) m_pSaver->Stop();
}

void CAlarmListDlg::LayoutList() {
  m_lstAlarm->setGeometry(rect());
  const int third = width() / 3;
  // Defined once; a later layout only resizes them, so the rows stay.
  if (m_lstAlarm->columnCount() == 0) {
    m_lstAlarm->DefineColumns(QString("%1,%2;%3,%4;%5,%6")
                                  .arg(LoadString(400))
                                  .arg(third)
                                  .arg(LoadString(401))
                                  .arg(third)
                                  .arg(LoadString(402))
                                  .arg(third));
    m_lstAlarm->ShowGridLines(TRUE);
  } else {
    // Going back to a third first lets a column shrink again, because FitColumnsToRows below only
    // widens.
    for (int c = 0; c < 3; ++c) m_lstAlarm->setColumnWidth(c, third);
  }
  m_lstAlarm->FitColumnsToHeaders();
  FitColumnsToRows();
}

void CAlarmListDlg::FitColumnsToRows() {
  const QFontMetrics fm(m_lstAlarm->font());
  constexpr int kCellMargins = 8;
  for (int c = 0; c < m_lstAlarm->columnCount(); ++c) {
    // Starts from the present width, so a short text never narrows a column.
    int need = m_lstAlarm->columnWidth(c);
    for (int r = 0; r < m_lstAlarm->GetItemCount(); ++r)
      need = std::max(need, fm.horizontalAdvance(m_lstAlarm->GetItemText(r, c)) + kCellMargins);
    if (need != m_lstAlarm->columnWidth(c)) m_lstAlarm->setColumnWidth(c, need);
  }
}

void CAlarmListDlg::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_bInit) LayoutList();
}

void CAlarmListDlg::keyPressEvent(QKeyEvent* event) {
  // Returning without the base call keeps the keys here; QWidget's handler would ignore the event
  // and pass it on to the parent.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  QWidget::keyPressEvent(event);
}

int CAlarmListDlg::SwitchAlarmLinkage() {
  m_bAlarmLinkage = !m_bAlarmLinkage;
  return m_bAlarmLinkage;
}

// The timer number names the file: 300 gives "Alarm3.wav".
std::string CAlarmListDlg::SoundFile(int timer) const {
  // The sounds ship with the program.
  return GetProgramPath() + "Alarm" + std::to_string(timer / 100) + ".wav";
}

void CAlarmListDlg::StartSound(int timer) {
  // Starting a running timer re-arms it and keeps its counter.
  if (timer != ALARM_SOUND_NONE) SetTimer(static_cast<UINT_PTR>(timer), 1000);
}

void CAlarmListDlg::OnTimer(UINT_PTR id) {
  const int k = TimerIndex(id);
  if (k < 0) return;
  // StopAll also silences the other sounds; one whose timer still runs is asked for again at its
  // own next tick.
  if (m_nSoundTicks[k] >= kSoundTicks) {
    KillTimer(id);
    AlarmSound().StopAll();
    m_nSoundTicks[k] = 0;
    return;
  }
  AlarmSound().PlayLoop(SoundFile(kSoundTimers[k]));
  ++m_nSoundTicks[k];
}

void CAlarmListDlg::AddRow(const AlarmDecision& d, int maxBeforeInsert) {
  while (m_lstAlarm->GetItemCount() >= maxBeforeInsert) m_lstAlarm->RemoveRow(m_lstAlarm->GetItemCount() - 1);
  // Rows are trimmed from the bottom before this insert at the top: with 16 rows, the oldest at
  // index 15 goes first, so the list never passes the maximum.
  const int row = m_lstAlarm->AddRow(0, kavo::FromGbk(d.deviceText));
  m_lstAlarm->SetCellText(row, 1, TypeText(d.typeStringId));
  m_lstAlarm->SetCellText(row, 2, QString::fromStdString(d.timeText));
  FitColumnsToRows();
}

void CAlarmListDlg::QueueLog(AlarmDecision& d) {
  // The decision holds only a string number; the log stores the text itself, in GBK as the file's
  // declaration says.
  d.log.alarmInfo = kavo::ToGbk(TypeText(d.typeStringId));
  if (m_pSaver) m_pSaver->Queue(d.log);
}

void CAlarmListDlg::OnDisplayAlarmInfo(DevInfo* dev, _DEV_ALARM_INFO* info) {
  if (!dev || !info) return;
  AlarmDecision d = DecideLocalAlarm(*dev, *info, g_nFilterAlarm != 0);
  if (d.badTime) {
    WriteLog(6, "OnDisplayAlarmInfo: recv error time alarm");
    return;
  }
  if (!d.accepted) return;

  IAlarmHost& host = AlarmHost();
  // With linkage on, the sound depends on finding the device in g_lstDevInfo and not on
  // g_nAlarmAudio. With it off, g_nAlarmAudio must be 1.
  if (m_bAlarmLinkage) {
    DevInfo* linked = nullptr;
    for (DevInfo& r : g_lstDevInfo)
      if (IsSameDevice(r, *dev)) {
        linked = &r;
        break;
      }
    if (linked) {
      if (CAlmActDlg* act = host.AlarmActionWindow()) {
        act->AddAlarmInfo(dev, TypeText(d.typeStringId), QString::fromStdString(d.timeText));
        PostMessage(act, WM_ALARM_ACT_SHOW, 0, 0);
      }
      host.FocusMainWindow();
      {
        // The recording threads read the records under the lock.
        std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
        // The flags go on the list's own record, found above, because dev may point to another
        // copy of the device.
        linked->AlarmFlag = 1;
        linked->AlarmBlinkCount = 0;
      }
      StartSound(d.soundTimer);
    }
  } else if (g_nAlarmAudio == 1) {
    StartSound(d.soundTimer);
  }

  AddRow(d, kMaxRows);
  QueueLog(d);
  // The same "MAC:IP" form that SplitAlarmKey takes apart for remote alarms, here with this
  // machine's MAC and the device's address.
  const std::string key = host.LocalMac() + ":" + dev->IPAddr;
  host.ReportAlarmInfo(key.c_str(), d.reportChannel, info);
}

void CAlarmListDlg::OnRemoteAlarmInfo(const char* key, _DEV_ALARM_INFO* info) {
  if (!key || !info) return;
  std::string mac, ip;
  if (!SplitAlarmKey(key, mac, ip)) return;
  // Repeats the filter in DecideRemoteAlarm to spare the walk over all nodes. A filtered alarm
  // with a bad time therefore leaves no log line here, while a local one does.
  if (g_nFilterAlarm != 0 && (info->nAlarmType == 1 || info->nAlarmType == 2)) return;
  _VSS_DEV_INFO* item = nullptr;
  for (_VSS_NODE_INFO& node : g_lstVssNode) {
    if (!node.pDevList) continue;
    for (_VSS_DEV_INFO& d : *node.pDevList)
      if (mac == d.item.szMac && ip == d.item.szIP) {
        item = &d;
        break;
      }
    if (item) break;
  }
  // An alarm from a device in no node's list is dropped without a row or a log entry.
  if (!item) return;
  // The length is bounded by the field, so a name without a terminator is not read past its end.
  const std::string name(item->item.szName, strnlen(item->item.szName, sizeof item->item.szName));
  AlarmDecision d = DecideRemoteAlarm(key, name, *info, g_nFilterAlarm != 0);
  if (d.badTime) {
    WriteLog(6, "OnDisplayAlarmInfo: recv error time alarm");
    return;
  }
  if (!d.accepted) return;
  AddRow(d, kMaxRows);
  QueueLog(d);
  // Audio and linkage are tested separately here. If both are on, the second StartSound only
  // re-arms the same timer.
  if (g_nAlarmAudio == 1) StartSound(d.soundTimer);
  if (m_bAlarmLinkage) {
    item->nAlarmFlag = 1;
    item->nAlarmBlink = 0;
    StartSound(d.soundTimer);
  }
}
