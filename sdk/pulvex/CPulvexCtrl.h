#pragma once
// The program's RTSP pull client on FFmpeg. Create it on the UI thread:
// events are delivered there, through that thread's event loop, to every
// advised sink. Pull threads only post; nothing they do waits for the UI.
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "sdk/pulvex/CPulvexStream.h"
#include "sdk/pulvex/CVekStream.h"
#include "sdk/pulvex/IPulvexCtrl.h"

class QObject;

namespace kavo {

class CPulvexCtrl : public IPulvexCtrl, public CPulvexStream::Sink {
 public:
  explicit CPulvexCtrl(CPulvexStream::Timing timing = {});
  ~CPulvexCtrl() override;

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

  // Streams over the device protocol added after this call use these
  // (registry, pins, keep-alive, talk source).
  void SetVekOptions(VekOptions options);

 private:
  long Start(const PullTarget& target);
  void OnStatus(long streamId, long code, const std::string& text, const std::string& block) override;
  void OnMedia(long streamId, const _MEDIA_PARAM& param) override;
  void OnData(long streamId, bool video, const FramePtr& frame) override;

  std::shared_ptr<CPulvexStream> Find(long streamId);
  // Runs fn for every sink on the UI thread, unless the stream is gone by then.
  template <typename Fn>
  void PostEvent(long streamId, Fn fn);
  void DeliverToSinks(const std::function<void(_IPulvexCtrlEvents*)>& fn);
  void ReapFinished();

  CPulvexStream::Timing m_timing;
  VekOptions m_vekOptions;  // under m_mutex
  QObject* m_dispatch;
  std::mutex m_mutex;
  std::map<long, std::shared_ptr<CPulvexStream>> m_streams;
  std::vector<std::shared_ptr<CPulvexStream>> m_stopping;  // deleted, thread not yet joined
  // In the order they were advised; the map finds one at once (a sink per
  // stream session: tens of thousands of them with a large device list).
  std::list<_IPulvexCtrlEvents*> m_sinks;
  std::unordered_map<_IPulvexCtrlEvents*, std::list<_IPulvexCtrlEvents*>::iterator> m_sinkAt;
  long m_nextId = 1;
};

}  // namespace kavo
