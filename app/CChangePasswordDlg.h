#pragma once
// The box that makes the administrator replace the initial password at the
// first login: the new password twice; OK only with two equal texts of 8 to
// 32 characters that differ from the initial password and do not hold the
// user's own name, which is the first thing anyone tries.
#include <QDialog>

#include <QString>

#include <string>

class CResMsgDlg;
class QLabel;
class QLineEdit;

class CChangePasswordDlg : public QDialog {
 public:
  // `user`: the account whose password is replaced.
  explicit CChangePasswordDlg(const QString& user, QWidget* parent = nullptr);

  // IDOK (1) with NewDigest() set, or IDCANCEL (2).
  int DoModal();
  // The MD5 digest of the accepted password (GBK bytes), as the user list keeps it.
  const std::string& NewDigest() const { return m_strDigest; }

  QLineEdit* PasswordEdit() const { return m_pPassword; }
  QLineEdit* ConfirmEdit() const { return m_pConfirm; }

  // The string id that refuses this pair for `user`, or 0 when it is accepted.
  static int CheckNewPassword(const QString& user, const QString& password, const QString& confirm);
  // The refusal the box shows now, or an empty text.
  QString Refusal() const;

  void done(int result) override;

 private:
  QLabel* m_pPrompt;
  QLineEdit* m_pPassword;
  QLineEdit* m_pConfirm;
  CResMsgDlg* m_pMsgDlg;
  QString m_strUser;
  std::string m_strDigest;
};
