#pragma once
// The permission dialog: nine local and ten remote permission boxes of one
// account, looked up by name when confirmed.
#include <QWidget>

#include <string>
#include <vector>

#include "haldenconfig/UserAccount.h"

class QCheckBox;

namespace halden {

class CUserConfigDlg;

class CAuthorityUserDlg : public QWidget {
 public:
  static constexpr int kDialogId = 2015, kOkId = 2026;
  static constexpr int kLocalIds[9] = {2149, 2150, 2152, 2154, 2155, 2157, 2159, 2161, 2163};
  static constexpr int kRemoteIds[10] = {2165, 2166, 2167, 2168, 2169, 2171, 2173, 2175, 2178, 2180};

  CAuthorityUserDlg(CUserConfigDlg* page, const _UserAccountInfo& account);
  void OnOK();

 private:
  static void Tick(const std::vector<QCheckBox*>& boxes, const std::string& flags);
  static std::string Flags(const std::vector<QCheckBox*>& boxes);

  CUserConfigDlg* m_page;
  std::string m_username;
  std::vector<QCheckBox*> m_local;
  std::vector<QCheckBox*> m_remote;
};

}  // namespace halden
