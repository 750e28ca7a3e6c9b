/*
 * Hosts the TV-wall grid and decides how much of the page it gets: the whole page normally, or the
 * area right of a device list and below a toolbar in extended mode. Layout positions the children
 * and tells the grid its view size, and it runs again after a resize or a mode change. Drops,
 * decoding and patrol calls pass straight through to the grid.
 */
#include "wallmap/CTVWallManager.h"

#include <QPainter>

#include "core/AppUtils.h"
#include "core/Settings.h"
#include "devices/CDeviceListDlg.h"
#include "ui/CGdiManger.h"
#include "wallmap/CTVWallDlg.h"
#include "wallmap/IWallMapHost.h"

CTVWallManager::CTVWallManager(const QRect& rect, QWidget* parent) : QWidget(parent), m_rcPage(rect) {
  setObjectName("CTVWallManager");
  setGeometry(rect);
  m_pTVWallDlg = new CTVWallDlg(this);
  // The grid gets the address, not the value, so it sees later changes of m_nMonitor without being
  // told.
  m_pTVWallDlg->m_pnMonitor = &m_nMonitor;
  m_pTVWallDlg->show();
  m_pToolbar = WallMapHost().CreatePageToolbar(this, IWallMapHost::kTVWallToolbar);
  if (m_pToolbar) m_pToolbar->setGeometry(10, 0, g_nScreenWidth - 18, 40);
  m_pTVWallDlg->m_pPageToolbar = m_pToolbar;
  m_pDevListDlg = new CDeviceListDlg(this);
  m_pDevListDlg->m_nPageType = 4;
  m_bInitialized = true;
  Layout();
}

void CTVWallManager::Layout() {
  // Until the constructor has made the children, the device list pointer is still null.
  if (!m_bInitialized) return;
  const int W = width(), H = height();
  QRect grid(QPoint(0, 0), QPoint(W, H));
  if (m_bExtScreen) {
    m_pDevListDlg->setGeometry(0, 40, 220, H - 40);
    m_pDevListDlg->show();
    if (m_pToolbar) m_pToolbar->show();
    grid.setTopLeft(QPoint(225, 40));
  } else {
    m_pDevListDlg->hide();
    if (m_pToolbar) m_pToolbar->hide();
  }
  // The grid's rectangle ends at (W, H): the right and bottom are the edges.
  m_pTVWallDlg->setGeometry(grid.left(), grid.top(), W - grid.left(), H - grid.top());
  // In extended mode a 1000 x 700 page leaves the grid 775 x 660, as it starts at (225, 40).
  m_pTVWallDlg->SetScreenRect(0, 0, W - grid.left(), H - grid.top());
  m_pTVWallDlg->update();
}

void CTVWallManager::resizeEvent(QResizeEvent*) { Layout(); }

void CTVWallManager::paintEvent(QPaintEvent*) {
  QPainter p(this);
  CGdiManger().DrawImageFile(GetProgramPath() + "Images/Pagebk.jpg", rect(), &p);
}

void CTVWallManager::ResizeDlg(BOOL maximised) {
  // The other pages measure their top from the main window's height; so does this one.
  const int top = g_nMainWndHeight * 52 / 768 + 39;
  // QRect counts its bottom-right corner as inside, so the 1 taken off makes the normal page 1016
  // - 235 = 781 wide. With a main window 768 high, top is 52 + 39 = 91.
  m_rcPage = maximised ? QRect(QPoint(235, top), QPoint(g_nScreenWidth - 8 - 1, g_nScreenHeight - 10 - 1))
                       : QRect(QPoint(235, top), QPoint(1016 - 1, 758 - 1));
  // On an extended monitor the new rectangle is only remembered and the page keeps its place.
  if (m_nMonitor == 0) setGeometry(m_rcPage);
  Layout();
  m_pTVWallDlg->UpdateMonitorRects();
  m_pTVWallDlg->update();
}

void CTVWallManager::SetExtScreenMode(BOOL mode) {
  m_bExtScreen = mode ? 1 : 0;
  WallMapHost().SetPageStyle(m_pToolbar, mode == 1);
  Layout();
}

void CTVWallManager::SetScreenRect(const QRect& rect) {
  m_rcScreen = rect;
  m_pTVWallDlg->SetScreenRect(0, 0, m_pTVWallDlg->width(), m_pTVWallDlg->height());
}

void CTVWallManager::OnDropDevice(int x, int y, DevInfo* dev) { m_pTVWallDlg->OnDropDevice(QPoint(x, y), dev); }
void CTVWallManager::OnDecodeStreaming(int x, int y, DevInfo* dev) {
  m_pTVWallDlg->OnDecodeStreaming(QPoint(x, y), dev);
}
int CTVWallManager::OnPatrol() { return m_pTVWallDlg->OnPatrol(); }
void CTVWallManager::EndDrawMonitor() { m_pTVWallDlg->EndDrawMonitor(); }
int CTVWallManager::RemoveDecoder(const DevInfo* dev, int clear) { return m_pTVWallDlg->RemoveDecoder(dev, clear); }
void CTVWallManager::RemoveCamera(const char* devId) { m_pTVWallDlg->RemoveCamera(devId); }
