/*
 * Turns compressed audio into AAC packets through a decoder, a converter to the encoder's sample
 * format and a sample FIFO. The FIFO sits between the two codecs because input blocks have any
 * length while the encoder takes frames of a fixed size. Push feeds the chain and hands out
 * packets already finished; Flush empties it at the end. Open must have succeeded before either is
 * called.
 */
#include "sdk/quadro/CAacTranscoder.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

// Open can stop halfway and leaves what it has made so far; members it did not reach are still
// null, so this releases a partial set as well.
CAacTranscoder::~CAacTranscoder() {
  avcodec_free_context(&m_dec);
  avcodec_free_context(&m_enc);
  swr_free(&m_swr);
  if (m_fifo) av_audio_fifo_free(m_fifo);
  av_frame_free(&m_in);
  av_frame_free(&m_out);
  av_packet_free(&m_pkt);
}

bool CAacTranscoder::Open(AVCodecID input, int sampleRate, int channels) {
  const AVCodec* dec = avcodec_find_decoder(input);
  const AVCodec* enc = avcodec_find_encoder_by_name("aac");
  if (!dec || !enc || sampleRate <= 0 || channels < 1 || channels > 2) return false;
  m_dec = avcodec_alloc_context3(dec);
  m_enc = avcodec_alloc_context3(enc);
  if (!m_dec || !m_enc) return false;
  m_dec->sample_rate = sampleRate;
  av_channel_layout_default(&m_dec->ch_layout, channels);
  if (avcodec_open2(m_dec, dec, nullptr) < 0) return false;
  m_enc->sample_rate = sampleRate;
  m_enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
  av_channel_layout_default(&m_enc->ch_layout, channels);
  m_enc->bit_rate = 32000 * channels;
  m_enc->time_base = AVRational{1, sampleRate};
  m_enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;  // MP4 keeps the configuration in the sample entry
  if (avcodec_open2(m_enc, enc, nullptr) < 0) return false;
  // Both sides run at the same rate and channel count, so only the sample layout changes, from
  // interleaved 16-bit to planar float, and no samples are held back for rate conversion.
  if (swr_alloc_set_opts2(&m_swr, &m_enc->ch_layout, m_enc->sample_fmt, sampleRate, &m_dec->ch_layout,
                          AV_SAMPLE_FMT_S16, sampleRate, 0, nullptr) < 0 ||
      swr_init(m_swr) < 0)
    return false;
  m_fifo = av_audio_fifo_alloc(m_enc->sample_fmt, channels, m_enc->frame_size * 4);
  m_in = av_frame_alloc();
  m_out = av_frame_alloc();
  m_pkt = av_packet_alloc();
  return m_fifo && m_in && m_out && m_pkt;
}

bool CAacTranscoder::Drain(std::vector<AVPacket*>& out) {
  for (;;) {
    const int r = avcodec_receive_packet(m_enc, m_pkt);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    out.push_back(av_packet_clone(m_pkt));
    av_packet_unref(m_pkt);
  }
}

// Encodes whole encoder frames from the fifo; with flush also the rest,
// then drains the encoder.
bool CAacTranscoder::EncodeFromFifo(bool flush, std::vector<AVPacket*>& out) {
  const int frameSize = m_enc->frame_size;
  while (av_audio_fifo_size(m_fifo) >= frameSize || (flush && av_audio_fifo_size(m_fifo) > 0)) {
    // Only a flush gets here with less than a full frame. With a frame size of 1024, 1120 queued
    // samples give one frame and leave 96, which wait for the next Push or go out as a short last
    // frame.
    const int n = std::min(frameSize, av_audio_fifo_size(m_fifo));
    av_frame_unref(m_out);
    m_out->nb_samples = n;
    m_out->format = m_enc->sample_fmt;
    m_out->sample_rate = m_enc->sample_rate;
    if (av_channel_layout_copy(&m_out->ch_layout, &m_enc->ch_layout) < 0 || av_frame_get_buffer(m_out, 0) < 0)
      return false;
    if (av_audio_fifo_read(m_fifo, reinterpret_cast<void**>(m_out->data), n) != n) return false;
    // The encoder's time base is one sample, so the running count is the timestamp: 0, 1024, 2048.
    m_out->pts = m_samples;
    m_samples += n;
    if (avcodec_send_frame(m_enc, m_out) < 0 || !Drain(out)) return false;
  }
  // A null frame puts the encoder into draining, after which it accepts no more input: Flush is
  // the last call.
  if (flush && (avcodec_send_frame(m_enc, nullptr) < 0 || !Drain(out))) return false;
  return true;
}

bool CAacTranscoder::Push(const uint8_t* data, size_t len, std::vector<AVPacket*>& out) {
  if (!m_dec || !data || len == 0) return false;
  m_pkt->data = const_cast<uint8_t*>(data);
  m_pkt->size = int(len);
  const int sent = avcodec_send_packet(m_dec, m_pkt);
  // Drain uses the same packet, and the bytes belong to the caller, so the borrowed pointer is
  // taken out again even when sending failed.
  m_pkt->data = nullptr;
  m_pkt->size = 0;
  if (sent < 0) return false;
  while (avcodec_receive_frame(m_dec, m_in) == 0) {
    uint8_t** converted = nullptr;
    const int channels = m_enc->ch_layout.nb_channels;
    if (av_samples_alloc_array_and_samples(&converted, nullptr, channels, m_in->nb_samples, m_enc->sample_fmt, 0) < 0)
      return false;
    const int n = swr_convert(m_swr, converted, m_in->nb_samples, const_cast<const uint8_t**>(m_in->data),
                              m_in->nb_samples);
    const bool ok = n >= 0 && av_audio_fifo_write(m_fifo, reinterpret_cast<void**>(converted), n) == n;
    // One block holds the samples of all channels, so freeing the first plane frees them all; the
    // pointer array is separate.
    av_freep(&converted[0]);
    av_freep(&converted);
    av_frame_unref(m_in);
    if (!ok) return false;
  }
  return EncodeFromFifo(false, out);
}

bool CAacTranscoder::Flush(std::vector<AVPacket*>& out) { return m_enc && EncodeFromFifo(true, out); }
