#pragma once
// The last seconds of a stream, kept so that a recording can start before
// the moment it was asked for. The buffer always begins at a video key
// frame and is bounded in bytes as well as in time.
#include <cstdint>
#include <ctime>
#include <deque>
#include <vector>

#include "core/CFrameWriterQueue.h"

class CPreRecordBuffer {
 public:
  static constexpr size_t kMaxBytes = 64u << 20;

  void SetSeconds(int seconds);
  int Seconds() const { return m_seconds; }
  void Push(BufferedFrame frame);
  void Clear();
  // The frames from the latest key frame that lies at least `seconds`
  // before nowMs (or from the oldest key frame when the buffer is shorter).
  std::vector<const BufferedFrame*> Since(int seconds, int64_t nowMs) const;
  size_t Bytes() const { return m_bytes; }
  size_t Count() const { return m_frames.size(); }

 private:
  void PopFront();
  void TrimToKeyFrame();
  size_t KeyAtOrBefore(int64_t cutoffMs) const;

  int m_seconds = 0;
  std::deque<BufferedFrame> m_frames;
  size_t m_bytes = 0;
};
