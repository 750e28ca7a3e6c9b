#pragma once
// Placeholder: records the calls the main window makes until the real panel exists.
#include <QWidget>

#include "app/placeholders/PlaceholderLog.h"
#include "sys/WinTypes.h"

class CSearchAlarmDlg : public QWidget {
 public:
  explicit CSearchAlarmDlg(const QRect& rect, QWidget* parent) : QWidget(parent) {
    setObjectName("CSearchAlarmDlg");
    setGeometry(rect);
    placeholder::Record("CSearchAlarmDlg::CSearchAlarmDlg");
  }
  void ResizeDlg(BOOL /*bMax*/) { placeholder::Record("CSearchAlarmDlg::ResizeDlg"); }
};
