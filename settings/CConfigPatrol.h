#pragma once
// The "Patrol" tab of the system configuration: player tours, one per video
// window of each screen, and TV tours, one per decoder. The list box names
// the windows or decoders, the report list shows the points of the chosen
// tour; Add and Modify open the add-tour dialog on that list, Delete
// removes a row, and Save writes the tour to Config/PatrolInfo.xml and into
// the tour list the video managers read.
#include <QRect>
#include <QWidget>

#include <vector>

#include "core/PatrolInfo.h"

class CReportCtrl;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabBar;

class CConfigPatrol : public QWidget {
 public:
  enum { IDD = 236 };
  explicit CConfigPatrol(QWidget* parent);
  // The page's width for its two lists side by side, with a margin.
  int WidthNeeded() const;

  void UpdatePatrolPage();
  // The player tab for screen prefix "Player", "PlayerEx1".."PlayerEx3".
  void ShowPlayerTab(const char* prefix);
  void OnSelchangeList();
  void OnBnClickedAdd();
  void OnBnClickedModify();
  void OnBnClickedDelete();
  int OnBnClickedSave();
  // The rows as points of the current tab.
  std::vector<PatrolPointInfo> RowsAsPoints() const;

  char m_szDecodeName[256] = {};
  QListWidget* m_lstName;        // 1313
  CReportCtrl* m_lstPoint;       // 1314
  QTabBar* m_tab;                // 1351
  QLabel* m_lblList;             // 1347
  QRadioButton* m_radScreen[4];  // 1386, 1385, 1387, 1388: main screen, extension 1..3
  QPushButton* m_btnAdd;
  QPushButton* m_btnModify;
  QPushButton* m_btnDelete;
  QPushButton* m_btnSave;

 protected:
  void keyPressEvent(class QKeyEvent* event) override;

 private:
  bool TvTab() const;
  void BuildColumns();
  void ShowPoints();
  int DecoderType() const;
  void UpdateRowButtons();

  QRect m_rcList;
  int m_nPointsLeft = 180;  // where the patrol's list starts, right of the windows' list
};
