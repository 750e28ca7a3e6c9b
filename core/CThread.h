#pragma once
// Base of the program's own worker threads. A derived class overrides Run()
// and keeps its own run flag; its stop operation clears the flag and then
// calls CThread::Stop, which waits for the thread. Owners stop a thread
// before they delete its object. Every thread has an alternate signal
// stack of its own, so the crash reporter can report a stack overflow in it.
#include <atomic>

#include "sys/WinTypes.h"

constexpr DWORD STILL_ACTIVE = 259;

class CThread {
 public:
  struct Handle;  // one started thread

  CThread();
  // Leaves a still running thread alone (it is detached, never terminated).
  virtual ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // Starts the thread unless a handle exists; TRUE when one exists afterwards
  // (also when the earlier thread has already ended).
  virtual BOOL Start();
  // There is no suspending a thread here: both return the failure value.
  virtual DWORD Suspend();
  virtual DWORD Resume();
  // Windows thread priorities (-15 idle .. 15 time critical) as nice values.
  virtual BOOL SetPriority(int priority);
  // STILL_ACTIVE while running, then Run's result; FALSE without a handle.
  virtual BOOL GetExitCode(DWORD* code);
  // Waits for the thread to end and releases the handle. Two callers at once
  // wait only once; called from the thread itself it releases without waiting.
  virtual void Stop();
  virtual DWORD Run();

 protected:
  static DWORD ThreadProc(void* param);

  std::atomic<Handle*> m_hThread;
};
