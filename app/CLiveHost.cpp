/*
 * Gives the live-video code access to the main window's panels, the toolbar, the receive-status
 * queue and the relay SDK. Panels are looked up through m_dlg at each call, and where one may be
 * absent the method drops the call or answers null or false. Data, parameters and stop reports of
 * recorded streams pass through here to the record search page. The relay methods hand their
 * arguments to the SDK and return its result where it has one to give.
 */
#include "app/CLiveHost.h"

#include "app/CVideoToolbarDlg.h"
#include "sys/StringTable.h"

#include "platform/ConnectReports.h"
#include "sys/TickCount.h"

#include "app/CLoginDlg.h"
#include "app/CLumoraDlg.h"
#include "core/GlobalLists.h"
#include "devices/CDeviceListDlg.h"
#include "ptz/CPTZDlg.h"
#include "recording/StorageDisks.h"
#include "sdk/relk/Relk.h"
#include "settings/CCfgManagerDlg.h"

CLiveHost::CLiveHost(CLumoraDlg* dlg) : m_dlg(dlg) {}
// Defined here because destroying m_disks needs the complete CStorageDisks, which the header only
// declares by name.
CLiveHost::~CLiveHost() = default;

CMsgTarget* CLiveHost::MainWnd() { return m_dlg; }

// Answers with the page's FrontEndTarget() and not the page itself, so messages for the search
// have to be posted to that target.
CMsgTarget* CLiveHost::RecordSearchPage() {
  return m_dlg->m_pSearchRecDlg ? m_dlg->m_pSearchRecDlg->FrontEndTarget() : nullptr;
}

bool CLiveHost::HasRecordSearchPage() { return m_dlg->m_pSearchRecDlg != nullptr; }

// The last argument is not used: the search page takes only the data and the frame information.
// Without a page the data is dropped.
void CLiveHost::OnMediaDataRecv(long id, const unsigned char* data, long len, const unsigned char* frameInfo, long) {
  if (m_dlg->m_pSearchRecDlg) m_dlg->m_pSearchRecDlg->OnMediaDataRecv(id, data, len, frameInfo);
}

void CLiveHost::OnMediaParamRecv(long id, std::string text, int kind) {
  if (m_dlg->m_pSearchRecDlg) m_dlg->m_pSearchRecDlg->OnMediaParamRecv(id, text, kind);
}

void CLiveHost::OnDevReplayStop(long id, long status, long value) {
  if (m_dlg->m_pSearchRecDlg) m_dlg->m_pSearchRecDlg->OnDevReplayStop(id, status, value);
}

void CLiveHost::OnDownloadByTimeProgress(long id, long value) {
  if (m_dlg->m_pSearchRecDlg) m_dlg->m_pSearchRecDlg->OnDownloadByTimeProgress(id, value);
}
CMsgTarget* CLiveHost::PtzPanel() { return m_dlg->m_pPTZDlg; }
// The Storage page keeps the logged-in user's folder in the login history.
std::string CLiveHost::StorageFolder() { return CurrentSavePath(); }

bool CLiveHost::StorageFolderPresent(const std::string& gbkFolder) {
  // The disk object is made from StorageDisksFile() once and kept, so later calls test further
  // folders against the same object.
  if (!m_disks) m_disks = std::make_unique<CStorageDisks>(StorageDisksFile());
  return m_disks->Present(gbkFolder);
}

bool CLiveHost::IsPtzPanelVisible() { return m_dlg->m_pPTZDlg && m_dlg->m_pPTZDlg->isVisible(); }
void CLiveHost::ClearPresetList() {
  if (m_dlg->m_pPTZDlg) m_dlg->m_pPTZDlg->ClearPresetList();
}
void CLiveHost::RefreshDevStatus() { m_dlg->RefreshDevStatus(); }
void CLiveHost::ResetNVRSpeak(int value) { m_dlg->ResetNVRSpeak(value); }
void CLiveHost::OnNVRSpeakParam(long mirtelId, std::string text) { m_dlg->OnNVRSpeakParam(mirtelId, text.c_str()); }
// The frame information is left out, since the main window's talk handler takes just the data and
// its length.
void CLiveHost::OnNVRSpeakMediaData(long mirtelId, const unsigned char* data, long len, const unsigned char*) {
  m_dlg->OnNVRSpeakMediaData(mirtelId, data, len);
}
int CLiveHost::CheckTalkBusy() { return m_dlg->CheckTalkBusy(); }
int CLiveHost::CloseAllSound() { return m_dlg->CloseAllSound(); }
void CLiveHost::SetZoomModeAll(int mode) { m_dlg->SetZoomModeAll(mode); }
void CLiveHost::SetActiveVideoMgr(CVideoManagerDlg* mgr) { m_dlg->m_pActiveVideoMgr = mgr; }
// A click on a video window selects what it shows in the device tree.
void CLiveHost::SelectDevTreeItem(const DevInfo& dev) { m_dlg->SelectDevTreeItem(&dev); }
void CLiveHost::SelectVssTreeItem(const _VSS_DEV_INFO& item) { m_dlg->SelectGroupTreeItem(&item); }
// A null device leaves the preset list as it is; emptying it is the task of ClearPresetList.
void CLiveHost::ShowOnvifPresets(DevInfo* dev) {
  if (!m_dlg->m_pPTZDlg) return;
  if (dev) m_dlg->m_pPTZDlg->RefreshOnvifPresets(*dev, true);
}
// The device list exists twice, in the main window and in the configuration manager, and both must
// be refreshed or they would show different states.
void CLiveHost::RefreshVssState() {
  if (m_dlg->m_pDeviceListDlg) m_dlg->m_pDeviceListDlg->RefreshVssState();
  if (m_dlg->m_pCfgManagerDlg && m_dlg->m_pCfgManagerDlg->m_pDevListDlg)
    m_dlg->m_pCfgManagerDlg->m_pDevListDlg->RefreshVssState();
}
void CLiveHost::FocusMainWindow() { m_dlg->setFocus(); }
bool CLiveHost::UnlockScreen() { return m_dlg->AskUnlock(); }
void CLiveHost::OnScreenLocked() { m_dlg->OnScreenLocked(); }
void CLiveHost::SetToolbarFace(ToolbarButton button, int png, int tipStringId) {
  CVideoToolbarDlg* toolbar = MainToolbar();
  if (!toolbar) return;
  // The array is indexed by the ToolbarButton value, so its order must follow that enum. Value 2,
  // for instance, picks 1286, the local record button. A new enumerator needs an entry here, or
  // the index runs past the end.
  const int ids[] = {1021, 1022, 1286, 1284};  // talk, sound, local record, tour
  CGdipButton* b = toolbar->Button(ids[static_cast<int>(button)]);
  if (!b) return;
  b->LoadImageRes(png, "PNG");
  // A tipStringId of 0 changes the picture and leaves the old tip in place.
  if (tipStringId) b->SetTipText(LoadString(tipStringId));
}

bool CLiveHost::IsBroadcastOn() { return MainToolbar() && MainToolbar()->m_bBroadcast; }

void CLiveHost::ToolbarFullDispSwitch() {
  if (MainToolbar()) MainToolbar()->OnBtnFillMode();
}

void CLiveHost::ToolbarStopAll() {
  if (MainToolbar()) MainToolbar()->OnBtnStopAll();
}

bool CLiveHost::LoginThroughServer() { return g_bLoginServer != 0; }

// The tick count is taken at the moment of queueing, so the entry carries the time of the report
// and not that of its later flush.
void CLiveHost::QueueRcvStatus(const char* devId, int channel, int slot, int p2pType) {
  ::QueueRcvStatus(devId, channel, slot, p2pType, GetTickCount());
}

// Without the :: this method would call itself without end.
void CLiveHost::FlushRcvStatus(const char* devId) { ::FlushRcvStatus(devId); }

// The relay SDK for the windows that show remote streams.
void CLiveHost::SetVssToExtScreen(int on) { m_dlg->m_bVssToExtScreen = on; }
void CLiveHost::RelkSetRealDataCallback(const char* key, int streamType, int context, void* player) {
  // The callback and the player go together: a null player also passes a null callback, so
  // RelkRealData is not registered for a key that has nothing to play it.
  Relk_SetRealDataCallback(player ? &CLumoraDlg::RelkRealData : nullptr, key, streamType, context, player);
}
void CLiveHost::RelkInviteCloseDeviceVideo(intptr_t login, const char* key, int streamType, int context) {
  Relk_InviteCloseDeviceVideo(login, key, streamType, context);
}
void CLiveHost::RelkInviteDeviceVideo(intptr_t login, const char* key, int streamType, int context) {
  Relk_InviteDeviceVideo(login, key, streamType, context);
}
void CLiveHost::RelkInvitePreset(intptr_t login, const char* key, int streamType, int channel) {
  Relk_InvitePreset(login, key, streamType, channel);
}
// The three values a, b and c are passed on unchanged and in this order, with no range check here.
int CLiveHost::RelkSetPtzDirection(intptr_t login, const char* key, int streamFlag, int channel, int a, int b, int c) {
  return Relk_SetPtzDirection(login, key, streamFlag, channel, a, b, c);
}
int CLiveHost::RelkSetPtzPreset(intptr_t login, const char* key, int streamFlag, int channel, const char* command) {
  return Relk_SetPtzPreset(login, key, streamFlag, channel, command);
}
int CLiveHost::RelkSetPtzAdvance(intptr_t login, const char* key, int streamFlag, int channel, int value) {
  return Relk_SetPtzAdvance(login, key, streamFlag, channel, value);
}

void CLiveHost::AlarmWndSwitchFullScreen() {
  if (m_dlg->m_pAlmActDlg) m_dlg->m_pAlmActDlg->SwitchFullScreen();
}
// Needs only the map manager to be tested, as its map dialog and that dialog's video box are taken
// to exist with it.
void CLiveHost::MapWndSwitchFullScreen() {
  if (m_dlg->m_pMapManagerDlg) m_dlg->m_pMapManagerDlg->m_pMapDlg->m_pMapVideoDlg->SwitchFullScreen();
}
