#pragma once
// The mutex of the thread library the program's threads are written
// against: Init once, then Lock/Unlock; JMutexAutoLock holds one for a scope.
#include <mutex>

#define ERR_JMUTEX_ALREADYINIT -1
#define ERR_JMUTEX_NOTINIT -2

class JMutex {
 public:
  JMutex() = default;
  JMutex(const JMutex&) = delete;
  JMutex& operator=(const JMutex&) = delete;

  int Init();
  int Lock();
  int Unlock();
  bool IsInitialized() const { return m_bInitialized; }

 private:
  std::mutex m_mutex;
  bool m_bInitialized = false;
};

class JMutexAutoLock {
 public:
  explicit JMutexAutoLock(JMutex& m) : m_mutex(m) { m_mutex.Lock(); }
  ~JMutexAutoLock() { m_mutex.Unlock(); }
  JMutexAutoLock(const JMutexAutoLock&) = delete;
  JMutexAutoLock& operator=(const JMutexAutoLock&) = delete;

 private:
  JMutex& m_mutex;
};
