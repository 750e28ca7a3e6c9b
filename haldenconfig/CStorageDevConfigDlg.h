#pragma once
// The disk page: the recorder's disks with their use and state, formatting
// the selected disk (after the operator confirms), and what the recorder
// does when its disks are full, sent as soon as the operator chooses.
#include <QString>

#include <map>
#include <string>

#include "haldenconfig/CConfigPage.h"

class CReportCtrl;
class QComboBox;
class QPushButton;

namespace halden {

// One disk as the recorder listed it.
struct _StorageDevInfo {
  int nDevIndex = 0;
  int nVerifyMark = 0;
  std::string strName;  // at most kNameKept characters
  int nMounted = 0;
  int nTotal = 0;
  int nUsed = 0;
  int nStatus = 0;
  static constexpr size_t kNameKept = 63;
};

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

 protected:
  void ApplyAnswer(int command, const std::string& text) override;

 private:
  void TakeActionAnswers(WPARAM handle);
  void ApplyPolicyAnswer(const std::string& text);
  bool PageIsShown() const;

  CReportCtrl* m_list;
  QPushButton* m_format;
  QComboBox* m_policy;
  std::map<int, _StorageDevInfo> m_disks;  // by row
};

}  // namespace halden
