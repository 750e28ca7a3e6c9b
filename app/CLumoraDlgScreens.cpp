// Moving pages onto extension screens and back. Every extension screen
// normally shows its own video manager full size; a page of the main window
// (never the preview) can take that screen's place until it comes back.
#include "app/CLumoraDlg.h"
#include "core/Settings.h"
#include "ui/CXImageButton.h"

namespace {
// The parts of a movable page that the moves touch, whatever its class.
struct MovablePage {
  QWidget* wnd = nullptr;
  int* bExtScreen = nullptr;
  int* nMonitor = nullptr;
  std::function<void(BOOL)> setExtScreenMode;
};

template <class Page>
MovablePage Movable(Page* page) {
  if (!page) return {};
  return {page, &page->m_bExtScreen, &page->m_nMonitor, [page](BOOL on) { page->SetExtScreenMode(on); }};
}
}  // namespace

// The movable page by number (1 record search .. 5 e-map).
static MovablePage PageRef(const CLumoraDlg& dlg, int page) {
  switch (page) {
    case 1: return Movable(dlg.m_pSearchRecDlg);
    case 2: return Movable(dlg.m_pSearchAlarmDlg);
    case 3: return Movable(dlg.m_pCfgManagerDlg);
    case 4: return Movable(dlg.m_pTVWallManager);
    case 5: return Movable(dlg.m_pMapManagerDlg);
    default: return {};
  }
}

bool CLumoraDlg::MapPageOnExtScreen() const { return m_pMapManagerDlg && m_pMapManagerDlg->m_bExtScreen; }

ExtScreenInfo* CLumoraDlg::ExtScreen(int screen) {
  int n = 1;
  for (ExtScreenInfo& ext : m_lstExtScreen)
    if (n++ == screen) return &ext;
  return nullptr;
}

int CLumoraDlg::PageOfRClickTab() const {
  for (int k = 2; k <= 6; ++k)
    if (m_pPageDlg->m_hRClickTab == m_pPageDlg->Tab(k)) return k - 1;
  return 0;
}

// A page becomes a window of its own (it loses the main window as parent).
void CLumoraDlg::MakePagePopup(QWidget* page, const QRect& rect) {
  if (!page->isWindow()) page->setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
  page->setGeometry(rect);
}

// A page becomes a child of the main window again, keeping its rectangle.
void CLumoraDlg::MakePageChild(QWidget* page) {
  if (!page->isWindow()) return;
  const QRect rect = page->geometry();
  const bool visible = page->isVisible();
  page->setParent(this, Qt::Widget);
  page->setGeometry(rect);
  page->setVisible(visible);
}

void CLumoraDlg::OnMoveToScreen1() {
  if (m_lstExtScreen.size() >= 1) MovePageToScreen(1);
}
void CLumoraDlg::OnMoveToScreen2() {
  if (m_lstExtScreen.size() >= 2) MovePageToScreen(2);
}
void CLumoraDlg::OnMoveToScreen3() {
  if (m_lstExtScreen.size() >= 3) MovePageToScreen(3);
}

void CLumoraDlg::ApplyMonitorMode() {
  for (ExtScreenInfo& ext : m_lstExtScreen) {
    if (g_nMonitorMode) {
      if (ext.pVideoMgr) ext.pVideoMgr->show();
      continue;
    }
    if (ext.pVideoMgr) {
      ext.pVideoMgr->hide();
      ext.pVideoMgr->RemoveAllWatch();
    }
    if (ext.nPage) {
      const int page = ext.nPage;
      RestorePageFromScreen(page);
      MakePageChild(PageRef(*this, page).wnd);
      ext.nPage = 0;
      m_bPageOnExtScreen = 0;
    }
  }
}

void CLumoraDlg::ShowScreenVideoMgr(int screen) {
  ExtScreenInfo* ext = screen ? ExtScreen(screen) : nullptr;
  if (!ext) return;
  if (ext->pVideoMgr) ext->pVideoMgr->show();
  ext->nPage = 0;
}

void CLumoraDlg::RestorePageFromScreen(int page) {
  MovablePage p = PageRef(*this, page);
  if (!p.wnd) return;
  p.wnd->hide();
  p.setExtScreenMode(0);
  *p.nMonitor = 0;
  const QRect area = PageAreaFromScreen();
  p.wnd->setGeometry(area);
  switch (page) {
    case 1: m_pSearchRecDlg->RedrawTimeBar(); break;
    case 4: m_pTVWallManager->SetScreenRect(area); break;
    case 5: m_pMapManagerDlg->m_pMapDlg->m_pMapVideoDlg->CloseVideo(); break;
    default: break;
  }
}

void CLumoraDlg::MovePageToScreen(int screen) {
  ExtScreenInfo* ext = ExtScreen(screen);
  if (!ext || !g_nMonitorMode) return;
  const int page = PageOfRClickTab();
  MovablePage p = PageRef(*this, page);
  if (!p.wnd) return;

  if (ext->nPage == page) {  // already there: the command brings it back
    RestorePageFromScreen(page);
    ext->nPage = 0;
    MakePageChild(p.wnd);
    if (ext->pVideoMgr) ext->pVideoMgr->show();
    m_bPageOnExtScreen = 0;
    if (page == 5) m_pMapManagerDlg->m_pMapDlg->m_pMapVideoDlg->CloseVideo();
    return;
  }
  const bool fromVideoMgr = ext->nPage == 0;
  if (fromVideoMgr) {
    if (ext->pVideoMgr) ext->pVideoMgr->hide();
  } else {
    // The page that held the screen goes home, hidden.
    const int other = ext->nPage;
    RestorePageFromScreen(other);
    MakePageChild(PageRef(*this, other).wnd);
  }
  // The screen this page leaves gets its video manager back.
  if (*p.nMonitor != screen) ShowScreenVideoMgr(*p.nMonitor);
  ArriveOnScreen(page, screen, fromVideoMgr);
}

void CLumoraDlg::ArriveOnScreen(int page, int screen, bool fromVideoMgr) {
  ExtScreenInfo* ext = ExtScreen(screen);
  MovablePage p = PageRef(*this, page);
  if (page == 4) m_pTVWallManager->SetScreenRect(ext->rcMonitor);
  MakePagePopup(p.wnd, ext->rcMonitor);
  p.setExtScreenMode(1);
  *p.nMonitor = screen;
  p.wnd->show();
  ext->nPage = page;
  m_bPageOnExtScreen = 1;
  switch (page) {
    case 1:
      m_pSearchRecDlg->m_pDevListDlg->OnBnClickedBtnOriginal();
      if (fromVideoMgr) m_pSearchRecDlg->RedrawTimeBar();
      break;
    case 2: m_pSearchAlarmDlg->m_pDevListDlg->OnBnClickedBtnOriginal(); break;
    case 3: m_pCfgManagerDlg->ShowDevManage(); break;
    case 4: m_pTVWallManager->m_pDevListDlg->OnBnClickedBtnOriginal(); break;
    case 5: m_pMapManagerDlg->m_pMapDlg->m_pMapVideoDlg->CloseVideo(); break;
    default: break;
  }
}
