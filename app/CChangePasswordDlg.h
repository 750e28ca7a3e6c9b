#pragma once
// The box that makes the administrator replace the initial password at the
// first login: the new password twice; OK only with two equal, non-empty
// texts of at most 32 characters that differ from the initial password.
#include <QDialog>

#include <string>

class CResMsgDlg;
class QLabel;
class QLineEdit;

class CChangePasswordDlg : public QDialog {
 public:
  explicit CChangePasswordDlg(QWidget* parent = nullptr);

  // IDOK (1) with NewDigest() set, or IDCANCEL (2).
  int DoModal();
  // The MD5 digest of the accepted password (GBK bytes), as the user list keeps it.
  const std::string& NewDigest() const { return m_strDigest; }

  QLineEdit* PasswordEdit() const { return m_pPassword; }
  QLineEdit* ConfirmEdit() const { return m_pConfirm; }

  // The string id that refuses this pair, or 0 when it is accepted.
  static int CheckNewPassword(const std::string& password, const std::string& confirm);

  void done(int result) override;

 private:
  QLabel* m_pPrompt;
  QLineEdit* m_pPassword;
  QLineEdit* m_pConfirm;
  CResMsgDlg* m_pMsgDlg;
  std::string m_strDigest;
};
