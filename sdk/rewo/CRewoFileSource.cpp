/*
 * Opens a local media file with FFmpeg and hands out its video and audio frames one at a time.
 * Open picks the streams, fills the parameter blocks, works out length and frame interval and, for
 * length-prefixed H.264 or HEVC, sets up a bitstream filter; a failed check closes the file again.
 * Read then moves packets from the demuxer, through that filter when there is one, into
 * TakeFiltered, which copies them out with times counted from the video's start. One packet,
 * m_pkt, serves every step, so each path must empty it before the next read. SeekMs moves the read
 * position and clears what the filter still holds.
 */
#include "CRewoFileSource.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

#include <climits>
#include <cstring>

#include "sdk/avi/AviRecovery.h"
#include "sdk/pulvex/BitstreamFilters.h"
#include "sdk/pulvex/StreamParams.h"
#include "sys/TextCodec.h"

namespace kavo {

namespace {

void SetReason(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
}

bool ValidTimeBase(AVRational tb) { return tb.num > 0 && tb.den > 0; }

// Annex-B data starts with a start code; avcC/hvcC records with version 1.
bool IsAnnexB(const uint8_t* p, int len) {
  return len >= 3 && p[0] == 0 && p[1] == 0 && (p[2] == 1 || (len >= 4 && p[2] == 0 && p[3] == 1));
}

}  // namespace

CRewoFileSource::~CRewoFileSource() { Close(); }

// FFmpeg polls this while it blocks; 1 makes the blocked call give up. Without a callback set it
// answers 0 and reading goes on.
int CRewoFileSource::InterruptCallback(void* self) {
  auto* source = static_cast<CRewoFileSource*>(self);
  return source->m_interrupted && source->m_interrupted() ? 1 : 0;
}

bool CRewoFileSource::Open(const std::string& pathUtf8, std::string* reason) {
  Close();
  m_fmt = avformat_alloc_context();
  if (!m_fmt) return false;
  m_fmt->interrupt_callback.callback = &CRewoFileSource::InterruptCallback;
  m_fmt->interrupt_callback.opaque = this;
  // A record file is probed like any other: bounded probing, and only the
  // local file protocol (a path never becomes a network address).
  m_fmt->probesize = 5 * 1024 * 1024;
  m_fmt->max_analyze_duration = 5 * AV_TIME_BASE;
  // The context frees this string itself, so it must come from FFmpeg's allocator and not be a
  // literal.
  m_fmt->protocol_whitelist = av_strdup("file");
  if (avformat_open_input(&m_fmt, pathUtf8.c_str(), nullptr, nullptr) < 0) {
    m_fmt = nullptr;  // freed by FFmpeg
    SetReason(reason, "not a media file or cannot be read");
    return false;
  }
  if (avformat_find_stream_info(m_fmt, nullptr) < 0) {
    SetReason(reason, "no stream information");
    Close();
    return false;
  }
  m_videoIndex = av_find_best_stream(m_fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (m_videoIndex < 0) {
    SetReason(reason, "no video stream");
    Close();
    return false;
  }
  const AVStream* vs = m_fmt->streams[m_videoIndex];
  const AVCodecParameters* vp = vs->codecpar;
  // The codec has to survive the trip to its text and back, because the parameter block carries it
  // as text.
  if (CodecFromText(CodecText(vp->codec_id)) == AV_CODEC_ID_NONE || vp->width <= 0 || vp->height <= 0 ||
      vp->width > kMaxDimension || vp->height > kMaxDimension) {
    SetReason(reason, "video codec or picture size not supported");
    Close();
    return false;
  }
  const AVRational rate = vs->avg_frame_rate.num > 0 && vs->avg_frame_rate.den > 0 ? vs->avg_frame_rate
                                                                                   : vs->r_frame_rate;
  // Rounded to whole frames: 29.97 becomes 30 and an interval of 1000 / 30 = 33 ms. A rate of 0 or
  // above 240 counts as undeclared and gives 40 ms and 25 fps.
  const int fps = rate.num > 0 && rate.den > 0 ? int(av_q2d(rate) + 0.5) : 0;
  m_frameMs = fps > 0 && fps <= 240 ? 1000 / fps : 40;
  std::string sets;
  if (vp->extradata && vp->extradata_size > 0)
    sets = ExtradataToAnnexB(vp->codec_id, vp->extradata, size_t(vp->extradata_size));
  FillVideoParam(vp, fps > 0 && fps <= 240 ? fps : 25, sets, m_video);
  if (!OpenVideoFilter()) {
    SetReason(reason, "video parameter record refused");
    Close();
    return false;
  }

  // Sound is optional: an audio stream that cannot be used is dropped and its block zeroed, while
  // the file still opens for its video.
  m_audioIndex = av_find_best_stream(m_fmt, AVMEDIA_TYPE_AUDIO, -1, m_videoIndex, nullptr, 0);
  if (m_audioIndex >= 0) {
    const AVCodecParameters* ap = m_fmt->streams[m_audioIndex]->codecpar;
    FillAudioParam(ap, m_audio);
    if (m_audio.szCodec[0] == '\0' || ap->sample_rate <= 0 || ap->sample_rate > 192000) {
      m_audioIndex = -1;
      memset(&m_audio, 0, sizeof m_audio);
    } else if (ap->extradata && ap->extradata_size > 0 && ap->extradata_size <= 1024) {
      m_audioConfig.assign(ap->extradata, ap->extradata + ap->extradata_size);
    }
  }
  // The demuxer may drop packets of the other streams early; Read still checks the index of what
  // arrives.
  for (unsigned i = 0; i < m_fmt->nb_streams; ++i)
    if (int(i) != m_videoIndex && int(i) != m_audioIndex) m_fmt->streams[i]->discard = AVDISCARD_ALL;

  // The video's first time becomes zero for both streams, so sound keeps its offset to the
  // picture. A start of 126000 in 1/90000 units is 1400 ms.
  m_startMs = 0;
  if (vs->start_time != AV_NOPTS_VALUE && ValidTimeBase(vs->time_base))
    m_startMs = av_rescale_q(vs->start_time, vs->time_base, AVRational{1, 1000});
  m_lengthMs = 0;
  if (vs->duration > 0 && ValidTimeBase(vs->time_base))
    m_lengthMs = av_rescale_q(vs->duration, vs->time_base, AVRational{1, 1000});
  else if (m_fmt->duration > 0) m_lengthMs = m_fmt->duration / 1000;
  // A length beyond 366 days counts as unknown; then the frame count decides, so 250 frames of 40
  // ms give 10000 ms.
  if (m_lengthMs < 0 || m_lengthMs > int64_t(366) * 86400 * 1000) m_lengthMs = 0;
  if (m_lengthMs == 0 && vs->nb_frames > 0) m_lengthMs = vs->nb_frames * m_frameMs;
  // A record file still being written (or one a crash left open) describes
  // the length it was opened for: it plays as far as it holds now.
  m_readEnd = 0;
  avi::OpenFileContent held;
  if (avi::ReadOpenFileContent(Utf8ToGbk(pathUtf8), &held)) {
    // For example, 450 frames held at a rate of 25 make 18000 ms. The end is a byte position,
    // which Read compares with each packet's place in the file.
    m_lengthMs = int64_t(held.videoFrames) * 1000 / held.rate;
    m_readEnd = int64_t(held.dataEnd);
  }
  m_pkt = av_packet_alloc();
  m_videoCount = 0;
  return m_pkt != nullptr;
}

// True with m_bsf left null means that no conversion is needed; Read then passes packets straight
// on. False makes Open refuse the file.
bool CRewoFileSource::OpenVideoFilter() {
  const AVCodecParameters* vp = m_fmt->streams[m_videoIndex]->codecpar;
  if (vp->codec_id != AV_CODEC_ID_H264 && vp->codec_id != AV_CODEC_ID_HEVC) return true;
  if (!vp->extradata || vp->extradata_size <= 0 || IsAnnexB(vp->extradata, vp->extradata_size)) return true;
  // MP4 keeps length-prefixed units and the parameter sets in a record;
  // FFmpeg's filter turns them into start codes with the sets in band.
  const char* name = vp->codec_id == AV_CODEC_ID_H264 ? "h264_mp4toannexb" : "hevc_mp4toannexb";
  if (ExtradataToAnnexB(vp->codec_id, vp->extradata, size_t(vp->extradata_size)).empty()) return false;
  const AVBitStreamFilter* filter = av_bsf_get_by_name(name);
  if (!filter || av_bsf_alloc(filter, &m_bsf) < 0) return false;
  // The filter reads its input parameters during init, so they must be copied in first.
  if (avcodec_parameters_copy(m_bsf->par_in, vp) < 0 || av_bsf_init(m_bsf) < 0) {
    av_bsf_free(&m_bsf);
    return false;
  }
  return true;
}

// Also runs on a half-opened or already closed source, since the FFmpeg free calls accept null and
// reset the pointers. The interrupt callback stays set for the next Open.
void CRewoFileSource::Close() {
  av_bsf_free(&m_bsf);
  av_packet_free(&m_pkt);
  if (m_fmt) avformat_close_input(&m_fmt);
  m_fmt = nullptr;
  m_videoIndex = m_audioIndex = -1;
  m_lengthMs = 0;
  m_readEnd = 0;
  m_frameMs = 40;
  memset(&m_video, 0, sizeof m_video);
  memset(&m_audio, 0, sizeof m_audio);
  m_audioConfig.clear();
}

// INT64_MIN stands for an unknown time. With a start of 1400 ms, 180000 in 1/90000 units gives
// 2000 - 1400 = 600.
int64_t CRewoFileSource::ToMs(int64_t ts, int streamIndex) const {
  const AVRational tb = m_fmt->streams[streamIndex]->time_base;
  if (ts == AV_NOPTS_VALUE || !ValidTimeBase(tb)) return INT64_MIN;
  return av_rescale_q(ts, tb, AVRational{1, 1000}) - m_startMs;
}

// Expects a filled m_pkt, from the filter or the demuxer, and leaves it empty for the next read.
CRewoFileSource::ReadResult CRewoFileSource::TakeFiltered(Frame& out) {
  const bool video = m_pkt->stream_index == m_videoIndex;
  out.video = video;
  out.key = (m_pkt->flags & AV_PKT_FLAG_KEY) != 0;
  out.ptsMs = ToMs(m_pkt->pts, m_pkt->stream_index);
  out.dtsMs = ToMs(m_pkt->dts, m_pkt->stream_index);
  if (video) {
    // Files without usable times are played at their declared rate.
    if (out.ptsMs == INT64_MIN && out.dtsMs == INT64_MIN) out.dtsMs = m_videoCount * m_frameMs;
    // Counted for timed frames too, so an untimed one gets its place in the sequence: after 25
    // frames of 40 ms it is given 1000 ms.
    ++m_videoCount;
  }
  out.data.assign(m_pkt->data, m_pkt->data + m_pkt->size);
  av_packet_unref(m_pkt);
  return kFrame;
}

CRewoFileSource::ReadResult CRewoFileSource::Read(Frame& out) {
  if (!m_fmt || !m_pkt) return kError;
  for (int skipped = 0; skipped < kMaxSkippedPackets; ++skipped) {
    // The filter is drained before new input is read, because it refuses a packet while it still
    // holds output.
    if (m_bsf && av_bsf_receive_packet(m_bsf, m_pkt) == 0) {
      if (m_pkt->size > 0 && m_pkt->size <= kMaxFrameBytes) return TakeFiltered(out);
      av_packet_unref(m_pkt);
      continue;
    }
    const int rc = av_read_frame(m_fmt, m_pkt);
    if (rc == AVERROR_EOF) return kEnd;
    if (rc < 0) return m_interrupted && m_interrupted() ? kError : kEnd;  // a damaged tail ends the file
    if (m_readEnd > 0 && m_pkt->pos >= m_readEnd) {
      av_packet_unref(m_pkt);
      return kEnd;
    }
    const bool video = m_pkt->stream_index == m_videoIndex;
    const bool audio = m_pkt->stream_index == m_audioIndex;
    if ((!video && !audio) || m_pkt->size <= 0 || m_pkt->size > kMaxFrameBytes) {
      av_packet_unref(m_pkt);
      continue;
    }
    // On success the filter takes over the packet's content; on failure it stays here and must be
    // released. The next round fetches the result.
    if (video && m_bsf) {
      if (av_bsf_send_packet(m_bsf, m_pkt) < 0) av_packet_unref(m_pkt);
      continue;
    }
    return TakeFiltered(out);
  }
  return kEnd;
}

bool CRewoFileSource::SeekMs(int64_t ms) {
  if (!m_fmt) return false;
  if (ms < 0) ms = 0;
  // Otherwise packets from before the jump would come out first.
  if (m_bsf) av_bsf_flush(m_bsf);
  const AVStream* vs = m_fmt->streams[m_videoIndex];
  int rc = -1;
  if (ValidTimeBase(vs->time_base)) {
    // The start offset that ToMs takes away is added back, as the file counts in its own times. If
    // no key frame lies at or before that point, the second try accepts a later one.
    const int64_t ts = av_rescale_q(ms + m_startMs, AVRational{1, 1000}, vs->time_base);
    rc = av_seek_frame(m_fmt, m_videoIndex, ts, AVSEEK_FLAG_BACKWARD);
    if (rc < 0) rc = av_seek_frame(m_fmt, m_videoIndex, ts, 0);
  }
  if (rc < 0) rc = av_seek_frame(m_fmt, -1, 0, AVSEEK_FLAG_BACKWARD);  // from the start
  m_videoCount = ValidTimeBase(vs->time_base) ? m_videoCount : 0;
  return rc >= 0;
}

}  // namespace kavo
