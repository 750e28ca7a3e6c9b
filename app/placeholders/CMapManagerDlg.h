#pragma once
// Placeholder: records the calls the main window makes until the real panel exists.
#include <QWidget>

#include "app/placeholders/PlaceholderLog.h"
#include "sys/WinTypes.h"

class CMapManagerDlg : public QWidget {
 public:
  explicit CMapManagerDlg(const QRect& rect, QWidget* parent) : QWidget(parent) {
    setObjectName("CMapManagerDlg");
    setGeometry(rect);
    placeholder::Record("CMapManagerDlg::CMapManagerDlg");
  }
  void ResizeDlg(BOOL /*bMax*/) { placeholder::Record("CMapManagerDlg::ResizeDlg"); }
  void SetMapDevAlarm(const char* /*devName*/, int /*phase*/) { placeholder::Record("CMapManagerDlg::SetMapDevAlarm"); }
};
