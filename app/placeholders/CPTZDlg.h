#pragma once
// Placeholder: records the calls the main window makes until the real panel exists.
#include <QWidget>

#include <list>
#include <string>
#include "app/placeholders/PlaceholderLog.h"
#include "sys/WinTypes.h"

class CPTZDlg : public QWidget {
 public:
  explicit CPTZDlg(QWidget* parent) : QWidget(parent) {
    setObjectName("CPTZDlg");
    placeholder::Record("CPTZDlg::CPTZDlg");
  }
  void UpdatePresetPage() { placeholder::Record("CPTZDlg::UpdatePresetPage"); }
  void StopPTZMove() { placeholder::Record("CPTZDlg::StopPTZMove"); }
  std::list<std::string> m_lstPreset;  // 64-byte preset names
};
