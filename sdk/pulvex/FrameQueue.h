#pragma once
// A bounded queue of whole frames for one reader and one media type. The
// pull thread never waits on it: when the reader falls behind, the queue
// drops frames until the next key frame, so the reader resumes on a picture
// its decoder can use.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "sdk/pulvex/StreamRecords.h"

namespace kavo {

struct PulledFrame {
  std::vector<uint8_t> data;
  _FRAME_INFO info{};
};
using FramePtr = std::shared_ptr<const PulledFrame>;

class CFrameQueue {
 public:
  CFrameQueue(size_t maxFrames, size_t maxBytes) : m_maxFrames(maxFrames), m_maxBytes(maxBytes) {}

  // keyed: the media has key frames (video); audio drops only the oldest.
  void Push(const FramePtr& frame, bool keyed);
  // Waits up to waitMs for a frame; null when none came.
  FramePtr Pop(int waitMs);
  // Wakes every waiting Pop (the stream is going away).
  void Abort();
  size_t Size() const;
  uint64_t Dropped() const;

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<FramePtr> m_frames;
  size_t m_maxFrames;
  size_t m_maxBytes;
  size_t m_bytes = 0;
  bool m_waitKey = true;  // keyed media: a new reader starts at a key frame
  bool m_aborted = false;
  uint64_t m_dropped = 0;
};

}  // namespace kavo
