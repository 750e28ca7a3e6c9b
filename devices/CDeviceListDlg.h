#pragma once
// The device list panel: the search box, the device tree and the three view
// buttons of the left column (and of the configuration, record-search,
// alarm-search, TV-wall and e-map pages). The operator picks cameras here,
// drags them onto video windows, double-clicks them open and right-clicks
// for the device list commands. The panel owns no device data: the items
// point into the global lists, and what the operator does goes to the main
// window through the device host.
#include <QImage>
#include <QWidget>

#include <functional>
#include <string>

#include "core/Records.h"
#include "devices/CTreeCtrl.h"
#include "devices/DevListRules.h"
#include "sys/WinTypes.h"

// Text of the item last right-clicked on the preview page in cloud mode
// (GBK); the rename box starts with it.
extern std::string g_strRClickItemName;

class CGdipButton;
class CResMsgDlg;
class QLabel;
class QLineEdit;

class CDeviceListDlg : public QWidget {
 public:
  enum {
    IDD = 135,
    IDC_EDIT_SEARCH = 1048,
    IDC_BTN_SEARCH = 1218,
    IDC_TREE_DEV = 1031,
    IDC_BTN_ORIGINAL = 1032,
    IDC_BTN_PROPERTY = 1033,
    IDC_BTN_MAPLIST = 1255
  };

  explicit CDeviceListDlg(QWidget* parent = nullptr);
  ~CDeviceListDlg() override;

  void RebuildTree();
  void OnBnClickedBtnOriginal();
  void OnBnClickedBtnProperty();
  void OnBnClickedBtnMapList();
  void ShowMapList();
  void ShowRecSchemeTree();
  void RefreshDevState();
  void RefreshVssState();
  void SetDevIcon(const char* devName, int phase);
  void SetVssDevIcon(const char* name, const char* mac, int phase);
  void InsertChildItem(const char* text, const char* parentText);
  void SelectItem(const char* text);
  void SelectItemByText(const char* text);
  void SelectDevItem(const DevInfo* dev);
  void SelectVssDevItem(const _VSS_DEV_INFO* item);
  int SelectTopItem(const char* text);
  intptr_t GetVssUserId(const _VSS_DEV_INFO* item) const;

  BOOL IsVssChildItem(HTREEITEM item) const;
  BOOL IsUnderVssNode(HTREEITEM item) const;
  BOOL IsVssLeafItem(HTREEITEM item) const;

  // Tree notifications, with the cursor in the tree's viewport; the drop
  // with the cursor on the screen.
  void OnNMClickTreeDev(const QPoint& pos);
  void OnTvnBegindragTreeDev(const QPoint& pos);
  void OnMouseMove(const QPoint& globalPos);
  void OnLButtonUp(const QPoint& globalPos);
  void OnNMDblclkTreeDev(const QPoint& pos);
  void OnBnClickedBtnSearch();
  // The right click: picks the menu (and the item it works on); the popup
  // is shown at the cursor.
  DevListMenu ChooseRClickMenu(const QPoint& pos);
  void OnNMRClickTreeDev(const QPoint& pos);
  void OnCommand(int id);

  // The commands of the menus.
  void OnSortAscending();
  void OnSortDescending();
  void OnDeleteAllDev();
  void OnMoveUp();
  void OnMoveDown();
  void OnModifyName();
  void OnAutoPlayGroup();
  // The rename with the name the box gave.
  void RenameSelected(const char* newName);

  // The platform open request of a drop, a double click or the auto-play;
  // false when the item was refused (offline).
  bool VssOpenRequest(_VSS_DEV_INFO* item, VssOpenKind kind);

  CTreeCtrl* Tree() const { return m_treeDev; }
  CResMsgDlg* MsgDlg() const { return m_pResMsgDlg; }
  QLineEdit* SearchEdit() const { return m_editSearch; }
  CGdipButton* ViewButton(int id) const;

  int m_nPageType = 0;  // 4 the TV-wall page's panel, 5 the e-map page's, else 0
  int m_nViewMode = 1;  // 1 groups, 2 online state, 3 maps
  BOOL m_bRecSchemeTree = FALSE;
  BOOL m_bInitialized = FALSE;
  BOOL m_bDragging = FALSE;
  HTREEITEM m_hGroupMenuItem = nullptr;
  // Whether the process may open more video (tests replace it).
  std::function<bool()> m_fnMemoryOverLimit;

 protected:
  BOOL OnInitDialog();
  void LayoutCtrls();
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TreeItemPos PositionOf(HTREEITEM item) const;
  void SetViewButtons(int mode);
  void ShowPopupMenu(DevListMenu menu, const QPoint& globalPos);
  bool RefuseDevice(const DevInfo& dev);
  void DropVssItem(_VSS_DEV_INFO* item, const QPoint& globalPos);
  void DropDevice(DevInfo* dev, const QPoint& globalPos);
  void AutoPlayVssGroup(HTREEITEM server);
  void AutoPlayDeviceGroup(HTREEITEM group);
  void SortSelectedGroup(bool descending);
  void MoveSelected(bool down);
  // The visible-order walk of the selection operations, over expanded top levels.
  HTREEITEM FindVisible(const std::function<bool(HTREEITEM)>& match, bool stopAtLeafWithoutData);
  void ShowMsg(UINT id);

  CTreeCtrl* m_treeDev;
  QLineEdit* m_editSearch;
  CGdipButton* m_btnSearch;
  CGdipButton* m_btnOriginal;
  CGdipButton* m_btnProperty;
  CGdipButton* m_btnMapList;
  CResMsgDlg* m_pResMsgDlg = nullptr;
  QImage m_pBkImage;
  QLabel* m_pDragImage = nullptr;
};
