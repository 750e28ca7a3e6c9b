/*
 * Answers the alarm pages' requests by passing them to the main window, whose state is read afresh
 * at each call. m_dlg is used without a check, so the main window must outlive this object's use.
 */
#include "app/CAlarmsHost.h"

#include "app/CLumoraDlg.h"
#include "ui/CGdipButton.h"
#include "ui/CResMsgDlg.h"

// Passes the pointer on as it is, null included.
CAlmActDlg* CAlarmsHost::AlarmActionWindow() { return m_dlg->m_pAlmActDlg; }
CAlarmListDlg* CAlarmsHost::AlarmListPane() { return m_dlg->m_pAlarmListDlg; }
void CAlarmsHost::FocusMainWindow() { m_dlg->setFocus(); }
bool CAlarmsHost::MainWindowMinimized() { return m_dlg->m_bMinimized != 0; }
std::string CAlarmsHost::LocalMac() { return m_dlg->m_szLocalMac; }

void CAlarmsHost::ReportAlarmInfo(const char* key, int channel, const _DEV_ALARM_INFO* block) {
  Relk_ReportAlarmInfo(key, channel, block);
}

int CAlarmsHost::CheckTalkBusy() { return m_dlg->CheckTalkBusy(); }
int CAlarmsHost::CloseAllSound() { return m_dlg->CloseAllSound(); }
// Without a toolbar the answer is false; the order of the test keeps a null toolbar from being
// read.
bool CAlarmsHost::BroadcastRunning() { return m_dlg->m_pVideoToolbarDlg && m_dlg->m_pVideoToolbarDlg->m_bBroadcast; }

// Without a message window the text is dropped.
void CAlarmsHost::ShowMainMessage(const QString& text) {
  if (m_dlg->m_pResMsgDlg) m_dlg->m_pResMsgDlg->ShowMessage(text, 2, 0);
}

void CAlarmsHost::ResetToolbarTalkFace() {
  if (m_dlg->m_pVideoToolbarDlg) m_dlg->m_pVideoToolbarDlg->m_btnTalk->LoadImageRes(177, "PNG");
}

void CAlarmsHost::ResetToolbarSoundFace() {
  if (m_dlg->m_pVideoToolbarDlg) m_dlg->m_pVideoToolbarDlg->m_btnSound->LoadImageRes(176, "PNG");
}
