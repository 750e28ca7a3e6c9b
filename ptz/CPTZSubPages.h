#pragma once
// The four sub-pages on the PTZ panel's tab control: presets, timed homing,
// timed patrol and timed line scan. Each shows one list the panel fills
// from the camera's reply and sends its commands through the panel.
#include <QTableWidget>
#include <QTimeEdit>
#include <QWidget>

#include <list>
#include <string>
#include <vector>

#include "ptz/PtzResponse.h"
#include "ptz/PtzTimedRules.h"

class CPTZDlg;
class QPushButton;

// One centred column titled with the tab text; the row last clicked is kept.
class CPTZListPage : public QWidget {
 public:
  CPTZListPage(CPTZDlg* panel, QWidget* parent, int listId, int titleString);
  void FillRows(const std::vector<std::string>& rows);
  int SelectionMark() const;
  QTableWidget* List() const { return m_list; }

 protected:
  QPushButton* AddButton(int id, int textString, int x, int y);
  CPTZDlg* m_panel;
  QTableWidget* m_list;
  int m_nLastRow = 0;
};

class CPTZPresetDlg : public CPTZListPage {
 public:
  CPTZPresetDlg(CPTZDlg* panel, QWidget* parent);
  void UpdatePresetList(const std::list<std::string>& presets);
  void OnBnClickedBtnCall();
  void OnBnClickedBtnAdd();
  void OnBnClickedBtnRemove();
};

class CPTZTimedDlg : public CPTZListPage {
 public:
  CPTZTimedDlg(CPTZDlg* panel, QWidget* parent, ptz::TimedKind kind);
  void UpdateList(const std::vector<PtzTimedItem>& items);
  void SetTimes(int beginMin, int endMin);
  void OnBnClickedBtnAdd();
  void OnBnClickedBtnRemove();
  void OnBnClickedBtnRun();
  void OnBnClickedBtnStop();
  void OnBnClickedBtnBegin();
  void OnBnClickedBtnEnd();

 private:
  ptz::TimedKind m_kind;
  QTimeEdit* m_begin;
  QTimeEdit* m_end;
};
