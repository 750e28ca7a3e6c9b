/*
 * Wraps a Linux pidfd: Hold opens it, SignalAndRelease signals through it once and closes it, and
 * the destructor closes what is left.
 */
#include "OwnedProcess.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kavo {

OwnedProcess::~OwnedProcess() { Release(); }

bool OwnedProcess::Hold(pid_t pid) {
  // Any earlier process is let go first, even if the new pid is refused.
  Release();
  if (pid <= 0) return false;
  const long fd = syscall(SYS_pidfd_open, pid, 0);
  if (fd < 0) return false;
  m_fd = static_cast<int>(fd);
  m_pid = pid;
  return true;
}

bool OwnedProcess::SignalAndRelease(int signal) {
  if (m_fd < 0) return false;
  const bool sent = syscall(SYS_pidfd_send_signal, m_fd, signal, nullptr, 0) == 0;
  Release();
  return sent;
}

void OwnedProcess::Release() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  m_pid = 0;
}

}  // namespace kavo
