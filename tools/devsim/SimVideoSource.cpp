/*
 * Makes short looping test clips with libx264 or libx265 and keeps them for the life of the
 * process. SimClip looks a clip up by codec and size and, on a miss, draws and encodes all of it,
 * so the first caller waits and later ones share the result. The parameter sets saved from the
 * first key frame end up in the block SimLiveParam fills to describe the clip.
 */
#include "tools/devsim/SimVideoSource.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <cstring>
#include <map>
#include <mutex>

#include "sdk/pulvex/StreamParams.h"

namespace {

constexpr int kClipFrames = 100;  // four seconds, looped

// A picture that moves, so a frozen stream shows as such: a bar sweeps
// across a colour gradient.
void DrawPattern(AVFrame* f, int n) {
  for (int y = 0; y < f->height; ++y)
    for (int x = 0; x < f->width; ++x) {
      // At 320 pixels wide the bar is 40 wide and moves 4 to the left each frame, so it wraps
      // round after 80 frames.
      const bool bar = ((x + n * 4) % f->width) < f->width / 8;
      // Rows are found by linesize, which may be larger than the width because of padding.
      f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>(bar ? 235 : 16 + (x + y) % 200);
    }
  for (int y = 0; y < f->height / 2; ++y)
    for (int x = 0; x < f->width / 2; ++x) {
      f->data[1][y * f->linesize[1] + x] = static_cast<uint8_t>(64 + y % 128);
      f->data[2][y * f->linesize[2] + x] = static_cast<uint8_t>(192 - x % 128);
    }
}

void Encode(SimVideoClip& clip) {
  const bool hevc = clip.codec == "H265";
  const AVCodec* codec = avcodec_find_encoder_by_name(hevc ? "libx265" : "libx264");
  // Returning early leaves the clip without frames, which is how a caller learns that there is no
  // encoder.
  if (!codec) return;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->width = clip.width;
  ctx->height = clip.height;
  ctx->time_base = AVRational{1, clip.fps};
  ctx->framerate = AVRational{clip.fps, 1};
  ctx->pix_fmt = AV_PIX_FMT_YUV420P;
  ctx->gop_size = clip.fps;
  // Without B-frames, packets come out in display order, so a sender can stamp them by simply
  // counting.
  ctx->max_b_frames = 0;
  ctx->thread_count = 1;
  av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
  av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
  // Repeats the parameter sets at each key frame, so decoding can start at any of them and drain
  // can find them in the first key packet.
  if (hevc) av_opt_set(ctx->priv_data, "x265-params", "log-level=none:repeat-headers=1", 0);
  else av_opt_set(ctx->priv_data, "x264-params", "repeat-headers=1", 0);
  if (avcodec_open2(ctx, codec, nullptr) < 0) {
    avcodec_free_context(&ctx);
    return;
  }
  AVFrame* frame = av_frame_alloc();
  frame->format = ctx->pix_fmt;
  frame->width = ctx->width;
  frame->height = ctx->height;
  av_frame_get_buffer(frame, 0);
  AVPacket* pkt = av_packet_alloc();
  const AVCodecID id = hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
  auto drain = [&] {
    while (avcodec_receive_packet(ctx, pkt) == 0) {
      SimEncodedFrame out;
      out.data.assign(reinterpret_cast<const char*>(pkt->data), pkt->size);
      out.key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
      if (out.key && clip.paramSets.empty())
        clip.paramSets = kavo::ParameterSets(id, pkt->data, static_cast<size_t>(pkt->size));
      clip.frames.push_back(std::move(out));
      av_packet_unref(pkt);
    }
  };
  for (int i = 0; i < kClipFrames; ++i) {
    // The encoder may still hold a reference to the last picture's buffer; drawing into it
    // directly would alter that picture.
    av_frame_make_writable(frame);
    DrawPattern(frame, i);
    frame->pts = i;
    // Forces a key frame at each multiple of fps, which the trimming at the end relies on.
    frame->pict_type = i % clip.fps == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(ctx, frame) == 0) drain();
  }
  // A null frame tells the encoder that input is over, so the last drain also gets the packets it
  // held back.
  avcodec_send_frame(ctx, nullptr);
  drain();
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  // The loop restarts at the first frame: the clip must end before a key frame.
  while (!clip.frames.empty() && clip.frames.size() % clip.fps != 0) clip.frames.pop_back();
}

// Never writes the last byte, so the field must be zeroed beforehand to be terminated.
template <size_t N>
void CopyText(char (&field)[N], const char* text) {
  strncpy(field, text, N - 1);
}

}  // namespace

std::shared_ptr<const SimVideoClip> SimClip(const std::string& codec, int width, int height) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const SimVideoClip>> clips;
  const std::string key = codec + ":" + std::to_string(width) + "x" + std::to_string(height);
  // Held during encoding too, so two callers wanting the same clip cannot both encode it.
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = clips[key];
  if (!slot) {
    auto clip = std::make_shared<SimVideoClip>();
    clip->codec = codec == "H265" ? "H265" : "H264";
    // 4:2:0 video needs even sizes, so 177 becomes 176; the cache key keeps the size as asked.
    clip->width = width & ~1;
    clip->height = height & ~1;
    Encode(*clip);
    // A clip without frames is cached as well, so callers must check for that and not for null.
    slot = clip;
  }
  return slot;
}

_MEDIA_PARAM SimLiveParam(const SimVideoClip& clip, bool withAudio) {
  _MEDIA_PARAM p;
  // Clears the padding and unused fields too, which matters because the struct is sent as raw
  // bytes.
  memset(&p, 0, sizeof p);
  CopyText(p.szName, kavo::kMediaParamName);
  p.bHaveVideo = 1;
  CopyText(p.video.szCodec, clip.codec.c_str());
  p.video.nWidth = clip.width;
  p.video.nHeight = clip.height;
  p.video.nFrameRate = clip.fps;
  p.video.nBitRate = 512000;
  // Parameter sets too big for the field are left out whole, and the length stays 0.
  if (clip.paramSets.size() <= sizeof p.video.priv) {
    memcpy(p.video.priv, clip.paramSets.data(), clip.paramSets.size());
    p.video.nPrivLen = static_cast<int32_t>(clip.paramSets.size());
  }
  if (withAudio) {
    p.bHaveAudio = 1;
    CopyText(p.audio.szCodec, "G711U");
    p.audio.nSampleRate = 8000;
    p.audio.nBitsPerSample = 16;
    p.audio.nChannels = 1;
    // 8 coded bits at 8000 samples a second make the 64000 bits a second below.
    p.audio.nCodedBits = 8;
    p.audio.nBitRate = 64000;
  }
  return p;
}
