/*
 * Events posted from other threads are queued under m_mutex and handed to the callbacks one at a
 * time by a single thread. m_running marks a call in progress, and WaitIdle uses it to hold back a
 * callback change until that call has returned.
 */
#include "sdk/dravik/DravikDispatcher.h"

#include "sys/ThreadAltStack.h"

CDravikDispatcher::CDravikDispatcher() : m_thread([this] { Run(); }) {}

CDravikDispatcher::~CDravikDispatcher() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Events still queued are discarded, but a running callback is waited for by the join.
    m_stop = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

void CDravikDispatcher::Push(Item item) {
  m_queuedBytes += item.text.size();
  m_queue.push_back(std::move(item));
  // The newest event always stays, even when its text alone exceeds kMaxQueuedBytes.
  while (m_queue.size() > kMaxQueued || (m_queuedBytes > kMaxQueuedBytes && m_queue.size() > 1)) {
    m_queuedBytes -= m_queue.front().text.size();
    m_queue.pop_front();
  }
  m_wake.notify_one();
}

void CDravikDispatcher::PostStatus(int handle, int type, std::string data) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Push(Item{true, handle, type, std::move(data)});
}

void CDravikDispatcher::PostAnswer(int handle, int word, std::string text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Push(Item{false, handle, word, std::move(text)});
}

void CDravikDispatcher::SetAnswerCallBack(DravikAUXResponseCallBack callback, void* user) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_answer = callback;
  m_answerUser = user;
  WaitIdle(lock);
}

void CDravikDispatcher::WaitIdle(std::unique_lock<std::mutex>& lock) {
  // Waiting here from inside a callback would never end, since m_running clears only after that
  // callback returns.
  if (OnDispatcherThread()) return;
  m_idle.wait(lock, [this] { return !m_running; });
}

void CDravikDispatcher::Run() {
  kavo::InstallThreadAltStack();
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
    if (m_stop) return;
    Item item = std::move(m_queue.front());
    m_queue.pop_front();
    m_queuedBytes -= item.text.size();
    // The callback and its user data are read under the lock, so a change
    // made after this point is never missed by a later event.
    DravikStatusCallBack status = m_status;
    void* statusUser = m_statusUser;
    DravikAUXResponseCallBack answer = m_answer;
    void* answerUser = m_answerUser;
    // An event without a callback is consumed, not kept for a later one.
    if (item.status ? !status : !answer) continue;
    m_running = true;
    // Unlocked so that the callback can post events or change callbacks itself.
    lock.unlock();
    if (item.status) status(item.handle, item.value, item.text.c_str(), statusUser);
    else answer(item.handle, item.value, item.text.c_str(), answerUser);
    lock.lock();
    m_running = false;
    m_idle.notify_all();
  }
}
