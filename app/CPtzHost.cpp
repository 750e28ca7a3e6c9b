#include "app/CPtzHost.h"

#include <cstring>

#include "app/CLumoraDlg.h"
#include "core/GlobalLists.h"
#include "live/CVideoManagerDlg.h"

CPTZDlg* CPtzHost::Panel() { return m_dlg->m_pPTZDlg; }
CPTZKeyboardCtrl* CPtzHost::KeyboardCtrl(bool create) {
  if (!m_dlg->m_pPTZKeyboardCtrl && create) m_dlg->m_pPTZKeyboardCtrl = m_dlg->NewKeyboardCtrl();
  return m_dlg->m_pPTZKeyboardCtrl;
}
DevInfo* CPtzHost::GetSelWndDev() { return m_dlg->GetSelWndDev(); }
bool CPtzHost::SelWndShowsPlatform() { return m_dlg->SelWndManager()->IsSelWndVssOpen(); }
int CPtzHost::GetSelWndPtzAddr() { return m_dlg->GetSelWndPtzAddr(); }
void CPtzHost::SendPtzCmd(const char* text) { m_dlg->SendPtzCmd(text); }
void CPtzHost::SetPtzDirection(int code, int pan, int tilt) { m_dlg->SelWndManager()->SetPtzDirection(code, pan, tilt); }
void CPtzHost::SetPtzAdvance(int code) { m_dlg->SelWndManager()->SetPtzAdvance(code); }
int CPtzHost::GetOnvifPresets(DevInfo* dev, std::list<std::string>& presets) {
  return m_dlg->GetOnvifPresets(dev, presets);
}
bool CPtzHost::MainWindowClosing() { return m_dlg->m_bExit != 0; }

std::vector<DevInfo*> CPtzHost::FindReplyDevices(const PtzReplySource& source) {
  std::vector<DevInfo*> found;
  for (DevInfo& dev : g_lstDevInfo) {
    const bool match = source.kind == PtzReplySource::MirtelId
                           ? dev.MirtelId == source.nMirtelId
                           : source.kind == PtzReplySource::DevIdText &&
                                 std::strncmp(dev.DevId, source.DevId.c_str(), sizeof dev.DevId) == 0;
    if (match) found.push_back(&dev);
  }
  return found;
}
