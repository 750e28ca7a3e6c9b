#pragma once
// Placeholder: records the calls the main window makes until the real panel exists.
#include <QWidget>

#include "app/placeholders/PlaceholderLog.h"
#include "sys/WinTypes.h"

class CVideoToolbarDlg : public QWidget {
 public:
  explicit CVideoToolbarDlg(QWidget* parent, int nMode) : QWidget(parent), m_nMode(nMode) {
    setObjectName("CVideoToolbarDlg");
    placeholder::Record("CVideoToolbarDlg::CVideoToolbarDlg");
  }
  void ResizeWindow(BOOL /*bMax*/) { placeholder::Record("CVideoToolbarDlg::ResizeWindow"); }
  void ResetAlarmLinkButton() { placeholder::Record("CVideoToolbarDlg::ResetAlarmLinkButton"); }
  int m_nMode;
};
