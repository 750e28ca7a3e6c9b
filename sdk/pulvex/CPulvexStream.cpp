#include "CPulvexStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/time.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>

#include "sdk/pulvex/BurstPacer.h"
#include "sdk/pulvex/FfmpegLog.h"
#include "sdk/pulvex/IPulvexCtrl.h"
#include "sdk/pulvex/RetryPlan.h"
#include "sdk/pulvex/StreamParams.h"
#include "sys/ProcessMemory.h"
#include "sys/SysLog.h"
#include "sys/ThreadAltStack.h"
#include "sys/ThreadWakeUps.h"

namespace kavo {

struct CPulvexStream::Session {
  AVFormatContext* ic = nullptr;
  int videoIndex = -1;
  int audioIndex = -1;
  AVCodecID videoCodec = AV_CODEC_ID_NONE;
  _MEDIA_PARAM param{};
  std::string seqHeaders;      // SPS (and VPS) the current block describes
  bool waitKey = true;         // video starts at a key frame
  CParamSetInserter inserter;  // the sets in front of key frames without them

  ~Session() {
    if (ic) avformat_close_input(&ic);
  }
};

namespace {

// FFmpeg keeps the url it opened for as long as the input lives; the login
// in it is not needed past the open (the RTSP session keeps its own copy
// for re-authentication, which cannot be reached from here). The kept url
// loses its user info, and its bytes are wiped before they are freed.
void ForgetOpenedLogin(AVFormatContext* ic) {
  if (!ic || !ic->url) return;
  const std::string shown = UrlWithoutUserInfo(ic->url);
  if (shown.size() == std::strlen(ic->url)) return;
  char* without = av_strdup(shown.c_str());
  if (!without) return;
  WipeBytes(ic->url, std::strlen(ic->url));
  av_free(ic->url);
  ic->url = without;
}

std::string ErrorText(int rc) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(rc, buf, sizeof buf);
  return buf;
}

bool IsAuthError(int rc) { return rc == AVERROR_HTTP_UNAUTHORIZED || rc == AVERROR_HTTP_FORBIDDEN; }

bool IsClientError(int rc) {
  return rc == AVERROR_HTTP_BAD_REQUEST || rc == AVERROR_HTTP_NOT_FOUND || rc == AVERROR_HTTP_OTHER_4XX;
}

}  // namespace

// Why an open failed, from FFmpeg's error and the RTSP answer it reported.
CPulvexStream::Outcome CPulvexStream::OpenFailure(int rc, bool overTcp, bool stopping) {
  if (stopping) return Outcome::kStopped;
  if (IsAuthError(rc)) return Outcome::kAuthFailed;
  const RtspAnswer answer = LastRtspAnswer();
  if (rc == AVERROR_HTTP_NOT_FOUND || answer.code == 404 || answer.code == 454) return Outcome::kNotFound;
  // 461 (FFmpeg's EPROTONOSUPPORT), any other 4xx to a SETUP, and 400,
  // which FFmpeg does not report and which the interleaved SETUP of a server
  // that takes no RTP over TCP gets.
  if (rc == AVERROR(EPROTONOSUPPORT)) return Outcome::kTransportRefused;
  if (IsClientError(rc) && (answer.method == "SETUP" || (overTcp && answer.code == 0)))
    return Outcome::kTransportRefused;
  if (rc == AVERROR(ECONNREFUSED)) return Outcome::kConnectionRefused;
  if (rc == AVERROR_EXIT || rc == AVERROR(ETIMEDOUT) || rc == AVERROR(EHOSTUNREACH) || rc == AVERROR(ENETUNREACH))
    return Outcome::kNoAnswer;
  return Outcome::kOpenFailed;
}

namespace {

int FrameRateOf(const AVStream* st) {
  for (AVRational r : {st->avg_frame_rate, st->r_frame_rate}) {
    if (r.num > 0 && r.den > 0) {
      double fps = av_q2d(r);
      if (fps >= 1 && fps <= 120) return static_cast<int>(fps + 0.5);
    }
  }
  return 0;
}

bool HasNalUnits(AVCodecID id) { return id == AV_CODEC_ID_H264 || id == AV_CODEC_ID_HEVC; }

// Frames that keep their largest GOP for a reader that joins late.
constexpr size_t kMaxGopFrames = 300;
constexpr size_t kMaxGopBytes = 32u << 20;
// Socket I/O of the RTSP connection, µs.
constexpr int64_t kSocketTimeoutUs = 5000000;
// A presentation offset beyond this is not a B-frame delay but a broken stamp.
constexpr double kMaxPtsOffsetMs = 5000;

bool CarriedAudio(AVCodecID id) {
  return id == AV_CODEC_ID_PCM_MULAW || id == AV_CODEC_ID_PCM_ALAW || id == AV_CODEC_ID_AAC;
}

}  // namespace

CPulvexStream::CPulvexStream(long id, PullTarget target, Sink* sink, Timing timing)
    : m_id(id), m_target(std::move(target)), m_sink(sink), m_timing(timing) {}

CPulvexStream::~CPulvexStream() {
  RequestStop();
  Join();
}

void CPulvexStream::Start() {
  m_thread = std::thread([this] { Run(); });
}

void CPulvexStream::RequestStop() {
  {
    std::lock_guard<std::mutex> lock(m_stopMutex);
    m_stop = true;
  }
  m_stopCv.notify_all();
  OnStopRequested();
  std::lock_guard<std::mutex> lock(m_readerMutex);
  for (auto& [id, reader] : m_readers) {
    reader->video.Abort();
    reader->audio.Abort();
    reader->Raise(true);
  }
}

void CPulvexStream::Reader::Raise(bool abort) {
  {
    std::lock_guard<std::mutex> lock(signalMutex);
    ++frames;
    aborted = aborted || abort;
  }
  signal.notify_all();
}

void CPulvexStream::Join() {
  if (m_thread.joinable()) m_thread.join();
}

long CPulvexStream::RegisterReader(long readerId) {
  std::lock_guard<std::mutex> lock(m_readerMutex);
  if (m_stop) return -1;
  if (m_readers.count(readerId)) return 0;
  auto reader = std::make_shared<Reader>();
  for (const FramePtr& frame : m_gop) reader->video.Push(frame, true);
  m_readers[readerId] = reader;
  return 0;
}

long CPulvexStream::UnregisterReader(long readerId) {
  std::shared_ptr<Reader> reader;
  {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    auto it = m_readers.find(readerId);
    if (it == m_readers.end()) return -1;
    reader = it->second;
    m_readers.erase(it);
  }
  reader->video.Abort();
  reader->audio.Abort();
  reader->Raise(true);
  return 0;
}

long CPulvexStream::Read(bool video, long readerId, BYTE* buf, long* len, BYTE* info, long* infoLen) {
  std::shared_ptr<Reader> reader;
  {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    auto it = m_readers.find(readerId);
    if (it == m_readers.end()) return -1;
    reader = it->second;
  }
  // An empty queue waits for the stream's next frame of either kind, so a
  // polling reader neither spins nor wakes on a timer. While frames of the
  // other kind wait (a reader behind, or one that never reads them) the
  // wait is short, so neither kind is held up.
  CFrameQueue& queue = video ? reader->video : reader->audio;
  CFrameQueue& other = video ? reader->audio : reader->video;
  constexpr auto kMaxWait = std::chrono::milliseconds(50);
  constexpr auto kShortWait = std::chrono::milliseconds(5);
  uint64_t seen = 0;
  {
    std::lock_guard<std::mutex> lock(reader->signalMutex);
    seen = reader->frames;
  }
  FramePtr frame = queue.Pop(0);
  if (!frame) {
    const auto wait = other.Size() == 0 ? kMaxWait : kShortWait;
    std::unique_lock<std::mutex> lock(reader->signalMutex);
    reader->signal.wait_for(lock, wait, [&] { return reader->frames != seen || reader->aborted; });
    lock.unlock();
    frame = queue.Pop(0);
  }
  if (!frame) return -2;
  if (!buf || !len || *len < static_cast<long>(frame->data.size())) {
    SysLog(3, "Pulvex: stream %ld frame of %zu bytes does not fit the reader buffer, dropped", m_id,
           frame->data.size());
    return -3;
  }
  memcpy(buf, frame->data.data(), frame->data.size());
  *len = static_cast<long>(frame->data.size());
  if (info && infoLen && *infoLen >= kFrameInfoSize) {
    memcpy(info, &frame->info, sizeof(_FRAME_INFO));
    *infoLen = kFrameInfoSize;
  }
  return 0;
}

bool CPulvexStream::AdmitEvent(bool video, bool key) {
  constexpr int kMaxPendingEvents = 50;
  if (video && m_eventWaitKey) {
    if (!key) return false;
    m_eventWaitKey = false;
  }
  if (m_pendingEvents.load() >= kMaxPendingEvents) {
    if (video) m_eventWaitKey = true;
    return false;
  }
  ++m_pendingEvents;
  return true;
}

void CPulvexStream::EventDone() { --m_pendingEvents; }

void CPulvexStream::Status(long code, const std::string& text, const std::string& block) {
  if (code == kStatusOnline) m_onlineSinceUs = av_gettime_relative();
  if (!m_stop) m_sink->OnStatus(m_id, code, text, block);
}

void CPulvexStream::ArmDeadline(int ms) {
  m_deadlineUs = av_gettime_relative() + int64_t(ms) * 1000;
  m_readChecks = 0;
  m_overlong = false;
}

int CPulvexStream::Interrupt(void* opaque) {
  auto* self = static_cast<CPulvexStream*>(opaque);
  // FFmpeg's RTSP client reads reply headers a byte at a time and asks this
  // before each read: a server sending one endless header line (or endless
  // headers) is cut off after a bounded number of reads instead of costing
  // seconds of CPU for every reply.
  if (++self->m_readChecks > kMaxReadChecks) {
    self->m_overlong = true;
    return 1;
  }
  return self->m_stop || av_gettime_relative() > self->m_deadlineUs ? 1 : 0;
}

void CPulvexStream::WaitStop(int ms) {
  std::unique_lock<std::mutex> lock(m_stopMutex);
  m_stopCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
}

void CPulvexStream::Run() {
  kavo::InstallThreadAltStack();
  CRetryPlan retry(m_timing.firstRetryMs, m_timing.maxRetryMs, m_timing.authRetryMs, m_timing.stableMs);
  bool again = false;
  std::string transport = m_target.transport;
  m_url = m_target.url;
  while (!m_stop) {
    Status(again ? kStatusReconnecting : kStatusConnecting);
    std::string text;
    bool wasOnline = false;
    m_sessionPackets = 0;
    ForgetRtspAnswer();
    Outcome outcome = RunSession(transport, text, wasOnline);
    if (m_stop) break;
    again = true;
    m_videoClock.Restart();
    m_audioClock.Restart();
    if (wasOnline) {
      // The stream played: what fails next is a new episode, said anew.
      m_loggedFailure.clear();
      m_loggedTransportSwitch = false;
      QuietFfmpegLog(false);
    }
    if (outcome == Outcome::kNotFound && !m_target.fallbackUrl.empty() && m_url != m_target.fallbackUrl.view()) {
      // A camera with one stream: the sub stream's path is unknown to it, so
      // its one stream serves whoever asked for the sub stream.
      SysLog(5, "Pulvex: stream %ld: the server does not know %s (%s), opens %s instead", m_id,
             UrlWithoutUserInfo(m_url.view()).c_str(), text.c_str(),
             UrlWithoutUserInfo(m_target.fallbackUrl.view()).c_str());
      m_url = m_target.fallbackUrl;
      Status(kStatusFallbackOpened, UrlWithoutUserInfo(m_url.view()));
      continue;
    }
    bool now = false;
    const std::string next = NextTransport(outcome, transport, now);
    if (!next.empty()) transport = next;
    if (now) continue;
    switch (outcome) {
      // A refused login is its own state: the operator sees a wrong password.
      case Outcome::kAuthFailed: Status(kStatusAuthFailed, text); break;
      case Outcome::kNoMedia:
        Status(kStatusNoMedia, text);
        Status(kStatusOffline, text);
        break;
      case Outcome::kNotFound:
        Status(kStatusNotFound, text);
        Status(kStatusOffline, text);
        break;
      case Outcome::kConnectionRefused:
        Status(kStatusConnectionRefused, text);
        Status(kStatusOffline, text);
        break;
      case Outcome::kNoAnswer:
        Status(kStatusNoAnswer, text);
        Status(wasOnline ? kStatusClosedByPeer : kStatusOffline, text);
        break;
      case Outcome::kTransportRefused:
        Status(kStatusTransportRefused, text);
        Status(kStatusOffline, text);
        break;
      case Outcome::kOpenFailed: Status(kStatusOffline, text); break;
      case Outcome::kLost: Status(kStatusClosedByPeer, text); break;
      case Outcome::kStopped: break;
    }
    const int onlineMs = wasOnline ? int((av_gettime_relative() - m_onlineSinceUs) / 1000) : 0;
    int waitMs = retry.Next(outcome == Outcome::kAuthFailed, onlineMs);
    LogFailure(text, waitMs);
    if (waitMs > 0) WaitStop(waitMs);
  }
  QuietFfmpegLog(false);
  m_finished = true;
}

std::string CPulvexStream::NextTransport(Outcome outcome, const std::string& transport, bool& now) {
  now = false;
  if (m_target.kind != PullTarget::kRtsp) return std::string();
  if (outcome == Outcome::kTransportRefused) {
    if (transport != "tcp") return "tcp";  // refused over UDP too: TCP again after the pause
    // The camera takes no RTP over TCP (461, or another 4xx to the
    // interleaved SETUP): ask again at once, over UDP.
    if (!m_loggedTransportSwitch)
      SysLog(5, "Pulvex: stream %ld refuses RTP over TCP (%s), falls back to UDP", m_id,
             LastRtspAnswer().code ? std::to_string(LastRtspAnswer().code).c_str() : "400");
    m_loggedTransportSwitch = true;
    now = true;
    return "udp";
  }
  // UDP that carried nothing (a firewall, a NAT on the way): TCP next time.
  const bool carriedNothing = outcome == Outcome::kNoAnswer || outcome == Outcome::kLost ||
                              outcome == Outcome::kNoMedia;
  if (transport == "udp" && carriedNothing && m_sessionPackets == 0) {
    if (!m_loggedTransportSwitch) SysLog(5, "Pulvex: stream %ld carried nothing over UDP, tries RTP over TCP", m_id);
    m_loggedTransportSwitch = true;
    return "tcp";
  }
  return std::string();
}

void CPulvexStream::LogFailure(const std::string& text, int waitMs) {
  if (text == m_loggedFailure) return;
  SysLog(5, "Pulvex: stream %ld %s, retry in %d ms (said once until it plays)", m_id, text.c_str(), waitMs);
  m_loggedFailure = text;
  // FFmpeg's own lines of the attempts that follow would say it again.
  QuietFfmpegLog(true);
}

CPulvexStream::Outcome CPulvexStream::RunSession(const std::string& transport, std::string& text, bool& wasOnline) {
  Session s;
  Outcome outcome = Open(s, transport, text);
  if (outcome != Outcome::kStopped || m_stop) return outcome;
  wasOnline = true;
  Status(kStatusOnline);
  if (m_target.loginOnly) {
    while (!m_stop) WaitStop(1000);
    return Outcome::kStopped;
  }
  m_sink->OnMedia(m_id, s.param);
  return Pump(s, text);
}

CPulvexStream::Outcome CPulvexStream::Open(Session& s, const std::string& transport, std::string& text) {
  s.ic = avformat_alloc_context();
  if (!s.ic) return Outcome::kOpenFailed;
  s.ic->interrupt_callback.callback = &CPulvexStream::Interrupt;
  s.ic->interrupt_callback.opaque = this;
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "rtsp_transport", transport.c_str(), 0);
  av_dict_set(&opts, "timeout", std::to_string(kSocketTimeoutUs).c_str(), 0);
  // The SDP's parameter sets make long probing unnecessary.
  av_dict_set(&opts, "probesize", "1000000", 0);
  av_dict_set(&opts, "analyzeduration", "2000000", 0);
  av_dict_set(&opts, "fpsprobesize", "0", 0);
  av_dict_set(&opts, "user_agent", "Kavo", 0);
  if (transport == "udp") {
    // Live video: a packet late by more than a frame is not waited for, and
    // the demuxer keeps no buffer of its own (the player has one).
    av_dict_set(&opts, "fflags", "nobuffer", 0);
    av_dict_set(&opts, "max_delay", "40000", 0);
    av_dict_set(&opts, "reorder_queue_size", "64", 0);
    av_dict_set(&opts, "buffer_size", "2097152", 0);
  } else {
    av_dict_set(&opts, "max_delay", "500000", 0);
  }
  if (m_target.loginOnly) av_dict_set(&opts, "initial_pause", "1", 0);
  ArmDeadline(m_timing.openTimeoutMs);
  const int64_t openedUs = av_gettime_relative();
  int rc = avformat_open_input(&s.ic, m_url.c_str(), nullptr, &opts);
  av_dict_free(&opts);
  if (rc < 0) {
    text = m_overlong ? kOverlongText : ErrorText(rc);
    if (m_overlong) return Outcome::kOpenFailed;
    // A reply that never came ends in FFmpeg's socket timeout, and FFmpeg
    // calls that invalid data.
    const bool timedOut = av_gettime_relative() - openedUs >= kSocketTimeoutUs - 500000;
    if (rc == AVERROR_INVALIDDATA && timedOut && LastRtspAnswer().code == 0) {
      text = "no answer from the server";
      return Outcome::kNoAnswer;
    }
    return OpenFailure(rc, transport == "tcp", m_stop);
  }
  ForgetOpenedLogin(s.ic);
  if (m_target.loginOnly) return Outcome::kStopped;
  ArmDeadline(m_timing.openTimeoutMs);
  rc = avformat_find_stream_info(s.ic, nullptr);
  // The probe decoded the first pictures at full size on this thread.
  ReturnFreedMemory();
  if (m_stop) return Outcome::kStopped;
  if (m_overlong) {
    text = kOverlongText;
    return Outcome::kOpenFailed;
  }
  if (rc < 0) SysLog(5, "Pulvex: stream %ld probe incomplete: %s", m_id, ErrorText(rc).c_str());
  s.videoIndex = av_find_best_stream(s.ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (s.videoIndex >= 0 && !*CodecText(s.ic->streams[s.videoIndex]->codecpar->codec_id)) s.videoIndex = -1;
  s.audioIndex = av_find_best_stream(s.ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (s.audioIndex >= 0 && !CarriedAudio(s.ic->streams[s.audioIndex]->codecpar->codec_id)) s.audioIndex = -1;
  if (s.videoIndex < 0 && s.audioIndex < 0) {
    text = "no video or audio stream that can be played";
    return Outcome::kNoMedia;
  }
  BuildMediaParam(s);
  return Outcome::kStopped;
}

void CPulvexStream::BuildMediaParam(Session& s) {
  memset(&s.param, 0, sizeof s.param);
  memcpy(s.param.szName, kMediaParamName, sizeof kMediaParamName);
  if (s.videoIndex >= 0) {
    const AVStream* st = s.ic->streams[s.videoIndex];
    const AVCodecParameters* par = st->codecpar;
    s.videoCodec = par->codec_id;
    std::string annexB = ExtradataToAnnexB(par->codec_id, par->extradata, par->extradata_size);
    // The SDP may carry SEI and other units beside the parameter sets: only
    // the sets are private data (so they fit the block) and go in-band.
    if (HasNalUnits(par->codec_id))
      annexB = ParameterSets(par->codec_id, reinterpret_cast<const uint8_t*>(annexB.data()), annexB.size());
    s.seqHeaders = SequenceHeaders(par->codec_id, reinterpret_cast<const uint8_t*>(annexB.data()), annexB.size());
    if (HasNalUnits(par->codec_id)) s.inserter.Reset(par->codec_id, annexB);
    FillVideoParam(par, FrameRateOf(st), annexB, s.param.video);
    s.param.bHaveVideo = 1;
  }
  if (s.audioIndex >= 0) {
    FillAudioParam(s.ic->streams[s.audioIndex]->codecpar, s.param.audio);
    s.param.bHaveAudio = 1;
  }
}

CPulvexStream::Outcome CPulvexStream::Pump(Session& s, std::string& text) {
  AVPacket* pkt = av_packet_alloc();
  Outcome outcome = Outcome::kStopped;
  CBurstPacer pacer;
  while (!m_stop) {
    ArmDeadline(m_timing.readTimeoutMs);
    const long wakeUps = ThreadWakeUps();
    int rc = av_read_frame(s.ic, pkt);
    const long readWakeUps = ThreadWakeUps() - wakeUps;
    if (rc == AVERROR(EAGAIN)) continue;
    if (rc < 0) {
      if (m_stop) break;
      text = m_overlong           ? kOverlongText
             : rc == AVERROR_EXIT ? "no data from the stream"
             : rc == AVERROR_EOF  ? "stream ended"
                                  : ErrorText(rc);
      outcome = rc == AVERROR_EXIT && !m_overlong ? Outcome::kNoAnswer : Outcome::kLost;
      break;
    }
    ++m_sessionPackets;
    const bool video = pkt->stream_index == s.videoIndex;
    OnPacket(s, pkt);
    av_packet_unref(pkt);
    if (pacer.AfterRead(readWakeUps, video)) WaitStop(CBurstPacer::kPauseMs);
  }
  av_packet_free(&pkt);
  return outcome;
}

void CPulvexStream::OnPacket(Session& s, AVPacket* pkt) {
  bool video = pkt->stream_index == s.videoIndex;
  if (!video && pkt->stream_index != s.audioIndex) return;
  if (pkt->size <= 0) return;
  if (pkt->size > kFrameBufferSize) {
    SysLog(3, "Pulvex: stream %ld dropped a frame of %d bytes (limit %ld)", m_id, pkt->size, kFrameBufferSize);
    if (video) {
      s.waitKey = true;
      DropGop();
    }
    return;
  }
  bool key = !video || (pkt->flags & AV_PKT_FLAG_KEY) || IsKeyFrameData(s.videoCodec, pkt->data, pkt->size);
  auto frame = std::make_shared<PulledFrame>();
  if (video) {
    size_t extraLen = 0;
    const uint8_t* extra = av_packet_get_side_data(pkt, AV_PKT_DATA_NEW_EXTRADATA, &extraLen);
    bool hasSets = false;
    if (key || extra) hasSets = CheckParamChange(s, pkt->data, pkt->size, extra, extraLen);
    if (s.waitKey && !key) return;
    s.waitKey = false;
    // A key frame without its parameter sets gets them from the SDP, so
    // whoever starts there can decode it.
    if (key && !hasSets && s.inserter.Active()) s.inserter.Apply(pkt->data, pkt->size, frame->data);
  }
  if (frame->data.empty()) frame->data.assign(pkt->data, pkt->data + pkt->size);
  // Frames go out in decode order, timed by their decode time; a B-frame
  // stream's pictures are shown nPtsOffset ms later than that.
  const AVStream* st = s.ic->streams[pkt->stream_index];
  int64_t dts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
  int64_t pts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : dts;
  double tb = av_q2d(st->time_base) * 1000.0;
  double rawMs = dts != AV_NOPTS_VALUE ? dts * tb : av_gettime_relative() / 1000.0;
  double offsetMs = dts != AV_NOPTS_VALUE ? (pts - dts) * tb : 0;
  frame->info.nFlag = key ? 1 : 0;
  frame->info.nPtsOffset = offsetMs > 0 && offsetMs < kMaxPtsOffsetMs ? static_cast<int32_t>(offsetMs + 0.5) : 0;
  frame->info.dTimestamp = (video ? m_videoClock : m_audioClock).Map(rawMs);
  Deliver(video, frame);
}

bool CPulvexStream::CheckParamChange(Session& s, const uint8_t* data, size_t len, const uint8_t* newExtra,
                                     size_t newExtraLen) {
  std::string inBand = ParameterSets(s.videoCodec, data, len);
  std::string sets = newExtra ? ExtradataToAnnexB(s.videoCodec, newExtra, newExtraLen) : inBand;
  if (newExtra && HasNalUnits(s.videoCodec))
    sets = ParameterSets(s.videoCodec, reinterpret_cast<const uint8_t*>(sets.data()), sets.size());
  auto* setBytes = reinterpret_cast<const uint8_t*>(sets.data());
  std::string seq = SequenceHeaders(s.videoCodec, setBytes, sets.size());
  const bool hasSets =
      !SequenceHeaders(s.videoCodec, reinterpret_cast<const uint8_t*>(inBand.data()), inBand.size()).empty();
  if (seq.empty() || seq == s.seqHeaders) return hasSets;
  bool first = s.seqHeaders.empty();
  s.seqHeaders = seq;
  s.inserter.Reset(s.videoCodec, sets);
  if (first) return hasSets;  // the opening block relied on in-band sets: no change
  _VIDEO_PARAM& v = s.param.video;
  int width = v.nWidth, height = v.nHeight;
  ProbeDimensions(s.videoCodec, data, len, width, height);
  AVCodecParameters* par = s.ic->streams[s.videoIndex]->codecpar;
  par->width = width;
  par->height = height;
  FillVideoParam(par, v.nFrameRate, sets, v);
  SysLog(6, "Pulvex: stream %ld parameters changed, %dx%d", m_id, width, height);
  m_sink->OnMedia(m_id, s.param);
  return hasSets;
}

void CPulvexStream::DropGop() {
  std::lock_guard<std::mutex> lock(m_readerMutex);
  m_gop.clear();
  m_gopBytes = 0;
}

long CPulvexStream::SendPtz(const std::string&) {
  SysLog(5, "Pulvex: SendPtzCmd on stream %ld refused: no PTZ channel on RTSP", m_id);
  return -1;
}

long CPulvexStream::SetTalk(bool on) {
  SysLog(6, "Pulvex: SetTalk stream %ld -> %d (no talk channel on RTSP)", m_id, on ? 1 : 0);
  return 0;
}

void CPulvexStream::KeepInGop(const FramePtr& frame) {
  if (frame->info.nFlag == 1) {
    m_gop.clear();
    m_gopBytes = 0;
  } else if (m_gop.empty()) {
    return;  // the GOP's start was lost: nothing a reader could decode
  }
  if (m_gop.size() >= kMaxGopFrames || m_gopBytes + frame->data.size() > kMaxGopBytes) {
    m_gop.clear();
    m_gopBytes = 0;
    return;
  }
  m_gop.push_back(frame);
  m_gopBytes += frame->data.size();
}

void CPulvexStream::Deliver(bool video, const FramePtr& frame) {
  std::vector<std::shared_ptr<Reader>> readers;
  {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    if (video) KeepInGop(frame);
    for (auto& [id, reader] : m_readers) readers.push_back(reader);
  }
  if (readers.empty()) {
    m_sink->OnData(m_id, video, frame);
    return;
  }
  for (auto& reader : readers) {
    (video ? reader->video : reader->audio).Push(frame, video);
    reader->Raise(false);
  }
}

}  // namespace kavo
