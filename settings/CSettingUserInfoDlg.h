#pragma once
// The editing area of the user page: user groups, users, roles and the
// scrolling subtitle. The rules are UserAdmin's; this page reads the fields,
// shows the answer in its message box and, after a change, saves the file
// and refreshes the trees through the main window.
#include <QImage>
#include <QWidget>

#include <map>

#include "core/Records.h"
#include "settings/UserAdmin.h"

class CResMsgDlg;
class QComboBox;
class QLineEdit;

class CSettingUserInfoDlg : public QWidget {
  Q_OBJECT
 public:
  enum {
    IDD = 144,
    IDC_EDIT_GROUP = 1099,
    IDC_COMBO_ROLE = 1079,
    IDC_BTN_GROUP_MODIFY = 1080,
    IDC_BTN_GROUP_DEL = 1081,
    IDC_BTN_GROUP_ADD = 1082,
    IDC_EDIT_USER = 1083,
    IDC_COMBO_GROUP = 1085,
    IDC_EDIT_PASSWORD = 1084,
    IDC_EDIT_CONFIRM = 1086,
    IDC_BTN_USER_MODIFY = 1087,
    IDC_BTN_USER_DEL = 1088,
    IDC_BTN_USER_ADD = 1089,
    IDC_EDIT_ROLE = 1106,
    IDC_CHECK_SURPTZ = 1006,
    IDC_CHECK_RECORD = 1011,
    IDC_CHECK_ALARM = 1090,
    IDC_CHECK_PTZ = 1091,
    IDC_CHECK_USERMANAGER = 1092,
    IDC_CHECK_HIGHLEVE = 1093,
    IDC_BTN_ROLE_MODIFY = 1094,
    IDC_BTN_ROLE_DEL = 1095,
    IDC_BTN_ROLE_ADD = 1096,
    IDC_EDIT_SUBTITLE = 1048,
    IDC_BTN_SUBTITLE_SAVE = 1352,
  };

  explicit CSettingUserInfoDlg(QWidget* parent = nullptr);

  void ShowUserInfo(const UserInfo* user);
  void ShowGroupInfo(const UserGroupInfo* group);
  void ShowRoleInfo(const RoleInfo* role);

  void OnBnClickedBtnGroupAdd();
  void OnBnClickedBtnGroupDel();
  void OnBnClickedBtnGroupModify();
  void OnBnClickedBtnUserAdd();
  void OnBnClickedBtnUserDel();
  void OnBnClickedBtnUserModify();
  void OnBnClickedBtnRoleAdd();
  void OnBnClickedBtnRoleDel();
  void OnBnClickedBtnRoleModify();
  void OnBnClickedBtnSubtitleSave();

  // For tests and the main window.
  QWidget* Ctrl(int id) const;
  CResMsgDlg* MsgDlg() const { return m_pResMsgDlg; }
  int LastMessage() const { return m_nLastMessage; }
  const UserInfo& ShownUser() const { return m_oUserInfo; }
  const UserGroupInfo& ShownGroup() const { return m_oGroupInfo; }
  const RoleInfo& ShownRole() const { return m_oRoleInfo; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void BuildControls();
  void FillRoleCombo();
  void FillGroupCombo();
  void Message(int id);
  // Shows the answer; after a change saves UserInfo.xml. True on a change.
  bool Finish(int msg);
  std::string Gbk(int id) const;
  useradmin::Rights CheckedRights() const;
  void SetCheckedRights(const useradmin::Rights& rights);
  QLineEdit* Edit(int id) const;
  QComboBox* Combo(int id) const;

  std::map<int, QWidget*> m_ctrls;
  CResMsgDlg* m_pResMsgDlg = nullptr;
  UserInfo m_oUserInfo{};
  UserGroupInfo m_oGroupInfo{};
  RoleInfo m_oRoleInfo{};
  useradmin::UserAdmin m_admin;
  int m_nLastMessage = 0;
  QImage m_imgBack;
};
