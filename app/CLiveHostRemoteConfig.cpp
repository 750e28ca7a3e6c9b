// The live video's ways into the configuration pages: the maintenance page
// that takes the device-control replies, and each video manager's
// remote-configuration pop-up.
#include <QPointer>

#include <map>

#include "app/CLiveHost.h"
#include "app/CLumoraDlg.h"
#include "app/Panels.h"

CMsgTarget* CLiveHost::MaintenancePage() {
  return m_dlg->m_pCfgManagerDlg ? m_dlg->m_pCfgManagerDlg->MaintenancePage() : nullptr;
}

// One pop-up per video manager, made on first use as the manager's child so
// it goes with the manager.
void CLiveHost::ShowRemoteConfig(CVideoManagerDlg* mgr, const DevInfo& dev) {
  static std::map<CVideoManagerDlg*, QPointer<CRemoteConfigModel>> popups;
  if (!mgr) return;
  QPointer<CRemoteConfigModel>& popup = popups[mgr];
  if (!popup) {
    const QSize size = m_dlg->m_pCfgManagerDlg ? m_dlg->m_pCfgManagerDlg->m_pDlgRemoteConfig->size() : QSize();
    popup = new CRemoteConfigModel(mgr, size);
  }
  popup->ShowConfig(dev);
  popup->show();
  popup->raise();
}
