/*
 * Lays out the form for a new account and, on OK, turns its fields into a _UserAccountInfo. OnOK
 * runs the checks one after another and stops at the first failure with a message, leaving the
 * dialog open with its input. The account goes to the recorder through the page and joins the
 * page's list only after SendAccount succeeds.
 */
#include "haldenconfig/CAddUserDlg.h"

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
// Counted after conversion to GBK: seven Chinese characters and one letter make 15 bytes and pass,
// eight Chinese characters make 16 and are refused.
constexpr size_t kNameLimit = 15;
constexpr int kPasswordLimit = 16;
constexpr int kNameTooLong = 1388, kNameTaken = 1369, kPasswordsDiffer = 1367, kBadEmail = 1365;
}  // namespace

CAddUserDlg::CAddUserDlg(CUserConfigDlg* page)
    : CUserInputDlg(page, kDialogId, LoadStr(4001), kMessageId, kAcknowledgeId) {
  struct Row {
    int labelId;
    int label;
  };
  // Control id and string id of each label, top to bottom. The 32 pixel step must match the edit
  // fields placed below at 15, 47, 79 and 111.
  const Row rows[] = {{2138, 4003}, {2046, 4004}, {2048, 4005}, {2050, 4086}, {2052, 4006}};
  int y = 15;
  for (const Row& r : rows) {
    auto* label = Input(new QLabel(LoadStr(r.label), this));
    NameByControlId(label, r.labelId);
    label->setGeometry(20, y + 3, 80, 18);
    y += 32;
  }
  auto edit = [this](int id, int y, bool masked) {
    auto* e = Input(new QLineEdit(this));
    NameByControlId(e, id);
    if (masked) {
      e->setEchoMode(QLineEdit::Password);
      e->setMaxLength(kPasswordLimit);
    }
    e->setGeometry(110, y, 170, 24);
    return e;
  };
  m_name = edit(kNameId, 15, false);
  m_password = edit(kPasswordId, 47, true);
  m_confirm = edit(kConfirmId, 79, true);
  m_email = edit(kEmailId, 111, false);
  m_status = StatusList(kStatusId);
  ConfirmAndCancel(kOkId, LoadStr(4002), kCancelId, [this] { OnOK(); });
}

void CAddUserDlg::OnOK() {
  _UserAccountInfo account;
  account.Username = kavo::ToGbk(m_name->text());
  account.Password = TypedPassword(*m_password);
  account.Email = kavo::ToGbk(m_email->text());
  // The recorder counts the name in bytes of its own encoding.
  if (account.Username.size() > kNameLimit) return ShowMessage(LoadStr(kNameTooLong), 165);
  if (m_page->FindAccount(account.Username)) return ShowMessage(LoadStr(kNameTaken), 195);
  if (m_password->text() != m_confirm->text()) return ShowMessage(LoadStr(kPasswordsDiffer), 165);
  // The e-mail address is optional; its form is checked only when one was typed.
  if (!account.Email.empty() && !IsValidEmail(account.Email)) return ShowMessage(LoadStr(kBadEmail), 250);
  account.LoginStat = "2";
  // Any index other than 1, including -1 for no choice, is sent as "0".
  account.Status = m_status->currentIndex() == 1 ? "1" : "0";
  // A '0' is an unticked box in the permission dialog, so a new account starts without
  // permissions.
  account.LocalAuthority = "000000000";
  account.RemoteAuthority = "000000000";
  if (!m_page->SendAccount(kUserAdd, account, CUserConfigDlg::kAddRefused)) return;
  m_page->AppendAccount(account);
  close();
}

}  // namespace halden
