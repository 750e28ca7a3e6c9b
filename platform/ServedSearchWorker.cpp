/*
 * Runs posted jobs one after another on a single thread, which the first accepted Post starts. The
 * mutex guards the queue and the stop flag but is released while a job runs, so posting never
 * waits for a search. A stopped worker cannot be started again.
 */
#include "platform/ServedSearchWorker.h"

namespace kavo::serving {

bool ServedSearchWorker::Post(Job job) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_stopped || m_queue.size() >= m_maxQueued) return false;
  m_queue.push_back(std::move(job));
  if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
  m_cv.notify_one();
  return true;
}

void ServedSearchWorker::Stop() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = true;
    m_cancel = true;
    m_queue.clear();
    // Taken out under the lock but joined after it is released, because Run needs the mutex to see
    // the stop flag and return.
    thread = std::move(m_thread);
  }
  m_cv.notify_all();
  if (thread.joinable()) thread.join();
}

void ServedSearchWorker::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_cv.wait(lock, [this] { return m_stopped || !m_queue.empty(); });
    if (m_stopped) return;
    Job job = std::move(m_queue.front());
    m_queue.pop_front();
    lock.unlock();
    job(m_cancel);
    lock.lock();
  }
}

}  // namespace kavo::serving
