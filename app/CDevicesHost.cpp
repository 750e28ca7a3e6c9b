/*
 * Carries requests of the device code to the main window's panels, to the relay SDK and to the
 * cloud calls, and also creates the host objects through which other parts of the program reach
 * the same window. InstallDevicesHost keeps these objects in file-wide pointers and publishes them
 * through the Set...Host functions. A method that needs an optional panel looks it up through
 * m_dlg at each call and drops the request or returns a fallback value if the panel does not
 * exist. Methods that name a video grid by number resolve it with Mgr() first.
 */
#include "app/CDevicesHost.h"

#include <cstring>
#include <memory>

#include "app/CAlarmsHost.h"
#include "app/CLiveHost.h"
#include "app/CLoginDlg.h"
#include "app/CLumoraDlg.h"
#include "app/CPtzHost.h"
#include "app/CSettingsHost.h"
#include "app/CVideoToolbarDlg.h"
#include "app/CWallMapHost.h"
#include "core/Settings.h"
#include "devices/CSettingDevInfoDlg.h"
#include "playback/CSearchRecDlg.h"
#include "sdk/cloud/CloudAccount.h"
#include "settings/CCfgManagerDlg.h"
#include "settings/CSettingMaintDlg.h"
#include "settings/CSettingRecordDlg.h"
#include "sys/PeerCall.h"
#include "ui/CResMsgDlg.h"

namespace {
// These pointers own the hosts, while the Set...Host functions receive raw pointers. A host must
// therefore be withdrawn there before its pointer here is reset.
std::unique_ptr<CDevicesHost> g_host;
std::unique_ptr<CLiveHost> g_liveHost;
std::unique_ptr<CAlarmsHost> g_alarmsHost;
std::unique_ptr<CSettingsHost> g_settingsHost;
std::unique_ptr<CPtzHost> g_ptzHost;
std::unique_ptr<CWallMapHost> g_wallMapHost;
}  // namespace

void InstallDevicesHost(CLumoraDlg* dlg) {
  // The old hosts are withdrawn before reset() destroys them, so that nobody is handed a dead
  // object in between. The alarm, PTZ and wall map hosts further down keep the same order: set
  // null, reset, set the new one. With a null dlg the last step sets null again and nothing stays
  // installed. The hosts keep dlg as a raw pointer, so uninstall them before the window is
  // destroyed.
  SetDevicesHost(nullptr);
  SetLiveHost(nullptr);
  SetSettingsHost(nullptr);
  g_host.reset(dlg ? new CDevicesHost(dlg) : nullptr);
  g_liveHost.reset(dlg ? new CLiveHost(dlg) : nullptr);
  SetDevicesHost(g_host.get());
  g_settingsHost.reset(dlg ? new CSettingsHost(dlg) : nullptr);
  SetLiveHost(g_liveHost.get());
  SetAlarmHost(nullptr);
  g_alarmsHost.reset(dlg ? new CAlarmsHost(dlg) : nullptr);
  SetAlarmHost(g_alarmsHost.get());
  SetSettingsHost(g_settingsHost.get());
  SetPtzHost(nullptr);
  g_ptzHost.reset(dlg ? new CPtzHost(dlg) : nullptr);
  SetPtzHost(g_ptzHost.get());
  SetWallMapHost(nullptr);
  g_wallMapHost.reset(dlg ? new CWallMapHost(dlg) : nullptr);
  SetWallMapHost(g_wallMapHost.get());
}

CMsgTarget* CDevicesHost::MainTarget() { return m_dlg; }
std::string CDevicesHost::LocalMac() { return m_dlg->m_szLocalMac; }
void CDevicesHost::RefreshDevStatus() { m_dlg->RefreshDevStatus(); }
void CDevicesHost::RefreshDevTree() { m_dlg->RefreshDevTree(); }
void CDevicesHost::DispatchAlarm(DevInfo* dev, _DEV_ALARM_INFO* info) { m_dlg->DispatchAlarm(dev, info); }

// The forwarding methods of the page switching and the pages behind them.
void CDevicesHost::OnStopWatch(DevInfo* dev, BOOL refresh) { m_dlg->OnStopWatch(dev, refresh); }
void CDevicesHost::ShowDevGroupInfo(const DevGroupInfo* group) { m_dlg->ShowDevGroupInfo(group); }
void CDevicesHost::ShowRecSchemeInfo(RecSchemeInfo* scheme) { m_dlg->ShowRecSchemeInfo(scheme); }
void CDevicesHost::OnDevTreeSelDev(DevInfo* dev) { m_dlg->OnDevTreeSelDev(dev); }
void CDevicesHost::OnDevTreeSelRemoteDev(_VSS_DEV_INFO* item) { m_dlg->OnDevTreeSelRemoteDev(item); }
void CDevicesHost::OnDropDevOnVideoWnd(QWidget* target, DevInfo* dev) { m_dlg->OnDropDevOnVideoWnd(target, dev); }
void CDevicesHost::OnDropDecoderOnTVWall(int x, int y, DevInfo* dev) { m_dlg->OnDropDecoderOnTVWall(x, y, dev); }
void CDevicesHost::OnDropCameraOnTVWall(int x, int y, DevInfo* dev) { m_dlg->OnDropCameraOnTVWall(x, y, dev); }
void CDevicesHost::OnDropDevOnMap(int x, int y, DevInfo* dev) { m_dlg->OnDropDevOnMap(x, y, dev); }
void CDevicesHost::OpenWatchInCurWnd(DevInfo* dev) { m_dlg->OpenWatchInCurWnd(dev); }

// Manager 0 is the main grid, 1.. those of the extension screens in use.
CVideoManagerDlg* CDevicesHost::Mgr(int mgr) {
  // Can be null as well, so callers test the result even for manager 0.
  if (mgr == 0) return m_dlg->m_pVideoManagerDlg;
  if (!g_nMonitorMode || mgr < 0) return nullptr;
  // Counts down along the list: with mgr 2 the first entry lowers it to 1 and the second to 0, so
  // the second screen's manager is returned. A number past the end leaves the loop and gives null.
  for (ExtScreenInfo& ext : m_dlg->m_lstExtScreen)
    if (--mgr == 0) return ext.pVideoMgr;
  return nullptr;
}

// Follows the numbering of Mgr(): with the monitor mode on and two extension screens the count is
// 3, for managers 0 to 2. With the mode off the list is ignored and the count is 1.
int CDevicesHost::VideoMgrCount() { return 1 + (g_nMonitorMode ? static_cast<int>(m_dlg->m_lstExtScreen.size()) : 0); }
int CDevicesHost::VideoMgrWndCount(int mgr) {
  CVideoManagerDlg* m = Mgr(mgr);
  return m ? m->m_nWndCount : 0;
}
bool CDevicesHost::MgrTalkActive(int mgr) {
  CVideoManagerDlg* m = Mgr(mgr);
  return m && m->m_bTalkOn;
}
int CDevicesHost::SetMgrSpeakStatus(int mgr, const char* key, int value) {
  CVideoManagerDlg* m = Mgr(mgr);
  return m ? m->SetSpeakStatus(key, value) : -1;
}
// A missing manager gives -100 here but -1 in SetMgrSpeakStatus and ReopenWatch, so a caller
// cannot test them all for the same value.
int CDevicesHost::AddWatch(int mgr, int wnd, DevInfo* dev) {
  CVideoManagerDlg* m = Mgr(mgr);
  return m ? m->AddWatch(wnd, dev, 1, 0, 0, 1, 1, 1) : -100;
}
int CDevicesHost::FindVideoWnd(int mgr, QWidget* w) {
  CVideoManagerDlg* m = Mgr(mgr);
  if (!m || !w) return -1;
  // A match is the video window itself or a widget two levels inside it. A direct child does not
  // match, because its grandparent is already outside the window.
  QWidget* grandparent = w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr;
  for (int i = 0; i < CVideoManagerDlg::kWndCount; ++i)
    if (m->m_pVideoWnd[i] == w || (grandparent && m->m_pVideoWnd[i] == grandparent)) return i;
  return -1;
}
void CDevicesHost::SelectAndClearWnd(int mgr, int wnd) {
  CVideoManagerDlg* m = Mgr(mgr);
  if (!m) return;
  m->SelectWnd(wnd);
  // wnd indexes the array directly and must lie between 0 and kWndCount - 1, so a -1 from
  // FindVideoWnd has to be sorted out before this call.
  if (m->m_pVideoWnd[wnd]->m_bWatching) m->StopWatch(wnd, 1);
}
void CDevicesHost::ClearAllWatches(int mgr) {
  if (CVideoManagerDlg* m = Mgr(mgr)) m->RemoveAllWatch();
}
// Searches the main grid only and stops the first window that shows the item; a second window with
// the same item keeps running.
bool CDevicesHost::StopVssWatchOf(const _VSS_DEV_INFO& item) {
  CVideoManagerDlg* m = Mgr(0);
  for (int i = 0; m && i < CVideoManagerDlg::kWndCount; ++i) {
    CVideoWnd* w = m->m_pVideoWnd[i];
    const _RELK_DEV_ITEM& shown = w->m_VssDevInfo.item;
    // The MAC and the name must both match. The comparison is bounded by the field sizes, so it
    // ends inside the field even when the text fills it without a terminator.
    if (!w->m_bVssOpen || std::strncmp(shown.szMac, item.item.szMac, sizeof shown.szMac) != 0 ||
        std::strncmp(shown.szName, item.item.szName, sizeof shown.szName) != 0)
      continue;
    w->StopVssWatch();
    return true;
  }
  return false;
}
void CDevicesHost::ShowMgrMessage(int mgr, const QString& text) {
  if (CVideoManagerDlg* m = Mgr(mgr)) m->m_pMsgDlg->ShowMessage(text, 2, 0);
}
void CDevicesHost::MaintDeleteDevice(const char* address) {
  // Only the manager is tested, as the maintenance page is taken to exist whenever the manager
  // does. The map methods rely on the same for m_pMapDlg.
  if (m_dlg->m_pCfgManagerDlg) m_dlg->m_pCfgManagerDlg->m_pSettingMaintDlg->DeleteDevice(address);
}
void CDevicesHost::MapDelDev(const char* devName) {
  if (m_dlg->m_pMapManagerDlg) m_dlg->m_pMapManagerDlg->m_pMapDlg->DelMapDev(devName);
}
void CDevicesHost::TVWallRemoveCamera(const char* devId) {
  if (m_dlg->m_pTVWallManager) m_dlg->m_pTVWallManager->RemoveCamera(devId);
}
// A relay server clicked on the configuration page shows in the device page.
void CDevicesHost::DisplayVssInfo(const std::string& text) {
  CSettingDevInfoDlg* devPage = m_dlg->m_pCfgManagerDlg ? m_dlg->m_pCfgManagerDlg->m_pSettingDevInfoDlg : nullptr;
  if (devPage) devPage->DisplayVssInfo(text.c_str());
}
void CDevicesHost::SetSearchDevInfo(DevInfo* dev) {
  if (m_dlg->m_pSearchRecDlg) m_dlg->m_pSearchRecDlg->SetSearchDevInfo(dev);
}
// False also when the search page has not been made yet.
bool CDevicesHost::RecSearchOnExtScreen() { return m_dlg->m_pSearchRecDlg && m_dlg->m_pSearchRecDlg->m_nMonitor; }
bool CDevicesHost::ConfigOnExtScreen() { return m_dlg->m_pCfgManagerDlg && m_dlg->m_pCfgManagerDlg->m_nMonitor; }
int CDevicesHost::TVWallRemoveDecoder(const DevInfo& dev, int remove) {
  return m_dlg->m_pTVWallManager ? m_dlg->m_pTVWallManager->RemoveDecoder(&dev, remove) : 0;
}
// An empty list can mean that there is no map manager or that it holds no maps; the caller cannot
// tell the two apart.
std::vector<IDevicesHost::MapEntry> CDevicesHost::MapList() {
  std::vector<MapEntry> out;
  if (!m_dlg->m_pMapManagerDlg) return out;
  for (const MapInfo& m : m_dlg->m_pMapManagerDlg->m_pMapDlg->Model().Maps())
    out.push_back({m.szMapName, m.szParentMap});
  return out;
}
// Each pair holds the device name first and the map name second, copied into strings that stay
// valid when the model changes.
std::vector<std::pair<std::string, std::string>> CDevicesHost::MapPlacedDevices() {
  std::vector<std::pair<std::string, std::string>> out;
  if (!m_dlg->m_pMapManagerDlg) return out;
  for (const MapDevInfo& d : m_dlg->m_pMapManagerDlg->m_pMapDlg->Model().Devs())
    out.emplace_back(d.szDevName, d.szMapName);
  return out;
}
std::string CDevicesHost::CurrentMap() {
  return m_dlg->m_pMapManagerDlg ? m_dlg->m_pMapManagerDlg->m_pMapDlg->CurrentMap() : std::string();
}
void CDevicesHost::ShowMap(const std::string& name) {
  if (m_dlg->m_pMapManagerDlg) m_dlg->m_pMapManagerDlg->m_pMapDlg->ShowMap(name);
}

// The relay platform's SDK.
void CDevicesHost::ReportDeviceState(const char* key, int channel, int state) {
  Relk_ReportDeviceState(key, channel, state);
}
void CDevicesHost::NotifyUpdateDeviceList() { Relk_NotifyUpdateDeviceList(); }
void CDevicesHost::InviteDeviceVideo(intptr_t login, const char* key, int stream, int channel) {
  Relk_InviteDeviceVideo(login, key, stream, channel);
}
void CDevicesHost::SetVssToExtScreen(int value) { m_dlg->m_bVssToExtScreen = value; }
void CDevicesHost::SetTalkButtonIdle() {
  if (m_dlg->m_pVideoToolbarDlg) m_dlg->m_pVideoToolbarDlg->m_btnTalk->LoadImageRes(177, "PNG");
}

// What the device settings page reaches.
void CDevicesHost::SelectDevByName(const char* name) { m_dlg->SelectDevByName(name ? name : ""); }
bool CDevicesHost::LoginThroughServer() { return g_bLoginServer != 0; }
// Looks in the main grid. The result points at the window's own record and is no copy, so its
// content changes when the window shows something else. A window that is not watching gives null.
DevInfo* CDevicesHost::WndDevInfo(int wnd) {
  CVideoWnd* w = m_dlg->m_pVideoManagerDlg ? m_dlg->m_pVideoManagerDlg->Wnd(wnd) : nullptr;
  return w && w->m_bWatching ? &w->m_DevInfo : nullptr;
}
// Works on the main grid and differs from AddWatch() in one flag: 1, 0, 0, 1, 0, 1 here against 1,
// 0, 0, 1, 1, 1 there.
int CDevicesHost::ReopenWatch(int wnd, DevInfo* dev) {
  return m_dlg->m_pVideoManagerDlg ? m_dlg->m_pVideoManagerDlg->AddWatch(wnd, dev, 1, 0, 0, 1, 0, 1) : -1;
}
// The strategy page, once the configuration manager has made it.
static CSettingRecordDlg* RecordPage(CLumoraDlg* dlg) {
  return dlg->m_pCfgManagerDlg ? dlg->m_pCfgManagerDlg->m_pSettingRecordDlg : nullptr;
}
bool CDevicesHost::DefaultSchemeReady() {
  CSettingRecordDlg* page = RecordPage(m_dlg);
  return page && page->m_bDefSchemeCreated == 1;
}
void CDevicesHost::AddDevToDefaultScheme(const DevInfo& dev) {
  if (CSettingRecordDlg* page = RecordPage(m_dlg)) page->AddDevToDefaultScheme(dev);
}
void CDevicesHost::SelectDefaultScheme() {
  if (CSettingRecordDlg* page = RecordPage(m_dlg)) page->SelectDefaultScheme();
}
void CDevicesHost::MaintModifyDevName(const DevInfo& dev) {
  if (m_dlg->m_pCfgManagerDlg) m_dlg->m_pCfgManagerDlg->m_pSettingMaintDlg->ModifyDevName(dev);
}
void CDevicesHost::ShowPreviewPage() {
  if (m_dlg->m_pPageDlg) m_dlg->m_pPageDlg->OnBnClickedBtnPreview();
}
void CDevicesHost::StartAutoAdd(UINT delayMs, bool withOnvif) {
  // Both flags are stored before the timer starts, so they are in place whenever it fires.
  m_dlg->m_bAutoAddAsked = 1;
  m_dlg->m_bAutoAddOnvif = withOnvif ? 1 : 0;
  m_dlg->SetTimer(ID_TIMER_AUTOADD, delayMs);
}
// The device page waits for the relay server's answer; the interface goes on meanwhile.
intptr_t CDevicesHost::RelkLogin(const char* ip, int port, const char* user, const char* digest, int32_t* verdict) {
  return kavo::AwaitPeer([&] { return Relk_Login(ip, port, user, digest, verdict); });
}
int CDevicesHost::RelkInviteDeviceList(intptr_t login) { return Relk_InviteDeviceList(login); }
void CDevicesHost::RelkLoginOut(intptr_t login) { Relk_LoginOut(login); }
// Nobody waits for the platform's count of this client.
int CDevicesHost::CloudPostPhonePv() {
  kavo::PeerSend("cloud", [] { ::CloudPostPhonePv(); });
  return 0;
}

// Waits through AwaitPeer like RelkLogin, and returns the cloud call's own result.
int CDevicesHost::CloudSetDevName(const char* devId, const char* utf8Name, const char* user, const char* password) {
  return kavo::AwaitPeer([&] { return ::CloudSetDevName(devId, utf8Name, user, password, 0); });
}

// Called directly on the caller's thread, without AwaitPeer, so the caller is held until the reply
// is there or the call fails.
int CDevicesHost::CloudGetDevInfo(const char* host, int port, const char* devId, const char* user, const char* password,
                                  char* reply, unsigned* size) {
  return ::CloudGetDevInfo(host, port, devId, user, password, reply, size);
}

// Any window other than the map video and the alarm link answers false, and so does one whose
// panel has not been made.
bool CDevicesHost::TalkRequested(TalkWindow window) {
  if (window == kTalkMapVideo)
    return m_dlg->m_pMapManagerDlg && m_dlg->m_pMapManagerDlg->m_pMapDlg->m_pMapVideoDlg->m_pVideoWnd->m_bTalkRequested;
  return window == kTalkAlarmLink && m_dlg->m_pAlmActDlg && m_dlg->m_pAlmActDlg->m_pVideoWnd->m_bTalkRequested;
}

// At most one of the two tests can hold, as window has a single value; for other windows nothing
// happens.
void CDevicesHost::SetTalkWindowStatus(TalkWindow window, const char* key, int value) {
  if (window == kTalkAlarmLink && m_dlg->m_pAlmActDlg) m_dlg->m_pAlmActDlg->SetSpeakStatus(key, value);
  if (window == kTalkMapVideo && m_dlg->m_pMapManagerDlg)
    m_dlg->m_pMapManagerDlg->m_pMapDlg->m_pMapVideoDlg->SetSpeakStatus(key, value);
}

// Uses the same message type and last argument, 2 and 0, as ShowMgrMessage, so a talk message is
// shown alike in the grids and in these two windows.
void CDevicesHost::ShowTalkWindowMessage(TalkWindow window, const QString& text) {
  if (window == kTalkAlarmLink && m_dlg->m_pAlmActDlg) m_dlg->m_pAlmActDlg->m_pMsgDlg->ShowMessage(text, 2, 0);
  if (window == kTalkMapVideo && m_dlg->m_pMapManagerDlg)
    m_dlg->m_pMapManagerDlg->m_pMapDlg->MsgDlg()->ShowMessage(text, 2, 0);
}
