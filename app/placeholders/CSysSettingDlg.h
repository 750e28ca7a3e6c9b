#pragma once
// Placeholder: records the calls the main window makes until the real panel exists.
#include <QWidget>

#include "app/placeholders/PlaceholderLog.h"
#include "sys/WinTypes.h"

// The audio-broadcast page of the system configuration.
class CDlgBroadcast {
 public:
  void InitBroadcastTree() { placeholder::Record("CDlgBroadcast::InitBroadcastTree"); }
  void InitDevTree() { placeholder::Record("CDlgBroadcast::InitDevTree"); }
};

class CSysSettingDlg : public QWidget {
 public:
  explicit CSysSettingDlg(QWidget* parent) : QWidget(parent) {
    setObjectName("CSysSettingDlg");
    placeholder::Record("CSysSettingDlg::CSysSettingDlg");
  }
  CDlgBroadcast m_dlgBroadcast;
};
