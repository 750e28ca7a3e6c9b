#pragma once
// The maintenance page's wait for the recorder's version answer: the page
// arms it and waits; the response callback, on the SDK thread, hands over
// the system-information text once. Arming resets a signal that a wait which
// timed out earlier left behind, so it cannot satisfy the next wait.
#include <condition_variable>
#include <mutex>
#include <string>

namespace halden {

class CVersionWait {
 public:
  static constexpr size_t kTextLimit = 2048;

  void Arm();
  // From the SDK thread: takes the text when armed; true when it did.
  bool Offer(const char* text);
  // Waits up to `ms` for the text; true and the text when it came. The
  // interface goes on meanwhile (sys/PeerCall's AwaitPeer).
  bool Wait(int ms, std::string* text);
  bool Armed() const;

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_armed = false;
  bool m_signalled = false;
  std::string m_text;
};

}  // namespace halden
