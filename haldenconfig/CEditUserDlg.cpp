/*
 * Fills its inputs from one account and, on saving, checks them, looks the account up again in the
 * page by name and sends a changed copy. The page's list takes the copy only once it was sent, and
 * a refusal leaves the dialog open with what was typed.
 */
#include "haldenconfig/CEditUserDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "haldenconfig/CUserConfigDlg.h"
#include "haldenconfig/HaldenPalette.h"
#include "haldenconfig/HaldenStrings.h"
#include "sys/TextCodec.h"

namespace halden {

namespace {
constexpr int kPasswordsDiffer = 1367, kBadEmail = 1365;
}  // namespace

CEditUserDlg::CEditUserDlg(CUserConfigDlg* page, const _UserAccountInfo& account)
    : CUserInputDlg(page, kDialogId, LoadStr(4025), kMessageId, kAcknowledgeId), m_username(account.Username) {
  const int labels[] = {4003, 4004, 4005, 4086, 4006};
  for (int i = 0; i < 5; ++i) {
    auto* label = Input(new QLabel(LoadStr(labels[i]), this));
    NameByControlId(label, 2140 + i);
    label->setGeometry(20, 18 + 32 * i, 80, 18);
  }
  auto edit = [this](int id, int y, std::string_view text, bool masked) {
    // Account texts are GBK; they are converted for display here, and OnSave converts the e-mail
    // back.
    auto* e = Input(new QLineEdit(kavo::FromGbk(text), this));
    NameByControlId(e, id);
    if (masked) e->setEchoMode(QLineEdit::Password);
    e->setGeometry(110, y, 170, 24);
    return e;
  };
  QLineEdit* name = edit(kNameId, 15, account.Username, false);
  name->setReadOnly(true);
  name->setEnabled(false);
  m_password = edit(kPasswordId, 47, account.Password, true);
  // Both fields start with the stored password, so a save that leaves them untouched passes the
  // comparison in OnSave.
  m_confirm = edit(kConfirmId, 79, account.Password, true);
  m_email = edit(kEmailId, 111, account.Email, false);
  m_status = StatusList(kStatusId);
  // A status other than "1" shows as entry 0, which OnSave writes as "0".
  m_status->setCurrentIndex(account.Status == "1" ? 1 : 0);
  ConfirmAndCancel(kSaveId, LoadStr(4026), kCancelId, [this] { OnSave(); });
}

void CEditUserDlg::OnSave() {
  if (m_password->text() != m_confirm->text()) return ShowMessage(LoadStr(kPasswordsDiffer), 165);
  const std::string email = kavo::ToGbk(m_email->text());
  // As wide as in the add dialog, so the example address is not cut off.
  if (!email.empty() && !IsValidEmail(email)) return ShowMessage(LoadStr(kBadEmail), 250);
  const _UserAccountInfo* kept = m_page->FindAccount(m_username);
  if (!kept) return m_page->Say(CUserConfigDlg::kEditRefused);  // gone meanwhile
  // Working on a copy carries over the fields this dialog does not show, and leaves the page's
  // entry unchanged if sending fails.
  _UserAccountInfo account = *kept;
  account.Password = TypedPassword(*m_password);
  account.Email = email;
  account.Status = m_status->currentIndex() == 1 ? "1" : "0";
  if (!m_page->SendAccount(kUserModify, account, CUserConfigDlg::kEditRefused)) return;
  m_page->ReplaceAccount(account);
  close();
}

}  // namespace halden
