#pragma once
// Process utilities: the program's memory use for the memory guard, and
// the process-list look-ups with which the program starts and ends its
// watchdog.
#include <sys/types.h>

#include <string>
#include <vector>

#include "sys/WinTypes.h"

class CProcessInfo {
 public:
  // Memory in MiB (resident set, bytes / 1048576) of the process that owns
  // the window: the program's own. 0 for no window or when it cannot be read.
  float GetMemoryUsage(const void* window) const;
};

extern CProcessInfo g_processInfo;

// TRUE when a process runs whose executable file name is exactly `name`
// (case-sensitive, without folder).
BOOL IsProcessRunning(const char* name);

// Ends the first process of this user with exactly that executable file
// name (never this process): SIGTERM, then SIGKILL when it has not ended
// after a short grace time.
void TerminProcessByName(const char* name);

// The ids of the processes whose executable file name is `name`.
std::vector<pid_t> FindProcessesByName(const std::string& name, bool sameUserOnly);
