/*
 * Implements a report list on QTableWidget. Colours and user pointers live in row blocks, m_rows,
 * matched to the table by row number and kept in step through the model's insert and remove
 * signals. The delegate paints from these blocks, while texts, images and check states stay in the
 * table's items. Mouse input runs through OnMouseButton, which settles selection, check boxes, the
 * message to the parent and the in-place edit. One line edit serves the in-place editing;
 * m_nEditRow and m_nEditCol tell which cell it covers.
 */
#include "CReportCtrl.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <vector>

#include "SkinTheme.h"
#include "core/WindowMessages.h"
#include "sys/MsgTarget.h"

using namespace kavo::ui;

namespace {

// Asks SetCellTextColor for the palette's text colour. RGB leaves the top byte 0, so no colour
// built with it equals this value.
constexpr COLORREF kDefaultColor = static_cast<COLORREF>(-1);
constexpr int kEditColumn = 6;    // the column a second click opens for editing
constexpr int kImageIndent = 16;  // a cell image's width in front of its text
constexpr int kImageIndexRole = Qt::UserRole + 1;

Qt::Alignment AlignmentOf(int format) {
  switch (format) {
    case LVCFMT_CENTER: return Qt::AlignHCenter | Qt::AlignVCenter;
    case LVCFMT_RIGHT: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// Uses the column spec's codes: 0 left, 1 centre, 2 right. StartEdit compares them to see whether
// the shared edit needs a new alignment.
int EditAlignOf(int format) { return format == LVCFMT_CENTER ? 1 : format == LVCFMT_RIGHT ? 2 : 0; }

UINT MouseMessage(Qt::MouseButton button, bool doubleClick) {
  switch (button) {
    case Qt::RightButton: return doubleClick ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN;
    case Qt::MiddleButton: return doubleClick ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN;
    default: return doubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
  }
}

}  // namespace

// Columns are split by semicolons, their fields by commas: "Name,120,1;Time,80" gives Name, 120
// wide and centred, then Time, 80 wide with the default format. Empty fields are dropped, so the
// ones after them move up.
std::vector<ReportColumnSpec> ParseColumnSpec(const QString& spec) {
  std::vector<ReportColumnSpec> columns;
  for (const QString& item : spec.split(';', Qt::SkipEmptyParts)) {
    const QStringList parts = item.split(',', Qt::SkipEmptyParts);
    if (parts.isEmpty()) continue;
    ReportColumnSpec column;
    column.name = parts[0];
    if (parts.size() > 1) column.width = std::atoi(parts[1].toUtf8().constData());
    if (parts.size() > 2) {
      const int align = std::atoi(parts[2].toUtf8().constData());
      column.format = align == 1 ? LVCFMT_CENTER : align == 2 ? LVCFMT_RIGHT : LVCFMT_LEFT;
    }
    columns.push_back(column);
  }
  return columns;
}

// A cell's colour as it reads on its ground: black, the system's window
// text the pages were written for, is the list's own text colour on a dark
// ground; any other colour is kept as near as stays readable.
QColor ShownTextColor(COLORREF stored, const QColor& ground) {
  if (stored == RGB(0, 0, 0) && ContrastRatio(Qt::black, ground) < 4.5) return skin::kText;
  return ReadableTextColor(FromColorref(stored), ground);
}

// A row must have every bit of the filter: RR_SELECTED | RR_CHECKED takes rows that are both
// selected and checked.
bool RowMatchesFilter(int state, int filter) { return filter == RR_ALL || (state & filter) == filter; }

// Paints each cell in its row block's colours, in its column's alignment;
// it never toggles a check box itself (the control's click rules do).
class CReportCtrl::Delegate : public QStyledItemDelegate {
 public:
  explicit Delegate(CReportCtrl* list) : QStyledItemDelegate(list), m_list(list) {}

  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    // The base fills the option from the item first; the row block's colours and the column's
    // alignment then replace its values.
    QStyledItemDelegate::initStyleOption(option, index);
    const int column = index.column();
    if (column < static_cast<int>(m_list->m_columnFormats.size()))
      option->displayAlignment = AlignmentOf(m_list->m_columnFormats[column]);
    if (ReportRowData* row = m_list->Row(index.row())) {
      // The colour arrays shrink before the model drops its columns, so a column number can lie
      // past their end for a moment.
      if (column < static_cast<int>(row->arrTextColor.size())) {
        const QColor ground = FromColorref(row->arrBkColor[column]);
        option->palette.setColor(QPalette::Text, ShownTextColor(row->arrTextColor[column], ground));
        option->backgroundBrush = QBrush(ground);
      }
    }
  }
  // Lets CheckBoxRect work with the same option that painting uses.
  void StyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const { initStyleOption(option, index); }

  // The check box in the skin's look over the style's own.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    const QVariant check = index.data(Qt::CheckStateRole);
    if (index.column() != 0 || !check.isValid()) return;
    QStyleOptionViewItem opt(option);
    // The option passed in lacks the item's own data. Filling a copy gives the style what it needs
    // to find the place where the base has just drawn its box.
    initStyleOption(&opt, index);
    const QRect box = m_list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, m_list);
    DrawCheckBox(*painter, box, check.toInt() == Qt::Checked);
  }

  bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override {
    // The base would toggle the box when the button is released. OnMouseButton has already done so
    // on the press, so one click would count twice.
    return false;
  }

 private:
  CReportCtrl* m_list;
};

CReportCtrl::CReportCtrl(QWidget* parent)
    : QTableWidget(parent), m_delegate(new Delegate(this)), m_dwExStyle(LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES) {
  setItemDelegate(m_delegate);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Qt's own cell editors stay off; editing goes through StartEdit and its line edit.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Sorting would move the items without inserting or removing rows, and the row blocks would stay
  // behind with the wrong rows.
  setSortingEnabled(false);
  setWordWrap(false);
  setShowGrid(false);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(false);
  // Insertions are followed once the model has made them, removals just before it carries them
  // out. Both handlers run inside the table call, so code after insertRow or insertColumn can rely
  // on the row blocks.
  connect(model(), &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) { OnRowsInserted(first, last); });
  connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this](const QModelIndex&, int first, int last) { OnRowsRemoved(first, last); });
  connect(model(), &QAbstractItemModel::columnsInserted, this,
          [this](const QModelIndex&, int first, int last) { OnColumnsInserted(first, last); });
  connect(model(), &QAbstractItemModel::columnsAboutToBeRemoved, this,
          [this](const QModelIndex&, int first, int last) { OnColumnsRemoved(first, last); });
}

CReportCtrl::~CReportCtrl() {
  EndEdit(FALSE);
  // Removes the rows while m_rows and the edit members still exist, since the removal handler uses
  // them.
  setRowCount(0);
}

// ---- row blocks in step with the table -------------------------------------

ReportRowData CReportCtrl::NewRowData() const {
  ReportRowData data;
  data.arrTextColor.assign(columnCount(), ToColorref(palette().color(QPalette::Text)));
  data.arrBkColor.assign(columnCount(), ToColorref(palette().color(QPalette::Base)));
  return data;
}

void CReportCtrl::OnRowsInserted(int first, int last) {
  for (int r = first; r <= last; ++r) m_rows.insert(m_rows.begin() + r, std::make_unique<ReportRowData>(NewRowData()));
  // An edit open on row 5 moves to row 7 when rows 2 and 3 are inserted. With no edit the row is
  // -1, which is below any first row.
  if (m_nEditRow >= first) m_nEditRow += last - first + 1;
}

void CReportCtrl::OnRowsRemoved(int first, int last) {
  // An edit on a removed row closes without a comparison, as its cell is going away. One further
  // down moves up: with rows 1 and 2 removed, row 5 becomes 3.
  if (m_nEditRow >= first && m_nEditRow <= last) EndEdit(FALSE);
  else if (m_nEditRow > last) m_nEditRow -= last - first + 1;
  m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
}

void CReportCtrl::OnColumnsInserted(int first, int last) {
  const int n = last - first + 1;
  // New columns start left-aligned with palette colours; AddColumn sets the wanted format
  // afterwards.
  m_columnFormats.insert(m_columnFormats.begin() + first, n, LVCFMT_LEFT);
  const COLORREF text = ToColorref(palette().color(QPalette::Text));
  const COLORREF ground = ToColorref(palette().color(QPalette::Base));
  for (auto& row : m_rows) {
    row->arrTextColor.insert(row->arrTextColor.begin() + first, n, text);
    row->arrBkColor.insert(row->arrBkColor.begin() + first, n, ground);
  }
}

void CReportCtrl::OnColumnsRemoved(int first, int last) {
  if (m_nEditCol >= first && m_nEditCol <= last) EndEdit(FALSE);
  // The end of the erased range is exclusive, hence last + 1. Formats and both colour arrays must
  // lose the same columns, or later columns would take their neighbours' look.
  m_columnFormats.erase(m_columnFormats.begin() + first, m_columnFormats.begin() + last + 1);
  for (auto& row : m_rows) {
    row->arrTextColor.erase(row->arrTextColor.begin() + first, row->arrTextColor.begin() + last + 1);
    row->arrBkColor.erase(row->arrBkColor.begin() + first, row->arrBkColor.begin() + last + 1);
  }
}

// Gives null for a row that does not exist, so callers test the result instead of the range.
ReportRowData* CReportCtrl::Row(int row) const {
  return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[row].get() : nullptr;
}

// Creates the item on first use, since a table cell nobody has written has none. The table takes
// ownership of it. Callers check the range beforehand.
QTableWidgetItem* CReportCtrl::Cell(int row, int column) {
  QTableWidgetItem* cell = item(row, column);
  if (!cell) {
    cell = new QTableWidgetItem;
    // Without the editable and user-checkable flags Qt changes neither text nor check state by
    // itself.
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    setItem(row, column, cell);
  }
  return cell;
}

// ---- columns ------------------------------------------------------------------

BOOL CReportCtrl::DefineColumns(const QString& spec) {
  EndEdit(TRUE);
  setRowCount(0);
  setColumnCount(0);
  EndEdit(TRUE);
  // Stays FALSE when the spec yields no column. The old rows and columns are gone by then in any
  // case.
  BOOL added = FALSE;
  for (const ReportColumnSpec& column : ParseColumnSpec(spec))
    if (AddColumn(columnCount(), column.name, column.format, column.width) >= 0) added = TRUE;
  return added;
}

int CReportCtrl::AddColumn(int position, const QString& name, int format, int width, int) {
  if (position < 0) return -1;
  // A position past the end appends: 9 in a list of three columns becomes 3.
  position = std::min(position, columnCount());
  // A row's check box belongs to the row, whichever column is first.
  const std::vector<bool> checks = CheckStates();
  insertColumn(position);
  // The insert handler has already made this entry during insertColumn, so the index is valid.
  m_columnFormats[position] = format;
  auto* header = new QTableWidgetItem(name);
  header->setTextAlignment(AlignmentOf(format));
  setHorizontalHeaderItem(position, header);
  setColumnWidth(position, std::max(0, width));
  // The old first column now has number 1; its boxes are cleared there and set again in column 0.
  if (position == 0) RestoreCheckStates(checks, 1);
  return position;
}

BOOL CReportCtrl::DeleteColumn(int column) {
  if (column < 0 || column >= columnCount()) return FALSE;
  // Read before the removal, because the states are stored in the column that may be about to go.
  const std::vector<bool> checks = CheckStates();
  removeColumn(column);
  if (column == 0) RestoreCheckStates(checks, -1);
  return TRUE;
}

std::vector<bool> CReportCtrl::CheckStates() const {
  std::vector<bool> checks;
  for (int row = 0; row < rowCount(); ++row) checks.push_back(GetCheck(row) != FALSE);
  return checks;
}

// After the first column moved (to `oldFirst`, or away with -1): the check
// boxes go back to the new first column with the rows' states.
void CReportCtrl::RestoreCheckStates(const std::vector<bool>& checks, int oldFirst) {
  // With -1 the old column no longer exists and the loop does nothing. Otherwise its check data is
  // erased, so a row does not show two boxes.
  for (int row = 0; row < rowCount() && oldFirst >= 0 && oldFirst < columnCount(); ++row)
    if (QTableWidgetItem* cell = item(row, oldFirst)) cell->setData(Qt::CheckStateRole, QVariant());
  if (columnCount() == 0 || !(m_dwExStyle & LVS_EX_CHECKBOXES)) return;
  // checks holds one state per row, so no row may be added or removed between CheckStates and this
  // call.
  for (int row = 0; row < rowCount(); ++row) SetRowChecked(row, checks[row]);
}

// ---- rows ---------------------------------------------------------------------

int CReportCtrl::AddRow(int index, const QString& text) {
  EndEdit(TRUE);
  // A list without columns refuses the row, since its text needs a cell in column 0.
  if (index < 0 || columnCount() == 0) return -1;
  index = std::min(index, rowCount());
  insertRow(index);
  QTableWidgetItem* first = Cell(index, 0);
  first->setText(text);
  // A new item has no check state and would show no box until the style is applied again.
  if (m_dwExStyle & LVS_EX_CHECKBOXES) first->setData(Qt::CheckStateRole, Qt::Unchecked);
  return index;
}

int CReportCtrl::AddRowWithImage(int index, const QString& text, int image) {
  const int row = AddRow(index, text);
  if (row >= 0) {
    QTableWidgetItem* cell = Cell(row, 0);
    // The number is stored even if no such picture is loaded. The icon is looked up just once,
    // here, so the small images must be set before the rows are added.
    cell->setData(kImageIndexRole, image);
    if (image >= 0 && image < m_smallImages.size()) cell->setIcon(QIcon(m_smallImages[image]));
  }
  return row;
}

BOOL CReportCtrl::SetCellText(int row, int column, const QString& text) {
  // An open edit closes even if the cell asked for turns out not to exist.
  EndEdit(TRUE);
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return FALSE;
  Cell(row, column)->setText(text);
  return TRUE;
}

void CReportCtrl::RemoveRow(int row, BOOL bSelectNext) {
  EndEdit(row == m_nEditRow ? FALSE : TRUE);
  if (row < 0 || row >= rowCount()) return;
  // Selected before the removal, the next row then moves up with its selection: removing row 2
  // selects 3, which becomes the new 2. After the last row nothing is selected in its place.
  if (bSelectNext && row + 1 < rowCount()) SelectOnly(row + 1);
  removeRow(row);
}

int CReportCtrl::RemoveRows(int filter) {
  const int before = rowCount();
  setUpdatesEnabled(false);
  int removed = 0;
  if (filter == RR_ALL) {
    setRowCount(0);
    removed = before;
  } else {
    // Going from the bottom up, a removal shifts just the rows already visited. From the top down,
    // the row after a removed one would be skipped.
    for (int row = rowCount() - 1; row >= 0; --row) {
      if (!RowMatchesFilter(GetRowState(row), filter)) continue;
      removeRow(row);
      ++removed;
    }
  }
  setUpdatesEnabled(true);
  return removed;
}

int CReportCtrl::CountRows(int filter) const {
  if (filter == RR_ALL) return rowCount();
  int count = 0;
  for (int row = 0; row < rowCount(); ++row)
    if (RowMatchesFilter(GetRowState(row), filter)) ++count;
  return count;
}

// FALSE means there is no such row or the list has no check boxes. The parent gets no message;
// that is kept for mouse clicks.
BOOL CReportCtrl::CheckRow(int row, BOOL bCheck) {
  if (row < 0 || row >= rowCount() || !(m_dwExStyle & LVS_EX_CHECKBOXES)) return FALSE;
  SetRowChecked(row, bCheck != FALSE);
  return TRUE;
}

BOOL CReportCtrl::SetRowData(int row, void* p) {
  ReportRowData* data = Row(row);
  if (!data) return FALSE;
  data->pUser = p;
  return TRUE;
}

// Null stands both for a missing row and for a row whose pointer was not set.
void* CReportCtrl::GetRowData(int row) const {
  ReportRowData* data = Row(row);
  return data ? data->pUser : nullptr;
}

QString CReportCtrl::GetItemText(int row, int column) const {
  const QTableWidgetItem* cell = item(row, column);
  return cell ? cell->text() : QString();
}

BOOL CReportCtrl::GetCheck(int row) const {
  const QTableWidgetItem* cell = item(row, 0);
  // A cell without a check state reads as 0, the unchecked value, so a list without boxes reports
  // its rows as unchecked.
  return cell && cell->data(Qt::CheckStateRole).toInt() == Qt::Checked ? TRUE : FALSE;
}

// Sets one flag of each pair, so a filter can ask for either side, such as RR_UNCHECKED. A row
// that does not exist gives 0.
int CReportCtrl::GetRowState(int row) const {
  if (row < 0 || row >= rowCount()) return 0;
  const bool selected = selectionModel()->isSelected(model()->index(row, 0));
  const bool focused = currentIndex().isValid() && currentIndex().row() == row;
  return (selected ? RR_SELECTED : RR_UNSELECTED) | (GetCheck(row) ? RR_CHECKED : RR_UNCHECKED) |
         (focused ? RR_FOCUSED : RR_UNFOCUSED);
}

// ---- colours ------------------------------------------------------------------

void CReportCtrl::FitColumnsToHeaders() {
  QHeaderView* header = horizontalHeader();
  const QFontMetrics fm(header->font());
  // The style's margin on both sides of the text, plus 2 pixels.
  const int margins = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 2;
  const int n = columnCount();
  std::vector<int> need(n), width(n);
  int lacking = 0;
  for (int c = 0; c < n; ++c) {
    const QTableWidgetItem* item = horizontalHeaderItem(c);
    // A column without a header item needs nothing, so its whole width may go to others.
    need[c] = item ? fm.horizontalAdvance(item->text()) + margins : 0;
    width[c] = columnWidth(c);
    // Counts the missing pixels over the columns that are too narrow. Each round below moves one
    // pixel and lowers this by one, which ends the loop.
    lacking += std::max(0, need[c] - width[c]);
  }
  // Take from the roomiest column first, a pixel at a time across them.
  while (lacking > 0) {
    // Widths 30, 100 and 35 with needs 50, 40 and 30 lack 20 pixels. The middle column has 60 to
    // spare and gives them all, leaving 50, 80 and 35: the total stays 165.
    int roomiest = -1;
    for (int c = 0; c < n; ++c)
      if (width[c] > need[c] && (roomiest < 0 || width[c] - need[c] > width[roomiest] - need[roomiest])) roomiest = c;
    // No column has room left, so the remaining headers stay too narrow rather than widening the
    // list.
    if (roomiest < 0) break;
    --width[roomiest];
    --lacking;
    // The pixel goes to the leftmost column that is still too narrow.
    for (int c = 0; c < n; ++c)
      if (width[c] < need[c]) {
        ++width[c];
        break;
      }
  }
  for (int c = 0; c < n; ++c)
    if (width[c] != columnWidth(c)) setColumnWidth(c, width[c]);
}

void CReportCtrl::SetCellTextColor(int row, int column, COLORREF color, BOOL bRedraw) {
  // Turned into a fixed colour here; a later palette change does not alter cells already set.
  if (color == kDefaultColor) color = ToColorref(palette().color(QPalette::Text));
  // An index out of range means the whole direction: row -1 with column 2 colours column 2 in all
  // rows, and -1 for both colours the whole list.
  const bool oneRow = row >= 0 && row < rowCount();
  const bool oneColumn = column >= 0 && column < columnCount();
  for (int r = oneRow ? row : 0; r < (oneRow ? row + 1 : rowCount()); ++r)
    for (int c = oneColumn ? column : 0; c < (oneColumn ? column + 1 : columnCount()); ++c)
      m_rows[r]->arrTextColor[c] = color;
  // Draws at once. A caller setting many cells can pass FALSE and repaint after the last.
  if (bRedraw) viewport()->repaint();
}

COLORREF CReportCtrl::GetCellTextColor(int row, int column) const {
  ReportRowData* data = Row(row);
  // 0, which is also black, is the answer for a cell that does not exist.
  return data && column >= 0 && column < static_cast<int>(data->arrTextColor.size()) ? data->arrTextColor[column] : 0;
}

COLORREF CReportCtrl::GetCellBkColor(int row, int column) const {
  ReportRowData* data = Row(row);
  return data && column >= 0 && column < static_cast<int>(data->arrBkColor.size()) ? data->arrBkColor[column] : 0;
}

// ---- behaviour and look -------------------------------------------------------

void CReportCtrl::SetCheckMode(int mode) {
  // As OnMouseButton applies it, a click on a box in mode 1 toggles it, selects the row and tells
  // the parent, in mode 3 it is undone, and in other nonzero modes it just toggles. Mode 0 takes
  // the boxes away.
  m_nCheckMode = mode;
  EndEdit(TRUE);
  SetExStyle(mode ? (m_dwExStyle | LVS_EX_CHECKBOXES) : (m_dwExStyle & ~LVS_EX_CHECKBOXES));
}

void CReportCtrl::AllowCellEdit(BOOL bAllow) {
  if (!bAllow) EndEdit(TRUE);
  m_bAllowEdit = bAllow;
}

void CReportCtrl::ShowGridLines(BOOL bShow) {
  SetExStyle(bShow ? (m_dwExStyle | LVS_EX_GRIDLINES) : (m_dwExStyle & ~LVS_EX_GRIDLINES));
}

void CReportCtrl::SetExStyle(DWORD style) {
  // These two bits are put back whatever the caller passes.
  m_dwExStyle = style | LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES;
  setShowGrid(m_dwExStyle & LVS_EX_GRIDLINES);
  ApplyCheckBoxes();
}

void CReportCtrl::SetImageList(const QList<QPixmap>& images, int type) {
  (type == LVSIL_SMALL ? m_smallImages : m_normalImages) = images;
}

// Check boxes live in the first column while the extended style has them;
// switching them on starts every row unchecked, as the list control does.
void CReportCtrl::ApplyCheckBoxes() {
  // Without a first column there is no cell to hold a box.
  if (columnCount() == 0) return;
  const bool boxes = m_dwExStyle & LVS_EX_CHECKBOXES;
  for (int row = 0; row < rowCount(); ++row) {
    QTableWidgetItem* cell = Cell(row, 0);
    // Rows that already have a box keep their state, so setting an unrelated style does not
    // uncheck them.
    const bool has = cell->data(Qt::CheckStateRole).isValid();
    if (boxes && !has) cell->setData(Qt::CheckStateRole, Qt::Unchecked);
    // An empty value removes the box and forgets its state; switching boxes on again starts
    // unchecked.
    if (!boxes && has) cell->setData(Qt::CheckStateRole, QVariant());
  }
}

void CReportCtrl::SetRowChecked(int row, bool checked) {
  Cell(row, 0)->setData(Qt::CheckStateRole, checked ? Qt::Checked : Qt::Unchecked);
}

void CReportCtrl::SelectOnly(int row) {
  const QModelIndex index = model()->index(row, 0);
  selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Moves the focus without touching the selection just made. The row is then both selected and
  // focused, which OnMouseButton requires before a click opens the edit.
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

bool CReportCtrl::HasCellImage(int row, int column) const {
  const QTableWidgetItem* cell = item(row, column);
  return cell && !cell->icon().isNull();
}

CMsgTarget* CReportCtrl::NotifyTarget() const {
  // Takes the nearest ancestor that handles messages and passes over plain container widgets in
  // between.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* target = dynamic_cast<CMsgTarget*>(w)) return target;
  return nullptr;
}

// ---- mouse --------------------------------------------------------------------

QRect CReportCtrl::CheckBoxRect(int row) const {
  // The empty rectangle contains no point, so a hit test on it fails without a separate check.
  if (row < 0 || row >= rowCount() || columnCount() == 0 || !(m_dwExStyle & LVS_EX_CHECKBOXES)) return {};
  const QModelIndex index = model()->index(row, 0);
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = visualRect(index);
  // Styled like the painted cell, so the clickable area matches the box on screen.
  m_delegate->StyleOption(&option, index);
  return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
}

void CReportCtrl::mousePressEvent(QMouseEvent* event) { OnMouseButton(event, false); }

void CReportCtrl::mouseDoubleClickEvent(QMouseEvent* event) { OnMouseButton(event, true); }

void CReportCtrl::OnMouseButton(QMouseEvent* event, bool doubleClick) {
  const QPoint pos = event->position().toPoint();
  const QModelIndex hit = indexAt(pos);
  const int row = hit.isValid() ? hit.row() : -1;
  const int column = hit.isValid() ? hit.column() : -1;
  const bool left = event->button() == Qt::LeftButton;
  // This and the states below are read before the list handles the click, which moves selection
  // and focus.
  const bool wasChecked = row >= 0 && GetCheck(row);
  const bool wasEditing = IsEditing();
  const int both = RR_SELECTED | RR_FOCUSED;
  // True when the row was chosen before this click. The first click on a row therefore just
  // selects it, and a later one may open the edit.
  const bool wasChosen = left && row >= 0 && (GetRowState(row) & both) == both;

  EndEdit(TRUE);
  // The list's own handling: selection, and the check box under the pointer.
  if (doubleClick) QTableWidget::mouseDoubleClickEvent(event);
  else QTableWidget::mousePressEvent(event);
  // Sets the opposite of the state before the click, not of the current one, so the result holds
  // whatever the base handling did.
  if (left && column == 0 && CheckBoxRect(row).contains(pos)) SetRowChecked(row, !wasChecked);

  const bool changed = row >= 0 && (GetCheck(row) != FALSE) != wasChecked;
  if (m_nCheckMode != 0 && changed) {
    if (m_nCheckMode == 3) {
      // Mode 3 shows the boxes but puts back a state changed by the mouse.
      SetRowChecked(row, wasChecked);
      return;
    }
    if (m_nCheckMode == 1) {
      // The row is selected first, so the parent finds it as the selection when the message
      // arrives.
      SelectOnly(row);
      // The parent may remove or refill rows while it handles this, so
      // nothing below may use `row` afterwards.
      SendMessage(NotifyTarget(), WM_REPORT_CHECK_CHANGED, static_cast<WPARAM>(row),
                  static_cast<LPARAM>(MouseMessage(event->button(), doubleClick)));
      return;
    }
  }
  // A click that closed an edit or changed a box does not open a new edit.
  if (left && m_bAllowEdit && !changed && !wasEditing && wasChosen && column == kEditColumn) StartEdit(row, column);
}

// ---- in-place edit ------------------------------------------------------------

BOOL CReportCtrl::StartEdit(int row, int column) {
  if (!m_bAllowEdit || row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return FALSE;
  // Already open on this cell: the typed text stays as it is.
  if (row == m_nEditRow && column == m_nEditCol) return TRUE;
  EndEdit(TRUE);
  m_nEditRow = row;
  m_nEditCol = column;
  SelectOnly(row);
  const int align = EditAlignOf(m_columnFormats[column]);
  // The line edit is created on first use and then reused; the viewport owns it. Its alignment is
  // set again when the new column's differs.
  if (!m_pEdit || align != m_nEditAlign) {
    if (!m_pEdit) {
      m_pEdit = new QLineEdit(viewport());
      m_pEdit->setFrame(true);
      // Lets eventFilter see the keys before the line edit does.
      m_pEdit->installEventFilter(this);
    }
    m_nEditAlign = align;
    m_pEdit->setAlignment(AlignmentOf(m_columnFormats[column]));
  }
  m_pEdit->setFont(font());
  QRect cell = visualRect(model()->index(row, column));
  // Leaves a picture in front of the text uncovered; the first column's edit covers its whole
  // cell.
  if (column > 0 && !m_smallImages.isEmpty() && HasCellImage(row, column)) cell.setLeft(cell.left() + kImageIndent);
  m_pEdit->setGeometry(cell);
  m_pEdit->setText(GetItemText(row, column));
  m_pEdit->show();
  m_pEdit->selectAll();
  m_pEdit->setFocus();
  return TRUE;
}

// Closes the edit and reports whether its text differed from the cell's, if bCompare asks for
// that. The cell's text is left as it is. Without an open edit it does nothing and gives FALSE.
BOOL CReportCtrl::EndEdit(BOOL bCompare) {
  if (!IsEditing()) return FALSE;
  const bool differs = bCompare && m_pEdit->text() != GetItemText(m_nEditRow, m_nEditCol);
  // Asked before hiding, since a hidden widget loses the focus. The list then takes it over, so
  // keys go on working there.
  const bool hadFocus = m_pEdit->hasFocus();
  m_nEditRow = m_nEditCol = -1;
  m_pEdit->hide();
  if (hadFocus) setFocus();
  return differs ? TRUE : FALSE;
}

// ---- keys ---------------------------------------------------------------------

void CReportCtrl::keyPressEvent(QKeyEvent* event) {
  // The space bar never toggles a check box.
  if (event->key() == Qt::Key_Space && !IsEditing()) {
    // Accepted, so the key does not travel on to the parent window either.
    event->accept();
    return;
  }
  QTableWidget::keyPressEvent(event);
}

bool CReportCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_pEdit && event->type() == QEvent::KeyPress && IsEditing())
    return OnEditKey(static_cast<QKeyEvent*>(event));
  return QTableWidget::eventFilter(watched, event);
}

bool CReportCtrl::OnEditKey(QKeyEvent* event) {
  // Copied first, because EndEdit resets both members to -1.
  const int row = m_nEditRow, column = m_nEditCol;
  switch (event->key()) {
    case Qt::Key_Tab:
      EndEdit(TRUE);
      // Past the last column the edit returns to the first of the same row: in a list of seven,
      // column 6 leads to 0.
      StartEdit(row, column + 1 < columnCount() ? column + 1 : 0);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: EndEdit(TRUE); return true;
    case Qt::Key_Escape: EndEdit(FALSE); return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const int next = event->key() == Qt::Key_Up ? row - 1 : row + 1;
      if (next < 0 || next >= rowCount()) {
        QTableWidget::keyPressEvent(event);  // the list's own handling; the edit stays
        return true;
      }
      EndEdit(TRUE);
      // StartEdit places the edit by the cell's visible rectangle, so the row has to be scrolled
      // into view before.
      scrollTo(model()->index(next, column));
      StartEdit(next, column);
      return true;
    }
    // Other keys go on to the line edit as ordinary typing.
    default: return false;
  }
}
