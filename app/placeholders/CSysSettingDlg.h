#pragma once
// Placeholder: records the calls the main window makes until the real panel exists.
#include <QWidget>

#include "app/placeholders/PlaceholderLog.h"
#include "sys/WinTypes.h"

class CSysSettingDlg : public QWidget {
 public:
  explicit CSysSettingDlg(QWidget* parent) : QWidget(parent) {
    setObjectName("CSysSettingDlg");
    placeholder::Record("CSysSettingDlg::CSysSettingDlg");
  }
};
