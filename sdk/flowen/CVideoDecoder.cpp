/*
 * Feeds encoded frames to an FFmpeg decoder and passes the resulting pictures to a callback. One
 * packet and one frame object serve all calls, so a picture is valid only while the callback runs;
 * a callee that wants it longer must take its own reference. Open may be called again at any time,
 * as it closes the previous decoder first.
 */
#include "CVideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstring>

#include "sdk/flowen/CodecIo.h"
#include "sdk/pulvex/StreamParams.h"
#include "sys/SysLog.h"

namespace kavo {

CVideoDecoder::~CVideoDecoder() { Close(); }

bool CVideoDecoder::Open(const _VIDEO_PARAM& param, int threads) {
  Close();
  const AVCodec* codec = avcodec_find_decoder(CodecFromText(param.szCodec));
  if (!codec) {
    SysLog(3, "Flowen: no decoder for video codec \"%.32s\"", param.szCodec);
    return false;
  }
  if (!AllocDecoder(codec, m_ctx, m_pkt, m_frame)) return false;
  int privLen = param.nPrivLen;
  // A length outside the priv array is ignored, and the decoder is opened without extradata.
  if (privLen > 0 && privLen <= static_cast<int>(sizeof param.priv)) {
    // FFmpeg requires zeroed padding behind extradata, because its bitstream readers may read
    // beyond the end.
    m_ctx->extradata = static_cast<uint8_t*>(av_mallocz(privLen + AV_INPUT_BUFFER_PADDING_SIZE));
    if (m_ctx->extradata) {
      memcpy(m_ctx->extradata, param.priv, privLen);
      m_ctx->extradata_size = privLen;
    }
  }
  m_ctx->thread_count = threads;
  m_ctx->thread_type = threads == 1 ? 0 : FF_THREAD_FRAME | FF_THREAD_SLICE;
  m_ctx->flags2 |= AV_CODEC_FLAG2_FAST;
  int rc = avcodec_open2(m_ctx, codec, nullptr);
  if (rc < 0) {
    SysLog(3, "Flowen: cannot open the %s decoder (%d)", codec->name, rc);
    Close();
    return false;
  }
  m_errors = 0;
  // A new context starts with the default, so the chosen setting is applied again and survives
  // reopening.
  SkipNonReference(m_skipNonRef);
  return true;
}

void CVideoDecoder::Close() { FreeDecoder(m_ctx, m_pkt, m_frame); }

void CVideoDecoder::SkipNonReference(bool on) {
  m_skipNonRef = on;
  if (m_ctx) m_ctx->skip_frame = on ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
}

void CVideoDecoder::Flush() {
  if (m_ctx) avcodec_flush_buffers(m_ctx);
}

void CVideoDecoder::Drain(const std::function<void(AVFrame*)>& onPicture) {
  if (!m_ctx) return;
  if (avcodec_send_packet(m_ctx, nullptr) == 0) {
    while (avcodec_receive_frame(m_ctx, m_frame) == 0) {
      onPicture(m_frame);
      av_frame_unref(m_frame);
    }
  }
  // The null packet put the decoder into draining, where it accepts no more input; flushing makes
  // it usable again.
  avcodec_flush_buffers(m_ctx);
}

int CVideoDecoder::Decode(const uint8_t* data, size_t len, int64_t pts, int64_t dts,
                          const std::function<void(AVFrame*)>& onPicture) {
  if (!m_ctx) return -1;
  int rc = SendFrameData(m_ctx, m_pkt, data, len, pts, dts);
  if (rc < 0 && rc != AVERROR(EAGAIN)) {
    // Corrupt input: report now and then, keep decoding what follows.
    if (m_errors++ % 100 == 0) SysLog(5, "Flowen: video frame rejected by the decoder (%d), %d so far", rc, m_errors);
    return rc;
  }
  // One packet may yield no picture or several, so a result of 0 does not mean that onPicture ran.
  while (avcodec_receive_frame(m_ctx, m_frame) == 0) {
    onPicture(m_frame);
    av_frame_unref(m_frame);
  }
  return 0;
}

}  // namespace kavo
