#pragma once
// Placeholder: records the calls the main window makes until the real video
// manager exists.
#include <QWidget>

#include "app/placeholders/PlaceholderLog.h"
#include "core/Records.h"
#include "sys/WinTypes.h"

class QKeyEvent;

class CVideoManagerDlg : public QWidget {
 public:
  CVideoManagerDlg(int left, int top, int right, int bottom, QWidget* parent, int bPopup)
      : QWidget(parent, bPopup ? Qt::Window | Qt::FramelessWindowHint : Qt::Widget), m_bPopup(bPopup) {
    setObjectName("CVideoManagerDlg");
    setGeometry(left, top, right - left, bottom - top);
    placeholder::Record("CVideoManagerDlg::CVideoManagerDlg");
  }
  void RecoverWatchStatus() { placeholder::Record("CVideoManagerDlg::RecoverWatchStatus"); }
  void SaveWatchStatus() { placeholder::Record("CVideoManagerDlg::SaveWatchStatus"); }
  void RemoveAllWatch() { placeholder::Record("CVideoManagerDlg::RemoveAllWatch"); }
  void OnKeyMsg(QKeyEvent* /*key*/) { placeholder::Record("CVideoManagerDlg::OnKeyMsg"); }
  int OnStopSpeak(const char* /*devName*/) {
    placeholder::Record("CVideoManagerDlg::OnStopSpeak");
    return -1;
  }
  void ResizeWindow(BOOL /*bMax*/) { placeholder::Record("CVideoManagerDlg::ResizeWindow"); }
  int GetSelDevInfo(DevInfo** dev) {
    placeholder::Record("CVideoManagerDlg::GetSelDevInfo");
    if (dev) *dev = nullptr;
    return -1;
  }
  void PtzAction(const char* /*text*/) { placeholder::Record("CVideoManagerDlg::PtzAction"); }

  int m_bPopup;
  int m_nScreenNo = 0;       // 0 main grid, 1..3 extension screens
  unsigned char m_bLocked = 0;  // screen lock of the toolbar
  int m_bSpeakOpen = 0;      // a window of the grid talks with a device
  int m_nSelWnd = 0;
  bool m_bSelShowsPlatformVideo = false;
};
