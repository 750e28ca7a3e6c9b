#pragma once
// Placeholder: records the calls the main window makes until the real panel
// exists, with the sub-pages the main window reaches inside it.
#include <QWidget>

#include "devices/CDeviceListDlg.h"
#include "app/placeholders/PlaceholderLog.h"
#include "ui/CGdipButton.h"
#include "core/Records.h"
#include "core/Settings.h"
#include "sys/MsgTarget.h"
#include "sys/WinTypes.h"

// The device settings page is the device management's own.
class CSettingDevInfoDlg;

class CDlgRemoteConfig : public QWidget {
 public:
  explicit CDlgRemoteConfig(QWidget* parent) : QWidget(parent) { hide(); }
  void ShowConfig(DevInfo* /*dev*/) { placeholder::Record("CDlgRemoteConfig::ShowConfig"); }
  void CloseConfig() { placeholder::Record("CDlgRemoteConfig::CloseConfig"); }
};

class CSettingMaintDlg : public QWidget {
 public:
  explicit CSettingMaintDlg(QWidget* parent) : QWidget(parent) {}
  void ShowDevInfo(DevInfo* /*dev*/) { placeholder::Record("CSettingMaintDlg::ShowDevInfo"); }
};

// The record-strategy page; it takes WM_REFRESH_TREE_STATE.
class CSettingRecordDlg : public QWidget, public CMsgTarget {
 public:
  explicit CSettingRecordDlg(QWidget* parent) : QWidget(parent) { hide(); }
  void ShowSchemeInfo(RecSchemeInfo* /*scheme*/) { placeholder::Record("CSettingRecordDlg::ShowSchemeInfo"); }
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    placeholder::Record(placeholder::Call("CSettingRecordDlg::OnMessage", msg, wParam, lParam));
    return 0;
  }
};

class CUserListDlg {
 public:
  void RefreshUserTree() { placeholder::Record("CUserListDlg::RefreshUserTree"); }
  void RefreshRoleTree() { placeholder::Record("CUserListDlg::RefreshRoleTree"); }
};

class CSettingUserInfoDlg {
 public:
  void ShowUserInfo(const UserInfo* /*user*/) { placeholder::Record("CSettingUserInfoDlg::ShowUserInfo"); }
  void ShowGroupInfo(const UserGroupInfo* /*group*/) { placeholder::Record("CSettingUserInfoDlg::ShowGroupInfo"); }
  void ShowRoleInfo(const RoleInfo* /*role*/) { placeholder::Record("CSettingUserInfoDlg::ShowRoleInfo"); }
};

class CCfgManagerDlg : public QWidget {
 public:
  explicit CCfgManagerDlg(const QRect& rect, QWidget* parent)
      : QWidget(parent),
        m_rcStored(rect),
        m_pDevListDlg(new CDeviceListDlg(this)),
        m_pDlgRemoteConfig(new CDlgRemoteConfig(this)),
        m_pSettingMaintDlg(new CSettingMaintDlg(this)),
        m_pSettingRecordDlg(new CSettingRecordDlg(this)),
        m_btnRecord(new CGdipButton(this)) {
    setObjectName("CCfgManagerDlg");
    m_pDevListDlg->hide();  // placed and shown by the real page
    setGeometry(rect);
    placeholder::Record("CCfgManagerDlg::CCfgManagerDlg");
  }
  void ResizeDlg(BOOL /*bMax*/) { placeholder::Record("CCfgManagerDlg::ResizeDlg"); }
  // Each sub-page method sets g_nCfgPage, as the real manager does.
  void ShowDevManage() { ShowSub(0, "ShowDevManage"); }
  void ShowUserManage() { ShowSub(1, "ShowUserManage"); }
  void ShowRecordManage() { ShowSub(2, "ShowRecordManage"); }
  void ShowRemoteConfig() { ShowSub(3, "ShowRemoteConfig"); }
  void ShowRemoteMaintain() { ShowSub(4, "ShowRemoteMaintain"); }
  void LayoutChildWnd() { placeholder::Record("CCfgManagerDlg::LayoutChildWnd"); }
  void SetExtScreenMode(BOOL on) {
    m_bExtScreen = on;
    placeholder::Record(placeholder::Call("CCfgManagerDlg::SetExtScreenMode", on));
  }

  int m_bExtScreen = 0;
  int m_nMonitor = 0;
  QRect m_rcStored;
  CDeviceListDlg* m_pDevListDlg;
  CSettingDevInfoDlg* m_pSettingDevInfoDlg = nullptr;  // the device settings page, when there is one
  CDlgRemoteConfig* m_pDlgRemoteConfig;
  CSettingMaintDlg* m_pSettingMaintDlg;
  CSettingRecordDlg* m_pSettingRecordDlg;
  CUserListDlg m_userListDlg;
  CSettingUserInfoDlg m_settingUserInfoDlg;
  CGdipButton* m_btnRecord;  // "Start Record" / "Stop Record"

 private:
  void ShowSub(int page, const char* name) {
    g_nCfgPage = page;
    m_pSettingRecordDlg->setVisible(page == 2);
    placeholder::Record(std::string("CCfgManagerDlg::") + name);
  }
};
