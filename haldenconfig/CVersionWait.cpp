#include "haldenconfig/CVersionWait.h"

#include <chrono>
#include <cstring>

namespace halden {

void CVersionWait::Arm() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_armed = true;
  m_signalled = false;
  m_text.clear();
}

bool CVersionWait::Offer(const char* text) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_armed) return false;
    m_armed = false;
    m_text.assign(text ? text : "", text ? strnlen(text, kTextLimit - 1) : 0);
    m_signalled = true;
  }
  m_cv.notify_all();
  return true;
}

bool CVersionWait::Wait(int ms, std::string* text) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_signalled; })) return false;
  m_signalled = false;
  if (text) *text = m_text;
  return true;
}

bool CVersionWait::Armed() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_armed;
}

}  // namespace halden
