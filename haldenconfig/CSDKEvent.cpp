/*
 * Hands events between threads: one mutex guards each queue operation, and ownership moves in with
 * a push and out with a pop.
 */
#include "haldenconfig/CSDKEvent.h"

namespace halden {

void CSDKEventQueue::PushSDKEvent(std::unique_ptr<CSDKEvent> event) {
  if (!event) return;
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_events.size() > kLimit) m_events.pop_front();
  m_events.push_back(std::move(event));
}

std::unique_ptr<CSDKEvent> CSDKEventQueue::PopSDKEvent(UINT receiver) {
  std::lock_guard<std::mutex> lock(m_lock);
  for (auto it = m_events.begin(); it != m_events.end(); ++it) {
    // Events for other receivers are stepped over and keep their order.
    if ((*it)->receiver != receiver) continue;
    std::unique_ptr<CSDKEvent> event = std::move(*it);
    m_events.erase(it);
    return event;
  }
  return nullptr;
}

size_t CSDKEventQueue::Size() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_events.size();
}

void CSDKEventQueue::Clear() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_events.clear();
}

CHaldenConfigApp& CHaldenConfigApp::Instance() {
  // Built on the first call, and only once even if several threads arrive together.
  static CHaldenConfigApp app;
  return app;
}

}  // namespace halden
