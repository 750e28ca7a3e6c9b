#pragma once
// The small box that asks for an ONVIF camera's login before its network
// settings change. It proposes the login accepted last in this run (the
// factory login at first); OK keeps what was typed for the next time.
#include <QDialog>

#include "sys/WinTypes.h"

class QLineEdit;

// The login accepted last; process-wide, never logged.
extern char g_szAuthUser[256];
extern char g_szAuthPassword[256];

class AuthenticationDlg : public QDialog {
  Q_OBJECT
 public:
  enum { IDD = 366 };
  explicit AuthenticationDlg(QWidget* parent = nullptr);
  int DoModal();
  QLineEdit* UserEdit() const { return m_pUser; }
  QLineEdit* PasswordEdit() const { return m_pPassword; }

 protected:
  BOOL OnInitDialog();
  void OnOK();

 private:
  QLineEdit* m_pUser;
  QLineEdit* m_pPassword;
};
