#include "app/CLiveHost.h"

#include "app/CLumoraDlg.h"

CMsgTarget* CLiveHost::MainWnd() { return m_dlg; }
void CLiveHost::RefreshDevStatus() { m_dlg->RefreshDevStatus(); }
void CLiveHost::ResetNVRSpeak(int value) { m_dlg->ResetNVRSpeak(value); }
void CLiveHost::OnNVRSpeakParam(long mirtelId, std::string text) { m_dlg->OnNVRSpeakParam(mirtelId, text.c_str()); }
void CLiveHost::OnNVRSpeakMediaData(long mirtelId, const unsigned char* data, long len, const unsigned char*) {
  m_dlg->OnNVRSpeakMediaData(mirtelId, data, len);
}
