#pragma once
// Placeholder: records the calls the main window makes until the real panel exists.
#include <QWidget>

#include "devices/CDeviceListDlg.h"
#include "app/placeholders/PlaceholderLog.h"
#include "sys/WinTypes.h"

class CSearchAlarmDlg : public QWidget {
 public:
  explicit CSearchAlarmDlg(const QRect& rect, QWidget* parent)
      : QWidget(parent), m_pDevListDlg(new CDeviceListDlg(this)) {
    setObjectName("CSearchAlarmDlg");
    m_pDevListDlg->hide();  // placed and shown by the real page
    setGeometry(rect);
    placeholder::Record("CSearchAlarmDlg::CSearchAlarmDlg");
  }
  void ResizeDlg(BOOL /*bMax*/) { placeholder::Record("CSearchAlarmDlg::ResizeDlg"); }
  void SetSearchDevInfo(DevInfo* /*dev*/) { placeholder::Record("CSearchAlarmDlg::SetSearchDevInfo"); }
  void SetSearchVssDevInfo(_VSS_DEV_INFO* /*item*/) { placeholder::Record("CSearchAlarmDlg::SetSearchVssDevInfo"); }
  void SetExtScreenMode(BOOL on) {
    m_bExtScreen = on;
    placeholder::Record(placeholder::Call("CSearchAlarmDlg::SetExtScreenMode", on));
  }
  int m_bExtScreen = 0;
  int m_nMonitor = 0;
  CDeviceListDlg* m_pDevListDlg;
};
