/*
 * Shows two trees, users above roles, and turns a click into a request to the settings host.
 * CDevTree fills both trees; the handlers here only work out how deep the clicked item sits and
 * pass on the matching record. The host is looked up again at each click, so one installed later
 * is used without rebuilding this widget.
 */
#include "settings/CUserListDlg.h"

#include <QPainter>

#include "core/AppUtils.h"
#include "devices/CDevTree.h"
#include "devices/CTreeCtrl.h"
#include "settings/ISettingsHost.h"
#include "sys/DlgItems.h"
#include "ui/SkinFiles.h"

namespace {
CTreeCtrl* MakeTree(QWidget* parent, int id) {
  auto* tree = new CTreeCtrl(parent);
  kavo::SetDlgCtrlID(tree, id);
  tree->SetItemHeight(20);
  // Both trees share the one image list of the CDevTree singleton.
  tree->SetImageList(&CDevTree::GetInstance()->ImageList());
  return tree;
}

// 0 the root, 1 a child of the root, 2 below that; -1 no item.
int Depth(CTreeCtrl* tree, HTREEITEM item) {
  // A click on empty space ends as -1 and falls to the default branch of both handlers, so the
  // host keeps what it shows.
  if (!item) return -1;
  int depth = 0;
  for (HTREEITEM p = tree->GetParentItem(item); p; p = tree->GetParentItem(p)) ++depth;
  return depth;
}
}  // namespace

CUserListDlg::CUserListDlg(QWidget* parent) : QWidget(parent) {
  setObjectName("CUserListDlg");
  m_treeUser = MakeTree(this, IDC_TREE_USER);
  m_treeRole = MakeTree(this, IDC_TREE_ROLE);
  m_treeUser->onClick = [this](const QPoint& p) { OnNMClickTreeUser(p); };
  m_treeRole->onClick = [this](const QPoint& p) { OnNMClickTreeRole(p); };
  m_imgBack = kavo::ui::LoadImageFile(GetProgramPath() + "Images/DevlistBk.png");
  RefreshUserTree();
  RefreshRoleTree();
}

void CUserListDlg::RefreshUserTree() { CDevTree::GetInstance()->InitUserTree(m_treeUser); }
void CUserListDlg::RefreshRoleTree() { CDevTree::GetInstance()->InitRoleTree(m_treeRole); }

void CUserListDlg::OnNMClickTreeUser(const QPoint& pos) {
  HTREEITEM item = m_treeUser->HitTest(pos);
  ISettingsHost& host = SettingsHost();
  // The depth decides which record accessor fits the item: a child of the root is read as a group,
  // an item below that as a user.
  switch (Depth(m_treeUser, item)) {
    case 0:
      // The root stands for no record, so user and group are both cleared.
      host.ShowUserInfo(nullptr);
      host.ShowUserGroupInfo(nullptr);
      break;
    case 1: host.ShowUserGroupInfo(m_treeUser->GetItemRef(item).UserGroup()); break;
    case 2: host.ShowUserInfo(m_treeUser->GetItemRef(item).User()); break;
    default: break;
  }
}

void CUserListDlg::OnNMClickTreeRole(const QPoint& pos) {
  HTREEITEM item = m_treeRole->HitTest(pos);
  switch (Depth(m_treeRole, item)) {
    case 0: SettingsHost().ShowRoleInfo(nullptr); break;
    case 1: SettingsHost().ShowRoleInfo(m_treeRole->GetItemRef(item).Role()); break;
    default: break;
  }
}

void CUserListDlg::paintEvent(QPaintEvent*) {
  if (m_imgBack.isNull()) return;
  QPainter p(this);
  // The image is stretched to the whole widget without keeping its proportions.
  p.drawImage(rect(), m_imgBack);
}

// The user tree takes the upper half, the role tree starts 10 pixels below
// the middle; both are inset by one pixel.
void CUserListDlg::resizeEvent(QResizeEvent*) {
  // At height 400, h is 188: the user tree covers rows 1 to 188 and the role tree rows 210 to 397.
  const int h = height() / 2 - 12;
  m_treeUser->setGeometry(1, 1, width() - 2, h);
  m_treeRole->setGeometry(1, height() / 2 + 10, width() - 2, h);
}
