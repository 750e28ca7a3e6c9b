#pragma once
// Placeholder: records the calls the main window makes until the real panel exists.
#include <QWidget>

#include "devices/CDeviceListDlg.h"
#include "live/CVideoWnd.h"
#include "app/placeholders/PlaceholderLog.h"
#include "sys/WinTypes.h"

// The e-map page's pop-up map video.
class CMapVideodlg : public QWidget {
 public:
  explicit CMapVideodlg(QWidget* parent) : QWidget(parent), m_pVideoWnd(new CVideoWnd(nullptr, 0, 1, this)) { hide(); }
  void CloseVideo() { placeholder::Record("CMapVideodlg::CloseVideo"); }
  CVideoWnd* m_pVideoWnd;
};

// The map view.
class CMapDlg : public QWidget {
 public:
  explicit CMapDlg(QWidget* parent) : QWidget(parent), m_pMapVideoDlg(new CMapVideodlg(this)) {}
  void OnDropDevice(int x, int y, DevInfo* /*dev*/) { placeholder::Record(placeholder::Call("CMapDlg::OnDropDevice", x, y)); }
  void SetOperateMode(int mode) { placeholder::Record(placeholder::Call("CMapDlg::SetOperateMode", mode)); }
  CMapVideodlg* m_pMapVideoDlg;
};

class CMapManagerDlg : public QWidget {
 public:
  explicit CMapManagerDlg(const QRect& rect, QWidget* parent)
      : QWidget(parent), m_pDevListDlg(new CDeviceListDlg(this)), m_pMapDlg(new CMapDlg(this)) {
    setObjectName("CMapManagerDlg");
    m_pDevListDlg->hide();  // placed and shown by the real page
    setGeometry(rect);
    placeholder::Record("CMapManagerDlg::CMapManagerDlg");
  }
  void ResizeDlg(BOOL /*bMax*/) { placeholder::Record("CMapManagerDlg::ResizeDlg"); }
  void SetMapDevAlarm(const char* /*devName*/, int /*phase*/) { placeholder::Record("CMapManagerDlg::SetMapDevAlarm"); }
  void SetExtScreenMode(BOOL on) {
    m_bExtScreen = on;
    placeholder::Record(placeholder::Call("CMapManagerDlg::SetExtScreenMode", on));
  }
  int m_bExtScreen = 0;
  int m_nMonitor = 0;
  CDeviceListDlg* m_pDevListDlg;
  CMapDlg* m_pMapDlg;
};
