/*
 * Shows an account's two permission strings as check boxes and writes them back on OK. Tick and
 * Flags are each other's inverse: character i of a string belongs to box i, so the order of the id
 * and name arrays is the order of the flags. The dialog keeps just the user name, and OnOK fetches
 * the current account from the page before it sends the change.
 */
#include "haldenconfig/CAuthorityUserDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

#include "haldenconfig/CUserConfigDlg.h"
#include "haldenconfig/HaldenPalette.h"
#include "haldenconfig/HaldenStrings.h"

namespace halden {

namespace {

const int kLocalNames[9] = {4010, 4011, 4012, 4013, 4014, 4015, 4016, 4017, 4018};
const int kRemoteNames[10] = {4010, 4011, 4019, 4020, 4021, 4022, 4023, 4014, 4024, 4017};

// Taking both arrays by reference with the same N makes a box without a name, or a name without a
// box, a compile error.
template <size_t N>
std::vector<QCheckBox*> Boxes(QGroupBox* group, const int (&ids)[N], const int (&names)[N]) {
  std::vector<QCheckBox*> boxes;
  for (size_t i = 0; i < N; ++i) {
    auto* box = new QCheckBox(LoadStr(names[i]), group);
    NameByControlId(box, ids[i]);
    // Two columns, filled row by row: box 3 falls in column 1, row 1, at x = 125, y = 48.
    box->setGeometry(15 + static_cast<int>(i % 2) * 110, 22 + static_cast<int>(i / 2) * 26, 105, 22);
    boxes.push_back(box);
  }
  return boxes;
}

}  // namespace

CAuthorityUserDlg::CAuthorityUserDlg(CUserConfigDlg* page, const _UserAccountInfo& account)
    : QWidget(page, Qt::Dialog), m_page(page), m_username(account.Username) {
  // Closing destroys the dialog, so it must be created with new and not be used by its creator
  // after that.
  setAttribute(Qt::WA_DeleteOnClose);
  NameByControlId(this, kDialogId);
  ApplyLibraryBackground(this);
  setWindowTitle(LoadStr(4007));
  setFixedSize(490, 230);
  auto* local = new QGroupBox(LoadStr(4008), this);
  NameByControlId(local, 2360);
  local->setGeometry(10, 10, 230, 165);
  auto* remote = new QGroupBox(LoadStr(4009), this);
  NameByControlId(remote, 2361);
  remote->setGeometry(250, 10, 230, 165);
  m_local = Boxes(local, kLocalIds, kLocalNames);
  m_remote = Boxes(remote, kRemoteIds, kRemoteNames);
  Tick(m_local, account.LocalAuthority);
  Tick(m_remote, account.RemoteAuthority);
  auto* ok = new QPushButton(LoadStr(2324), this);
  NameByControlId(ok, kOkId);
  ok->setGeometry(205, 190, 80, 26);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
}

void CAuthorityUserDlg::Tick(const std::vector<QCheckBox*>& boxes, const std::string& flags) {
  // Stops at the shorter of the two: boxes beyond the string stay unticked, and a character other
  // than '0' or '1' leaves its box unchanged.
  for (size_t i = 0; i < boxes.size() && i < flags.size(); ++i) {
    if (flags[i] == '1') boxes[i]->setChecked(true);
    if (flags[i] == '0') boxes[i]->setChecked(false);
  }
}

std::string CAuthorityUserDlg::Flags(const std::vector<QCheckBox*>& boxes) {
  std::string flags;
  for (QCheckBox* box : boxes) flags += box->isChecked() ? '1' : '0';
  return flags;
}

void CAuthorityUserDlg::OnOK() {
  const _UserAccountInfo* kept = m_page->FindAccount(m_username);
  if (!kept) return m_page->Say(CUserConfigDlg::kAuthorityRefused);  // gone meanwhile
  // Works on a copy, so the fields without a box here are sent back as they are, and the page's
  // own entry stays unchanged if the recorder refuses.
  _UserAccountInfo account = *kept;
  account.LocalAuthority = Flags(m_local);
  account.RemoteAuthority = Flags(m_remote);
  if (!m_page->SendAccount(kUserModify, account, CUserConfigDlg::kAuthorityRefused)) return;
  m_page->ReplaceAccount(account);
  close();
}

}  // namespace halden
