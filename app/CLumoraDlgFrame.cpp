// The main window's own frame: maximise, minimise and the settings menu
// with its commands, the window states and dragging, the scrolling
// caption, the record-all command and the sound-wide operations.
#include <QAction>
#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QUrl>

#include <memory>
#include <mutex>

#include "app/CLumoraDlg.h"
#include "app/CMarquee.h"
#include "app/LoginLogic.h"
#include "app/PopupMenu.h"
#include "core/AppInit.h"
#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/UserInfoFile.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CGdipButton.h"
#include "ui/CResMsgDlg.h"
#include "ui/FloatingPanel.h"

namespace {
enum : UINT {
  ID_BOOT_AUTORUN = 32774,
  ID_AUTO_LOGIN = 32776,
  ID_HELP = 32778,
  ID_ABOUT = 32772,
  ID_SYS_CONFIG = 32882,
};

// The five commands of the settings menu and their string-table texts.
struct MenuText {
  UINT command;
  UINT text;
};
const MenuText kSettingsTexts[] = {
    {ID_AUTO_LOGIN, 860}, {ID_BOOT_AUTORUN, 861}, {ID_SYS_CONFIG, 1050}, {ID_HELP, 863}, {ID_ABOUT, 862}};

const char kDefaultVersion[] = "4.9.3.7";

bool OpenWithDesktop(const std::string& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}
CLumoraDlg::ManualOpener g_manualOpener = OpenWithDesktop;

// The last-used login keeps its password, so that the automatic login can use it.
void KeepLastUsedPassword() { login::KeepCurrentPassword(g_szCurUserName, g_szCurUserPwd); }
}  // namespace

void CLumoraDlg::OnBnClickedBtnMax() {
  if (m_bPageOnExtScreen) return;
  const bool maximize = m_bMaximized != 1;
  SetMaximized(maximize ? 1 : 0);  // also tells the hosted NVR configuration window
  m_btnMax->SetTipText(LoadString(maximize ? 1510 : 1509));
}

void CLumoraDlg::OnBnClickedBtnMin() {
  m_bMinimized = 1;
  kavo::ui::MinimizeMainWindow(this);
}

void CLumoraDlg::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    if (windowState() & Qt::WindowMinimized) m_bMinimized = 1;
    else m_bMinimized = 0;
    kavo::ui::MainWindowStateChanged(this);
  }
  QWidget::changeEvent(event);
}

// A restored window is dragged by any free part of its body.
void CLumoraDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && m_bMaximized != 1) {
    m_bDragging = true;
    m_ptDragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
  }
  QWidget::mousePressEvent(event);
}

void CLumoraDlg::mouseMoveEvent(QMouseEvent* event) {
  if (m_bDragging && (event->buttons() & Qt::LeftButton)) move(event->globalPosition().toPoint() - m_ptDragOffset);
  QWidget::mouseMoveEvent(event);
}

void CLumoraDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    m_bDragging = false;
    // A monitor-drawing drag on the TV wall ends wherever the button is let go.
    if (g_nCurPage == 4 && m_pTVWallManager) m_pTVWallManager->EndDrawMonitor();
  }
  QWidget::mouseReleaseEvent(event);
}

QMenu* CLumoraDlg::LoadSettingsMenu(QWidget* owner) {
  auto* menu = new QMenu(owner);
  AddMenuCommand(menu, ID_AUTO_LOGIN, LoadString(860));
  AddMenuCommand(menu, ID_BOOT_AUTORUN, LoadString(861));
  menu->addSeparator();
  AddMenuCommand(menu, ID_SYS_CONFIG, LoadString(1050));
  menu->addSeparator();
  AddMenuCommand(menu, ID_HELP, LoadString(863));
  AddMenuCommand(menu, ID_ABOUT, LoadString(862));
  return menu;
}

void CLumoraDlg::OnInitMenuPopup(QMenu* menu) {
  for (const MenuText& t : kSettingsTexts)
    if (QAction* item = FindMenuCommand(menu, t.command)) item->setText(LoadString(t.text));
  if (QAction* item = FindMenuCommand(menu, ID_SYS_CONFIG)) item->setEnabled(g_nRightUserManager != 0);
  if (QAction* item = FindMenuCommand(menu, ID_AUTO_LOGIN)) {
    item->setCheckable(true);
    item->setChecked(g_nAutoLogin != 0);
  }
  if (QAction* item = FindMenuCommand(menu, ID_BOOT_AUTORUN)) {
    item->setCheckable(true);
    item->setChecked(g_bAutoRun != 0);
  }
}

void CLumoraDlg::OnBnClickedBtnSetting() {
  std::unique_ptr<QMenu> menu(LoadSettingsMenu(this));
  OnInitMenuPopup(menu.get());
  const QPoint cursor = QCursor::pos();
  const UINT command = TrackPopupMenu(menu.get(), cursor);
  const int x = mapFromGlobal(cursor).x(), T = g_nMainWndHeight * 52 / 768;
  update(RectFromLTRB(x - 120, 0, x + 10, T + 49));  // the frame under the menu
  if (command) OnCommand(command);
}

void CLumoraDlg::OnCommand(UINT id) {
  switch (id) {
    case ID_AUTO_LOGIN: OnAutoLogin(); break;
    case ID_BOOT_AUTORUN: OnBootAutoRun(); break;
    case ID_SYS_CONFIG: OnSysConfig(); break;
    case ID_HELP: OnHelp(); break;
    case ID_ABOUT: OnAbout(); break;
    case ID_MOVE_TO_SCREEN1: OnMoveToScreen1(); break;
    case ID_MOVE_TO_SCREEN2: OnMoveToScreen2(); break;
    case ID_MOVE_TO_SCREEN3: OnMoveToScreen3(); break;
    default: break;
  }
}

// Automatic login off also ends starting with the session.
void CLumoraDlg::OnAutoLogin() {
  g_nAutoLogin = g_nAutoLogin ? 0 : 1;
  if (!g_nAutoLogin) {
    g_bAutoRun = 0;
    DeleteAutoRun();
  } else {
    KeepLastUsedPassword();
  }
  SaveUserInfo();
}

// Starting with the session always logs in by itself.
void CLumoraDlg::OnBootAutoRun() {
  g_bAutoRun = g_bAutoRun ? 0 : 1;
  if (!g_bAutoRun) {
    DeleteAutoRun();
    return;
  }
  g_nAutoLogin = 1;
  KeepLastUsedPassword();
  SaveUserInfo();
  SetAutoRun();
}

void CLumoraDlg::OnSysConfig() {
  if (!m_pSysSettingDlg) return;
  m_pSysSettingDlg->show();
  m_pSysSettingDlg->m_pBroadcast->InitBroadcastTree();
  m_pSysSettingDlg->m_pBroadcast->InitDevTree();
}

std::vector<std::string> CLumoraDlg::ManualFiles(int language) {
  const char* prefix = language == 0 ? "CH" : language == 2 ? "TC" : language == 3 ? "RS" : "EN";
  const std::string base = GetProgramPath() + prefix;
  return {base + ".chm", base + ".pdf", base + ".doc"};
}

CLumoraDlg::ManualOpener CLumoraDlg::SetManualOpener(ManualOpener opener) {
  ManualOpener previous = g_manualOpener;
  g_manualOpener = opener ? std::move(opener) : ManualOpener(OpenWithDesktop);
  return previous;
}

// Only an existing file is handed to the desktop's opener; the first type
// that opens wins. The window makes way for the manual only once one opened:
// without a manual the operator is told so and the window stays as it is.
void CLumoraDlg::OnHelp() {
  for (const std::string& path : ManualFiles(g_nLanguage)) {
    if (!QFileInfo::exists(QString::fromStdString(path)) || !g_manualOpener(path)) continue;
    m_bMinimized = 1;
    kavo::ui::MinimizeMainWindow(this);
    return;
  }
  m_pResMsgDlg->ShowMessage(LoadString(9320), 2, 0);
}

void CLumoraDlg::WinHelp() { OnHelp(); }

void CLumoraDlg::OnAbout() {
  const QString version = g_strVersion.empty() ? QString(kDefaultVersion) : kavo::FromGbk(g_strVersion);
  m_pResMsgDlg->ShowMessage(LoadString(9603).arg(version), 2, 0);
}

void CLumoraDlg::SetMarqueeText(const QString& text) {
  g_strDispInfo = kavo::ToGbk(text);
  SetTimer(ID_TIMER_MARQUEE, 200);
}

void CLumoraDlg::RedrawMarquee() { m_bMarqueeRedraw = 1; }

// The toolkit repaints the window's picture under the text, so a redraw
// request only has to repaint the strip once.
void CLumoraDlg::OnMarqueeTimer() {
  if (!m_pMarquee) m_pMarquee = new CMarquee(this);
  m_nMarqueeX = CMarquee::StepX(m_nMarqueeX);
  m_bMarqueeRedraw = 0;
  m_pMarquee->SetX(m_nMarqueeX);
  m_pMarquee->show();
  m_nMarqueeX = CMarquee::WrapX(m_nMarqueeX, g_nScreenWidth);
}

void CLumoraDlg::OnDefaultRec() {
  if (g_lstRecSchemeInfo.empty()) {
    WriteLog(6, "CLumoraDlg::OnDefaultRec():g_lstRecSchemeInfo.size()==0");
    return;
  }
  WriteLog(6, "CLumoraDlg::OnDefaultRec(): Begin...");
  {
    // The record scheduler reads OnOff under the same lock.
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (RecSchemeInfo* scheme : g_lstRecSchemeInfo) {
      if (m_bAllRecording && scheme->OnOff == 1) scheme->OnOff = 0;
      else if (!m_bAllRecording && scheme->OnOff == 0) scheme->OnOff = 1;
    }
  }
  m_bAllRecording = m_bAllRecording ? 0 : 1;
  if (m_pVideoToolbarDlg) {
    m_pVideoToolbarDlg->ShowAllRecordState(m_bAllRecording);
    if (m_pCfgManagerDlg) m_pCfgManagerDlg->m_btnRecord->SetCaption(LoadString(m_bAllRecording ? 253 : 252));
  }
  WriteLog(6, "CLumoraDlg::OnDefaultRec(): End.");
}

int CLumoraDlg::CheckTalkBusy() {
  if (m_pVideoManagerDlg && m_pVideoManagerDlg->m_bTalkOn) return -1;
  for (const ExtScreenInfo& ext : m_lstExtScreen)
    if (ext.pVideoMgr && ext.pVideoMgr->m_bTalkOn && ext.pVideoMgr != m_pActiveVideoMgr) return -1;
  if (m_pMapManagerDlg && m_pMapManagerDlg->m_pMapDlg->m_pMapVideoDlg->m_pVideoWnd->m_bTalkOn) return -1;
  if (m_pAlmActDlg && m_pAlmActDlg->m_pVideoWnd->m_bTalkOn) return -1;
  return 0;
}

int CLumoraDlg::CloseAllSound() {
  int result = -1;
  if (m_pVideoManagerDlg && m_pVideoManagerDlg->m_bSoundOn) {
    m_pVideoManagerDlg->OnOpenSound();
    result = 0;
  }
  for (ExtScreenInfo& ext : m_lstExtScreen) {
    if (!ext.pVideoMgr || !ext.pVideoMgr->m_bSoundOn) continue;
    ext.pVideoMgr->OnOpenSound();
    result = 0;
    break;
  }
  if (m_pMapManagerDlg) {
    CVideoWnd* mapVideo = m_pMapManagerDlg->m_pMapDlg->m_pMapVideoDlg->m_pVideoWnd;
    if (mapVideo->m_bSoundOn) mapVideo->OpenSound();
  }
  if (m_pAlmActDlg && m_pAlmActDlg->m_pVideoWnd->m_bSoundOn) {
    m_pAlmActDlg->m_pVideoWnd->OpenSound();
    if (QWidget* talk = kavo::GetDlgItem(m_pAlmActDlg, 1021)) talk->setEnabled(true);
    if (QWidget* sound = kavo::GetDlgItem(m_pAlmActDlg, 1307)) kavo::SetControlText(sound, LoadString(241));
  }
  if (m_pVideoToolbarDlg) m_pVideoToolbarDlg->m_btnSound->LoadImageRes(176, "PNG");
  return result;
}
