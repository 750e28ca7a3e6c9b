/*
 * Shows a modal box for a user name and a password and keeps the accepted pair in two process-wide
 * GBK buffers. DoModal fills the edits from these buffers before it enters the event loop; OnOK
 * writes the edits back and closes the box, while a cancel leaves the buffers as OnInitDialog left
 * them. Until the first OK, each opening puts the factory login into the buffers again.
 */
#include "devices/AuthenticationDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstring>

#include "sdk/findra/FactoryLogin.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "sys/WinTypes.h"
#include "ui/DlgHelpers.h"
#include "ui/WinStyles.h"

char g_szAuthUser[256] = {};
char g_szAuthPassword[256] = {};

namespace {
bool g_authChosen = false;  // the factory login until the operator accepts one
}

AuthenticationDlg::AuthenticationDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("AuthenticationDlg");
  setFixedSize(260, 120);
  auto* userLabel = new QLabel(this);
  auto* passwordLabel = new QLabel(this);
  m_pUser = new QLineEdit(this);
  m_pPassword = new QLineEdit(this);
  m_pPassword->setEchoMode(QLineEdit::Password);
  kavo::SetDlgCtrlID(userLabel, 1482);
  kavo::SetDlgCtrlID(passwordLabel, 1483);
  kavo::SetDlgCtrlID(m_pUser, 1048);
  kavo::SetDlgCtrlID(m_pPassword, 1049);
  userLabel->setGeometry(10, 12, 70, 22);
  passwordLabel->setGeometry(10, 44, 70, 22);
  m_pUser->setGeometry(85, 12, 160, 22);
  m_pPassword->setGeometry(85, 44, 160, 22);
  kavo::ui::LimitEdit(m_pUser, 255, sizeof g_szAuthUser);
  kavo::ui::LimitEdit(m_pPassword, 255, sizeof g_szAuthPassword);
  kavo::ui::AddOkCancel(this, 80, 10);
  if (auto* ok = qobject_cast<QPushButton*>(kavo::GetDlgItem(this, kavo::ui::IDOK))) {
    // Drops whatever the button was connected to, so that a click runs OnOK alone and the box
    // cannot close before the edits are copied.
    ok->disconnect();
    connect(ok, &QPushButton::clicked, this, &AuthenticationDlg::OnOK);
  }
}

int AuthenticationDlg::DoModal() {
  OnInitDialog();
  return exec();
}

BOOL AuthenticationDlg::OnInitDialog() {
  if (!g_authChosen) {
    const findra::FactoryLogin login = findra::GetFactoryLogin();
    kavo::CopyField(g_szAuthUser, login.user);
    kavo::CopyField(g_szAuthPassword, login.password);
  }
  setWindowTitle(LoadString(1507));
  kavo::SetControlText(kavo::GetDlgItem(this, 1482), LoadString(217));
  kavo::SetControlText(kavo::GetDlgItem(this, 1483), LoadString(218));
  m_pUser->setText(kavo::FromGbk(g_szAuthUser));
  m_pPassword->setText(kavo::FromGbk(g_szAuthPassword));
  return TRUE;
}

void AuthenticationDlg::OnOK() {
  // Cleared whole first, so a shorter login leaves no tail of a longer one in the buffers.
  std::memset(g_szAuthUser, 0, sizeof g_szAuthUser);
  std::memset(g_szAuthPassword, 0, sizeof g_szAuthPassword);
  kavo::CopyField(g_szAuthUser, m_pUser->text());
  kavo::CopyField(g_szAuthPassword, m_pPassword->text());
  g_authChosen = true;
  done(kavo::ui::IDOK);
}
