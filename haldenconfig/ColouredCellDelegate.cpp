/*
 * Draws list cells without the style's own painting: the look callback is asked for each cell, and
 * its colours and alignment decide everything drawn, selection included.
 */
#include "haldenconfig/ColouredCellDelegate.h"

#include <QHeaderView>
#include <QPainter>
#include <QTableWidget>

#include "haldenconfig/CHeaderCtrlCl.h"

namespace halden {

void ColouredCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const Look look = m_look(index.row(), index.column(), option.state & QStyle::State_Selected);
  painter->save();
  QRect cell = option.rect;
  // Only the fill is widened, by 2 pixels to the left; the text below is still placed from
  // option.rect.
  if (index.column() == 0) cell.adjust(-2, 0, 0, 0);  // the first column reaches the edge
  painter->fillRect(cell, look.background);
  painter->setPen(look.text);
  painter->drawText(IndentedTextRect(option.rect, look.alignment), static_cast<int>(look.alignment | Qt::AlignVCenter),
                    index.data(Qt::DisplayRole).toString());
  painter->restore();
}

void InitOwnerDrawnList(QTableWidget* list, CHeaderCtrlCl* header, ColouredCellDelegate::LookOf look) {
  list->setHorizontalHeader(header);
  list->verticalHeader()->hide();
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QFont font(QStringLiteral("宋体"));
  font.setPixelSize(12);
  list->setFont(font);
  // The view does not take ownership of a delegate, so the list is made its parent to have it
  // deleted.
  list->setItemDelegate(new ColouredCellDelegate(std::move(look), list));
}

}  // namespace halden
