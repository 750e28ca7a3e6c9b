/*
 * Runs a derived class's passes in a thread until asked to stop. StartThread clears the stop flag
 * and starts the loop in Thread; StopThread sets the flag, wakes the pause and waits until the
 * loop has ended.
 */
#include "recording/RecordThread.h"

#include <chrono>
#include <thread>

#include "core/GlobalLists.h"
#include "core/Log.h"

CRecordThread::CRecordThread(const char* startLine, const char* exitLine, const char* overdueLine, int pauseMs)
    : m_startLine(startLine ? startLine : ""),
      m_exitLine(exitLine ? exitLine : ""),
      m_overdueLine(overdueLine ? overdueLine : ""),
      m_pauseMs(pauseMs) {}

int CRecordThread::StartThread() {
  if (IsRunning()) return -1;
  // Cleared before the start: a flag left from an earlier stop would end the new loop at once.
  m_bStop = false;
  if (Start() != 0) return -1;
  WriteLog(6, "%s", m_startLine.c_str());
  return 0;
}

// Must not be called with g_csDevInfo held: the thread may need that lock to finish its round, and
// the wait has no limit.
void CRecordThread::StopThread() {
  if (!IsRunning()) {
    Kill();  // reaps a thread that ended by itself; kills nothing
    return;
  }
  {
    // Set under the pause's lock. Otherwise the stop could fall between Pause testing the flag and
    // going to sleep, and the wake-up would be lost.
    std::lock_guard<std::mutex> lock(m_pauseLock);
    m_bStop = true;
  }
  m_pauseWake.notify_all();
  const auto asked = std::chrono::steady_clock::now();
  bool overdue = false;
  while (IsRunning()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!overdue && std::chrono::steady_clock::now() - asked >= std::chrono::seconds(5)) {
      overdue = true;
      WriteLog(2, "%s", m_overdueLine.c_str());
    }
  }
  Kill();  // joins the ended thread
}

void CRecordThread::Pause(int ms) {
  std::unique_lock<std::mutex> lock(m_pauseLock);
  m_pauseWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_bStop.load(); });
}

void* CRecordThread::Thread() {
  ThreadStarted();
  while (!m_bStop) {
    {
      std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
      Pass();
    }
    if (!m_bStop) AfterPass();
    Pause(m_pauseMs);
  }
  if (!m_exitLine.empty()) WriteLog(6, "%s", m_exitLine.c_str());
  return nullptr;
}
