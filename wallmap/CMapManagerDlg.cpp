/*
 * Arranges the map view inside its page and, in extended-screen mode, a device list and toolbar
 * around it. Mode changes, page resizes and main-window resizes all end in Layout, which works
 * from the page's present size and tells the map view its new rectangle.
 */
#include "wallmap/CMapManagerDlg.h"

#include <QKeyEvent>
#include <QPainter>

#include "core/AppUtils.h"
#include "core/Settings.h"
#include "devices/CDeviceListDlg.h"
#include "ui/CGdiManger.h"
#include "wallmap/IWallMapHost.h"

CMapManagerDlg::CMapManagerDlg(const QRect& rect, QWidget* parent) : QWidget(parent), m_rcPage(rect) {
  setObjectName("CMapManagerDlg");
  setGeometry(rect);
  m_pMapDlg = new CMapDlg(this);
  m_pMapDlg->show();
  m_pDevListDlg = new CDeviceListDlg(this);
  m_pDevListDlg->m_nPageType = 5;
  m_pToolbar = WallMapHost().CreatePageToolbar(this, IWallMapHost::kEMapToolbar);
  // The host may give no toolbar, so the pointer is checked before each use as a widget.
  if (m_pToolbar) m_pToolbar->setGeometry(10, 0, g_nScreenWidth - 18, 40);
  m_bInitialized = true;
  Layout();
}

void CMapManagerDlg::Layout() {
  // A resize that comes before the constructor is done must not touch children that do not exist
  // yet.
  if (!m_bInitialized) return;
  QRect view(0, 0, width(), height());
  if (m_bExtScreen) {
    m_pDevListDlg->setGeometry(0, 40, 220, height() - 40);
    if (m_pDevListDlg->m_nViewMode != 3) m_pDevListDlg->OnBnClickedBtnMapList();
    m_pDevListDlg->show();
    if (m_pToolbar) m_pToolbar->show();
    // Moving the corner keeps the right and bottom edges: a page of 1000 by 700 leaves a view of
    // 775 by 660.
    view.setTopLeft(QPoint(225, 40));
  } else {
    m_pDevListDlg->hide();
    if (m_pToolbar) m_pToolbar->hide();
  }
  m_pMapDlg->setGeometry(view);
  // QRect::right() is left + width - 1, so the outer edges are computed from the size instead.
  m_pMapDlg->SetScreenRect(view.left(), view.top(), view.left() + view.width(), view.top() + view.height());
}

void CMapManagerDlg::resizeEvent(QResizeEvent*) { Layout(); }

void CMapManagerDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  CGdiManger().DrawImageFile(GetProgramPath() + "Images/Pagebk.jpg", rect(), &p);
}

void CMapManagerDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  QWidget::keyPressEvent(event);
}

void CMapManagerDlg::SetExtScreenMode(BOOL mode) {
  m_bExtScreen = mode ? 1 : 0;
  m_pMapDlg->SetExtScreenMode(m_bExtScreen);
  WallMapHost().SetPageStyle(m_pToolbar, mode == 1);
  Layout();
}

void CMapManagerDlg::ResizeDlg(BOOL maximised) {
  // The first part scales with the main window: a height of 768 gives 52 + 39 = 91, and 1080 gives
  // 73 + 39 = 112.
  const int top = g_nMainWndHeight * 52 / 768 + 39;
  m_rcPage = maximised ? QRect(QPoint(235, top), QPoint(g_nScreenWidth - 8 - 1, g_nScreenHeight - 10 - 1))
                       : QRect(QPoint(235, top), QPoint(1016 - 1, 758 - 1));
  if (m_nMonitor == 0) setGeometry(m_rcPage);
  Layout();
}
