/*
 * A playback page widget whose methods append their names, some with arguments, to the shared
 * placeholder log, where a test can compare them. After construction, only the extension-screen
 * switch also changes a field here. The other public fields are plain data that no method of the
 * class touches.
 */
#pragma once
// Placeholder: records the calls the main window makes until the real panel exists.
#include <QWidget>

#include "devices/CDeviceListDlg.h"
#include "app/placeholders/PlaceholderLog.h"
#include "sys/WinTypes.h"

class CSearchRecDlg : public QWidget {
 public:
  // The page is the list's Qt parent, so the list is deleted with the page and needs no destructor
  // here.
  explicit CSearchRecDlg(const QRect& rect, QWidget* parent)
      : QWidget(parent), m_pDevListDlg(new CDeviceListDlg(this)) {
    setObjectName("CSearchRecDlg");
    // An explicit hide also keeps the list hidden when the page itself is shown; otherwise Qt
    // would show it along with its parent.
    m_pDevListDlg->hide();  // placed and shown by the real page
    setGeometry(rect);
    placeholder::Record("CSearchRecDlg::CSearchRecDlg");
  }
  void ResizeDlg(BOOL /*bMax*/) { placeholder::Record("CSearchRecDlg::ResizeDlg"); }
  void SwitchFullScreen() { placeholder::Record("CSearchRecDlg::SwitchFullScreen"); }
  void StopAllReplay() { placeholder::Record("CSearchRecDlg::StopAllReplay"); }
  void DestroyPlayers() { placeholder::Record("CSearchRecDlg::DestroyPlayers"); }
  void SetSearchDevInfo(DevInfo* /*dev*/) { placeholder::Record("CSearchRecDlg::SetSearchDevInfo"); }
  void SetSearchVssDevInfo(_VSS_DEV_INFO* /*item*/) { placeholder::Record("CSearchRecDlg::SetSearchVssDevInfo"); }
  // Switching on stores the flag and logs "CSearchRecDlg::SetExtScreenMode(1)", so both the field
  // and the log can be checked.
  void SetExtScreenMode(BOOL on) {
    m_bExtScreen = on;
    placeholder::Record(placeholder::Call("CSearchRecDlg::SetExtScreenMode", on));
  }
  void RedrawTimeBar() { placeholder::Record("CSearchRecDlg::RedrawTimeBar"); }
  // The count goes into the log text only, for example "CSearchRecDlg::SetSplitCount(4)"; nothing
  // is kept.
  void SetSplitCount(int n) { placeholder::Record(placeholder::Call("CSearchRecDlg::SetSplitCount", n)); }
  void SwitchShowList() { placeholder::Record("CSearchRecDlg::SwitchShowList"); }
  void StopAllPlayers() { placeholder::Record("CSearchRecDlg::StopAllPlayers"); }
  void SetMouseMode(int mode) { placeholder::Record(placeholder::Call("CSearchRecDlg::SetMouseMode", mode)); }
  void SetFullDisp(int on) { placeholder::Record(placeholder::Call("CSearchRecDlg::SetFullDisp", on)); }
  // The nine playback controls take the fill mode (their dispatch id 45).
  void SetPlayersFullDisp(int on) { placeholder::Record(placeholder::Call("CSearchRecDlg::SetPlayersFullDisp", on)); }
  int m_bFullScreen = 0;
  int m_bExtScreen = 0;
  int m_nMonitor = 0;
  CDeviceListDlg* m_pDevListDlg;
};
