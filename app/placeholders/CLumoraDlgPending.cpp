// Main window services whose behaviour belongs to later subsystems (page
// switching, relay platform, device management). They keep the main window
// complete until those subsystems move them into their own files.
#include <QThread>

#include "app/CLumoraDlg.h"
#include "app/placeholders/PlaceholderLog.h"

void CLumoraDlg::DispatchAlarm(DevInfo*, _DEV_ALARM_INFO*) { placeholder::Record("CLumoraDlg::DispatchAlarm"); }
void CLumoraDlg::RefreshDevStatus() { placeholder::Record("CLumoraDlg::RefreshDevStatus"); }
void CLumoraDlg::RefreshDevTree() { placeholder::Record("CLumoraDlg::RefreshDevTree"); }
DevInfo* CLumoraDlg::GetSelWndDev() {
  DevInfo* dev = nullptr;
  if (m_pActiveVideoMgr) m_pActiveVideoMgr->GetSelDevInfo(&dev);
  return dev;
}
void CLumoraDlg::SaveRemoteDevInfo() { placeholder::Record("CLumoraDlg::SaveRemoteDevInfo"); }
void CLumoraDlg::LoadRemoteDevInfo(const char*, int, const char*, const char*, const char*) {
  placeholder::Record("CLumoraDlg::LoadRemoteDevInfo");
}
void CLumoraDlg::CloseAllRelaySessions() { placeholder::Record("CLumoraDlg::CloseAllRelaySessions"); }
void CLumoraDlg::RunLanDiscovery() { placeholder::Record("CLumoraDlg::RunLanDiscovery"); }
void CLumoraDlg::PlayDefaultGroup() { placeholder::Record("CLumoraDlg::PlayDefaultGroup"); }
void CLumoraDlg::OnHelp() { placeholder::Record("CLumoraDlg::OnHelp"); }
void CLumoraDlg::QueueAgedConnectReports() {}
void CLumoraDlg::BlinkPlatformAlarmIcons() {}
bool CLumoraDlg::MapPageOnExtScreen() const { return false; }
LRESULT CLumoraDlg::OnPendingMessage(UINT, WPARAM, LPARAM) { return 0; }
void CLumoraDlg::CloseBrowserMessageBoxes() {}
void CLumoraDlg::EndOnvifAlarmSubscriptions() { placeholder::Record("CLumoraDlg::EndOnvifAlarmSubscriptions"); }
void CLumoraDlg::ReleaseDeviceControl() { placeholder::Record("CLumoraDlg::ReleaseDeviceControl"); }
void CLumoraDlg::StopPullClient() { placeholder::Record("CLumoraDlg::StopPullClient"); }
void CLumoraDlg::DeleteStreamSessions() { placeholder::Record("CLumoraDlg::DeleteStreamSessions"); }

namespace {
// A worker that has nothing to do yet: it waits until it is told to stop.
void IdleUntil(const std::atomic<bool>& stop) {
  while (!stop) QThread::msleep(20);
}
}  // namespace

void CLumoraDlg::ConnectReportThread() { IdleUntil(m_bStopWorkers); }
void CLumoraDlg::OnvifStateThreadProc() { IdleUntil(m_bStopWorkers); }
void CLumoraDlg::OnvifInfoThread() { IdleUntil(m_bStopWorkers); }
void CLumoraDlg::VssReLoginThread() { IdleUntil(m_bStopWorkers); }
