#include "sdk/mirtel/FakeMirtelCtrl.h"

namespace {

std::string S(const char* s) { return s ? s : "(null)"; }
std::string N(long v) { return std::to_string(v); }

}  // namespace

void CFakeMirtelCtrl::RaiseStatus(long id, long type, const char* text) {
  if (m_sink) m_sink->StatusNotify(id, type, text);
}
void CFakeMirtelCtrl::RaiseAux(long id, long result, long code, const char* text) {
  if (m_sink) m_sink->AUXResponse(id, MirtelCodeWord(result, code), text);
}
void CFakeMirtelCtrl::RaisePtz(long id, long result, long code, const char* text) {
  if (m_sink) m_sink->PTZResponse(id, MirtelCodeWord(result, code), text);
}
void CFakeMirtelCtrl::RaiseAlarm(long id, const void* block, long length) {
  if (m_sink) m_sink->AlarmInfoRecv(id, static_cast<const unsigned char*>(block), length);
}
void CFakeMirtelCtrl::RaiseMediaParam(long id, const char* text, long type) {
  if (m_sink) m_sink->MediaParamRecv(id, text, type);
}
void CFakeMirtelCtrl::RaiseMediaData(long id, const void* data, long length, const void* frameInfo, long type) {
  if (m_sink)
    m_sink->MediaDataRecv(id, static_cast<const unsigned char*>(data), length,
                          static_cast<const unsigned char*>(frameInfo), type);
}
void CFakeMirtelCtrl::RaiseReplayStatus(long id, long status, long value) {
  if (m_sink) m_sink->ReplayStatusNotify(id, status, value);
}
void CFakeMirtelCtrl::RaiseDownloadProgress(long id, long value) {
  if (m_sink) m_sink->DownloadProgress(id, value);
}

void CFakeMirtelCtrl::Advise(_IMirtelCtrlEvents* sink) { m_sink = sink; }
void CFakeMirtelCtrl::Unadvise() { m_sink = nullptr; }

long CFakeMirtelCtrl::AddDevice(const char* address, long port, const char* user, const char* password) {
  Record("AddDevice", {S(address), N(port), S(user), S(password)});
  std::lock_guard<std::mutex> lock(m_mutex);
  return ++m_nextId;
}
long CFakeMirtelCtrl::AddDeviceNat(const char* address, unsigned short port, const char* user, const char* password) {
  Record("AddDeviceNat", {S(address), N(port), S(user), S(password)});
  std::lock_guard<std::mutex> lock(m_mutex);
  return ++m_nextId;
}
long CFakeMirtelCtrl::DeleteDevice(long id) { return Record("DeleteDevice", {N(id)}); }
long CFakeMirtelCtrl::Close() { return Record("Close", {}); }
long CFakeMirtelCtrl::SendSystemMsg(long id, const char* msgType, long code, long flag, const char* body) {
  return Record("SendSystemMsg", {N(id), S(msgType), N(code), N(flag), S(body)});
}
long CFakeMirtelCtrl::SendPtzCmd(long id, const char* command) { return Record("SendPtzCmd", {N(id), S(command)}); }
long CFakeMirtelCtrl::SetTimeSync(long id, long enable, long maxDiff, long interval) {
  return Record("SetTimeSync", {N(id), N(enable), N(maxDiff), N(interval)});
}
long CFakeMirtelCtrl::RequestIFrame(long id, long stream) { return Record("RequestIFrame", {N(id), N(stream)}); }
long CFakeMirtelCtrl::SetTalk(long id, long on) { return Record("SetTalk", {N(id), N(on)}); }
long CFakeMirtelCtrl::StartBroadcast(long codec, long sampleRate, long bitsPerSample, long channels) {
  return Record("StartBroadcast", {N(codec), N(sampleRate), N(bitsPerSample), N(channels)});
}
long CFakeMirtelCtrl::AddBroadcastDevice(long id) { return Record("AddBroadcastDevice", {N(id)}); }
long CFakeMirtelCtrl::StopBroadcast() { return Record("StopBroadcast", {}); }
long CFakeMirtelCtrl::QueryReplayReady(long id) { return Record("QueryReplayReady", {N(id)}); }
long CFakeMirtelCtrl::QueryPlayerMode(long id) { return Record("QueryPlayerMode", {N(id)}); }
long CFakeMirtelCtrl::ReplayFile(long id, const char* remotePath) {
  return Record("ReplayFile", {N(id), S(remotePath)});
}
long CFakeMirtelCtrl::ReplayControl(long id, long code, long value) {
  return Record("ReplayControl", {N(id), N(code), N(value)});
}
long CFakeMirtelCtrl::NvrReplayStart(long id, long channel, const char* startTime) {
  return Record("NvrReplayStart", {N(id), N(channel), S(startTime)});
}
long CFakeMirtelCtrl::NvrReplayControl(long id, long channel, long code, long value, const char* time) {
  return Record("NvrReplayControl", {N(id), N(channel), N(code), N(value), S(time)});
}
long CFakeMirtelCtrl::UploadFile(long id, long kind, const char* localPath) {
  return Record("UploadFile", {N(id), N(kind), S(localPath)});
}
long CFakeMirtelCtrl::DownloadFile(long id, long kind, const char* remotePath, const char* localPath) {
  return Record("DownloadFile", {N(id), N(kind), S(remotePath), S(localPath)});
}
long CFakeMirtelCtrl::GetDownloadProgress(long id) { return Record("GetDownloadProgress", {N(id)}); }
long CFakeMirtelCtrl::GetUploadProgress(long id) { return Record("GetUploadProgress", {N(id)}); }
long CFakeMirtelCtrl::StopDownload(long id) { return Record("StopDownload", {N(id)}); }
long CFakeMirtelCtrl::DownloadByTime(long id, long channel, const char* start, const char* end, const char* localPath) {
  return Record("DownloadByTime", {N(id), N(channel), S(start), S(end), S(localPath)});
}
long CFakeMirtelCtrl::StopDownloadByTime(long id, long channel) {
  return Record("StopDownloadByTime", {N(id), N(channel)});
}
