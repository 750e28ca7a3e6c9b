#pragma once
// Placeholder: records the calls the main window makes until the real panel exists.
#include <QWidget>

#include "devices/CDeviceListDlg.h"
#include "app/placeholders/PlaceholderLog.h"
#include "sys/WinTypes.h"

class CSettingDevInfoDlg;

class CCfgManagerDlg : public QWidget {
 public:
  explicit CCfgManagerDlg(const QRect& rect, QWidget* parent) : QWidget(parent) {
    setObjectName("CCfgManagerDlg");
    setGeometry(rect);
    placeholder::Record("CCfgManagerDlg::CCfgManagerDlg");
  }
  void ResizeDlg(BOOL /*bMax*/) { placeholder::Record("CCfgManagerDlg::ResizeDlg"); }
  CDeviceListDlg* m_pDevListDlg = nullptr;
  CSettingDevInfoDlg* m_pSettingDevInfoDlg = nullptr;  // the device settings page
};
