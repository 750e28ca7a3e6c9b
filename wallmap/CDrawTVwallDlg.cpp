/*
 * Lets the operator pick the size of the TV wall's grid from two combo boxes. Each showing reads
 * the current counts from the owner's model, so a choice that was cancelled earlier is forgotten.
 * OK writes the new counts into the model and then has the owner rebuild and save the grid.
 */
#include "wallmap/CDrawTVwallDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "sys/StringTable.h"
#include "ui/DlgHelpers.h"
#include "wallmap/CTVWallDlg.h"

CDrawTVwallDlg::CDrawTVwallDlg(CTVWallDlg* owner, QWidget* parent) : QDialog(parent), m_pOwner(owner) {
  setObjectName("CDrawTVwallDlg");
  setWindowTitle(LoadString(857));
  auto* grid = new QGridLayout(this);
  auto* rowsLabel = new QLabel(LoadString(858), this);
  auto* colsLabel = new QLabel(LoadString(859), this);
  rowsLabel->setObjectName(QString::number(IDC_LABEL_ROWS));
  colsLabel->setObjectName(QString::number(IDC_LABEL_COLS));
  m_comboRows = new QComboBox(this);
  m_comboCols = new QComboBox(this);
  m_comboRows->setObjectName(QString::number(IDC_COMBO_ROWS));
  m_comboCols->setObjectName(QString::number(IDC_COMBO_COLS));
  // Number i sits at index i - 1, which showEvent relies on: a wall of 4 rows selects index 3,
  // whose text is "4".
  for (int i = 1; i <= 20; ++i) {
    m_comboRows->addItem(QString::number(i));
    m_comboCols->addItem(QString::number(i));
  }
  auto* ok = new QPushButton(LoadString(1065), this);
  auto* cancel = new QPushButton(LoadString(1015), this);
  grid->addWidget(rowsLabel, 0, 0);
  grid->addWidget(m_comboRows, 0, 1);
  grid->addWidget(colsLabel, 1, 0);
  grid->addWidget(m_comboCols, 1, 1);
  grid->addWidget(ok, 2, 0);
  grid->addWidget(cancel, 2, 1);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  setMinimumWidth(kavo::ui::TitleRoom(this));  // the window manager shows the whole title
  adjustSize();
}

void CDrawTVwallDlg::showEvent(QShowEvent* event) {
  if (m_pOwner) {
    m_comboRows->setCurrentIndex(m_pOwner->Model().Rows() - 1);
    m_comboCols->setCurrentIndex(m_pOwner->Model().Cols() - 1);
  }
  QDialog::showEvent(event);
}

void CDrawTVwallDlg::OnOK() {
  if (m_pOwner) {
    // The counts go in first, because ResetGrid builds the cells and saves the model as it then
    // stands.
    m_pOwner->Model().SetLines(m_comboRows->currentText().toInt(), m_comboCols->currentText().toInt());
    m_pOwner->ResetGrid();
  }
  accept();
}
