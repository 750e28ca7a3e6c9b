#include "live/ILiveHost.h"

#include "live/CVideoManagerDlg.h"
#include "live/CVideoWnd.h"

int ILiveHost::CheckTalkBusy() {
  for (CVideoManagerDlg* m : CVideoManagerDlg::Managers())
    if (m->m_bTalkOn) return -1;
  return 0;
}

int ILiveHost::CloseAllSound() {
  int ret = -1;
  for (CVideoManagerDlg* m : CVideoManagerDlg::Managers())
    if (m->m_bSoundOn) {
      m->OnOpenSound();
      ret = 0;
    }
  SetToolbarFace(ToolbarButton::Sound, 176, 0);
  return ret;
}

void ILiveHost::SetZoomModeAll(int mode) {
  for (CVideoManagerDlg* m : CVideoManagerDlg::Managers()) m->SetZoomMode(mode);
}

namespace {
ILiveHost g_defaultHost;
ILiveHost* g_host = &g_defaultHost;
}  // namespace

ILiveHost* LiveHost() { return g_host; }
void SetLiveHost(ILiveHost* host) { g_host = host ? host : &g_defaultHost; }
