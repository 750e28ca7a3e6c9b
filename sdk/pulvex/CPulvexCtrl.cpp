/*
 * Keeps the pull streams by id and carries what their threads report to the advised sinks. A
 * stream is entered in m_streams and then started; each later call finds it by id. Deletion moves
 * it to m_stopping, where a later add, delete or Close joins its thread. Events run the other way:
 * the stream's thread queues them on m_dispatch, and the stream is looked up again before the
 * sinks are called. m_mutex guards the tables, the sinks and the Vek options, and is released
 * before a stream is started, stopped or joined and before a sink is called.
 */
#include "CPulvexCtrl.h"

#include <QObject>

#include <algorithm>
#include <cstring>

#include "core/DeviceBlocks.h"
#include "sdk/pulvex/FfmpegLimits.h"
#include "sdk/pulvex/FfmpegLog.h"
#include "sys/HandOff.h"
#include "sys/SysLog.h"

namespace kavo {

CPulvexCtrl::CPulvexCtrl(CPulvexStream::Timing timing) : m_timing(timing), m_dispatch(new QObject) {
  InstallFfmpegLog();
  LimitFfmpegBlocks();
}

CPulvexCtrl::~CPulvexCtrl() {
  // Joins the pull threads first: they post to m_dispatch for as long as they run.
  Close();
  delete m_dispatch;  // drops events still queued for the sinks
}

void CPulvexCtrl::Advise(_IPulvexCtrlEvents* sink) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // List iterators stay valid while other sinks come and go, so the one kept in the map lets
  // Unadvise erase without a search. A null or already advised sink changes nothing.
  if (sink && m_sinkAt.count(sink) == 0) m_sinkAt.emplace(sink, m_sinks.insert(m_sinks.end(), sink));
}

void CPulvexCtrl::Unadvise(_IPulvexCtrlEvents* sink) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto at = m_sinkAt.find(sink);
  if (at == m_sinkAt.end()) return;
  m_sinks.erase(at->second);
  m_sinkAt.erase(at);
}

long CPulvexCtrl::AddStream(const char* url, const char* user, const char* pwd, long transport) {
  PullTarget target;
  if (!url || !MakePullTarget(url, user ? user : "", pwd ? pwd : "", transport, target)) {
    SysLog(3, "Pulvex: AddStream refused an url it cannot open: %s", url ? UrlWithoutUserInfo(url).c_str() : "(null)");
    // Ids start at 1, so 0 cannot be mistaken for a stream.
    return 0;
  }
  return Start(target);
}

long CPulvexCtrl::Start(const PullTarget& target) {
  ReapFinished();
  std::shared_ptr<CPulvexStream> stream;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    long id = m_nextId++;
    if (target.kind == PullTarget::kRtsp) stream = std::make_shared<CPulvexStream>(id, target, this, m_timing);
    else stream = std::make_shared<CVekStream>(id, target, this, m_timing, m_vekOptions);
    // Entered before the thread starts: events for an id that Find does not know are dropped, and
    // the first status would be lost.
    m_streams[id] = stream;
  }
  const std::string where = target.kind == PullTarget::kRtsp ? UrlWithoutUserInfo(target.url)
                            : target.kind == PullTarget::kP2p
                                ? "p2p " + target.devId + "/" + target.streamName
                                : target.host + ":" + std::to_string(target.port) + "/" + target.streamName;
  SysLog(6, "Pulvex: AddStream id=%ld target=%s transport=%s%s", stream->Id(), where.c_str(), target.transport.c_str(),
         target.loginOnly ? " login only" : "");
  stream->Start();
  return stream->Id();
}

void CPulvexCtrl::SetVekOptions(VekOptions options) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_vekOptions = std::move(options);
}

// The last argument, the transport, is ignored here.
long CPulvexCtrl::AddStreamBySerial(const char* serial, uint16_t port, const char* name, const char* user,
                                    const char* pwd, long) {
  PullTarget target;
  if (!MakeSerialTarget(serial ? serial : "", port, name ? name : "", user ? user : "", pwd ? pwd : "", target)) {
    SysLog(3, "Pulvex: AddStreamBySerial refused serial=%s port=%u name=%s", serial ? serial : "", port,
           name ? name : "");
    return 0;
  }
  return Start(target);
}

long CPulvexCtrl::DeleteStream(long streamId) {
  std::shared_ptr<CPulvexStream> stream;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_streams.find(streamId);
    if (it == m_streams.end()) return -1;
    stream = it->second;
    m_streams.erase(it);
    // Both lists change under one lock, so a concurrent Close finds the stream in one of them and
    // joins it.
    m_stopping.push_back(stream);
  }
  // Only signals: the thread is joined once it has left FFmpeg, so the
  // caller (the UI thread) never waits on the network.
  stream->RequestStop();
  ReapFinished();
  return 0;
}

void CPulvexCtrl::ReapFinished() {
  std::vector<std::shared_ptr<CPulvexStream>> done;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Running streams move to the front and `it` marks the first finished one: with one finished
    // out of three, two stay and the last place goes to `done`. The joins then happen outside the
    // lock.
    auto it = std::partition(m_stopping.begin(), m_stopping.end(),
                             [](const std::shared_ptr<CPulvexStream>& s) { return !s->Finished(); });
    done.assign(it, m_stopping.end());
    m_stopping.erase(it, m_stopping.end());
  }
  for (auto& stream : done) stream->Join();
}

std::shared_ptr<CPulvexStream> CPulvexCtrl::Find(long streamId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_streams.find(streamId);
  // The shared pointer keeps the stream alive for the caller even if DeleteStream removes it
  // meanwhile.
  return it == m_streams.end() ? nullptr : it->second;
}

long CPulvexCtrl::RegisterReader(long streamId, long readerId) {
  auto stream = Find(streamId);
  return stream ? stream->RegisterReader(readerId) : -1;
}

long CPulvexCtrl::UnregisterReader(long streamId, long readerId) {
  auto stream = Find(streamId);
  return stream ? stream->UnregisterReader(readerId) : -1;
}

long CPulvexCtrl::ReadVideoFrame(long streamId, long readerId, BYTE* buf, long* len, BYTE* info, long* infoLen) {
  auto stream = Find(streamId);
  // Read can wait for a frame; the lock is already released, so other calls go on.
  return stream ? stream->Read(true, readerId, buf, len, info, infoLen) : -1;
}

long CPulvexCtrl::ReadAudioFrame(long streamId, long readerId, BYTE* buf, long* len, BYTE* info, long* infoLen) {
  auto stream = Find(streamId);
  return stream ? stream->Read(false, readerId, buf, len, info, infoLen) : -1;
}

long CPulvexCtrl::SendPtzCmd(long streamId, const char* cmd) {
  auto stream = Find(streamId);
  return stream && cmd ? stream->SendPtz(cmd) : -1;
}

long CPulvexCtrl::SetTalk(long streamId, long on) {
  auto stream = Find(streamId);
  return stream ? stream->SetTalk(on != 0) : -1;
}

void CPulvexCtrl::Close() {
  std::vector<std::shared_ptr<CPulvexStream>> all;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [id, stream] : m_streams) all.push_back(stream);
    m_streams.clear();
    all.insert(all.end(), m_stopping.begin(), m_stopping.end());
    m_stopping.clear();
  }
  // All are signalled before the first join, so they wind down side by side and not one after
  // another.
  for (auto& stream : all) stream->RequestStop();
  // Joining under m_mutex would deadlock with a stream thread that is in Find.
  for (auto& stream : all) stream->Join();
}

void CPulvexCtrl::DeliverToSinks(const std::function<void(_IPulvexCtrlEvents*)>& fn) {
  std::vector<_IPulvexCtrlEvents*> sinks;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Handlers may advise or unadvise during the loop, so it walks a copy; a sink added meanwhile
    // gets only later events.
    sinks.assign(m_sinks.begin(), m_sinks.end());
  }
  for (auto* sink : sinks) {
    {
      // A sink unadvised by an earlier sink's handler is skipped.
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_sinkAt.count(sink) == 0) continue;
    }
    // Called without the lock, since Advise, Unadvise and Find take the same non-recursive mutex.
    fn(sink);
  }
}

template <typename Fn>
void CPulvexCtrl::PostEvent(long streamId, Fn fn) {
  QMetaObject::invokeMethod(m_dispatch, KAVO_HANDED_OFF([this, streamId, fn] {
                              if (Find(streamId)) DeliverToSinks(fn);  // a deleted stream's events stop
                            }),
                            Qt::QueuedConnection);
}

void CPulvexCtrl::OnStatus(long streamId, long code, const std::string& text, const std::string& alarm) {
  PostEvent(streamId, [streamId, code, text, alarm](_IPulvexCtrlEvents* sink) {
    BYTE block[sizeof(_DEV_ALARM_INFO)] = {0};
    // The sink gets a full-size block whatever the alarm's length: a shorter one is padded with
    // zeros, a longer one cut.
    memcpy(block, alarm.data(), std::min(alarm.size(), sizeof block));
    sink->StatusNotify(streamId, code, text.c_str(), block);
  });
}

void CPulvexCtrl::OnMedia(long streamId, const _MEDIA_PARAM& param) {
  PostEvent(streamId, [streamId, param](_IPulvexCtrlEvents* sink) {
    sink->MediaRecv(streamId, kMediaTypeParam, reinterpret_cast<const BYTE*>(&param), sizeof param);
  });
}

void CPulvexCtrl::OnData(long streamId, bool video, const FramePtr& frame) {
  auto stream = Find(streamId);
  // Bounds the frames waiting for the UI thread: when too many are pending the frame is dropped,
  // and video resumes only at a key frame.
  if (!stream || !stream->AdmitEvent(video, frame->info.nFlag == 1)) return;
  // Weak, so that queued frames do not keep a deleted stream alive.
  std::weak_ptr<CPulvexStream> weak = stream;
  QMetaObject::invokeMethod(m_dispatch, KAVO_HANDED_OFF([this, streamId, video, frame, weak] {
                              auto s = weak.lock();
                              if (!s) return;
                              // Gives back the place AdmitEvent took, before the check below can
                              // return; otherwise undelivered frames would use up the limit.
                              s->EventDone();
                              if (!Find(streamId)) return;
                              auto* info = reinterpret_cast<const BYTE*>(&frame->info);
                              long len = static_cast<long>(frame->data.size());
                              DeliverToSinks([&](_IPulvexCtrlEvents* sink) {
                                if (video) sink->VideoDataRecv(streamId, frame->data.data(), len, info, kFrameInfoSize);
                                else sink->AudioDataRecv(streamId, frame->data.data(), len, info, kFrameInfoSize);
                              });
                            }),
                            Qt::QueuedConnection);
}

}  // namespace kavo
