#pragma once
// The TV-wall page (page 4): the page background, the grid view and, while
// the page stands on an extended monitor, its own device list and toolbar.
#include <QRect>
#include <QWidget>

#include "core/Records.h"
#include "sys/WinTypes.h"

class CDeviceListDlg;
class CTVWallDlg;

class CTVWallManager : public QWidget {
 public:
  enum { IDD = 322 };
  CTVWallManager(const QRect& rect, QWidget* parent);

  void OnDropDevice(int x, int y, DevInfo* dev);
  void OnDecodeStreaming(int x, int y, DevInfo* dev);
  int OnPatrol();
  void EndDrawMonitor();
  int RemoveDecoder(const DevInfo* dev, int clear);
  void RemoveCamera(const char* devId);
  void SetScreenRect(const QRect& rect);
  void SetExtScreenMode(BOOL mode);
  void ResizeDlg(BOOL maximised);
  CTVWallDlg* GridView() const { return m_pTVWallDlg; }
  QWidget* Toolbar() const { return m_pToolbar; }

  int m_nMonitor = 0;  // the extended monitor the page stands on; 0 the main screen
  int m_bExtScreen = 0;
  QRect m_rcPage;
  QRect m_rcScreen;
  CDeviceListDlg* m_pDevListDlg = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Layout();

  QWidget* m_pToolbar = nullptr;
  CTVWallDlg* m_pTVWallDlg = nullptr;
  bool m_bInitialized = false;
};
