#pragma once
// What the alarm pages need of the main window; the main window installs
// itself, tests install their own.
#include <QString>

#include <string>

#include "core/DeviceBlocks.h"
#include "core/Records.h"

class CAlarmListDlg;
class CAlmActDlg;

class IAlarmHost {
 public:
  virtual ~IAlarmHost() = default;
  virtual CAlmActDlg* AlarmActionWindow() { return nullptr; }
  virtual CAlarmListDlg* AlarmListPane() { return nullptr; }
  virtual void FocusMainWindow() {}
  virtual bool MainWindowMinimized() { return false; }
  virtual std::string LocalMac() { return std::string(); }
  // The relay platform's report of a local alarm; fire and forget.
  virtual void ReportAlarmInfo(const char* /*key*/, int /*channel*/, const _DEV_ALARM_INFO* /*block*/) {}
  // Talk and sound of the other windows.
  virtual int CheckTalkBusy() { return 0; }
  virtual int CloseAllSound() { return -1; }
  virtual bool BroadcastRunning() { return false; }
  virtual void ShowMainMessage(const QString& /*text*/) {}
  // The live toolbar's talk (177) and sound (176) faces back to normal.
  virtual void ResetToolbarTalkFace() {}
  virtual void ResetToolbarSoundFace() {}
};

IAlarmHost& AlarmHost();
void SetAlarmHost(IAlarmHost* host);
