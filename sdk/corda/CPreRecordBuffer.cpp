#include "sdk/corda/CPreRecordBuffer.h"

void CPreRecordBuffer::SetSeconds(int seconds) {
  m_seconds = seconds > 0 ? seconds : 0;
  if (m_seconds == 0) Clear();
}

void CPreRecordBuffer::Clear() {
  m_frames.clear();
  m_bytes = 0;
}

void CPreRecordBuffer::PopFront() {
  m_bytes -= m_frames.front().data.size();
  m_frames.pop_front();
}

// Drops frames until the front is a video key frame (or nothing is left).
void CPreRecordBuffer::TrimToKeyFrame() {
  while (!m_frames.empty() && !(m_frames.front().video && m_frames.front().key)) PopFront();
}

// Index of the latest key frame at or before cutoffMs; 0 when none is.
size_t CPreRecordBuffer::KeyAtOrBefore(int64_t cutoffMs) const {
  size_t found = 0;
  for (size_t i = 0; i < m_frames.size() && m_frames[i].tickMs <= cutoffMs; ++i)
    if (m_frames[i].video && m_frames[i].key) found = i;
  return found;
}

void CPreRecordBuffer::Push(BufferedFrame frame) {
  if (m_seconds == 0) return;
  m_bytes += frame.data.size();
  const int64_t now = frame.tickMs;
  m_frames.push_back(std::move(frame));
  TrimToKeyFrame();
  const size_t keep = KeyAtOrBefore(now - int64_t(m_seconds) * 1000);
  for (size_t i = 0; i < keep; ++i) PopFront();
  // Over the byte bound: give up whole groups of pictures from the front.
  while (m_bytes > kMaxBytes && !m_frames.empty()) {
    PopFront();
    TrimToKeyFrame();
  }
}

std::vector<const BufferedFrame*> CPreRecordBuffer::Since(int seconds, int64_t nowMs) const {
  std::vector<const BufferedFrame*> out;
  if (seconds <= 0 || m_frames.empty()) return out;
  for (size_t i = KeyAtOrBefore(nowMs - int64_t(seconds) * 1000); i < m_frames.size(); ++i) out.push_back(&m_frames[i]);
  return out;
}
