#include "sdk/quadro/CMp4FileMuxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/CutRecordFiles.h"
#include "sdk/media/AacConfig.h"
#include "sdk/pulvex/FfmpegLog.h"
#include "sdk/pulvex/StreamParams.h"
#include "sdk/quadro/BitstreamFilters.h"
#include "sdk/quadro/CAacTranscoder.h"
#include "sdk/quadro/IMP4Writer.h"
#include "sys/SysLog.h"
#include "sys/TextCodec.h"
namespace {

int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

constexpr AVRational kMs{1, 1000};

bool EndsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

AVCodecID VideoCodec(const char* name) {
  if (std::strncmp(name, "H.264", 5) == 0) return AV_CODEC_ID_H264;
  if (std::strncmp(name, "MP4V", 4) == 0) return AV_CODEC_ID_MPEG4;
  return kavo::CodecFromText(name);
}

AVCodecID AudioCodec(const char* name) {
  if (std::strcmp(name, "G711") == 0) return AV_CODEC_ID_PCM_MULAW;  // the recorders' plain name is mu-law
  return kavo::CodecFromText(name);
}

bool SetExtradata(AVCodecParameters* par, const uint8_t* data, size_t len) {
  av_freep(&par->extradata);
  par->extradata_size = 0;
  if (len == 0) return true;
  par->extradata = static_cast<uint8_t*>(av_mallocz(len + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!par->extradata) return false;
  std::memcpy(par->extradata, data, len);
  par->extradata_size = int(len);
  return true;
}

}  // namespace

int64_t CMp4FileMuxer::Clock::Unwrap(int64_t raw) {
  if (seen && raw - last < -(int64_t(1) << 31)) offset += int64_t(1) << 32;
  if (seen && raw - last > (int64_t(1) << 31)) offset -= int64_t(1) << 32;
  seen = true;
  last = raw;
  return raw + offset;
}

CMp4FileMuxer::CMp4FileMuxer(TickSource ticks)
    : m_ticks(ticks ? std::move(ticks) : TickSource(SteadyMs)),
      m_queue([this](const BufferedFrame& f) { Mux(f); }, "Quadro: MP4 recording") {
  kavo::InstallFfmpegLog();
}

int64_t CMp4FileMuxer::Pace::Apply(int64_t stampMs, int64_t tickMs) {
  if (!started) started = true, firstStamp = stampMs, firstTick = tickMs;
  const int64_t lag = (tickMs - firstTick) - (stampMs + shift - firstStamp);
  if (lag > kMaxLagMs) shift += lag - kMaxLagMs;
  return stampMs + shift;
}

CMp4FileMuxer::~CMp4FileMuxer() {
  m_queue.Finish();
  std::lock_guard<std::mutex> g(m_lock);
  CloseWrite();
}

void CMp4FileMuxer::CloseInBackground() {
  m_queue.FinishInBackground([this] {
    std::lock_guard<std::mutex> g(m_lock);
    CloseWrite();
  });
}

bool CMp4FileMuxer::AddVideoStream(const _VIDEO_PARAM& v) {
  const AVCodecID id = VideoCodec(v.szCodec);
  if (id == AV_CODEC_ID_NONE || v.nWidth <= 0 || v.nHeight <= 0) return false;
  m_video = avformat_new_stream(m_out, nullptr);
  if (!m_video) return false;
  AVCodecParameters* par = m_video->codecpar;
  par->codec_type = AVMEDIA_TYPE_VIDEO;
  par->codec_id = id;
  par->width = v.nWidth;
  par->height = v.nHeight;
  par->bit_rate = v.nBitRate;
  m_fps = v.nFrameRate > 0 && v.nFrameRate <= 1000 ? v.nFrameRate : 25;
  m_video->time_base = kMs;
  m_video->avg_frame_rate = AVRational{m_fps, 1};
  m_videoCodec = id;
  const int privLen = v.nPrivLen > 0 && v.nPrivLen <= 256 ? v.nPrivLen : 0;
  return SetExtradata(par, v.priv, size_t(privLen));
}

bool CMp4FileMuxer::AddAudioStream(const _AUDIO_PARAM& a) {
  const AVCodecID id = AudioCodec(a.szCodec);
  const int channels = a.nChannels > 0 ? a.nChannels : 1;
  if (a.nSampleRate <= 0) return false;
  m_audio = avformat_new_stream(m_out, nullptr);
  if (!m_audio) return false;
  AVCodecParameters* par = m_audio->codecpar;
  m_sampleRate = a.nSampleRate;
  m_audioCodec = id;
  if (id == AV_CODEC_ID_PCM_MULAW || id == AV_CODEC_ID_PCM_ALAW) {
    m_aac = std::make_unique<CAacTranscoder>();
    if (!m_aac->Open(id, a.nSampleRate, channels)) return false;
    if (avcodec_parameters_from_context(par, m_aac->Encoder()) < 0) return false;
  } else if (id == AV_CODEC_ID_AAC) {
    uint8_t asc[2];
    if (!kavo::AacLcConfig(a.nSampleRate, channels, asc)) return false;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = AV_CODEC_ID_AAC;
    par->sample_rate = a.nSampleRate;
    av_channel_layout_default(&par->ch_layout, channels);
    par->frame_size = 1024;
    if (!SetExtradata(par, asc, 2)) return false;
    m_adts = std::make_unique<quadro::CAdtsToRaw>();
    if (!m_adts->Open(asc, 2, a.nSampleRate, channels)) return false;
  } else {
    return false;
  }
  m_audio->time_base = AVRational{1, a.nSampleRate};
  return true;
}

long CMp4FileMuxer::Open(const char* path, const _VIDEO_PARAM* video, const _AUDIO_PARAM* audio) {
  std::lock_guard<std::mutex> g(m_lock);
  if (!path || !*path || (!video && !audio)) return -1;
  const std::string target = kavo::GbkToUtf8(path);
  m_writePath = EndsWith(target, ".tmp") ? target : target + ".tmp";
  m_finalPath = EndsWith(target, ".tmp") ? std::string() : target;
  // The muxer is named: the file name ends in ".tmp", not ".mp4".
  if (avformat_alloc_output_context2(&m_out, nullptr, "mp4", m_writePath.c_str()) < 0 || !m_out) return -2;
  if ((video && !AddVideoStream(*video)) || (audio && !AddAudioStream(*audio))) {
    kavo::SysLog(3, "Quadro: unusable stream parameters (video \"%.32s\", audio \"%.32s\")",
                 video ? video->szCodec : "", audio ? audio->szCodec : "");
    CloseWrite();
    return -2;
  }
  m_out->flush_packets = 1;  // each finished fragment reaches the system at once
  if (avio_open(&m_out->pb, m_writePath.c_str(), AVIO_FLAG_WRITE) < 0) {
    CloseWrite();
    return -3;
  }
  m_cutFd = ::open(m_writePath.c_str(), O_WRONLY | O_CLOEXEC);
  m_wholeEnd = 0;
  return 1;
}

// The header waits for the first frame that can open the file: a key frame
// when there is video (its parameter sets fill in missing private data).
bool CMp4FileMuxer::WriteHeader(const unsigned char* keyFrame, long len) {
  if (m_video && m_video->codecpar->extradata_size == 0 && keyFrame) {
    const std::string sets = quadro::ExtractExtradata(AVCodecID(m_videoCodec), keyFrame, size_t(len));
    if (!SetExtradata(m_video->codecpar, reinterpret_cast<const uint8_t*>(sets.data()), sets.size())) return false;
  }
  // Fragmented, so that a file cut off by a crash or a kill keeps every
  // whole fragment playable: a fragment at each key frame, at most about
  // a second long, each with its own base.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
  av_dict_set(&options, "frag_duration", "1000000", 0);
  const int rc = avformat_write_header(m_out, &options);
  av_dict_free(&options);
  if (rc < 0) {
    kavo::SysLog(3, "Quadro: the MP4 header could not be written");
    m_failed = true;
    return false;
  }
  m_headerWritten = true;
  NoteWholeEnd();
  return true;
}

// The muxer writes a fragment in one go and each packet is flushed: after a
// write with no error the file ends at a fragment's end.
void CMp4FileMuxer::NoteWholeEnd() {
  if (!m_out->pb || m_failed) return;
  avio_flush(m_out->pb);
  if (m_out->pb->error >= 0) m_wholeEnd = avio_tell(m_out->pb);
}

// A fragment the disk took only in part would make every reader stumble on
// the file's tail: the file ends at its last whole fragment instead.
void CMp4FileMuxer::CutToWholeEnd() {
  if (m_cutFd < 0) {
    kavo::SysLog(3, "Quadro: %s could not be cut to its last whole fragment", m_writePath.c_str());
    return;
  }
  if (::ftruncate(m_cutFd, off_t(m_wholeEnd)) != 0 || ::fsync(m_cutFd) != 0)
    kavo::SysLog(3, "Quadro: %s could not be cut to its last whole fragment", m_writePath.c_str());
  else
    kavo::SysLog(3, "Quadro: %s ends at its last whole fragment (%lld bytes)", m_writePath.c_str(),
                 static_cast<long long>(m_wholeEnd));
}

int64_t CMp4FileMuxer::Relative(int64_t ms) {
  if (!m_baseSet) m_base = ms, m_baseSet = true;
  return ms - m_base;
}

bool CMp4FileMuxer::Mux(AVPacket* pkt, AVStream* st) {
  pkt->stream_index = st->index;
  const int r = av_interleaved_write_frame(m_out, pkt);
  if (r < 0 && m_out->pb && m_out->pb->error < 0 && !m_failed) {
    // The disk refused the file (full, gone): it keeps the fragments that
    // reached it and takes nothing more, which is said once.
    kavo::SysLog(3, "Quadro: writing %s failed, the file is cut to its last whole fragment", m_writePath.c_str());
    m_failed = true;
  }
  if (r >= 0) NoteWholeEnd();
  return r >= 0;
}

long CMp4FileMuxer::WriteVideo(const unsigned char* data, long len, int64_t ms, int ptsOffsetMs, bool key) {
  if (!m_headerWritten && (!key || !WriteHeader(data, len))) return -1;
  int64_t dts = Relative(ms);
  if (dts <= m_lastVideoDts) dts = m_lastVideoDts + 1;  // strictly increasing
  m_lastVideoDts = dts;
  AVPacket* pkt = av_packet_alloc();
  if (!pkt || av_new_packet(pkt, int(len)) < 0) return av_packet_free(&pkt), -1;
  std::memcpy(pkt->data, data, size_t(len));
  // Pictures of a stream with B-frames come in decode order and are shown
  // later: the file keeps both times, or every player shows them out of order.
  pkt->dts = av_rescale_q(dts, kMs, m_video->time_base);
  pkt->pts = av_rescale_q(dts + std::max(ptsOffsetMs, 0), kMs, m_video->time_base);
  pkt->duration = av_rescale_q(1000 / m_fps, kMs, m_video->time_base);
  if (key) pkt->flags |= AV_PKT_FLAG_KEY;
  const bool ok = Mux(pkt, m_video);
  av_packet_free(&pkt);
  return ok ? 0 : -1;
}

long CMp4FileMuxer::WriteAudio(const unsigned char* data, long len, int64_t ms) {
  if (!m_headerWritten && (m_video || !WriteHeader(nullptr, 0))) return -1;  // video opens the file
  if (m_audioStartSamples < 0) {
    // The audio's and the picture's clocks of a stream that broke off and
    // came back need not agree any more: audio that would begin more than
    // half a second away from the picture begins with it.
    const int64_t rel = Relative(ms);
    if (m_lastVideoDts >= 0 && (rel - m_lastVideoDts > kMaxAudioSkewMs || m_lastVideoDts - rel > kMaxAudioSkewMs))
      m_audioOffsetMs = m_lastVideoDts - rel;
    m_audioStartSamples = av_rescale(rel + m_audioOffsetMs, m_sampleRate, 1000);
  }
  std::vector<AVPacket*> packets;
  bool ok = true;
  if (m_aac) {
    ok = m_aac->Push(data, size_t(len), packets);
  } else {
    std::vector<uint8_t> raw;
    if (!m_adts || !m_adts->Filter(data, size_t(len), raw)) return -1;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt || av_new_packet(pkt, int(raw.size())) < 0) return av_packet_free(&pkt), -1;
    std::memcpy(pkt->data, raw.data(), raw.size());
    pkt->pts = pkt->dts = av_rescale(Relative(ms) + m_audioOffsetMs, m_sampleRate, 1000) - m_audioStartSamples;
    pkt->duration = 1024;
    packets.push_back(pkt);
  }
  return MuxAudio(packets) && ok ? 0 : -1;
}

// Audio packets count samples from the first audio frame of the file.
bool CMp4FileMuxer::MuxAudio(std::vector<AVPacket*>& packets) {
  if (packets.empty() || !m_audio) return true;
  const AVRational samples{1, m_sampleRate};
  const int64_t shift = av_rescale_q(m_audioStartSamples, samples, m_audio->time_base);
  bool ok = true;
  for (AVPacket*& pkt : packets) {
    av_packet_rescale_ts(pkt, samples, m_audio->time_base);
    pkt->pts += shift;
    pkt->dts += shift;
    ok = Mux(pkt, m_audio) && ok;
    av_packet_free(&pkt);
  }
  packets.clear();
  return ok;
}

long CMp4FileMuxer::Queue(int video, const unsigned char* data, long len, int64_t ts, long flag, int ptsOffsetMs) {
  BufferedFrame f;
  {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_out && m_failed) return kMp4FileFailed;
    if (!m_out || !data || len <= 0) return -1;
    if (!(video == 1 && m_video) && !(video == 0 && m_audio)) return -1;
    if (video == 1 && kavo::IsEmptyAccessUnit(AVCodecID(m_videoCodec), data, size_t(len))) return 0;
  }
  f.video = video == 1;
  f.key = !f.video || (flag & 1) != 0;
  f.stamped = true;
  f.stampMs = ts;
  f.tickMs = m_ticks();
  f.ptsOffsetMs = f.video ? ptsOffsetMs : 0;
  f.data.assign(data, data + len);
  return m_queue.Push(std::move(f)) ? 0 : -1;
}

void CMp4FileMuxer::Mux(const BufferedFrame& f) {
  std::lock_guard<std::mutex> g(m_lock);
  if (!m_out || m_failed) return;
  const long len = long(f.data.size());
  if (f.video && m_video)
    WriteVideo(f.data.data(), len, m_videoPace.Apply(m_videoClock.Unwrap(f.stampMs), f.tickMs), f.ptsOffsetMs, f.key);
  else if (!f.video && m_audio)
    WriteAudio(f.data.data(), len, m_audioPace.Apply(m_audioClock.Unwrap(f.stampMs), f.tickMs));
}

void CMp4FileMuxer::CloseWrite() {
  if (!m_out) return;
  if (m_headerWritten && !m_failed) {
    std::vector<AVPacket*> rest;
    if (m_aac && m_audioStartSamples >= 0) m_aac->Flush(rest);
    MuxAudio(rest);
    if (av_write_trailer(m_out) < 0) kavo::SysLog(3, "Quadro: the MP4 trailer could not be written");
  }
  if (m_out->pb) {
    avio_flush(m_out->pb);
    if (m_out->pb->error < 0 && !m_failed) {
      kavo::SysLog(3, "Quadro: finishing %s failed", m_writePath.c_str());
      m_failed = true;
    }
    avio_closep(&m_out->pb);
  }
  const bool cut = m_headerWritten && m_failed;
  if (cut) {
    CutToWholeEnd();
    // Its durations still are those of its opening: it keeps its temporary
    // name until it is finished, once the disk has room again.
    kavo::NoteCutRecordFile(m_writePath);
  }
  if (m_cutFd >= 0) ::close(m_cutFd);
  m_cutFd = -1;
  m_wholeEnd = 0;
  avformat_free_context(m_out);
  m_out = nullptr;
  if (!m_headerWritten) {
    // Not one frame came: no empty file is left behind, under its own name
    // or under the one its caller may already have given it.
    std::remove(m_writePath.c_str());
    const std::string renamed = m_writePath.substr(0, m_writePath.size() - 4);
    struct stat st {};
    if (EndsWith(m_writePath, ".tmp") && ::stat(renamed.c_str(), &st) == 0 && st.st_size == 0)
      std::remove(renamed.c_str());
  } else if (!cut && !m_finalPath.empty() && std::rename(m_writePath.c_str(), m_finalPath.c_str()) != 0) {
    kavo::SysLog(3, "Quadro: the finished MP4 file could not be renamed");
  }
  m_video = m_audio = nullptr;
  m_aac.reset();
  m_adts.reset();
  m_headerWritten = m_failed = m_baseSet = false;
  m_videoClock = m_audioClock = Clock{};
  m_lastVideoDts = m_audioStartSamples = -1;
  m_audioOffsetMs = 0;
  m_writePath.clear();
  m_finalPath.clear();
}
