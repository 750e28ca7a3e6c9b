/*
 * Asks for a new password twice and turns an accepted pair into its digest. DoModal runs the
 * dialog, and closing it with OK goes through done(), which lets CheckNewPassword judge the pair.
 * A refused pair brings up the reason and leaves the dialog open; an accepted one has its digest
 * stored before the dialog closes. NewDigest() is therefore meant to be read after DoModal has
 * returned IDOK.
 */
#include "app/CChangePasswordDlg.h"

#include <QLabel>
#include <QLineEdit>

#include "core/AppUtils.h"
#include "core/Settings.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CResMsgDlg.h"
#include "ui/DlgHelpers.h"
#include "ui/WinStyles.h"

namespace {
// CheckNewPassword returns the refusal ids as they are and 0 for an accepted pair, so none of them
// may be 0.
enum {
  IDS_FIRST_LOGIN = 9101,
  IDS_NEW_PASSWORD = 9102,
  IDS_CONFIRM_PASSWORD = 9103,
  IDS_PASSWORDS_DIFFER = 9104,
  IDS_PASSWORD_UNCHANGED = 9105,
  IDS_PASSWORD_TOO_SHORT = 9110,
  IDS_PASSWORD_HAS_USER = 9111,
  IDS_PASSWORD_EMPTY = 224,
  IDS_PASSWORD_TOO_LONG = 234,
};
constexpr int kMinPasswordChars = 8;
constexpr int kMaxPasswordChars = 32;
}  // namespace

CChangePasswordDlg::CChangePasswordDlg(const QString& user, QWidget* parent) : QDialog(parent), m_strUser(user) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowTitle(kavo::FromGbk(g_strTitle));
  setObjectName("CChangePasswordDlg");
  setFixedSize(340, 150);
  m_pPrompt = new QLabel(LoadString(IDS_FIRST_LOGIN), this);
  m_pPrompt->setGeometry(16, 10, 308, 36);
  m_pPrompt->setWordWrap(true);
  auto* lblNew = new QLabel(LoadString(IDS_NEW_PASSWORD), this);
  lblNew->setGeometry(16, 52, 90, 22);
  m_pPassword = new QLineEdit(this);
  m_pPassword->setGeometry(110, 52, 214, 22);
  auto* lblConfirm = new QLabel(LoadString(IDS_CONFIRM_PASSWORD), this);
  lblConfirm->setGeometry(16, 80, 90, 22);
  m_pConfirm = new QLineEdit(this);
  m_pConfirm->setGeometry(110, 80, 214, 22);
  for (QLineEdit* e : {m_pPassword, m_pConfirm}) {
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(kMaxPasswordChars);
  }
  kavo::ui::AddOkCancel(this, 114, 16);
  m_pMsgDlg = new CResMsgDlg(this);
  m_pPassword->setFocus();
}

// The first failing test decides: a pair of 5 characters that also differs is reported as too
// short. Lengths count UTF-16 units, not GBK bytes.
int CChangePasswordDlg::CheckNewPassword(const QString& user, const QString& password, const QString& confirm) {
  if (password.isEmpty()) return IDS_PASSWORD_EMPTY;
  if (password.size() > kMaxPasswordChars) return IDS_PASSWORD_TOO_LONG;
  if (password.size() < kMinPasswordChars) return IDS_PASSWORD_TOO_SHORT;
  if (password != confirm) return IDS_PASSWORDS_DIFFER;
  // contains() is true for an empty text, so without the isEmpty() test an empty user name would
  // refuse every password. For the user "admin", "MyAdmin77" is refused because case is ignored.
  if (!user.isEmpty() && password.contains(user, Qt::CaseInsensitive)) return IDS_PASSWORD_HAS_USER;
  // The initial password is held as a digest, so the new one has to be hashed the same way, from
  // its GBK bytes, before the two can be compared.
  if (GetMd5String(kavo::ToGbk(password)) == g_szDefaultAdminDigest) return IDS_PASSWORD_UNCHANGED;
  return 0;
}

QString CChangePasswordDlg::Refusal() const { return m_pMsgDlg->isVisible() ? m_pMsgDlg->Text() : QString(); }

void CChangePasswordDlg::done(int result) {
  if (result == kavo::ui::IDOK) {
    const QString password = m_pPassword->text();
    if (int refused = CheckNewPassword(m_strUser, password, m_pConfirm->text())) {
      m_pMsgDlg->ShowMessage(LoadString(refused), CResMsgDlg::kTypeInfo, 0);
      // Leaving without QDialog::done keeps exec() running, with the typed texts still in the
      // fields.
      return;
    }
    m_strDigest = GetMd5String(kavo::ToGbk(password));
  }
  QDialog::done(result);
}

int CChangePasswordDlg::DoModal() {
  setWindowModality(parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
  // Escape ends exec() with 0, which becomes IDCANCEL here.
  return exec() == kavo::ui::IDOK ? kavo::ui::IDOK : kavo::ui::IDCANCEL;
}
