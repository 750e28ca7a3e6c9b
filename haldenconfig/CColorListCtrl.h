#pragma once
// The schedule grid: 7 rows (days) by 49 columns, column 0 the row label and
// columns 1 to 48 the half hours of the day. Every cell holds a state that
// chooses its colour; a click or a dragged band writes the pen's state.
#include <QColor>
#include <QTableWidget>

#include <array>

#include "haldenconfig/CellColours.h"

class QRubberBand;

namespace halden {

class CHeaderCtrlCl;

class CColorListCtrl : public QTableWidget {
 public:
  static constexpr int kRows = 7, kCols = 49;

  explicit CColorListCtrl(QWidget* parent = nullptr);

  // The state that clicks and bands write: 0 and 1 as they are, any other
  // pen writes 2.
  void SetPen(int pen) { m_pen = pen; }
  static int PenState(int pen) { return pen == 0 || pen == 1 ? pen : 2; }

  int State(int row, int col) const { return m_cells[row][col]; }
  void SetState(int row, int col, int state);
  // Cells of columns 1 to 48, row by row, from the digits of `text`; the
  // cells past its end keep their states.
  void LoadSchedule(const QString& text);
  void SetRowHeight();

  CellColours& Colours() { return m_colours; }
  CHeaderCtrlCl* Header() const { return m_header; }
  // The colour of a cell by its state and the colours set.
  QColor CellColour(int row, int col) const;

  // Writes the pen's state into every cell of columns 1 to 48 that the band
  // (in viewport coordinates) overlaps.
  void ApplyBand(const QRect& band);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::array<std::array<int, kCols>, kRows> m_cells;
  int m_pen = 1;
  CellColours m_colours;
  CHeaderCtrlCl* m_header;
  QRubberBand* m_band;
  QPoint m_bandStart;
  bool m_dragging = false;
};

// Whether two rectangles overlap as the grid counts it: the distance of
// their centres is at most half their summed sizes, on both axes.
bool RectsOverlap(const QRect& a, const QRect& b);

}  // namespace halden
