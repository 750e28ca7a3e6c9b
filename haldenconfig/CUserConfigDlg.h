#pragma once
// The user page: the recorder's accounts in a list, and the add, delete,
// edit and permission operations, each sent as one account request. The
// list changes as soon as the SDK takes a request.
#include <QPointer>

#include <string>
#include <vector>

#include "haldenconfig/CConfigPage.h"
#include "haldenconfig/UserAccount.h"

class CReportCtrl;
class QPushButton;

namespace halden {

class CAddUserDlg;
class CAuthorityUserDlg;
class CEditUserDlg;

class CUserConfigDlg : public CConfigPage {
 public:
  static constexpr int kDialogId = 2002, kListId = 2022, kAddId = 2024, kDeleteId = 2030, kEditId = 2035,
                       kAuthorityId = 2038;
  // Refusal texts of the operations.
  static constexpr int kAddRefused = 1364, kDeleteRefused = 1133, kEditRefused = 1373, kAuthorityRefused = 1370;

  CUserConfigDlg(CTessarDlg* container, QWidget* parent);

  CReportCtrl* List() const { return m_list; }
  const UserAccounts& Accounts() const { return m_accounts; }
  CAddUserDlg* AddDialog() const;
  CEditUserDlg* EditDialog() const;
  CAuthorityUserDlg* AuthorityDialog() const;

  void OnAddUser();
  void OnDeleteUser();
  void OnEditUser();
  void OnSetAuthority();
  void OnUserListChanged();
  void FillUserList();

  // Sends one account request; false when nothing went out (the reason
  // shown), in which case nothing here changes.
  bool SendAccount(UserOperation operation, const _UserAccountInfo& account, int refusalId);
  const _UserAccountInfo* FindAccount(const std::string& username) const;
  // After an accepted request.
  void AppendAccount(const _UserAccountInfo& account);
  void ReplaceAccount(const _UserAccountInfo& account);

  // Shows string `id` in the container's message box.
  void Say(int id);
  void ClearPage() override;

 protected:
  void ApplyAnswer(int command, const std::string& text) override;

 private:
  // The kept account of the selected row; nullptr (1384 shown) when no row
  // is selected or the row has no account.
  const _UserAccountInfo* SelectedAccount();
  int SelectedRow() const;
  void AddRow(const _UserAccountInfo* account);

  CReportCtrl* m_list;
  QPushButton* m_delete;
  QPushButton* m_edit;
  QPushButton* m_authority;
  UserAccounts m_accounts;
  // Per row: the index of its account, -1 for a row without one.
  std::vector<int> m_rowAccounts;
  QPointer<CAddUserDlg> m_addDlg;
  QPointer<CEditUserDlg> m_editDlg;
  QPointer<CAuthorityUserDlg> m_authorityDlg;
};

}  // namespace halden
