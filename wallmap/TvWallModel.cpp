/*
 * Keeps the wall's grid, its monitors, the selection and an unfinished drawing in step. Monitors
 * are stored both as cell numbers and as pixel corners: hit tests use the corners, while the cell
 * numbers let the corners be worked out again for another view size. After a change of line counts
 * or view size, call BuildCells and then UpdateMonitorRects, because the cells and corners are
 * stale until then. A drawing runs through BeginDraw, MoveDraw and EndDraw, and any cancelled step
 * makes the later ones do nothing until the next BeginDraw.
 */
#include "wallmap/TvWallModel.h"

#include <algorithm>

namespace {
bool CornerInside(const WallBox& outer, const WallBox& inner) {
  return outer.StrictlyContains(inner.l, inner.t) || outer.StrictlyContains(inner.r, inner.t) ||
         outer.StrictlyContains(inner.l, inner.b) || outer.StrictlyContains(inner.r, inner.b);
}
}  // namespace

// Does not touch the cells, so CellAt and HasCells still answer for the old grid until BuildCells
// runs.
void TvWallModel::SetLines(int rows, int cols) {
  if (rows >= kMinLines && rows <= kMaxLines) m_rows = rows;
  if (cols >= kMinLines && cols <= kMaxLines) m_cols = cols;
}

// SetLines never lets a count drop below 1, so the divisions hold. With 8 x 8 lines and a view of
// 805 x 600, cells are 100 x 75; column 1, row 1 is cell 1 * 8 + 1 = 9 with corners 100, 75, 200,
// 150, and the last 5 pixels on the right have no cell.
void TvWallModel::BuildCells(int w, int h) {
  m_cells.clear();
  m_cellH = h / m_rows;
  m_cellW = w / m_cols;
  for (int c = 0; c < m_cols; ++c)
    for (int r = 0; r < m_rows; ++r)
      m_cells.push_back({c * m_cellW, r * m_cellH, (c + 1) * m_cellW, (r + 1) * m_cellH});
}

// Points on a grid line belong to no cell: with cells 100 wide, x = 100 gives -1.
int TvWallModel::CellAt(int x, int y) const {
  for (size_t i = 0; i < m_cells.size(); ++i)
    if (m_cells[i].StrictlyContains(x, y)) return static_cast<int>(i);
  return -1;
}

bool TvWallModel::HasCells(const MonitorInfo& m) const {
  const int n = static_cast<int>(m_cells.size());
  return m.nBegin >= 0 && m.nBegin < n && m.nEnd >= 0 && m.nEnd < n;
}

int TvWallModel::MonitorAt(int x, int y) const {
  for (size_t i = 0; i < m_monitors.size(); ++i)
    if (m_monitors[i].box.StrictlyContains(x, y)) return static_cast<int>(i);
  return -1;
}

// Both directions are needed: a small box inside a monitor has its own corners inside, while a
// large box around a monitor contains the monitor's corners.
bool TvWallModel::IsFree(const WallBox& box) const {
  for (const MonitorInfo& m : m_monitors)
    if (CornerInside(m.box, box) || CornerInside(box, m.box)) return false;
  return true;
}

int TvWallModel::NextIndex() const {
  if (m_monitors.empty()) return 0;
  // Starts from a real monitor, not from 0, so numbers read from a file may be negative.
  int top = m_monitors.front().nIndex;
  for (const MonitorInfo& m : m_monitors) top = std::max(top, m.nIndex);
  return top + 1;
}

void TvWallModel::UpdateMonitorRects() {
  for (MonitorInfo& m : m_monitors) {
    if (!HasCells(m)) continue;
    m.box = {m_cells[m.nBegin].l, m_cells[m.nBegin].t, m_cells[m.nEnd].r, m_cells[m.nEnd].b};
    // SelectedPos finds the selection by its corners, so the saved rectangle has to change
    // together with the monitor's.
    if (m.nIndex == m_selected) m_selection = m.box;
  }
}

void TvWallModel::BeginDraw(int x, int y) {
  m_drawing = false;
  // A box of no size makes this a plain test of whether the point lies inside a monitor.
  if (!IsFree({x, y, x, y})) return;
  const int cell = CellAt(x, y);
  if (cell < 0) return;
  // Start and end are both the cell's top-left corner, so a click without a move leaves an empty
  // box, which EndDraw turns down.
  m_drawStartX = m_drawEndX = m_cells[cell].l;
  m_drawStartY = m_drawEndY = m_cells[cell].t;
  m_beginCell = cell;
  m_endCell = 0;
  m_drawing = true;
}

bool TvWallModel::MoveDraw(int x, int y) {
  if (!m_drawing) return false;
  if (MonitorAt(x, y) >= 0) return m_drawing = false;
  const int cell = CellAt(x, y);
  // On a grid line or outside the grid the last end cell stays in force.
  if (cell >= 0) {
    m_drawEndX = m_cells[cell].r;
    m_drawEndY = m_cells[cell].b;
    m_endCell = cell;
  }
  // The end is a cell's bottom-right corner and the start a top-left one:
  // a cell left of or above the start cell has its end on or before the
  // start, which would make a flat monitor with its cells reversed.
  if (cell >= 0 && (m_drawEndX <= m_drawStartX || m_drawEndY <= m_drawStartY)) return m_drawing = false;
  // Catches a monitor the pointer went around: dragging from cell 0 to cell 18 on the 100 x 75
  // grid gives 0, 0, 300, 225, which encloses a monitor on cell 9.
  if (!IsFree(DrawBox())) return m_drawing = false;
  return true;
}

bool TvWallModel::EndDraw() {
  if (!m_drawing) return false;
  m_drawing = false;
  const WallBox box = DrawBox();
  if (!IsFree(box) || (box.l == box.r && box.t == box.b)) return false;
  MonitorInfo m;
  m.nIndex = NextIndex();
  m.nBegin = m_beginCell;
  m.nEnd = m_endCell;
  m.Status = kMonitorEmpty;
  m.box = box;
  m_monitors.push_back(m);
  return true;
}

int TvWallModel::Select(int x, int y) {
  const int pos = MonitorAt(x, y);
  if (pos >= 0) SelectAt(static_cast<size_t>(pos));
  return pos;
}

// pos must be a valid list position; it is not checked here.
void TvWallModel::SelectAt(size_t pos) {
  m_selection = m_monitors[pos].box;
  m_selected = m_monitors[pos].nIndex;
}

int TvWallModel::SelectedPos() const {
  if (m_selection == WallBox{}) return -1;
  for (size_t i = 0; i < m_monitors.size(); ++i)
    if (m_monitors[i].box == m_selection) return static_cast<int>(i);
  return -1;
}

bool TvWallModel::MoveTo(size_t picked, int x, int y) {
  if (picked >= m_monitors.size()) return false;
  const int target = MonitorAt(x, y);
  if (target < 0) return false;
  MonitorInfo& a = m_monitors[picked];
  MonitorInfo& b = m_monitors[static_cast<size_t>(target)];
  // Also turns down a drop on the picked monitor itself, where both cells are equal.
  if (a.nBegin == b.nBegin || a.nEnd == b.nEnd) return false;
  std::swap(a.nBegin, b.nBegin);
  std::swap(a.nEnd, b.nEnd);
  std::swap(a.box, b.box);
  // Has to come after the swap, so that the selection takes the new corners.
  SelectAt(picked);
  return true;
}

bool TvWallModel::DeleteAt(int x, int y) {
  const int pos = MonitorAt(x, y);
  if (pos < 0) return false;
  if (m_monitors[static_cast<size_t>(pos)].box == m_selection) {
    m_selection = {};
    m_selected = -1;
  }
  // Later monitors move down one place, so list positions obtained earlier no longer fit.
  m_monitors.erase(m_monitors.begin() + pos);
  return true;
}

int TvWallModel::BindDecoder(int x, int y, const std::string& decoder) {
  const int pos = MonitorAt(x, y);
  if (pos < 0) return -1;
  // Runs before the new binding is set, or it would clear that too. It erases no monitor, so pos
  // stays valid; a point outside all monitors has already returned and leaves the old binding
  // alone.
  RemoveDecoder(decoder, true);
  MonitorInfo& m = m_monitors[static_cast<size_t>(pos)];
  SelectAt(static_cast<size_t>(pos));
  m.Status = kMonitorBound;
  m.decoder = decoder;
  return pos;
}

int TvWallModel::RemoveDecoder(const std::string& decoder, bool clear) {
  int found = 0;
  for (MonitorInfo& m : m_monitors) {
    // An empty name matches nothing; otherwise every unbound monitor would count as a user of it.
    if (decoder.empty() || m.decoder != decoder) continue;
    found = 1;
    if (!clear) break;
    m.Status = kMonitorEmpty;
    m.decoder.clear();
    m.camera.clear();
  }
  return found;
}

// Only the camera name goes; the decoder binding and Status stay as they are.
int TvWallModel::RemoveCamera(const std::string& camera) {
  int cleared = 0;
  for (MonitorInfo& m : m_monitors) {
    if (camera.empty() || m.camera != camera) continue;
    m.camera.clear();
    ++cleared;
  }
  return cleared;
}

void TvWallModel::ResetMonitors() {
  m_monitors.clear();
  m_selection = {};
  m_selected = -1;
}
