#pragma once
// The list control of every table in the program: columns defined by one
// column string, a block per row with the caller's pointer and a text
// and background colour per cell, check boxes (mode 1) or locked check boxes
// (mode 3), and an in-place edit that shows a cell's text without ever
// writing it back. A click that changes a check box in mode 1 is reported to
// the parent window with WM_REPORT_CHECK_CHANGED (row, mouse message).
#include <QPixmap>
#include <QString>
#include <QTableWidget>

#include <memory>
#include <vector>

#include "WinStyles.h"
#include "sys/WinTypes.h"

class QLineEdit;
class CMsgTarget;

struct ReportRowData {
  void* pUser = nullptr;
  std::vector<COLORREF> arrTextColor;  // one per column
  std::vector<COLORREF> arrBkColor;    // one per column
};

// Row state bits; a row always holds one bit of each pair. A filter matches
// a row when it is RR_ALL or when all its bits are in the row's state.
enum ReportRowFilter : int {
  RR_ALL = 1,
  RR_SELECTED = 2,
  RR_UNSELECTED = 4,
  RR_CHECKED = 8,
  RR_UNCHECKED = 0x10,
  RR_FOCUSED = 0x20,
  RR_UNFOCUSED = 0x40,
};

struct ReportColumnSpec {
  QString name;
  int width = 100;
  int format = kavo::ui::LVCFMT_LEFT;
};

// "name[,width[,align]];..." with align 1 centre, 2 right, anything else
// left. Empty items and empty parts are skipped (so "a,,1" has width 1);
// nothing is trimmed.
std::vector<ReportColumnSpec> ParseColumnSpec(const QString& spec);

bool RowMatchesFilter(int state, int filter);

class CReportCtrl : public QTableWidget {
  Q_OBJECT
 public:
  explicit CReportCtrl(QWidget* parent = nullptr);
  ~CReportCtrl() override;

  // Columns.
  BOOL DefineColumns(const QString& spec);
  int AddColumn(int position, const QString& name, int format = kavo::ui::LVCFMT_LEFT, int width = 100,
                int subItem = -1);
  BOOL DeleteColumn(int column);
  // Widens each column whose caption is cut, taking the pixels from the
  // columns with room to spare beyond their own captions; the columns'
  // total stays.
  void FitColumnsToHeaders();

  // Rows.
  int AddRow(int index, const QString& text);
  int AddRowWithImage(int index, const QString& text, int image);
  BOOL SetCellText(int row, int column, const QString& text);
  void RemoveRow(int row, BOOL bSelectNext = FALSE);
  int RemoveRows(int filter = RR_ALL);
  int CountRows(int filter = RR_ALL) const;
  BOOL CheckRow(int row, BOOL bCheck);
  BOOL SetRowData(int row, void* p);
  void* GetRowData(int row) const;

  // Colours; COLORREF(-1) is the window-text colour. An index out of range
  // means every row (or column).
  void SetCellTextColor(int row, int column, COLORREF color, BOOL bRedraw = TRUE);
  COLORREF GetCellTextColor(int row, int column) const;
  COLORREF GetCellBkColor(int row, int column) const;

  // Behaviour and look.
  void SetCheckMode(int mode);
  int GetCheckMode() const { return m_nCheckMode; }
  void AllowCellEdit(BOOL bAllow);
  void ShowGridLines(BOOL bShow);
  void SetExStyle(DWORD style);
  DWORD GetExStyle() const { return m_dwExStyle; }
  void SetImageList(const QList<QPixmap>& images, int type = kavo::ui::LVSIL_SMALL);

  // Reading the list as the panels do.
  int GetItemCount() const { return rowCount(); }
  QString GetItemText(int row, int column) const;
  BOOL GetCheck(int row) const;
  int GetRowState(int row) const;
  // Where a row's check box is drawn (empty without check boxes).
  QRect CheckBoxRect(int row) const;

  // In-place edit. StartEdit needs editing allowed and a valid cell;
  // EndEdit hides the edit and, comparing, tells whether its text differs
  // from the cell's (the cell keeps its text either way).
  BOOL StartEdit(int row, int column);
  BOOL EndEdit(BOOL bCompare);
  bool IsEditing() const { return m_nEditRow >= 0; }
  int EditRow() const { return m_nEditRow; }
  int EditColumn() const { return m_nEditCol; }
  QLineEdit* EditWindow() const { return m_pEdit; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Delegate;

  void OnMouseButton(QMouseEvent* event, bool doubleClick);
  bool OnEditKey(QKeyEvent* event);
  void SetRowChecked(int row, bool checked);
  void SelectOnly(int row);
  void ApplyCheckBoxes();
  std::vector<bool> CheckStates() const;
  void RestoreCheckStates(const std::vector<bool>& checks, int oldFirst);
  CMsgTarget* NotifyTarget() const;
  bool HasCellImage(int row, int column) const;
  QTableWidgetItem* Cell(int row, int column);
  ReportRowData* Row(int row) const;
  ReportRowData NewRowData() const;

  // Keep the row blocks and column formats in step with the table.
  void OnRowsInserted(int first, int last);
  void OnRowsRemoved(int first, int last);
  void OnColumnsInserted(int first, int last);
  void OnColumnsRemoved(int first, int last);

  friend class Delegate;
  Delegate* m_delegate;
  QLineEdit* m_pEdit = nullptr;
  BOOL m_bAllowEdit = FALSE;
  int m_nEditRow = -1;
  int m_nEditCol = -1;
  int m_nEditAlign = 0;
  int m_nCheckMode = 1;
  DWORD m_dwExStyle;
  std::vector<std::unique_ptr<ReportRowData>> m_rows;
  std::vector<int> m_columnFormats;
  QList<QPixmap> m_smallImages;
  QList<QPixmap> m_normalImages;
};
