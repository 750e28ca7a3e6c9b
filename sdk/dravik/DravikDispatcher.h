#pragma once
// The one thread that runs the caller's status and answer callbacks, in the
// order the events were queued. Changing a callback waits until no call of
// the previous one runs (unless the change comes from a callback itself).
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "core/SecretMemory.h"
#include "sdk/dravik/Dravik.h"

class CDravikDispatcher {
 public:
  CDravikDispatcher();
  ~CDravikDispatcher();
  CDravikDispatcher(const CDravikDispatcher&) = delete;
  CDravikDispatcher& operator=(const CDravikDispatcher&) = delete;

  void PostStatus(int handle, int type, std::string data);
  void PostAnswer(int handle, int word, std::string text);

  // `queued` runs under the dispatcher's lock after the change, so that
  // whatever it posts (the replay of a session's state) comes before any
  // event posted later.
  template <class Fn>
  void SetStatusCallBack(DravikStatusCallBack callback, void* user, Fn&& queued) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_status = callback;
    m_statusUser = user;
    if (callback) queued([this](int h, int type, std::string data) { Push(Item{true, h, type, std::move(data)}); });
    WaitIdle(lock);
  }
  void SetAnswerCallBack(DravikAUXResponseCallBack callback, void* user);

  // True on the dispatcher's own thread.
  bool OnDispatcherThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

 private:
  // An answer's text may carry passwords (a recorder's account list): it
  // is wiped when the item goes, called back or dropped.
  struct Item {
    Item(Item&&) = default;
    Item& operator=(Item&&) = default;
    ~Item() { kavo::WipeString(text); }
    bool status = false;
    int handle = 0;
    int value = 0;
    std::string text;
  };
  // Events beyond this many, or beyond this many bytes of text, are dropped,
  // oldest first, so a flooding peer cannot exhaust memory while a callback
  // is slow.
  static constexpr size_t kMaxQueued = 100000;
  static constexpr size_t kMaxQueuedBytes = 64 * 1024 * 1024;

  void Push(Item item);  // lock held
  void WaitIdle(std::unique_lock<std::mutex>& lock);
  void Run();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::deque<Item> m_queue;
  size_t m_queuedBytes = 0;
  DravikStatusCallBack m_status = nullptr;
  void* m_statusUser = nullptr;
  DravikAUXResponseCallBack m_answer = nullptr;
  void* m_answerUser = nullptr;
  bool m_running = false;
  bool m_stop = false;
  std::thread m_thread;
};
