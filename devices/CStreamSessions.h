#pragma once
// The owner of every stream session (CRtspEvents) that device records point
// at. Records and their copies only borrow the pointers; the sessions live
// here until the close flow deletes them all, after every thread that could
// reach them through a record has been joined.
#include <memory>
#include <mutex>
#include <vector>

#include "core/Records.h"
#include "live/CRtspEvents.h"

namespace kavo {
class IPulvexCtrl;
}

class CStreamSessions {
 public:
  static CStreamSessions& Instance();

  // Gives the record its two sessions (no window, on the pull client, each
  // advised on it as an event sink); a record that has them keeps them.
  void CreateFor(DevInfo& dev, kavo::IPulvexCtrl* pulvex);
  // Unadvises and deletes every session and clears the records' pointers.
  void DeleteAll(kavo::IPulvexCtrl* pulvex);
  size_t Count() const;

 private:
  mutable std::mutex m_mutex;
  std::vector<std::unique_ptr<CRtspEvents>> m_sessions;
};
