#pragma once
// Placeholder: records the calls the main window makes until the real panel exists.
#include <QWidget>

#include "app/placeholders/PlaceholderLog.h"
#include "sys/WinTypes.h"

class CAlmActDlg : public QWidget {
 public:
  explicit CAlmActDlg(QWidget* parent) : QWidget(parent) {
    setObjectName("CAlmActDlg");
    placeholder::Record("CAlmActDlg::CAlmActDlg");
  }
  void OnClose() { placeholder::Record("CAlmActDlg::OnClose"); }
};
