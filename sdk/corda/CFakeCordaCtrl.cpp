/*
 * Stands in for a recorder: each recorder call becomes a line of text appended to m_calls, and no
 * frame data is read or kept. A caller drives the stream, record and input calls, then reads back
 * the lines, the frame counters and the last file id. One mutex, m_lock, guards this state; Note
 * takes it too, so methods log first and lock for their own state afterwards.
 */
#include "sdk/corda/CFakeCordaCtrl.h"

#include <algorithm>

#include <cstring>

namespace {

// Joins the values with commas and no spaces: {5, 600, 300, 1} gives "5,600,300,1", and an empty
// list gives an empty string.
std::string Args(std::initializer_list<long> values) {
  std::string out;
  for (long v : values) out += (out.empty() ? "" : ",") + std::to_string(v);
  return out;
}

}  // namespace

void CFakeCordaCtrl::Note(std::string call) {
  std::lock_guard<std::mutex> g(m_lock);
  m_calls.push_back(std::move(call));
}

long CFakeCordaCtrl::BeginStream(long id) {
  Note("BeginStream(" + Args({id}) + ")");
  return 0;
}

long CFakeCordaCtrl::EndStream(long id) {
  Note("EndStream(" + Args({id}) + ")");
  return 0;
}

long CFakeCordaCtrl::SetVideoParam(long id, const _VIDEO_PARAM* p) {
  // At most 32 bytes of the codec name are read, so a name that fills them without a terminator
  // still ends there.
  Note("SetVideoParam(" + Args({id}) + "," + (p ? std::string(p->szCodec, strnlen(p->szCodec, 32)) : "null") + ")");
  return 0;
}

long CFakeCordaCtrl::SetAudioParam(long id, const _AUDIO_PARAM* p) {
  Note("SetAudioParam(" + Args({id}) + "," + (p ? std::string(p->szCodec, strnlen(p->szCodec, 32)) : "null") + ")");
  return 0;
}

long CFakeCordaCtrl::SetPreRecord(long id, const char* unused, long seconds, long r1, long r2) {
  Note("SetPreRecord(" + Args({id}) + ",\"" + (unused ? unused : "") + "\"," + Args({seconds, r1, r2}) + ")");
  return 0;
}

long CFakeCordaCtrl::StartRecord(long id, const char* folder, long pre, long duration, long fileSeconds, long stream) {
  Note("StartRecord(" + Args({id}) + "," + (folder ? folder : "") + "," + Args({pre, duration, fileSeconds, stream}) +
       ")");
  // Locked only after Note has let go of m_lock; std::mutex is not recursive, so taking it earlier
  // would deadlock.
  std::lock_guard<std::mutex> g(m_lock);
  // With a fixed result set, the counter does not advance.
  m_lastFileId = m_fixed ? m_startResult : m_nextFileId++;
  return m_lastFileId;
}

long CFakeCordaCtrl::InputVideoData(long id, const unsigned char*, long len, const _FRAME_INFO* info, long infoLen) {
  Note("InputVideoData(" + Args({id, len, info ? long(info->nFlag) : -1, infoLen}) + ")");
  std::lock_guard<std::mutex> g(m_lock);
  ++m_videoFrames;
  return 0;
}

long CFakeCordaCtrl::InputAudioData(long id, const unsigned char*, long len, const _FRAME_INFO* info, long infoLen) {
  Note("InputAudioData(" + Args({id, len, info ? long(info->nFlag) : -1, infoLen}) + ")");
  std::lock_guard<std::mutex> g(m_lock);
  ++m_audioFrames;
  return 0;
}

long CFakeCordaCtrl::StopRecord(long fileId) {
  Note("StopRecord(" + Args({fileId}) + ")");
  return 0;
}

void CFakeCordaCtrl::Advise(_ICordaCtrlEvents* sink) {
  Note("Advise");
  std::lock_guard<std::mutex> g(m_lock);
  if (sink) m_sinks.push_back(sink);
}

void CFakeCordaCtrl::Unadvise(_ICordaCtrlEvents* sink) {
  Note("Unadvise");
  std::lock_guard<std::mutex> g(m_lock);
  // Erases every entry equal to sink, so one call undoes repeated Advise calls.
  m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end());
}

void CFakeCordaCtrl::RaiseError(long fileId, long code) {
  std::vector<_ICordaCtrlEvents*> sinks;
  {
    std::lock_guard<std::mutex> g(m_lock);
    // Sinks run from this copy without the lock, so RecordError may call back into this object. A
    // sink removed meanwhile is still called and must stay alive until the loop ends.
    sinks = m_sinks;
  }
  for (_ICordaCtrlEvents* s : sinks) s->RecordError(fileId, code);
}

long CFakeCordaCtrl::LastFileId() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_lastFileId;
}

std::vector<std::string> CFakeCordaCtrl::Calls() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_calls;
}

void CFakeCordaCtrl::ClearCalls() {
  std::lock_guard<std::mutex> g(m_lock);
  m_calls.clear();
}

void CFakeCordaCtrl::SetStartResult(long result) {
  std::lock_guard<std::mutex> g(m_lock);
  m_fixed = true;
  m_startResult = result;
}

long CFakeCordaCtrl::VideoFrames() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_videoFrames;
}

long CFakeCordaCtrl::AudioFrames() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_audioFrames;
}
