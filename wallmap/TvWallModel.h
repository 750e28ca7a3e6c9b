#pragma once
// The TV wall as data: a grid of cells over the view and the monitors the
// operator drew over whole cells. No widgets here, so the geometry, the
// mouse state machine and the file rules are tested on their own.
//
// TVWallX is the number of ROWS ("Horizontal lines") and TVWallY the number
// of COLUMNS ("Vertical lines"). Cells are numbered column by column:
// n = column * rows + row. Pixels the integer division leaves over at the
// right and bottom belong to no cell.
//
// Monitors hold the DevName of their decoder and camera, never a pointer
// into the device list: a device that is deleted or renamed cannot leave a
// monitor pointing at freed memory; names are resolved when used.
#include <string>
#include <vector>

// A rectangle by its corners, as the grid stores them (right and bottom are
// the next cell's left and top).
struct WallBox {
  int l = 0, t = 0, r = 0, b = 0;
  bool operator==(const WallBox& o) const { return l == o.l && t == o.t && r == o.r && b == o.b; }
  bool StrictlyContains(int x, int y) const { return x > l && x < r && y > t && y < b; }
};

enum MonitorStatus { kMonitorEmpty = 1, kMonitorBound = 2, kMonitorDecoding = 3, kMonitorTouring = 4 };

struct MonitorInfo {
  int nIndex = 0;  // identity number; unique, never reused while the monitor lives
  int nBegin = 0;  // cell at the top-left
  int nEnd = 0;    // cell at the bottom-right
  int Status = 0;
  WallBox box;          // ptBx, ptBy, ptEx, ptEy
  std::string decoder;  // the bound decoder's DevName; empty: none
  std::string camera;   // the camera last sent to it; empty: none
};

class TvWallModel {
 public:
  static constexpr int kMinLines = 1;
  static constexpr int kMaxLines = 20;  // the layout dialog's range
  static constexpr int kInitialLines = 8;

  int Rows() const { return m_rows; }
  int Cols() const { return m_cols; }
  // Values outside 1..20 keep the current count (a file edited by hand or a
  // damaged one must not divide by zero).
  void SetLines(int rows, int cols);

  // Rebuilds the cells for a view of w x h pixels; monitors stay.
  void BuildCells(int w, int h);
  const std::vector<WallBox>& Cells() const { return m_cells; }
  int CellHeight() const { return m_cellH; }
  int CellWidth() const { return m_cellW; }
  // The cell strictly containing the point; -1 for none.
  int CellAt(int x, int y) const;

  std::vector<MonitorInfo>& Monitors() { return m_monitors; }
  const std::vector<MonitorInfo>& Monitors() const { return m_monitors; }
  // Whether both of the monitor's cell numbers name cells of the grid.
  bool HasCells(const MonitorInfo& m) const;
  // The first monitor whose stored rectangle strictly contains the point; -1.
  int MonitorAt(int x, int y) const;
  // No monitor corner strictly inside the rectangle and no rectangle corner
  // strictly inside a monitor; shared edges are allowed.
  bool IsFree(const WallBox& box) const;
  // The identity of the next monitor: one more than the largest in use.
  int NextIndex() const;
  // Recomputes every monitor's corners from its cells (skipping monitors
  // whose cells are gone); the selection follows the selected monitor.
  void UpdateMonitorRects();

  // --- drawing a monitor with the left button
  void BeginDraw(int x, int y);
  // False when the move cancelled the drawing.
  bool MoveDraw(int x, int y);
  // Ends the drawing; true when a monitor was added.
  bool EndDraw();
  bool Drawing() const { return m_drawing; }
  WallBox DrawBox() const { return {m_drawStartX, m_drawStartY, m_drawEndX, m_drawEndY}; }

  // --- selection and moving
  // Selects the first monitor strictly containing the point; its list
  // position or -1.
  int Select(int x, int y);
  void SelectAt(size_t pos);
  const WallBox& Selection() const { return m_selection; }
  int SelectedIndex() const { return m_selected; }
  // The monitor whose corners equal the selection rectangle; -1.
  int SelectedPos() const;
  // Drops monitor `picked` (list position) at the point: over another
  // monitor (both cell numbers differ) the two swap places and keep their
  // states and devices. True when they swapped.
  bool MoveTo(size_t picked, int x, int y);
  // Removes the first monitor strictly containing the point; true if one.
  bool DeleteAt(int x, int y);
  // Binds the decoder to the first monitor strictly containing the point,
  // unbinding it everywhere first; its list position or -1.
  int BindDecoder(int x, int y, const std::string& decoder);
  // 0 when no monitor uses the decoder, 1 when one does; with clear every
  // such monitor goes back to state 1 without devices.
  int RemoveDecoder(const std::string& decoder, bool clear);
  // Clears the camera of every monitor showing it; the number cleared.
  int RemoveCamera(const std::string& camera);
  // Drops all monitors and the selection (the layout changed).
  void ResetMonitors();

 private:
  int m_rows = kInitialLines;
  int m_cols = kInitialLines;
  int m_cellW = 0, m_cellH = 0;
  std::vector<WallBox> m_cells;
  std::vector<MonitorInfo> m_monitors;
  WallBox m_selection;
  int m_selected = -1;
  bool m_drawing = false;
  int m_drawStartX = 0, m_drawStartY = 0, m_drawEndX = 0, m_drawEndY = 0;
  int m_beginCell = 0, m_endCell = 0;
};
