#pragma once
// The base of the two recording threads (the scheduler and the storage
// cleaner): a pass under g_csDevInfo, then a pause, until stopped. A stop is
// always cooperative: the passes test the flag between devices and between
// deletions, and StopThread waits for the thread to end. A thread killed
// while it held g_csDevInfo would block every other user of the lock.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "core/JThread.h"

class CRecordThread : public JThread {
 public:
  // -1 when the thread already runs or cannot start; 0 once it runs.
  int StartThread();
  // Sets the stop flag and waits for the thread to end. After 5 seconds the
  // wait is logged as overdue and goes on: a running pass is never cut.
  void StopThread();
  bool StopRequested() const { return m_bStop.load(); }

 protected:
  CRecordThread(const char* startLine, const char* exitLine, const char* overdueLine, int pauseMs);
  // One pass; the thread holds g_csDevInfo around it.
  virtual void Pass() = 0;
  // Work after each pass that needs no device and may take long (disk
  // work): run without g_csDevInfo, so that nobody waits for it.
  virtual void AfterPass() {}
  // The pause between passes, cut short by a stop.
  void Pause(int ms);

 private:
  void* Thread() override;

  std::string m_startLine, m_exitLine, m_overdueLine;
  int m_pauseMs;
  std::atomic<bool> m_bStop{false};
  std::mutex m_pauseLock;
  std::condition_variable m_pauseWake;
};
