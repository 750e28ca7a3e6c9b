#pragma once
// The thread class of the thread library: a derived class implements
// Thread() and calls ThreadStarted() at its top; Start() returns once it
// has. Kill() ends a thread that does not stop by itself, at its next
// cancellation point (a sleep, a wait, a blocking read). Every thread has an
// alternate signal stack of its own, for the crash reporter.
#include <condition_variable>
#include <mutex>
#include <thread>

#define ERR_JTHREAD_CANTINITMUTEX -1
#define ERR_JTHREAD_CANTSTARTTHREAD -2
#define ERR_JTHREAD_THREADFUNCNOTSET -3
#define ERR_JTHREAD_NOTRUNNING -4
#define ERR_JTHREAD_ALREADYRUNNING -5

class JThread {
 public:
  JThread();
  virtual ~JThread();
  JThread(const JThread&) = delete;
  JThread& operator=(const JThread&) = delete;

  int Start();
  int Kill();
  virtual void* Thread() = 0;
  bool IsRunning();
  void* GetReturnValue();
  bool IsSameThread();

 protected:
  void ThreadStarted();

 private:
  void Body();
  void Reap();

  std::mutex m_mutex;
  std::condition_variable m_started;
  std::thread m_thread;
  bool m_bRunning = false;
  bool m_bStartedSignal = false;
  void* m_pReturnValue = nullptr;
};
