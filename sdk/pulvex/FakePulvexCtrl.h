#pragma once
// Recording fake of the pull client for unit tests of its callers: every
// call is written to Calls() as one line; tests queue frames for the read
// calls and raise events on the advised sinks themselves.
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/pulvex/FrameQueue.h"
#include "sdk/pulvex/IPulvexCtrl.h"

namespace kavo {

class FakePulvexCtrl : public IPulvexCtrl {
 public:
  void Advise(_IPulvexCtrlEvents* sink) override;
  void Unadvise(_IPulvexCtrlEvents* sink) override;
  long AddStream(const char* url, const char* user, const char* pwd, long transport) override;
  long AddStreamBySerial(const char* serial, uint16_t port, const char* name, const char* user, const char* pwd,
                         long transport) override;
  long DeleteStream(long streamId) override;
  long RegisterReader(long streamId, long readerId) override;
  long UnregisterReader(long streamId, long readerId) override;
  long ReadVideoFrame(long streamId, long readerId, BYTE* buf, long* len, BYTE* info, long* infoLen) override;
  long ReadAudioFrame(long streamId, long readerId, BYTE* buf, long* len, BYTE* info, long* infoLen) override;
  long SendPtzCmd(long streamId, const char* cmd) override;
  long SetTalk(long streamId, long on) override;
  void Close() override;

  // What the next AddStream returns (then counts up from there).
  long nextStreamId = 1;
  long ptzResult = 0;

  std::vector<std::string> Calls() const;
  void QueueFrame(bool video, const std::vector<uint8_t>& data, int flag, double timestampMs);
  void RaiseStatus(long streamId, long code, const char* text, const BYTE* block = nullptr);
  void RaiseMediaRecv(long streamId, const _MEDIA_PARAM& param, long mediaType = kMediaTypeParam);
  void RaiseVideoData(long streamId, const uint8_t* data, long len, const _FRAME_INFO& info);

 private:
  void Record(std::string line);
  long ReadFrame(std::deque<PulledFrame>& q, BYTE* buf, long* len, BYTE* info, long* infoLen);
  std::vector<_IPulvexCtrlEvents*> SinksCopy();

  mutable std::mutex m_mutex;
  std::vector<std::string> m_calls;
  std::vector<_IPulvexCtrlEvents*> m_sinks;
  std::deque<PulledFrame> m_video, m_audio;
};

}  // namespace kavo
