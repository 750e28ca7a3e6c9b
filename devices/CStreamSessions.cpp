/*
 * Creates the two stream sessions of a device record, owns them through one process-wide instance,
 * and on close clears the records' pointers before it unadvises and destroys the sessions.
 */
#include "devices/CStreamSessions.h"

#include "core/GlobalLists.h"
#include "sdk/pulvex/IPulvexCtrl.h"

CStreamSessions& CStreamSessions::Instance() {
  static CStreamSessions sessions;
  return sessions;
}

void CStreamSessions::CreateFor(DevInfo& dev, kavo::IPulvexCtrl* pulvex) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (CRtspEvents** slot : {&dev.pRtspEvent1, &dev.pRtspEvent2}) {
    if (*slot) continue;
    auto session = std::make_unique<CRtspEvents>(nullptr, pulvex);
    if (pulvex) pulvex->Advise(session.get());
    *slot = session.get();
    m_sessions.push_back(std::move(session));
  }
}

void CStreamSessions::DeleteAll(kavo::IPulvexCtrl* pulvex) {
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (DevInfo& dev : g_lstDevInfo) dev.pRtspEvent1 = dev.pRtspEvent2 = nullptr;
  }
  std::vector<std::unique_ptr<CRtspEvents>> sessions;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Swapping under the lock lets the sessions be unadvised and destroyed without m_mutex held;
    // Count gives 0 until CreateFor runs again.
    sessions.swap(m_sessions);
  }
  if (pulvex)
    for (auto& s : sessions) pulvex->Unadvise(s.get());
  sessions.clear();
}

size_t CStreamSessions::Count() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_sessions.size();
}
