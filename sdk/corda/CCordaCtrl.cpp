#include "sdk/corda/CCordaCtrl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "sdk/avi/AviIo.h"
#include "sdk/pulvex/StreamParams.h"
#include "sys/SysLog.h"

namespace {

int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

AVI_VIDEO_DESC ToAviVideo(const _VIDEO_PARAM& p) {
  AVI_VIDEO_DESC v{};
  std::memcpy(v.codec, p.szCodec, sizeof v.codec - 1);
  v.width = p.nWidth;
  v.height = p.nHeight;
  v.framerate = p.nFrameRate;
  v.bitrate = p.nBitRate;
  v.privlen = std::clamp<int32_t>(p.nPrivLen, 0, sizeof v.priv);
  std::memcpy(v.priv, p.priv, size_t(v.privlen));
  return v;
}

AVI_AUDIO_DESC ToAviAudio(const _AUDIO_PARAM& p) {
  AVI_AUDIO_DESC a{};
  if (std::strncmp(p.szCodec, "G711", 4) == 0) std::strcpy(a.codec, "G711");
  else std::memcpy(a.codec, p.szCodec, sizeof a.codec - 1);
  a.samplerate = p.nSampleRate;
  a.bitspersample = p.nBitsPerSample;
  a.channels = p.nChannels;
  a.bitrate = p.nBitRate;
  a.bitspercodedsample = p.nCodedBits;
  return a;
}

}  // namespace

struct CCordaCtrl::Stream {
  _VIDEO_PARAM video{};
  _AUDIO_PARAM audio{};
  bool hasAudio = false;
  CPreRecordBuffer pre;
};

// A recording's own state is touched by its writer thread (Feed, under mu)
// and by the callers only before the thread starts or after it has ended.
struct CCordaCtrl::Recording {
  long fileId = 0;
  long streamId = 0;
  std::string folder;
  long stream = 1;         // 1 main, 2 sub: the last digit of the file name
  int64_t durationMs = 0;  // 0 = until stopped
  int64_t fileMs = 0;      // 0 = no split by length
  int64_t startTick = 0;
  int64_t fileTick = 0;
  uint64_t maxFileBytes = avi::kMaxFileBytes;
  AVI_VIDEO_DESC video{};
  AVI_AUDIO_DESC audio{};
  bool withAudio = false;
  std::unique_ptr<CWriteAviFile> writer;
  std::string path;
  bool finished = false;
  int64_t lastTick = -1;  // arrival of the last frame given to this recording
  bool lastStamped = false;
  int64_t lastStampMs = 0;  // stream time of the last video frame
  std::vector<Event> events;
  mutable std::mutex mu;
  std::unique_ptr<CFrameWriterQueue> queue;  // last: its thread ends before the rest goes
};

CCordaCtrl::CCordaCtrl() : CCordaCtrl(SteadyMs, [] { return std::time(nullptr); }) {}

CCordaCtrl::CCordaCtrl(TickClock ticks, WallClock wall)
    : m_ticks(std::move(ticks)), m_wall(std::move(wall)), m_maxFileBytes(avi::kMaxFileBytes) {}

CCordaCtrl::~CCordaCtrl() {
  std::vector<std::shared_ptr<Recording>> all;
  {
    std::lock_guard<std::mutex> g(m_lock);
    for (auto& [id, rec] : m_recordings) all.push_back(rec);
    m_recordings.clear();
  }
  Retire(std::move(all));
  WaitRetired();
}

// Ends recordings taken out of the table: each writes what it has queued,
// closes its file and raises its events on its own thread, so that no
// caller waits for the disk. Called without the lock, since a writer thread
// raises events (which takes the lock).
void CCordaCtrl::Retire(std::vector<std::shared_ptr<Recording>> recordings) {
  std::vector<std::shared_ptr<Recording>> done;
  {
    std::lock_guard<std::mutex> g(m_lock);
    for (auto& rec : recordings) {
      Recording* raw = rec.get();
      m_retiring.push_back(rec);
      rec->queue->FinishInBackground([this, raw] {
        std::vector<Event> events;
        {
          std::lock_guard<std::mutex> r(raw->mu);
          CloseFile(*raw);
          events.swap(raw->events);
        }
        Fire(events);
      });
    }
    for (auto it = m_retiring.begin(); it != m_retiring.end();) {
      if ((*it)->queue->Finished()) {
        done.push_back(std::move(*it));
        it = m_retiring.erase(it);
      } else {
        ++it;
      }
    }
  }
  // done: their threads have ended; they go here, outside the lock.
}

// Waits until every ended recording has finished its file.
void CCordaCtrl::WaitRetired() {
  std::vector<std::shared_ptr<Recording>> retiring;
  {
    std::lock_guard<std::mutex> g(m_lock);
    retiring.swap(m_retiring);
  }
  for (auto& rec : retiring) rec->queue->Finish();
}

std::shared_ptr<CCordaCtrl::Recording> CCordaCtrl::Find(long fileId) const {
  std::lock_guard<std::mutex> g(m_lock);
  auto it = m_recordings.find(fileId);
  return it == m_recordings.end() ? nullptr : it->second;
}

void CCordaCtrl::Fire(std::vector<Event>& events) {
  std::vector<_ICordaCtrlEvents*> sinks;
  {
    std::lock_guard<std::mutex> g(m_lock);
    sinks = m_sinks;
  }
  for (const Event& e : events)
    for (_ICordaCtrlEvents* s : sinks) {
      if (e.kind == 0) s->FileBegin(e.a, e.b);
      else if (e.kind == 1) s->FileEnd(e.a, e.b);
      else s->RecordError(e.a, e.b);
    }
  events.clear();
}

// Runs fn under the lock, then raises the events it queued.
template <typename Fn>
long CCordaCtrl::Locked(Fn fn) {
  std::vector<Event> raised;
  long result;
  {
    std::lock_guard<std::mutex> g(m_lock);
    result = fn();
    raised.swap(m_pending);
  }
  Fire(raised);
  return result;
}

long CCordaCtrl::BeginStream(long streamId) {
  if (streamId <= 0) return -1;
  std::lock_guard<std::mutex> g(m_lock);
  auto& s = m_streams[streamId];
  if (!s) s = std::make_unique<Stream>();
  return 0;
}

long CCordaCtrl::EndStream(long streamId) {
  std::vector<std::shared_ptr<Recording>> ended;
  long result;
  {
    std::lock_guard<std::mutex> g(m_lock);
    for (auto it = m_recordings.begin(); it != m_recordings.end();) {
      if (it->second->streamId != streamId) {
        ++it;
        continue;
      }
      ended.push_back(it->second);
      it = m_recordings.erase(it);
    }
    result = m_streams.erase(streamId) ? 0L : -1L;
  }
  Retire(std::move(ended));
  return result;
}

long CCordaCtrl::SetVideoParam(long streamId, const _VIDEO_PARAM* param) {
  std::lock_guard<std::mutex> g(m_lock);
  auto it = m_streams.find(streamId);
  if (it == m_streams.end() || !param) return -1;
  it->second->video = *param;
  return 0;
}

long CCordaCtrl::SetAudioParam(long streamId, const _AUDIO_PARAM* param) {
  std::lock_guard<std::mutex> g(m_lock);
  auto it = m_streams.find(streamId);
  if (it == m_streams.end() || !param) return -1;
  it->second->audio = *param;
  it->second->hasAudio = param->nSampleRate > 0;
  return 0;
}

long CCordaCtrl::SetPreRecord(long streamId, const char*, long seconds, long, long) {
  std::lock_guard<std::mutex> g(m_lock);
  auto it = m_streams.find(streamId);
  if (it == m_streams.end()) return -1;
  it->second->pre.SetSeconds(int(std::clamp<long>(seconds, 0, 3600)));
  return 0;
}

std::string CCordaCtrl::MakeFileName(const Recording& rec, time_t startWall) const {
  struct tm t {};
  localtime_r(&startWall, &t);
  std::string folder = rec.folder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const char* kind = rec.withAudio ? "av" : "vv";
  char name[64];
  std::snprintf(name, sizeof name, "%02d%02d%02d-%s-%ld.avi", t.tm_hour, t.tm_min, t.tm_sec, kind, rec.stream);
  // Two files begun in the same second must not replace each other: the
  // writer deletes an existing file of its name.
  for (int n = 1; avi::FileExists(folder + name) && n < 1000; ++n)
    std::snprintf(name, sizeof name, "%02d%02d%02d_%d-%s-%ld.avi", t.tm_hour, t.tm_min, t.tm_sec, n, kind, rec.stream);
  return folder + name;
}

bool CCordaCtrl::OpenFile(Recording& rec, time_t startWall, int64_t startTick) {
  auto writer = std::make_unique<CWriteAviFile>();
  writer->SetMaxFileBytes(rec.maxFileBytes);
  int started;
  {
    // Recordings open their next files on their own threads: a name is
    // picked and its file made as one step, or two begun in the same second
    // could pick one name and the second would replace the first.
    std::lock_guard<std::mutex> naming(m_naming);
    rec.path = MakeFileName(rec, startWall);
    if (writer->SetFileName(rec.path) != 0) return false;
    writer->SetMediaParam(rec.withAudio, &rec.audio, &rec.video);
    started = writer->Start();
  }
  if (started != 1) {
    kavo::SysLog(3, "Corda: cannot create record file, result %d", started);
    rec.events.push_back({2, rec.fileId, started});
    rec.path.clear();
    return false;
  }
  rec.writer = std::move(writer);
  rec.fileTick = startTick;
  rec.lastStamped = false;
  rec.events.push_back({0, rec.fileId, rec.streamId});
  return true;
}

void CCordaCtrl::CloseFile(Recording& rec) {
  if (!rec.writer) return;
  if (rec.writer->Stop() < 0)
    kavo::SysLog(3, "Corda: record file %s could not be completed (index, header or close failed)", rec.path.c_str());
  rec.writer.reset();
  rec.path.clear();
  rec.events.push_back({1, rec.fileId, rec.streamId});
}

long CCordaCtrl::StartRecord(long streamId, const char* folder, long preSeconds, long durationSeconds, long fileSeconds,
                             long stream) {
  return Locked([&]() -> long {
    auto it = m_streams.find(streamId);
    if (it == m_streams.end() || !folder || !*folder) return -1;
    Stream& s = *it->second;
    auto rec = std::make_shared<Recording>();
    rec->fileId = m_lastFileId = m_lastFileId >= 0x7FFFFFF0 ? 1 : m_lastFileId + 1;
    rec->streamId = streamId;
    rec->folder = folder;
    rec->stream = stream;
    rec->durationMs = durationSeconds > 0 ? int64_t(durationSeconds) * 1000 : 0;
    rec->fileMs = fileSeconds > 0 ? int64_t(fileSeconds) * 1000 : 0;
    rec->maxFileBytes = m_maxFileBytes;
    rec->video = ToAviVideo(s.video);
    if (rec->video.framerate <= 0) rec->video.framerate = 25;
    rec->withAudio = s.hasAudio;
    rec->audio = ToAviAudio(s.audio);
    const int64_t now = m_ticks();
    rec->startTick = now;
    // Buffered frames go first. The file is made with the first key frame
    // (and named after it): a recording that ends before one came, or whose
    // stream changed first, leaves no file without a picture. A folder that
    // is not there refuses the start at once, as a file it cannot hold.
    const std::vector<const BufferedFrame*> pre = s.pre.Since(int(std::min<long>(preSeconds, s.pre.Seconds())), now);
    if (!avi::IsFolder(rec->folder)) {
      kavo::SysLog(3, "Corda: cannot record into %s: no such folder", rec->folder.c_str());
      m_pending.push_back({2, rec->fileId, -103});
      return -1;
    }
    Recording* raw = rec.get();
    char name[32];
    std::snprintf(name, sizeof name, "Corda: recording %ld", rec->fileId);
    rec->queue = std::make_unique<CFrameWriterQueue>([this, raw](const BufferedFrame& f) { Write(*raw, f); }, name);
    rec->queue->Hold(m_holdWriters);
    for (const BufferedFrame* f : pre) rec->queue->Push(*f);
    const long id = rec->fileId;
    m_recordings[id] = std::move(rec);
    return id;
  });
}

// On the recording's writer thread: one frame, then the events it caused.
void CCordaCtrl::Write(Recording& rec, const BufferedFrame& f) {
  std::vector<Event> events;
  {
    std::lock_guard<std::mutex> g(rec.mu);
    Feed(rec, f);
    events.swap(rec.events);
  }
  if (!events.empty()) Fire(events);
}

// Whether frame f may not follow the frames of the open file: the stream
// paused (outage, reconnect) or its own time jumped.
bool CCordaCtrl::EndsFile(const Recording& rec, const BufferedFrame& f) const {
  if (rec.lastTick >= 0 && f.tickMs - rec.lastTick > kGapMs) return true;
  if (f.video && f.stamped && rec.lastStamped) {
    const int64_t step = f.stampMs - rec.lastStampMs;
    return step > kGapMs || step < -kGapMs;
  }
  return false;
}

// One frame into one recording: ends it when its duration is over, starts
// the next file at a key frame once the file length or size is reached or
// the stream paused.
void CCordaCtrl::Feed(Recording& rec, const BufferedFrame& f) {
  if (rec.finished) return;
  const int64_t now = f.tickMs;
  if (rec.durationMs > 0 && now - rec.startTick >= rec.durationMs) {
    CloseFile(rec);
    rec.finished = true;
    return;
  }
  if (!f.video && !rec.withAudio) return;
  const long len = long(f.data.size());
  if (rec.writer && EndsFile(rec, f)) {
    kavo::SysLog(4, "Corda: recording %ld: the stream paused or its time jumped, the file ends", rec.fileId);
    CloseFile(rec);
  }
  rec.lastTick = now;
  if (rec.writer) {
    const bool timeUp = rec.fileMs > 0 && now - rec.fileTick >= rec.fileMs;
    const bool nearFull = rec.writer->ProjectedFileBytes() >= rec.maxFileBytes - rec.maxFileBytes / 16;
    if ((f.video && f.key && (timeUp || nearFull)) || rec.writer->WouldExceedLimit(int(len))) CloseFile(rec);
  }
  if (!rec.writer && !(f.video && f.key)) return;  // a new file begins at a key frame
  if (!rec.writer && !OpenFile(rec, f.wall, now)) {
    rec.finished = true;  // the folder is gone or full: the scheduler starts anew
    return;
  }
  int r;
  if (f.video) {
    r = f.stamped ? rec.writer->WriteVideoFrameAt(f.key, f.data.data(), int(len), f.stampMs, f.tickMs)
                  : rec.writer->WriteVideoFrame(f.key, f.data.data(), int(len));
    if (f.stamped) rec.lastStamped = true, rec.lastStampMs = f.stampMs;
  } else {
    r = rec.writer->WriteAudioFrame(f.data.data(), int(len));
  }
  if (r != 0 && !rec.writer->IsOpen()) {
    // A failed write (disk full) lost the file: end this recording.
    kavo::SysLog(3, "Corda: write to record file failed, recording %ld ended", rec.fileId);
    rec.events.push_back({2, rec.fileId, -1});
    CloseFile(rec);
    rec.finished = true;
  }
}

long CCordaCtrl::Input(long streamId, bool video, const unsigned char* data, long len, const _FRAME_INFO* info,
                       long infoLen) {
  return Locked([&]() -> long {
    auto it = m_streams.find(streamId);
    if (it == m_streams.end() || !data || len <= 0) return -1;
    if (video && kavo::IsEmptyAccessUnit(kavo::CodecFromText(it->second->video.szCodec), data, size_t(len)))
      return 0;  // a delimiter without a picture: nothing to record
    BufferedFrame f;
    f.video = video;
    f.key = !video || (info && infoLen >= 4 && (info->nFlag & 1));
    f.tickMs = m_ticks();
    f.wall = m_wall();
    if (info && infoLen >= long(sizeof(_FRAME_INFO)) && std::isfinite(info->dTimestamp) &&
        std::fabs(info->dTimestamp) < 9e15) {
      f.stamped = true;
      f.stampMs = int64_t(info->dTimestamp);
    }
    f.data.assign(data, data + len);
    for (auto& [id, rec] : m_recordings)
      if (rec->streamId == streamId && rec->queue) rec->queue->Push(f);
    it->second->pre.Push(std::move(f));
    return 0;
  });
}

long CCordaCtrl::InputVideoData(long streamId, const unsigned char* data, long len, const _FRAME_INFO* info,
                                long infoLen) {
  return Input(streamId, true, data, len, info, infoLen);
}

long CCordaCtrl::InputAudioData(long streamId, const unsigned char* data, long len, const _FRAME_INFO* info,
                                long infoLen) {
  return Input(streamId, false, data, len, info, infoLen);
}

long CCordaCtrl::StopRecord(long fileId) {
  std::shared_ptr<Recording> rec;
  {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_recordings.find(fileId);
    if (it == m_recordings.end()) return -1;
    rec = it->second;
    m_recordings.erase(it);
  }
  Retire({rec});
  return 0;
}

void CCordaCtrl::Advise(_ICordaCtrlEvents* sink) {
  std::lock_guard<std::mutex> g(m_lock);
  if (sink && std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end()) m_sinks.push_back(sink);
}

void CCordaCtrl::Unadvise(_ICordaCtrlEvents* sink) {
  std::lock_guard<std::mutex> g(m_lock);
  m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end());
}

void CCordaCtrl::SetMaxFileBytes(uint64_t bytes) {
  std::lock_guard<std::mutex> g(m_lock);
  m_maxFileBytes = std::min<uint64_t>(bytes, avi::kMaxFileBytes);
}

std::string CCordaCtrl::CurrentFile(long fileId) const {
  const std::shared_ptr<Recording> rec = Find(fileId);
  if (!rec) return std::string();
  if (rec->queue) rec->queue->Drain();
  std::lock_guard<std::mutex> g(rec->mu);
  return rec->path;
}

void CCordaCtrl::WaitWritten() {
  std::vector<std::shared_ptr<Recording>> all;
  {
    std::lock_guard<std::mutex> g(m_lock);
    for (const auto& [id, rec] : m_recordings) all.push_back(rec);
  }
  for (const auto& rec : all)
    if (rec->queue) rec->queue->Drain();
  WaitRetired();
}

uint64_t CCordaCtrl::DroppedFrames(long fileId) const {
  const std::shared_ptr<Recording> rec = Find(fileId);
  return rec && rec->queue ? rec->queue->Dropped() : 0;
}

void CCordaCtrl::HoldWriters(bool on) {
  std::lock_guard<std::mutex> g(m_lock);
  m_holdWriters = on;
  for (auto& [id, rec] : m_recordings)
    if (rec->queue) rec->queue->Hold(on);
  for (auto& rec : m_retiring) rec->queue->Hold(on);
}
