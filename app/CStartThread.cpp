#include "app/CStartThread.h"

#include <signal.h>

#include <QProcess>

#include <atomic>

#include "core/AppUtils.h"
#include "core/Log.h"
#include "core/CProcessInfo.h"
#include "core/WindowMessages.h"
#include "sys/MsgTarget.h"

const char* CStartThread::kWatchdogName = "Watch";

namespace {
std::atomic<pid_t> g_watchdogPid{0};
}

CStartThread::CStartThread(CMsgTarget* hNotify) : m_hNotifyWnd(hNotify) {}

pid_t CStartThread::StartedWatchdogPid() { return g_watchdogPid; }

DWORD CStartThread::Run() {
  if (IsProcessRunning(kWatchdogName)) {
    WriteLog(6, "watch is running.");
    return 1;
  }
  std::string path = GetModuleFilePath();
  size_t slash = path.rfind('/');
  if (slash != std::string::npos) {
    path = path.substr(0, slash + 1) + kWatchdogName;
    WriteLog(6, "start watch: %s.", path.c_str());
    // Started directly, without a shell, so no path can be misread.
    qint64 pid = 0;
    if (QProcess::startDetached(QString::fromStdString(path), {}, QString(), &pid)) {
      g_watchdogPid = static_cast<pid_t>(pid);
      WriteLog(6, "start watch success.");
    } else {
      WriteLog(6, "start watch failed, error=%d. ", errno);
    }
  }
  PostMessage(m_hNotifyWnd, WM_STARTTHREAD_EXIT, 0, 0);
  return 1;
}

void CStartThread::EndWatchdog() {
  pid_t pid = g_watchdogPid.exchange(0);
  if (pid > 0) kill(pid, SIGTERM);
}
