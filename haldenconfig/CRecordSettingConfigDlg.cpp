/*
 * Shows one channel's week as a grid of half-hour cells, lets the user paint it and sends the
 * result to each ticked channel. Answers are parsed into m_schedules, LoadChannel copies the
 * selected channel's record into the grid, and ScheduleText reads the grid back for OnApply.
 * OnApply sends one request per channel and counts them in m_setsAwaited; ShowSetResult counts the
 * verdicts down to a single message. InitChannels has to run first, because with a channel count
 * of zero Apply reaches no channel.
 */
#include "haldenconfig/CRecordSettingConfigDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

#include "core/PeerXml.h"
#include "haldenconfig/CColorListCtrl.h"
#include "haldenconfig/CDevInfo.h"
#include "haldenconfig/CHeaderCtrlCl.h"
#include "haldenconfig/CResMsgDlg.h"
#include "haldenconfig/CTessarDlg.h"
#include "haldenconfig/ConfigPageTable.h"
#include "haldenconfig/HaldenPalette.h"
#include "haldenconfig/HaldenStrings.h"
#include "haldenconfig/HaldenTime.h"
#include "haldenconfig/PageAnswers.h"
#include "sdk/dravik/Dravik.h"

namespace halden {

namespace {

constexpr int NVRCFG_SET_RECORD = 3601;
constexpr int kDayHeader = 1389, kSunday = 1119, kMonday = 1113;
constexpr int kSetFailed = 1132, kNothingLoaded = 1547;
constexpr int kBoxesPerRow = 12;

// One request carries one channel. The ID is 0-based, so the box labelled 01 is sent as ID="0".
std::string RecordRequest(int channel, const std::string& schedule) {
  return "<RecordConfig>\r\nChannelNum=\"1\"\r\n<ChannelDetail\r\nID=\"" + std::to_string(channel) +
         "\"\r\nSchedule=\"" + kavo::xml::XmlEscape(schedule) + "\"\r\n/>\r\n</RecordConfig>";
}

// Column 1 starts the day, and every sixth column after that carries its hour: column 6 gives "3",
// column 48 gives "24". The others get a blank.
QString HalfHourHeader(int col) {
  if (col == 1) return QStringLiteral("0");
  return col % 6 == 0 ? QString::number(col / 2) : QStringLiteral(" ");
}

}  // namespace

CRecordSettingConfigDlg::CRecordSettingConfigDlg(CTessarDlg* container, QWidget* parent)
    : CConfigPage(container, kPageRecord, kDialogId, parent),
      m_grid(new CColorListCtrl(this)),
      m_modes(new QButtonGroup(this)),
      m_channels(new QComboBox(this)),
      m_all(new QCheckBox(LoadStr(4054), this)),
      m_apply(new QPushButton(LoadStr(4028), this)) {
  NameByControlId(m_grid, kGridId);
  m_grid->setFrameShadow(QFrame::Sunken);
  for (int col = 0; col < CColorListCtrl::kCols; ++col) {
    const QString text = col == 0 ? LoadStr(kDayHeader) : HalfHourHeader(col);
    m_grid->Header()->AddColumnText(text, col == 0 ? QChar('1') : QChar('0'));
    // The header draws its own captions; the hour marks span several cells.
    m_grid->setHorizontalHeaderItem(col, new QTableWidgetItem(col == 0 ? text : QString()));
  }
  // The Monday to Saturday names must have consecutive string ids: row 1 loads 1113 and row 6
  // loads 1118, while Sunday has an id of its own.
  for (int row = 0; row < CColorListCtrl::kRows; ++row)
    m_grid->setItem(row, 0, new QTableWidgetItem(LoadStr(row == 0 ? kSunday : kMonday + row - 1)));
  m_grid->SetRowHeight();
  m_grid->SetPen(0);
  m_grid->setGeometry(10, 35, 650, 262);
  // Comes after the captions, day names and geometry are set, because the widths are measured from
  // them.
  FitColumns();

  struct Mode {
    int id;
    int text;
    int value;
  };
  // The third number is both the button's id in the group and the cell state it paints, so
  // checkedId can go straight to SetPen and ends up as the digit in the schedule text.
  const Mode modes[] = {{kNoRecordId, 4057, 0}, {kTimedId, 4058, 1}, {kMotionId, 4059, 2}};
  int x = 10;
  for (const Mode& m : modes) {
    auto* radio = new QRadioButton(LoadStr(m.text), this);
    NameByControlId(radio, m.id);
    radio->setGeometry(x, 305, 100, 22);
    m_modes->addButton(radio, m.value);
    x += 110;
  }
  m_modes->button(1)->setStyleSheet(QStringLiteral("color: palette(highlight);"));
  m_modes->button(2)->setStyleSheet(QStringLiteral("color: rgb(255, 255, 0);"));
  m_modes->button(2)->hide();  // motion comes only from the recorder
  m_modes->button(0)->setChecked(true);
  connect(m_modes, &QButtonGroup::idClicked, this, [this](int) { OnModeClicked(); });

  auto* channelLabel = new QLabel(LoadStr(4055), this);
  channelLabel->setGeometry(10, 340, 60, 22);
  NameByControlId(m_channels, kChannelListId);
  m_channels->setGeometry(75, 338, 100, 24);
  // The user's choice only: refilling the list moves nothing.
  connect(m_channels, QOverload<int>::of(&QComboBox::activated), this, [this](int i) { OnSelchangeChannel(i); });

  auto* copyLabel = new QLabel(LoadStr(4056), this);
  NameByControlId(copyLabel, 2303);
  copyLabel->setGeometry(10, 375, 100, 22);
  NameByControlId(m_all, kAllChannelsId);
  m_all->setGeometry(115, 375, 100, 22);
  connect(m_all, &QCheckBox::clicked, this, [this] { OnAllChannelsClicked(); });
  // Twelve boxes to a row: k = 13 lands at x 62, y 428 and is labelled 14. The first eight are
  // visible from the start, and InitChannels shows further ones.
  for (int k = 0; k < kCopyBoxes; ++k) {
    auto* box = new QCheckBox(QStringLiteral("%1").arg(k + 1, 2, 10, QChar('0')), this);
    NameByControlId(box, CopyBoxId(k));
    box->setGeometry(10 + (k % kBoxesPerRow) * 52, 402 + (k / kBoxesPerRow) * 26, 50, 22);
    box->setVisible(k < 8);
    m_copy[k] = box;
  }
  NameByControlId(m_apply, kApplyId);
  m_apply->setGeometry(560, 520, 90, 26);
  KeepInside(m_apply);
  connect(m_apply, &QPushButton::clicked, this, [this] { OnApply(); });
}

QCheckBox* CRecordSettingConfigDlg::CopyBox(int k) const { return k >= 0 && k < kCopyBoxes ? m_copy[k] : nullptr; }

void CRecordSettingConfigDlg::SetCopyBox(int k, bool checked) {
  if (QCheckBox* box = CopyBox(k)) box->setChecked(checked);
}

void CRecordSettingConfigDlg::InitChannels() {
  const CDevInfo* dev = m_container->CurDevInfo();
  // Without a current device the count is zero, which leaves the list empty and its index at -1.
  m_channelCount = dev ? dev->nChannelCount : 0;
  m_channels->clear();
  for (int i = 1; i <= m_channelCount; ++i) m_channels->addItem(QString::number(i));
  m_channels->setCurrentIndex(m_channelCount > 0 ? 0 : -1);
  for (int k = 0; k < m_channelCount && k < kCopyBoxes; ++k) m_copy[k]->show();
  // The grid is not loaded here; it fills when ApplyAnswer calls LoadChannel for this selection.
  m_selected = 0;
  SetCopyBox(0, true);
}

void CRecordSettingConfigDlg::OnSelchangeChannel(int index) {
  // m_selected still holds the channel being left, so its box must be cleared before the new index
  // is stored. Going from 0 to 3 clears box 0 and ticks box 3; other ticks stay.
  SetCopyBox(m_selected, false);
  m_selected = index;
  SetCopyBox(m_selected, true);
  LoadChannel(m_selected);
}

void CRecordSettingConfigDlg::LoadChannel(int channel) {
  // The map is keyed by position, not by channel, hence the search on ID. The first match in
  // position order wins, and without a match the grid is left as it is.
  for (const auto& [position, record] : m_schedules)
    if (record.ID == channel) {
      m_grid->LoadSchedule(QString::fromLatin1(record.Schedule.data(), static_cast<int>(record.Schedule.size())));
      return;
    }
}

void CRecordSettingConfigDlg::OnModeClicked() {
  const int pen = m_modes->checkedId();
  // checkedId is -1 when no button is checked; that becomes pen 0.
  m_grid->SetPen(pen < 0 ? 0 : pen);
}

void CRecordSettingConfigDlg::OnAllChannelsClicked() {
  for (int k = 0; k < m_channelCount && k < kCopyBoxes; ++k) m_copy[k]->setChecked(m_all->isChecked());
}

void CRecordSettingConfigDlg::ApplyAnswer(int command, const std::string& text) {
  CConfigPage::ApplyAnswer(command, text);
  std::vector<_RecordInfo> records;
  // An answer that does not parse leaves the kept schedules and the grid alone.
  if (!ParseRecordAnswer(text, records)) return;
  // By position in this answer; older records past its end stay.
  int position = 0;
  for (_RecordInfo& record : records) m_schedules[position++] = std::move(record);
  // Redraws the selected channel from the new records, replacing cells painted but not yet
  // applied.
  LoadChannel(m_selected);
}

// One verdict a channel sent: success once every one was accepted, the
// failure at the first refusal, after which the page reads the recorder's
// schedules again.
void CRecordSettingConfigDlg::ShowSetResult(bool refused) {
  if (m_setsAwaited <= 0) return;  // a repeat, or of an earlier Apply
  --m_setsAwaited;
  if (refused && !m_setRefused) {
    m_setRefused = true;
    // With the count at zero, the remaining verdicts of this Apply stop at the test above, so the
    // failure is shown once. The schedules are read again because OnApply has already written the
    // sent text into the kept records.
    m_setsAwaited = 0;
    CConfigPage::ShowSetResult(true);
    return m_container->RequestPageConfig(kPageRecord);
  }
  // With three channels sent, the first two acceptances take the count to 2 and 1 and renew the
  // watch; the third takes it to 0 and shows the success.
  if (m_setsAwaited > 0) return m_container->WatchAnswer(true);  // the next verdict is watched for
  // The flag is also set when a send failed partway through OnApply, so acceptances of the
  // channels sent before it stay silent.
  if (!m_setRefused) CConfigPage::ShowSetResult(false);
}

// Cells are read row by row, each at index row * 48 + col - 1. Monday 08:00 is row 1, column 17,
// so index 64.
std::string CRecordSettingConfigDlg::ScheduleText() const {
  std::string text;
  text.reserve(kScheduleLength);
  for (int row = 0; row < CColorListCtrl::kRows; ++row)
    for (int col = 1; col < CColorListCtrl::kCols; ++col) {
      const int state = m_grid->State(row, col);
      // Each state must fit one digit; a cleared cell holds -1 and makes the whole text empty,
      // which OnApply takes as nothing to send.
      if (state < 0 || state > 9) return std::string();
      text += static_cast<char>('0' + state);
    }
  return text;
}

void CRecordSettingConfigDlg::OnApply() {
  const int handle = m_container->LoginHandle();
  // A zero handle is reported to the user, while a negative one ends the call without a message.
  if (handle == 0) return m_container->MsgDlg()->ShowMsg(m_container->NotLoggedInText(), 2);
  if (handle < 0) return;
  const int current = m_container->m_nCurPageIndex;
  if (current < 0 || current >= kConfigPageCount) return;
  const _CONFIG_PAGE_INFO& page = g_arrConfigPage[current];
  // The command comes from the container's current page, so nothing is sent unless that page's set
  // command is the record one.
  if (page.nSetCmd != NVRCFG_SET_RECORD) return;
  // A grid that was never loaded nor painted would send cells without a
  // state; sending "0" instead would switch recording off unasked.
  const std::string schedule = ScheduleText();
  if (schedule.empty()) return m_container->MsgDlg()->ShowMsg(LoadStr(kNothingLoaded), 2);
  // The tally starts afresh, so verdicts left over from an earlier Apply are not added to this
  // one.
  m_setsAwaited = 0;
  m_setRefused = false;
  // The success text waits for the recorder's verdicts.
  for (int k = 0; k < m_channelCount && k < kCopyBoxes; ++k) {
    if (!m_copy[k]->isChecked()) continue;
    const std::string request = RecordRequest(k, schedule);
    if (!m_container->SendForVerdict(handle, page.nSetCmd, [&] {
          return Dravik_SetConfig(handle, NVRCFG_SET_RECORD, 0, request.c_str(), static_cast<int>(request.size()));
        })) {
      // Sending stops at the first failure: channels before it have their request out, and later
      // ticked ones get none.
      m_setRefused = true;  // the verdicts of those sent show no success
      return m_container->MsgDlg()->ShowMsg(LoadStr(kSetFailed), 2);
    }
    ++m_setsAwaited;
    auto kept = m_schedules.find(k);
    // Keeps the sent text so that returning to this channel shows it without another read.
    if (kept != m_schedules.end() && kept->second.ID == k) kept->second.Schedule = schedule;
    // The pause follows every channel sent, the last included, so 16 channels add 800 ms.
    SleepMs(kChannelPauseMs);
  }
}

// A verdict that still arrives afterwards is dropped by the first test in ShowSetResult.
void CRecordSettingConfigDlg::OnVerdictLost() { m_setsAwaited = 0; }

void CRecordSettingConfigDlg::resizeEvent(QResizeEvent* event) {
  CConfigPage::resizeEvent(event);
  constexpr int kGridWidth = 650, kMargin = 10, kApplyX = 560, kApplyWidth = 90;
  QRect grid = m_grid->geometry();
  // Takes the smaller of the drawn width and the room on the page. A page 600 wide gives a grid of
  // 580 and, below, moves Apply to x 500.
  grid.setWidth(std::min(kGridWidth - (m_narrowed ? kNarrowStep : 0), width() - grid.x() - kMargin));
  if (grid != m_grid->geometry()) {
    m_grid->setGeometry(grid);
    FitColumns();
  }
  QRect apply = m_apply->geometry();
  apply.moveLeft(std::min(kApplyX, width() - kMargin - kApplyWidth));
  m_apply->setGeometry(apply);
}

void CRecordSettingConfigDlg::NarrowWindow(int bNarrow) {
  QRect rect = m_grid->geometry();
  if (bNarrow) {
    rect.setWidth(std::max(0, rect.width() - kNarrowStep));
    // Remembered so that a later resizeEvent keeps the grid at the reduced width instead of
    // restoring the full 650.
    m_narrowed = true;
  } else if (m_narrowed) {
    rect.setWidth(rect.width() + kNarrowStep);
    m_narrowed = false;
  }
  m_grid->setGeometry(rect);
  FitColumns();
  m_grid->update();
}

void CRecordSettingConfigDlg::FitColumns() {
  // The day column takes the longest day name; the 48 half hours share
  // the rest, so the whole day is in view at once.
  const QFontMetrics cells(m_grid->font());
  const QFontMetrics header(m_grid->Header()->font());
  constexpr int kCellMargins = 8;
  int day = std::max(35, header.horizontalAdvance(m_grid->Header()->TextOf(0)) + kCellMargins);
  for (int row = 0; row < CColorListCtrl::kRows; ++row)
    if (const QTableWidgetItem* item = m_grid->item(row, 0))
      day = std::max(day, cells.horizontalAdvance(item->text()) + kCellMargins);
  const int inside = m_grid->width() - 2 * m_grid->frameWidth() -
                     (m_grid->verticalHeader()->isVisible() ? m_grid->verticalHeader()->width() : 0);
  const int halfHours = CColorListCtrl::kCols - 1;
  // Whole pixels only, and what the division leaves over goes to the day column. With 646 inside
  // and a day name needing 60, each half hour gets 12 and the day column 646 - 576 = 70.
  const int half = std::max(1, (inside - day) / halfHours);
  m_grid->setColumnWidth(0, inside - half * halfHours);
  for (int col = 1; col < CColorListCtrl::kCols; ++col) m_grid->setColumnWidth(col, half);
}

void CRecordSettingConfigDlg::ClearPage() {
  CConfigPage::ClearPage();
  m_schedules.clear();
  m_setsAwaited = 0;
  m_setRefused = false;
  // State -1 marks a cell as not loaded, so Apply is refused until an answer or painting has given
  // every cell a state. Column 0 is skipped because it holds the day names.
  for (int row = 0; row < CColorListCtrl::kRows; ++row)
    for (int col = 1; col < CColorListCtrl::kCols; ++col) m_grid->SetState(row, col, -1);
}

}  // namespace halden
