#pragma once
// The recorder's answers on their way from the SDK thread to the page that
// asked: each queued answer carries the message of the page it is for, and a
// page takes only its own, oldest first. (One shared line would let the disk
// page's two answers, list and policy, throw each other away.)
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "core/SecretMemory.h"
#include "sys/WinTypes.h"

namespace halden {

struct CSDKEvent {
  CSDKEvent() = default;
  CSDKEvent(const CSDKEvent&) = delete;
  CSDKEvent& operator=(const CSDKEvent&) = delete;
  ~CSDKEvent() { kavo::WipeString(text); }  // an account list's answer carries passwords
  int nLoginHandle = 0;
  int nCommand = 0;   // bits 0-23 the command; bits 24-31 non-zero: refused
  std::string text;   // the answer text, bounded by the SDK's frame limit
  UINT receiver = 0;  // the message of the page it is routed to
};

class CSDKEventQueue {
 public:
  // At most this many more than the limit stay queued; then the oldest goes.
  static constexpr size_t kLimit = 1000;

  // Appends under the lock; when more than kLimit are queued the oldest of
  // all receivers is dropped first. A null event is ignored.
  void PushSDKEvent(std::unique_ptr<CSDKEvent> event);
  // The oldest event for `receiver`, or null.
  std::unique_ptr<CSDKEvent> PopSDKEvent(UINT receiver);
  size_t Size() const;
  void Clear();

 private:
  mutable std::mutex m_lock;
  std::deque<std::unique_ptr<CSDKEvent>> m_events;
};

// The library's one application object: the answer queue, from load to unload.
class CHaldenConfigApp {
 public:
  static CHaldenConfigApp& Instance();
  CSDKEventQueue& Queue() { return m_queue; }

 private:
  CSDKEventQueue m_queue;
};

}  // namespace halden
