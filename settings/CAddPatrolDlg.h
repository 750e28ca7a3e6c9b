#pragma once
// The modal dialog that adds points to a tour or changes one: a device
// picker, the dwell seconds, and for TV tours a layout of 1, 4, 9 or 16
// panes with a camera and a stream per pane. It writes its result straight
// into the tour page's point list; the page stores the list on Save. Add
// mode stays open after each point; modify mode closes after the change.
#include <QDialog>

#include <string>

class CReportCtrl;
class CTreeCtrl;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidgetItem;

class CAddPatrolDlg : public QDialog {
 public:
  enum { IDD = 237, kPanes = 16, kCombos = 9 };
  CAddPatrolDlg(int devType, int mode, int item, CReportCtrl* pointList, QWidget* parent);

  // Layout codes of the DispMode field: 1 pane "0", 4 "1", 9 "9", 16 "16".
  static const char* LayoutCode(int panes);
  int CheckedPanes() const;  // 1 when no layout is checked
  void ApplyLayout(int panes);
  void OnTreeClicked(QTreeWidgetItem* item);
  void OnBnClickedAdd();

  int m_nNextScreen = 0;
  int m_nMode;
  int m_nItem;
  CReportCtrl* m_pPointList;
  int m_nCurScreen = 0;
  int m_nDevType;
  std::string m_strScreen[kPanes];
  CTreeCtrl* m_tree;
  QLineEdit* m_edtStay;
  QLineEdit* m_edtPane[kPanes];
  QRadioButton* m_radLayout[4];  // 1, 4, 9, 16 panes
  QComboBox* m_cmbStream[kCombos];
  QPushButton* m_btnAdd;
  QPushButton* m_btnCancel;

 protected:
  void keyPressEvent(class QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool IsTvTour() const { return m_nDevType != 0; }
  void PlaceControls(class QLabel* stayLabel, class QLabel* const* paneLabels);
  void Say(unsigned id, const QString& prefix = QString());
  void LoadRow();
  void FillTvRow(int row, int panes);
};
