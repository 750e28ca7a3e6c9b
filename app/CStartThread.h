#pragma once
// Starts the watchdog program beside the executable, once, on its own
// thread, and tells the main window when it is done.
#include <sys/types.h>

#include <string>

#include "core/CThread.h"

class CMsgTarget;

class CStartThread : public CThread {
 public:
  explicit CStartThread(CMsgTarget* hNotify);
  DWORD Run() override;

  // The watchdog's file name beside the program.
  static const char* kWatchdogName;
  // Ends the watchdog this program started (and only that one).
  static void EndWatchdog();
  static pid_t StartedWatchdogPid();

  CMsgTarget* m_hNotifyWnd;

 private:
  // Starts it unless it runs already or is not there (a build without it).
  void StartWatchdog();
};
