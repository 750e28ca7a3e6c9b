/*
 * Shows a recorder's time settings and sends them back as one XML text. Inbound, ApplyAnswer reads
 * the root's attributes into the clock, zone and format controls, and passes each child element to
 * ApplySummerTime, which leaves the two changeover points to ApplyWeekTime. Outbound, OnApply
 * sends what BuildSetText gathers from the same controls. List rows are themselves the values
 * exchanged, counted from 0 in the plain lists and from 1 in the changeover points, so the order
 * of the entries is part of the protocol. The tick stamp m_timeShownAt lets the clock run on
 * between showing and applying.
 */
#include "haldenconfig/CTimeConfigDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <cstring>

#include "core/PeerXml.h"
#include "haldenconfig/AnswerNumbers.h"
#include "haldenconfig/ConfigPageTable.h"
#include "haldenconfig/HaldenPalette.h"
#include "haldenconfig/HaldenStrings.h"
#include "haldenconfig/HaldenTime.h"
#include "sys/TextCodec.h"

namespace halden {

namespace {

// Each is the first id of an unbroken run that Strings counts up from: the months take 1339 to
// 1350 and the weeks 1351 to 1355, right before kLater.
constexpr int kFirstZoneText = 1393, kFirstMonthText = 1339, kFirstWeekText = 1351, kFirstWeekdayText = 1113;
constexpr int kLater = 1356, kEarlier = 1357;
// Only the row number is exchanged, so reordering these texts would change the meaning of a stored
// setting. They do not alter how this page shows its own clock.
const char* const kFormats[] = {"YYYY-MM-DD W hh:mm:ss", "YYYY-MM-DD hh:mm:ss", "MM-DD-YYYY W hh:mm:ss",
                                "MM-DD-YYYY hh:mm:ss"};
// Serves both the display and the Time attribute that is sent, so changing it for looks changes
// the message too. The same holds for kTimeOfDayFormat and the changeover times.
const QString kClockFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kTimeOfDayFormat = QStringLiteral("HH:mm");

QLabel* Label(QWidget* page, int text, const QRect& where) {
  auto* label = new QLabel(LoadStr(text), page);
  label->setGeometry(where);
  return label;
}

QComboBox* Combo(QWidget* page, int id, const QStringList& entries, const QRect& where) {
  auto* combo = new QComboBox(page);
  NameByControlId(combo, id);
  combo->addItems(entries);
  combo->setGeometry(where);
  return combo;
}

QStringList Strings(int first, int count) {
  QStringList out;
  for (int i = 0; i < count; ++i) out << LoadStr(first + i);
  return out;
}

// An index from a peer: out of the list clears the selection.
void SelectIndex(QComboBox* combo, long long index) {
  // The range is tested before the cast, so a number too big for an int cannot wrap round to a
  // valid row.
  combo->setCurrentIndex(index >= 0 && index < combo->count() ? static_cast<int>(index) : -1);
}

bool InRange(long long v, long long lo, long long hi) { return v >= lo && v <= hi; }

}  // namespace

CTimeConfigDlg::CTimeConfigDlg(CTessarDlg* container, QWidget* parent)
    : CConfigPage(container, kPageTime, kDialogId, parent) {
  HideCaption();
  auto* caption = Label(this, 4075, QRect(20, 10, 300, 20));
  NameByControlId(caption, kCaptionId);
  caption->setFont(BoldCaptionFont(caption->font()));

  Label(this, 4076, QRect(30, 43, 120, 18));
  // Row 0 goes out as Enable 0 and row 1 as Enable 1; swapping the two strings would invert the
  // setting.
  m_ntp = Combo(this, kNtpId, {LoadStr(1010), LoadStr(1009)}, QRect(160, 40, 200, 24));
  Label(this, 4077, QRect(30, 75, 120, 18));
  QStringList formats;
  for (const char* f : kFormats) formats << QString::fromLatin1(f);
  m_format = Combo(this, kFormatId, formats, QRect(160, 72, 200, 24));
  Label(this, 4078, QRect(30, 107, 120, 18));
  m_time = new QDateTimeEdit(this);
  NameByControlId(m_time, kTimeId);
  m_time->setDisplayFormat(kClockFormat);
  m_time->setMinimumDate(QDate(1900, 1, 1));
  m_time->setGeometry(160, 104, 200, 24);
  // Fires for the operator's edits and for a clock set by ApplyAnswer alike, so the stamp belongs
  // to the value now shown, whichever way it came.
  connect(m_time, &QDateTimeEdit::dateTimeChanged, this, [this] { m_timeShownAt = NowTickMs(); });
  Label(this, 4079, QRect(30, 139, 120, 18));
  m_zone = Combo(this, kZoneId, Strings(kFirstZoneText, kZoneCount), QRect(160, 136, 330, 24));

  m_dst = new QCheckBox(LoadStr(4074), this);
  NameByControlId(m_dst, kDstId);
  m_dst->setFont(BoldCaptionFont(m_dst->font()));
  m_dst->setGeometry(30, 176, 200, 22);
  // The clicked signal comes from the operator only, not from setChecked. Code that sets the box
  // must therefore call SetSummerControlsEnabled itself, as ApplySummerTime and ClearPage do.
  connect(m_dst, &QCheckBox::clicked, this, [this](bool on) { SetSummerControlsEnabled(on); });
  m_start = MakeRulePoint(4080, kStartIds, kStartTimeId, 208);
  m_end = MakeRulePoint(4081, kEndIds, kEndTimeId, 240);
  Label(this, 4082, QRect(30, 275, 120, 18));
  m_adjust = Combo(this, kAdjustId, {LoadStr(kLater), LoadStr(kEarlier)}, QRect(160, 272, 90, 24));
  m_minutes = new QLineEdit(this);
  NameByControlId(m_minutes, kMinutesId);
  m_minutes->setGeometry(260, 272, 60, 24);
  Label(this, 4083, QRect(325, 275, 30, 18));

  auto* apply = new QPushButton(LoadStr(4028), this);
  NameByControlId(apply, kApplyId);
  apply->setGeometry(410, 320, 80, 26);
  connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
  SetSummerControlsEnabled(false);
}

// Builds one changeover row. The lists are stored as month, week, weekday, the order in which
// WeekTimeText writes them and ApplyWeekTime reads them. The returned struct only points at the
// widgets; the page is their parent and deletes them.
CTimeConfigDlg::RulePoint CTimeConfigDlg::MakeRulePoint(int label, const int (&ids)[3], int timeId, int y) {
  Label(this, label, QRect(30, y + 3, 120, 18));
  RulePoint point{};
  point.lists[0] = Combo(this, ids[0], Strings(kFirstMonthText, 12), QRect(160, y, 80, 24));
  point.lists[1] = Combo(this, ids[1], Strings(kFirstWeekText, 5), QRect(245, y, 80, 24));
  point.lists[2] = Combo(this, ids[2], Strings(kFirstWeekdayText, 7), QRect(330, y, 80, 24));
  point.time = new QDateTimeEdit(this);
  NameByControlId(point.time, timeId);
  point.time->setDisplayFormat(kTimeOfDayFormat);
  point.time->setTime(QTime(0, 0));
  point.time->setGeometry(415, y, 75, 24);
  return point;
}

void CTimeConfigDlg::SetSummerControlsEnabled(bool enabled) {
  for (RulePoint* point : {&m_start, &m_end}) {
    for (QComboBox* list : point->lists) list->setEnabled(enabled);
    point->time->setEnabled(enabled);
  }
  m_adjust->setEnabled(enabled);
  m_minutes->setEnabled(enabled);
}

// Rows count from 0 and the text from 1: rows 2, 4 and 0 with 02:00 give "03:05:01:02:00". The
// buffer holds three ints of any size with their colons.
std::string CTimeConfigDlg::WeekTimeText(const RulePoint& point) {
  char fields[48];
  std::snprintf(fields, sizeof fields, "%02d:%02d:%02d:", point.lists[0]->currentIndex() + 1,
                point.lists[1]->currentIndex() + 1, point.lists[2]->currentIndex() + 1);
  return fields + point.time->text().toStdString();
}

// Adds the time passed since the clock was shown or edited: 10:00:00 applied 90 seconds later is
// sent as 10:01:30. The unsigned 32-bit difference survives one wrap of the tick counter: a stamp
// of 4294967000 and a tick of 704 give 1000 ms.
std::string CTimeConfigDlg::ClockAtApply() const {
  const qint64 since = static_cast<DWORD>(NowTickMs() - m_timeShownAt);
  return m_time->dateTime().addMSecs(since).toString(kClockFormat).toStdString();
}

std::string CTimeConfigDlg::BuildSetText() const {
  // The sign lives in the list and the magnitude in the field: kEarlier with 60 is sent as "-60",
  // kLater with 60 as "60".
  const std::string offset = (m_adjust->currentIndex() == 1 ? "-" : "") + kavo::ToGbk(m_minutes->text());
  // The whole setting is sent each time, the summer time values included even while the box is off
  // and their controls are disabled.
  return "<TimeConfig" + AttrLine("Enable", std::to_string(m_ntp->currentIndex())) +
         AttrLine("Timezone", std::to_string(m_zone->currentIndex())) +
         AttrLine("Format", std::to_string(m_format->currentIndex())) + AttrLine("Time", ClockAtApply()) + "\r\n>" +
         "\r\n" + "<SummerTime" + AttrLine("Enable", m_dst->isChecked() ? "1" : "0") + AttrLine("OffSet", offset) +
         AttrLine("WeekStartTime", WeekTimeText(m_start)) + AttrLine("WeekEndTime", WeekTimeText(m_end)) + "\r\n/>" +
         "\r\n</TimeConfig>";
}

void CTimeConfigDlg::OnApply() { SendSetConfig(BuildSetText()); }

// Text that does not parse, or has no root, leaves the controls as they were and the page is not
// marked read here. An attribute that is absent leaves its control alone.
void CTimeConfigDlg::ApplyAnswer(int command, const std::string& text) {
  CConfigPage::ApplyAnswer(command, text);
  TiXmlDocument doc;
  if (!kavo::xml::ParsePeerXml(doc, text)) return;
  const TiXmlElement* root = doc.RootElement();
  if (!root) return;
  MarkRead();
  for (const TiXmlAttribute* a = root->FirstAttribute(); a; a = a->Next()) {
    const char* name = a->Name();
    const char* value = a->Value();
    if (std::strcmp(name, "Enable") == 0) {
      m_ntp->setCurrentIndex(std::strcmp(value, "1") == 0 ? 1 : 0);
    } else if (std::strcmp(name, "Timezone") == 0) {
      SelectIndex(m_zone, LeadingNumber(value));
    } else if (std::strcmp(name, "Format") == 0) {
      SelectIndex(m_format, LeadingNumber(value));
    } else if (std::strcmp(name, "Time") == 0 && std::strchr(value, ':')) {
      long long f[6];
      if (!ReadClock(value, f) || !InRange(f[0], 1900, 9999) || !InRange(f[1], 1, 12) || !InRange(f[2], 1, 31))
        continue;
      const QDate date(static_cast<int>(f[0]), static_cast<int>(f[1]), static_cast<int>(f[2]));
      // An hour, minute or second out of range becomes -1, which makes the QTime invalid. The
      // isValid checks then drop the whole value, as they do for a date such as 31 February that
      // passed the range tests, and the clock shown stays.
      const QTime clock(InRange(f[3], 0, 23) ? static_cast<int>(f[3]) : -1,
                        InRange(f[4], 0, 59) ? static_cast<int>(f[4]) : -1,
                        InRange(f[5], 0, 59) ? static_cast<int>(f[5]) : -1);
      if (date.isValid() && clock.isValid()) m_time->setDateTime(QDateTime(date, clock));
    }
  }
  for (const TiXmlElement* child = root->FirstChildElement(); child; child = child->NextSiblingElement())
    ApplySummerTime(child);
}

void CTimeConfigDlg::ApplySummerTime(const TiXmlElement* element) {
  for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
    const char* name = a->Name();
    const char* value = a->Value();
    if (std::strcmp(name, "Enable") == 0) {
      const bool on = LeadingNumber(value) != 0;
      m_dst->setChecked(on);
      SetSummerControlsEnabled(on);
    } else if (std::strcmp(name, "OffSet") == 0) {
      const long long minutes = LeadingNumber(value);
      // Splits what BuildSetText joins: "-60" selects row 1 and shows "60", while "60" selects row
      // 0 and is shown as received. Zero goes with row 1.
      if (minutes < 1) {
        m_adjust->setCurrentIndex(1);
        // The magnitude as text: no negation, so the most negative value too.
        const std::string digits = std::to_string(minutes);
        m_minutes->setText(QString::fromStdString(minutes < 0 ? digits.substr(1) : digits));
      } else {
        m_adjust->setCurrentIndex(0);
        m_minutes->setText(kavo::FromGbk(value));
      }
    } else if (std::strcmp(name, "WeekStartTime") == 0) {
      ApplyWeekTime(m_start, value);
    } else if (std::strcmp(name, "WeekEndTime") == 0) {
      ApplyWeekTime(m_end, value);
    }
  }
}

void CTimeConfigDlg::ApplyWeekTime(RulePoint& point, const char* text) {
  // month:week:weekday:hour:minute; the fields present are applied.
  long long fields[5];
  const int count = ReadWeekTime(text, fields);
  // Turns the 1-based field into a row: 3 selects row 2, and zero or less selects row 0. A month
  // of 13 becomes row 12, which a list of twelve lacks, so its selection is cleared.
  for (int i = 0; i < count && i < 3; ++i) SelectIndex(point.lists[i], fields[i] <= 0 ? 0 : fields[i] - 1);
  // The time needs both of its fields, so a shorter text sets lists only. "3:5:1:2:0" selects rows
  // 2, 4 and 0 and sets 02:00.
  if (count == 5 && InRange(fields[3], 0, 23) && InRange(fields[4], 0, 59))
    point.time->setTime(QTime(static_cast<int>(fields[3]), static_cast<int>(fields[4])));
}

// Puts the lists on their first row rather than on no selection, and returns the summer time
// controls to the disabled state the constructor leaves them in.
void CTimeConfigDlg::ClearPage() {
  CConfigPage::ClearPage();
  for (QComboBox* combo : {m_ntp, m_format, m_zone, m_adjust}) combo->setCurrentIndex(0);
  for (RulePoint* point : {&m_start, &m_end}) {
    for (QComboBox* list : point->lists) list->setCurrentIndex(0);
    point->time->setTime(QTime(0, 0));
  }
  m_minutes->clear();
  m_dst->setChecked(false);
  SetSummerControlsEnabled(false);
}

}  // namespace halden
