#include "app/CStartThread.h"

#include <signal.h>
#include <unistd.h>

#include <QProcess>

#include <mutex>

#include "core/AppUtils.h"
#include "core/CProcessInfo.h"
#include "core/Log.h"
#include "core/WindowMessages.h"
#include "sys/MsgTarget.h"
#include "sys/OwnedProcess.h"

const char* CStartThread::kWatchdogName = "Watch";

namespace {
// The watchdog this program started, held so that ending it can never hit
// a process that got its number after it ended.
std::mutex g_watchdogMutex;
kavo::OwnedProcess g_watchdog;
}  // namespace

CStartThread::CStartThread(CMsgTarget* hNotify) : m_hNotifyWnd(hNotify) {}

pid_t CStartThread::StartedWatchdogPid() {
  std::lock_guard<std::mutex> lock(g_watchdogMutex);
  return g_watchdog.Pid();
}

DWORD CStartThread::Run() {
  StartWatchdog();
  PostMessage(m_hNotifyWnd, WM_STARTTHREAD_EXIT, 0, 0);
  return 1;
}

void CStartThread::StartWatchdog() {
  if (IsProcessRunning(kWatchdogName)) {
    WriteLog(6, "watch is running.");
    return;
  }
  std::string path = GetModuleFilePath();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return;
  path = path.substr(0, slash + 1) + kWatchdogName;
  if (access(path.c_str(), X_OK) != 0) {
    // A build without the watchdog program: nothing to start, nothing failed.
    WriteLog(6, "no watchdog program beside the program (%s): the program runs unwatched.", path.c_str());
    return;
  }
  WriteLog(6, "start watch: %s.", path.c_str());
  // Started directly, without a shell, so no path can be misread.
  qint64 pid = 0;
  if (QProcess::startDetached(QString::fromStdString(path), {}, QString(), &pid)) {
    std::lock_guard<std::mutex> lock(g_watchdogMutex);
    g_watchdog.Hold(static_cast<pid_t>(pid));
    WriteLog(6, "start watch success.");
  } else {
    WriteLog(6, "start watch failed, error=%d. ", errno);
  }
}

void CStartThread::EndWatchdog() {
  std::lock_guard<std::mutex> lock(g_watchdogMutex);
  g_watchdog.SignalAndRelease(SIGTERM);
}
