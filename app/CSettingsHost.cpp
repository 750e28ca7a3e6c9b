/*
 * Carries requests from the configuration pages to the main window and its child dialogs. Page
 * switches and tree refreshes are plain forwards. Other calls reach into a child such as the
 * toolbar, the record search or the message dialog, and do nothing while that child's pointer is
 * null. The broadcast calls find the live toolbar through MainToolbar() instead of the main
 * window.
 */
#include "app/CSettingsHost.h"

#include "ui/CResMsgDlg.h"

#include "app/CLumoraDlg.h"
#include "app/CVideoToolbarDlg.h"
#include "playback/CSearchRecDlg.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CGdipButton.h"
#include "ui/CResMsgDlg.h"

void CSettingsHost::ShowCfgDevicePage() { m_dlg->ShowCfgDevicePage(); }
void CSettingsHost::ShowCfgUserPage() { m_dlg->ShowCfgUserPage(); }
void CSettingsHost::ShowCfgRecordPage() { m_dlg->ShowCfgRecordPage(); }
void CSettingsHost::ShowCfgRemoteCfgPage() { m_dlg->ShowCfgRemoteCfgPage(); }
void CSettingsHost::ShowCfgRemoteMaintPage() { m_dlg->ShowCfgRemoteMaintPage(); }
void CSettingsHost::RefreshUserTree() { m_dlg->RefreshUserTree(); }
void CSettingsHost::RefreshRoleTree() { m_dlg->RefreshRoleTree(); }
void CSettingsHost::ShowUserInfo(const UserInfo* user) { m_dlg->ShowUserInfo(user); }
void CSettingsHost::ShowUserGroupInfo(const UserGroupInfo* group) { m_dlg->ShowUserGroupInfo(group); }
void CSettingsHost::ShowRoleInfo(const RoleInfo* role) { m_dlg->ShowRoleInfo(role); }
void CSettingsHost::SetMarqueeText(const std::string& gbkText) { m_dlg->SetMarqueeText(kavo::FromGbk(gbkText)); }

void CSettingsHost::SetAllRecOn(bool on) {
  // Stored before the toolbar check, so the main window's flag is right even when there is no
  // toolbar to show it.
  m_dlg->m_bAllRecording = on ? 1 : 0;
  if (!m_dlg->m_pVideoToolbarDlg) return;
  m_dlg->m_pVideoToolbarDlg->ShowAllRecordState(on);
}

// Changes only the button's face and tip. Unlike SetAllRecOn it leaves m_bAllRecording as it was.
void CSettingsHost::SetScheduledRecFace(bool on) {
  if (m_dlg->m_pVideoToolbarDlg) m_dlg->m_pVideoToolbarDlg->ShowAllRecordState(on);
}

// The strategy page makes the default strategy while the configuration
// manager is still being built; its list shows it when it is entered.
void CSettingsHost::ShowRecSchemeTree() {
  if (m_dlg->m_pCfgManagerDlg) m_dlg->ShowRecSchemeTree();
}

// Every playback window takes the new folder: a window left on the old one
// would put its snapshots where the operator no longer looks.
void CSettingsHost::SetReplaySavePath(int flag, const std::string& gbkPath) {
  if (m_dlg->m_pSearchRecDlg) m_dlg->m_pSearchRecDlg->SetPlayersSavePath(flag, gbkPath);
}

void CSettingsHost::ApplyShowLastFrame() {
  if (m_dlg->m_pVideoManagerDlg) m_dlg->m_pVideoManagerDlg->SetShowLastFrame();
  // Each extra screen has a video manager of its own, which the call above does not reach.
  for (ExtScreenInfo& ext : m_dlg->m_lstExtScreen)
    if (ext.pVideoMgr) ext.pVideoMgr->SetShowLastFrame();
}

void CSettingsHost::ApplyMonitorMode() { m_dlg->ApplyMonitorMode(); }

// With no live toolbar the answer is false.
bool CSettingsHost::BroadcastRunning() { return MainToolbar() && MainToolbar()->m_bBroadcast; }

void CSettingsHost::StopBroadcast() {
  if (MainToolbar()) MainToolbar()->StopBroadcast();
}

bool CSettingsHost::MainWndMaximized() { return m_dlg->m_bMaximized != 0; }
bool CSettingsHost::MainWndExiting() { return m_dlg->m_bExit != 0; }
void CSettingsHost::ShowMainMessage(const QString& text) {
  // Without a message dialog the text is dropped.
  if (m_dlg->m_pResMsgDlg) m_dlg->m_pResMsgDlg->ShowMessage(text, 2, 0);
}
