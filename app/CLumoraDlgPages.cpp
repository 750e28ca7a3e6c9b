// The main window's six pages. Each switch hides the panels of the other
// pages, lays out the video toolbar and the left column for its page and
// shows the page. A page that lives on an extension screen is never hidden
// or moved from here.
#include "app/CLumoraDlg.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "devices/CSettingDevInfoDlg.h"
#include "ui/CGdipButton.h"

namespace {
// The top edge scales with the main window, 52 pixels for a height of 768. A height of 1080 gives
// 52 * 1080 / 768 = 73, the fraction dropped.
int PageT() { return g_nMainWndHeight * 52 / 768; }
}  // namespace

// With a main window height of 1080 on a 1920 x 1080 screen the area runs from 235, 73 + 39 = 112
// to 1912, 1070.
QRect CLumoraDlg::PageAreaFromScreen() const {
  return RectFromLTRB(235, PageT() + 39, g_nScreenWidth - 8, g_nScreenHeight - 10);
}

// Same margins, but taken from the window's present size, so the result changes when the window is
// restored or resized.
QRect CLumoraDlg::PageAreaFromClient() const { return RectFromLTRB(235, PageT() + 39, width() - 8, height() - 10); }

// Starts at x 10 instead of 235 because HideCommonPanels(3) hides the device list, so the
// configuration page takes the left column too.
QRect CLumoraDlg::CfgAreaFromScreen() const {
  return RectFromLTRB(10, PageT() - 1, g_nScreenWidth - 8, g_nScreenHeight - 10);
}

// A page dialog that does not exist yet counts as not being on an extension screen; so do the
// preview page and unknown numbers.
bool CLumoraDlg::PageOnExtScreen(int page) const {
  switch (page) {
    case 1: return m_pSearchRecDlg && m_pSearchRecDlg->m_bExtScreen;
    case 2: return m_pSearchAlarmDlg && m_pSearchAlarmDlg->m_bExtScreen;
    case 3: return m_pCfgManagerDlg && m_pCfgManagerDlg->m_bExtScreen;
    case 4: return m_pTVWallManager && m_pTVWallManager->m_bExtScreen;
    case 5: return m_pMapManagerDlg && m_pMapManagerDlg->m_bExtScreen;
    default: return false;
  }
}

// 0 also stands for a dialog that does not exist, so it does not prove that the page is on monitor
// 0.
int CLumoraDlg::PageMonitor(int page) const {
  switch (page) {
    case 1: return m_pSearchRecDlg ? m_pSearchRecDlg->m_nMonitor : 0;
    case 2: return m_pSearchAlarmDlg ? m_pSearchAlarmDlg->m_nMonitor : 0;
    case 3: return m_pCfgManagerDlg ? m_pCfgManagerDlg->m_nMonitor : 0;
    case 4: return m_pTVWallManager ? m_pTVWallManager->m_nMonitor : 0;
    case 5: return m_pMapManagerDlg ? m_pMapManagerDlg->m_nMonitor : 0;
    default: return 0;
  }
}

// Only the three pixel rows above the page are marked. The counter counts requests, not paints, as
// Qt may merge several update() calls into one.
void CLumoraDlg::InvalidatePageStrip() {
  const int T = PageT();
  update(RectFromLTRB(15, T - 4, width(), T - 1));
  ++m_nPageStripRepaints;
}

// Steps shared by every switch: nothing happens for the page already shown.
bool CLumoraDlg::EnterPage(int page) {
  // The new page is recorded before a panel is touched, so a repeated request for it ends here.
  // Callers must return on false.
  if (g_nCurPage == page) return false;
  g_nCurPage = page;
  return true;
}

// The page dialogs are used here without a null test, so they must exist before the first switch.
// Page 0 matches none of the tests and hides each one that is not on an extension screen.
void CLumoraDlg::HideMovablePagesExcept(int page) {
  if (page != 1 && !m_pSearchRecDlg->m_bExtScreen) m_pSearchRecDlg->hide();
  if (page != 2 && !m_pSearchAlarmDlg->m_bExtScreen) m_pSearchAlarmDlg->hide();
  if (page != 3 && !m_pCfgManagerDlg->m_bExtScreen) {
    // No LAN search and no hosted configuration UI outlive the page.
    if (CSettingDevInfoDlg* devPage = m_pCfgManagerDlg->m_pSettingDevInfoDlg) devPage->OnStopSearch();
    // The remote configuration has a visibility of its own; ShowConfigPage shows it again only
    // when g_nCfgPage is 3.
    m_pCfgManagerDlg->m_pDlgRemoteConfig->hide();
    m_pCfgManagerDlg->m_pDlgRemoteConfig->CloseConfig();
    m_pCfgManagerDlg->hide();
  }
  if (page != 4 && !m_pTVWallManager->m_bExtScreen) m_pTVWallManager->hide();
  if (page != 5 && !m_pMapManagerDlg->m_bExtScreen) {
    // Hiding the page would not by itself end the video opened on the map. A map on an extension
    // screen skips both steps and keeps its video.
    m_pMapManagerDlg->m_pMapDlg->m_pMapVideoDlg->CloseVideo();
    m_pMapManagerDlg->hide();
  }
}

void CLumoraDlg::HideCommonPanels(int page) {
  HideMovablePagesExcept(page);
  m_pLogToolDlg->hide();
  m_pAlarmListDlg->hide();
  if (page == 0) {
    m_bAlarmListShown = 0;
    return;  // the PTZ panel keeps its state on the preview page
  }
  // Record, TV wall and map pages bring the toolbar back through SetToolbar; the alarm and
  // configuration pages leave it hidden.
  m_pVideoToolbarDlg->hide();
  m_pVideoManagerDlg->hide();
  m_btnPtz->hide();
  m_pPTZDlg->hide();
  m_btnAlarm->hide();
  if (page == 3) m_pDeviceListDlg->hide();
}

// Both settings are given anew each time, since the toolbar still holds those of the page before,
// and they are made before it is shown.
void CLumoraDlg::SetToolbar(BOOL playback, BOOL layoutButtons) {
  m_pVideoToolbarDlg->SetPlaybackMode(playback, 0);
  m_pVideoToolbarDlg->ShowPlaybackLayoutBtns(layoutButtons);
  m_pVideoToolbarDlg->show();
}

void CLumoraDlg::ShowPreviewLeftColumn() {
  PlaceLeftColumn();  // the alarm list is hidden: full preview height and both buttons
  m_btnPtz->show();
  m_btnAlarm->show();
  // Leaves the map list that ShowOtherLeftColumn(true) may have switched on for the map page.
  m_pDeviceListDlg->OnBnClickedBtnOriginal();
  m_pDeviceListDlg->show();
}

void CLumoraDlg::ShowOtherLeftColumn(bool mapList) {
  // The PTZ and alarm buttons are hidden on these pages, so the list takes their room as well.
  m_pDeviceListDlg->setGeometry(Layout().DeviceListWithoutButtons());
  if (mapList) m_pDeviceListDlg->OnBnClickedBtnMapList();
  else m_pDeviceListDlg->OnBnClickedBtnOriginal();
  m_pDeviceListDlg->show();
}

void CLumoraDlg::ShowPreviewPage() {
  if (!EnterPage(0)) return;
  InvalidatePageStrip();
  HideCommonPanels(0);
  m_pVideoToolbarDlg->ShowPlaybackLayoutBtns(0);
  m_pVideoToolbarDlg->SetPlaybackMode(0, 0);
  m_pVideoToolbarDlg->show();
  ShowPreviewLeftColumn();
  WriteLog(6, "CLumoraDlg: video manager dialog recover video windows.");
  m_pVideoManagerDlg->show();
}

void CLumoraDlg::ShowRecordPage() {
  if (!EnterPage(1)) return;
  InvalidatePageStrip();
  HideCommonPanels(1);
  SetToolbar(0, 1);
  ShowOtherLeftColumn(false);
  m_pSearchRecDlg->show();
}

void CLumoraDlg::ShowAlarmPage() {
  if (!EnterPage(2)) return;
  InvalidatePageStrip();
  HideCommonPanels(2);
  ShowOtherLeftColumn(false);
  m_pSearchAlarmDlg->show();
}

void CLumoraDlg::ShowConfigPage() {
  if (!EnterPage(3)) return;
  HideCommonPanels(3);
  // Page 2 is laid out afresh; the other remembered pages from 0 to 4 are only shown again as they
  // were left.
  if (g_nCfgPage == 2) ShowCfgRecordPage();
  InvalidatePageStrip();
  if (g_nCfgPage >= 0 && g_nCfgPage <= 4) {
    m_pCfgManagerDlg->show();
    if (g_nCfgPage == 3) m_pCfgManagerDlg->m_pDlgRemoteConfig->show();
  } else if (g_nLoginType != 0) {
    // With no remembered page in 0 to 4, a nonzero login type opens the record page and 0 the
    // device page.
    ShowCfgRecordPage();
  } else {
    ShowCfgDevicePage();
  }
  // The list stays hidden on this page; only its content is reset.
  m_pDeviceListDlg->OnBnClickedBtnOriginal();
}

void CLumoraDlg::ShowTVWallPage() {
  if (!EnterPage(4)) return;
  InvalidatePageStrip();
  HideCommonPanels(4);
  SetToolbar(1, 0);
  ShowOtherLeftColumn(false);
  // The TV wall measures its area from the window, so it follows a restored window.
  m_pTVWallManager->m_rcPage = PageAreaFromClient();
  m_pTVWallManager->setGeometry(m_pTVWallManager->m_rcPage);
  m_pTVWallManager->show();
}

void CLumoraDlg::ShowEMapPage() {
  if (!EnterPage(5)) return;
  InvalidatePageStrip();
  HideCommonPanels(5);
  SetToolbar(0, 0);
  ShowOtherLeftColumn(true);
  m_pMapManagerDlg->show();
}

void CLumoraDlg::PlaceCfgManager(const QRect& area) {
  if (!m_pCfgManagerDlg->m_bExtScreen) m_pCfgManagerDlg->setGeometry(area);
}

void CLumoraDlg::ShowCfgDevicePage() {
  if (!m_pCfgManagerDlg->m_bExtScreen) {
    // Measured from the window itself, while the other configuration pages take the screen size.
    m_pCfgManagerDlg->m_rcStored = RectFromLTRB(10, PageT() - 1, width() - 8, height() - 10);
    m_pCfgManagerDlg->setGeometry(m_pCfgManagerDlg->m_rcStored);
    m_pCfgManagerDlg->LayoutChildWnd();
  }
  m_pCfgManagerDlg->ShowDevManage();
  m_pCfgManagerDlg->show();
}

void CLumoraDlg::ShowCfgUserPage() {
  // Remembered so that ShowConfigPage comes back to this page.
  g_nCfgPage = 1;
  PlaceCfgManager(CfgAreaFromScreen());
  m_pCfgManagerDlg->ShowUserManage();
  m_pCfgManagerDlg->show();
}

void CLumoraDlg::ShowCfgRecordPage() {
  g_nCfgPage = 2;
  PlaceCfgManager(CfgAreaFromScreen());
  m_pCfgManagerDlg->ShowRecordManage();
  m_pCfgManagerDlg->show();
}

void CLumoraDlg::ShowCfgRemoteCfgPage() {
  PlaceCfgManager(CfgAreaFromScreen());
  m_pCfgManagerDlg->ShowRemoteConfig();
  m_pCfgManagerDlg->show();
}

void CLumoraDlg::ShowCfgRemoteMaintPage() {
  PlaceCfgManager(CfgAreaFromScreen());
  m_pCfgManagerDlg->ShowRemoteMaintain();
  m_pCfgManagerDlg->show();
}
