/*
 * Passes shared frames from a producer to a waiting reader within limits on count and bytes. Push
 * makes room by dropping frames, Pop waits for one, and Abort ends both for good. One mutex guards
 * all changing state.
 */
#include "FrameQueue.h"

#include <chrono>

namespace kavo {

void CFrameQueue::Push(const FramePtr& frame, bool keyed) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_aborted) return;
    bool key = frame->info.nFlag == 1;
    if (keyed && m_waitKey && !key) {
      ++m_dropped;
      return;
    }
    m_waitKey = false;
    // With a limit of 3 and 3 queued, a keyed non-key frame drops all 4; a key frame drops 3 and
    // is queued.
    if (m_frames.size() >= m_maxFrames || m_bytes + frame->data.size() > m_maxBytes) {
      if (keyed) {
        // The reader is too far behind: what is queued can only be decoded
        // with its predecessors, so start over at a key frame.
        m_dropped += m_frames.size();
        m_frames.clear();
        m_bytes = 0;
        if (!key) {
          m_waitKey = true;
          ++m_dropped;
          return;
        }
      } else {
        // Stops once empty, so a frame larger than the byte limit is still queued, alone.
        while (!m_frames.empty() && (m_frames.size() >= m_maxFrames || m_bytes + frame->data.size() > m_maxBytes)) {
          m_bytes -= m_frames.front()->data.size();
          m_frames.pop_front();
          ++m_dropped;
        }
      }
    }
    m_bytes += frame->data.size();
    m_frames.push_back(frame);
  }
  m_cv.notify_one();
}

FramePtr CFrameQueue::Pop(int waitMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // A wait of zero or less polls.
  if (m_frames.empty() && waitMs > 0 && !m_aborted)
    m_cv.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return !m_frames.empty() || m_aborted; });
  if (m_frames.empty()) return nullptr;
  FramePtr frame = m_frames.front();
  m_frames.pop_front();
  m_bytes -= frame->data.size();
  return frame;
}

void CFrameQueue::Abort() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_aborted = true;
    // Nothing queued survives, so later Pops return null at once.
    m_frames.clear();
    m_bytes = 0;
  }
  m_cv.notify_all();
}

size_t CFrameQueue::Size() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_frames.size();
}

uint64_t CFrameQueue::Dropped() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_dropped;
}

}  // namespace kavo
