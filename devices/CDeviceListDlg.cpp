// The device list panel: layout, views, clicks, drag and drop, double
// click, search and the selection operations.
#include "devices/CDeviceListDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>

#include <cstring>

#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "devices/CDevTree.h"
#include "devices/DevTreeRules.h"
#include "devices/IDevicesHost.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CGdipButton.h"
#include "ui/CResMsgDlg.h"
#include "ui/SkinFiles.h"

namespace {

// Runs the device list panel: it lays out the controls, fills the tree for the chosen view and
// turns mouse and key input into calls on the device host. A view button first stores the mode and
// then has CDevTree rebuild the tree, because the rebuild reads the mode. Clicks are reduced to a
// TreeItemPos, classified by rule functions and dispatched. A drag selects its item at the start
// and reads that selection back at the drop. Drops and double clicks pass the same memory and
// device checks before video is opened, and platform items go through VssOpenRequest.
constexpr char kVssText[] = "VSS";
constexpr COLORREF kActiveCaption = 0x2171F7;

// A caption id of 0 means a button without text. The Qt parent owns the button, so nobody deletes
// it explicitly.
CGdipButton* MakeButton(QWidget* parent, int id, int face, UINT caption) {
  auto* b = new CGdipButton(parent);
  kavo::SetDlgCtrlID(b, id);
  b->LoadImageRes(face, "PNG");
  if (caption) b->SetCaption(LoadString(caption));
  return b;
}

}  // namespace

CDeviceListDlg::CDeviceListDlg(QWidget* parent) : QWidget(parent) {
  setObjectName("CDeviceListDlg");
  m_fnMemoryOverLimit = [] { return IsMemoryOverLimit() != FALSE; };
  m_editSearch = new QLineEdit(this);
  kavo::SetDlgCtrlID(m_editSearch, IDC_EDIT_SEARCH);
  m_btnSearch = MakeButton(this, IDC_BTN_SEARCH, 172, 0);
  m_treeDev = new CTreeCtrl(this);
  kavo::SetDlgCtrlID(m_treeDev, IDC_TREE_DEV);
  m_btnOriginal = MakeButton(this, IDC_BTN_ORIGINAL, 155, 320);
  m_btnProperty = MakeButton(this, IDC_BTN_PROPERTY, 156, 321);
  m_btnMapList = MakeButton(this, IDC_BTN_MAPLIST, 156, 329);
  connect(m_btnSearch, &QAbstractButton::clicked, this, [this] { OnBnClickedBtnSearch(); });
  connect(m_btnOriginal, &QAbstractButton::clicked, this, [this] { OnBnClickedBtnOriginal(); });
  connect(m_btnProperty, &QAbstractButton::clicked, this, [this] { OnBnClickedBtnProperty(); });
  connect(m_btnMapList, &QAbstractButton::clicked, this, [this] { OnBnClickedBtnMapList(); });
  m_treeDev->onClick = [this](const QPoint& p) { OnNMClickTreeDev(p); };
  m_treeDev->onDblClick = [this](const QPoint& p) { OnNMDblclkTreeDev(p); };
  m_treeDev->onRClick = [this](const QPoint& p) { OnNMRClickTreeDev(p); };
  m_treeDev->onBeginDrag = [this](const QPoint& p) { OnTvnBegindragTreeDev(p); };
  // The panel filters the keys of both children, so Enter and Escape reach eventFilter before the
  // edit box or the tree handles them.
  m_editSearch->installEventFilter(this);
  m_treeDev->installEventFilter(this);
  // Must come last, since it uses the buttons and the tree created above.
  OnInitDialog();
}

CDeviceListDlg::~CDeviceListDlg() {
  delete m_pDragImage;  // a top-level window: no parent frees it
  // Created without a parent in OnInitDialog, so it has to be freed here as well.
  delete m_pResMsgDlg;
}

BOOL CDeviceListDlg::OnInitDialog() {
  m_pResMsgDlg = new CResMsgDlg(nullptr);
  m_pBkImage = kavo::ui::LoadImageFile(GetProgramPath() + "Images/DevlistBk.png");
  m_btnSearch->SetTipText(LoadString(331));
  m_btnOriginal->SetCaptionColor(kActiveCaption);
  m_treeDev->SetItemHeight(20);
  // The tree is given the address of the list held by the CDevTree instance, so no separate list
  // is built for this panel.
  m_treeDev->SetImageList(&CDevTree::GetInstance()->ImageList());
  // Has to be set before LayoutCtrls, which does nothing until then.
  m_bInitialized = TRUE;
  m_btnMapList->show();
  LayoutCtrls();
  return TRUE;
}

// The search row is at the top, the three buttons are at the bottom and the tree takes the rest.
// For a panel of 222 by 600 the edit box covers x 1 to 199 and the search button starts at 200;
// the tree runs from y 24 to 575 and the buttons start at 577.
void CDeviceListDlg::LayoutCtrls() {
  if (!m_bInitialized) return;
  const int W = width(), H = height();
  m_btnOriginal->setGeometry(1, H - 23, 73, 23);
  m_btnProperty->setGeometry(74, H - 23, 73, 23);
  m_btnMapList->setGeometry(147, H - 23, 73, 23);
  m_editSearch->setGeometry(1, 1, W - 24, 22);
  m_btnSearch->setGeometry(W - 22, 1, 22, 22);
  m_treeDev->setGeometry(1, 24, W - 2, H - 49);
}

void CDeviceListDlg::resizeEvent(QResizeEvent*) { LayoutCtrls(); }

void CDeviceListDlg::paintEvent(QPaintEvent*) {
  if (m_pBkImage.isNull()) return;
  QPainter p(this);
  // The image is stretched to the panel's current size.
  p.drawImage(rect(), m_pBkImage);
}

CGdipButton* CDeviceListDlg::ViewButton(int id) const {
  switch (id) {
    case IDC_BTN_ORIGINAL: return m_btnOriginal;
    case IDC_BTN_PROPERTY: return m_btnProperty;
    case IDC_BTN_MAPLIST: return m_btnMapList;
    case IDC_BTN_SEARCH: return m_btnSearch;
    default: return nullptr;
  }
}

// Modes count from 1 and the array from 0: mode 2 gives the active face and colour to buttons[1]
// and the plain ones to the other two. Only the look and the stored mode change here; filling the
// tree is left to the caller.
void CDeviceListDlg::SetViewButtons(int mode) {
  m_nViewMode = mode;
  CGdipButton* buttons[] = {m_btnOriginal, m_btnProperty, m_btnMapList};
  for (int i = 0; i < 3; ++i) {
    const bool active = i + 1 == mode;
    buttons[i]->LoadImageRes(active ? 155 : 156, "PNG");
    buttons[i]->SetCaptionColor(active ? kActiveCaption : 0);
    buttons[i]->update();
  }
}

// Also the way back from the record-scheme tree, which hides the buttons and sets the flag reset
// here. In mode 3 no tree is built, as ShowMapList does that.
void CDeviceListDlg::RebuildTree() {
  m_btnOriginal->show();
  m_btnProperty->show();
  m_btnMapList->show();
  m_bRecSchemeTree = FALSE;
  // The handle belongs to the tree about to be replaced and must not be used after the rebuild.
  m_hGroupMenuItem = nullptr;
  CDevTree* dt = CDevTree::GetInstance();
  const BOOL allTypes = m_nPageType == 4;
  if (m_nViewMode == 1) dt->InitDevTree(m_treeDev, allTypes);
  else if (m_nViewMode == 2) dt->InitDevTreeByProperty(m_treeDev, allTypes);
}

void CDeviceListDlg::OnBnClickedBtnOriginal() {
  SetViewButtons(1);
  RebuildTree();
}

void CDeviceListDlg::OnBnClickedBtnProperty() {
  SetViewButtons(2);
  RebuildTree();
}

void CDeviceListDlg::ShowMapList() {
  SetViewButtons(3);
  m_hGroupMenuItem = nullptr;
  CDevTree::GetInstance()->InitMapTree(m_treeDev);
}

void CDeviceListDlg::OnBnClickedBtnMapList() {
  ShowMapList();
  IDevicesHost& host = DevicesHost();
  const auto maps = host.MapList();
  // Without maps the freshly built tree stays as it is and no map is shown.
  if (maps.empty()) return;
  std::string current = host.CurrentMap();
  // With no current map the first one in the list is opened, so that the selection below matches
  // what is displayed.
  if (current.empty()) {
    current = maps.front().name;
    host.ShowMap(current);
  }
  SelectItem(current.c_str());
}

// The flag set here makes the drag handlers return at once and is passed to ClassifyClick, so
// clicks are judged by the rules for this tree.
void CDeviceListDlg::ShowRecSchemeTree() {
  m_hGroupMenuItem = nullptr;
  CDevTree::GetInstance()->InitRecSchemeTree(m_treeDev);
  m_btnOriginal->hide();
  m_btnProperty->hide();
  m_btnMapList->hide();
  m_bRecSchemeTree = TRUE;
}

void CDeviceListDlg::RefreshDevState() {
  // The map view lists maps rather than devices, so there are no device icons to refresh in it.
  if (m_nViewMode == 1 || m_nViewMode == 2) CDevTree::GetInstance()->RefreshDevIcons(m_treeDev);
}

void CDeviceListDlg::RefreshVssState() { CDevTree::GetInstance()->RefreshVssIcons(m_treeDev); }

void CDeviceListDlg::SetDevIcon(const char* devName, int phase) {
  // In the map view the alarm is shown on the maps that hold the device, otherwise on the device's
  // own item.
  if (m_nViewMode == 3) CDevTree::GetInstance()->SetMapItemIcon(m_treeDev, devName, 0, phase);
  else CDevTree::GetInstance()->SetDevItemIcon(m_treeDev, devName, 0, phase);
}

void CDeviceListDlg::SetVssDevIcon(const char* name, const char* mac, int phase) {
  if (m_nViewMode != 3) CDevTree::GetInstance()->SetVssItemIcon(m_treeDev, name, mac, 0, phase);
}

void CDeviceListDlg::InsertChildItem(const char* text, const char* parentText) {
  CDevTree::GetInstance()->InsertChildItem(m_treeDev, text, parentText);
}

// An unknown text selects the root, because FindItemByText falls back to it. SelectItemByText
// leaves the selection alone in that case.
void CDeviceListDlg::SelectItem(const char* text) {
  if (!text) return;
  if (HTREEITEM item = CDevTree::GetInstance()->FindItemByText(m_treeDev, text)) m_treeDev->SelectFully(item);
}

// Expands the top-level items and scrolls to the top even when nothing is found in the end. Items
// inside deeper collapsed branches are not visited, and the item count limits the number of steps.
HTREEITEM CDeviceListDlg::FindVisible(const std::function<bool(HTREEITEM)>& match, bool stopAtLeafWithoutData) {
  HTREEITEM root = m_treeDev->GetRootItem();
  for (HTREEITEM i = m_treeDev->GetChildItem(root); i; i = m_treeDev->GetNextSiblingItem(i)) m_treeDev->Expand(i);
  m_treeDev->scrollToTop();
  HTREEITEM item = root;
  for (int n = m_treeDev->GetCount(); n > 0 && item; --n, item = m_treeDev->GetNextVisibleItem(item)) {
    const bool leaf = !m_treeDev->ItemHasChildren(item);
    // Tested before the match, so with the flag set a childless item without data ends the whole
    // search instead of being skipped. The root is exempt, otherwise an empty tree would stop on
    // it.
    if (stopAtLeafWithoutData && leaf && item != root && m_treeDev->GetItemRef(item).IsNone()) return nullptr;
    if (match(item)) return item;
  }
  return nullptr;
}

void CDeviceListDlg::SelectItemByText(const char* text) {
  if (!text) return;
  // The text must be equal byte for byte, including case, and the root itself can match.
  HTREEITEM item = FindVisible([&](HTREEITEM i) { return m_treeDev->GetItemText(i) == text; }, false);
  if (item) m_treeDev->SelectFully(item);
}

// Compares name and id instead of addresses, so a copy of a record finds its item too. Items with
// children are passed over even if they carry a matching record.
void CDeviceListDlg::SelectDevItem(const DevInfo* dev) {
  if (!dev) return;
  HTREEITEM item = FindVisible(
      [&](HTREEITEM i) {
        const DevInfo* d = m_treeDev->GetItemRef(i).Device();
        return !m_treeDev->ItemHasChildren(i) && d && std::strcmp(d->DevName, dev->DevName) == 0 &&
               std::strcmp(d->DevId, dev->DevId) == 0;
      },
      true);
  if (item) m_treeDev->SelectFully(item);
}

void CDeviceListDlg::SelectVssDevItem(const _VSS_DEV_INFO* item) {
  if (!item) return;
  HTREEITEM root = m_treeDev->GetRootItem(), vss = nullptr;
  for (HTREEITEM i = m_treeDev->GetChildItem(root); i && !vss; i = m_treeDev->GetNextSiblingItem(i))
    if (m_treeDev->GetItemText(i) == kVssText) vss = i;
  if (!vss) return;
  // Pre-order also reaches items in collapsed branches. It would run on into the next top-level
  // item, so IsUnderVssNode ends the loop once the branch is left.
  for (HTREEITEM i = m_treeDev->GetChildItem(vss); i && IsUnderVssNode(i); i = m_treeDev->GetNextItemPreOrder(i)) {
    const _VSS_DEV_INFO* v = m_treeDev->GetItemRef(i).VssDevice();
    if (!m_treeDev->ItemHasChildren(i) && v && std::strcmp(v->item.szMac, item->item.szMac) == 0 &&
        std::strcmp(v->item.szIP, item->item.szIP) == 0 && std::strcmp(v->item.szName, item->item.szName) == 0) {
      m_treeDev->SelectFully(i);
      return;
    }
  }
}

// Looks only at direct children of the root. The item found is also remembered as the group menu
// item, as if the menu had been opened on it.
int CDeviceListDlg::SelectTopItem(const char* text) {
  if (!text) return 0;
  for (HTREEITEM i = m_treeDev->GetChildItem(m_treeDev->GetRootItem()); i; i = m_treeDev->GetNextSiblingItem(i)) {
    if (m_treeDev->GetItemText(i) != text) continue;
    m_treeDev->SelectItem(i);
    m_hGroupMenuItem = i;
    return 1;
  }
  return 0;
}

// Finds the server whose device list holds an entry with the same IP and MAC and returns that
// server's login handle, or -1 when there is none. The name is not compared.
intptr_t CDeviceListDlg::GetVssUserId(const _VSS_DEV_INFO* item) const {
  if (!item) return -1;
  for (const _VSS_NODE_INFO& server : g_lstVssNode) {
    // A server may have no device list yet, so the pointer is tested before it is followed.
    if (!server.pDevList) continue;
    for (const _VSS_DEV_INFO& v : *server.pDevList)
      if (std::strcmp(v.item.szIP, item->item.szIP) == 0 && std::strcmp(v.item.szMac, item->item.szMac) == 0)
        return server.lLoginHandle;
  }
  return -1;
}

BOOL CDeviceListDlg::IsVssChildItem(HTREEITEM item) const {
  HTREEITEM parent = m_treeDev->GetParentItem(item);
  return parent && m_treeDev->GetItemText(parent) == kVssText;
}

// True at any depth below the platform item but not for that item itself; IsVssChildItem accepts
// direct children only.
BOOL CDeviceListDlg::IsUnderVssNode(HTREEITEM item) const {
  for (HTREEITEM p = m_treeDev->GetParentItem(item); p; p = m_treeDev->GetParentItem(p))
    if (m_treeDev->GetItemText(p) == kVssText) return TRUE;
  return FALSE;
}

BOOL CDeviceListDlg::IsVssLeafItem(HTREEITEM item) const {
  return item && !m_treeDev->ItemHasChildren(item) && IsUnderVssNode(item);
}

// Describes an item by its place in the tree, so that the click and drag rules can work without
// the control. A null item returns the default position. For a chain root, VSS, A, B, C: A has
// parentIsVss set, B has only underVss of the platform flags, and C has greatGrandparentIsVss set
// as well.
TreeItemPos CDeviceListDlg::PositionOf(HTREEITEM item) const {
  TreeItemPos pos;
  if (!item) return pos;
  HTREEITEM root = m_treeDev->GetRootItem();
  HTREEITEM parent = m_treeDev->GetParentItem(item);
  HTREEITEM grand = m_treeDev->GetParentItem(parent);
  HTREEITEM great = m_treeDev->GetParentItem(grand);
  // Ancestors near the root are null, so the text is read only for an item that exists.
  auto isVss = [&](HTREEITEM i) { return i && m_treeDev->GetItemText(i) == kVssText; };
  pos.exists = true;
  pos.isRoot = item == root;
  pos.childOfRoot = parent && parent == root;
  pos.grandchildOfRoot = grand && grand == root;
  pos.hasChildren = m_treeDev->ItemHasChildren(item);
  pos.underVss = IsUnderVssNode(item) != FALSE;
  pos.isVss = isVss(item);
  pos.parentIsVss = isVss(parent);
  pos.greatGrandparentIsVss = isVss(great);
  return pos;
}

void CDeviceListDlg::ShowMsg(UINT id) { m_pResMsgDlg->ShowMessage(LoadString(id), CResMsgDlg::kTypeInfo, 0); }

void CDeviceListDlg::OnNMClickTreeDev(const QPoint& pos) {
  IDevicesHost& host = DevicesHost();
  HTREEITEM item = m_treeDev->HitTest(pos);
  m_treeDev->SelectDropTarget(item);
  const DevTreeItemRef ref = m_treeDev->GetItemRef(item);
  // Only a device record is ever copied: nodes without data and platform
  // items are no DevInfo.
  auto remember = [&] {
    // Copied by value, so the remembered device stays readable after the tree or the list has
    // changed.
    if (DevInfo* dev = ref.Device()) g_stClickedDevInfo = *dev;
  };
  auto displayVss = [&] {
    if (IsUnderVssNode(item) && (g_nCurPage == 3 || host.ConfigOnExtScreen()) && g_nCfgPage == 0)
      host.DisplayVssInfo(m_treeDev->GetItemText(item));
  };
  // HitTest may have found no item; the default position covers that case, so the click still goes
  // through the same rules.
  switch (ClassifyClick(PositionOf(item), m_nViewMode, m_bRecSchemeTree)) {
    case kClickMap: host.ShowMap(m_treeDev->GetItemText(item)); break;
    case kClickRecScheme: host.ShowRecSchemeInfo(ref.RecScheme()); break;
    case kClickGroup:
      host.ShowDevGroupInfo(ref.Group());
      // A group and a device are not selected together: showing the one clears the other.
      host.OnDevTreeSelDev(nullptr);
      break;
    case kClickNode:
      host.OnDevTreeSelDev(ref.Device());
      host.ShowDevGroupInfo(nullptr);
      remember();
      displayVss();
      break;
    case kClickDevice:
      remember();
      host.OnDevTreeSelDev(ref.Device());
      // For a platform device the group information is left untouched; for other devices, or when
      // the item has no device record, it is cleared.
      if (!ref.Device() || !ref.Device()->nPltDev) host.ShowDevGroupInfo(nullptr);
      displayVss();
      break;
    case kClickVssLeaf: host.OnDevTreeSelRemoteDev(ref.VssDevice()); break;
    case kClickLeaf:
      if (DevInfo* dev = ref.Device()) {
        if (g_nCurPage == 1 || host.RecSearchOnExtScreen()) host.SetSearchDevInfo(dev);
        // On page 0 a leaf counts as a device selection only if it is an NVR channel.
        if (g_nCurPage == 0 && IsNvrChannel(*dev)) host.OnDevTreeSelDev(dev);
      }
      break;
    case kClickNothing:
      host.ShowDevGroupInfo(nullptr);
      host.OnDevTreeSelDev(nullptr);
      break;
  }
}

void CDeviceListDlg::OnTvnBegindragTreeDev(const QPoint& pos) {
  if (m_bRecSchemeTree) return;
  HTREEITEM item = m_treeDev->HitTest(pos);
  if (!CanDrag(PositionOf(item))) return;
  // OnLButtonUp takes the dragged item from the selection, so it must be set here.
  m_treeDev->SelectItem(item);
  delete m_pDragImage;
  m_pDragImage = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
  // The image lies under the cursor because of the 10 pixel offset, so it must not take the mouse
  // events itself.
  m_pDragImage->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_pDragImage->setPixmap(m_treeDev->grab(m_treeDev->visualItemRect(item)));
  m_pDragImage->move(m_treeDev->viewport()->mapToGlobal(pos) - QPoint(10, 10));
  m_pDragImage->show();
  m_bDragging = TRUE;
  // With the mouse grabbed, moves and the release arrive here even when the cursor is over another
  // widget. OnLButtonUp releases it.
  grabMouse();
}

void CDeviceListDlg::OnMouseMove(const QPoint& globalPos) {
  if (m_bRecSchemeTree || !m_bDragging) return;
  const QPoint inTree = m_treeDev->viewport()->mapFromGlobal(globalPos);
  // Over a draggable item the drop highlight is removed; elsewhere it stays as it was.
  if (CanDrag(PositionOf(m_treeDev->HitTest(inTree)))) m_treeDev->SelectDropTarget(nullptr);
  if (m_pDragImage) m_pDragImage->move(globalPos - QPoint(10, 10));
}

void CDeviceListDlg::mouseMoveEvent(QMouseEvent* event) {
  OnMouseMove(event->globalPosition().toPoint());
  QWidget::mouseMoveEvent(event);
}

void CDeviceListDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnLButtonUp(event->globalPosition().toPoint());
  QWidget::mouseReleaseEvent(event);
}

// Shows the reason itself, so callers just return on true. A device that is offline passes the
// first test if it is a platform device or reachable by stream only. It can still fail the second:
// with a nonzero g_nLoginType, both the login name and the password must be filled in.
bool CDeviceListDlg::RefuseDevice(const DevInfo& dev) {
  if (dev.Online == 0 && dev.nPltDev == 0 && !ReachableByStreamOnly(dev)) {
    ShowMsg(821);
    return true;
  }
  if (g_nLoginType != 0 && (!dev.LoginName[0] || !dev.LoginPsw[0])) {
    ShowMsg(1432);
    return true;
  }
  return false;
}

void CDeviceListDlg::OnLButtonUp(const QPoint& globalPos) {
  if (m_bRecSchemeTree || !m_bDragging) return;
  // The drag is ended completely before the checks below, so an early return cannot leave the
  // mouse grabbed. The image must also be gone before the drop looks up the widget under the
  // cursor.
  m_bDragging = FALSE;
  delete m_pDragImage;
  m_pDragImage = nullptr;
  releaseMouse();
  HTREEITEM item = m_treeDev->GetSelectedItem();
  if (!item) return;
  if (m_fnMemoryOverLimit()) {
    ShowMsg(1424);
    return;
  }
  const DevTreeItemRef ref = m_treeDev->GetItemRef(item);
  if (IsVssLeafItem(item)) {
    // Platform items can be dropped only from the panel of page type 0 while page 0 is showing.
    // Elsewhere the drop is ignored without a message.
    if (m_nPageType == 0 && g_nCurPage == 0 && ref.VssDevice()) DropVssItem(ref.VssDevice(), globalPos);
    return;
  }
  DevInfo* dev = ref.Device();
  if (!dev || RefuseDevice(*dev)) return;
  DropDevice(dev, globalPos);
  m_treeDev->SelectDropTarget(nullptr);
}

void CDeviceListDlg::DropVssItem(_VSS_DEV_INFO* item, const QPoint& globalPos) {
  IDevicesHost& host = DevicesHost();
  QWidget* w = QApplication::widgetAt(globalPos);
  // A widget without a parent is a top-level window itself, not a video window inside one.
  if (w && !w->parentWidget()) return;
  int ext = 0;
  // At least one manager is asked even if the count is 0. A hit in manager 0 leaves ext at 0, one
  // in manager 1 or higher sets it to 1. Without a hit the request still goes out, with ext 0.
  for (int mgr = 0; w && mgr < std::max(1, host.VideoMgrCount()); ++mgr) {
    const int wnd = host.FindVideoWnd(mgr, w);
    if (wnd < 0) continue;
    // The target window is selected and cleared before the request below, which names no window
    // itself.
    host.SelectAndClearWnd(mgr, wnd);
    ext = mgr > 0;
    break;
  }
  VssOpenRequest(item, VssOpenKind::kDrop);
  host.SetVssToExtScreen(ext);
}

void CDeviceListDlg::DropDevice(DevInfo* dev, const QPoint& globalPos) {
  IDevicesHost& host = DevicesHost();
  // A camera starts with its default resolution, so a value left in the record from earlier use is
  // overwritten before opening.
  if (dev->DevType == DEV_TYPE_IPC) kavo::CopyField(dev->Resolution, dev->DefRes);
  switch (ChooseDropTarget(m_nPageType, g_nCurPage, dev->DevType)) {
    case kDropVideoWnd:
      // widgetAt returns null when the cursor is outside the application's windows, and the drop
      // then has no effect.
      if (QWidget* w = QApplication::widgetAt(globalPos)) host.OnDropDevOnVideoWnd(w, dev);
      break;
    case kDropDecoderOnTVWall: host.OnDropDecoderOnTVWall(globalPos.x(), globalPos.y(), dev); break;
    case kDropCameraOnTVWall: host.OnDropCameraOnTVWall(globalPos.x(), globalPos.y(), dev); break;
    case kDropOnMap: host.OnDropDevOnMap(globalPos.x(), globalPos.y(), dev); break;
    case kDropNone: break;
  }
}

bool CDeviceListDlg::VssOpenRequest(_VSS_DEV_INFO* item, VssOpenKind kind) {
  if (!item) return false;
  IDevicesHost& host = DevicesHost();
  if (item->item.nState == 0) {
    // Auto-play skips offline items silently; a message for each of them would interrupt the run.
    if (kind != VssOpenKind::kAutoPlay) ShowMsg(821);
    return false;
  }
  // In states 2 and 4 a manual request first stops the existing watch. The 50 ms pause blocks the
  // calling thread and is taken only if StopVssWatchOf reports true; auto-play never stops or
  // waits.
  if (kind != VssOpenKind::kAutoPlay && (item->item.nState == 2 || item->item.nState == 4) &&
      host.StopVssWatchOf(*item))
    QThread::msleep(50);
  host.InviteDeviceVideo(GetVssUserId(item), VssKey(item->item).c_str(),
                         VssStreamType(item->item, host.VideoMgrWndCount(0), g_nAutoSwitchStream),
                         VssChannel(item->item, kind));
  return true;
}

void CDeviceListDlg::OnNMDblclkTreeDev(const QPoint& pos) {
  if (g_nCurPage != 0) return;
  HTREEITEM item = m_treeDev->HitTest(pos);
  m_treeDev->SelectDropTarget(item);
  if (m_fnMemoryOverLimit()) {
    ShowMsg(1424);
    return;
  }
  if (!item) return;
  const DevTreeItemRef ref = m_treeDev->GetItemRef(item);
  if (IsVssLeafItem(item)) {
    VssOpenRequest(ref.VssDevice(), VssOpenKind::kDoubleClick);
    return;
  }
  const TreeItemPos p = PositionOf(item);
  // Groups, the root and top-level items open nothing.
  if (p.hasChildren || p.isRoot || p.childOfRoot) return;
  DevInfo* dev = ref.Device();
  if (!dev || RefuseDevice(*dev)) return;
  if (dev->DevType == DEV_TYPE_NVR) {
    const std::string text = m_treeDev->GetItemText(item);
    // The channel is taken from the item's text. With 8 channels, "Channel-3" sets CurNVRChannel
    // to 3, while "Channel-12" matches no n and leaves it unchanged. The whole text is compared,
    // so "Channel-1" is not mistaken for "Channel-12".
    for (int n = 1; n <= dev->NVRChannels && text.find("Channel") != std::string::npos; ++n)
      if (text == "Channel-" + std::to_string(n)) dev->CurNVRChannel = n;
  }
  if (dev->DevType == DEV_TYPE_IPC) kavo::CopyField(dev->Resolution, dev->DefRes);
  DevicesHost().OpenWatchInCurWnd(dev);
}

void CDeviceListDlg::OnBnClickedBtnSearch() {
  const std::string text = kavo::ToGbk(m_editSearch->text());
  // An empty text would match whichever item comes first, so the search is not started.
  if (text.empty()) return;
  if (CDevTree::GetInstance()->SearchItem(m_treeDev, text) != 0) ShowMsg(330);
}

// Returning true swallows the key. Escape is swallowed for both widgets, Enter starts the search
// only from the edit box and does nothing in the tree, and other keys pass through.
bool CDeviceListDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() == Qt::Key_Escape) return true;
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
    if (watched == m_editSearch) OnBnClickedBtnSearch();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
