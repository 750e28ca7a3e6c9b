/*
 * Builds the tab pages for presets and timed tasks and turns their buttons into camera commands.
 * The lists live in the panel; a page shows them as rows, and its handlers use the selected row as
 * an index into the panel's list, so both must keep the same order. Command texts go through
 * SendToTarget, which picks the selected window's device or else its platform video; changes go
 * through SendChange, which also asks a device for fresh lists. Preset buttons on an ONVIF device
 * leave that path and queue ONVIF calls instead. A page does not edit the panel's lists itself:
 * new rows appear when the panel fills it again.
 */
#include "ptz/CPTZSubPages.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "core/Log.h"
#include "core/Settings.h"
#include "ptz/CPTZDlg.h"
#include "ptz/IPtzHost.h"
#include "ptz/OnvifPtzCalls.h"
#include "ptz/PtzCommands.h"
#include "ptz/PtzPlugin.h"
#include "sdk/vistel/Vistel.h"
#include "sys/DialogService.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"

using namespace ptz;

namespace {

void Tell(QWidget* parent, const QString& caption, const QString& text) { kavo::AskUser({parent, caption, text}); }

const QString kKavo = QStringLiteral("Kavo");

// Minutes since midnight, 0 to 1439: 08:30 gives 8 * 60 + 30 = 510. SetTimes does the reverse.
int Minutes(const QTimeEdit* e) { return e->time().hour() * 60 + e->time().minute(); }

// Sends to the selected window's device, or to its platform video with the
// relay's operation number. False without a target.
bool SendToTarget(const std::string& text, int platformOperation) {
  // The device is tried first, so a window with a device record never reaches the platform branch.
  if (PtzHost().GetSelWndDev()) {
    WriteLog(6, "Action: PTZ page, PtzCmd=%s", text.c_str());
    // An empty text is only logged, yet the result is still true: the return value tells that a
    // target existed, not that something was sent.
    if (text.empty()) WriteLog(6, "CPTZDlg: empty PTZ command text not sent.");
    else PtzHost().SendPtzCmd(text.c_str());
    return true;
  }
  if (PtzHost().SelWndShowsPlatform()) {
    PtzHost().SetPtzPreset(0, platformOperation, text);
    return true;
  }
  return false;
}

// The same test SendToTarget makes, for handlers that must stop before they show a message, build
// a text or take the ONVIF path.
bool HasTarget() { return PtzHost().GetSelWndDev() || PtzHost().SelWndShowsPlatform(); }

// A command that changes the camera's presets or timed tasks: the device is
// asked for its lists again right after it, so the pages show the change
// (its answer comes after the change, on the same connection).
bool SendChange(const std::string& text, int platformOperation) {
  if (!SendToTarget(text, platformOperation)) return false;
  // Only a device is asked again; after a platform call no list request follows. An empty text
  // changed nothing, so it asks for nothing either.
  if (PtzHost().GetSelWndDev() && !text.empty()) PtzHost().SendPtzCmd(kPresetListRequest);
  return true;
}

}  // namespace

// Remembers the row of the last mouse click, because FillRows empties the table on every refill
// and the table's own selection is lost with it. Selecting a row from code or with the keyboard
// does not change m_nLastRow.
CPTZListPage::CPTZListPage(CPTZDlg* panel, QWidget* parent, int listId, int titleString)
    : QWidget(parent), m_panel(panel) {
  m_list = new QTableWidget(0, 1, this);
  kavo::SetDlgCtrlID(m_list, listId);
  m_list->setHorizontalHeaderLabels({LoadString(titleString)});
  m_list->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  m_list->verticalHeader()->hide();
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->setShowGrid(true);
  m_list->setGeometry(4, 4, 130, 185);
  QObject::connect(m_list, &QTableWidget::cellClicked, this, [this](int row, int) { m_nLastRow = row; });
}

// Gives the button a fixed 70 by 22 size and the page as its parent, which deletes it. The caller
// connects the click.
QPushButton* CPTZListPage::AddButton(int id, int textString, int x, int y) {
  auto* b = new QPushButton(LoadString(textString), this);
  kavo::SetDlgCtrlID(b, id);
  b->setGeometry(x, y, 70, 22);
  return b;
}

// Replaces all rows and then selects again near the last clicked one. The texts arrive in GBK and
// are converted for display only; handlers read the panel's original bytes, not the cells.
void CPTZListPage::FillRows(const std::vector<std::string>& rows) {
  m_list->setRowCount(0);
  for (const std::string& r : rows) {
    const int row = m_list->rowCount();
    m_list->insertRow(row);
    auto* item = new QTableWidgetItem(kavo::FromGbk(r));
    item->setTextAlignment(Qt::AlignCenter);
    m_list->setItem(row, 0, item);
  }
  if (m_list->rowCount() > 0) {
    // Clamped because the new list may be shorter: with m_nLastRow 5 and three rows, row 2 is
    // selected. m_nLastRow itself stays 5, so a later, longer list gets row 5 back.
    const int row = std::min(m_nLastRow, m_list->rowCount() - 1);
    m_list->selectRow(row);
    m_list->scrollToItem(m_list->item(row, 0));
  }
}

// The table's current row, -1 when there is none, as with an empty list. Callers check both ends
// against the panel's list before they index it.
int CPTZListPage::SelectionMark() const { return m_list->currentRow(); }

// ------------------------------------------------------------------ presets

CPTZPresetDlg::CPTZPresetDlg(CPTZDlg* panel, QWidget* parent) : CPTZListPage(panel, parent, 1437, 1487) {
  QObject::connect(AddButton(1049, 356, 140, 10), &QPushButton::clicked, this, [this] { OnBnClickedBtnAdd(); });
  QObject::connect(AddButton(1053, 358, 140, 40), &QPushButton::clicked, this, [this] { OnBnClickedBtnRemove(); });
  QObject::connect(AddButton(1438, 359, 140, 70), &QPushButton::clicked, this, [this] { OnBnClickedBtnCall(); });
}

// The rows must come from the panel's m_lstPreset in its order, since Call and Remove look the
// name up there by row number.
void CPTZPresetDlg::UpdatePresetList(const std::list<std::string>& presets) {
  FillRows(std::vector<std::string>(presets.begin(), presets.end()));
}

void CPTZPresetDlg::OnBnClickedBtnCall() {
  const int row = SelectionMark();
  if (row < 0 || row >= static_cast<int>(m_panel->m_lstPreset.size()) || !HasTarget()) return;
  // A copy, not a reference: the ONVIF call runs later on a worker, when the panel may already
  // have refilled the list. The lambda captures it by value for the same reason.
  const std::string name = *std::next(m_panel->m_lstPreset.begin(), row);
  DevInfo* dev = PtzHost().GetSelWndDev();
  // An ONVIF device takes a library call in place of a command text, so this branch must return
  // before SendToTarget.
  if (dev && dev->OnvifDev) {
    SendOnvifPtz(*dev, [name](const void* b, const char* u, const char* p) {
      return OVF_PTZ_GotoPreset(b, u, p, name.c_str());
    });
    return;
  }
  SendToTarget(PresetText("callpreset", name, kSepPresetPage), 2);
}

void CPTZPresetDlg::OnBnClickedBtnAdd() {
  std::list<std::string>& presets = m_panel->m_lstPreset;
  // The limit is tested before the target, so a full list is reported even when no window is
  // selected.
  if (presets.size() >= 255) {
    Tell(this, QString(), LoadString(1491));
    return;
  }
  std::vector<int> used;
  // atoi reads the leading digits of each entry, so "12 Gate" counts as 12; an entry that does not
  // start with a number counts as 0.
  for (const std::string& p : presets) used.push_back(std::atoi(p.c_str()));
  const int number = LowestFree(used, 255);
  if (!HasTarget()) return;
  DevInfo* dev = PtzHost().GetSelWndDev();
  if (dev && dev->OnvifDev) {
    // The list is asked for after the change, in the camera's order.
    const std::string text = std::to_string(number);
    SendOnvifPtz(*dev, [text](const void* b, const char* u, const char* p) {
      return OVF_PTZ_AddPreset(b, u, p, text.c_str());
    });
    m_panel->RefreshOnvifPresets(*dev, false);
    return;
  }
  // The new preset is not added to the list here; it shows up with the answer to the list request
  // SendChange sends.
  SendChange(SetPresetText("setpreset", number, kSepSet), 1);
}

void CPTZPresetDlg::OnBnClickedBtnRemove() {
  const int row = SelectionMark();
  std::list<std::string>& presets = m_panel->m_lstPreset;
  if (row < 0 || row >= static_cast<int>(presets.size()) || !HasTarget()) return;
  // Copied for the worker, as in OnBnClickedBtnCall.
  const std::string name = *std::next(presets.begin(), row);
  DevInfo* dev = PtzHost().GetSelWndDev();
  if (dev && dev->OnvifDev) {
    SendOnvifPtz(*dev, [name](const void* b, const char* u, const char* p) {
      return OVF_PTZ_RemovePreset(b, u, p, name.c_str());
    });
    // Asked for only after the removal is queued, so the request follows the change.
    m_panel->RefreshOnvifPresets(*dev, false);
    return;
  }
  SendChange(PresetText("clearpreset", name, kSepPresetPage), 2);
}

// ------------------------------------------------------------------ timed pages

namespace {
// String id of the column title, then the control ids. Ids fills it by position, so a reordered
// field would silently swap ids.
struct TimedPageIds {
  int resourceTitle, list, begin, end, add, remove;
};
// Scan leaves the switch and takes the last return, which also gives the function a result for a
// value outside the enum.
TimedPageIds Ids(TimedKind kind) {
  switch (kind) {
    case TimedKind::Homing: return {1488, 1439, 1441, 1446, 1443, 1444};
    case TimedKind::Patrol: return {1489, 1314, 1448, 1450, 1451, 1452};
    case TimedKind::Scan: break;
  }
  return {1490, 1457, 1453, 1454, 1455, 1456};
}
}  // namespace

// Ids is called in the initializer list because the base class needs the list id and title before
// the body, where the local copy is made, can run.
CPTZTimedDlg::CPTZTimedDlg(CPTZDlg* panel, QWidget* parent, TimedKind kind)
    : CPTZListPage(panel, parent, Ids(kind).list, Ids(kind).resourceTitle), m_kind(kind) {
  const TimedPageIds ids = Ids(kind);
  // The rows fit the panel's page: the list, the two times and, on the scan
  // page, its Run and Stop row.
  m_list->setGeometry(4, 4, 130, 110);
  m_begin = new QTimeEdit(this);
  m_end = new QTimeEdit(this);
  kavo::SetDlgCtrlID(m_begin, ids.begin);
  kavo::SetDlgCtrlID(m_end, ids.end);
  for (QTimeEdit* e : {m_begin, m_end}) e->setDisplayFormat("HH:mm");
  m_begin->setGeometry(140, 118, 70, 22);
  m_end->setGeometry(140, 144, 70, 22);
  auto* lb = new QLabel(LoadString(1477), this);
  lb->setGeometry(4, 120, 130, 18);
  auto* le = new QLabel(LoadString(1478), this);
  le->setGeometry(4, 146, 130, 18);
  QObject::connect(AddButton(ids.add, 356, 140, 4), &QPushButton::clicked, this, [this] { OnBnClickedBtnAdd(); });
  QObject::connect(AddButton(ids.remove, 358, 140, 30), &QPushButton::clicked, this,
                   [this] { OnBnClickedBtnRemove(); });
  // A homing page gets Add and Remove only. Patrol adds Run and Stop; scan also has Begin and End,
  // so its Run and Stop move to y = 170, just under the end time, which reaches 144 + 22 = 166.
  if (kind == TimedKind::Patrol) {
    QObject::connect(AddButton(1460, 359, 140, 56), &QPushButton::clicked, this, [this] { OnBnClickedBtnRun(); });
    QObject::connect(AddButton(1461, 9202, 140, 82), &QPushButton::clicked, this, [this] { OnBnClickedBtnStop(); });
  } else if (kind == TimedKind::Scan) {
    QObject::connect(AddButton(1462, 391, 140, 56), &QPushButton::clicked, this, [this] { OnBnClickedBtnBegin(); });
    QObject::connect(AddButton(1463, 392, 140, 82), &QPushButton::clicked, this, [this] { OnBnClickedBtnEnd(); });
    QObject::connect(AddButton(1458, 359, 4, 170), &QPushButton::clicked, this, [this] { OnBnClickedBtnRun(); });
    QObject::connect(AddButton(1459, 9202, 80, 170), &QPushButton::clicked, this, [this] { OnBnClickedBtnStop(); });
  }
}

// Keeps the order of the items, because OnBnClickedBtnRemove uses the row as an index into the
// same panel vector.
void CPTZTimedDlg::UpdateList(const std::vector<PtzTimedItem>& items) {
  std::vector<std::string> rows;
  for (const PtzTimedItem& i : items) rows.emplace_back(i.szText);
  FillRows(rows);
}

// Takes minutes since midnight: 510 shows 08:30. Values must stay within 0 to 1439, as 1440 would
// give hour 24, which is no valid QTime.
void CPTZTimedDlg::SetTimes(int beginMin, int endMin) {
  m_begin->setTime(QTime(beginMin / 60, beginMin % 60));
  m_end->setTime(QTime(endMin / 60, endMin % 60));
}

// Lets CheckTimedAdd decide on the number and any refusal, then sends the task with its two times.
// Nothing is sent once a refusal is shown.
void CPTZTimedDlg::OnBnClickedBtnAdd() {
  if (!HasTarget()) return;
  const std::vector<PtzTimedItem>& own = m_kind == TimedKind::Homing   ? m_panel->m_lstHoming
                                         : m_kind == TimedKind::Patrol ? m_panel->m_lstPatrol
                                                                       : m_panel->m_lstScan;
  // The second list for the check: a patrol is checked against the scans, while homing and scan
  // are checked against the patrols.
  const std::vector<PtzTimedItem>& other = m_kind == TimedKind::Patrol ? m_panel->m_lstScan : m_panel->m_lstPatrol;
  const int a = Minutes(m_begin), b = Minutes(m_end);
  TimedAddResult r = CheckTimedAdd(m_kind, own, other, m_panel->m_lstPreset.size(), a, b);
  // The refusal is itself the string id of the message, with 0 for permission. The cases differ in
  // caption, and 1494 and 1495 also append the conflicting entry, converted from GBK.
  switch (r.refusal) {
    case 0: break;
    case 1511: return Tell(this, kavo::FromGbk(g_strTitle), LoadString(1511));
    case 1494:
    case 1495: return Tell(this, kKavo, LoadString(r.refusal) + ": " + kavo::FromGbk(r.conflict));
    case 1492: return Tell(this, m_kind == TimedKind::Patrol ? kKavo : QString(), LoadString(1492));
    case 1493: return Tell(this, kKavo, LoadString(1493));
    default: return Tell(this, QString(), LoadString(r.refusal));
  }
  // A homing task travels as "setpreset", the same command name as a plain preset, but
  // TimedSetText gives it a begin and an end time.
  const char* name = m_kind == TimedKind::Homing ? "setpreset" : m_kind == TimedKind::Patrol ? "SetOrbit" : "SetScan";
  SendChange(TimedSetText(name, r.number, a, b, kSepSet), 1);
}

void CPTZTimedDlg::OnBnClickedBtnRemove() {
  if (!HasTarget()) return;
  const std::vector<PtzTimedItem>& own = m_kind == TimedKind::Homing   ? m_panel->m_lstHoming
                                         : m_kind == TimedKind::Patrol ? m_panel->m_lstPatrol
                                                                       : m_panel->m_lstScan;
  const int row = SelectionMark();
  // Besides the list's end, rows from kMaxTimedTasks on are ignored, so no delete command is sent
  // for them.
  if (row < 0 || row >= static_cast<int>(own.size()) || row > kMaxTimedTasks - 1) return;
  const PtzTimedItem& item = own[static_cast<size_t>(row)];
  std::string text;
  // Homing is cleared by its row text, as on the preset page; patrol and scan are deleted by the
  // item's own number nNo, which need not equal the row. Scan uses a separator of its own.
  if (m_kind == TimedKind::Homing) text = PresetText("clearpreset", item.szText, kSepPresetPage);
  else if (m_kind == TimedKind::Patrol) text = PresetText("DelOrbit", std::to_string(item.nNo), kSepPresetPage);
  else text = PresetText("DelScan", std::to_string(item.nNo), kSepDelScan);
  SendChange(text, 1);
}

void CPTZTimedDlg::OnBnClickedBtnRun() {
  if (!HasTarget()) return;
  if (m_kind == TimedKind::Patrol) {
    // A patrol needs two presets to move between; with fewer the user is told and nothing is sent.
    if (m_panel->m_lstPreset.size() < 2) return Tell(this, kKavo, LoadString(1493));
    SendToTarget(FixedText("Orbit"), 1);
    return;
  }
  // A loaded protocol plug-in supplies the scan text; without one the fixed "ScanOn" is used. Stop
  // makes the same choice with "stop" and "ScanOff".
  std::string text = PluginLoaded() ? m_panel->PluginText("AutoScan", 0, 0, "CPTZScanDlg::OnBnClickedButtonScanRun()")
                                    : FixedText("ScanOn");
  SendToTarget(text, 1);
}

void CPTZTimedDlg::OnBnClickedBtnStop() {
  if (!HasTarget()) return;
  if (m_kind == TimedKind::Patrol) {
    SendToTarget(FixedText("OrbitStop"), 1);
    return;
  }
  std::string text = PluginLoaded() ? m_panel->PluginText("stop", 0, 0, "CPTZScanDlg::OnBnClickedButtonScanStop()")
                                    : FixedText("ScanOff");
  SendToTarget(text, 1);
}

void CPTZTimedDlg::OnBnClickedBtnBegin() {
  // Sent without a list request, unlike Add and Remove.
  if (HasTarget()) SendToTarget(FixedText("ScanBegin"), 1);
}

void CPTZTimedDlg::OnBnClickedBtnEnd() {
  if (HasTarget()) SendToTarget(FixedText("ScanEnd"), 1);
}
