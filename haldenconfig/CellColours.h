#pragma once
// Per-column and per-cell colours of the library's owner-drawn lists: a
// background and a text colour, where a cell's own colour wins over its
// column's, and a column's over the list's.
#include <QColor>

#include <map>
#include <utility>

namespace halden {

class CellColours {
 public:
  void SetColColor(int col, const QColor& c) { m_colBack[col] = c; }
  void SetItemColor(int row, int col, const QColor& c) { m_cellBack[{row, col}] = c; }
  void SetColTextColor(int col, const QColor& c) { m_colText[col] = c; }
  void SetItemTextColor(int row, int col, const QColor& c) { m_cellText[{row, col}] = c; }
  void SetTextColor(const QColor& c) { m_text = c; }

  // The background: `fallback`, then the column's, then the cell's.
  QColor Background(int row, int col, const QColor& fallback) const;
  // The text colour: the list's, then the column's, then the cell's.
  QColor Text(int row, int col) const;

 private:
  QColor m_text = Qt::black;
  std::map<int, QColor> m_colBack, m_colText;
  std::map<std::pair<int, int>, QColor> m_cellBack, m_cellText;
};

}  // namespace halden
