#pragma once
// The library's coloured list: centred columns added with their header
// texts, a selected row in the system's highlight, other rows in the list's,
// the column's or the cell's colours.
#include <QTableWidget>

#include "haldenconfig/CellColours.h"

namespace halden {

class CHeaderCtrlCl;

class CListCtrlCl : public QTableWidget {
 public:
  explicit CListCtrlCl(QWidget* parent = nullptr);

  // Appends a centred column of that width at `index`.
  void AddColumn(const QString& text, int index, int width);
  void SetRowHeight();
  CellColours& Colours() { return m_colours; }
  CHeaderCtrlCl* Header() const { return m_header; }

 private:
  CellColours m_colours;
  CHeaderCtrlCl* m_header;
};

}  // namespace halden
