/*
 * Puts an Init step before std::mutex: until it has run, Lock and Unlock return an error and leave
 * the mutex untouched.
 */
#include "core/JMutex.h"

int JMutex::Init() {
  if (m_bInitialized) return ERR_JMUTEX_ALREADYINIT;
  m_bInitialized = true;
  return 0;
}

int JMutex::Lock() {
  if (!m_bInitialized) return ERR_JMUTEX_NOTINIT;
  m_mutex.lock();
  return 0;
}

int JMutex::Unlock() {
  if (!m_bInitialized) return ERR_JMUTEX_NOTINIT;
  m_mutex.unlock();
  return 0;
}
