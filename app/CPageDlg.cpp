/*
 * Runs the row of page tabs: it picks pictures and positions for the thirteen controls, checks the
 * right behind a tab and has the main window switch pages. TabFaces and TabGeometry are pure
 * functions of the chosen tab, and Redraw applies both to the controls. Clicks and the OnBnClicked
 * handlers meet in OnTabClicked, while right clicks arrive through PreTranslateMessage and lead to
 * the screen menu. Tabs count from 1 and pages from 0, so tab k shows page k - 1.
 */
#include "app/CPageDlg.h"

#include <QAction>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <memory>

#include "app/CLumoraDlg.h"
#include "app/PopupMenu.h"
#include "core/AppUtils.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "devices/DevTreeRules.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "ui/CResMsgDlg.h"
#include "ui/CXImageButton.h"

namespace {
// Per tab k (1..6): its right, refusal text and caption.
struct TabRule {
  // Held as a pointer so that each click reads the current value; zero refuses the page.
  int* right;
  UINT refusal;
  UINT caption;
  const char* menuLog;  // the page's name in the screen-menu log line
};
// Indexed by k - 1, which is also the page number. The first entry needs no log name because page
// 0 gets no screen menu.
const TabRule kTabs[6] = {
    {&g_nRightSurPTZ, 284, 280, nullptr},  {&g_nRightRecord, 285, 281, "record"},
    {&g_nRightAlarm, 286, 282, "alarm"},   {&g_nRightUserManager, 287, 283, "config"},
    {&g_nRightTVWall, 290, 289, "tvwall"}, {&g_nRightTVWall, 293, 292, "map"},
};

constexpr int kTabWidth = 136, kPieceWidth = 29, kTall = 34, kShort = 31;
constexpr int kFirstX = 7;

// Position of tab k in the control order, and of the pieces beside it.
int TabPos(int k) { return 2 * k - 1; }
}  // namespace

// Later assignments override earlier ones: first the unchosen look, then the two ends, then the
// chosen tab with its neighbours. For k = 3 the result is 8 4 5 4 7 2 3 4 5 4 5 4 6.
std::array<int, 13> TabFaces(int k) {
  std::array<int, 13> faces{};
  for (int pos = 0; pos < 13; ++pos) faces[pos] = pos % 2 ? 4 : 5;  // unchosen tabs and pieces
  faces[0] = k == 1 ? 1 : 8;
  faces[12] = k == 6 ? 9 : 6;
  const int t = TabPos(k);
  faces[t] = 2;
  // The two guards keep the end pieces' own faces when the first or last tab is chosen.
  if (t - 1 > 0) faces[t - 1] = 7;
  if (t + 1 < 12) faces[t + 1] = 3;
  return faces;
}

// Walks left to right, adding up widths. From left 0 the first piece starts at 7, tab 1 at 36 and
// the next piece at 172. The chosen tab and the pieces touching it are 34 high, the others 31.
std::array<QRect, 13> TabGeometry(int k, int left) {
  std::array<QRect, 13> rects;
  int x = left + kFirstX;
  const int t = TabPos(k);
  for (int pos = 0; pos < 13; ++pos) {
    const int w = pos % 2 ? kTabWidth : kPieceWidth;
    const bool tall = pos >= t - 1 && pos <= t + 1;
    rects[pos] = QRect(x, 0, w, tall ? kTall : kShort);
    x += w;
  }
  return rects;
}

CPageDlg::CPageDlg(CLumoraDlg* mainDlg) : QWidget(mainDlg), m_pMainDlg(mainDlg) {
  setObjectName("CPageDlg");
  for (int pos = 0; pos < 13; ++pos) {
    auto* button = new CXImageButton(this);
    kavo::SetDlgCtrlID(button, kPageBarControls[pos]);
    button->setObjectName(QString("CPageDlg.%1").arg(kPageBarControls[pos]));
    m_btnControl[pos] = button;
    if (pos % 2 == 0) {
      button->setEnabled(false);  // the pieces are disabled in the template
    } else {
      // Odd positions are tabs: position 5 gives k = 3. The click handler captures k by value, so
      // each button keeps its own number.
      const int k = pos / 2 + 1;
      m_btnTab[k - 1] = button;
      QObject::connect(button, &QAbstractButton::clicked, this, [this, k] { OnTabClicked(k); });
    }
  }
  // Must follow the loop, since it uses the control and tab arrays filled there.
  OnInitDialog();
}

BOOL CPageDlg::OnInitDialog() {
  for (int i = 0; i < 9; ++i) m_strTabImage[i] = GetProgramPath() + "Images/tab" + std::to_string(i + 1) + ".png";
  const std::array<int, 13> faces = TabFaces(1);
  for (int pos = 0; pos < 13; ++pos) m_btnControl[pos]->SetImageFile(m_strTabImage[faces[pos] - 1]);
  for (int k = 1; k <= 6; ++k) Tab(k)->SetCaption(LoadString(kTabs[k - 1].caption));
  const std::array<QRect, 13> rects = TabGeometry(1);
  for (int pos = 0; pos < 13; ++pos) m_btnControl[pos]->setGeometry(rects[pos]);
  Tab(1)->SetTextColor(kChosenColor);
  Tab(6)->show();
  m_btnControl[12]->show();
  // Until this is set, OnTabClicked redraws the bar without switching the page.
  m_bInited = 1;
  return TRUE;
}

void CPageDlg::OnBnClickedBtnPreview() { OnTabClicked(1); }
void CPageDlg::OnBnClickedBtnRecord() { OnTabClicked(2); }
void CPageDlg::OnBnClickedBtnAlarm() { OnTabClicked(3); }
void CPageDlg::OnBnClickedBtnConfig() { OnTabClicked(4); }
void CPageDlg::OnBnClickedBtnTVWall() { OnTabClicked(5); }
void CPageDlg::OnBnClickedBtnMap() { OnTabClicked(6); }

// A refused tab leaves the bar and the page as they were, because both early returns come before
// Redraw.
void CPageDlg::OnTabClicked(int k) {
  const TabRule& rule = kTabs[k - 1];
  if (!*rule.right) {
    m_pMainDlg->m_pResMsgDlg->ShowMessage(LoadString(rule.refusal), 2, 0);
    return;
  }
  // A page living on an extension screen is not switched to from here.
  if (k > 1 && m_pMainDlg->PageOnExtScreen(k - 1)) return;
  if (m_bInited) {
    // Set ahead of the switch, so the page functions called below already see the new value: 1 for
    // tabs 1 to 3, 0 for the rest.
    g_bDevTreeShowChannel = k <= 3 ? 1 : 0;
    switch (k) {
      case 1: m_pMainDlg->ShowPreviewPage(); break;
      case 2: m_pMainDlg->ShowRecordPage(); break;
      case 3: m_pMainDlg->ShowAlarmPage(); break;
      case 4: m_pMainDlg->ShowConfigPage(); break;
      case 5: m_pMainDlg->ShowTVWallPage(); break;
      case 6: m_pMainDlg->ShowEMapPage(); break;
    }
  }
  Redraw(k);
  // Page 5 is the map, tab 6. The test reads g_nCurPage after the switch, not the clicked tab.
  if (QWidget* mapList = m_pMainDlg->m_pDeviceListDlg->ViewButton(CDeviceListDlg::IDC_BTN_MAPLIST))
    mapList->setEnabled(g_nCurPage == 5);
  m_pMainDlg->RedrawMarquee();
}

void CPageDlg::Redraw(int k) {
  m_nChosen = k;
  const std::array<int, 13> faces = TabFaces(k);
  const std::array<QRect, 13> rects = TabGeometry(k, contentsRect().left());
  for (int pos = 0; pos < 13; ++pos) {
    m_btnControl[pos]->SetImageFile(m_strTabImage[faces[pos] - 1]);
    m_btnControl[pos]->setGeometry(rects[pos].translated(0, contentsRect().top()));
  }
  // Every tab is recoloured, so the previously chosen one loses its highlight.
  for (int i = 1; i <= 6; ++i) {
    Tab(i)->SetTextColor(i == k ? kChosenColor : 0);
    Tab(i)->update();
  }
}

void CPageDlg::ResizeBar(BOOL /*bMax*/) {
  // Scales with the window height, which SetMaximized updates before it calls this. A height of
  // 768 gives T = 52 and a top of 17; 1080 gives 73 and 38.
  const int T = g_nMainWndHeight * 52 / 768;
  setGeometry(0, T - 35, 1030, 34);
}

int CPageDlg::PageOfTab(const QWidget* tab) const {
  // Starts at tab 2, so the first tab, a null pointer and a foreign widget all yield 0.
  for (int k = 2; k <= 6; ++k)
    if (tab == Tab(k)) return k - 1;
  return 0;
}

PreTranslateResult CPageDlg::PreTranslateMessage(QObject* receiver, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Escape and both Enter keys stop here and do not reach the receiver.
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) return PreTranslateResult::Swallow;
  }
  if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    // A receiver that is no widget becomes null, for which ShowScreenMenu returns false and the
    // event goes on.
    auto* tab = qobject_cast<QWidget*>(receiver);
    if (ShowScreenMenu(tab)) return PreTranslateResult::Swallow;
  }
  return PreTranslateResult::Continue;
}

// The screen menu is offered only for the tab of another page the user may
// open, and only while extension screens are in use.
bool CPageDlg::ShowScreenMenu(QWidget* tab) {
  const int page = PageOfTab(tab);
  if (!page || page == g_nCurPage || m_pMainDlg->m_lstExtScreen.empty() || !g_nMonitorMode) return false;
  // The page number indexes the table directly: page 2 finds the entry of tab 3.
  if (!*kTabs[page].right) return false;
  // Must be set before OnInitMenuPopup, which finds the page through it.
  m_hRClickTab = tab;
  std::unique_ptr<QMenu> menu(LoadScreenMenu(this));
  OnInitMenuPopup(menu.get());
  // Zero means nothing was chosen; the click still counts as handled.
  if (UINT command = TrackPopupMenu(menu.get(), QCursor::pos())) m_pMainDlg->OnCommand(command);
  return true;
}

QMenu* CPageDlg::LoadScreenMenu(QWidget* owner) {
  auto* menu = new QMenu(owner);
  AddMenuCommand(menu, ID_MOVE_TO_SCREEN1, LoadString(948));
  AddMenuCommand(menu, ID_MOVE_TO_SCREEN2, LoadString(949));
  AddMenuCommand(menu, ID_MOVE_TO_SCREEN3, LoadString(957));
  return menu;
}

void CPageDlg::OnInitMenuPopup(QMenu* menu) {
  const UINT ids[3] = {ID_MOVE_TO_SCREEN1, ID_MOVE_TO_SCREEN2, ID_MOVE_TO_SCREEN3};
  const UINT texts[3] = {948, 949, 957};
  const int page = PageOfTab(m_hRClickTab);
  const int monitor = page ? m_pMainDlg->PageMonitor(page) : 0;
  if (page) WriteLog(6, "CPageDlg: init %s button menu, nMonitor=%d", kTabs[page].menuLog, monitor);
  for (int i = 0; i < 3; ++i) {
    QAction* item = FindMenuCommand(menu, ids[i]);
    if (!item) continue;
    item->setText(LoadString(texts[i]));
    item->setCheckable(true);
    // Screens count from 1, so a monitor of 2 checks the second item and 0 leaves all three
    // unchecked.
    item->setChecked(monitor == i + 1);
  }
}
