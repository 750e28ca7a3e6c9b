#pragma once
// The box that asks for a device's user name and password. Every change of
// either edit is copied into the caller's buffer at once (both start empty);
// OK and Cancel only decide the result (IDOK, IDCANCEL). Each edit takes at
// most 255 characters and never more than its buffer holds in the stored
// encoding (GBK).
#include <QDialog>
#include <QString>

#include <cstddef>

class QLabel;
class QLineEdit;

class CInputPasswordDlg : public QDialog {
  Q_OBJECT
 public:
  enum { IDD = 371, kMaxChars = 255 };
  CInputPasswordDlg(const QString& prompt, char* pszUser, size_t userSize, char* pszPassword, size_t passwordSize,
                    QWidget* parent = nullptr);

  int DoModal();
  QLineEdit* UserEdit() const { return m_pUser; }
  QLineEdit* PasswordEdit() const { return m_pPassword; }

 protected:
  void OnInitDialog();
  void reject() override;

 private:
  void Layout();

  QString m_strPrompt;
  char* m_pszUser;
  size_t m_nUserSize;
  char* m_pszPassword;
  size_t m_nPasswordSize;
  QLabel* m_pPrompt;
  QLabel* m_pUserLabel;
  QLabel* m_pPasswordLabel;
  QLineEdit* m_pUser;
  QLineEdit* m_pPassword;
};
