/*
 * Builds the configuration page with its sub-pages at once and then switches between them by
 * showing and hiding. Each Show method first calls Enter, which records the new index, hides the
 * rest and returns the previous index; some then use that index to decide whether the device tree
 * needs refilling. The index goes to m_nShown for this page and to g_nCfgPage, which the button
 * bar reads. Positions come from CfgManagerLayoutFor through LayoutChildWnd, and the Detail button
 * places the record page once more when it opens it.
 */
#include "settings/CCfgManagerDlg.h"

#include <QPainter>

#include <cstring>
#include <mutex>

#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/RecInfoFile.h"
#include "core/Settings.h"
#include "devices/CDeviceListDlg.h"
#include "devices/CHDDStatusDlg.h"
#include "devices/CSettingDevInfoDlg.h"
#include "recording/RecSchemeRules.h"
#include "settings/CConfigToolDlg.h"
#include "settings/CDlgRemoteConfig.h"
#include "settings/CSettingLongDlg.h"
#include "settings/CSettingMaintDlg.h"
#include "settings/CSettingRecordDlg.h"
#include "settings/CSettingUserInfoDlg.h"
#include "settings/CUserListDlg.h"
#include "settings/ISettingsHost.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CGdipButton.h"
#include "ui/SkinFiles.h"

namespace {
// The button comes back hidden and unconnected; its control id doubles as its object name.
CGdipButton* PageButton(QWidget* parent, int id, UINT caption) {
  auto* b = new CGdipButton(parent);
  kavo::SetDlgCtrlID(b, id);
  b->setObjectName(QString::number(id));
  b->LoadImageRes(190, "PNG");
  b->SetCaption(LoadString(caption));
  b->hide();
  return b;
}

// Reads the list under g_csDevInfo, which also guards the switching. Without a default strategy
// the answer is false, so the button starts with caption 252.
bool DefaultSchemeOn() {
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  for (const RecSchemeInfo* scheme : g_lstRecSchemeInfo)
    if (recscheme::IsDefaultScheme(scheme)) return scheme->OnOff == 1;
  return false;
}
}  // namespace

// Pure arithmetic on the page size. For 1024 x 700 the area runs from (225, 40) to (1023, 699),
// because QRect takes inclusive corners, and the disk button starts at x 914. The record page
// starts at 40 + 40 = 80 with height 700 - 80 - 10 = 610 on the main screen, or at 90 with height
// 600 on an extension screen.
CfgManagerLayout CfgManagerLayoutFor(int W, int H, bool extScreen) {
  CfgManagerLayout l;
  l.bar = QRect(0, 0, W, 40);
  l.lists = QRect(0, 40, 220, H - 40);
  l.area = QRect(QPoint(225, 40), QPoint(W - 1, H - 1));
  l.defaultRec = QRect(230, 45, 77, 28);
  l.recDetail = QRect(309, 45, 77, 28);
  l.hddStatus = QRect(W - 110, 5, 100, 28);  // the bar's right end, clear of its six buttons
  const int top = l.area.top() + (extScreen ? 50 : 40);
  l.recordPage = QRect(225, top, W - 225, H - top - 10);
  return l;
}

CCfgManagerDlg::CCfgManagerDlg(const QRect& rect, QWidget* parent) : QWidget(parent), m_rcStored(rect) {
  setObjectName("CCfgManagerDlg");
  m_imgBack = kavo::ui::LoadImageFile(GetProgramPath() + "Images/Pagebk.jpg");
  m_pConfigToolDlg = new CConfigToolDlg(this);
  m_pConfigToolDlg->SelectDevButton();
  m_pDevListDlg = new CDeviceListDlg(this);
  m_pDevListDlg->ViewButton(CDeviceListDlg::IDC_BTN_MAPLIST)->setEnabled(false);
  m_pDevListDlg->hide();
  m_pUserListDlg = new CUserListDlg(this);
  m_pUserListDlg->hide();
  m_pSettingDevInfoDlg = new CSettingDevInfoDlg(this);
  m_pSettingDevInfoDlg->OnInitDialog();
  m_pSettingDevInfoDlg->hide();
  // The bar exists before the device page does, so its message box can only be handed over here.
  m_pConfigToolDlg->SetMsgDlg(m_pSettingDevInfoDlg->MsgDlg());
  m_pSettingUserInfoDlg = new CSettingUserInfoDlg(this);
  m_pSettingUserInfoDlg->hide();
  m_pSettingRecordDlg = new CSettingRecordDlg(this);
  m_pSettingLongDlg = new CSettingLongDlg(this);
  m_pDlgRemoteConfig = new CDlgRemoteConfig(this);
  m_pSettingMaintDlg = new CSettingMaintDlg(this);
  m_btnRecord = PageButton(this, IDC_BTN_DEFAULT_REC, DefaultSchemeOn() ? 253 : 252);
  m_btnDetail = PageButton(this, IDC_BTN_REC_DETAIL, 254);
  connect(m_btnRecord, &QAbstractButton::clicked, this, [this] { OnBnClickedBtnDefaultRec(); });
  connect(m_btnDetail, &QAbstractButton::clicked, this, [this] { OnBnClickedBtnRecDetail(); });
  m_btnHddStatus = PageButton(this, IDC_BTN_HDD_STATUS, 1526);
  // PageButton hides what it makes and Enter leaves this button alone, so one show serves all
  // sub-pages.
  m_btnHddStatus->show();
  connect(m_btnHddStatus, &QAbstractButton::clicked, this, [this] { OnBnClickedBtnHddStatus(); });
  setGeometry(rect);
  // Until this is set LayoutChildWnd returns at once. The explicit call below is needed because Qt
  // holds back the resize event of a hidden widget until it is shown.
  m_bInit = TRUE;
  LayoutChildWnd();
}

CCfgManagerDlg::~CCfgManagerDlg() = default;  // the sub-pages are children

CMsgTarget* CCfgManagerDlg::MaintenancePage() const { return m_pSettingMaintDlg; }

void CCfgManagerDlg::LayoutChildWnd() {
  if (!m_bInit) return;
  const CfgManagerLayout l = CfgManagerLayoutFor(width(), height(), m_nMonitor != 0);
  m_rcArea = l.area;
  m_pConfigToolDlg->setGeometry(l.bar);
  m_pDevListDlg->setGeometry(l.lists);
  m_pUserListDlg->setGeometry(l.lists);
  m_btnRecord->setGeometry(l.defaultRec);
  m_btnDetail->setGeometry(l.recDetail);
  m_btnHddStatus->setGeometry(l.hddStatus);
  m_btnHddStatus->raise();  // over the bar
  m_pSettingRecordDlg->setGeometry(l.recordPage);
  for (QWidget* page : std::initializer_list<QWidget*>{m_pSettingDevInfoDlg, m_pSettingUserInfoDlg, m_pSettingLongDlg,
                                                       m_pSettingMaintDlg, m_pDlgRemoteConfig})
    page->setGeometry(l.area);
}

void CCfgManagerDlg::resizeEvent(QResizeEvent*) { LayoutChildWnd(); }

void CCfgManagerDlg::ResizeDlg(BOOL maximised) {
  // Integer arithmetic: a main window height of 768 gives 52 - 1 = 51, and 1080 gives 73 - 1 = 72.
  const int top = g_nMainWndHeight * 52 / 768 - 1;
  m_rcStored = maximised ? QRect(QPoint(10, top), QPoint(g_nScreenWidth - 8 - 1, g_nScreenHeight - 10 - 1))
                         : QRect(QPoint(10, top), QPoint(1016 - 1, 758 - 1));
  // A page on an extension monitor keeps its own geometry; only the stored rectangle changes.
  if (m_nMonitor == 0) setGeometry(m_rcStored);
  LayoutChildWnd();
}

// Every switch also marks its own bar button: the main window reaches the
// sub-pages without the bar too (the first entry of a cloud login is the
// record sub-page).
int CCfgManagerDlg::Enter(int page, QWidget* keep) {
  // Entering the sub-page already shown is allowed: neither closing step runs, but both lists are
  // hidden, so the caller has to show its list again.
  const int previous = m_nShown;
  m_nShown = page;
  g_nCfgPage = page;
  m_btnRecord->hide();
  m_btnDetail->hide();
  // No LAN search and no hosted configuration window outlive their sub-page.
  if (previous == 0 && page != 0) m_pSettingDevInfoDlg->OnStopSearch();
  if (previous == 3 && page != 3) m_pDlgRemoteConfig->CloseConfig();
  for (QWidget* w :
       std::initializer_list<QWidget*>{m_pSettingDevInfoDlg, m_pSettingUserInfoDlg, m_pSettingRecordDlg,
                                       m_pDlgRemoteConfig, m_pSettingMaintDlg, m_pUserListDlg, m_pDevListDlg})
    if (w != keep) w->hide();
  return previous;
}

void CCfgManagerDlg::ShowDevManage() {
  const int previous = Enter(0, m_pSettingDevInfoDlg);
  m_pConfigToolDlg->SelectDevButton();
  // After page 2 the device list holds the strategy tree, and at -1 no sub-page was shown yet.
  // Coming from 3 or 4 the tree is kept: the path 2, 3, 0 rebuilds it on entering 3 and not again
  // here.
  if (previous == 1 || previous == 2 || previous == -1) m_pDevListDlg->OnBnClickedBtnOriginal();
  m_pDevListDlg->show();
  m_pSettingDevInfoDlg->show();
}

void CCfgManagerDlg::ShowUserManage() {
  Enter(1, m_pSettingUserInfoDlg);
  m_pConfigToolDlg->SelectButton(CConfigToolDlg::IDC_BTN_USER_MANAGE);
  m_pUserListDlg->show();
  m_pSettingUserInfoDlg->show();
}

void CCfgManagerDlg::ShowRecordManage() {
  // Nothing is kept, so the record page is hidden too; OnBnClickedBtnRecDetail brings it up. The
  // two record buttons hidden by Enter are shown again below.
  Enter(2, nullptr);
  m_pConfigToolDlg->SelectButton(CConfigToolDlg::IDC_BTN_REC_MANAGE);
  m_pSettingRecordDlg->SelectDefaultScheme();
  m_pDevListDlg->ShowRecSchemeTree();
  m_pSettingRecordDlg->InitDevTree();
  m_pDevListDlg->show();
  m_btnRecord->show();
  m_btnDetail->show();
  update(QRect(0, 40, 220, height() - 40));
}

void CCfgManagerDlg::ShowRemoteConfig() {
  const int previous = Enter(3, m_pDlgRemoteConfig);
  m_pConfigToolDlg->SelectButton(CConfigToolDlg::IDC_BTN_REMOTE_CONFIG);
  if (previous == 1 || previous == 2) m_pDevListDlg->RebuildTree();
  m_pDevListDlg->show();
  m_pDlgRemoteConfig->show();
}

void CCfgManagerDlg::ShowRemoteMaintain() {
  const int previous = Enter(4, m_pSettingMaintDlg);
  m_pConfigToolDlg->SelectButton(CConfigToolDlg::IDC_BTN_REMOTE_MAINT);
  if (previous == 1 || previous == 2) m_pDevListDlg->RebuildTree();
  m_pDevListDlg->show();
  m_pSettingMaintDlg->show();
}

// Turns the default strategy on or off; the recording threads read the
// strategies under g_csDevInfo. The change is saved at once, so a crash
// does not lose it.
void CCfgManagerDlg::OnBnClickedBtnDefaultRec() {
  // Ends true only if no strategy is off after the switch; an empty list counts as all on.
  bool allOn = true;
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (RecSchemeInfo* scheme : g_lstRecSchemeInfo) {
      if (!scheme) continue;
      if (recscheme::IsDefaultScheme(scheme)) {
        // Switched on, it must not record a camera another strategy records
        // at the same time (an off strategy was let through the page's check).
        if (!scheme->OnOff) {
          // The result lives through the whole if body, so its text can still be read for the
          // message. Returning here leaves the strategy off and skips both the save and
          // SetAllRecOn.
          if (const recscheme::Refusal refused = recscheme::CheckSwitchOn(*scheme, g_lstRecSchemeInfo)) {
            SettingsHost().ShowMainMessage(kavo::FromGbk(refused.Text()));
            return;
          }
        }
        scheme->OnOff = scheme->OnOff ? 0 : 1;
        m_pSettingRecordDlg->ShowSchemeInfo(scheme);
        m_btnRecord->SetCaption(LoadString(scheme->OnOff ? 253 : 252));
        m_btnRecord->update();
      }
      // Tested after the switch, so the default strategy counts with its new state: switched on
      // beside one other that is on, it leaves allOn true.
      if (scheme->OnOff == 0) allOn = false;
    }
    SaveRecInfo();
  }
  // Called after the block has released g_csDevInfo, so the host does not work under this lock.
  SettingsHost().SetAllRecOn(allOn);
  // The operator sees the strategy the button switched, with its new state.
  OnBnClickedBtnRecDetail();
}

void CCfgManagerDlg::OnBnClickedBtnRecDetail() {
  m_pSettingRecordDlg->setGeometry(m_rcArea.left(), m_rcArea.top() + 40, m_rcArea.width(), m_rcArea.height() - 50);
  m_pSettingRecordDlg->show();
}

void CCfgManagerDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!m_imgBack.isNull()) p.drawImage(rect(), m_imgBack);
}

void CCfgManagerDlg::OnBnClickedBtnHddStatus() {
  CHDDStatusDlg dlg(this);
  dlg.exec();
}
