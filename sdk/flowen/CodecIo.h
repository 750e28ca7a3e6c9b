#pragma once
// The two steps every decoder of the player shares: allocating its
// context with a reusable packet and frame, and sending it one frame.
#include <climits>
#include <cstddef>
#include <cstdint>

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace kavo {

// False (and everything freed) when any allocation fails.
bool AllocDecoder(const AVCodec* codec, AVCodecContext*& ctx, AVPacket*& pkt, AVFrame*& frame);
void FreeDecoder(AVCodecContext*& ctx, AVPacket*& pkt, AVFrame*& frame);
// avcodec_send_packet's result for a copy of data. dts INT64_MIN: unknown.
int SendFrameData(AVCodecContext* ctx, AVPacket* pkt, const uint8_t* data, size_t len, int64_t pts,
                  int64_t dts = INT64_MIN);

}  // namespace kavo
