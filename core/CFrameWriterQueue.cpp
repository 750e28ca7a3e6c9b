/*
 * Passes frames from the threads that call Push to one writer thread, which gives them to the
 * handler in order of arrival. Push appends to the deque under m_mu and wakes Run; Run takes one
 * frame at a time and calls the handler with the mutex released, so a slow handler does not block
 * Push. m_stop closes the intake, and Run leaves its loop only when the deque is empty too.
 */
#include "core/CFrameWriterQueue.h"

#include "sys/SysLog.h"
#include "sys/ThreadAltStack.h"

CFrameWriterQueue::CFrameWriterQueue(Handler handler, std::string name, size_t maxBytes, size_t maxFrames)
    : m_handler(std::move(handler)), m_name(std::move(name)), m_maxBytes(maxBytes), m_maxFrames(maxFrames) {
  m_thread = std::thread(&CFrameWriterQueue::Run, this);
}

CFrameWriterQueue::~CFrameWriterQueue() { Finish(); }

bool CFrameWriterQueue::Push(BufferedFrame frame) {
  std::lock_guard<std::mutex> g(m_mu);
  if (m_stop) return false;
  const bool restart = frame.video && frame.key;
  // With m_maxBytes 100 and m_bytes 90, a frame of 10 bytes still fits and one of 11 does not. A
  // frame larger than m_maxBytes is refused even by an empty queue.
  const bool full = m_frames.size() >= m_maxFrames || m_bytes + frame.data.size() > m_maxBytes;
  if (full || (m_dropping && !restart)) {
    if (!m_dropping)
      kavo::SysLog(3, "%s: the disk falls behind, frames are dropped up to the next key frame", m_name.c_str());
    m_dropping = true;
    ++m_dropped;
    ++m_droppedNow;
    return false;
  }
  if (m_dropping) {
    kavo::SysLog(4, "%s: goes on at a key frame after %llu dropped frames", m_name.c_str(),
                 static_cast<unsigned long long>(m_droppedNow));
    m_dropping = false;
    m_droppedNow = 0;
  }
  m_bytes += frame.data.size();
  m_frames.push_back(std::move(frame));
  m_wake.notify_one();
  return true;
}

void CFrameWriterQueue::Run() {
  kavo::InstallThreadAltStack();
  std::unique_lock<std::mutex> lk(m_mu);
  for (;;) {
    m_wake.wait(lk, [this] { return (!m_frames.empty() && !m_hold) || (m_stop && !m_hold); });
    if (m_frames.empty()) {
      if (m_stop) break;
      continue;
    }
    BufferedFrame f = std::move(m_frames.front());
    m_frames.pop_front();
    m_bytes -= f.data.size();
    // Marks the frame that has left the deque but is still being handled; without it Drain would
    // return before the last frame is written.
    m_busy = true;
    lk.unlock();
    m_handler(f);
    lk.lock();
    m_busy = false;
    if (m_frames.empty()) m_idle.notify_all();
  }
  // Called without the mutex, so the callback may use Finished or Dropped; m_finished is set only
  // after it returns.
  std::function<void()> last = std::move(m_last);
  lk.unlock();
  if (last) last();
  lk.lock();
  m_finished = true;
  m_idle.notify_all();
}

void CFrameWriterQueue::FinishInBackground(std::function<void()> last) {
  {
    std::lock_guard<std::mutex> g(m_mu);
    if (m_stop) return;
    m_last = std::move(last);
    m_stop = true;
  }
  m_wake.notify_all();
}

bool CFrameWriterQueue::Finished() const {
  std::lock_guard<std::mutex> g(m_mu);
  return m_finished;
}

void CFrameWriterQueue::Drain() {
  std::unique_lock<std::mutex> lk(m_mu);
  m_idle.wait(lk, [this] { return m_frames.empty() && !m_busy; });
}

void CFrameWriterQueue::Finish() {
  {
    std::lock_guard<std::mutex> g(m_mu);
    m_stop = true;
    m_hold = false;
  }
  m_wake.notify_all();
  // A thread cannot join itself, so a call from the writer thread only sets the flags and returns.
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

uint64_t CFrameWriterQueue::Dropped() const {
  std::lock_guard<std::mutex> g(m_mu);
  return m_dropped;
}

void CFrameWriterQueue::Hold(bool on) {
  {
    std::lock_guard<std::mutex> g(m_mu);
    m_hold = on;
  }
  m_wake.notify_all();
}
