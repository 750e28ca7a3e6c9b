#include "app/CDevicesHost.h"

#include <memory>

#include "app/CLumoraDlg.h"
#include "app/placeholders/PlaceholderLog.h"
#include "core/Settings.h"

namespace {
std::unique_ptr<CDevicesHost> g_host;
}  // namespace

void InstallDevicesHost(CLumoraDlg* dlg) {
  SetDevicesHost(nullptr);
  g_host.reset(dlg ? new CDevicesHost(dlg) : nullptr);
  SetDevicesHost(g_host.get());
}

CMsgTarget* CDevicesHost::MainTarget() { return m_dlg; }
std::string CDevicesHost::LocalMac() { return m_dlg->m_szLocalMac; }
void CDevicesHost::RefreshDevStatus() { m_dlg->RefreshDevStatus(); }
void CDevicesHost::RefreshDevTree() { m_dlg->RefreshDevTree(); }
void CDevicesHost::DispatchAlarm(DevInfo* dev, _DEV_ALARM_INFO* info) { m_dlg->DispatchAlarm(dev, info); }

// The forwarding methods of the page switching and the pages behind them.
void CDevicesHost::OnStopWatch(DevInfo*, BOOL) { placeholder::Record("CLumoraDlg::OnStopWatch"); }
void CDevicesHost::ShowDevGroupInfo(const DevGroupInfo*) { placeholder::Record("CLumoraDlg::ShowDevGroupInfo"); }
void CDevicesHost::ShowRecSchemeInfo(RecSchemeInfo*) { placeholder::Record("CLumoraDlg::ShowRecSchemeInfo"); }
void CDevicesHost::OnDevTreeSelDev(DevInfo*) { placeholder::Record("CLumoraDlg::OnDevTreeSelDev"); }
void CDevicesHost::OnDevTreeSelRemoteDev(_VSS_DEV_INFO*) { placeholder::Record("CLumoraDlg::OnDevTreeSelRemoteDev"); }
void CDevicesHost::OnDropDevOnVideoWnd(QWidget*, DevInfo*) { placeholder::Record("CLumoraDlg::OnDropDevOnVideoWnd"); }
void CDevicesHost::OnDropDecoderOnTVWall(int, int, DevInfo*) {
  placeholder::Record("CLumoraDlg::OnDropDecoderOnTVWall");
}
void CDevicesHost::OnDropCameraOnTVWall(int, int, DevInfo*) { placeholder::Record("CLumoraDlg::OnDropCameraOnTVWall"); }
void CDevicesHost::OnDropDevOnMap(int, int, DevInfo*) { placeholder::Record("CLumoraDlg::OnDropDevOnMap"); }
void CDevicesHost::OpenWatchInCurWnd(DevInfo*) { placeholder::Record("CLumoraDlg::OpenWatchInCurWnd"); }

int CDevicesHost::VideoMgrCount() {
  return 1 + (g_nMonitorMode ? static_cast<int>(m_dlg->m_lstExtScreen.size()) : 0);
}
int CDevicesHost::SetMgrSpeakStatus(int, const char*, int) {
  placeholder::Record("CVideoManagerDlg::SetSpeakStatus");
  return -1;
}
int CDevicesHost::AddWatch(int, int, DevInfo*) {
  placeholder::Record("CVideoManagerDlg::AddWatch");
  return -1;
}
void CDevicesHost::MaintDeleteDevice(const char*) { placeholder::Record("CSettingMaintDlg::DeleteDevice"); }
void CDevicesHost::MapDelDev(const char*) { placeholder::Record("CMapDlg::DelMapDev"); }

void CDevicesHost::OnNVRSpeakParam(long mirtelId, const std::string& text) {
  m_dlg->OnNVRSpeakParam(mirtelId, text.c_str());
}
void CDevicesHost::OnNVRSpeakMediaData(long mirtelId, const std::string& data) {
  m_dlg->OnNVRSpeakMediaData(mirtelId, reinterpret_cast<const BYTE*>(data.data()), static_cast<long>(data.size()));
}

// The relay platform's SDK.
void CDevicesHost::ReportDeviceState(const char*, int, int) { placeholder::Record("Relk_ReportDeviceState"); }
void CDevicesHost::NotifyUpdateDeviceList() { placeholder::Record("Relk_NotifyUpdateDeviceList"); }
void CDevicesHost::InviteDeviceVideo(intptr_t, const char*, int, int) { placeholder::Record("Relk_InviteDeviceVideo"); }
