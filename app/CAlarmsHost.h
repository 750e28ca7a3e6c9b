/*
 * Hands the calls of the alarm code on to the main window, so that this code can work with
 * IAlarmHost and need not know CLumoraDlg.
 */
#pragma once
// The main window as the alarm pages see it.
#include "alarms/IAlarmHost.h"

class CLumoraDlg;

class CAlarmsHost : public IAlarmHost {
 public:
  explicit CAlarmsHost(CLumoraDlg* dlg) : m_dlg(dlg) {}

  CAlmActDlg* AlarmActionWindow() override;
  CAlarmListDlg* AlarmListPane() override;
  void FocusMainWindow() override;
  bool MainWindowMinimized() override;
  std::string LocalMac() override;
  void ReportAlarmInfo(const char* key, int channel, const _DEV_ALARM_INFO* block) override;
  int CheckTalkBusy() override;
  int CloseAllSound() override;
  bool BroadcastRunning() override;
  void ShowMainMessage(const QString& text) override;
  void ResetToolbarTalkFace() override;
  void ResetToolbarSoundFace() override;

 private:
  // Not owned; InstallDevicesHost makes a new host object when it is given another window.
  CLumoraDlg* m_dlg;
};
