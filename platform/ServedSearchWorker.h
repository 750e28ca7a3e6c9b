#pragma once
// One thread that runs peers' local record searches in arrival order, off
// the user-interface thread: a search over many years reads many folders.
// A search beyond the queue's bound is refused at once, so a peer that
// floods searches costs one thread and a bounded queue.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kavo::serving {

class ServedSearchWorker {
 public:
  // A job reads `cancel` between folders and gives up when it is set.
  using Job = std::function<void(const std::atomic<bool>& cancel)>;

  explicit ServedSearchWorker(size_t maxQueued = 16) : m_maxQueued(maxQueued) {}
  ~ServedSearchWorker() { Stop(); }
  ServedSearchWorker(const ServedSearchWorker&) = delete;
  ServedSearchWorker& operator=(const ServedSearchWorker&) = delete;

  // False when the queue is full or the worker has stopped: the caller answers the refusal.
  bool Post(Job job);
  // Cancels the running job, drops the queued ones and waits for the thread.
  void Stop();

 private:
  void Run();

  const size_t m_maxQueued;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<Job> m_queue;
  bool m_stopped = false;
  std::atomic<bool> m_cancel{false};
  std::thread m_thread;
};

}  // namespace kavo::serving
