#pragma once
// The tree control the device trees are built in: a QTreeWidget with the
// item operations the tree builders and panels are written against (insert
// as last child, sibling and visible-order walks, caret selection, a drop
// highlight apart from the selection, first-visible scrolling) and with a
// tagged reference as item data. Item texts are kept as the program's GBK
// bytes, so comparisons see exactly what the records hold.
#include <QIcon>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

#include "devices/DevTreeItemRef.h"

using HTREEITEM = QTreeWidgetItem*;

class CTreeCtrl : public QTreeWidget {
 public:
  explicit CTreeCtrl(QWidget* parent = nullptr);

  // Icons by image index; the list must outlive the tree.
  void SetImageList(const std::vector<QIcon>* images);
  void SetItemHeight(int height);

  // Appends a last child of `parent` (a top-level item when null).
  HTREEITEM InsertItem(const std::string& text, int image, HTREEITEM parent = nullptr,
                       DevTreeItemRef ref = DevTreeItemRef());
  void DeleteAllItems();
  int GetCount() const;

  HTREEITEM GetRootItem() const;
  HTREEITEM GetChildItem(HTREEITEM item) const;
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
  HTREEITEM GetParentItem(HTREEITEM item) const;
  bool ItemHasChildren(HTREEITEM item) const;

  // Visible order: an item, then (when expanded) its children, then the
  // next item below it; collapsed subtrees are passed over.
  HTREEITEM GetFirstVisibleItem() const;
  HTREEITEM GetNextVisibleItem(HTREEITEM item) const;
  // The next item in depth-first pre-order whatever is expanded; null at the end.
  HTREEITEM GetNextItemPreOrder(HTREEITEM item) const;

  std::string GetItemText(HTREEITEM item) const;  // GBK
  void SetItemText(HTREEITEM item, const std::string& text);
  // What the operator reads in place of the item's text, which the panels
  // keep comparing: a stored name shown in the interface language.
  void SetItemShownText(HTREEITEM item, const std::string& shownGbk);
  int GetItemImage(HTREEITEM item) const;
  void SetItemImage(HTREEITEM item, int image);
  DevTreeItemRef GetItemRef(HTREEITEM item) const;

  void Expand(HTREEITEM item);
  // Every item expanded, walking the visible order from the first item.
  void ExpandAll();

  HTREEITEM GetSelectedItem() const;
  void SelectItem(HTREEITEM item);
  HTREEITEM GetDropHilightItem() const { return m_dropHilite; }
  void SelectDropTarget(HTREEITEM item);
  void SelectSetFirstVisible(HTREEITEM item);
  // First visible, caret, drop highlight: the panels' "select".
  void SelectFully(HTREEITEM item);

  HTREEITEM HitTest(const QPoint& viewportPos) const;

  // Notifications of the tree to its panel, with the cursor position in the
  // tree's viewport.
  std::function<void(const QPoint&)> onClick, onDblClick, onRClick, onBeginDrag;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // The item's place among its siblings. Qt finds it by a walk of them, so a
  // walk of the tree item by item cost the square of a group's size (20,000
  // devices: seconds); walks go sibling after sibling, so the last place and
  // the one after it are tried first.
  int SiblingIndex(HTREEITEM item) const;

  const std::vector<QIcon>* m_images = nullptr;
  mutable int m_lastSiblingIndex = -1;
  HTREEITEM m_dropHilite = nullptr;
  QPoint m_pressPos;
  bool m_pressed = false;
  bool m_dragStarted = false;
};

// The children of an item, in order (none for null), and a tick box made
// empty on an item: what the pickers with two device trees share.
std::vector<HTREEITEM> ChildItems(HTREEITEM item);
void MakeItemCheckable(HTREEITEM item);

// A device item of a picker page keeps its record's DevName and DevId (GBK)
// besides the pointer: the page finds the record again by them when it reads
// the item, so a device deleted while the page is open is simply gone.
struct DevItemKey {
  std::string name;
  std::string id;
};
void SetItemDevKey(HTREEITEM item, const DevInfo& dev);
DevItemKey ItemDevKey(HTREEITEM item);  // empty for an item without one
