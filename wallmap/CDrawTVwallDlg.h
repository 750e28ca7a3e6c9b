#pragma once
// The TV-wall layout dialog: how many horizontal lines (rows) and vertical
// lines (columns) the grid has, 1 to 20 each. OK rebuilds the grid, which
// drops every monitor.
#include <QDialog>

class CTVWallDlg;
class QComboBox;

class CDrawTVwallDlg : public QDialog {
 public:
  enum { IDD = 241, IDC_COMBO_ROWS = 1327, IDC_COMBO_COLS = 1328, IDC_LABEL_ROWS = 1325, IDC_LABEL_COLS = 1326 };
  CDrawTVwallDlg(CTVWallDlg* owner, QWidget* parent);

  void OnOK();
  QComboBox* RowsCombo() const { return m_comboRows; }
  QComboBox* ColsCombo() const { return m_comboCols; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  CTVWallDlg* m_pOwner;
  QComboBox* m_comboRows;
  QComboBox* m_comboCols;
};
