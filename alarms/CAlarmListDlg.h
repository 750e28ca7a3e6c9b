#pragma once
// The alarm list pane at the lower left of the main window: the last 16
// alarms, newest first. Every accepted alarm also goes to the alarm log
// (through the saver thread), the linkage window and its sound, and, for a
// local device, the relay platform's report.
#include <QWidget>

#include <memory>
#include <string>

#include "alarms/AlarmIntake.h"
#include "alarms/CAlarmLogSaver.h"
#include "core/DeviceBlocks.h"
#include "core/Records.h"
#include "sys/MsgTarget.h"

class CReportCtrl;

class CAlarmListDlg : public QWidget, public CMsgTarget {
 public:
  enum { IDD = 137, kMaxRows = 16 };

  explicit CAlarmListDlg(QWidget* parent);
  ~CAlarmListDlg() override;

  // Lays out the list, takes the program folder and starts the log saver.
  void OnInitDialog();
  void OnDisplayAlarmInfo(DevInfo* dev, _DEV_ALARM_INFO* info);
  void OnRemoteAlarmInfo(const char* key, _DEV_ALARM_INFO* info);
  int SwitchAlarmLinkage();
  void OnTimer(UINT_PTR id) override;
  void LayoutList();
  // Widens each column to its longest text (the list scrolls sideways when
  // the pane is narrower), so an alarm's kind is never elided.
  void FitColumnsToRows();
  // The main window's close: the saver writes what is queued and ends.
  void StopSaver();

  int m_bInit = 0;
  int m_bAlarmLinkage = 0;
  char m_szAppPath[1024] = {};
  int m_nSoundTicks[5] = {};
  int m_bExitThread = 0;
  CReportCtrl* m_lstAlarm;
  std::unique_ptr<CAlarmLogSaver> m_pSaver;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void StartSound(int timer);
  void AddRow(const AlarmDecision& d, int maxBeforeInsert);
  void QueueLog(AlarmDecision& d);
  std::string SoundFile(int timer) const;
};
