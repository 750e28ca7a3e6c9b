/*
 * Writes each command down as text and answers it with the preset result, without any device or
 * network behind it. Events go the other way: a Raise method calls the advised sink directly and
 * returns when the sink does. No command raises an event by itself, so a test that needs a login
 * or a reply must raise it after the command. With no sink advised, the Raise methods do nothing.
 */
#include "sdk/mirtel/FakeMirtelCtrl.h"

namespace {

// Building a std::string from a null pointer is undefined, and the marker lets a test tell a null
// argument from an empty one.
std::string S(const char* s) { return s ? s : "(null)"; }
std::string N(long v) { return std::to_string(v); }

}  // namespace

void FakeMirtelCtrl::RaiseStatus(long id, long type, const char* text) {
  if (m_sink) m_sink->StatusNotify(id, type, text);
}
void FakeMirtelCtrl::RaiseAux(long id, long result, long code, const char* text) {
  // The sink gets result and code packed in one word: result 1 with code 5001 (0x1389) arrives as
  // 0x01001389.
  if (m_sink) m_sink->AUXResponse(id, MirtelCodeWord(result, code), text);
}
void FakeMirtelCtrl::RaisePtz(long id, long result, long code, const char* text) {
  if (m_sink) m_sink->PTZResponse(id, MirtelCodeWord(result, code), text);
}
void FakeMirtelCtrl::RaiseAlarm(long id, const void* block, long length) {
  if (m_sink) m_sink->AlarmInfoRecv(id, static_cast<const unsigned char*>(block), length);
}
void FakeMirtelCtrl::RaiseMediaParam(long id, const char* text, long type) {
  if (m_sink) m_sink->MediaParamRecv(id, text, type);
}
// Pointers and length are passed on unchecked. For a sink that reads the frame info, frameInfo
// must point to a full 16-byte _FRAME_INFO.
void FakeMirtelCtrl::RaiseMediaData(long id, const void* data, long length, const void* frameInfo, long type) {
  if (m_sink)
    m_sink->MediaDataRecv(id, static_cast<const unsigned char*>(data), length,
                          static_cast<const unsigned char*>(frameInfo), type);
}
void FakeMirtelCtrl::RaiseReplayStatus(long id, long status, long value) {
  if (m_sink) m_sink->ReplayStatusNotify(id, status, value);
}
void FakeMirtelCtrl::RaiseDownloadProgress(long id, long value) {
  if (m_sink) m_sink->DownloadProgress(id, value);
}

// Advise and Unadvise are not recorded; a test checks them through Sink().
void FakeMirtelCtrl::Advise(_IMirtelCtrlEvents* sink) { m_sink = sink; }
void FakeMirtelCtrl::Unadvise() { m_sink = nullptr; }

// The recorder's answer is dropped and the id comes from a counter shared with AddDeviceNat: the
// first registration gets 1, the next 2, whichever method makes it. The mutex guards this counter
// only, as the recorder has its own.
long FakeMirtelCtrl::AddDevice(const char* address, long port, const char* user, const char* password) {
  Record("AddDevice", {S(address), N(port), S(user), S(password)});
  std::lock_guard<std::mutex> lock(m_mutex);
  return ++m_nextId;
}
long FakeMirtelCtrl::AddDeviceNat(const char* address, unsigned short port, const char* user, const char* password) {
  Record("AddDeviceNat", {S(address), N(port), S(user), S(password)});
  std::lock_guard<std::mutex> lock(m_mutex);
  return ++m_nextId;
}
long FakeMirtelCtrl::DeleteDevice(long id) { return Record("DeleteDevice", {N(id)}); }
// The sink stays advised after Close, so events raised later still reach it.
long FakeMirtelCtrl::Close() { return Record("Close", {}); }
// WriteAUXStringEx forwards here, so its calls are recorded under "SendSystemMsg" too.
long FakeMirtelCtrl::SendSystemMsg(long id, const char* msgType, long code, long flag, const char* body) {
  return Record("SendSystemMsg", {N(id), S(msgType), N(code), N(flag), S(body)});
}
long FakeMirtelCtrl::SendPtzCmd(long id, const char* command) { return Record("SendPtzCmd", {N(id), S(command)}); }
long FakeMirtelCtrl::SetTimeSync(long id, long enable, long maxDiff, long interval) {
  return Record("SetTimeSync", {N(id), N(enable), N(maxDiff), N(interval)});
}
long FakeMirtelCtrl::RequestIFrame(long id, long stream) { return Record("RequestIFrame", {N(id), N(stream)}); }
long FakeMirtelCtrl::SetTalk(long id, long on) { return Record("SetTalk", {N(id), N(on)}); }
long FakeMirtelCtrl::StartBroadcast(long codec, long sampleRate, long bitsPerSample, long channels) {
  return Record("StartBroadcast", {N(codec), N(sampleRate), N(bitsPerSample), N(channels)});
}
long FakeMirtelCtrl::AddBroadcastDevice(long id) { return Record("AddBroadcastDevice", {N(id)}); }
long FakeMirtelCtrl::StopBroadcast() { return Record("StopBroadcast", {}); }
// The default 0 means not ready; a test of a playback sets the result to 1 first.
long FakeMirtelCtrl::QueryReplayReady(long id) { return Record("QueryReplayReady", {N(id)}); }
long FakeMirtelCtrl::QueryPlayerMode(long id) { return Record("QueryPlayerMode", {N(id)}); }
long FakeMirtelCtrl::ReplayFile(long id, const char* remotePath) {
  return Record("ReplayFile", {N(id), S(remotePath)});
}
// Recorded under its own name, whereas CMirtelCtrl passes this call on to NvrReplayControl with
// channel -1.
long FakeMirtelCtrl::ReplayControl(long id, long code, long value) {
  return Record("ReplayControl", {N(id), N(code), N(value)});
}
long FakeMirtelCtrl::NvrReplayStart(long id, long channel, const char* startTime) {
  return Record("NvrReplayStart", {N(id), N(channel), S(startTime)});
}
long FakeMirtelCtrl::NvrReplayControl(long id, long channel, long code, long value, const char* time) {
  return Record("NvrReplayControl", {N(id), N(channel), N(code), N(value), S(time)});
}
long FakeMirtelCtrl::UploadFile(long id, long kind, const char* localPath) {
  return Record("UploadFile", {N(id), N(kind), S(localPath)});
}
long FakeMirtelCtrl::DownloadFile(long id, long kind, const char* remotePath, const char* localPath) {
  return Record("DownloadFile", {N(id), N(kind), S(remotePath), S(localPath)});
}
// The default 0 reads as a transfer at 0 percent. Set 100, MIRTEL_PROGRESS_FAILED or
// MIRTEL_PROGRESS_NONE to play the other cases.
long FakeMirtelCtrl::GetDownloadProgress(long id) { return Record("GetDownloadProgress", {N(id)}); }
long FakeMirtelCtrl::GetUploadProgress(long id) { return Record("GetUploadProgress", {N(id)}); }
long FakeMirtelCtrl::StopDownload(long id) { return Record("StopDownload", {N(id)}); }
long FakeMirtelCtrl::DownloadByTime(long id, long channel, const char* start, const char* end, const char* localPath) {
  return Record("DownloadByTime", {N(id), N(channel), S(start), S(end), S(localPath)});
}
long FakeMirtelCtrl::StopDownloadByTime(long id, long channel) {
  return Record("StopDownloadByTime", {N(id), N(channel)});
}
