#include "haldenconfig/CVersionWait.h"

#include <cstring>

#include "sys/PeerCall.h"
#include "sys/PeerStop.h"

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

// The answer comes from the recorder: the page's thread goes on with its
// events meanwhile, and the program's close ends the wait.
bool CVersionWait::Wait(int ms, std::string* text) {
  bool came = false;
  auto wait = [&] {
    std::unique_lock<std::mutex> lock(m_mutex);
    came = kavo::WaitUnlessStopped(m_cv, lock, ms, [this] { return m_signalled; });
    if (!came) return;
    m_signalled = false;
    if (text) *text = m_text;
  };
  if (ms > 0) kavo::AwaitPeerCall(wait);
  else wait();
  return came;
}

bool CVersionWait::Armed() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_armed;
}

}  // namespace halden
