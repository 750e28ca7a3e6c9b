#pragma once
// The add dialog: a new account's name, password twice, e-mail address and
// enabled state, checked here before anything is sent.
#include "haldenconfig/CUserInputDlg.h"
#include "haldenconfig/UserAccount.h"

class QComboBox;
class QLineEdit;

namespace halden {

class CAddUserDlg : public CUserInputDlg {
 public:
  static constexpr int kDialogId = 2013, kNameId = 2129, kPasswordId = 2131, kConfirmId = 2133, kEmailId = 2135,
                       kStatusId = 2151, kOkId = 2025, kCancelId = 2031, kMessageId = 2156, kAcknowledgeId = 2036;

  explicit CAddUserDlg(CUserConfigDlg* page);
  void OnOK();

 private:
  QLineEdit* m_name;
  QLineEdit* m_password;
  QLineEdit* m_confirm;
  QLineEdit* m_email;
  QComboBox* m_status;
};

}  // namespace halden
