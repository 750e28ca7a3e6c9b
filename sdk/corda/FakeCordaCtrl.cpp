/*
 * Answers the recorder interface without recording: calls are logged as text in arrival order,
 * stream and input calls return 0, and StartRecord hands out file ids. Errors come about only when
 * RaiseError is called, which passes them to the sinks registered through Advise. All state sits
 * behind m_lock, which is held briefly and never while a sink runs.
 */
#include "sdk/corda/FakeCordaCtrl.h"

#include <algorithm>

#include <cstring>

namespace {

std::string Args(std::initializer_list<long> values) {
  std::string out;
  for (long v : values) out += (out.empty() ? "" : ",") + std::to_string(v);
  return out;
}

}  // namespace

void FakeCordaCtrl::Note(std::string call) {
  std::lock_guard<std::mutex> g(m_lock);
  m_calls.push_back(std::move(call));
}

long FakeCordaCtrl::BeginStream(long id) {
  Note("BeginStream(" + Args({id}) + ")");
  return 0;
}

long FakeCordaCtrl::EndStream(long id) {
  Note("EndStream(" + Args({id}) + ")");
  return 0;
}

long FakeCordaCtrl::SetVideoParam(long id, const _VIDEO_PARAM* p) {
  Note("SetVideoParam(" + Args({id}) + "," + (p ? std::string(p->szCodec, strnlen(p->szCodec, 32)) : "null") + ")");
  return 0;
}

long FakeCordaCtrl::SetAudioParam(long id, const _AUDIO_PARAM* p) {
  Note("SetAudioParam(" + Args({id}) + "," + (p ? std::string(p->szCodec, strnlen(p->szCodec, 32)) : "null") + ")");
  return 0;
}

long FakeCordaCtrl::SetPreRecord(long id, const char* unused, long seconds, long r1, long r2) {
  // The second argument is quoted, so an empty one stays visible: SetPreRecord(7,"",5,0,0). Null
  // is logged the same way as empty text.
  Note("SetPreRecord(" + Args({id}) + ",\"" + (unused ? unused : "") + "\"," + Args({seconds, r1, r2}) + ")");
  return 0;
}

long FakeCordaCtrl::StartRecord(long id, const char* folder, long pre, long duration, long fileSeconds, long stream) {
  // A null folder leaves its place empty, as in StartRecord(7,,5,600,300,1).
  Note("StartRecord(" + Args({id}) + "," + (folder ? folder : "") + "," + Args({pre, duration, fileSeconds, stream}) +
       ")");
  std::lock_guard<std::mutex> g(m_lock);
  // Ids run 1, 2, 3 until SetStartResult is called; from then on each start returns the fixed
  // value, which may be 0 or negative to play a refused start.
  m_lastFileId = m_fixed ? m_startResult : m_nextFileId++;
  return m_lastFileId;
}

long FakeCordaCtrl::InputVideoData(long id, const unsigned char*, long len, const _FRAME_INFO* info, long infoLen) {
  // Only the length of the data is logged, and a null info shows as flag -1. The line and the
  // counter are updated under separate locks, so another thread can see the call before the count.
  Note("InputVideoData(" + Args({id, len, info ? long(info->nFlag) : -1, infoLen}) + ")");
  std::lock_guard<std::mutex> g(m_lock);
  ++m_videoFrames;
  return 0;
}

long FakeCordaCtrl::InputAudioData(long id, const unsigned char*, long len, const _FRAME_INFO* info, long infoLen) {
  Note("InputAudioData(" + Args({id, len, info ? long(info->nFlag) : -1, infoLen}) + ")");
  std::lock_guard<std::mutex> g(m_lock);
  ++m_audioFrames;
  return 0;
}

long FakeCordaCtrl::StopRecord(long fileId) {
  Note("StopRecord(" + Args({fileId}) + ")");
  return 0;
}

void FakeCordaCtrl::Advise(_ICordaCtrlEvents* sink) {
  Note("Advise");
  std::lock_guard<std::mutex> g(m_lock);
  // A null sink is logged but not stored, which lets RaiseError call its entries unchecked. A sink
  // advised twice gets each error twice.
  if (sink) m_sinks.push_back(sink);
}

void FakeCordaCtrl::Unadvise(_ICordaCtrlEvents* sink) {
  Note("Unadvise");
  std::lock_guard<std::mutex> g(m_lock);
  m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end());
}

void FakeCordaCtrl::RaiseError(long fileId, long code) {
  std::vector<_ICordaCtrlEvents*> sinks;
  {
    std::lock_guard<std::mutex> g(m_lock);
    // Copied so that the callbacks run unlocked; a sink that calls Unadvise from RecordError would
    // otherwise deadlock.
    sinks = m_sinks;
  }
  for (_ICordaCtrlEvents* s : sinks) s->RecordError(fileId, code);
}

long FakeCordaCtrl::LastFileId() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_lastFileId;
}

std::vector<std::string> FakeCordaCtrl::Calls() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_calls;
}

// Clears the log only: frame counts, file ids, sinks and a fixed start result carry over.
void FakeCordaCtrl::ClearCalls() {
  std::lock_guard<std::mutex> g(m_lock);
  m_calls.clear();
}

void FakeCordaCtrl::SetStartResult(long result) {
  std::lock_guard<std::mutex> g(m_lock);
  m_fixed = true;
  m_startResult = result;
}

long FakeCordaCtrl::VideoFrames() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_videoFrames;
}

long FakeCordaCtrl::AudioFrames() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_audioFrames;
}
