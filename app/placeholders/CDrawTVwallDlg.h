#pragma once
// Placeholder: records the calls the main window makes until the real panel exists.
#include <QWidget>

#include "app/placeholders/PlaceholderLog.h"
#include "sys/WinTypes.h"

class CDrawTVwallDlg : public QWidget {
 public:
  explicit CDrawTVwallDlg(QWidget* parent) : QWidget(parent) {
    setObjectName("CDrawTVwallDlg");
    placeholder::Record("CDrawTVwallDlg::CDrawTVwallDlg");
  }
};
