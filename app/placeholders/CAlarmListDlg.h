#pragma once
// Placeholder: records the calls the main window makes until the real panel exists.
#include <QWidget>

#include <string>

#include "core/Records.h"
#include "app/placeholders/PlaceholderLog.h"
#include "sys/WinTypes.h"

class CAlarmListDlg : public QWidget {
 public:
  explicit CAlarmListDlg(QWidget* parent) : QWidget(parent) {
    setObjectName("CAlarmListDlg");
    placeholder::Record("CAlarmListDlg::CAlarmListDlg");
  }
  void OnDisplayAlarmInfo(DevInfo* /*dev*/, _DEV_ALARM_INFO* /*info*/) { placeholder::Record("CAlarmListDlg::OnDisplayAlarmInfo"); }
  void OnRemoteAlarmInfo(const char* key, _DEV_ALARM_INFO* /*info*/) {
    placeholder::Record(std::string("CAlarmListDlg::OnRemoteAlarmInfo ") + (key ? key : ""));
  }
  int m_bAlarmLink = 1;
  int m_bExit = 0;
};
