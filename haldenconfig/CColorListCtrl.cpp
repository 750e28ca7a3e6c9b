/*
 * Paints and edits a week's schedule held in m_cells, not in table items. The delegate asks for
 * each cell's look while painting, so a change needs just a new state and a viewport update. The
 * mouse handlers write the pen's state: a press sets the cell under it at once, and the release
 * applies the whole band.
 */
#include "haldenconfig/CColorListCtrl.h"

#include <QMouseEvent>
#include <QRubberBand>

#include <cmath>

#include "haldenconfig/CHeaderCtrlCl.h"
#include "haldenconfig/ColouredCellDelegate.h"

namespace halden {

CColorListCtrl::CColorListCtrl(QWidget* parent)
    : QTableWidget(kRows, kCols, parent),
      m_header(new CHeaderCtrlCl(this)),
      m_band(new QRubberBand(QRubberBand::Rectangle, viewport())) {
  // -1 means no state yet; CellColour then falls back to the background set in m_colours.
  for (auto& row : m_cells) row.fill(-1);
  setSelectionMode(QAbstractItemView::NoSelection);
  InitOwnerDrawnList(this, m_header, [this](int row, int col, bool) {
    return ColouredCellDelegate::Look{CellColour(row, col), m_colours.Text(row, col), m_header->AlignmentOf(col)};
  });
}

void CColorListCtrl::SetState(int row, int col, int state) {
  if (row < 0 || row >= kRows || col < 0 || col >= kCols) return;
  m_cells[row][col] = state;
  viewport()->update();
}

void CColorListCtrl::LoadSchedule(const QString& text) {
  int i = 0;
  for (int row = 0; row < kRows; ++row)
    for (int col = 1; col < kCols; ++col, ++i) {
      if (i >= text.size()) return viewport()->update();
      // Cell (row, col) takes character row * 48 + col - 1, so row 2, column 5 reads character
      // 100, and a full week is 336 characters. Characters are not checked: '7' stores 7, which
      // gets the default colour.
      m_cells[row][col] = text[i].unicode() - '0';
    }
  viewport()->update();
}

void CColorListCtrl::SetRowHeight() {
  for (int row = 0; row < kRows; ++row) setRowHeight(row, 30);
}

QColor CColorListCtrl::CellColour(int row, int col) const {
  switch (m_cells[row][col]) {
    case 0: return Qt::white;
    case 1: return palette().color(QPalette::Highlight);
    case 2: return QColor(255, 255, 0);
    // A cell without a state (nothing read yet) claims no recording.
    default: return m_colours.Background(row, col, Qt::white);
  }
}

void CColorListCtrl::ApplyBand(const QRect& band) {
  // Starts at column 1, so a band drawn across the row labels leaves them alone.
  for (int row = 0; row < kRows; ++row)
    for (int col = 1; col < kCols; ++col)
      if (RectsOverlap(band, visualRect(model()->index(row, col)))) m_cells[row][col] = PenState(m_pen);
  viewport()->update();
}

void CColorListCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid() && index.column() >= 1) SetState(index.row(), index.column(), PenState(m_pen));
  m_bandStart = event->position().toPoint();
  m_dragging = true;
  m_band->setGeometry(QRect(m_bandStart, QSize()));
  m_band->show();
}

void CColorListCtrl::mouseMoveEvent(QMouseEvent* event) {
  // normalized() keeps the rectangle valid when the drag goes up or left.
  if (m_dragging) m_band->setGeometry(QRect(m_bandStart, event->position().toPoint()).normalized());
}

void CColorListCtrl::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_dragging || event->button() != Qt::LeftButton) return;
  m_dragging = false;
  m_band->hide();
  ApplyBand(QRect(m_bandStart, event->position().toPoint()).normalized());
}

bool RectsOverlap(const QRect& a, const QRect& b) {
  // Doubled coordinates keep the centres whole.
  const int ax = a.left() * 2 + a.width(), bx = b.left() * 2 + b.width();
  const int ay = a.top() * 2 + a.height(), by = b.top() * 2 + b.height();
  // Both sides are doubled, and rectangles that merely touch count as overlapping: left 0 and left
  // 10, both 10 wide, have doubled centres 10 and 30, a distance of 20 against a limit of 20.
  return std::abs(ax - bx) <= a.width() + b.width() && std::abs(ay - by) <= a.height() + b.height();
}

}  // namespace halden
