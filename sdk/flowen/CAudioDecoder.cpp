/*
 * Decodes compressed audio into interleaved 16-bit PCM with libavcodec and libswresample. Open
 * prepares the decoder, Decode then appends the samples of each packet to the caller's string, and
 * Close releases everything. The resampler is built only when the first frame arrives and is kept
 * until Close.
 */
#include "CAudioDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswresample/swresample.h>
}

#include <cstring>

#include "sdk/flowen/CodecIo.h"
#include "sdk/pulvex/StreamParams.h"
#include "sys/SysLog.h"

namespace kavo {

CAudioDecoder::~CAudioDecoder() { Close(); }

bool CAudioDecoder::Open(const _AUDIO_PARAM& param, const uint8_t* config, size_t configLen) {
  // Closing first lets an object be reopened with other parameters without leaking the old decoder
  // or reusing its resampler.
  Close();
  const AVCodec* codec = avcodec_find_decoder(CodecFromText(param.szCodec));
  if (!codec || param.nSampleRate <= 0) {
    SysLog(3, "Flowen: no decoder for audio codec \"%.32s\" at %d Hz", param.szCodec, param.nSampleRate);
    return false;
  }
  if (!AllocDecoder(codec, m_ctx, m_pkt, m_frame)) return false;
  m_rate = param.nSampleRate;
  // A channel count outside 1 to 8 falls back to mono.
  m_channels = param.nChannels > 0 && param.nChannels <= 8 ? param.nChannels : 1;
  m_ctx->sample_rate = m_rate;
  av_channel_layout_default(&m_ctx->ch_layout, m_channels);
  m_ctx->thread_count = 1;
  if (config && configLen > 0 && configLen <= 1024) {
    // FFmpeg's readers may run past the end of extradata, so it needs zeroed padding. It must come
    // from the av_ allocator because the codec context frees it.
    m_ctx->extradata = static_cast<uint8_t*>(av_mallocz(configLen + AV_INPUT_BUFFER_PADDING_SIZE));
    if (m_ctx->extradata) {
      memcpy(m_ctx->extradata, config, configLen);
      m_ctx->extradata_size = static_cast<int>(configLen);
    }
  }
  if (avcodec_open2(m_ctx, codec, nullptr) < 0) {
    SysLog(3, "Flowen: cannot open the %s decoder", codec->name);
    Close();
    return false;
  }
  return true;
}

void CAudioDecoder::Close() {
  FreeDecoder(m_ctx, m_pkt, m_frame);
  swr_free(&m_swr);
}

int CAudioDecoder::Decode(const uint8_t* data, size_t len, std::string& pcm) {
  if (!m_ctx) return -1;
  int rc = SendFrameData(m_ctx, m_pkt, data, len, AV_NOPTS_VALUE);
  if (rc < 0) return rc;
  // One packet can yield no frame or several, so frames are drained until the decoder has none to
  // give.
  while (avcodec_receive_frame(m_ctx, m_frame) == 0) {
    // The decoder's real sample format, layout and rate are known only from a decoded frame.
    // Output keeps the rate and channel count set in Open.
    if (!m_swr) {
      AVChannelLayout out;
      av_channel_layout_default(&out, m_channels);
      swr_alloc_set_opts2(&m_swr, &out, AV_SAMPLE_FMT_S16, m_rate, &m_frame->ch_layout,
                          static_cast<AVSampleFormat>(m_frame->format), m_frame->sample_rate, 0, nullptr);
      if (!m_swr || swr_init(m_swr) < 0) {
        swr_free(&m_swr);
        av_frame_unref(m_frame);
        return -1;
      }
    }
    // This is an upper bound, so the string is grown for it and cut back after the conversion. A
    // bound of 1024 samples in stereo reserves 1024 * 2 * 2 = 4096 bytes behind the PCM already
    // there.
    int maxOut = swr_get_out_samples(m_swr, m_frame->nb_samples);
    size_t at = pcm.size();
    pcm.resize(at + size_t(maxOut) * m_channels * 2);
    uint8_t* out = reinterpret_cast<uint8_t*>(&pcm[at]);
    int got = swr_convert(m_swr, &out, maxOut, const_cast<const uint8_t**>(m_frame->extended_data),
                          m_frame->nb_samples);
    // A failed conversion gives a negative count, which is taken as 0, so the string returns to
    // its former length.
    pcm.resize(at + size_t(got > 0 ? got : 0) * m_channels * 2);
    av_frame_unref(m_frame);
  }
  return 0;
}

}  // namespace kavo
