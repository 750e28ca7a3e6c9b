#pragma once
// Placeholder: records the calls the main window makes until the real video
// manager exists. Its 64 windows carry the state the main window reads;
// tests set it through CVideoWnd::ShowDevice.
#include <QWidget>

#include "app/placeholders/CVideoWnd.h"
#include "app/placeholders/PlaceholderLog.h"
#include "core/Records.h"
#include "sys/WinTypes.h"

class QKeyEvent;

class CVideoManagerDlg : public QWidget {
 public:
  static constexpr int kWndCount = 64;

  CVideoManagerDlg(int left, int top, int right, int bottom, QWidget* parent, int bPopup)
      : QWidget(parent, bPopup ? Qt::Window | Qt::FramelessWindowHint : Qt::Widget), m_bPopup(bPopup) {
    setObjectName("CVideoManagerDlg");
    setGeometry(left, top, right - left, bottom - top);
    for (int i = 0; i < kWndCount; ++i) m_pVideoWnd[i] = new CVideoWnd(this, i);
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
  void PtzAction(const char* text) { placeholder::Record(placeholder::Call(Name() + "::PtzAction", text)); }
  int AddWatch(int index, DevInfo* dev, BOOL bSave, BOOL bFindFree, int option, int one, BOOL bRangeCheck,
               BOOL bStreamRule) {
    placeholder::Record(placeholder::Call(Name() + "::AddWatch", index, dev ? dev->DevName : "", bSave, bFindFree,
                                          option, one, bRangeCheck, bStreamRule));
    return 0;
  }
  int HasFreeWnd() {
    if (!m_pVideoWnd[m_nSelWnd]->m_bWatching) return 1;
    for (int i = 0; i < m_nWndCount; ++i)
      if (!m_pVideoWnd[i]->m_bWatching) return 1;
    return 0;
  }
  int StopWatch(int index, BOOL bRefresh) {
    placeholder::Record(placeholder::Call(Name() + "::StopWatch", index, bRefresh));
    return 0;
  }
  int SelectWnd(int index) {
    m_nSelWnd = index;
    placeholder::Record(placeholder::Call(Name() + "::SelectWnd", index));
    return 0;
  }
  int GetSelPtzAddr() { return m_nSelPtzAddr; }
  void SendPtzCmd(const char* text) { placeholder::Record(placeholder::Call(Name() + "::SendPtzCmd", text)); }
  void SetFullDisp() { placeholder::Record(Name() + "::SetFullDisp"); }
  void SetZoomMode(int mode) { placeholder::Record(placeholder::Call(Name() + "::SetZoomMode", mode)); }
  void OnOpenSound() {
    m_bSoundOpen = !m_bSoundOpen;
    placeholder::Record(Name() + "::OnOpenSound");
  }
  // "CVideoManagerDlg" for the main grid, "CVideoManagerDlg[n]" for screen n.
  std::string Name() const {
    return m_nScreenNo ? "CVideoManagerDlg[" + std::to_string(m_nScreenNo) + "]" : "CVideoManagerDlg";
  }

  int m_bPopup;
  int m_nScreenNo = 0;       // 0 main grid, 1..3 extension screens
  unsigned char m_bLocked = 0;  // screen lock of the toolbar
  int m_bSpeakOpen = 0;      // a window of the grid talks with a device
  int m_bSoundOpen = 0;      // a window of the grid plays sound
  int m_nSelWnd = 0;
  int m_nWndCount = 16;
  int m_nSelPtzAddr = 0;
  bool m_bSelShowsPlatformVideo = false;
  CVideoWnd* m_pVideoWnd[kWndCount];
};
