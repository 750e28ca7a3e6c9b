#pragma once
// Placeholder: records the calls the main window makes until the real panel exists.
#include <QWidget>

#include "app/placeholders/PlaceholderLog.h"
#include "sys/WinTypes.h"

class CDeviceListDlg : public QWidget {
 public:
  explicit CDeviceListDlg(QWidget* parent) : QWidget(parent) {
    setObjectName("CDeviceListDlg");
    placeholder::Record("CDeviceListDlg::CDeviceListDlg");
  }
  void OnBnClickedBtnOriginal() { placeholder::Record("CDeviceListDlg::OnBnClickedBtnOriginal"); }
  void SetDevIcon(const char* /*devName*/, int /*phase*/) { placeholder::Record("CDeviceListDlg::SetDevIcon"); }
  void SetVssDevIcon(const char* /*name*/, const char* /*mac*/, int /*phase*/) { placeholder::Record("CDeviceListDlg::SetVssDevIcon"); }
  void SelectTopItem(const char* /*text*/) { placeholder::Record("CDeviceListDlg::SelectTopItem"); }
  void OnAutoPlayGroup() { placeholder::Record("CDeviceListDlg::OnAutoPlayGroup"); }
};
