#pragma once
// The time page: network time, the recorder's date format, clock and time
// zone, and its summer-time rule (start and end as month, week of the
// month, weekday and time of day, and the clock adjustment in minutes).
#include <string>

#include "haldenconfig/CConfigPage.h"
#include "sys/WinTypes.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class TiXmlElement;

namespace halden {

class CTimeConfigDlg : public CConfigPage {
 public:
  static constexpr int kDialogId = 2003;
  static constexpr int kNtpId = 2060, kFormatId = 2018, kTimeId = 2028, kZoneId = 2061, kDstId = 2063, kAdjustId = 2191,
                       kMinutesId = 2193, kApplyId = 2122, kCaptionId = 2195;
  static constexpr int kStartIds[3] = {2170, 2174, 2177}, kEndIds[3] = {2181, 2183, 2185};
  static constexpr int kStartTimeId = 2301, kEndTimeId = 2302;
  static constexpr int kZoneCount = 34;

  CTimeConfigDlg(CTessarDlg* container, QWidget* parent);

  // The text Apply sends for the controls as they stand.
  std::string BuildSetText() const;
  // The clock field's time run on to now, as the recorder is to be set.
  std::string ClockAtApply() const;
  void OnApply();
  void ClearPage() override;

 protected:
  void ApplyAnswer(int command, const std::string& text) override;

 private:
  // One end of the summer-time rule: month, week and weekday lists and the
  // time of day.
  struct RulePoint {
    QComboBox* lists[3];
    QDateTimeEdit* time;
  };

  RulePoint MakeRulePoint(int label, const int (&ids)[3], int timeId, int y);
  void ApplySummerTime(const TiXmlElement* element);
  static void ApplyWeekTime(RulePoint& point, const char* text);
  static std::string WeekTimeText(const RulePoint& point);
  void SetSummerControlsEnabled(bool enabled);

  QComboBox* m_ntp;
  QComboBox* m_format;
  QDateTimeEdit* m_time;
  // When the clock field last took a value (read or typed): the clock runs
  // on from there, so Apply sends the time of the Apply.
  DWORD m_timeShownAt = 0;
  QComboBox* m_zone;
  QCheckBox* m_dst;
  RulePoint m_start;
  RulePoint m_end;
  QComboBox* m_adjust;
  QLineEdit* m_minutes;
};

}  // namespace halden
