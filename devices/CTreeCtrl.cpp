/*
 * Builds a tree on QTreeWidget whose items carry a stored text, an image number and a tagged
 * pointer in data roles of column 0, apart from what Qt displays. The walks from item to item rest
 * on SiblingIndex, which remembers the last place it found. The mouse handlers work with the base
 * class and call the panel's callbacks; they share the press state that turns a long enough move
 * into one drag. The stored pointers are plain addresses: the tree does not own what they point
 * at.
 */
#include "devices/CTreeCtrl.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include "sys/TextCodec.h"

namespace {

enum Role { kTextRole = Qt::UserRole + 1, kImageRole, kKindRole, kPtrRole, kDevNameRole, kDevIdRole };

const QBrush kHiliteBrush(QColor(0x21, 0x71, 0xF7, 110));

class RowHeightDelegate : public QStyledItemDelegate {
 public:
  RowHeightDelegate(QObject* parent, int height) : QStyledItemDelegate(parent), m_height(height) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Keeps the width Qt works out and replaces the height alone.
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setHeight(m_height);
    return s;
  }

 private:
  int m_height;
};

}  // namespace

CTreeCtrl::CTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(true);
  setIconSize(QSize(16, 16));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setExpandsOnDoubleClick(false);
}

void CTreeCtrl::SetImageList(const std::vector<QIcon>* images) { m_images = images; }

void CTreeCtrl::SetItemHeight(int height) {
  setItemDelegate(new RowHeightDelegate(this, height));
  // Lets Qt measure one row instead of all; it holds because the delegate gives every row the same
  // height.
  setUniformRowHeights(true);
}

HTREEITEM CTreeCtrl::InsertItem(const std::string& text, int image, HTREEITEM parent, DevTreeItemRef ref) {
  auto* item = new QTreeWidgetItem;
  item->setData(0, kKindRole, static_cast<int>(ref.kind));
  item->setData(0, kPtrRole, QVariant::fromValue(reinterpret_cast<quintptr>(ref.ptr)));
  if (parent) parent->addChild(item);
  else addTopLevelItem(item);
  SetItemText(item, text);
  SetItemImage(item, image);
  return item;
}

void CTreeCtrl::DeleteAllItems() {
  // Dropped first, since clear() deletes the items and SelectDropTarget would otherwise repaint a
  // deleted one.
  m_dropHilite = nullptr;
  clear();
}

int CTreeCtrl::GetCount() const {
  int n = 0;
  for (HTREEITEM i = GetRootItem(); i; i = GetNextItemPreOrder(i)) ++n;
  return n;
}

HTREEITEM CTreeCtrl::GetRootItem() const { return topLevelItemCount() ? topLevelItem(0) : nullptr; }

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const {
  return item && item->childCount() ? item->child(0) : nullptr;
}

int CTreeCtrl::SiblingIndex(HTREEITEM item) const {
  QTreeWidgetItem* parent = item->parent();
  const int count = parent ? parent->childCount() : topLevelItemCount();
  // After finding place 4, the next call tries 4 and then 5, so a step to the next sibling needs
  // no search. A guess counts only if the item there is the one asked for, so a stale number costs
  // a full search and cannot give a wrong place. At the initial -1, the range check skips the
  // first guess and 0 is tried.
  for (const int guess : {m_lastSiblingIndex, m_lastSiblingIndex + 1})
    if (guess >= 0 && guess < count && (parent ? parent->child(guess) : topLevelItem(guess)) == item)
      return m_lastSiblingIndex = guess;
  return m_lastSiblingIndex = parent ? parent->indexOfChild(item) : indexOfTopLevelItem(item);
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
  if (!item) return nullptr;
  const int i = SiblingIndex(item);
  if (QTreeWidgetItem* parent = item->parent())
    return i >= 0 && i + 1 < parent->childCount() ? parent->child(i + 1) : nullptr;
  return i >= 0 && i + 1 < topLevelItemCount() ? topLevelItem(i + 1) : nullptr;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const { return item ? item->parent() : nullptr; }

bool CTreeCtrl::ItemHasChildren(HTREEITEM item) const { return item && item->childCount() > 0; }

HTREEITEM CTreeCtrl::GetFirstVisibleItem() const {
  HTREEITEM top = itemAt(QPoint(1, 1));
  return top ? top : GetRootItem();
}

HTREEITEM CTreeCtrl::GetNextVisibleItem(HTREEITEM item) const {
  if (!item) return nullptr;
  if (item->isExpanded() && item->childCount()) return item->child(0);
  // With no children to enter, climbs until an item on the way up has a next sibling. From the
  // last child of a group this leads to the item after the group, and past the last top-level item
  // to null.
  for (HTREEITEM i = item; i; i = i->parent())
    if (HTREEITEM next = GetNextSiblingItem(i)) return next;
  return nullptr;
}

HTREEITEM CTreeCtrl::GetNextItemPreOrder(HTREEITEM item) const {
  if (!item) return nullptr;
  if (item->childCount()) return item->child(0);
  for (HTREEITEM i = item; i; i = i->parent())
    if (HTREEITEM next = GetNextSiblingItem(i)) return next;
  return nullptr;
}

std::string CTreeCtrl::GetItemText(HTREEITEM item) const {
  return item ? item->data(0, kTextRole).toByteArray().toStdString() : std::string();
}

void CTreeCtrl::SetItemText(HTREEITEM item, const std::string& text) {
  if (!item) return;
  // Two forms of one text: the GBK bytes that GetItemText gives back, and the converted text on
  // screen.
  item->setData(0, kTextRole, QByteArray::fromStdString(text));
  item->setText(0, kavo::FromGbk(text));
}

void CTreeCtrl::SetItemShownText(HTREEITEM item, const std::string& shownGbk) {
  if (item) item->setText(0, kavo::FromGbk(shownGbk));
}

int CTreeCtrl::GetItemImage(HTREEITEM item) const { return item ? item->data(0, kImageRole).toInt() : -1; }

void CTreeCtrl::SetItemImage(HTREEITEM item, int image) {
  if (!item) return;
  // The number is kept even when no icon matches it; in that case the item's present icon stays.
  item->setData(0, kImageRole, image);
  if (m_images && image >= 0 && image < static_cast<int>(m_images->size())) item->setIcon(0, (*m_images)[image]);
}

DevTreeItemRef CTreeCtrl::GetItemRef(HTREEITEM item) const {
  DevTreeItemRef ref;
  if (!item) return ref;
  ref.kind = static_cast<DevTreeItemRef::Kind>(item->data(0, kKindRole).toInt());
  ref.ptr = reinterpret_cast<void*>(item->data(0, kPtrRole).value<quintptr>());
  return ref;
}

void CTreeCtrl::Expand(HTREEITEM item) {
  if (item) item->setExpanded(true);
}

void CTreeCtrl::ExpandAll() {
  HTREEITEM item = GetRootItem();
  // Each item is expanded before the step to the next, which brings its children into the visible
  // order, so the walk reaches the whole tree. The count taken beforehand bounds the loop.
  for (int n = GetCount(); n > 0 && item; --n) {
    Expand(item);
    item = GetNextVisibleItem(item);
  }
}

HTREEITEM CTreeCtrl::GetSelectedItem() const { return currentItem(); }

void CTreeCtrl::SelectItem(HTREEITEM item) {
  setCurrentItem(item);
  if (!item) clearSelection();
}

void CTreeCtrl::SelectDropTarget(HTREEITEM item) {
  // The old item gets its default background back first, so at most one item is highlighted.
  if (m_dropHilite) m_dropHilite->setBackground(0, QBrush());
  m_dropHilite = item;
  if (m_dropHilite) m_dropHilite->setBackground(0, kHiliteBrush);
}

void CTreeCtrl::SelectSetFirstVisible(HTREEITEM item) {
  if (item) scrollToItem(item, QAbstractItemView::PositionAtTop);
}

void CTreeCtrl::SelectFully(HTREEITEM item) {
  SelectSetFirstVisible(item);
  SelectItem(item);
  SelectDropTarget(item);
}

HTREEITEM CTreeCtrl::HitTest(const QPoint& viewportPos) const { return itemAt(viewportPos); }

void CTreeCtrl::mousePressEvent(QMouseEvent* event) {
  // The base class goes first, so Qt has handled the press by the time the panel's callback looks
  // at the tree.
  QTreeWidget::mousePressEvent(event);
  const QPoint pos = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    m_pressed = true;
    m_dragStarted = false;
    m_pressPos = pos;
    if (onClick) onClick(pos);
  } else if (event->button() == Qt::RightButton && onRClick) {
    onRClick(pos);
  }
}

void CTreeCtrl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // A drag starts once the cursor is far enough from the press point. Clearing m_pressed limits it
  // to one per press, and the callback gets the press point, where the dragged item was grabbed.
  if (m_pressed && !m_dragStarted && (event->buttons() & Qt::LeftButton) &&
      (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
    m_dragStarted = true;
    m_pressed = false;
    if (onBeginDrag) onBeginDrag(m_pressPos);
    return;
  }
  QTreeWidget::mouseMoveEvent(event);
}

void CTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
  m_pressed = false;
  QTreeWidget::mouseReleaseEvent(event);
}

void CTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeWidget::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton && onDblClick) onDblClick(event->position().toPoint());
}

std::vector<HTREEITEM> ChildItems(HTREEITEM item) {
  std::vector<HTREEITEM> out;
  // The test of item inside the condition makes a null item give an empty list.
  for (int i = 0; item && i < item->childCount(); ++i) out.push_back(item->child(i));
  return out;
}

void MakeItemCheckable(HTREEITEM item) {
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(0, Qt::Unchecked);
}

void SetItemDevKey(HTREEITEM item, const DevInfo& dev) {
  item->setData(0, kDevNameRole, QByteArray(dev.DevName));
  item->setData(0, kDevIdRole, QByteArray(dev.DevId));
}

DevItemKey ItemDevKey(HTREEITEM item) {
  if (!item) return {};
  // An item without a key gives two empty strings, as a missing role reads as an empty byte array.
  return {item->data(0, kDevNameRole).toByteArray().toStdString(),
          item->data(0, kDevIdRole).toByteArray().toStdString()};
}
