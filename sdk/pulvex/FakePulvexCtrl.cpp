/*
 * Stands in for the pull client without opening connections: control calls become text lines,
 * reads drain queues filled by the test, and events run on the thread that raises them. The video
 * and audio queues are shared by all streams, so the ids passed to a read select nothing. One
 * mutex guards the call log, sinks and queues; the public result fields lie outside it.
 */
#include "FakePulvexCtrl.h"

#include <algorithm>
#include <cstring>

#include "core/DeviceBlocks.h"

namespace kavo {

// Takes the non-recursive mutex itself, so callers must not already hold it.
void FakePulvexCtrl::Record(std::string line) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.push_back(std::move(line));
}

std::vector<std::string> FakePulvexCtrl::Calls() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_calls;
}

// Raising events from a copy leaves the mutex free, so a sink may call back into the fake or
// unadvise itself without deadlock or a broken loop. A sink removed during the loop is still
// called from that copy.
std::vector<_IPulvexCtrlEvents*> FakePulvexCtrl::SinksCopy() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_sinks;
}

void FakePulvexCtrl::Advise(_IPulvexCtrlEvents* sink) {
  // Recorded before the lock below, since Record locks the same mutex.
  Record("Advise");
  std::lock_guard<std::mutex> lock(m_mutex);
  m_sinks.push_back(sink);
}

void FakePulvexCtrl::Unadvise(_IPulvexCtrlEvents* sink) {
  Record("Unadvise");
  std::lock_guard<std::mutex> lock(m_mutex);
  // Removes every entry for this sink, even if it was advised twice; an unknown sink changes
  // nothing.
  m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end());
}

long FakePulvexCtrl::AddStream(const char* url, const char* user, const char*, long transport) {
  // The password is never recorded, as it is never logged.
  Record("AddStream " + std::string(url ? url : "") + " " + (user ? user : "") + " " + std::to_string(transport));
  // With the initial value 1, successive adds return 1, 2, 3; both ways of adding share the
  // counter.
  return nextStreamId++;
}

long FakePulvexCtrl::AddStreamBySerial(const char* serial, uint16_t port, const char* name, const char* user,
                                       const char*, long transport) {
  Record("AddStreamBySerial " + std::string(serial ? serial : "") + " " + std::to_string(port) + " " +
         (name ? name : "") + " " + (user ? user : "") + " " + std::to_string(transport));
  return nextStreamId++;
}

long FakePulvexCtrl::DeleteStream(long streamId) {
  Record("DeleteStream " + std::to_string(streamId));
  return 0;
}

long FakePulvexCtrl::RegisterReader(long streamId, long readerId) {
  Record("RegisterReader " + std::to_string(streamId) + " " + std::to_string(readerId));
  return 0;
}

long FakePulvexCtrl::UnregisterReader(long streamId, long readerId) {
  Record("UnregisterReader " + std::to_string(streamId) + " " + std::to_string(readerId));
  return 0;
}

// Returns -2 for an empty queue, -3 for a missing or too small buffer, and 0 after a copy.
long FakePulvexCtrl::ReadFrame(std::deque<PulledFrame>& q, BYTE* buf, long* len, BYTE* info, long* infoLen) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (q.empty()) return -2;
  PulledFrame frame = std::move(q.front());
  // The frame leaves the queue before the capacity check, so a read answered with -3 consumes it
  // too.
  q.pop_front();
  if (!buf || !len || *len < static_cast<long>(frame.data.size())) return -3;
  memcpy(buf, frame.data.data(), frame.data.size());
  *len = static_cast<long>(frame.data.size());
  // Too little room for the info skips only that copy; the read still returns 0.
  if (info && infoLen && *infoLen >= kFrameInfoSize) memcpy(info, &frame.info, sizeof frame.info);
  return 0;
}

long FakePulvexCtrl::ReadVideoFrame(long, long, BYTE* buf, long* len, BYTE* info, long* infoLen) {
  return ReadFrame(m_video, buf, len, info, infoLen);
}

long FakePulvexCtrl::ReadAudioFrame(long, long, BYTE* buf, long* len, BYTE* info, long* infoLen) {
  return ReadFrame(m_audio, buf, len, info, infoLen);
}

long FakePulvexCtrl::SendPtzCmd(long streamId, const char* cmd) {
  Record("SendPtzCmd " + std::to_string(streamId) + " " + (cmd ? cmd : ""));
  return ptzResult;
}

long FakePulvexCtrl::SetTalk(long streamId, long on) {
  Record("SetTalk " + std::to_string(streamId) + " " + std::to_string(on));
  return 0;
}

void FakePulvexCtrl::Close() { Record("Close"); }

void FakePulvexCtrl::QueueFrame(bool video, const std::vector<uint8_t>& data, int flag, double timestampMs) {
  PulledFrame frame;
  frame.data = data;
  frame.info.nFlag = flag;
  frame.info.dTimestamp = timestampMs;
  std::lock_guard<std::mutex> lock(m_mutex);
  (video ? m_video : m_audio).push_back(std::move(frame));
}

void FakePulvexCtrl::RaiseStatus(long streamId, long code, const char* text, const BYTE* block) {
  // Sinks get a readable, zeroed block when the test supplies none.
  BYTE zero[sizeof(_DEV_ALARM_INFO)] = {0};
  for (auto* sink : SinksCopy()) sink->StatusNotify(streamId, code, text ? text : "", block ? block : zero);
}

void FakePulvexCtrl::RaiseMediaRecv(long streamId, const _MEDIA_PARAM& param, long mediaType) {
  for (auto* sink : SinksCopy())
    sink->MediaRecv(streamId, mediaType, reinterpret_cast<const BYTE*>(&param), sizeof param);
}

void FakePulvexCtrl::RaiseVideoData(long streamId, const uint8_t* data, long len, const _FRAME_INFO& info) {
  for (auto* sink : SinksCopy())
    sink->VideoDataRecv(streamId, data, len, reinterpret_cast<const BYTE*>(&info), kFrameInfoSize);
}

}  // namespace kavo
