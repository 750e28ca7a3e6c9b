#pragma once
// The edit dialog: an account's password, e-mail address and enabled
// state; the name is fixed. The account is looked up by name when saved.
#include <string>

#include "haldenconfig/CUserInputDlg.h"
#include "haldenconfig/UserAccount.h"

class QComboBox;
class QLineEdit;

namespace halden {

class CEditUserDlg : public CUserInputDlg {
 public:
  static constexpr int kDialogId = 2014, kNameId = 2145, kPasswordId = 2146, kConfirmId = 2147, kEmailId = 2148,
                       kStatusId = 2153, kSaveId = 2299, kCancelId = 2300, kMessageId = 2158, kAcknowledgeId = 14003;

  CEditUserDlg(CUserConfigDlg* page, const _UserAccountInfo& account);
  void OnSave();

 private:
  std::string m_username;
  QLineEdit* m_password;
  QLineEdit* m_confirm;
  QLineEdit* m_email;
  QComboBox* m_status;
};

}  // namespace halden
