#pragma once
// Placeholder: records the calls the main window makes until the real panel exists.
#include <QWidget>

#include "app/placeholders/PlaceholderLog.h"
#include "sys/WinTypes.h"

class CSearchRecDlg : public QWidget {
 public:
  explicit CSearchRecDlg(const QRect& rect, QWidget* parent) : QWidget(parent) {
    setObjectName("CSearchRecDlg");
    setGeometry(rect);
    placeholder::Record("CSearchRecDlg::CSearchRecDlg");
  }
  void ResizeDlg(BOOL /*bMax*/) { placeholder::Record("CSearchRecDlg::ResizeDlg"); }
  void SwitchFullScreen() { placeholder::Record("CSearchRecDlg::SwitchFullScreen"); }
  void StopAllReplay() { placeholder::Record("CSearchRecDlg::StopAllReplay"); }
  void DestroyPlayers() { placeholder::Record("CSearchRecDlg::DestroyPlayers"); }
  int m_bFullScreen = 0;
};
