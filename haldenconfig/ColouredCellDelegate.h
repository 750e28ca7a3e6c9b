#pragma once
// Paints one cell of the library's owner-drawn lists: its background and its
// text in the colours and the alignment its list gives.
#include <QStyledItemDelegate>

#include <functional>

class QTableWidget;

namespace halden {

class CHeaderCtrlCl;

class ColouredCellDelegate : public QStyledItemDelegate {
 public:
  struct Look {
    QColor background;
    QColor text;
    Qt::Alignment alignment;
  };
  using LookOf = std::function<Look(int row, int col, bool selected)>;

  ColouredCellDelegate(LookOf look, QObject* parent) : QStyledItemDelegate(parent), m_look(std::move(look)) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  LookOf m_look;
};

// Gives an owner-drawn list its header, its 12-pixel font, read-only cells
// and a delegate that paints every cell by `look`.
void InitOwnerDrawnList(QTableWidget* list, CHeaderCtrlCl* header, ColouredCellDelegate::LookOf look);

}  // namespace halden
