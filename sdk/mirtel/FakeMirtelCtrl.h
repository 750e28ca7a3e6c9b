#pragma once
// A recording stand-in for the device-control component in callers' unit
// tests: every call is kept as text, results can be chosen per method, and
// the test raises events into the advised sink on its own thread.
#include <mutex>
#include <string>
#include <vector>

#include "sdk/mirtel/CallRecorder.h"
#include "sdk/mirtel/IMirtelCtrl.h"

class FakeMirtelCtrl : public IMirtelCtrl {
 public:
  // "Method(arg,arg,...)" of every call so far, in order.
  std::vector<std::string> Calls() const { return m_calls.Calls(); }
  // The calls of one method only.
  std::vector<std::string> CallsOf(const std::string& method) const { return m_calls.CallsOf(method); }
  void ClearCalls() { m_calls.Clear(); }
  // What a method returns from now on (default 0; AddDevice counts up from 1).
  void SetResult(const std::string& method, long result) { m_calls.SetResult(method, result); }
  _IMirtelCtrlEvents* Sink() const { return m_sink; }

  // Events, delivered synchronously to the advised sink.
  void RaiseStatus(long id, long type, const char* text = "");
  void RaiseAux(long id, long result, long code, const char* text = "");
  void RaisePtz(long id, long result, long code, const char* text = "");
  void RaiseAlarm(long id, const void* block, long length);
  void RaiseMediaParam(long id, const char* text, long type);
  void RaiseMediaData(long id, const void* data, long length, const void* frameInfo, long type);
  void RaiseReplayStatus(long id, long status, long value);
  void RaiseDownloadProgress(long id, long value);

  void Advise(_IMirtelCtrlEvents* sink) override;
  void Unadvise() override;
  long AddDevice(const char* address, long port, const char* user, const char* password) override;
  long AddDeviceNat(const char* address, unsigned short port, const char* user, const char* password) override;
  long DeleteDevice(long id) override;
  long Close() override;
  long SendSystemMsg(long id, const char* msgType, long code, long flag, const char* body) override;
  long SendPtzCmd(long id, const char* command) override;
  long SetTimeSync(long id, long enable, long maxDiff, long interval) override;
  long RequestIFrame(long id, long stream) override;
  long SetTalk(long id, long on) override;
  long StartBroadcast(long codec, long sampleRate, long bitsPerSample, long channels) override;
  long AddBroadcastDevice(long id) override;
  long StopBroadcast() override;
  long QueryReplayReady(long id) override;
  long QueryPlayerMode(long id) override;
  long ReplayFile(long id, const char* remotePath) override;
  long ReplayControl(long id, long code, long value) override;
  long NvrReplayStart(long id, long channel, const char* startTime) override;
  long NvrReplayControl(long id, long channel, long code, long value, const char* time) override;
  long UploadFile(long id, long kind, const char* localPath) override;
  long DownloadFile(long id, long kind, const char* remotePath, const char* localPath) override;
  long GetDownloadProgress(long id) override;
  long GetUploadProgress(long id) override;
  long StopDownload(long id) override;
  long DownloadByTime(long id, long channel, const char* start, const char* end, const char* localPath) override;
  long StopDownloadByTime(long id, long channel) override;

 private:
  long Record(const std::string& method, const std::vector<std::string>& args) { return m_calls.Record(method, args); }

  CCallRecorder m_calls;
  std::mutex m_mutex;
  long m_nextId = 0;
  _IMirtelCtrlEvents* m_sink = nullptr;
};
