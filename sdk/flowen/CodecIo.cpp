/*
 * Manages an FFmpeg decoder's context, packet and frame, and feeds it by copying each input into
 * the reused packet.
 */
#include "CodecIo.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <climits>
#include <cstring>

namespace kavo {

bool AllocDecoder(const AVCodec* codec, AVCodecContext*& ctx, AVPacket*& pkt, AVFrame*& frame) {
  ctx = avcodec_alloc_context3(codec);
  pkt = av_packet_alloc();
  frame = av_frame_alloc();
  if (ctx && pkt && frame) return true;
  FreeDecoder(ctx, pkt, frame);
  return false;
}

void FreeDecoder(AVCodecContext*& ctx, AVPacket*& pkt, AVFrame*& frame) {
  avcodec_free_context(&ctx);
  av_packet_free(&pkt);
  av_frame_free(&frame);
}

int SendFrameData(AVCodecContext* ctx, AVPacket* pkt, const uint8_t* data, size_t len, int64_t pts, int64_t dts) {
  // Padding is added to the size, so a length that would then overflow int is refused before the
  // cast.
  if (len > INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE) return AVERROR(EINVAL);
  int rc = av_new_packet(pkt, static_cast<int>(len));
  if (rc < 0) return rc;
  memcpy(pkt->data, data, len);
  pkt->pts = pts;
  pkt->dts = dts == INT64_MIN ? AV_NOPTS_VALUE : dts;
  rc = avcodec_send_packet(ctx, pkt);
  // The packet is emptied even when the send fails, so after EAGAIN the caller must pass the data
  // again.
  av_packet_unref(pkt);
  return rc;
}

}  // namespace kavo
