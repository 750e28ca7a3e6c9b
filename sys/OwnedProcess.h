#pragma once
// A process this program started, held by a process descriptor: a signal
// reaches that process only, never another one that got its number after it
// ended.
#include <sys/types.h>

namespace kavo {

class OwnedProcess {
 public:
  OwnedProcess() = default;
  ~OwnedProcess();
  OwnedProcess(const OwnedProcess&) = delete;
  OwnedProcess& operator=(const OwnedProcess&) = delete;

  // Holds the process `pid` (just started by the caller); false when it is
  // already gone or cannot be held.
  bool Hold(pid_t pid);
  // Sends the signal to the held process and lets it go; false when it had
  // ended (or none was held).
  bool SignalAndRelease(int signal);
  void Release();
  pid_t Pid() const { return m_pid; }

 private:
  int m_fd = -1;
  pid_t m_pid = 0;
};

}  // namespace kavo
