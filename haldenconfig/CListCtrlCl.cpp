/*
 * Sets up a table with its own header and supplies a callback that picks a cell's look: palette
 * highlight for selected rows, m_colours for the others, and the header's format for the
 * alignment.
 */
#include "haldenconfig/CListCtrlCl.h"

#include "haldenconfig/CHeaderCtrlCl.h"
#include "haldenconfig/ColouredCellDelegate.h"

namespace halden {

CListCtrlCl::CListCtrlCl(QWidget* parent) : QTableWidget(parent), m_header(new CHeaderCtrlCl(this)) {
  setSelectionBehavior(QAbstractItemView::SelectRows);
  InitOwnerDrawnList(this, m_header, [this](int row, int col, bool selected) {
    // Read at each call rather than captured, so a later palette change counts.
    const QPalette& p = palette();
    if (selected)
      return ColouredCellDelegate::Look{p.color(QPalette::Highlight), p.color(QPalette::HighlightedText),
                                        m_header->AlignmentOf(col)};
    return ColouredCellDelegate::Look{m_colours.Background(row, col, p.color(QPalette::Base)), m_colours.Text(row, col),
                                      m_header->AlignmentOf(col)};
  });
}

void CListCtrlCl::AddColumn(const QString& text, int index, int width) {
  // The header appends while the table inserts at `index`, so columns must be added from left to
  // right.
  m_header->AddColumnText(text, QChar('1'));
  insertColumn(index);
  setHorizontalHeaderItem(index, new QTableWidgetItem(text));
  setColumnWidth(index, width);
}

void CListCtrlCl::SetRowHeight() {
  verticalHeader()->setDefaultSectionSize(20);
  for (int row = 0; row < rowCount(); ++row) setRowHeight(row, 20);
}

}  // namespace halden
