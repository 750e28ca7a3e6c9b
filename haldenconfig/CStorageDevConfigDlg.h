#pragma once
// The disk page: the recorder's disks with their use and state, formatting
// the selected disk (after the operator confirms), and what the recorder
// does when its disks are full, sent as soon as the operator chooses.
#include <QString>

#include <map>
#include <string>

#include "haldenconfig/CConfigPage.h"
#include "haldenconfig/PageAnswers.h"

class CReportCtrl;
class QComboBox;
class QPushButton;

namespace halden {

class CStorageDevConfigDlg : public CConfigPage {
 public:
  static constexpr int kDialogId = 2009;
  static constexpr int kListId = 2118, kFormatId = 2120, kPolicyId = 2019;

  CStorageDevConfigDlg(CTessarDlg* container, QWidget* parent);

  CReportCtrl* List() const { return m_list; }
  QComboBox* Policy() const { return m_policy; }
  QPushButton* FormatButton() const { return m_format; }
  const std::map<int, _StorageDevInfo>& Disks() const { return m_disks; }

  void OnFormat();
  void OnPolicyChosen(int index);

  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void ClearPage() override;
  void OnVerdictLost() override;

 protected:
  void ApplyAnswer(int command, const std::string& text) override;
  // A page narrower than drawn narrows the disk list and keeps Format inside.
  void resizeEvent(QResizeEvent* event) override;

 private:
  void TakeActionAnswers(WPARAM handle);
  bool PageIsShown() const;
  // The policy as the recorder holds it (-1: not read yet); the combo takes
  // no choice before.
  void ShowRecorderPolicy(int policy);

  CReportCtrl* m_list;
  QPushButton* m_format;
  QComboBox* m_policy;
  std::map<int, _StorageDevInfo> m_disks;  // by row
  int m_recorderPolicy = -1;
  // The policy sent whose verdict is not in (-1: none). A read answer now
  // was asked before the choice (the recorder answers in order) and is not
  // shown; one choice at a time.
  int m_policySent = -1;
  bool m_formatAwaited = false;  // a format was sent, its verdict is not in
};

}  // namespace halden
