/*
 * Creates all eight pages at once and shows the one whose Tab value equals the current tab index.
 * That number links the tab bar, kTabTitles and Page, so the three must keep the same order. Some
 * logins get fewer tabs, yet their pages exist all the same and stay hidden. Each showing and
 * hiding of the dialog is passed on to the pages that need it.
 */
#include "settings/CSysSettingDlg.h"

#include <QKeyEvent>
#include <QTabBar>

#include <algorithm>

#include "alarms/CSettingAlarmAudio.h"
#include "core/Settings.h"
#include "ptz/CKbConfig.h"
#include "ptz/CSettingPtzProtocol.h"
#include "settings/CConfigPatrol.h"
#include "settings/CDlgBroadcast.h"
#include "settings/CForwardDlg.h"
#include "settings/CSetSwitchStreamDlg.h"
#include "settings/CSettingSavePath.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "ui/DlgHelpers.h"

namespace {
constexpr int kWidth = 600, kHeight = 420;
// Indexed by Tab: a new tab needs its title at the same position as its enum value.
const UINT kTabTitles[CSysSettingDlg::kTabCount] = {1052, 1053, 1054, 1055, 1056, 294, 1069, 1059};
}  // namespace

CSysSettingDlg::CSysSettingDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_tab(new QTabBar(this)) {
  setObjectName("CSysSettingDlg");
  // Has to come first, because the width below asks the patrol page and the geometry loop uses
  // every page.
  CreatePages();
  kavo::SetDlgCtrlID(m_tab, IDC_TAB);
  m_tab->setDrawBase(true);
  // kBroadcast is 6, so a login type other than 0 gets tabs 0 to 5. This works only while
  // Broadcast and Forward stay last in the enum.
  const int tabs = g_nLoginType == 0 ? kTabCount : kBroadcast;
  for (int t = 0; t < tabs; ++t) m_tab->addTab(LoadString(kTabTitles[t]));
  // Wide enough for every tab title of the interface language, and for the
  // patrol page's lists, which grow with its choices' names.
  const int width = std::max({kWidth, m_tab->sizeHint().width() + 10, m_pConfigPatrol->WidthNeeded() + 20});
  resize(width, kHeight);
  m_tab->setGeometry(5, 5, width - 10, 25);
  m_rcTab = QRect(0, 0, width, kHeight);
  const int pageH = kHeight - 40;
  for (int t = 0; t < kTabCount; ++t) Page(static_cast<Tab>(t))->setGeometry(10, 30, m_rcTab.width() - 20, pageH);
  // The signal is connected only further down, so this call does not reach OnTcnSelchangeTab and
  // the first page is shown by hand.
  m_tab->setCurrentIndex(kStorage);
  m_pSavePath->show();
  m_pAlarmAudio->hide();
  connect(m_tab, &QTabBar::currentChanged, this, [this] { OnTcnSelchangeTab(); });
  setWindowTitle(LoadString(1050));
  kavo::ui::CenterWindow(this);
}

// In creation order, which differs from the tab order.
void CSysSettingDlg::CreatePages() {
  // The null tests let CreatePages be called again without making second copies. The dialog is the
  // Qt parent and deletes the pages.
  if (!m_pSavePath) m_pSavePath = new CSettingSavePath(this);
  if (!m_pConfigPatrol) m_pConfigPatrol = new CConfigPatrol(this);
  if (!m_pPtzProtocol) m_pPtzProtocol = new CSettingPtzProtocol(this);
  if (!m_pKbConfig) m_pKbConfig = new CKbConfig(this);
  if (!m_pSwitchStream) {
    m_pSwitchStream = new CSetSwitchStreamDlg(this);
    m_pSwitchStream->hide();
  }
  if (!m_pForward) m_pForward = new CForwardDlg(this);
  if (!m_pBroadcast) m_pBroadcast = new CDlgBroadcast(this);
  if (!m_pAlarmAudio) m_pAlarmAudio = new CSettingAlarmAudio(this);
}

QWidget* CSysSettingDlg::Page(Tab tab) const {
  switch (tab) {
    case kStorage: return m_pSavePath;
    case kPatrol: return m_pConfigPatrol;
    case kPtz: return m_pPtzProtocol;
    case kJoystick: return m_pKbConfig;
    case kSwitchStream: return m_pSwitchStream;
    case kTimeAlarm: return m_pAlarmAudio;
    case kBroadcast: return m_pBroadcast;
    case kForward: return m_pForward;
    default: return nullptr;
  }
}

void CSysSettingDlg::OnTcnSelchangeTab() {
  const int selected = m_tab->currentIndex();
  // Returning to this tab replaces a folder that was picked but not saved with the held one.
  if (selected == kStorage) m_pSavePath->RefillPathEdit();
  if (selected == kBroadcast) m_pBroadcast->InitDevTree();
  for (int t = 0; t < kTabCount; ++t)
    if (QWidget* page = Page(static_cast<Tab>(t))) page->setVisible(t == selected);
}

void CSysSettingDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  m_pSwitchStream->OnShowWindow(true);
  // Runs at every showing, not just the first, because the dialog is kept and reused.
  m_pConfigPatrol->UpdatePatrolPage();
}

void CSysSettingDlg::hideEvent(QHideEvent* event) {
  m_pSwitchStream->OnShowWindow(false);
  QDialog::hideEvent(event);
}

// Enter and Esc never close the dialog.
void CSysSettingDlg::keyPressEvent(QKeyEvent* event) {
  const int k = event->key();
  // QDialog would reject on Esc and press the default button on Enter.
  if (k == Qt::Key_Escape || k == Qt::Key_Return || k == Qt::Key_Enter) return;
  QDialog::keyPressEvent(event);
}
