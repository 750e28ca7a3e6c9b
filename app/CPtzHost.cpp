/*
 * Answers the PTZ panel's questions and passes its commands on to the main window, in many cases
 * to the video manager that SelWndManager() returns. The object keeps no state but the main window
 * pointer, so each call looks up the selection afresh. Preset data flows two ways: SetPtzPreset
 * sends a command towards a platform, and RspInvitePreset reports a local device's list to the
 * relay.
 */
#include "app/CPtzHost.h"

#include <cstring>

#include "app/CLumoraDlg.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "devices/DevRecordTeardown.h"
#include "live/CVideoManagerDlg.h"
#include "live/CVideoWnd.h"
#include "live/VssDevInfo.h"
#include "sdk/relk/Relk.h"

CPTZDlg* CPtzHost::Panel() { return m_dlg->m_pPTZDlg; }
// With create false the result may be null. With create true the control is made on first need and
// stored in the main window, so later calls get the same one.
CPTZKeyboardCtrl* CPtzHost::KeyboardCtrl(bool create) {
  if (!m_dlg->m_pPTZKeyboardCtrl && create) m_dlg->m_pPTZKeyboardCtrl = m_dlg->NewKeyboardCtrl();
  return m_dlg->m_pPTZKeyboardCtrl;
}
DevInfo* CPtzHost::GetSelWndDev() { return m_dlg->GetSelWndDev(); }
bool CPtzHost::SelWndShowsPlatform() { return m_dlg->SelWndManager()->IsSelWndVssOpen(); }
int CPtzHost::GetSelWndPtzAddr() { return m_dlg->GetSelWndPtzAddr(); }
void CPtzHost::SendPtzCmd(const char* text) { m_dlg->SendPtzCmd(text); }
void CPtzHost::SetPtzDirection(int code, int pan, int tilt) {
  m_dlg->SelWndManager()->SetPtzDirection(code, pan, tilt);
}
void CPtzHost::SetPtzAdvance(int code) { m_dlg->SelWndManager()->SetPtzAdvance(code); }
// A video server's platform video names its channel in the last character
// of its name; other platform devices have channel 0.
int CPtzHost::SelWndPlatformChannel() {
  CVideoManagerDlg* mgr = m_dlg->SelWndManager();
  const CVideoWnd* w = mgr->Wnd(mgr->m_nSelWnd);
  if (!w || !w->m_bVssOpen || w->m_VssDevInfo.item.nType != 0) return 0;
  return LastDigitOfName(w->m_VssDevInfo.item.szName);
}

void CPtzHost::SetPtzPreset(int channel, int operation, const std::string& text) {
  WriteLog(6, "PTZ: platform preset command, channel=%d, operation=%d, cmd=%s", channel, operation, text.c_str());
  m_dlg->SelWndManager()->SetPtzPreset(channel, text.c_str());
}

// The relay platform hears every preset list a local device reports.
void CPtzHost::RspInvitePreset(const DevInfo& dev, const std::string& text) {
  const int channel = dev.DevType == DEV_TYPE_DVS ? LastDigitOfName(dev.DevName) : 0;
  Relk_RspInvitePreset(RelayKey(dev).c_str(), 0, channel, text.c_str());
}

bool CPtzHost::MainWindowClosing() { return m_dlg->m_bExit != 0; }

// The pointers lead into g_lstDevInfo itself, so they are good only while those entries exist.
// Several devices may match, and no match gives an empty vector.
std::vector<DevInfo*> CPtzHost::FindReplyDevices(const PtzReplySource& source) {
  std::vector<DevInfo*> found;
  for (DevInfo& dev : g_lstDevInfo) {
    // A source of any other kind matches no device. The text comparison reads at most the size of
    // DevId.
    const bool match = source.kind == PtzReplySource::MirtelId
                           ? dev.MirtelId == source.nMirtelId
                           : source.kind == PtzReplySource::DevIdText &&
                                 std::strncmp(dev.DevId, source.DevId.c_str(), sizeof dev.DevId) == 0;
    if (match) found.push_back(&dev);
  }
  return found;
}
