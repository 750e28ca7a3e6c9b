#pragma once
// Placeholder: records the calls the main window makes until the real panel exists.
#include <QWidget>

#include "devices/CDeviceListDlg.h"
#include "app/placeholders/PlaceholderLog.h"
#include "sys/WinTypes.h"

class CTVWallManager : public QWidget {
 public:
  explicit CTVWallManager(const QRect& rect, QWidget* parent)
      : QWidget(parent), m_pDevListDlg(new CDeviceListDlg(this)) {
    setObjectName("CTVWallManager");
    m_pDevListDlg->hide();  // placed and shown by the real page
    setGeometry(rect);
    placeholder::Record("CTVWallManager::CTVWallManager");
  }
  void ResizeDlg(BOOL /*bMax*/) { placeholder::Record("CTVWallManager::ResizeDlg"); }
  void OnDropDevice(int x, int y, DevInfo* /*dev*/) {
    placeholder::Record(placeholder::Call("CTVWallManager::OnDropDevice", x, y));
  }
  void OnDecodeStreaming(int x, int y, DevInfo* /*dev*/) {
    placeholder::Record(placeholder::Call("CTVWallManager::OnDecodeStreaming", x, y));
  }
  void SetExtScreenMode(BOOL on) {
    m_bExtScreen = on;
    placeholder::Record(placeholder::Call("CTVWallManager::SetExtScreenMode", on));
  }
  void SetScreenRect(const QRect& rect) {
    m_rcScreen = rect;
    placeholder::Record("CTVWallManager::SetScreenRect");
  }
  void EndDrawMonitor() { placeholder::Record("CTVWallManager::EndDrawMonitor"); }
  void OnPatrol() { placeholder::Record("CTVWallManager::OnPatrol"); }
  int m_bExtScreen = 0;
  int m_nMonitor = 0;
  QRect m_rcPage;    // the page rectangle the page switch gives it
  QRect m_rcScreen;  // the rectangle its drawing uses
  CDeviceListDlg* m_pDevListDlg;
};
