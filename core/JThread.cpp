#include "core/JThread.h"

#include <pthread.h>

#include "sys/ThreadAltStack.h"

JThread::JThread() = default;

JThread::~JThread() { Kill(); }

int JThread::Start() {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_bRunning) return ERR_JTHREAD_ALREADYRUNNING;
  lock.unlock();
  Reap();  // a thread that ended by itself
  lock.lock();
  m_bRunning = true;
  m_bStartedSignal = false;
  m_pReturnValue = nullptr;
  try {
    m_thread = std::thread(&JThread::Body, this);
  } catch (...) {
    m_bRunning = false;
    return ERR_JTHREAD_CANTSTARTTHREAD;
  }
  // Like the library, return only once the body has signalled its start
  // (or has already ended).
  m_started.wait(lock, [this] { return m_bStartedSignal || !m_bRunning; });
  return 0;
}

void JThread::Body() {
  // A stack overflow in Thread() is then reported too; the stack goes with the thread.
  kavo::InstallThreadAltStack();
  void* result = Thread();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_pReturnValue = result;
  m_bRunning = false;
  m_started.notify_all();
}

void JThread::ThreadStarted() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bStartedSignal = true;
  m_started.notify_all();
}

int JThread::Kill() {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!m_bRunning) {
    lock.unlock();
    Reap();
    return ERR_JTHREAD_NOTRUNNING;
  }
  if (IsSameThread()) return ERR_JTHREAD_CANTSTARTTHREAD;  // a thread cannot kill itself here
  pthread_cancel(m_thread.native_handle());
  lock.unlock();
  m_thread.join();
  lock.lock();
  m_bRunning = false;
  return 0;
}

void JThread::Reap() {
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

bool JThread::IsRunning() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_bRunning;
}

void* JThread::GetReturnValue() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_bRunning ? nullptr : m_pReturnValue;
}

bool JThread::IsSameThread() { return m_thread.get_id() == std::this_thread::get_id(); }
