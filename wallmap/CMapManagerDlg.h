#pragma once
// The e-map page (page 5): the page background, the map view and, while the
// page stands on an extended monitor, its own device list (showing the map
// list) and toolbar.
#include <QRect>
#include <QWidget>

#include "sys/WinTypes.h"
#include "wallmap/CMapDlg.h"
#include "wallmap/CMapVideodlg.h"

class CDeviceListDlg;

class CMapManagerDlg : public QWidget {
 public:
  enum { IDD = 323 };
  CMapManagerDlg(const QRect& rect, QWidget* parent);

  void SetExtScreenMode(BOOL mode);
  void ResizeDlg(BOOL maximised);
  void SetMapDevAlarm(const char* devName, int value) { m_pMapDlg->SetMapDevAlarm(devName, value); }
  QWidget* Toolbar() const { return m_pToolbar; }

  int m_bExtScreen = 0;
  int m_nMonitor = 0;  // the extended monitor the page stands on; 0 the main screen
  QRect m_rcPage;
  CDeviceListDlg* m_pDevListDlg = nullptr;
  CMapDlg* m_pMapDlg = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Layout();

  QWidget* m_pToolbar = nullptr;
  bool m_bInitialized = false;
};
