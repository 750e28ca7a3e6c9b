/*
 * Keeps the recorder's accounts and, beside them, a map from each table row to its account. An
 * answer from the recorder rebuilds both. The button handlers then look up the account of the
 * selected row and either send a delete at once or open a pop-up with that account. A deletion
 * changes the kept accounts only after its request went out, and local changes redraw through
 * FillUserList, so rows and map stay in step.
 */
#include "haldenconfig/CUserConfigDlg.h"

#include <QPushButton>

#include <functional>

#include "core/PeerXml.h"
#include "core/XmlWipe.h"
#include "haldenconfig/CAddUserDlg.h"
#include "haldenconfig/CAuthorityUserDlg.h"
#include "haldenconfig/CEditUserDlg.h"
#include "haldenconfig/CResMsgDlg.h"
#include "haldenconfig/CTessarDlg.h"
#include "haldenconfig/ConfigPageTable.h"
#include "haldenconfig/HaldenPalette.h"
#include "haldenconfig/HaldenStrings.h"
#include "sys/TextCodec.h"
#include "ui/CReportCtrl.h"

namespace halden {

namespace {

constexpr int kNoUserSelected = 1384, kLocal = 1360, kRemote = 1361, kEnabled = 1009, kDisabled = 1010;

// Opens a pop-up of the page, closing an earlier one of the same kind.
template <typename Dialog, typename... Args>
void Open(QPointer<Dialog>& slot, Args&&... args) {
  // The slot is a QPointer, which turns null when its dialog is destroyed, so a pop-up that was
  // closed and deleted earlier is not touched here.
  if (slot) slot->close();
  slot = new Dialog(std::forward<Args>(args)...);
  slot->show();
}

}  // namespace

CUserConfigDlg::CUserConfigDlg(CTessarDlg* container, QWidget* parent)
    : CConfigPage(container, kPageUser, kDialogId, parent), m_list(new CReportCtrl(this)) {
  NameByControlId(m_list, kListId);
  m_list->SetCheckMode(0);
  m_list->ShowGridLines(TRUE);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->AddColumn(0, LoadStr(1011), kavo::ui::LVCFMT_CENTER, 120);
  // Columns 1 to 3 take strings 1012 to 1014.
  for (int i = 1; i < 4; ++i) m_list->AddColumn(i, LoadStr(1011 + i), kavo::ui::LVCFMT_LEFT, 120);
  m_list->setGeometry(10, 35, 490, 330);
  struct Button {
    int id;
    int text;
    std::function<void()> handler;
  };
  const Button buttons[] = {{kAddId, 4001, [this] { OnAddUser(); }},
                            {kDeleteId, 4084, [this] { OnDeleteUser(); }},
                            {kEditId, 4025, [this] { OnEditUser(); }},
                            {kAuthorityId, 4085, [this] { OnSetAuthority(); }}};
  int x = 10;
  for (const Button& b : buttons) {
    auto* button = new QPushButton(LoadStr(b.text), this);
    NameByControlId(button, b.id);
    button->setGeometry(x, 380, 90, 26);
    connect(button, &QPushButton::clicked, this, b.handler);
    // These three are kept because OnUserListChanged switches them with the selection; Add does
    // not depend on it.
    if (b.id == kDeleteId) m_delete = button;
    if (b.id == kEditId) m_edit = button;
    if (b.id == kAuthorityId) m_authority = button;
    x += 100;
  }
  // Connected after the loop, because the handler uses the three button pointers set there.
  connect(m_list, &QTableWidget::itemSelectionChanged, this, [this] { OnUserListChanged(); });
}

CAddUserDlg* CUserConfigDlg::AddDialog() const { return m_addDlg; }
CEditUserDlg* CUserConfigDlg::EditDialog() const { return m_editDlg; }
CAuthorityUserDlg* CUserConfigDlg::AuthorityDialog() const { return m_authorityDlg; }

int CUserConfigDlg::SelectedRow() const {
  const QModelIndexList rows = m_list->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void CUserConfigDlg::OnUserListChanged() {
  // The two built-in accounts are the recorder's first rows: the first
  // cannot be removed or lose permissions, the second not be removed or edited.
  const int row = SelectedRow();
  // With no selection (-1) all three stay enabled, and a click then ends in SelectedAccount's
  // message. Row 0 leaves only Edit, row 1 only Permissions, and rows from 2 on all three.
  m_delete->setEnabled(row < 0 || row >= 2);
  m_edit->setEnabled(row != 1);
  m_authority->setEnabled(row != 0);
}

void CUserConfigDlg::AddRow(const _UserAccountInfo* account) {
  const int row = m_list->GetItemCount();
  m_list->AddRow(row, QString::number(row + 1));
  if (!account) return;
  m_list->SetCellText(row, 1, kavo::FromGbk(account->Username));
  // In the two columns after this one, a value other than "1", an empty one included, reads as
  // remote or disabled.
  m_list->SetCellText(row, 2, LoadStr(account->LoginStat == "1" ? kLocal : kRemote));
  m_list->SetCellText(row, 3, LoadStr(account->Status == "1" ? kEnabled : kDisabled));
}

// Rows without an account are not made again: a map of {0, -1, 1} becomes {0, 1}, and the rows are
// renumbered.
void CUserConfigDlg::FillUserList() {
  m_list->RemoveRows();
  m_rowAccounts.clear();
  for (size_t i = 0; i < m_accounts.size(); ++i) {
    AddRow(&m_accounts[i]);
    m_rowAccounts.push_back(static_cast<int>(i));
  }
  // Called directly, so the buttons are set even when the rebuild emits no selection change.
  OnUserListChanged();
}

void CUserConfigDlg::ApplyAnswer(int command, const std::string& text) {
  CConfigPage::ApplyAnswer(command, text);
  TiXmlDocument doc;
  // Declared after doc and so destroyed before it: the wipe runs on a document that still exists,
  // on every return below.
  const kavo::xml::WipeDocumentOnExit wipeDoc(doc);  // the accounts' passwords
  // Text that does not parse, or has no root element, returns before the list and the accounts are
  // touched.
  if (!kavo::xml::ParsePeerXml(doc, text)) return;
  const TiXmlElement* root = doc.RootElement();
  if (!root) return;
  MarkRead();
  m_list->RemoveRows();
  m_accounts.clear();
  m_rowAccounts.clear();
  for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
    // Child nodes, text included, keep an element from being read as an account. The -1 keeps the
    // map as long as the table, so later rows still find theirs.
    if (!e->NoChildren()) {
      AddRow(nullptr);  // a numbered row without an account
      m_rowAccounts.push_back(-1);
      continue;
    }
    m_accounts.push_back(ReadUserAccount(*e));
    // The pointer serves only for this call, since a later push_back may move the accounts.
    AddRow(&m_accounts.back());
    m_rowAccounts.push_back(static_cast<int>(m_accounts.size()) - 1);
  }
  OnUserListChanged();
}

// Names compare byte for byte in the recorder's encoding, so typed text has to be converted first.
// The result points into m_accounts and holds only until that vector changes.
const _UserAccountInfo* CUserConfigDlg::FindAccount(const std::string& username) const {
  for (const _UserAccountInfo& a : m_accounts)
    if (a.Username == username) return &a;
  return nullptr;
}

const _UserAccountInfo* CUserConfigDlg::SelectedAccount() {
  const int row = SelectedRow();
  // No selection, a row beyond the map and a row without an account all give -1 and the same
  // message.
  const int index = row >= 0 && row < static_cast<int>(m_rowAccounts.size()) ? m_rowAccounts[row] : -1;
  if (index < 0) {
    Say(kNoUserSelected);
    return nullptr;
  }
  return &m_accounts[index];
}

bool CUserConfigDlg::SendAccount(UserOperation operation, const _UserAccountInfo& account, int refusalId) {
  std::string request = BuildUserRequest(operation, account);
  // The guard runs after SendSetConfig has returned, whether or not the request went out.
  const kavo::WipeOnExit wipe(request);  // it carries the account's password
  return SendSetConfig(request, refusalId);
}

void CUserConfigDlg::Say(int id) { m_container->MsgDlg()->ShowMsg(LoadStr(id), 2); }

void CUserConfigDlg::AppendAccount(const _UserAccountInfo& account) {
  m_accounts.push_back(account);
  FillUserList();
}

// The user name is the key: when no kept account has it, none changes and the list is only
// redrawn.
void CUserConfigDlg::ReplaceAccount(const _UserAccountInfo& account) {
  for (_UserAccountInfo& kept : m_accounts)
    if (kept.Username == account.Username) kept = account;
  FillUserList();
}

void CUserConfigDlg::OnAddUser() { Open(m_addDlg, this); }

void CUserConfigDlg::OnDeleteUser() {
  const _UserAccountInfo* account = SelectedAccount();
  if (!account) return;
  // Copied so that the search after the send does not rely on a pointer into m_accounts.
  const std::string name = account->Username;
  if (!SendAccount(kUserDelete, *account, kDeleteRefused)) return;
  for (auto it = m_accounts.begin(); it != m_accounts.end(); ++it)
    if (it->Username == name) {
      // Erasing invalidates the iterator, so the loop must stop here.
      m_accounts.erase(it);
      break;
    }
  FillUserList();
}

void CUserConfigDlg::OnEditUser() {
  if (const _UserAccountInfo* account = SelectedAccount()) Open(m_editDlg, this, *account);
}

void CUserConfigDlg::OnSetAuthority() {
  if (const _UserAccountInfo* account = SelectedAccount()) Open(m_authorityDlg, this, *account);
}

void CUserConfigDlg::ClearPage() {
  CConfigPage::ClearPage();
  // The casts give the three pointers one type for the list; a pop-up that is not open is null and
  // skipped.
  for (QWidget* dialog :
       {static_cast<QWidget*>(m_addDlg), static_cast<QWidget*>(m_editDlg), static_cast<QWidget*>(m_authorityDlg)})
    if (dialog) dialog->close();
  m_accounts.clear();
  FillUserList();
}

}  // namespace halden
