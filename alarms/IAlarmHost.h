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
  virtual CAlmActDlg* AlarmActionWindow() = 0;
  virtual CAlarmListDlg* AlarmListPane() = 0;
  virtual void FocusMainWindow() = 0;
  virtual bool MainWindowMinimized() = 0;
  virtual std::string LocalMac() = 0;
  // The relay platform's report of a local alarm; fire and forget.
  virtual void ReportAlarmInfo(const char* key, int channel, const _DEV_ALARM_INFO* block) = 0;
  // Talk and sound of the other windows.
  virtual int CheckTalkBusy() = 0;
  virtual int CloseAllSound() = 0;
  virtual bool BroadcastRunning() = 0;
  virtual void ShowMainMessage(const QString& text) = 0;
  // The live toolbar's talk (177) and sound (176) faces back to normal.
  virtual void ResetToolbarTalkFace() = 0;
  virtual void ResetToolbarSoundFace() = 0;
};

IAlarmHost& AlarmHost();
void SetAlarmHost(IAlarmHost* host);
